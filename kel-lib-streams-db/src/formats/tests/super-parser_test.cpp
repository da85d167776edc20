/*
 * Checks how several parsed files are joined into one recording on a common time axis. Build takes
 * parsers keyed by a number, lays them out in key order and shifts the times inside the parsers
 * themselves, so the tests look at both the joined view and the changed inputs. A file's offset is
 * the sum of the spans before it, and channels of the same name become parts of one super channel.
 * Sample copies, fixed-period resampling, session numbering, texts and record sets are then read
 * across the files. The parsers are held by pointer and must outlive the CSuperParser that refers
 * to them.
 */
#include "kel-lib-streams-db/src/formats/SuperParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "kel-lib-streams-db/src/formats/ParsedChannel.h"
#include "kel-lib-streams-db/src/formats/tests/session-fakes.h"
#include "tests/support/temp-dir.h"

using testsupport::AddFloatChannel;
using testsupport::FakeGpsTrace;
using testsupport::TestParser;
using testsupport::Times;

namespace
{
// Times are in microseconds; the sample getters that fill double arrays return seconds.
constexpr uint64_t kSecond = 1000000;
// Stands for "no first time" in an empty file or channel, as it is larger than any real time.
constexpr uint64_t kAllOnes = std::numeric_limits<uint64_t>::max();

class SuperParserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The options are reached through a global function, so they are set before each test
        // instead of relying on what an earlier test left.
        GetConverterOptions()->filterSamples = false;
        GetConverterOptions()->statMisure = false;
    }

    std::unique_ptr<TestParser> NewParser() { return std::make_unique<TestParser>(dir_.wstr()); }
    int32_t NextNumber() { return number_++; }

    // Members of derived fixtures are destroyed before those of the base, so parsers held there
    // are gone before this directory is.
    testsupport::TempDir dir_;
    int32_t number_ = 1;
};

// Returns null when no channel has the name, which the tests also use to show that a channel was
// not joined.
CSuperChannel* FindSuper(CSuperParser& super, const std::string& name)
{
    for (CSuperChannel* channel : super.GetSuperChannels())
    {
        if (channel->GetName() == name)
            return channel;
    }
    return nullptr;
}

TEST_F(SuperParserTest, TimeAxisOfOneFile)
{
    struct Case
    {
        const char* label;
        uint64_t first;
        uint64_t last;
        uint64_t step;
        uint64_t period;
        bool empty;
        uint64_t span;
    };
    // The span is last - first plus one step, rounded up to whole seconds: 60 s + 0.1 s gives 61
    // s, while 10 s + 2 s is already whole and stays 12 s.
    const Case cases[] = {
        {"rounded up to whole seconds", 3200000, 63200000, 100000, 100000, false, 61 * kSecond},
        {"an exact multiple gains a step", 0, 60 * kSecond, 100000, 100000, false, 61 * kSecond},
        {"a longer period is the step", 0, 10 * kSecond, 2 * kSecond, 2 * kSecond, false, 12 * kSecond},
        {"an empty file spans one second", 0, 0, 1, 0, true, kSecond},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto parser = NewParser();
        CParsedChannel<float>* channel = nullptr;
        // The empty case gets neither channel nor lap, so channel stays null and the loop must
        // continue before it is used.
        if (!c.empty)
        {
            channel =
                AddFloatChannel(*parser, dir_.wstr(), NextNumber(), "Speed", Times(c.first, c.last, c.step), c.period);
            parser->AddLap(1, 1, c.first, c.last, c.last - c.first);
        }
        CSuperParser super;
        ASSERT_TRUE(super.Build({{0.0, parser.get()}}));
        const SSubParserEntry& entry = *super.GetSubParsers().at(0.0);
        EXPECT_EQ(entry.offset, 0u);
        EXPECT_EQ(entry.span, c.span);
        if (c.empty)
        {
            EXPECT_EQ(entry.first, kAllOnes);
            EXPECT_TRUE(super.GetSuperChannels().empty());
            continue;
        }
        EXPECT_EQ(entry.first, c.first);
        // The file's first time is 0 now, and its last lap ends at its span.
        EXPECT_EQ(channel->GetNumSamples(), (c.last - c.first) / c.step + 1);
        EXPECT_EQ(channel->GetFirstTime(), 0u);
        EXPECT_EQ(channel->GetLastTime(), c.last - c.first);
        // The lap is stretched from its recorded end to the end of the span, for example from 60 s
        // to 61 s, so no gap is left before the next file.
        const SLmLap* lap = super.GetSessions().at(1)->laps.at(1);
        EXPECT_EQ(lap->start, 0u);
        EXPECT_EQ(lap->end, c.span);
        CSuperChannel* speed = FindSuper(super, "Speed");
        ASSERT_NE(speed, nullptr);
        EXPECT_EQ(speed->GetStart(), 0u);
        EXPECT_EQ(speed->GetEnd(), c.span);
        EXPECT_EQ(super.GetSessions().at(1)->duration, c.span);
    }
}

