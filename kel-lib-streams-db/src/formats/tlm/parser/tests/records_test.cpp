// The sample record readers: record layouts, the far-time rules, the master clock, the
// statistics counters and the diagnostic lists.
#include <gtest/gtest.h>

#include <array>

#include "kel-lib-progress-msgs/src/DestInfoWIP.h"

#include "kel-lib-streams-db/src/formats/tlm/parser/tests/tlm-test-support.h"

using namespace testsupport;
using namespace tlmtest;

namespace
{
// Channels 1 (S), 2 (M, 20 ms), 3 and 4 (members of "ACD" set 10 with step code 103 and of "GRP"
// set 20); 5 names nothing.
TlmCnf StandardCnf(uint16_t stepCode = 103)
{
    TlmCnf cnf;
    cnf.Channel(MakeTlmChannel(1, "S16", kNumberCode, kTlmFmtU16, 2, 100000));
    cnf.Channel(MakeTlmChannel(2, "Block", kNumberCode, kTlmFmtU16, 2, 20000));
    cnf.Channel(MakeTlmChannel(3, "A3", kNumberCode, kTlmFmtU8, 1, 1000));
    cnf.Channel(MakeTlmChannel(4, "A4", kNumberCode, kTlmFmtU16, 2, 1000));
    cnf.Acd(10, stepCode, {3, 4});
    cnf.Grp(20, {3, 4});
    return cnf;
}

TlmSessionWriter StandardSession(uint16_t stepCode = 103)
{
    TlmSessionWriter w;
    w.Cnf(StandardCnf(stepCode));
    return w;
}

using SampleList = std::vector<std::pair<uint64_t, double>>;

SampleList ChannelSamples(const ParsedSession& s, uint16_t id)
{
    CCanaleTLM* c = s.Converter(id);
    return c != nullptr ? Samples(c->GetParsedChannel()) : SampleList();
}
} // namespace

TEST(TlmRecords, SRecordsAndTheirLayoutChecks)
{
    ScopedOptions options;
    options->statLap = true; // any report switch records the bad records' offsets
    TlmSessionWriter w = StandardSession();
    w.RecordS<uint16_t>(10, 1, 7);
    const size_t missingParen = w.Size();
    w.Raw(TlmBytes{'(', 'S', 20, 0, 0, 0, 1, 0, 8, 0, 'x'}); // no ')' after the value
    const size_t unknownId = w.Size();
    w.RecordS<uint16_t>(30, 5, 9);
    w.RecordS<uint16_t>(40, 1, 11);
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    EXPECT_EQ(ChannelSamples(s, 1), (SampleList{{10000, 7}, {40000, 11}}));
    // The bad record is noted once; the bytes after its '(' are examined one by one.
    ASSERT_GE(s.parser->GetErrS().size(), 2u);
    EXPECT_EQ(s.parser->GetErrS()[0], missingParen);
    EXPECT_EQ(s.parser->GetErrS()[1], unknownId);
    EXPECT_FALSE(s.parser->GetErrInFile().empty());
    EXPECT_EQ(s.Converter(1)->GetStats()->count1, 2u);
}

TEST(TlmRecords, FarSamplesAreNotStored)
{
    ScopedOptions options;
    options->statMisure = true;
    struct Case
    {
        const char* what;
        uint32_t firstMs;
        uint32_t secondMs;
        bool stored;
    };
    const Case cases[] = {
        {"61 s ahead", 1000, 62001, false},
        {"59 s ahead", 1000, 60000, true},
        {"exactly 60 s ahead", 1000, 61000, true},
        {"61 s behind a clock above 60 s", 100000, 38999, false},
        {"before a clock still below 60 s", 50000, 1, false}, // not far, but not later: rejected
    };
    for (const Case& c : cases)
    {
        TlmSessionWriter w = StandardSession();
        w.RecordS<uint16_t>(c.firstMs, 1, 1);
        const size_t second = w.Size();
        w.RecordS<uint16_t>(c.secondMs, 1, 2);
        ParsedSession s;
        ASSERT_TRUE(s.Walk(w.Bytes())) << c.what;
        const SampleList samples = ChannelSamples(s, 1);
        EXPECT_EQ(samples.size(), c.stored ? 2u : 1u) << c.what;
        EXPECT_EQ(s.parser->GetMasterClock(), uint64_t{c.stored ? c.secondMs : c.firstMs} * 1000) << c.what;
        if (!c.stored)
        {
            const SStatMisura* stats = s.Converter(1)->GetStats();
            ASSERT_EQ(stats->errorValues.size(), 1u) << c.what;
            EXPECT_EQ(stats->errorValues[0], second) << c.what;
        }
    }
}

