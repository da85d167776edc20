// Laps and splits of TLM sessions: lap-end and split records as tags and as lap packet values,
// the lap counter, repeated and refused records, the closing lap, and the lap trace.
#include <gtest/gtest.h>

#include <sstream>

#include "kel-lib-streams-db/src/formats/tlm/parser/LapTrace.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/tests/tlm-test-support.h"

using namespace testsupport;
using namespace tlmtest;

namespace
{
// A session writer with one channel, so that samples can move the master clock.
TlmSessionWriter WithChannel()
{
    TlmSessionWriter w;
    // Id 1 has to be described here because Sample writes its records to that channel. The last
    // argument is the sample period in microseconds, so 100000 is 100 ms.
    w.Cnf(TlmCnf().Channel(MakeTlmChannel(1, "RPM", kNumberCode, kTlmFmtU16, 2, 100000)));
    return w;
}

// Writes one 'S' record of channel 1. Its time is what matters, since the parser's master clock
// follows it; the value 1 is a filler. The writer is returned so that a lap record can be chained
// right after the sample that brings the clock near it.
TlmSessionWriter& Sample(TlmSessionWriter& w, uint32_t ms) { return w.RecordS<uint16_t>(ms, 1, 1); }

// Times are given in milliseconds, while the parser's laps are checked in microseconds: a lapTime
// of 62000 here comes back as a duration of 62000000. The split index is left untouched; Split
// builds on this function and sets it.
TlmLapRecord LapEnd(uint8_t session, uint16_t lap, int32_t lapTime, uint32_t clockMs, int32_t splitTime = 0,
                    uint8_t source2 = 0)
{
    TlmLapRecord r;
    r.session = session;
    r.lap = lap;
    r.lapTimeMs = lapTime;
    r.splitTimeMs = splitTime;
    r.clockMs = clockMs;
    // Recorded laps carry source1 4, while the lap the parser adds at the end carries 7. Tests
    // that must leave out or recognise that added lap depend on the two values being different.
    r.source1 = 4;
    r.source2 = source2;
    return r;
}

// The lap argument is the number of the last finished lap, not of the running one: Split(0, 1, 1,
// ...) ends up in the lap with key 2, and Split(0, 0, 1, ...) in the lap with key 1. splitTime
// counts from the start of the running lap, and the lap time stays 0.
TlmLapRecord Split(uint8_t session, uint16_t lap, uint8_t split, int32_t splitTime, uint32_t clockMs)
{
    TlmLapRecord r = LapEnd(session, lap, 0, clockMs, splitTime);
    r.split = split;
    return r;
}

// Looks a lap up by the parser's own map key, which can differ from the lap number in the record.
// An absent session, a null session and an absent lap all give null, so a test can also check that
// a lap was not made.
const SLmLap* LapOf(ParsedSession& s, int32_t session, int32_t key)
{
    auto& sessions = s.parser->GetSessions();
    // find is used instead of operator[], which would insert an empty session and so change the
    // state under test.
    auto it = sessions.find(session);
    if (it == sessions.end() || it->second == nullptr)
        return nullptr;
    auto lap = it->second->laps.find(key);
    return lap != it->second->laps.end() ? lap->second : nullptr;
}

// An absent session counts as 0 laps, so an expected 0 does not tell whether the session itself
// was made.
size_t LapCount(ParsedSession& s, int32_t session)
{
    auto& sessions = s.parser->GetSessions();
    auto it = sessions.find(session);
    return it != sessions.end() && it->second != nullptr ? it->second->laps.size() : 0;
}

// A plain copy of a split's three times, in microseconds, so that one EXPECT_EQ checks them
// together and a failure prints them all.
struct SplitTimes
{
    uint64_t start, duration, end;
};

// The lap must not be null; callers assert that first. A missing split gives three zeros, which
// differ from the times expected by the tests, so it shows up as a failed comparison instead of an
// exception.
SplitTimes SplitOf(const SLmLap* lap, uint8_t index)
{
    auto it = lap->splits.find(index);
    if (it == lap->splits.end())
        return {0, 0, 0};
    return {it->second->start, it->second->duration, it->second->end};
}

bool operator==(const SplitTimes& a, const SplitTimes& b)
{
    return a.start == b.start && a.duration == b.duration && a.end == b.end;
}

// GoogleTest finds this operator by argument-dependent lookup, so it has to stay in the namespace
// of SplitTimes; without it a failure would print the raw bytes of the struct.
std::ostream& operator<<(std::ostream& o, const SplitTimes& t)
{
    return o << "{" << t.start << ", " << t.duration << ", " << t.end << "}";
}
} // namespace