// Two files of 61 s and 30 s: the first with sessions 1 and 2 and the channels Speed and RPM,
// the second with session 1 and Speed.
class TwoFiles : public SuperParserTest
{
protected:
    void SetUp() override
    {
        // The override hides the base version, so the options are only set if it is called here.
        SuperParserTest::SetUp();
        a_ = NewParser();
        b_ = NewParser();
        aSpeed_ = AddFloatChannel(*a_, dir_.wstr(), NextNumber(), "Speed", Times(3200000, 63200000, 100000), 100000);
        AddFloatChannel(*a_, dir_.wstr(), NextNumber(), "RPM", Times(3200000, 13200000, 1000000), 1000000);
        // A double channel, present to show that it is left out of the joined channels.
        auto* lat = new CParsedChannel<double>("Lat", NextNumber(), dir_.wstr());
        lat->AddValore(uint64_t{4000000}, 45.0);
        lat->CloseStorage();
        a_->AddChannel(lat);
        // The arguments are session, lap, start, end and duration; 30 s - 3.2 s gives 26.8 s. Lap
        // numbers start again at 1 in the next session.
        a_->AddLap(1, 1, 3200000, 30 * kSecond, 26800000);
        a_->AddLap(2, 1, 30 * kSecond, 63200000, 33200000);
        a_->AddTrace("GPS", new FakeGpsTrace(100.0))->Span(3200000, 63000000).LastWeekAndItow(2100, 345000);

        // Recorded from 100 s to 129.5 s in steps of 0.5 s, so the span is 29.5 + 0.5 = 30 s.
        bSpeed_ =
            AddFloatChannel(*b_, dir_.wstr(), NextNumber(), "Speed", Times(100 * kSecond, 129500000, 500000), 500000);
        b_->AddLap(1, 1, 100 * kSecond, 129500000, 29500000);
        bTrace_ = b_->AddTrace("GPS", new FakeGpsTrace(100.0));
        bTrace_->Span(100 * kSecond, 129 * kSecond).LastWeekAndItow(2100, 400000);

        // Build has already moved the times when a test body starts, so tests see shifted values
        // and not the ones given above.
        ASSERT_TRUE(super_.Build({{0.0, a_.get()}, {1.0, b_.get()}}));
    }

    // Declared before super_, and so destroyed after it, because super_ keeps pointers to these
    // parsers.
    std::unique_ptr<TestParser> a_, b_;
    CParsedChannel<float>* aSpeed_ = nullptr;
    CParsedChannel<float>* bSpeed_ = nullptr;
    FakeGpsTrace* bTrace_ = nullptr;
    CSuperParser super_;
};