TEST(TlmRecords, ARecordBeforeAnyClockIsNeverFar)
{
    TlmSessionWriter w = StandardSession();
    w.RecordS<uint16_t>(4000000, 1, 1);
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    EXPECT_EQ(ChannelSamples(s, 1).size(), 1u);
    EXPECT_EQ(s.parser->GetMasterClock(), 4000000000u);
}

TEST(TlmRecords, MRecordsStoreBlocksAtTheirPeriod)
{
    ScopedOptions options;
    options->statLap = true;
    TlmSessionWriter w = StandardSession();
    w.RecordM<uint16_t>(1000, 2, {5, 6, 7});
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    EXPECT_EQ(ChannelSamples(s, 2), (SampleList{{1000000, 5}, {1020000, 6}, {1040000, 7}}));
    EXPECT_EQ(s.parser->GetMasterClock(), 1040000u);
    EXPECT_EQ(s.Converter(2)->GetStats()->count2, 1u);
}

TEST(TlmRecords, EmptyMRecordDoesNotMoveTheClock)
{
    TlmSessionWriter w = StandardSession();
    w.RecordS<uint16_t>(5000, 1, 1);
    w.RecordM<uint16_t>(5000, 2, {});
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    EXPECT_EQ(s.parser->GetMasterClock(), 5000000u);
    EXPECT_TRUE(ChannelSamples(s, 2).empty());
}

TEST(TlmRecords, MRecordWithABadLengthIsNoted)
{
    ScopedOptions options;
    options->statLap = true;
    TlmSessionWriter w = StandardSession();
    // Claims 4 values but holds 3.
    w.Raw(TlmBytes{'(', 'M', 1, 0, 0, 0, 2, 0, 4, 0, 1, 0, 2, 0, 3, 0, ')'});
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    EXPECT_EQ(s.parser->GetErrM().size(), 1u);
    EXPECT_TRUE(ChannelSamples(s, 2).empty());
}

TEST(TlmRecords, ARecordsSpreadTheirPositionsByTheTimeStep)
{
    struct Case
    {
        uint16_t code;
        uint64_t step;
    };
    for (const Case& c : {Case{103, 1000}, Case{106, 1}, Case{100, 1000000}, Case{0, 0}})
    {
        TlmSessionWriter w = StandardSession(c.code);
        w.RecordA(2000, 10, LeBytes().U8(9).U16(300));
        ParsedSession s;
        ASSERT_TRUE(s.Walk(w.Bytes()));
        EXPECT_EQ(ChannelSamples(s, 3), (SampleList{{2000000, 9}})) << c.code;
        EXPECT_EQ(ChannelSamples(s, 4), (SampleList{{2000000 + c.step, 300}})) << c.code;
        EXPECT_EQ(s.parser->GetMasterClock(), 2000000 + c.step) << c.code;
        EXPECT_EQ(s.Converter(3)->GetStats()->count3, 1u);
    }
}

TEST(TlmRecords, SetMemberWithoutChannelTakesNoBytes)
{
    ScopedOptions options;
    options->statLap = true;
    TlmSessionWriter w;
    TlmCnf cnf = StandardCnf();
    cnf.Acd(11, 103, {3, 99, 4}); // 99 names no channel
    cnf.Grp(21, {99, 4});
    w.Cnf(cnf);
    w.RecordA(1000, 11, LeBytes().U8(1).U16(2));
    w.RecordG(1000, 21, LeBytes().U16(3));
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    // The third position of the 'A' set keeps its index: 2 ms after the record time.
    EXPECT_EQ(ChannelSamples(s, 3), (SampleList{{1000000, 1}}));
    EXPECT_EQ(ChannelSamples(s, 4), (SampleList{{1002000, 2}}));
    EXPECT_EQ(s.parser->GetErrA().size(), 1u);
    EXPECT_EQ(s.parser->GetErrG().size(), 1u);
    // The 'G' value for channel 4 came at 1000 ms, before its 'A' sample at 1002 ms: rejected.
    EXPECT_EQ(s.Converter(4)->GetStats()->count4, 1u);
}

TEST(TlmRecords, FarARecordsAheadAreNotedAndBehindAreDropped)
{
    ScopedOptions options;
    options->statLap = true;
    TlmSessionWriter w = StandardSession();
    w.RecordS<uint16_t>(100000, 1, 1);
    w.RecordA(170000, 10, LeBytes().U8(1).U16(2)); // 70 s ahead
    w.RecordA(30000, 10, LeBytes().U8(3).U16(4));  // 70 s behind
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    EXPECT_TRUE(ChannelSamples(s, 3).empty());
    EXPECT_EQ(s.parser->GetErrA().size(), 1u);
    EXPECT_EQ(s.parser->GetMasterClock(), 100000000u);
}

