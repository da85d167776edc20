/*
 * Checks the parser base class through TestParser, a subclass that parses nothing, so each test
 * fills channels, traces, laps and record sets by hand and then reads the result back. Channels,
 * traces and sessions are handed over as raw pointers and the parser deletes them, which is why
 * the tests allocate with new and do not delete. Times are unsigned 64-bit microseconds; an
 * all-ones first time together with a last time of 0 stands for "no samples". Where a method must
 * write or leave alone its outputs, the test presets them to a value that differs from the
 * expected one.
 */
#include "kel-lib-streams-db/src/formats/Parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "kel-lib-streams-db/src/formats/tests/session-fakes.h"
#include "tests/support/temp-dir.h"

using testsupport::AddFloatChannel;
using testsupport::FakeGpsTrace;
using testsupport::TestParser;
using testsupport::Times;

namespace
{
// First time reported by an empty trace or an empty parser: as the largest value it loses against
// a real time when the smallest one is sought.
constexpr uint64_t kAllOnes = std::numeric_limits<uint64_t>::max();

// A channel that keeps its name exactly as given, as a channel of another kind than the parsed
// ones may do; the parsed channels clean '%' and '_' themselves.
class RawNameChannel : public CParsedChannel<float>
{
public:
    // The base class receives the name too and may clean it, but GetName answers from raw_, so the
    // parser sees the uncleaned text.
    RawNameChannel(const std::string& name, int32_t number, const std::wstring& folder)
        : CParsedChannel<float>(name, number, folder), raw_(name)
    {
    }
    // A new name given by the parser has to arrive through this call, because GetName reads
    // nothing but raw_; without the override "Speed dup 1" would not show.
    void SetName(std::string name) override { raw_ = std::move(name); }
    const std::string& GetName() const override { return raw_; }

private:
    std::string raw_;
};

class ParserTest : public ::testing::Test
{
protected:
    // Runs before each test body, so both switches are off there whatever an earlier test left in
    // the options.
    void SetUp() override
    {
        GetConverterOptions()->filterSamples = false;
        GetConverterOptions()->statMisure = false;
    }
    // A member of the fixture, so it outlives the parsers that are locals of the test bodies;
    // their channels are gone before the folder is.
    testsupport::TempDir dir_;
};

// Keeps the order of GetChannels, so comparing two lists checks the order of the channels as well
// as their names.
std::vector<std::string> Names(CParser& parser)
{
    std::vector<std::string> names;
    for (ILmChannel* channel : parser.GetChannels())
        names.push_back(channel->GetName());
    return names;
}

// A taken name is normalised ('_' becomes a space, '%' and outer blanks go) and then gets the
// first free " dup n". With "X" and "X dup 1" present, another "X" finds dup 1 taken and becomes
// "X dup 2". A name that collides with nothing is left as it was given.
TEST_F(ParserTest, AddChannelRenamesDuplicates)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> added;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"three alike", {"Speed", "Speed", "Speed"}, {"Speed", "Speed dup 1", "Speed dup 2"}},
        {"normalised form taken", {"Oil Temp", "Oil_Temp"}, {"Oil Temp", "Oil Temp dup 1"}},
        {"alone keeps its form", {"Oil_Temp"}, {"Oil_Temp"}},
        {"dup 1 already taken", {"X", "X dup 1", "X"}, {"X", "X dup 1", "X dup 2"}},
        {"percent and trims", {"RPM", " RPM%\t"}, {"RPM", "RPM dup 1"}},
        // Two channels of one name would be joined into one super channel: an exact duplicate
        // is renamed even when its normalised form is free.
        {"same raw name twice", {"Oil_Temp", "Oil_Temp"}, {"Oil_Temp", "Oil Temp dup 1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A fresh parser for each case, since names left from the case before would count as
        // taken.
        TestParser parser(dir_.wstr());
        int32_t number = 1;
        for (const std::string& name : c.added)
            parser.AddChannel(new RawNameChannel(name, number++, dir_.wstr()));
        EXPECT_EQ(Names(parser), c.expected);
    }
}

// The same pointer added twice is one channel, while a second object with the same name is a
// duplicate to be renamed. CParsedChannel cleans its own name, so the first one already reads "Oil
// Temp" here, unlike the raw channel above that stays "Oil_Temp".
TEST_F(ParserTest, AddChannelIgnoresNullAndRepeatsOfOneChannel)
{
    TestParser parser(dir_.wstr());
    parser.AddChannel(nullptr);
    auto* channel = new CParsedChannel<float>("Oil_Temp", 1, dir_.wstr());
    parser.AddChannel(channel);
    parser.AddChannel(channel); // owned once, deleted once
    parser.AddChannel(new CParsedChannel<float>("Oil_Temp", 2, dir_.wstr()));
    EXPECT_EQ(Names(parser), (std::vector<std::string>{"Oil Temp", "Oil Temp dup 1"}));
}