TEST(TlmLaps, LapsAndSplitsOfARun)
{
    TlmSessionWriter w = WithChannel();
    // The sample comes first so that the clock stands 1 s from the lap end. The start is worked
    // back from the record: 100000 - 62000 = 38000 ms.
    Sample(w, 99000).LapV3(LapEnd(0, 1, 62000, 100000));
    Sample(w, 119000).LapV3(Split(0, 1, 1, 20000, 120000));
    // The lap end repeats the last split time, 20000, and with it closes the final split: 61000 -
    // 20000 = 41000 ms. That is why lap 2 has two splits after a single split record.
    Sample(w, 160000).LapV3(LapEnd(0, 2, 61000, 161000, 20000));
    // Moves the latest sample 1000 ms past the end of lap 2, which leaves room for the closing
    // lap.
    Sample(w, 162000);
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);

    // Two laps come from the records and the third is the closing lap.
    ASSERT_EQ(LapCount(s, 0), 3u);
    const SLmLap* lap1 = LapOf(s, 0, 1);
    const SLmLap* lap2 = LapOf(s, 0, 2);
    const SLmLap* lap3 = LapOf(s, 0, 3);
    ASSERT_TRUE(lap1 && lap2 && lap3);
    EXPECT_EQ(lap1->end, 100000000u);
    EXPECT_EQ(lap1->duration, 62000000u);
    EXPECT_EQ(lap1->timeStamp, 100000000u);
    EXPECT_EQ(lap1->lapNumber, 1);
    EXPECT_EQ(lap1->source1, 4);
    // Starts are linked after the walk: the first lap from the earliest time (its own start).
    EXPECT_EQ(lap1->start, 38000000u);
    EXPECT_EQ(lap2->start, 100000000u);
    EXPECT_EQ(lap2->end, 161000000u);
    EXPECT_EQ(lap2->duration, 61000000u);
    ASSERT_EQ(lap2->splits.size(), 2u);
    EXPECT_EQ(SplitOf(lap2, 1), (SplitTimes{100000000, 20000000, 120000000}));
    EXPECT_EQ(SplitOf(lap2, 2), (SplitTimes{120000000, 41000000, 161000000}));
    // The split keeps the number of its own record, 1, although it is stored in the lap with key
    // 2.
    EXPECT_EQ(lap2->splits.at(1)->lapNumber, 1);
    // The closing lap runs from the last lap's end to the latest sample.
    EXPECT_EQ(lap3->start, 161000000u);
    EXPECT_EQ(lap3->end, 162000000u);
    EXPECT_EQ(lap3->duration, 1000000u);
    EXPECT_EQ(lap3->source1, 7);
    EXPECT_EQ(lap3->source2, 10);

    // Every handled record is traced with its own time; the lap end that also closes the last
    // split traces twice, and the repeated line is kept once.
    EXPECT_EQ(s.parser->lapLines.size(), 3u);
    EXPECT_EQ(s.parser->lapClocks, (std::vector<uint32_t>{100000, 120000, 161000, 161000}));
    // The split of lap 2 arrives before the end of lap 2, and that must not make the lap end count
    // as a repeat.
    EXPECT_EQ(s.parser->repeatedLapNumbers, 0u);
}