TEST_F(TwoFiles, FilesAreLaidEndToEnd)
{
    const SSubParserEntry& first = *super_.GetSubParsers().at(0.0);
    const SSubParserEntry& second = *super_.GetSubParsers().at(1.0);
    EXPECT_EQ(first.offset, 0u);
    EXPECT_EQ(first.span, 61 * kSecond);
    EXPECT_EQ(second.offset, 61 * kSecond);
    EXPECT_EQ(second.span, 30 * kSecond);
    EXPECT_EQ(first.week, 2100);
    EXPECT_EQ(first.itow, 345000u);

    // 29.5 s / 0.5 s + 1 = 60 samples; the shift changes their times, not their number, and the
    // first moves from 100 s to 61 s.
    EXPECT_EQ(bSpeed_->GetNumSamples(), 60u);
    EXPECT_EQ(bSpeed_->GetFirstTime(), 61 * kSecond);
    // The later file's traces take the previous file's last week and time of week.
    EXPECT_EQ(bTrace_->rebaseCalls, 1);
    EXPECT_EQ(bTrace_->rebaseReference, 0u);
    EXPECT_EQ(bTrace_->rebaseWeek, 2100);
    EXPECT_EQ(bTrace_->rebaseItow, 345000u);
    EXPECT_EQ(bTrace_->GetFirstSampleTime(), 61 * kSecond);
    EXPECT_EQ(a_->GetGpsTrace("GPS") != nullptr, true);
    // The first file has no predecessor to take a week from, so its trace is not rebased.
    EXPECT_EQ(static_cast<FakeGpsTrace*>(a_->GetGpsTrace("GPS"))->rebaseCalls, 0);

    // Every super channel covers the whole axis; only float channels are joined.
    ASSERT_EQ(super_.GetSuperChannels().size(), 2u);
    for (CSuperChannel* channel : super_.GetSuperChannels())
    {
        EXPECT_EQ(channel->GetStart(), 0u);
        EXPECT_EQ(channel->GetEnd(), 91 * kSecond);
    }
    EXPECT_EQ(FindSuper(super_, "Lat"), nullptr);
    CSuperChannel* speed = FindSuper(super_, "Speed");
    ASSERT_NE(speed, nullptr);
    ASSERT_EQ(speed->GetParts().size(), 2u);
    EXPECT_EQ(speed->GetParts()[0].channel, aSpeed_);
    EXPECT_EQ(speed->GetParts()[1].offset, 61 * kSecond);
    EXPECT_EQ(speed->GetParts()[1].duration, 30 * kSecond);
    // RPM occurs only in the first file, so it has a single part although its axis still runs to
    // 91 s.
    EXPECT_EQ(FindSuper(super_, "RPM")->GetParts().size(), 1u);
    EXPECT_EQ(speed->GetFirstTime(), 0u);
    // The last sample lies at 61 + 29.5 = 90.5 s, half a second before the end of the axis.
    EXPECT_EQ(speed->GetLastTime(), 61 * kSecond + 29500000);
}

TEST_F(TwoFiles, SessionsAreRenumberedAndLapsEndAtTheirFileEnds)
{
    const LmSessionMap& sessions = super_.GetSessions();
    ASSERT_EQ(sessions.size(), 3u);
    // The joined map points to the parsers' own session objects. Only the key changes: session 1
    // of the second file is found under 3 here and still under 1 in its parser.
    EXPECT_EQ(sessions.at(1), a_->GetSessions().at(1));
    EXPECT_EQ(sessions.at(2), a_->GetSessions().at(2));
    EXPECT_EQ(sessions.at(3), b_->GetSessions().at(1));
    // Laps numbered across sessions, as the reader interface walks them.
    std::vector<std::pair<uint64_t, uint64_t>> laps;
    for (const auto& session : sessions)
        for (const auto& lap : session.second->laps)
            laps.emplace_back(lap.second->start, lap.second->end);
    ASSERT_EQ(laps.size(), 3u);
    // Adding uint64_t{0} turns the literal into a uint64_t, so both pairs have the same type.
    EXPECT_EQ(laps[0], std::make_pair(uint64_t{0}, 26800000 + uint64_t{0}));
    EXPECT_EQ(laps[1].second, 61 * kSecond); // the first file's last lap
    // 100 s to 129.5 s becomes 61 s to 90.5 s after the shift, and the end is then stretched to 91
    // s.
    EXPECT_EQ(laps[2], std::make_pair(61 * kSecond, 91 * kSecond));
    EXPECT_EQ(sessions.at(3)->duration, 30 * kSecond);
}

