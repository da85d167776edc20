/*
 * Turns lap and split records into laps and splits held by the parser. A tag payload is checked
 * for version and length, decoded, and passed through the record overloads to one shared template.
 * There a record with a non-zero split number adds a split to the lap still open, and one with
 * split 0 closes a lap. Session and lap counter are references into the parser, so records must
 * arrive in stream order: each is judged against what earlier ones left there.
 */
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmLaps.h"

#include <memory>
#include <new>

#include "kel-lib-util-func/src/text/byte-order.h"
#include "logging/log.h"

namespace
{
// 60 s in us, the distance allowed between a record's own time and the master clock on either
// side.
constexpr uint64_t kFarUs = 60000000;
constexpr const char* kSourceFile = "ParserKel_2Gv4";

void Trace(SStatLap& stats, uint64_t offset, uint32_t clockMs, const SLapRecordV3& record, bool error)
{
    TraceLapRecordV3(stats, offset, clockMs, record, error);
}

void Trace(SStatLap& stats, uint64_t offset, uint32_t clockMs, const SLapRecordV2& record, bool error)
{
    TraceLapRecordV2(stats, offset, clockMs, record, error);
}

// The time a trace line shows: the record's own, else the master clock to the nearest ms.
uint32_t TraceClock(uint32_t a, uint64_t masterClock)
{
    // Adding 500 before the division rounds: 1499 us gives 1 ms, 1500 us gives 2.
    return a != 0 ? a : static_cast<uint32_t>((masterClock + 500) / 1000);
}

bool IsFarFromClock(uint64_t t, uint64_t m)
{
    if (m == 0)
        return false;
    // The test m > kFarUs keeps the unsigned subtraction from wrapping. With m at 10 s, m - kFarUs
    // would be a huge number and nearly every record would seem too early.
    return t > m + kFarUs || (m > kFarUs && t < m - kFarUs);
}

// Adds one split to `lap`, timed from the splits already there. A refused record is traced as an
// error and leaves the lap and the counters alone. HandleLap also calls this with the record that
// closes a lap, whose split is 0, to make the final split.
template <class Record>
void HandleSplit(STlmLapState& state, const uint8_t* position, uint32_t a, const Record& record, SLmLap& lap)
{
    const uint64_t offset = TlmFileOffset(state, position);
    const uint8_t key = record.split;
    if (lap.splits.count(key) != 0)
    {
        ++state.stats.repeatedSplitNumbers;
        LogMessage(klog::kGlobal, klog::kError, {kSourceFile, "CParserKel_2Gv4::GestioneSplit"}, L"Repeating split");
        Trace(state.stats, offset, TraceClock(a, state.masterClock), record, true);
        return;
    }

    // Signed arithmetic: a damaged record must not give a split a wrapped duration.
    int64_t duration = 0;
    int64_t start = 0;
    uint32_t index = key;
    if (!lap.splits.empty())
    {
        const SLmSplit* first = lap.splits.begin()->second;
        const SLmSplit* last = lap.splits.rbegin()->second;
        const uint64_t lastEnd = last != nullptr ? last->end : 0;
        const uint64_t firstStart = first != nullptr ? first->start : 0;
        start = static_cast<int64_t>(lastEnd);
        if (record.split != 0)
        {
            // splitTime runs from the start of the first split, so the part already covered comes
            // off: after a first split of 20000 ms, a second record with 45000 ms lasts 25000 ms.
            duration =
                int64_t{record.splitTime} * 1000 - (static_cast<int64_t>(lastEnd) - static_cast<int64_t>(firstStart));
        }
        else
        {
            // The closing record covers what is left of the lap, such as 60000 - 45000 = 15000 ms,
            // and takes the number after the highest one in use.
            duration = (int64_t{record.lapTime} - int64_t{record.splitTime}) * 1000;
            index = static_cast<uint32_t>(lap.splits.rbegin()->first) + 1;
        }
    }
    else
    {
        duration = int64_t{record.splitTime} * 1000;
        const SLmLap* lastLap = state.parser.LastLap();
        // A first split starts where the last lap ended. With no last lap it is counted back from
        // the record's time: 30000 ms less 20000 ms starts it at 10000 ms.
        if (lastLap != nullptr)
            start = static_cast<int64_t>(lastLap->end);
        else
            start = int64_t{a} * 1000 - duration;
    }
    // The range test must precede the lookup: one past split 255 is 256, which the cast to a byte
    // would turn into 0.
    if (duration < 0 || start < 0 || index > 255 || lap.splits.count(static_cast<uint8_t>(index)) != 0)
    {
        Trace(state.stats, offset, TraceClock(a, state.masterClock), record, true);
        return;
    }

    std::unique_ptr<SLmSplit> split(new (std::nothrow) SLmSplit());
    if (split == nullptr)
    {
        ++state.stats.allocationFailures;
        return;
    }
    split->start = static_cast<uint64_t>(start);
    split->duration = static_cast<uint64_t>(duration);
    split->end = split->start + split->duration;
    split->timeStamp = a != 0 ? uint64_t{a} * 1000 : state.masterClock;
    split->splitNumber = static_cast<uint8_t>(index);
    split->lapNumber = record.lap;
    split->source1 = record.source1;
    split->source2 = record.source2;
    // The map keeps raw pointers. The slot is made before release(), so the split is still freed
    // if the insertion throws.
    SLmSplit*& slot = lap.splits[static_cast<uint8_t>(index)];
    slot = split.release();

    state.currentSession = record.session;
    state.lapCounter = record.lap;
    Trace(state.stats, offset, TraceClock(a, state.masterClock), record, false);
}

template <class Record>
void HandleLap(STlmLapState& state, const uint8_t* position, uint32_t a, const Record& record)
{
    const uint64_t offset = TlmFileOffset(state, position);
    const uint64_t m = state.masterClock;
    if (a != 0 && IsFarFromClock(uint64_t{a} * 1000, m))
    {
        state.stats.badMasterClocks.push_back(offset);
        return;
    }

    if (record.split != 0)
    {
        if (a == 0)
            return;
        // A split's lap number counts the laps closed before it: a split with lap 3 goes into lap
        // 4 and sets the counter to 3. The closing record with lap 4 then raises the counter to 4
        // and asks for that same lap.
        SLmLap* lap = state.parser.GetOrCreateLap(record.session, int32_t{record.lap} + 1);
        if (lap != nullptr)
            HandleSplit(state, position, a, record, *lap);
        return;
    }

    // Normally the session or the lap number must rise. The source2 cases let a record through
    // although its number did not.
    const bool isNew = record.session > state.currentSession || record.lap > state.lapCounter ||
                       (record.lap == 1 && record.source2 == 1) || record.source2 == 6 || record.source2 == 7;
    if (!isNew)
    {
        Trace(state.stats, offset, TraceClock(a, m), record, true);
        ++state.stats.repeatedLapNumbers;
    }
    else
    {
        ++state.lapCounter;
        SLmLap* lap = state.parser.GetOrCreateLap(record.session, state.lapCounter);
        if (lap == nullptr)
        {
            ++state.stats.allocationFailures;
        }
        else
        {
            const uint64_t end = a != 0 ? uint64_t{a} * 1000 : m;
            lap->end = end;
            const int64_t lapTime = record.lapTime;
            // The lap must have a positive time and start after clock zero, otherwise end -
            // duration would be zero or wrap.
            if (lapTime > 0 && static_cast<uint64_t>(lapTime) * 1000 < end)
            {
                lap->duration = static_cast<uint64_t>(lapTime) * 1000;
                lap->start = end - lap->duration;
                lap->timeStamp = end;
                lap->session = record.session;
                lap->index = record.split;
                lap->lapNumber = record.lap;
                lap->source1 = record.source1;
                lap->source2 = record.source2;
                state.parser.LastLap() = lap;
                state.currentSession = record.session;
                Trace(state.stats, offset, a != 0 ? a : static_cast<uint32_t>(m / 1000), record, false);
                // The splits are not empty, so HandleSplit takes its closing branch and does not
                // consult LastLap, which already points to this lap.
                if (!lap->splits.empty())
                    HandleSplit(state, position, a, record, *lap);
            }
            else
            {
                // Takes back the lap and the counter step, so the next accepted record can use the
                // same number.
                DropTlmLap(state.parser, lap);
                --state.lapCounter;
            }
        }
    }
    LogMessage(klog::kGlobal, klog::kDebug, {kSourceFile, "CParserKel_2Gv4::GestioneLap2G"},
               L"num %d, laptime %d, %u, tempo %u", int32_t{record.lap}, record.lapTime,
               static_cast<uint32_t>(record.lapTime), a);
}
} // namespace