TEST(TlmLaps, ThreeSplitsAndTheLastSegment)
{
    TlmSessionWriter w = WithChannel();
    Sample(w, 10000).LapV3(LapEnd(0, 1, 9000, 10000));
    Sample(w, 30000).LapV3(Split(0, 1, 1, 20000, 30000));
    // Split times add up from the start of the lap, so the second split lasts 45000 - 20000 =
    // 25000 ms.
    Sample(w, 55000).LapV3(Split(0, 1, 2, 45000, 55000));
    // The last segment has no split record of its own: it is the lap time less the last split
    // time, 61000 - 45000 = 16000 ms, and takes the next free index, 3.
    Sample(w, 71000).LapV3(LapEnd(0, 2, 61000, 71000, 45000));
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    const SLmLap* lap2 = LapOf(s, 0, 2);
    ASSERT_NE(lap2, nullptr);
    ASSERT_EQ(lap2->splits.size(), 3u);
    EXPECT_EQ(SplitOf(lap2, 1), (SplitTimes{10000000, 20000000, 30000000}));
    EXPECT_EQ(SplitOf(lap2, 2), (SplitTimes{30000000, 25000000, 55000000}));
    EXPECT_EQ(SplitOf(lap2, 3), (SplitTimes{55000000, 16000000, 71000000}));
}

TEST(TlmLaps, WhichLapEndsStartANewLap)
{
    // The first record of each case sets the lap counter, and the second, 10 s later, is the one
    // whose handling is checked.
    struct Case
    {
        const char* what;
        std::vector<TlmLapRecord> records;
        std::vector<std::pair<int32_t, uint16_t>> laps; // (session, recorded lap) by key order
        // The number of records that should be counted as repeated lap numbers. A forced lap end
        // reuses a number on purpose and must leave this at 0.
        uint32_t repeated;
    };
    const Case cases[] = {
        {"same lap number twice", {LapEnd(0, 1, 5000, 10000), LapEnd(0, 1, 5000, 20000)}, {{0, 1}}, 1},
        {"lower lap number", {LapEnd(0, 2, 5000, 10000), LapEnd(0, 1, 5000, 20000)}, {{0, 2}}, 1},
        {"forced by source 6", {LapEnd(0, 1, 5000, 10000), LapEnd(0, 1, 5000, 20000, 0, 6)}, {{0, 1}, {0, 1}}, 0},
        {"forced by source 7", {LapEnd(0, 1, 5000, 10000), LapEnd(0, 1, 5000, 20000, 0, 7)}, {{0, 1}, {0, 1}}, 0},
        {"lap 1 with source 1 after higher laps",
         {LapEnd(0, 5, 5000, 10000), LapEnd(0, 1, 5000, 20000, 0, 1)},
         {{0, 5}, {0, 1}},
         0},
        {"lap 1 with source 1 repeated",
         {LapEnd(0, 1, 5000, 10000), LapEnd(0, 1, 5000, 20000, 0, 1)},
         {{0, 1}, {0, 1}},
         0},
        {"higher session continues the counter",
         {LapEnd(0, 3, 5000, 10000), LapEnd(1, 1, 5000, 20000)},
         {{0, 3}, {1, 1}},
         0},
    };
    for (const Case& c : cases)
    {
        TlmSessionWriter w = WithChannel();
        for (const TlmLapRecord& r : c.records)
            Sample(w, r.clockMs).LapV3(r);
        ParsedSession s;
        ASSERT_TRUE(s.Parse(w.Bytes()).ok) << c.what;
        std::vector<std::pair<int32_t, uint16_t>> laps;
        // The recorded number is compared, not the key, because a forced lap takes a new key but
        // keeps its number: {0, 1}, {0, 1} means two laps, both recorded as lap 1.
        for (const auto& [number, session] : s.parser->GetSessions())
            for (const auto& [key, lap] : session->laps)
                if (lap->source1 != 7) // leave out the closing lap
                    laps.emplace_back(number, lap->lapNumber);
        EXPECT_EQ(laps, c.laps) << c.what;
        EXPECT_EQ(s.parser->repeatedLapNumbers, c.repeated) << c.what;
    }
}

