// Lookups and accessors of the PLM file object: header values, channel, lap and run-sheet
// searches, direct sample access and the lap filter.
#include <algorithm>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

namespace
{
// Filtering starts switched off, so laps of every length pass until SetLapFilter is called.
struct SLapFilter
{
    bool enabled = false;
    uint32_t minimumMs = 0;
};
// The function-local static makes this one filter for the whole program: a limit set through one
// file object also applies to every other open file.
SLapFilter& LapFilter()
{
    static SLapFilter filter;
    return filter;
}
} // namespace

void CPLM::GetMessage(int32_t code, std::wstring& text, std::wstring& key, std::wstring& table)
{
    const SIdentTextTriple& m = Message(code);
    text = m.text;
    key = m.id;
    table = L"MSG_TABLE";
}

// Without loaded data the count is set to -1 and the result is false, so a caller can tell
// "nothing loaded" from a file with zero laps.
bool CPLM::GetLoadedLapCount(int16_t& count) const
{
    count = dataLoaded_ ? static_cast<int16_t>(LapCount()) : int16_t(-1);
    return dataLoaded_ != 0;
}

uint32_t CPLM::GetLoggerId() const
{
    // The field the version-500 converter writes; older headers do not hold it.
    return Version() > 451 ? plm::Get<uint32_t>(header_.data(), 143) : 0;
}

uint32_t CPLM::GetTotalTime() const
{
    // The smaller of the two counts keeps the index inside lapSummary_ when the summary holds
    // fewer laps than the header reports. The last lap alone gives the total: a start of 120000
    // and a duration of 60000 make 180000.
    const int laps = std::min<int>(LapCount(), static_cast<int>(lapSummary_.size()));
    return laps > 0 ? lapSummary_[laps - 1].startMs + lapSummary_[laps - 1].durationMs : 0;
}

float CPLM::GetTotalDistance() const
{
    const int laps = std::min<int>(LapCount(), static_cast<int>(lapSummary_.size()));
    return laps > 0 ? lapSummary_[laps - 1].distanceAtStart + lapSummary_[laps - 1].lapDistance : 0.0f;
}

int CPLM::FindChannelByName(const std::wstring& name) const
{
    // The comparison is exact, case included, and the first of several equal names wins. The scan
    // also ends at the first row without a record.
    for (int row = 0; row < RowCount() && ChannelRecord(row); ++row)
        if (Utf8ToWString(RowName(row)) == name)
            return row;
    return -1;
}

// Does the same search through a pointer to the file pointer; if either level is null the result
// is -1.
int FindPlmChannelByNameIndirect(CPLM* const* file, const std::wstring& name)
{
    for (int row = 0; file && *file && row < (*file)->RowCount() && (*file)->ChannelRecord(row); ++row)
        if (Utf8ToWString((*file)->RowName(row)) == name)
            return row;
    return -1;
}

namespace
{
// The next row after `start` (16-bit arithmetic; a start below 0 searches from row 0) whose
// 16-bit field at `offset` is one of the codes.
int FindNextRow(const CPLM& file, int start, size_t offset, std::initializer_list<int16_t> codes)
{
    const int16_t count = static_cast<int16_t>(file.RowCount());
    // The start row itself is skipped, so a caller begins with -1 and passes each result back to
    // get the next match. It must stop at -1, because passing that in again restarts the search at
    // row 0.
    for (int16_t i = static_cast<int16_t>(static_cast<int16_t>(start) + 1); i < count; ++i)
    {
        // A start such as -5 makes i begin at -4; the negative rows are stepped over without a
        // record lookup.
        const uint8_t* rec = i >= 0 ? file.ChannelRecord(i) : nullptr;
        if (rec && std::find(codes.begin(), codes.end(), plm::Get<int16_t>(rec, offset)) != codes.end())
            return i;
    }
    return -1;
}
} // namespace

