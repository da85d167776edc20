#pragma once
// The diagnostic text report of a TLM parse (CTlmReport) and its pieces: the vocabularies it
// prints, the offset lists, the ident and channel lines, and the statistics of channels, laps and
// the timeline. Everything writes to the report's narrow text stream, whose formatting state
// carries from one write to the next; numbers in columns are filled with blanks.
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

#include "kel-lib-funzioni/src/channel-descriptor.h"
#include "kel-lib-streams-db/src/formats/ChannelStats.h"
#include "kel-lib-streams-db/src/formats/SessionRecords.h"
#include "kel-lib-streams-db/src/formats/gps/GpsChannels.h"

class CCanaleTLM;
class CParserKel_2Gv4;

// The report of a finished parse, read from the parser through its const getters alone.
class CTlmReport
{
public:
    explicit CTlmReport(const CParserKel_2Gv4& parser) : parser_(parser) {}

    // The sections the converter options switch on, written to `reportPath` (nothing is written
    // for an empty path), with the GPS dumps that end it or go to files of their own beside it.
    void Write(const std::wstring& reportPath) const;

    // The sections (TlmReport.cpp, TlmReportStats.cpp).
    void WriteGeneralSections(std::ostream& out) const;
    void WriteChannelStatisticsSection(std::ostream& out) const;
    void WriteBeaconPositions(std::ostream& out) const;
    // The GPS dumps of every trace: appended to `report` for a single trace, else each in a file
    // of its own beside the report.
    void WriteGpsTraceReports(std::ostream& report, const std::wstring& reportPath) const;

private:
    // The steps of the general sections after the date.
    void WriteDevices(std::ostream& out) const;
    void WriteChannelDescriptions(std::ostream& out) const;
    void WriteEcus(std::ostream& out) const;
    void WriteUserAndTrack(std::ostream& out) const;

    const CParserKel_2Gv4& parser_;
};

// The channel type padded to 29 characters (longer names whole); "UNKNOWN TYPE !!!!!!! " for a
// code the table lacks.
std::string ChannelTypeText(uint32_t type);
// The sample format padded to 30 characters; "UNKNOWN FORMAT !!!!!!!!!!!!!! " for a code the
// table lacks.
std::string SampleFormatText(int64_t code);
// The lap source texts; empty outside 0 to 11.
std::string GetLapSourceName(uint32_t kind);
std::wstring GetLapSourceNameWide(uint32_t kind);

// `text` and blanks up to `width` characters (a longer text whole).
void WritePadded(std::ostream& out, const std::string& text, size_t width);
// " 0x" and ten lower-case hexadecimal digits; decimal with blank fill after.
void WriteHexOffset(std::ostream& out, uint64_t value);

// Nothing for an empty list. Otherwise the label, a blank, the total and " (roughly first 100
// here) " when the list overflowed, then the first of every run of consecutive values among the
// first 100, and a newline.
template <class T>
void WriteOffsetList(std::ostream& out, const std::string& label, const std::vector<T>& list)
{
    if (list.empty())
        return;
    out << label << " ";
    if (list.size() > 100)
        out << static_cast<uint64_t>(list[100]) << " (roughly first 100 here) ";
    uint64_t previous = ~uint64_t{0}; // a first value of 0 continues it
    const size_t n = list.size() < 100 ? list.size() : 100;
    for (size_t i = 0; i < n; ++i)
    {
        const uint64_t value = list[i];
        if (value != previous + 1)
        {
            WriteHexOffset(out, value);
            out << ",";
        }
        previous = value;
    }
    out << "\n";
}

// The device name, serial number and version texts of an identity record; all empty for a
// device code without a name.
void DescribeIdentVersions(const SLmIdentRecord& record, std::wstring& name, std::wstring& serial,
                           std::wstring& firmware, std::wstring& hardware);
void WriteIdentLines(std::ostream& out, const SLmIdentRecord& record, const std::string& label);
void WriteChannelDescription(std::ostream& out, uint32_t idx, const SChannelDescriptor& d);

// A descriptor name within its 32-byte field: up to its first NUL, else the whole field.
std::string DescriptorName(const SChannelDescriptor& d);
// A text as a C string shows it: up to its first NUL.
std::string UpToNul(const std::string& text);

// One line of the channel statistics (null: "Bad ptr"), the statistics tail included.
void WriteChannelStatistics(std::ostream& out, const CCanaleTLM* converter);
// The statistics tail of a channel line: samples by record kind and the rejected records.
void WriteReport(std::ostream& out, const SStatMisura& stats);
// The lap section under `label`.
void WriteReport(std::ostream& out, const SStatLap& stats, const std::string& label);
// The when-happened section.
void WriteReport(std::ostream& out, const SStatQuando& timeline);

// Latitude and longitude (degrees) at time t (us) over position records in time order, linear
// between neighbours; before the first record its position, at or after the last the last's.
// False for no records.
bool PositionAt(const std::vector<SGpsDerivedSample>& positions, uint64_t t, double& latitude, double& longitude);