// The earliest time comes from the lap: 8000000 - 7900000 = 100000, below the trace's 500000 and
// the channel's 1000000. The lap's start field is 0 and must not be used, or the range would begin
// at 0. The latest time is the lap's time stamp, past the trace's 6000000.
TEST_F(ParserTest, TimeRangeCoversChannelsTracesAndLaps)
{
    TestParser parser(dir_.wstr());
    AddFloatChannel(parser, dir_.wstr(), 1, "A", Times(1000000, 5000000, 100000), 100000);
    AddFloatChannel(parser, dir_.wstr(), 2, "Empty", {}, 5000000); // no samples: no period either
    parser.AddTrace("GPS", new FakeGpsTrace(1.0))->Span(500000, 6000000);
    parser.AddTrace("GPS1", new FakeGpsTrace(1.0)); // empty: all ones and 0
    SLmLap* lap = parser.AddLap(1, 1, 0, 8000000, 7900000);
    ASSERT_NE(lap, nullptr);

    uint64_t first = 0, last = 0, period = 0;
    // Neither starts at 0, so the zeros expected below prove that the call wrote them; the traces
    // here have no week set and answer 0 and 0.
    int16_t week = -1;
    uint32_t itow = 1;
    parser.GetTimeRange(first, last, week, itow, period);
    EXPECT_EQ(first, 100000u); // lap time stamp - duration
    EXPECT_EQ(last, 8000000u);
    EXPECT_EQ(period, 100000u);
    EXPECT_EQ(week, 0);
    EXPECT_EQ(itow, 0u);
}

// Without data the range is inverted, and a caller has to test for that before subtracting: 0
// minus all ones wraps to 1 and would pass for a length of one microsecond.
TEST_F(ParserTest, TimeRangeOfAnEmptyParser)
{
    TestParser parser(dir_.wstr());
    uint64_t first = 0, last = 7, period = 7;
    int16_t week = 7;
    uint32_t itow = 7;
    parser.GetTimeRange(first, last, week, itow, period);
    EXPECT_EQ(first, kAllOnes);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(week, 0);
    EXPECT_EQ(itow, 0u);
    EXPECT_EQ(period, 0u);
}

// GPS answers 2000 with 500 and GPS1 answers 1999 with 100; the result is the pair of GPS1.
// Neither trace has samples, so a trace that adds nothing to the time range still counts for the
// week.
TEST_F(ParserTest, TimeRangeWeekPairTakesASmallerTimeOfWeek)
{
    TestParser parser(dir_.wstr());
    parser.AddTrace("GPS", new FakeGpsTrace())->LastWeekAndItow(2000, 500);
    parser.AddTrace("GPS1", new FakeGpsTrace())->LastWeekAndItow(1999, 100);
    uint64_t first = 0, last = 0, period = 0;
    int16_t week = 0;
    uint32_t itow = 0;
    parser.GetTimeRange(first, last, week, itow, period);
    EXPECT_EQ(week, 1999);
    EXPECT_EQ(itow, 100u);
}