int CPLM::FindNextGearChannel(int start) const { return FindNextRow(*this, start, plm::chan::kSensorId, {44}); }
int CPLM::FindNextZAngularRateChannel(int start) const
{
    // Either code matches, and hits come in row order, not in the order of the list.
    return FindNextRow(*this, start, plm::chan::kSensorId, {42, 3007});
}
int CPLM::FindNextYAccelChannel(int start) const
{
    return FindNextRow(*this, start, plm::chan::kSensorId, {10, 405, 3003});
}
int CPLM::FindNextSensor198Channel(int start) const { return FindNextRow(*this, start, plm::chan::kSensorId, {198}); }
int CPLM::FindNextSensor43Channel(int start) const { return FindNextRow(*this, start, plm::chan::kSensorId, {43}); }
int CPLM::FindNextChannelOfSensorSet(int start) const
{
    return FindNextRow(*this, start, plm::chan::kSensorId, {7, 8, 30, 36, 37});
}
// Searches the channel kind instead of the sensor id, so calculated rows of kind 3 are found too.
// AddMathChannel gives its rows sensor id 71, which none of the sensor searches here look for.
int CPLM::FindNextSpeedChannel(int start) const { return FindNextRow(*this, start, plm::chan::kKind, {3}); }

bool CPLM::GetLapStartTime(int32_t lap, uint32_t& start) const
{
    const uint8_t* rec = lap < LapCount() ? LapRecord(lap) : nullptr;
    if (!rec)
        return false;
    start = plm::Get<uint32_t>(rec, plm::lap::kStart);
    return true;
}

// Lap number and run must both match the session's best lap. The result is 0 when nothing matches
// as well as when lap 0 is the best, so the caller cannot tell these apart.
int CPLM::FindBestLapIndex(bool requireLapTime) const
{
    const uint16_t number = plm::Get<uint16_t>(session_.data(), plm::ses::kBestTrueLapNumber);
    const uint16_t run = plm::Get<uint16_t>(session_.data(), plm::ses::kBestTrueLapRun);
    for (int i = 0; i < LapCount() && LapRecord(i); ++i)
    {
        const uint8_t* rec = LapRecord(i);
        if (plm::Get<uint16_t>(rec, plm::lap::kNumber) == number && plm::Get<uint16_t>(rec, plm::lap::kRun) == run &&
            (!requireLapTime || plm::Get<uint32_t>(rec, plm::lap::kTime) != 0))
            return i;
    }
    return 0;
}

int CPLM::FindRunSheetIndex(uint16_t run) const
{
    if (!dataLoaded_)
        return -1;
    for (int i = 0; i < RunSheetCount(); ++i)
        if (plm::Get<uint16_t>(RunSheet(i), plm::run::kNumber) == run)
            return i;
    return -1;
}

void CPLM::SetLapFilter(bool enabled, uint32_t minimumMs)
{
    LapFilter().enabled = enabled;
    LapFilter().minimumMs = minimumMs;
}

bool CPLM::PassesMinLapTimeFilter(int32_t lap) const
{
    if (!LapFilter().enabled)
        return true;
    const uint8_t* rec = lap < LapCount() ? LapRecord(lap) : nullptr;
    // The limit itself does not pass: with a minimum of 60000 a lap of 60000 is rejected and one
    // of 60001 accepted. A lap without a record fails here, though it passes while the filter is
    // off.
    return rec && plm::Get<uint32_t>(rec, plm::lap::kTrueTime) > LapFilter().minimumMs;
}

void CPLM::CollectLapEndTimes(std::vector<int32_t>& out) const
{
    for (int i = 0; i < LapCount() && LapRecord(i); ++i)
    {
        const uint8_t* rec = LapRecord(i);
        // Only laps of kind 1 or 8 contribute. Entries are appended, so what the caller already
        // had in the vector stays.
        if (rec[plm::lap::kKind] == 1 || rec[plm::lap::kKind] == 8)
            out.push_back(static_cast<int32_t>(plm::Get<uint32_t>(rec, plm::lap::kStart) +
                                               plm::Get<uint32_t>(rec, plm::lap::kTime)));
    }
}