TEST_F(TwoFiles, SampleCopiesNeedTheExactCount)
{
    CSuperChannel* speed = FindSuper(super_, "Speed");
    ASSERT_NE(speed, nullptr);
    const int32_t total = static_cast<int32_t>(speed->GetNumSamples());
    ASSERT_EQ(total, 601 + 60);
    // One element more than needed, preset to -1, reveals a write past the requested count.
    std::vector<double> times(total + 1, -1.0), values(total + 1, -1.0);
    // The count must match exactly: a larger buffer is refused just like a smaller one, and the
    // arrays stay untouched.
    for (int32_t wrong : {total - 1, total + 1, 0, -1})
    {
        SCOPED_TRACE(wrong);
        EXPECT_EQ(speed->GetSamples(times.data(), values.data(), wrong), 0);
        EXPECT_EQ(times[0], -1.0); // nothing written
    }
    EXPECT_EQ(speed->GetSamples(nullptr, values.data(), total), 0);
    ASSERT_EQ(speed->GetSamples(times.data(), values.data(), total), total);
    EXPECT_DOUBLE_EQ(times[0], 0.0);
    // Sample 600 is the first file's last, at 60 s; the next comes at 61 s because the span was
    // rounded up.
    EXPECT_DOUBLE_EQ(times[600], 60.0);
    EXPECT_DOUBLE_EQ(times[601], 61.0); // the second file starts at its offset
    // The values of each file count up from 1, so 1.0 marks the start of the second file.
    EXPECT_DOUBLE_EQ(values[601], 1.0);
    EXPECT_DOUBLE_EQ(times[total - 1], 61.0 + 29.5);
    EXPECT_EQ(times[total], -1.0);

    // Window [60 s, 62 s): the first file's last sample and two of the second's.
    const uint64_t from = 60 * kSecond, to = 62 * kSecond;
    // The upper limit is exclusive: 60, 61 and 61.5 s are inside, the sample at 62 s is not.
    ASSERT_EQ(speed->GetNumSamplesInWindow(from, to), 3u);
    std::fill(times.begin(), times.end(), -1.0);
    EXPECT_EQ(speed->GetSamplesInWindow(from, to, times.data(), values.data(), 2), 0);
    EXPECT_EQ(speed->GetSamplesInWindow(from, to, times.data(), values.data(), 4), 0);
    EXPECT_EQ(times[0], -1.0);
    ASSERT_EQ(speed->GetSamplesInWindow(from, to, times.data(), values.data(), 3), 3);
    EXPECT_DOUBLE_EQ(times[0], 60.0);
    EXPECT_DOUBLE_EQ(times[1], 61.0);
    EXPECT_DOUBLE_EQ(times[2], 61.5);
    EXPECT_EQ(times[3], -1.0);
    // A window past the axis holds no samples, so a count of 0 matches and the result 0 is not a
    // refusal.
    EXPECT_EQ(speed->GetSamplesInWindow(200 * kSecond, 300 * kSecond, times.data(), values.data(), 0), 0);
}