TEST(TlmLaps, LapNumberingFollowsTheParsersCounter)
{
    // Session 1's first lap takes key 2: the counter runs on across sessions.
    TlmSessionWriter w = WithChannel();
    Sample(w, 10000).LapV3(LapEnd(0, 1, 5000, 10000));
    Sample(w, 20000).LapV3(LapEnd(1, 1, 5000, 20000));
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    EXPECT_NE(LapOf(s, 0, 1), nullptr);
    EXPECT_NE(LapOf(s, 1, 2), nullptr);
    // Both records say lap 1, so a lap under key 1 in session 1 would mean that the key was taken
    // from the record and not from the counter.
    EXPECT_EQ(LapOf(s, 1, 1), nullptr);
}

TEST(TlmLaps, RefusedLapIsRemovedAndItsNumberGivenBack)
{
    struct Case
    {
        const char* what;
        TlmLapRecord bad;
    };
    // The three bad records differ in lap time alone. The last one is the boundary: 20000 ms
    // ending at 20000 would start at exactly 0, and the lap time has to be shorter than the end.
    const Case cases[] = {
        {"lap time 0", LapEnd(0, 2, 0, 20000)},
        {"negative lap time", LapEnd(0, 2, -5, 20000)},
        {"lap time not shorter than its end", LapEnd(0, 2, 20000, 20000)},
    };
    for (const Case& c : cases)
    {
        TlmSessionWriter w = WithChannel();
        Sample(w, 10000).LapV3(LapEnd(0, 1, 5000, 10000));
        Sample(w, 20000).LapV3(c.bad);
        // The good lap follows the refused one, so the key it gets shows whether the counter was
        // stepped back. If it was not, this lap would sit under key 3 and key 2 would stay empty.
        Sample(w, 30000).LapV3(LapEnd(0, 3, 10000, 30000));
        ParsedSession s;
        ASSERT_TRUE(s.Parse(w.Bytes()).ok) << c.what;
        const SLmLap* second = LapOf(s, 0, 2);
        ASSERT_NE(second, nullptr) << c.what;
        EXPECT_EQ(second->lapNumber, 3) << c.what << ": the next lap takes the number back";
        EXPECT_EQ(second->duration, 10000000u) << c.what;
    }
}

TEST(TlmLaps, LapEndWithoutTimeTakesTheMasterClock)
{
    {
        // The 28-byte form carries no time: its end is the master clock.
        TlmSessionWriter w = WithChannel();
        // The 0 passed as the clock has no place in this form; the end comes from the sample just
        // before, 50000 ms, and the trace shows that same time.
        Sample(w, 50000).Lap28(LapEnd(0, 1, 20000, 0));
        ParsedSession s;
        ASSERT_TRUE(s.Parse(w.Bytes()).ok);
        const SLmLap* lap = LapOf(s, 0, 1);
        ASSERT_NE(lap, nullptr);
        EXPECT_EQ(lap->end, 50000000u);
        EXPECT_EQ(lap->duration, 20000000u);
        EXPECT_EQ(s.parser->lapClocks, (std::vector<uint32_t>{50000}));
    }
    {
        // Before any sample the clock is 0: the lap fails and is removed.
        TlmSessionWriter w = WithChannel();
        // With an end of 0, a lap time of 20000 ms cannot be shorter than the end, which is the
        // condition that RefusedLapIsRemovedAndItsNumberGivenBack checks too.
        w.Lap28(LapEnd(0, 1, 20000, 0));
        ParsedSession s;
        ASSERT_TRUE(s.Parse(w.Bytes()).ok);
        EXPECT_EQ(LapCount(s, 0), 0u);
    }
}