uint64_t TlmFileOffset(const STlmLapState& state, const uint8_t* position)
{
    // Compared as integers, because ordering pointers into different buffers gives no dependable
    // result.
    const auto p = reinterpret_cast<uintptr_t>(position);
    const auto base = reinterpret_cast<uintptr_t>(state.fileStart);
    if (state.fileStart == nullptr || p < base || p - base >= state.fileSize)
        return 0;
    return p - base;
}

void HandleTlmLapRecord(STlmLapState& state, const uint8_t* position, uint32_t a, const SLapRecordV3& record)
{
    HandleLap(state, position, a, record);
}

void HandleTlmLapRecord(STlmLapState& state, const uint8_t* position, uint32_t a, const SLapRecordV2& record)
{
    HandleLap(state, position, a, record);
}

STlmLapLine HandleTlmLapTag(STlmLapState& state, const uint8_t* payload, uint64_t length, uint8_t version)
{
    STlmLapLine line;
    if (payload == nullptr || (version != 2 && version != 3))
        return line;
    const uint64_t size = version == 3 ? kLapRecordV3Size : kLapRecordV2Size;
    if (length != size)
    {
        state.stats.badLengths.push_back(TlmFileOffset(state, payload));
        return line;
    }
    if (version == 3)
    {
        const SLapRecordV3 record = ReadLapRecordV3(payload);
        HandleTlmLapRecord(state, payload, record.time, record);
        line.timeMs = record.time;
    }
    else
    {
        const SLapRecordV2 record = ReadLapRecordV2(payload);
        HandleTlmLapRecord(state, payload, record.time, record);
        line.timeMs = record.time;
    }
    // A line is due for each payload of the right version and length, even when the lap handling
    // turned the record down.
    line.due = true;
    line.session = payload[0];
    line.split = payload[1];
    line.lap = ReadLE16(payload + 2);
    return line;
}

void DropTlmLap(CParser& parser, SLmLap* lap)
{
    if (lap == nullptr)
        return;
    for (auto& [number, session] : parser.GetSessions())
    {
        if (session == nullptr)
            continue;
        for (auto it = session->laps.begin(); it != session->laps.end(); ++it)
        {
            if (it->second != lap)
                continue;
            // Takes ownership, so the lap stays alive for the LastLap comparison and is freed on
            // return. The loop must not go on after the erase, which invalidates `it`.
            const std::unique_ptr<SLmLap> dropped(lap);
            session->laps.erase(it);
            if (parser.LastLap() == lap)
                parser.LastLap() = nullptr;
            return;
        }
    }
}