TEST_F(TwoFiles, TextGettersTakeTheFirstNonEmptyText)
{
    // Comparing addresses shows that the shared empty string itself is returned, not a copy.
    EXPECT_EQ(&super_.GetRacerName(), &EmptySessionText());
    b_->SetRacerName("A");
    EXPECT_EQ(super_.GetRacerName(), "A");
    // The first file comes earlier in key order, so its name now wins over the second file's.
    a_->SetRacerName("B");
    EXPECT_EQ(super_.GetRacerName(), "B");

    // Setters write to all files, whereas getters stop at the first one with a value.
    super_.SetTrackName("Mugello");
    EXPECT_EQ(a_->GetTrackName(), "Mugello");
    EXPECT_EQ(b_->GetTrackName(), "Mugello");
    super_.SetRaceModeName("drag");
    EXPECT_EQ(super_.GetRaceModeText(), "drag");

    std::tm record{};
    // tm_year counts from 1900, so 121 is the year 2021.
    record.tm_year = 121;
    super_.SetDateTime(record);
    EXPECT_EQ(a_->GetOwnDateTime().tm_year, 121);
    EXPECT_EQ(b_->GetDateTime()->tm_year, 121);
    EXPECT_EQ(super_.GetDateTime(), a_->GetDateTime());

    EXPECT_EQ(super_.GetGpsTraces("GPS").size(), 2u);
    EXPECT_TRUE(super_.GetGpsTraces("GPS9").empty());
    // The list comes from the first file even when it is empty, while GetFirstLoggerIdent goes on
    // to later files until it finds an entry.
    EXPECT_EQ(super_.GetLoggerIdents(), &a_->GetLoggerIdents());
    EXPECT_EQ(super_.GetFirstLoggerIdent(), nullptr);
    b_->AddLoggerIdent(431, 5);
    EXPECT_EQ(super_.GetFirstLoggerIdent(), b_->GetFirstLoggerIdent());
}

// Builds a record that counts as valid and holds a float; the remaining fields are zero.
SOdoRecord Valid(uint32_t key, float reading)
{
    SOdoRecord record{};
    record.key = key;
    record.flags = SOdoRecord::kFlagValid | SOdoRecord::kFlagFloat;
    // The bits of the float are copied as they are; an assignment could convert the number
    // instead.
    std::memcpy(&record.reading, &reading, 4);
    return record;
}

TEST_F(SuperParserTest, FlaggedRangeAndRecordSetsOverAllFiles)
{
    struct Case
    {
        const char* label;
        float a1, a2, b1, b2;
        float first, last;
    };
    // Key 3, the lowest, carries b1 and not a1. In the falling case that is 90 while the expected
    // first value is 100, so the first reading does not come from the record with the lowest key.
    const Case cases[] = {
        {"falling", 100, 90, 90, 70, 100, 70},
        {"rising", 10, 20, 20, 35, 10, 35},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TestParser a, b;
        a.GetRecordSets()[L"Fuel"] = {Valid(5, c.a1), Valid(9, c.a2)};
        b.GetRecordSets()[L"Fuel"] = {Valid(3, c.b1), Valid(12, c.b2)};
        b.GetRecordSets()[L"Oil"] = {};
        CSuperParser super;
        ASSERT_TRUE(super.Build({{0.0, &a}, {1.0, &b}}));
        uint32_t kf = 0, kl = 0;
        float f = 0, l = 0;
        ASSERT_TRUE(super.FindFlaggedRange(L"Fuel", kf, kl, f, l));
        // The keys are the smallest and largest over both files: 3 and 12 out of 5, 9, 3 and 12.
        EXPECT_EQ(kf, 3u);
        EXPECT_EQ(kl, 12u);
        EXPECT_FLOAT_EQ(f, c.first);
        EXPECT_FLOAT_EQ(l, c.last);
        // A set that exists but has no records yields no range.
        EXPECT_FALSE(super.FindFlaggedRange(L"Oil", kf, kl, f, l));

        // The record already in the vector is kept and sorted in with the others, giving the keys
        // 3, 5, 7, 9, 12.
        std::vector<SOdoRecord> records{Valid(7, 0)};
        super.GetRecordSet(L"Fuel", records);
        ASSERT_EQ(records.size(), 5u);
        EXPECT_EQ(records.front().key, 3u);
        EXPECT_EQ(records[2].key, 7u);
        EXPECT_EQ(records.back().key, 12u);
        std::vector<std::wstring> names{L"keep"};
        super.GetRecordSetNames(names);
        // Names are appended to what the caller passed in, and Fuel appears once although both
        // files have it.
        EXPECT_EQ(names, (std::vector<std::wstring>{L"keep", L"Fuel", L"Oil"}));
    }
}

