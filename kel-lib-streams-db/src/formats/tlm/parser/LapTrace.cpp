/*
 * Decodes lap records of two layouts from raw bytes and writes them as readable trace lines. The
 * readers copy field by field at fixed offsets, sharing the first 12 bytes, and trust the caller
 * to supply enough of them. The trace functions reduce both versions to one argument list, so
 * their lines look the same, and collect clocks and lines in the caller's statistics.
 */
#include "kel-lib-streams-db/src/formats/tlm/parser/LapTrace.h"

#include <cstring>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "kel-lib-util-func/src/text/byte-order.h"

namespace
{
// The fields both versions share, at the same offsets.
template <class R>
void ReadLapRecordHead(const uint8_t* bytes, R& record)
{
    record.session = bytes[0];
    record.split = bytes[1];
    record.lap = ReadLE16(bytes + 2);
    record.lapTime = ReadLE32s(bytes + 4);
    record.splitTime = ReadLE32s(bytes + 8);
}
} // namespace

SLapRecordV3 ReadLapRecordV3(const uint8_t* bytes)
{
    SLapRecordV3 record;
    ReadLapRecordHead(bytes, record);
    record.source1 = bytes[12];
    record.source2 = bytes[13];
    // Kept as raw bytes, so the struct carries the whole record.
    std::memcpy(record.unused14, bytes + 14, sizeof record.unused14);
    record.time = ReadLE32(bytes + 16);
    return record;
}

SLapRecordV2 ReadLapRecordV2Short(const uint8_t* bytes)
{
    SLapRecordV2 record;
    ReadLapRecordHead(bytes, record);
    std::memcpy(record.unused12, bytes + 12, sizeof record.unused12);
    record.source1 = bytes[24];
    record.source2 = bytes[25];
    std::memcpy(record.unused26, bytes + 26, sizeof record.unused26);
    // The short form ends before the time field; 0 stands in until ReadLapRecordV2 fills it from
    // the longer record.
    record.time = 0;
    return record;
}

SLapRecordV2 ReadLapRecordV2(const uint8_t* bytes)
{
    SLapRecordV2 record = ReadLapRecordV2Short(bytes);
    record.time = ReadLE32(bytes + kLapRecordV2ShortSize);
    return record;
}

void WriteLapTimeField(std::ostream& out, const char* label, int32_t timeMs)
{
    // 83456 ms prints as "83456 (1:23:456)", the number padded to ten places. The fill character
    // persists on a stream, unlike the width, so it is set back to a blank at the end.
    out << ' ' << label << ' ' << std::setfill(' ') << std::setw(10) << timeMs << " (" << timeMs / 60000 << ':'
        << std::setfill('0') << std::setw(2) << (timeMs % 60000) / 1000 << ':' << std::setw(3) << timeMs % 1000 << ')'
        << std::setfill(' ');
}

namespace
{
void AddTraceLine(SStatLap& stats, uint64_t fileOffset, uint32_t masterClockMs, uint8_t session, uint16_t lap,
                  uint8_t split, uint8_t source1, uint8_t source2, int32_t lapTime, int32_t splitTime, bool error)
{
    std::ostringstream line;
    // Hex also persists, so std::dec must follow the offset or the later numbers would print in
    // hex.
    line << " 0x" << std::hex << std::setfill('0') << std::setw(10) << fileOffset << ',' << std::dec
         << std::setfill(' ');
    line << " mclk " << std::setw(10) << masterClockMs;
    // The one-byte fields are cast because a stream would print them as characters.
    line << " [ " << std::setw(3) << static_cast<unsigned>(session) << std::setw(3) << lap << std::setw(3)
         << static_cast<unsigned>(split) << std::setw(3) << static_cast<unsigned>(source1) << std::setw(3)
         << static_cast<unsigned>(source2) << ']';
    WriteLapTimeField(line, "lapTime", lapTime);
    WriteLapTimeField(line, "splitTime", splitTime);
    if (error)
        line << " *** ERROR ";
    line << '\n';

    // Added for each call, even when the line below is skipped, so the clocks and lines need not
    // match by index.
    stats.lapClocks.push_back(masterClockMs);
    std::string text = line.str();
    // Compares with the last line alone: an immediate repeat is dropped, but the same line after a
    // different one is kept.
    if (stats.lapLines.empty() || stats.lapLines.back() != text)
        stats.lapLines.push_back(std::move(text));
}
} // namespace

void TraceLapRecordV3(SStatLap& stats, uint64_t fileOffset, uint32_t masterClockMs, const SLapRecordV3& record,
                      bool error)
{
    AddTraceLine(stats, fileOffset, masterClockMs, record.session, record.lap, record.split, record.source1,
                 record.source2, record.lapTime, record.splitTime, error);
}

void TraceLapRecordV2(SStatLap& stats, uint64_t fileOffset, uint32_t masterClockMs, const SLapRecordV2& record,
                      bool error)
{
    AddTraceLine(stats, fileOffset, masterClockMs, record.session, record.lap, record.split, record.source1,
                 record.source2, record.lapTime, record.splitTime, error);
}