TEST(TlmRecords, FarGRecordStoresNothingButMovesTheClock)
{
    ScopedOptions options;
    options->statLap = true;
    TlmSessionWriter w = StandardSession();
    w.RecordS<uint16_t>(1000, 1, 1);
    w.RecordG(71000, 20, LeBytes().U8(1).U16(2)); // 70 s ahead
    w.RecordS<uint16_t>(2000, 1, 2);              // now 69 s behind: far
    w.RecordS<uint16_t>(71500, 1, 3);
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    EXPECT_TRUE(ChannelSamples(s, 3).empty());
    EXPECT_EQ(ChannelSamples(s, 1), (SampleList{{1000000, 1}, {71500000, 3}}));
    EXPECT_EQ(s.parser->GetErrG().size(), 1u);
    EXPECT_EQ(s.parser->GetMasterClock(), 71500000u);
}

TEST(TlmRecords, ErrorListsKeepOneHundredOffsetsAndATotal)
{
    ScopedOptions options;
    options->statLap = true;
    TlmSessionWriter w = StandardSession();
    for (int i = 0; i < 130; ++i)
        w.RecordS<uint16_t>(1, 77, 0); // unknown channel
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    ASSERT_EQ(s.parser->GetErrS().size(), 101u);
    EXPECT_EQ(s.parser->GetErrS()[100], 130u);
}

TEST(TlmRecords, StrayBytesBetweenRecordsAreNotedInFile)
{
    ScopedOptions options;
    options->statLap = true;
    TlmSessionWriter w = StandardSession();
    w.RecordS<uint16_t>(10, 1, 7);
    const uint64_t stray = w.Size();
    w.Raw(TlmBytes{'x', 'y', '<', 'z'});
    w.RecordS<uint16_t>(20, 1, 8);
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    EXPECT_EQ(ChannelSamples(s, 1), (SampleList{{10000, 7}, {20000, 8}}));
    // The byte that ends a run of records is noted by that run and again when the walk hands it
    // back; every later byte once.
    EXPECT_EQ(s.parser->GetErrInFile(), (std::vector<uint64_t>{stray, stray, stray + 1, stray + 2, stray + 3}));
}

TEST(TlmRecords, NothingIsNotedWithoutAReportSwitch)
{
    TlmSessionWriter w = StandardSession();
    w.RecordS<uint16_t>(1, 77, 0);
    w.Raw(TlmBytes{'x', 'y', '(', 'Q'});
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    EXPECT_TRUE(s.parser->GetErrS().empty());
    EXPECT_TRUE(s.parser->GetErrInFile().empty());
}

TEST(TlmRecords, TimelineLines)
{
    ScopedOptions options;
    options->statsWhenSamples = true;
    TlmSessionWriter w = StandardSession();
    w.RecordS<uint16_t>(1000, 1, 7);
    w.RecordM<uint16_t>(1500, 2, {1, 2});
    w.RecordA(1700, 10, LeBytes().U8(3).U16(4));
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    const std::string text = s.parser->GetTimeline().log.str();
    EXPECT_NE(text.find("1000, 1000, 1000, S -> S16, "), std::string::npos) << text;
    EXPECT_NE(text.find("1500, 500, 500, M -> Block [2]  1 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1700, 200, 200, A -> 10, A3, "), std::string::npos) << text;
    EXPECT_NE(text.find("1701, 1, 1, A -> 10, A4, "), std::string::npos) << text;
    // GPS and lap lines keep their own family clocks.
    s.parser->GetTimeline().AddGpsLine(1800, "GPSv1");
    s.parser->AddLapLine(1900, 0, 3, 1);
    s.parser->GetTimeline().AddGpsLine(1950, "GPSv1");
    const std::string all = s.parser->GetTimeline().log.str();
    EXPECT_NE(all.find("\n1800, 99, 1800 GPSv1\n1900, 100, 1900 Sess 0 Lap 3 Split 1\n1950, 50, 150 GPSv1\n"),
              std::string::npos)
        << all;
}