TEST(TlmLaps, LapRecordsFarFromTheClockAreNotApplied)
{
    struct Case
    {
        const char* what;
        uint32_t clockMs;
        uint32_t lapMs;
        bool applied;
    };
    // The cases stand 1 s to either side of the 60 s limit, in both directions: 159000 - 100000 is
    // 59 s and passes, 161000 - 100000 is 61 s and does not. The last one is 49 s behind, with a
    // clock too small to subtract 60 s from.
    const Case cases[] = {
        {"59 s ahead", 100000, 159000, true},
        {"61 s ahead", 100000, 161000, false},
        {"61 s behind", 100000, 39000, false},
        {"59 s behind", 100000, 41000, true},
        {"behind a clock under 60 s", 50000, 1000, true},
    };
    for (const Case& c : cases)
    {
        TlmSessionWriter w = WithChannel();
        // A lap time of 500 ms is shorter than the earliest lap end used here, 1000 ms, so no case
        // can fail because of its lap time instead of its distance from the clock.
        Sample(w, c.clockMs).LapV3(LapEnd(0, 1, 500, c.lapMs));
        ParsedSession s;
        ASSERT_TRUE(s.Parse(w.Bytes()).ok) << c.what;
        const SLmLap* lap = LapOf(s, 0, 1);
        // Finding a lap under key 1 is not enough: a session left without laps can get one from
        // the parser, with source1 7. The check on 4 makes sure it is the recorded one.
        const bool applied = lap != nullptr && lap->source1 == 4;
        EXPECT_EQ(applied, c.applied) << c.what;
        // A record that is too far away leaves exactly one entry in this list, and an applied one
        // leaves none.
        EXPECT_EQ(s.parser->badMasterClocks.size(), c.applied ? 0u : 1u) << c.what;
    }
    // Before any sample nothing is far.
    TlmSessionWriter w = WithChannel();
    // 900000 ms would be far from any small clock, but with no sample before it there is nothing
    // to measure the distance from.
    w.LapV3(LapEnd(0, 1, 500, 900000));
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    ASSERT_NE(LapOf(s, 0, 1), nullptr);
    EXPECT_EQ(LapOf(s, 0, 1)->end, 900000000u);
}

TEST(TlmLaps, LapTagsOfTheWrongLengthAreListed)
{
    TlmSessionWriter w = WithChannel();
    const TlmBytes v3 = LapEnd(0, 1, 500, 1000).V3();
    const TlmBytes v2 = LapEnd(0, 1, 500, 1000).V2();
    // One byte short of the 20 bytes of a version 3 record.
    w.Tag("LAP", TlmBytes(v3.begin(), v3.end() - 1), 3);
    w.Tag("LAP", TlmBytes(v2.begin(), v2.end() - 4), 2); // 28 bytes, but version 2
    // One byte short of the 28-byte form, so the length fits none of the lap layouts.
    w.Tag("LAP", TlmBytes(27, 0), 1);
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    EXPECT_EQ(s.parser->badLengths.size(), 3u);
    EXPECT_EQ(LapCount(s, 0), 0u);
    // A tag of the wrong length must be dropped before the trace as well, so that no half-read
    // record appears among the lap lines.
    EXPECT_TRUE(s.parser->lapLines.empty());
}

TEST(TlmLaps, SplitRecords)
{
    {
        // A split without a time is ignored.
        TlmSessionWriter w = WithChannel();
        // The 28-byte form drops the clock, so the split has no end to count back from. Unlike a
        // lap end, it does not take the master clock instead.
        Sample(w, 10000).Lap28(Split(0, 1, 1, 2000, 0));
        ParsedSession s;
        ASSERT_TRUE(s.Parse(w.Bytes()).ok);
        const SLmLap* lap = LapOf(s, 0, 2);
        EXPECT_TRUE(lap == nullptr || lap->splits.empty());
    }
    {
        // A repeated split number is counted and the first one kept.
        TlmSessionWriter w = WithChannel();
        Sample(w, 10000).LapV3(LapEnd(0, 1, 5000, 10000));
        Sample(w, 12000).LapV3(Split(0, 1, 1, 2000, 12000));
        // Same split index as before but 3000 ms instead of 2000, so the duration checked below
        // tells which of the two records was kept.
        Sample(w, 13000).LapV3(Split(0, 1, 1, 3000, 13000));
        ParsedSession s;
        ASSERT_TRUE(s.Parse(w.Bytes()).ok);
        const SLmLap* lap = LapOf(s, 0, 2);
        ASSERT_NE(lap, nullptr);
        ASSERT_EQ(lap->splits.size(), 1u);
        EXPECT_EQ(lap->splits.at(1)->duration, 2000000u);
        EXPECT_EQ(s.parser->repeatedSplitNumbers, 1u);
        // The refused record is the last one traced, so its mark is on the last line.
        EXPECT_NE(s.parser->lapLines.back().find(" *** ERROR "), std::string::npos);
    }
    {
        // A split before any lap starts its time from its own record time.
        TlmSessionWriter w = WithChannel();
        // Lap 0 means that no lap has ended yet, so the split belongs to the lap with key 1. Its
        // start is worked back as 30000 - 20000 = 10000 ms.
        Sample(w, 30000).LapV3(Split(0, 0, 1, 20000, 30000));
        ParsedSession s;
        ASSERT_TRUE(s.Parse(w.Bytes()).ok);
        const SLmLap* lap = LapOf(s, 0, 1);
        ASSERT_NE(lap, nullptr);
        EXPECT_EQ(SplitOf(lap, 1), (SplitTimes{10000000, 20000000, 30000000}));
    }
}

