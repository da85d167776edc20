// Best laps of the session and of every run, and the lap ranges of runs.
#include <algorithm>
#include <unordered_map>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"

namespace
{
// Marks a time not found yet; as the largest 32-bit value it loses every less-than comparison
// against a real time.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Lap kinds that the strict best-lap searches pass over; the relaxed searches accept them.
bool ExcludedKind(uint8_t kind)
{
    switch (kind)
    {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 14:
    case 15:
    case 16:
    case 49:
    case 50:
    case 51:
    case 53:
    case 54:
    case 128:
    case 131:
    case 133:
    case 134:
    case 135:
    case 137:
    case 138:
    case 139: return true;
    default: return false;
    }
}
} // namespace

// A lap without a record counts as not selectable, so callers need no separate check for null.
bool CPLM::IsLapSelectable(int lap) const
{
    const uint8_t* rec = LapRecord(lap);
    return rec && plm::Get<uint16_t>(rec, plm::lap::kValid) != 0;
}

bool CPLM::IsLapKindExcluded(int lap) const
{
    const int laps = LapCount();
    // The index wraps around the lap count: with 5 laps, index 7 tests lap 2. Testing the count
    // first avoids a modulo by zero, and a negative index is reported as not excluded.
    const uint8_t* rec = laps > 0 && lap >= 0 ? LapRecord(lap % laps) : nullptr;
    return rec && ExcludedKind(rec[plm::lap::kKind]);
}

// The index is a run number, or the position of a run sheet when the flag is set, in which case
// the sheet supplies the number. Both bounds are inclusive.
bool CPLM::GetRunLapRange(int index, int isRunSheetIndex, int& firstLap, int& lastLap) const
{
    // The count is held to the records the buffer can contain, because the lambda below reads each
    // record without a null check.
    const int laps = std::min<int>(LapCount(), static_cast<int>(laps_.size() / plm::kLapRecordSize));
    if (RunSheetCount() == 0 || laps == 0)
        return false;
    // From here on a failure leaves both bounds at 0, whereas the return above leaves the caller's
    // values as they were.
    firstLap = lastLap = 0;
    int run = index;
    if (isRunSheetIndex)
    {
        const uint8_t* sheet = RunSheet(index);
        if (!sheet)
            return false;
        run = plm::Get<uint16_t>(sheet, plm::run::kNumber);
    }
    auto runOf = [&](int i) { return static_cast<int>(plm::Get<uint16_t>(LapRecord(i), plm::lap::kRun)); };
    int first = 0;
    while (first < laps && runOf(first) != run)
        ++first;
    if (first == laps)
        return false;
    int last = first;
    // The range ends at the first lap of another run, even if the run comes back later: for laps
    // of runs 1, 1, 2, 2, 1, run 1 gives laps 0 to 1.
    while (last + 1 < laps && runOf(last + 1) == run)
        ++last;
    firstLap = first;
    lastLap = last;
    return true;
}

// Gives the same ranges as GetRunLapRange for all run sheets, from one walk over the laps and a
// hash lookup per sheet.
std::vector<std::pair<int, int>> CPLM::RunLapRanges() const
{
    // A run's range is the stretch of laps where it first appears.
    const int laps = std::min<int>(LapCount(), static_cast<int>(laps_.size() / plm::kLapRecordSize));
    auto runOf = [&](int i) { return plm::Get<uint16_t>(LapRecord(i), plm::lap::kRun); };
    std::unordered_map<uint16_t, std::pair<int, int>> stretches;
    for (int first = 0, last = 0; first < laps; first = last + 1)
    {
        last = first;
        while (last + 1 < laps && runOf(last + 1) == runOf(first))
            ++last;
        // An emplace does not replace an existing key, so a later stretch of the same run is
        // dropped and the first one stays.
        stretches.emplace(runOf(first), std::pair{first, last});
    }
    // A sheet whose number matches no lap keeps 0 to 0, the values GetRunLapRange also leaves when
    // its search fails.
    std::vector<std::pair<int, int>> ranges(static_cast<size_t>(RunSheetCount()), {0, 0});
    for (size_t j = 0; j < ranges.size(); ++j)
        if (const auto it = stretches.find(plm::Get<uint16_t>(RunSheet(static_cast<int>(j)), plm::run::kNumber));
            it != stretches.end())
            ranges[j] = it->second;
    return ranges;
}

int CPLM::GetRunLapCount(int index, int isRunSheetIndex) const
{
    int first = 0, last = 0;
    // Both ends count, so laps 3 to 5 make 3.
    return GetRunLapRange(index, isRunSheetIndex, first, last) ? last - first + 1 : 0;
}