TEST(TlmRecords, RunsOfSAndGRecordsReadAsSingleRecordsDo)
{
    // Consecutive 'S' records of a channel and 'G' records of a set are read as runs; with
    // "stats-when-samples=1" every record is read alone. Both give the same samples, counts,
    // notes and clock: repeated and far times inside runs, runs longer than one decoder call,
    // runs broken by another channel, channels taking turns record by record, a coordinate and
    // an unknown channel among them, and a set with a coordinate member (never read as a run).
    TlmSessionWriter w;
    TlmCnf cnf = StandardCnf();
    cnf.Channel(MakeTlmChannel(6, "S6", kNumberCode, kTlmFmtU16, 2, 10000));
    cnf.Channel(MakeTlmChannel(7, "Lat", kLatitudeCode, kTlmFmtKelLatLon, 4, 100000));
    cnf.Grp(21, {4, 7});
    w.Cnf(cnf);
    uint32_t t = 5000;
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 300; ++i, t += 10)
            w.RecordS<uint16_t>(t, 1, static_cast<uint16_t>(t + round));
        w.RecordS<uint16_t>(t - 10, 1, 9);    // the same time again: rejected
        w.RecordS<uint16_t>(t + 90000, 1, 8); // far ahead
        for (int i = 0; i < 40; ++i, t += 10)
        {
            w.RecordS<uint16_t>(t, 6, static_cast<uint16_t>(i));
            w.RecordS<uint16_t>(t + 5, 6, static_cast<uint16_t>(i + 1));
            w.RecordS<uint16_t>(t + 6, 1, static_cast<uint16_t>(i + 2)); // channels taking turns
        }
        // A coordinate and a channel never described among the 'S' records of other channels.
        w.RecordS<int32_t>(t, 7, 450000000 + round);
        w.RecordS<uint16_t>(t + 1, 6, 5);
        w.RecordS<uint16_t>(t + 2, 99, 1);
        w.RecordS<uint16_t>(t + 3, 6, 6);
        for (int i = 0; i < 270; ++i, t += 10)
            w.RecordG(t, 20, LeBytes().U8(static_cast<uint8_t>(i)).U16(static_cast<uint16_t>(t)));
        w.RecordG(t + 80000, 20, LeBytes().U8(1).U16(2)); // far: moves the clock
        w.RecordG(t, 20, LeBytes().U8(3).U16(4));         // now far behind
        t += 80000;
        for (int i = 0; i < 5; ++i, t += 10)
            w.RecordG(t, 21, LeBytes().U16(static_cast<uint16_t>(i)).I32(450000000 + i));
    }
    const TlmBytes bytes = w.Bytes();

    struct SRead
    {
        std::vector<SampleList> samples;
        std::vector<std::array<uint64_t, 4>> counts;
        std::vector<std::vector<uint64_t>> notes;
        std::vector<uint64_t> errG, errS;
        uint64_t clock = 0;
        bool operator==(const SRead&) const = default;
    };
    const auto read = [&bytes](bool single) {
        ScopedOptions options;
        options->statLap = true;
        options->statMisure = true;
        options->statsWhenSamples = single;
        ParsedSession s;
        EXPECT_TRUE(s.Walk(bytes));
        SRead r;
        for (uint16_t id : {1, 3, 4, 6, 7})
        {
            CCanaleTLM* c = s.Converter(id);
            r.samples.push_back(ChannelSamples(s, id));
            const SStatMisura* st = c->GetStats();
            r.counts.push_back({st->count1, st->count2, st->count3, st->count4});
            r.notes.push_back(st->errorValues);
        }
        r.errG = s.parser->GetErrG();
        r.errS = s.parser->GetErrS();
        r.clock = s.parser->GetMasterClock();
        return r;
    };
    const SRead runs = read(false);
    const SRead single = read(true);
    EXPECT_EQ(runs.samples[0].size(), 900u + 3 * 40);
    EXPECT_EQ(runs.samples[3].size(), 3u * (80 + 2));
    EXPECT_EQ(runs.samples[4].size(), 3u * (5 + 1));
    EXPECT_EQ(runs.errS.size(), 3u);
    EXPECT_EQ(runs.samples[2].size(), 3u * (270 + 5));
    EXPECT_FALSE(runs.notes[0].empty());
    EXPECT_FALSE(runs.errG.empty());
    EXPECT_TRUE(runs == single);
}