// A damaged split time would give a split a negative duration; it is refused instead of wrapping.
TEST(TlmLaps, SplitWithANegativeDurationIsRefused)
{
    struct Case
    {
        const char* what;
        std::vector<TlmLapRecord> records;
    };
    // The durations would be 15000 - 20000 = -5000 ms in the first case and 30000 - 35000 = -5000
    // ms in the second. In the third the split would start at 30000 - 40000, before time 0.
    const Case cases[] = {
        {"second split time below the first",
         {LapEnd(0, 1, 5000, 10000), Split(0, 1, 1, 20000, 30000), Split(0, 1, 2, 15000, 35000)}},
        {"lap end split time above its lap time",
         {LapEnd(0, 1, 5000, 10000), Split(0, 1, 1, 20000, 30000), LapEnd(0, 2, 30000, 40000, 35000)}},
        {"split time beyond its record time", {Split(0, 0, 1, 40000, 30000)}},
    };
    for (const Case& c : cases)
    {
        TlmSessionWriter w = WithChannel();
        for (const TlmLapRecord& r : c.records)
            Sample(w, r.clockMs).LapV3(r);
        ParsedSession s;
        ASSERT_TRUE(s.Parse(w.Bytes()).ok) << c.what;
        for (const auto& [number, session] : s.parser->GetSessions())
            for (const auto& [key, lap] : session->laps)
                for (const auto& [index, split] : lap->splits)
                {
                    // Durations are unsigned, so a wrapped negative one would be close to 2^64.
                    // The limit is 1000 s in microseconds, far above the times used here, which
                    // stay within 40 s.
                    EXPECT_LT(split->duration, 1000000000u) << c.what << " split " << int(index);
                    EXPECT_EQ(split->end, split->start + split->duration) << c.what;
                }
        // The refused record is the last of each case, so the last trace line must carry the mark.
        EXPECT_NE(s.parser->lapLines.back().find(" *** ERROR "), std::string::npos) << c.what;
    }
}

// A lap refused in a lower session must take only itself away: the last lap added (in a higher
// session) stays and the closing lap still starts from its end.
TEST(TlmLaps, RefusedLapNeverTakesAnotherSessionsLap)
{
    TlmSessionWriter w = WithChannel();
    // The higher session comes first, so the last lap added and the lap about to be refused are in
    // different sessions.
    Sample(w, 10000).LapV3(LapEnd(1, 1, 5000, 10000));
    Sample(w, 20000).LapV3(LapEnd(0, 1, 0, 20000, 0, 6)); // forced new lap in session 0, no lap time
    Sample(w, 30000);
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    const SLmLap* kept = LapOf(s, 1, 1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->end, 10000000u);
    EXPECT_EQ(kept->duration, 5000000u);
    EXPECT_EQ(LapCount(s, 0), 0u);
    // Key 2 is free for the closing lap because the refused lap gave its number back. The duration
    // runs from the kept lap: 30000 - 10000 = 20000 ms.
    const SLmLap* closing = LapOf(s, 1, 2);
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closing->end, 30000000u);
    EXPECT_EQ(closing->duration, 20000000u);
}