// Every time moves by to - from = 20, while durations stay as they are. The third argument
// replaces the end of the last lap only: lap 2 would end at 270 but ends at 999, and its time
// stamp still becomes 270.
TEST_F(ParserTest, ShiftTimesMovesEverythingAndEndsTheLastLap)
{
    TestParser parser(dir_.wstr());
    CParsedChannel<float>* channel = AddFloatChannel(parser, dir_.wstr(), 1, "A", {10, 20, 40});
    FakeGpsTrace* trace = parser.AddTrace("GPS", new FakeGpsTrace(1.0));
    SLmLap* lap1 = parser.AddLap(1, 1, 10, 100, 90);
    SLmLap* lap2 = parser.AddLap(1, 2, 100, 250, 150);
    // Handed to the lap's split map as a raw pointer; the test does not delete it.
    auto* split = new SLmSplit();
    split->start = 100;
    split->end = 130;
    split->duration = 30;
    split->timeStamp = 130;
    lap2->splits[1] = split;
    // A record at time 50 with an empty remainder; only its time matters for the shift.
    parser.GetTimedRecords().push_back({50, {}});

    parser.ShiftTimes(10, 30, 999);

    std::vector<double> times(3), values(3);
    // The return value is the number of samples copied; the test stops here if it is not 3,
    // because the checks below read the first and the last of them.
    ASSERT_EQ(channel->GetSamples(times.data(), values.data(), 3), 3);
    // GetSamples gives seconds: 10 + 20 = 30 microseconds is 30e-6, and the last sample at 40
    // becomes 60e-6.
    EXPECT_DOUBLE_EQ(times[0], 30e-6);
    EXPECT_DOUBLE_EQ(times[2], 60e-6);
    // The trace gets the two times themselves, not their difference, and is called once; a second
    // call would shift a real trace twice.
    EXPECT_EQ(trace->shiftCalls, 1);
    EXPECT_EQ(trace->shiftFrom, 10u);
    EXPECT_EQ(trace->shiftTo, 30u);
    EXPECT_EQ(lap1->start, 30u);
    EXPECT_EQ(lap1->end, 120u);
    EXPECT_EQ(lap1->timeStamp, 120u);
    EXPECT_EQ(lap1->duration, 90u);
    EXPECT_EQ(lap2->start, 120u);
    EXPECT_EQ(lap2->end, 999u); // the last lap ends where the caller says
    EXPECT_EQ(lap2->timeStamp, 270u);
    EXPECT_EQ(split->start, 120u);
    EXPECT_EQ(split->end, 150u);
    EXPECT_EQ(split->timeStamp, 150u);
    EXPECT_EQ(split->duration, 30u);
    EXPECT_EQ(parser.GetTimedRecords()[0].time, 70u);
}

// The difference 2000 - 5000 wraps around in unsigned arithmetic, and adding it wraps back: 5000
// becomes 2000 and 9000 becomes 6000. Code that treats the difference as a positive length, or
// narrows it to 32 bits, would break this.
TEST_F(ParserTest, ShiftTimesToAnEarlierTimeWraps)
{
    TestParser parser(dir_.wstr());
    SLmLap* lap = parser.AddLap(1, 1, 5000, 9000, 4000);
    parser.ShiftTimes(5000, 2000, 6000);
    EXPECT_EQ(lap->start, 2000u);
    EXPECT_EQ(lap->timeStamp, 6000u);
    EXPECT_EQ(lap->end, 6000u);
}

// Both laps begin with start 0. The first start becomes the first time of the whole parser, 5,
// given by the sample at 5 and by the lap's 100 - 95; the second becomes the end of the lap before
// it, 100. Ends and durations are inputs and stay unchanged.
TEST_F(ParserTest, LinkLapStartsChainsFromTheFirstTime)
{
    TestParser parser(dir_.wstr());
    AddFloatChannel(parser, dir_.wstr(), 1, "A", {5, 50, 200});
    SLmLap* lap1 = parser.AddLap(1, 1, 0, 100, 95);
    SLmLap* lap2 = parser.AddLap(1, 2, 0, 250, 150);
    parser.LinkLapStarts();
    EXPECT_EQ(lap1->start, 5u);
    EXPECT_EQ(lap2->start, 100u);
    EXPECT_EQ(lap2->end, 250u);
    EXPECT_EQ(lap2->duration, 150u);
}

// A smaller score is better, but only a finite score above 0 can win, so the answer is null when
// no trace has one. On a tie the comparison must be strict: B and C both have 3.0 and B stays.
TEST_F(ParserTest, BestGpsTraceHasTheSmallestPositiveError)
{
    struct Case
    {
        const char* label;
        std::vector<std::pair<std::string, double>> traces;
        const char* expected; // null: no trace
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"smaller error wins", {{"GPS", 250.0}, {"GPS1", 120.0}}, "GPS1"},
        {"tie keeps the earlier name", {{"A", 5.0}, {"B", 3.0}, {"C", 3.0}}, "B"},
        {"all zero", {{"GPS", 0.0}, {"GPS1", 0.0}}, nullptr},
        {"zero, negative and NaN never win", {{"A", nan}, {"B", -1.0}, {"C", 0.0}, {"D", 7.0}}, "D"},
        {"infinite error never wins", {{"A", std::numeric_limits<double>::infinity()}}, nullptr},
        {"no trace", {}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TestParser parser(dir_.wstr());
        for (const auto& [name, score] : c.traces)
            parser.AddTrace(name, new FakeGpsTrace(score));
        // Compared by address with the trace stored under the expected name, so two traces of
        // equal score are still told apart.
        ILmGpsTrace* best = parser.GetBestGpsTrace();
        if (c.expected == nullptr)
            EXPECT_EQ(best, nullptr);
        else
            EXPECT_EQ(best, parser.GetGpsTrace(c.expected));
    }
}