TEST(TlmRecords, RunsStoredAtOnceGiveWhatRecordByRecordReadsGive)
{
    // Without a manager that watches the steps, runs of 'M' blocks that go on one from the other
    // are stored as one block and 'S' runs take no steps; a watching manager has every block
    // stored alone. Both give the same samples, bounds, counts and clock: 'S' times going back,
    // repeated and far inside runs, blocks with a gap, going back, far or empty, runs longer than
    // one decoder call, and channels of more samples than a window of their backing file holds.
    TlmSessionWriter w;
    TlmCnf cnf = StandardCnf();
    cnf.Channel(MakeTlmChannel(6, "S6", kNumberCode, kTlmFmtU16, 2, 10000));
    cnf.Channel(MakeTlmChannel(8, "M8", kNumberCode, kTlmFmtS16, 2, 1000));
    w.Cnf(cnf);
    std::vector<int16_t> block(20);
    const auto putBlock = [&](uint32_t timeMs, int16_t first, size_t count = 20) {
        for (size_t k = 0; k < block.size(); ++k)
            block[k] = static_cast<int16_t>(first + static_cast<int16_t>(k * 7 % 13) - 6);
        w.RecordM(timeMs, 8, std::vector<int16_t>(block.begin(), block.begin() + static_cast<ptrdiff_t>(count)));
    };
    uint32_t t = 5000;
    for (int round = 0; round < 4; ++round)
    {
        for (int i = 0; i < 17000; ++i, t += 10)
        {
            w.RecordS<uint16_t>(t, 1, static_cast<uint16_t>(t * 3 + round));
            if (i % 5 == 4)
                w.RecordS<uint16_t>(t + 5, 6, static_cast<uint16_t>(i)); // ends a run of channel 1
            if (i % 997 == 0)
                w.RecordS<uint16_t>(t - 15, 1, 9); // going back inside a run
            if (i % 1499 == 0)
                w.RecordS<uint16_t>(t, 1, 7); // the same time again
            if (i % 4001 == 0)
                w.RecordS<uint16_t>(t + 90000, 1, 8); // far ahead
        }
        uint32_t m = t;
        for (int i = 0; i < 900; ++i, m += 20)
        {
            putBlock(m, static_cast<int16_t>(i - 450));
            if (i % 97 == 0)
                putBlock(m + 25, 1); // a gap: the next goes back
            if (i % 151 == 0)
                putBlock(m + 90000, 2); // far ahead
            if (i % 211 == 0)
                putBlock(m + 20, 3, 0); // empty
            if (i % 307 == 0)
                putBlock(m + 30, 4, 3); // short, with a gap
        }
        t = m;
    }
    const TlmBytes bytes = w.Bytes();

    struct SRead
    {
        std::vector<SampleList> samples;
        std::vector<std::array<double, 4>> bounds;
        std::vector<std::array<uint64_t, 4>> counts;
        std::vector<std::vector<uint64_t>> notes;
        std::vector<uint64_t> errS, errM;
        uint64_t clock = 0;
        bool operator==(const SRead&) const = default;
    };
    const auto read = [&bytes](IGestInfoWIP* progress) {
        ScopedOptions options;
        options->statLap = true;
        ParsedSession s;
        s.Load(bytes, progress);
        EXPECT_TRUE(
            WalkAtomTags(s.parser->GetFileStart(), static_cast<size_t>(s.parser->GetFileSize()), s.parser.get()));
        SRead r;
        for (uint16_t id : {1, 6, 8})
        {
            CCanaleTLM* c = s.Converter(id);
            ILmChannel* channel = c->GetParsedChannel();
            r.samples.push_back(ChannelSamples(s, id));
            r.bounds.push_back({channel->GetMinValueAsDouble(), channel->GetMaxValueAsDouble(),
                                static_cast<double>(channel->GetFirstTime()),
                                static_cast<double>(channel->GetLastTime())});
            const SStatMisura* st = c->GetStats();
            r.counts.push_back({st->count1, st->count2, st->count3, st->count4});
            r.notes.push_back(st->errorValues);
        }
        r.errS = s.parser->GetErrS();
        r.errM = s.parser->GetErrM();
        r.clock = s.parser->GetMasterClock();
        return r;
    };
    const SRead runs = read(nullptr);
    const std::unique_ptr<IDestInfoWIP> destination = IDestInfoWIP::createMe(L"steps");
    const std::unique_ptr<IGestInfoWIP> watching = IGestInfoWIP::createMe(L"steps", destination.get());
    ASSERT_TRUE(watching->WatchesSteps());
    bool killed = false;
    watching->InizioLivello(killed, 1, 1);
    const SRead single = read(watching.get());
    EXPECT_GT(runs.samples[0].size(), 65536u);
    EXPECT_GT(runs.samples[2].size(), 65536u);
    // Some records were rejected (counted, not stored).
    EXPECT_GT(runs.counts[0][0], runs.samples[0].size());
    EXPECT_TRUE(runs == single);
}