TEST_F(SuperParserTest, BuildNeedsAParserAndKeepsTheFirstOfAKey)
{
    CSuperParser none;
    EXPECT_FALSE(none.Build({}));
    // A null parser does not count as an input, so Build fails as it does for an empty map.
    EXPECT_FALSE(none.Build({{0.0, nullptr}}));
    EXPECT_EQ(none.GetLoggerIdents(), nullptr);
    EXPECT_EQ(none.GetDevices(), nullptr);
    // Unlike the two getters above, this one returns a usable pointer to a zeroed date even
    // without parsers.
    EXPECT_EQ(none.GetDateTime()->tm_year, 0);

    TestParser a, b;
    CSuperParser super;
    super.AddParsers({{0.0, &a}});
    // The key 0.0 is taken, so this parser is ignored and does not replace the first.
    super.AddParsers({{0.0, &b}});
    ASSERT_EQ(super.GetSubParsers().size(), 1u);
    EXPECT_EQ(super.GetSubParsers().at(0.0)->parser, &a);
}

TEST_F(SuperParserTest, SameNameInOneFileSharesASuperChannel)
{
    auto parser = NewParser();
    AddFloatChannel(*parser, dir_.wstr(), NextNumber(), "T", {0, 1000});
    // Placed in the list directly: AddChannel would rename it.
    auto* twin = new CParsedChannel<float>("T", NextNumber(), dir_.wstr());
    twin->AddValore(uint64_t{500}, 3.0f);
    twin->CloseStorage();
    parser->GetChannels().push_back(twin);
    CSuperParser super;
    ASSERT_TRUE(super.Build({{0.0, parser.get()}}));
    ASSERT_EQ(super.GetSuperChannels().size(), 1u);
    const auto& parts = super.GetSuperChannels()[0]->GetParts();
    ASSERT_EQ(parts.size(), 2u);
    // Both parts come from the same file, so they overlap in time instead of following one
    // another.
    EXPECT_EQ(parts[0].offset, parts[1].offset);
}

TEST(SuperChannel, WithoutParts)
{
    CSuperChannel channel("Speed", 0, 10 * kSecond);
    EXPECT_FLOAT_EQ(channel.GetFrequency(), 10.0f);
    EXPECT_EQ(channel.GetPeriod(), 100u);
    EXPECT_EQ(channel.GetNumSamples(), 0u);
    // The lowest float is the neutral start for a maximum: the first real value replaces it.
    EXPECT_EQ(channel.GetMaxValue(), std::numeric_limits<float>::lowest());
    EXPECT_EQ(channel.GetDisplayAttribute(), 0);
    EXPECT_FALSE(channel.HasDisplayAttribute());
    EXPECT_EQ(channel.GetFlags(), 0u);
    EXPECT_EQ(&channel.GetUnit(), &EmptySessionText());
    EXPECT_FALSE(channel.IsSpeedChannel() || channel.IsLateralAccChannel() || channel.IsBitFieldFlag1() ||
                 channel.IsBitFieldFlag2() || channel.HasFlagsBit10() || channel.IsStepwise() ||
                 channel.GetOptionBit1());
    // A first time above the last time marks a channel without samples.
    EXPECT_EQ(channel.GetFirstTime(), kAllOnes);
    EXPECT_EQ(channel.GetLastTime(), 0u);
    EXPECT_EQ(channel.GetSamples(nullptr, nullptr, 0), 0);
}