TEST(TlmLaps, ClosingLap)
{
    struct Case
    {
        const char* what;
        uint8_t source2;
        uint32_t lastSampleMs;
        bool added;
        uint64_t duration;
    };
    // The gap is the last sample time less 10000 ms. With the timed sources 3 and 16 it must be
    // longer than 1 s, so 11000 adds no lap and 11500 does; with source 0 a gap above zero is
    // enough.
    const Case cases[] = {
        {"timed source, 2 s after the last lap", 3, 12000, true, 2000000},
        {"timed source, exactly 1 s after", 3, 11000, false, 0},
        {"timed source 16, 1.5 s after", 16, 11500, true, 1500000},
        {"untimed source, any gap", 0, 10500, true, 500000},
        {"untimed source, no gap", 0, 10000, false, 0},
    };
    for (const Case& c : cases)
    {
        TlmSessionWriter w = WithChannel();
        Sample(w, 10000).LapV3(LapEnd(0, 1, 5000, 10000, 0, c.source2));
        Sample(w, c.lastSampleMs);
        ParsedSession s;
        ASSERT_TRUE(s.Parse(w.Bytes()).ok) << c.what;
        const SLmLap* closing = LapOf(s, 0, 2);
        // Asserted, not just expected, because the fields are read next: presence has to match the
        // case before they mean anything.
        ASSERT_EQ(closing != nullptr, c.added) << c.what;
        if (closing != nullptr)
        {
            EXPECT_EQ(closing->duration, c.duration) << c.what;
            // The braces make the product 64-bit before it is compared with the lap's time in
            // microseconds.
            EXPECT_EQ(closing->end, uint64_t{c.lastSampleMs} * 1000) << c.what;
            EXPECT_EQ(closing->timeStamp, uint64_t{c.lastSampleMs} * 1000) << c.what;
        }
    }
}

// A last lap recorded a little ahead of the samples ends after the latest sample time: no closing
// lap may be made with a wrapped duration.
TEST(TlmLaps, NoClosingLapBeforeTheLastLapsEnd)
{
    TlmSessionWriter w = WithChannel();
    // The lap end is 10 s ahead of the clock, within the 60 s limit, so it is applied. The gap to
    // the latest sample is then 90000 - 100000, which is negative.
    Sample(w, 90000).LapV3(LapEnd(0, 1, 5000, 100000));
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    ASSERT_EQ(LapCount(s, 0), 1u);
    EXPECT_EQ(LapOf(s, 0, 1)->end, 100000000u);
}

TEST(TlmLaps, LapPacketChannelsFeedTheLapHandling)
{
    TlmSessionWriter w;
    // The sizes 20 and 32 are the lengths of the version 3 and version 2 lap records, which here
    // arrive as values of 'S' records and not as tags.
    w.Cnf(TlmCnf()
              .Channel(MakeTlmChannel(1, "RPM", kNumberCode, kTlmFmtU16, 2, 100000))
              .Channel(MakeTlmChannel(2, "LapV3", kPacketLapV3, kTlmFmtVoid, 20, 0))
              .Channel(MakeTlmChannel(3, "LapV2", kPacketLapV2, kTlmFmtVoid, 32, 0)));
    Sample(w, 10000);
    // The packet holds the same bytes as a lap tag would, so the laps checked below must come out
    // as they do for tags.
    w.RecordS(10000, 2, LapEnd(0, 1, 5000, 10000).V3().data(), 20);
    Sample(w, 20000);
    w.RecordS(20000, 3, LapEnd(0, 2, 8000, 20000).V2().data(), 32);
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    ASSERT_NE(LapOf(s, 0, 1), nullptr);
    ASSERT_NE(LapOf(s, 0, 2), nullptr);
    EXPECT_EQ(LapOf(s, 0, 1)->duration, 5000000u);
    EXPECT_EQ(LapOf(s, 0, 2)->duration, 8000000u);
    EXPECT_EQ(LapOf(s, 0, 2)->end, 20000000u);
    EXPECT_EQ(s.Channel("LapV3"), nullptr) << "lap packets store no samples";
}