// Excluded kinds still take part here; a lap only has to be selectable. The result is 0 when the
// run has no laps or none of them is selectable.
uint32_t CPLM::GetRunLongestLap(int index, int isRunSheetIndex) const
{
    int first = 0, last = 0;
    if (!GetRunLapRange(index, isRunSheetIndex, first, last))
        return 0;
    uint32_t longest = 0;
    for (int i = first; i <= last; ++i)
        if (IsLapSelectable(i))
            longest = std::max(longest, plm::Get<uint32_t>(LapRecord(i), plm::lap::kTime));
    return longest;
}

// Summed in 64 bits because many 32-bit times can exceed their own range. The walk stops at the
// first lap without a record.
uint64_t CPLM::GetTotalLapTime() const
{
    uint64_t total = 0;
    for (int i = 0; i < LapCount() && LapRecord(i); ++i)
    {
        const uint32_t trueTime = plm::Get<uint32_t>(LapRecord(i), plm::lap::kTrueTime);
        // A true time of zero means none is stored, so the lap's ordinary time stands in for it.
        total += trueTime ? trueTime : plm::Get<uint32_t>(LapRecord(i), plm::lap::kTime);
    }
    return total;
}

// Fills the best-lap entry of one run sheet. The strict form skips excluded kinds and may end with
// no time; the relaxed form admits them and falls back on the first lap. A bound of 0xFFFF asks
// for the range to be looked up here.
void CPLM::FindRunBestLaps(int runSheet, int relaxed, int firstLap, int lastLap)
{
    SPlmRunBestLaps* entry = RunBestLaps(runSheet);
    if (!entry)
        return;
    if (firstLap == 0xFFFF || lastLap == 0xFFFF)
        GetRunLapRange(runSheet, 1, firstLap, lastLap);
    const int laps = std::min<int>(LapCount(), static_cast<int>(laps_.size() / plm::kLapRecordSize));
    // These returns come before the entry is reset, so it keeps its former contents.
    if (laps == 0 || firstLap < 0 || firstLap >= laps)
        return;
    lastLap = std::min(lastLap, laps - 1);
    const uint16_t firstNumber = plm::Get<uint16_t>(LapRecord(firstLap), plm::lap::kNumber);
    entry->bestLapTime = entry->bestTrueLapTime = kNone;
    entry->bestLap = entry->bestTrueLap = firstNumber;
    for (int i = firstLap; i <= lastLap; ++i)
    {
        if (!IsLapSelectable(i) || (!relaxed && IsLapKindExcluded(i)))
            continue;
        const uint8_t* lap = LapRecord(i);
        const uint32_t time = plm::Get<uint32_t>(lap, plm::lap::kTime);
        const uint32_t trueTime = plm::Get<uint32_t>(lap, plm::lap::kTrueTime);
        // The comparison is strict, so on a tie the earlier lap stays the best.
        if (time != 0 && time < entry->bestLapTime)
        {
            entry->bestLapTime = time;
            entry->bestLap = static_cast<uint16_t>(i);
        }
        if (trueTime < entry->bestTrueLapTime)
        {
            entry->bestTrueLapTime = trueTime;
            entry->bestTrueLap = static_cast<uint16_t>(i);
        }
    }
    // A strict search leaves the none marker in place, which FindBestLaps tests to decide whether
    // a relaxed search must follow.
    if (!relaxed)
        return;
    if (entry->bestLapTime == kNone)
    {
        entry->bestLap = static_cast<uint16_t>(firstLap);
        entry->bestLapTime = plm::Get<uint32_t>(LapRecord(firstLap), plm::lap::kTime);
    }
    if (entry->bestTrueLapTime == kNone)
    {
        entry->bestTrueLap = static_cast<uint16_t>(firstLap);
        entry->bestTrueLapTime = plm::Get<uint32_t>(LapRecord(firstLap), plm::lap::kTrueTime);
    }
}