TEST_F(SuperParserTest, AttributesComeFromTheFirstPartQueriesFromAny)
{
    auto parser = NewParser();
    CParsedChannel<float>* first = AddFloatChannel(*parser, dir_.wstr(), NextNumber(), "A", {0, 100}, 20000);
    CParsedChannel<float>* second = AddFloatChannel(*parser, dir_.wstr(), NextNumber(), "B", {0, 100}, 50000);
    first->SetUnit("km/h");
    // Both parts are cleared because the query is true as soon as one part has the bit.
    first->SetOptionBit1(false);
    second->SetOptionBit1(false);
    second->SetSpeedChannel(true);
    CSuperChannel channel("Speed", 0, kSecond);
    channel.AddPart(0, kSecond, first);
    channel.AddPart(0, kSecond, second);
    EXPECT_TRUE(channel.IsSpeedChannel());
    EXPECT_FALSE(channel.GetOptionBit1());
    // Taken from the first part, not from the second with 50000; the frequency follows as 1000000
    // / 20000 = 50 Hz.
    EXPECT_EQ(channel.GetPeriod(), 20000u);
    EXPECT_FLOAT_EQ(channel.GetFrequency(), 50.0f);
    EXPECT_EQ(channel.GetUnit(), "km/h");
    EXPECT_FLOAT_EQ(channel.GetMaxValue(), 2.0f);
    EXPECT_EQ(channel.GetNameNoSpaces(), "Speed");
    CSuperChannel spaced("Oil Temp 2", 0, 1);
    EXPECT_EQ(spaced.GetNameNoSpaces(), "Oil_Temp_2");
    // The same address twice means the name is kept in the channel, so the returned reference is
    // not to a temporary.
    EXPECT_EQ(&spaced.GetNameNoSpaces(), &spaced.GetNameNoSpaces());
}

// An allocator that counts its blocks and can be told to fail.
class CountingAllocator : public IBlockAllocator
{
public:
    void* Allocate(size_t bytes) override
    {
        // Counted before the failure check, so refused requests show up as well and a test can
        // tell whether an allocation was tried.
        ++allocations;
        return fail ? nullptr : malloc_.Allocate(bytes);
    }
    void Free(void* block) override { malloc_.Free(block); }
    int allocations = 0;
    bool fail = false;

private:
    CMallocBlockAllocator malloc_;
};

// X: file A with 1, 2, 3 at 0, 1, 2 s (span 3 s), file B with 1, 2 at 10, 11 s (span 2 s).
class FixedPeriod : public SuperParserTest
{
protected:
    void SetUp() override
    {
        SuperParserTest::SetUp();
        a_ = NewParser();
        b_ = NewParser();
        AddFloatChannel(*a_, dir_.wstr(), NextNumber(), "X", Times(0, 2 * kSecond, kSecond), kSecond);
        AddFloatChannel(*b_, dir_.wstr(), NextNumber(), "X", Times(10 * kSecond, 11 * kSecond, kSecond), kSecond);
        ASSERT_TRUE(super_.Build({{0.0, a_.get()}, {1.0, b_.get()}}));
        x_ = FindSuper(super_, "X");
        ASSERT_NE(x_, nullptr);
        // The axis is 3 s + 2 s long; the counts in the tests below build on these 5 seconds.
        ASSERT_EQ(x_->GetEnd(), 5 * kSecond);
    }
    std::unique_ptr<TestParser> a_, b_;
    CSuperParser super_;
    CSuperChannel* x_ = nullptr;
};