int CPLM::CollectRunStartOffsets(std::vector<uint32_t>& out) const
{
    out.push_back(0);
    uint32_t sum = 0;
    for (int i = 0; i + 1 < LapCount() && LapRecord(i + 1); ++i)
    {
        // Offsets are sums of lap times, not recorded starts. Laps of 60, 61 and 62 in runs 1, 1
        // and 2 give 0 and 121.
        sum += plm::Get<uint32_t>(LapRecord(i), plm::lap::kTime);
        if (plm::Get<uint16_t>(LapRecord(i), plm::lap::kRun) != plm::Get<uint16_t>(LapRecord(i + 1), plm::lap::kRun))
            out.push_back(sum);
    }
    // This is the lap count less one, not the number of offsets appended; take that from the
    // vector.
    return LapCount() - 1;
}

float* CPLM::GetSampleAddress(int32_t row, int32_t lap, uint32_t t)
{
    const uint8_t* rec = lap < LapCount() ? LapRecord(lap) : nullptr;
    const SPlmChannelHeader* header = row < RowCount() ? ChannelHeader(row) : nullptr;
    float* v = RowFloats(row);
    if (!rec || !header || !v || header->periodMs <= 0)
        return nullptr;
    // Start and offset are added before the division: start 1005, t 5 and period 10 give sample
    // 101. The pointer is for immediate use, since adding a math channel or changing its rate
    // resizes the sample storage.
    const uint32_t index = (plm::Get<uint32_t>(rec, plm::lap::kStart) + t) / static_cast<uint32_t>(header->periodMs);
    return index < RowSampleCount(row) ? v + index : nullptr;
}

float CPLM::GetScaledSample(int32_t row, int32_t lap, uint32_t t, uint32_t extra) const
{
    const uint8_t* rec = lap < LapCount() ? LapRecord(lap) : nullptr;
    const SPlmChannelHeader* header = row < RowCount() ? ChannelHeader(row) : nullptr;
    const float* v = RowFloats(row);
    if (!rec || !header || !v || header->periodMs <= 0)
        return 0.0f;
    const uint32_t p = static_cast<uint32_t>(header->periodMs);
    // Each part is divided by itself, so start 1005, t 5 and period 10 give sample 100, one less
    // than in GetSampleAddress. The 64-bit sum cannot wrap past the bounds check below.
    const uint64_t index = uint64_t(plm::Get<uint32_t>(rec, plm::lap::kStart) / p) + t / p + extra;
    // The speed factor is applied whatever the row's kind, so choosing a speed row is up to the
    // caller.
    return index < RowSampleCount(row) ? v[index] * speedFactor_ : 0.0f;
}

uint8_t CPLM::SetLapRecordEnabled(uint8_t value, uint8_t* lapRecord)
{
    // A null record is ignored and the value still returned, which lets SetLapEnabled pass on the
    // lookup result unchecked.
    if (lapRecord)
        plm::Put<uint16_t>(lapRecord, plm::lap::kValid, value);
    return value;
}

void CPLM::SetLapEnabled(uint8_t value, int32_t lap)
{
    if (lap < LapCount())
        SetLapRecordEnabled(value, LapRecord(lap));
}

uint32_t CPLM::GetLapSampleCount(int row, int lap) const
{
    const SPlmChannelHeader* header = ChannelHeader(row);
    const uint8_t* record = LapRecord(lap);
    if (!header || !record || header->periodMs <= 0)
        return 0;
    // A last partial period is dropped: 60005 ms at a period of 10 ms counts 6000 samples.
    return plm::Get<uint32_t>(record, plm::lap::kTime) / static_cast<uint32_t>(header->periodMs);
}