TEST(TlmLaps, TimelineLinesOfLapTags)
{
    ScopedOptions options;
    options->statsWhenSamples = true;
    TlmSessionWriter w = WithChannel();
    // There are no samples, so the clock stays at 0. The third record brings no time of its own,
    // and the expected text has no line for it.
    w.LapV3(LapEnd(0, 1, 500, 1000)).LapV2(LapEnd(0, 2, 500, 1500)).Lap28(LapEnd(0, 3, 500, 0));
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    // Each line gives the time, the distance from the previous line and the distance from the
    // previous line of the same family. With lap lines alone both distances agree: 1500 - 1000 =
    // 500.
    EXPECT_EQ(s.parser->GetTimeline().log.str(),
              "1000, 1000, 1000 Sess 0 Lap 1 Split 0\n1500, 500, 500 Sess 0 Lap 2 Split 0\n");
}

TEST(TlmLapTrace, TimeFields)
{
    struct Case
    {
        int32_t ms;
        const char* text;
    };
    // The value is right-aligned in ten columns and then split into minutes, seconds and
    // milliseconds: 83456 = 60000 + 23000 + 456. Minutes do not roll over into hours, so 3600000
    // reads 60:00:000.
    const Case cases[] = {
        {83456, " lapTime      83456 (1:23:456)"},
        {5, " lapTime          5 (0:00:005)"},
        {0, " lapTime          0 (0:00:000)"},
        {3600000, " lapTime    3600000 (60:00:000)"},
    };
    for (const Case& c : cases)
    {
        std::ostringstream out;
        WriteLapTimeField(out, "lapTime", c.ms);
        EXPECT_EQ(out.str(), c.text) << c.ms;
    }
}

TEST(TlmLapTrace, LinesAndRepeats)
{
    SStatLap stats;
    SLapRecordV3 r{};
    r.session = 1;
    r.lap = 12;
    r.split = 2;
    r.lapTime = 83456;
    r.splitTime = 5;
    r.source1 = 4;
    r.source2 = 10;
    // The first two calls are identical and give one line; the third differs by the error flag, so
    // its text is different and it is kept as a second line.
    TraceLapRecordV3(stats, 0x1a2b, 123456, r, false);
    TraceLapRecordV3(stats, 0x1a2b, 123456, r, false);
    TraceLapRecordV3(stats, 0x1a2b, 123456, r, true);
    ASSERT_EQ(stats.lapLines.size(), 2u);
    EXPECT_EQ(stats.lapLines[0], " 0x0000001a2b, mclk     123456 [   1 12  2  4 10] lapTime      83456 (1:23:456) "
                                 "splitTime          5 (0:00:005)\n");
    // The mark goes before the line break, so the expected text drops the last character and adds
    // it again after the mark.
    EXPECT_EQ(stats.lapLines[1], stats.lapLines[0].substr(0, stats.lapLines[0].size() - 1) + " *** ERROR \n");
    // Repeated lines are dropped but their times are not: three calls leave three entries.
    EXPECT_EQ(stats.lapClocks, (std::vector<uint32_t>{123456, 123456, 123456}));

    SLapRecordV2 v2{};
    v2.lap = 1;
    // C++ division truncates towards zero and the remainder keeps the sign, so -1500 ms shows as 0
    // minutes, -1 second and -500 milliseconds, with the sign on both parts.
    v2.lapTime = -1500;
    v2.source1 = 7;
    v2.source2 = 2;
    TraceLapRecordV2(stats, 0, 0, v2, false);
    EXPECT_EQ(stats.lapLines.back(), " 0x0000000000, mclk          0 [   0  1  0  7  2] lapTime      -1500 (0:-1:-500) "
                                     "splitTime          0 (0:00:000)\n");
}