TEST_F(FixedPeriod, ValuesEveryPeriodFillEachFilesStretch)
{
    CountingAllocator allocator;
    DataStreamSample<float>* records = nullptr;
    // The count goes in as extra room and comes out as the total: 2 + 5 steps of one second = 7.
    int32_t count = 2; // room asked for beyond the axis
    ASSERT_TRUE(x_->GetValoriEvery(&allocator, kSecond, &records, count));
    ASSERT_EQ(count, 7);
    // The second file starts again at 1 at 3 s, and the two extra records at the end have the
    // value zero.
    const float expected[] = {1, 2, 3, 1, 2, 0, 0};
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(records[i].value, expected[i]);
        if (i < 5)
        {
            EXPECT_EQ(uint64_t{records[i].time}, static_cast<uint64_t>(i) * kSecond);
        }
    }
    // The caller owns the block and must return it to the allocator that supplied it.
    allocator.Free(records);

    float* values = nullptr;
    count = 0;
    ASSERT_TRUE(x_->GetValoriEvery(&allocator, kSecond, &values, count));
    ASSERT_EQ(count, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(values[i], expected[i]);
    allocator.Free(values);

    std::vector<DataStreamSample<float>> vector(3);
    ASSERT_TRUE(x_->GetValoriEveryToVector(kSecond, vector));
    // The vector is resized to the result, so its earlier three elements add nothing to the count.
    ASSERT_EQ(vector.size(), 5u);
    EXPECT_FLOAT_EQ(vector[3].value, 1.0f);
    EXPECT_EQ(uint64_t{vector[4].time}, 4 * kSecond);

    // Half-second steps interpolate inside each file.
    ASSERT_TRUE(x_->GetValoriEveryToVector(kSecond / 2, vector));
    ASSERT_EQ(vector.size(), 10u);
    EXPECT_FLOAT_EQ(vector[1].value, 1.5f);
    // Slot 7 is 3.5 s, halfway between the second file's 1 at 3 s and its 2 at 4 s.
    EXPECT_FLOAT_EQ(vector[7].value, 1.5f);

    std::vector<DataStreamSample<float>> all(5);
    EXPECT_EQ(x_->GetValori(all.data(), 5), 5u);
    EXPECT_EQ(uint64_t{all[3].time}, 3 * kSecond);
    // Files are copied whole or not at all: after three samples one place is free, but the second
    // file needs two.
    EXPECT_EQ(x_->GetValori(all.data(), 4), 3u); // the second file does not fit
}

TEST_F(FixedPeriod, APeriodOfZeroIsRefused)
{
    CountingAllocator allocator;
    DataStreamSample<float>* records = nullptr;
    float* values = nullptr;
    int32_t count = 3;
    EXPECT_FALSE(x_->GetValoriEvery(&allocator, 0, &records, count));
    EXPECT_FALSE(x_->GetValoriEvery(&allocator, 0, &values, count));
    EXPECT_FALSE(x_->GetNumValoriEvery(0, count));
    // A refusal leaves the count, the pointers and the allocator as they were.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(allocator.allocations, 0);
    EXPECT_EQ(records, nullptr);

    std::vector<DataStreamSample<float>> vector(3);
    EXPECT_TRUE(x_->GetValoriEveryToVector(0, vector)); // tolerated: empty
    EXPECT_TRUE(vector.empty());

    EXPECT_TRUE(x_->GetNumValoriEvery(kSecond, count));
    // The number of steps is added to the count passed in: 3 + 5 = 8.
    EXPECT_EQ(count, 8);
}

TEST_F(FixedPeriod, AFailedAllocationLeavesTheCount)
{
    CountingAllocator allocator;
    allocator.fail = true;
    DataStreamSample<float>* records = nullptr;
    int32_t count = 0;
    EXPECT_FALSE(x_->GetValoriEvery(&allocator, kSecond, &records, count));
    // The count is only updated on success, so a caller may go on using its old value after a
    // failure.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(allocator.allocations, 1);
    // A count that would pass the 32-bit range is refused before anything is allocated.
    count = std::numeric_limits<int32_t>::max();
    EXPECT_FALSE(x_->GetValoriEvery(&allocator, kSecond, &records, count));
    EXPECT_EQ(allocator.allocations, 1);
    EXPECT_FALSE(x_->GetNumValoriEvery(kSecond, count));
    EXPECT_EQ(count, std::numeric_limits<int32_t>::max());
    // The total would be -10 + 5 = -5, which is no valid number of records.
    count = -10;
    EXPECT_FALSE(x_->GetValoriEvery(&allocator, kSecond, &records, count));
}
} // namespace