// Finds the session's best lap by ordinary time and by true time, each on its own. The runs are
// searched first; if either time is still open, the laps are scanned directly, strictly and then
// with excluded kinds. The results go to the header and session blocks, and the run entries are
// filled on the way.
void CPLM::FindBestLaps()
{
    bestLapFound_ = 0;
    const int laps = std::min<int>(LapCount(), static_cast<int>(laps_.size() / plm::kLapRecordSize));
    uint8_t* h = header_.data();
    uint8_t* s = session_.data();
    uint16_t lapNumber = 0, lapRun = 0, trueNumber = 0, trueRun = 0;
    uint32_t lapTime = kNone, trueTime = kNone;
    if (laps > 0)
    {
        // The first lap's number and run are the defaults, so a search that finds no time still
        // stores an existing lap beside the none marker.
        lapNumber = trueNumber = plm::Get<uint16_t>(LapRecord(0), plm::lap::kNumber);
        lapRun = trueRun = plm::Get<uint16_t>(LapRecord(0), plm::lap::kRun);
    }
    auto store = [&]() {
        plm::Put<uint16_t>(h, plm::hdr::kBestLapNumber, lapNumber);
        plm::Put<uint32_t>(h, plm::hdr::kBestLapTime, lapTime);
        plm::Put<uint16_t>(h, plm::hdr::kBestLapRun, lapRun);
        plm::Put<uint16_t>(s, plm::ses::kBestTrueLapNumber, trueNumber);
        plm::Put<uint16_t>(s, plm::ses::kBestTrueLapRun, trueRun);
        plm::Put<uint32_t>(s, plm::ses::kBestTrueLapTime, trueTime);
    };
    auto numberOf = [&](int i) { return plm::Get<uint16_t>(LapRecord(i), plm::lap::kNumber); };
    auto runOf = [&](int i) { return plm::Get<uint16_t>(LapRecord(i), plm::lap::kRun); };
    if (RunSheetCount() > 0)
    {
        // Looked up once for all sheets: a search per sheet would make the work grow with the
        // square of the laps.
        const std::vector<std::pair<int, int>> ranges = RunLapRanges();
        for (int j = 0; j < RunSheetCount(); ++j)
        {
            const auto [first, last] = ranges[static_cast<size_t>(j)];
            FindRunBestLaps(j, 0, first, last);
            const SPlmRunBestLaps* e = RunBestLaps(j);
            if (!e)
                continue;
            const uint16_t run = plm::Get<uint16_t>(RunSheet(j), plm::run::kNumber);
            // The comparison with the lap count keeps the index valid for the record read that
            // follows.
            if (e->bestLapTime < lapTime && e->bestLap < laps)
            {
                lapNumber = numberOf(e->bestLap);
                lapRun = run;
                lapTime = e->bestLapTime;
            }
            if (e->bestTrueLapTime < trueTime && e->bestTrueLap < laps)
            {
                trueNumber = numberOf(e->bestTrueLap);
                trueRun = run;
                trueTime = e->bestTrueLapTime;
            }
            // The relaxed search must come after the comparisons above. It overwrites this entry
            // with fallback times, which serve the run but must not compete for the session's
            // best.
            if (e->bestLapTime == kNone || e->bestTrueLapTime == kNone)
                FindRunBestLaps(j, 1, first, last);
        }
        // Both times are needed to finish here. Otherwise the scans below start from what the runs
        // gave, so they can only lower a time already found.
        if (lapTime != kNone && trueTime != kNone)
        {
            store();
            return;
        }
    }
    // The first pass is strict; the second admits excluded kinds and runs only if no time was
    // found. After it the counter is -1, which ends the loop.
    for (int strict = 1; strict == 1 || (strict == 0 && lapTime == kNone); --strict)
        for (int i = 0; i < laps; ++i)
        {
            const uint32_t time = plm::Get<uint32_t>(LapRecord(i), plm::lap::kTime);
            if (IsLapSelectable(i) && !(strict && IsLapKindExcluded(i)) && time != 0 && time < lapTime)
            {
                lapNumber = numberOf(i);
                lapRun = runOf(i);
                lapTime = time;
            }
        }
    // The same two passes for the true time, which may need the second one even when the ordinary
    // time did not.
    for (int strict = 1; laps > 0 && (strict == 1 || (strict == 0 && trueTime == kNone)); --strict)
        for (int i = 0; i < laps; ++i)
        {
            const uint32_t time = plm::Get<uint32_t>(LapRecord(i), plm::lap::kTrueTime);
            if (IsLapSelectable(i) && !(strict && IsLapKindExcluded(i)) && time < trueTime)
            {
                trueNumber = numberOf(i);
                trueRun = runOf(i);
                trueTime = time;
            }
        }
    // Last resort when no selectable lap gave a true time: the lowest one wins regardless of
    // validity or kind, and the flag records that this happened. A tie keeps the lower index.
    if (trueTime == kNone && laps > 0)
    {
        bestLapFound_ = 1;
        int best = 0;
        for (int i = 1; i < laps; ++i)
            if (plm::Get<uint32_t>(LapRecord(i), plm::lap::kTrueTime) <
                plm::Get<uint32_t>(LapRecord(best), plm::lap::kTrueTime))
                best = i;
        trueNumber = numberOf(best);
        trueRun = runOf(best);
        trueTime = plm::Get<uint32_t>(LapRecord(best), plm::lap::kTrueTime);
    }
    store();
}