// The record is zeroed first, so fields not set here are 0; the records of a set share one name
// and differ by key.
SOdoRecord Odo(uint32_t key, uint32_t flags, uint32_t reading)
{
    SOdoRecord record{};
    std::strcpy(record.name, "ODO1");
    record.key = key;
    record.flags = flags;
    record.reading = reading;
    return record;
}

// The reading field is an integer that can hold the bits of a float. A plain conversion would turn
// 1.5 into 1; copying the bytes keeps the bit pattern 0x3FC00000.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Records 2 and 3 carry the valid flag, 1 and 4 do not. kf and f match record 2, whose reading is
// decoded from float bits, and kl and h match record 3, whose integer 40 is converted.
TEST_F(ParserTest, FlaggedRecordsAndRecordSets)
{
    TestParser parser(dir_.wstr());
    parser.GetRecordSets()[L"Odo"] = {Odo(1, 0, 5),
                                      Odo(2, SOdoRecord::kFlagValid | SOdoRecord::kFlagFloat, FloatBits(1.5f)),
                                      Odo(3, SOdoRecord::kFlagValid, 40), Odo(4, 0, 9)};
    parser.GetRecordSets()[L"Bad"] = {Odo(1, 0, 5)};
    parser.GetRecordSets()[L"Empty"] = {};

    uint32_t kf = 9, kl = 9;
    float f = 9, h = 9;
    EXPECT_TRUE(parser.FindFirstFlaggedRecord(L"Odo", kf, kl, f, h));
    EXPECT_EQ(kf, 2u);
    EXPECT_EQ(kl, 3u);
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_FLOAT_EQ(h, 40.0f);

    // Two kinds of failure are told apart: a set with records but no valid one leaves the outputs
    // alone, while a missing or empty set writes zeros. The outputs go back to 9 before each call
    // so that this shows.
    kf = kl = 9;
    f = h = 9;
    EXPECT_FALSE(parser.FindFirstFlaggedRecord(L"Bad", kf, kl, f, h));
    EXPECT_EQ(kf, 9u); // untouched
    EXPECT_FLOAT_EQ(h, 9.0f);
    for (const wchar_t* name : {L"Missing", L"Empty"})
    {
        kf = kl = 9;
        f = h = 9;
        EXPECT_FALSE(parser.FindFirstFlaggedRecord(name, kf, kl, f, h));
        EXPECT_EQ(kf, 0u);
        EXPECT_EQ(kl, 0u);
        EXPECT_FLOAT_EQ(f, 0.0f);
        EXPECT_FLOAT_EQ(h, 0.0f);
    }

    // The list is replaced, not extended: "stale" is gone, and the names come in sorted order, not
    // in the order of insertion.
    std::vector<std::wstring> names{L"stale"};
    parser.GetRecordSetNames(names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Bad", L"Empty", L"Odo"}));
    // Seven old records must give way to the four of the set; an unknown name then empties the
    // vector instead of leaving the previous set in it.
    std::vector<SOdoRecord> records(7);
    parser.GetRecordSet(L"Odo", records);
    EXPECT_EQ(records.size(), 4u);
    parser.GetRecordSet(L"Missing", records);
    EXPECT_TRUE(records.empty());
}

// The search looks in the last session and, if that has no laps, in the one before it, but no
// further. With sessions 1 (laps), 2 and 3 (both empty) the answer is therefore null although
// session 1 has laps.
TEST_F(ParserTest, FindLastLap)
{
    {
        TestParser parser;
        EXPECT_EQ(parser.FindLastLap(), nullptr);
        parser.GetOrCreateLap(1, 1);
        SLmLap* second = parser.GetOrCreateLap(1, 2);
        parser.GetSessions()[2] = new SLmSession(); // a session without laps
        EXPECT_EQ(parser.FindLastLap(), second);
        parser.GetSessions()[3] = new SLmSession();
        EXPECT_EQ(parser.FindLastLap(), nullptr); // steps back once only
    }
    {
        // The only session is empty and there is none before it, so the step back must not be
        // taken.
        TestParser parser;
        parser.GetSessions()[1] = new SLmSession();
        EXPECT_EQ(parser.FindLastLap(), nullptr);
    }
}

TEST_F(ParserTest, DestructionReleasesTracesChannelsAndSessions)
{
    // Declared outside the inner scope, like the path, because the destructors run at the end of
    // that scope and the checks come after it.
    int destroyed = 0;
    std::wstring path;
    {
        auto parser = std::make_unique<TestParser>(dir_.wstr());
        parser->AddTrace("GPS", new FakeGpsTrace(1.0, &destroyed));
        parser->AddTrace("GPS1", new FakeGpsTrace(2.0, &destroyed));
        CParsedChannel<float>* channel = AddFloatChannel(*parser, dir_.wstr(), 1, "A", {1, 2});
        channel->GetStorageFileName(&path);
        // Without this check the last one could pass simply because the file had never been made.
        ASSERT_TRUE(std::filesystem::exists(path));
        parser->AddLap(1, 1, 0, 10, 10)->splits[0] = new SLmSplit();
        parser->SetVehicleName("V"); // the lap's session is current: no second session
    }
    // Exactly one destruction for each of the two traces.
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(std::filesystem::exists(path));

    // A session made by the setters alone never enters the map and is released as well (the
    // sanitizer build reports a leak otherwise).
    auto alone = std::make_unique<TestParser>();
    alone->SetRacerName("R");
    EXPECT_TRUE(alone->GetSessions().empty());
    alone.reset();
}

TEST_F(ParserTest, SmallGetters)
{
    TestParser parser(dir_.wstr(), L"/data/run.tlm");
    EXPECT_EQ(parser.GetFilePath(), L"/data/run.tlm");
    EXPECT_EQ(parser.GetWorkFolder(), dir_.wstr());
    parser.SetInfoText("info");
    EXPECT_EQ(parser.GetInfoText(), "info");

    parser.AddTrace("GPS", new FakeGpsTrace());
    parser.AddTrace("GPS1", new FakeGpsTrace());
    EXPECT_NE(parser.GetGpsTrace("GPS"), nullptr);
    // The lookup by name is case sensitive.
    EXPECT_EQ(parser.GetGpsTrace("gps"), nullptr);
    // Names are added to the set given, so "Other" stays; the generated files below are likewise
    // appended after "x", while the events vector is emptied.
    std::set<std::string> names{"GPS", "Other"};
    parser.GetGpsTraceNames(names);
    EXPECT_EQ(names, (std::set<std::string>{"GPS", "GPS1", "Other"}));

    parser.GetInfoLines().push_back(L"/tmp/a.tlm");
    std::vector<std::wstring> files{L"x"};
    parser.GetGeneratedFiles(files);
    EXPECT_EQ(files, (std::vector<std::wstring>{L"x", L"/tmp/a.tlm"}));

    std::vector<SParserEvent> events(2);
    parser.GetEvents(events);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(parser.GetLogFilePath(L"/tmp/").empty());

    EXPECT_EQ(parser.GetFirstLoggerIdent(), nullptr);
    // Stores the serial number low byte first in bytes 12 to 15 of the record, where
    // GetIdentSerialNumber reads it back.
    parser.AddLoggerIdent(431, 77);
    ASSERT_NE(parser.GetFirstLoggerIdent(), nullptr);
    EXPECT_EQ(GetIdentSerialNumber(*parser.GetFirstLoggerIdent()), 77u);
    EXPECT_EQ(GetIdentDeviceCode(*parser.GetFirstLoggerIdent()), 431u);
}

// For the arguments 1, 2, 3 the selected 16 bytes start at offset 72 of the record. They are
// filled with 1 to 16, so a first byte of 0 means that nothing has been selected.
TEST_F(ParserTest, SelectTrackInfoCopiesTheSelectedBytesOfTheCurrentTrack)
{
    TestParser parser;
    SLmTrackInfoRecord record{};
    for (size_t i = 0; i < 16; ++i)
        record[72 + i] = static_cast<uint8_t>(i + 1);
    parser.GetTrackInfoMap()["Mugello"] = record;
    parser.SelectTrackInfo(1, 2, 3); // no current session: the empty name is not present
    EXPECT_EQ(parser.GetSelectedTrackInfo()[0], 0);
    // Also makes the current session, whose track name is the key used to find the record in the
    // map.
    parser.SetTrackName("Mugello");
    parser.SelectTrackInfo(1, 2, 3);
    EXPECT_EQ(parser.GetSelectedTrackInfo()[0], 1);
    EXPECT_EQ(parser.GetSelectedTrackInfo()[15], 16);
}
} // namespace
