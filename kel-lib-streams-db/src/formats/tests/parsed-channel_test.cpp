/*
 * Tests a channel that appends records of time and value to a backing file, window by window, and
 * reads them back whole, by time window or at a fixed period. A channel first fills and is then
 * read: a data read or a close ends appending, and a closed channel reports placeholder bounds
 * until it is read again. The fixture supplies a temporary folder and resets the shared options,
 * and its helpers show both what the channel returns (ReadAll) and what lies on disk
 * (FileRecords). Later tests hold block appends against the same samples stored one by one and
 * against ChannelModel, a plain vector that follows the append rules.
 */
#include "kel-lib-streams-db/src/formats/ParsedChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <tuple>
#include <vector>

#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "tests/support/temp-dir.h"

namespace
{
constexpr uint64_t kWindowRecords = 65536; // records of one mapped window

// A record with its value widened to double, so that float and double channels compare through one
// type. Equality is that of double: 0.0 equals -0.0 and a NaN differs from itself, so tests that
// care about either compare in another way.
struct Sample
{
    uint64_t time;
    double value;
    bool operator==(const Sample&) const = default;
};

// Lets a failed comparison print the samples as numbers; without it the test library falls back to
// dumping their bytes.
std::ostream& operator<<(std::ostream& out, const Sample& s) { return out << "(" << s.time << ", " << s.value << ")"; }

// The switches the channels read, off unless a test turns them on.
class ChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Make passes no options to a channel, so a test reaches the switches through this shared
        // object. It outlives the test, which is why both switches are reset before and after each
        // one.
        options_ = GetConverterOptions();
        options_->statMisure = false;
        options_->filterSamples = false;
    }
    void TearDown() override
    {
        options_->statMisure = false;
        options_->filterSamples = false;
    }

    // The backing file is named by the number alone, inside the one folder of the test. Two
    // channels alive at the same time therefore need different numbers; a different name is not
    // enough.
    template <class T>
    std::unique_ptr<CParsedChannel<T>> Make(int32_t number = 1, const std::string& name = "ch")
    {
        return std::make_unique<CParsedChannel<T>>(name, number, folder_);
    }

    // A closed float channel of the samples (10, 10), (20, 20), (30, 30) and its backing file.
    std::unique_ptr<CParsedChannel<float>> MakeClosedThree(std::wstring& path)
    {
        auto ch = Make<float>();
        // The path is taken while the storage is still open, because the same call returns false
        // once the storage has been closed and not yet read.
        ch->GetStorageFileName(&path);
        for (uint64_t t = 10; t <= 30; t += 10)
            ch->AddValore(t, static_cast<float>(t));
        ch->CloseStorage();
        return ch;
    }

    // Every record of the backing file, decoded from its bytes.
    template <class T>
    static std::vector<Sample> FileRecords(const std::wstring& path)
    {
        const std::string bytes = testsupport::ReadFileBytes(std::filesystem::path(path));
        // A record is an 8-byte time followed directly by the value: 12 bytes for float, 16 for
        // double. A file with a partial record at its end fails the check below, and the loop then
        // stops before that partial record.
        const size_t size = 8 + sizeof(T);
        EXPECT_EQ(bytes.size() % size, 0u);
        std::vector<Sample> out;
        for (size_t at = 0; at + size <= bytes.size(); at += size)
        {
            uint64_t time = 0;
            T value{};
            for (int b = 7; b >= 0; --b) // little-endian, whatever the host
                time = (time << 8) | static_cast<unsigned char>(bytes[at + b]);
            std::memcpy(&value, bytes.data() + at + 8, sizeof(T));
            out.push_back({time, static_cast<double>(value)});
        }
        return out;
    }

    // Reads the whole channel through GetSamples, which gives times in seconds, and turns them
    // back into microseconds. Adding 0.5 before the cast rounds to the nearest integer; without it
    // a product such as 299.9999999 would be cut to 299.
    template <class T>
    static std::vector<Sample> ReadAll(CParsedChannel<T>& ch)
    {
        const uint64_t n = ch.GetNumSamples();
        std::vector<double> times(n), values(n);
        EXPECT_EQ(ch.GetSamples(times.data(), values.data(), static_cast<int32_t>(n)), static_cast<int32_t>(n));
        std::vector<Sample> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back({static_cast<uint64_t>(times[i] * 1e6 + 0.5), values[i]});
        return out;
    }

    // The order of these two members matters: folder_ is initialized from dir_, so dir_ has to be
    // declared first. Channels are locals of the test body and go away before the folder does.
    testsupport::TempDir dir_;
    std::wstring folder_ = dir_.path().wstring();
    ConverterOptions* options_ = nullptr;
};
} // namespace

TEST_F(ChannelTest, BackingFileIsNamedByNumberAndRemovedWithTheChannel)
{
    // The number is padded with zeros to three digits and longer numbers are kept whole: 7 gives
    // 007.tmp, 1234 gives 1234.tmp.
    struct Case
    {
        int32_t number;
        const char* file;
    };
    for (const Case c : {Case{7, "007.tmp"}, Case{1234, "1234.tmp"}, Case{0, "000.tmp"}})
    {
        auto ch = Make<float>(c.number);
        std::wstring path;
        std::string narrow;
        EXPECT_TRUE(ch->GetStorageFileName(&path)) << c.file;
        EXPECT_TRUE(ch->GetStorageFileName(&narrow)) << c.file;
        EXPECT_EQ(path, folder_ + L"/" + std::filesystem::path(c.file).wstring());
        EXPECT_EQ(narrow, dir_.path().string() + "/" + c.file);
        EXPECT_TRUE(std::filesystem::exists(path));
        ch.reset();
        EXPECT_FALSE(std::filesystem::exists(path)) << c.file;
    }
}

TEST_F(ChannelTest, SecondChannelOnTheSameFileReportsItsStorageUnavailable)
{
    auto first = Make<float>(5);
    // The first channel holds 005.tmp, so this one gets no storage. The constructor does not
    // report that; it shows in the false from GetStorageFileName and in the code of the first
    // append.
    auto second = Make<float>(5);
    // The cast picks one of the two overloads, since a bare nullptr would fit both string types. A
    // null path turns the call into a plain question whether the storage is available.
    EXPECT_TRUE(first->GetStorageFileName(static_cast<std::wstring*>(nullptr)));
    EXPECT_FALSE(second->GetStorageFileName(static_cast<std::wstring*>(nullptr)));
    EXPECT_EQ(second->AddValore(1, 1.0f), kAddValoreNoStorage);
    // Going away, it leaves the other channel's file alone.
    first->AddValore(1, 1.0f);
    second.reset();
    first->CloseStorage();
    EXPECT_EQ(first->GetNumSamples(), 1u);
}

TEST_F(ChannelTest, NamesAreCleaned)
{
    // Underscores and percent signs become spaces, then blanks and tabs are trimmed from both ends
    // while inner spaces stay. The percent signs that the loop puts around the raw name for
    // SetName must therefore vanish again.
    const std::pair<const char*, const char*> cases[] = {
        {"_Engine%Temp_ ", "Engine Temp"}, {"\t Speed\t", "Speed"}, {"   ", ""}, {"a_b", "a b"}, {"", ""},
    };
    for (const auto& [raw, clean] : cases)
    {
        CParsedChannel<float> ch(raw, 1, folder_);
        EXPECT_EQ(ch.GetName(), clean) << raw;
        ch.SetName(std::string("%") + raw + "%");
        EXPECT_EQ(ch.GetName(), clean) << raw;
    }
}

TEST_F(ChannelTest, FreshChannelDefaults)
{
    auto ch = Make<double>();
    EXPECT_EQ(ch->GetNumSamples(), 0u);
    // Without a record the bounds are placeholders, times 0 to 1 and values -1 to 1, and not the
    // extreme start values a running minimum and maximum would have.
    EXPECT_EQ(ch->GetFirstTime(), 0u);
    EXPECT_EQ(ch->GetLastTime(), 1u);
    EXPECT_EQ(ch->GetMinValue(), -1.0f);
    EXPECT_EQ(ch->GetMaxValueAsDouble(), 1.0);
    EXPECT_EQ(ch->GetType(), 65000u);
    EXPECT_EQ(ch->GetSampleFormat(), 255u);
    EXPECT_TRUE(ch->GetOptionBit1());
    EXPECT_FALSE(ch->HasDisplayAttribute());
    // An attribute of 0 still counts as set, so its presence cannot be judged from a nonzero
    // value.
    ch->SetDisplayAttribute(0);
    EXPECT_TRUE(ch->HasDisplayAttribute());
}

TEST_F(ChannelTest, CountingAnEmptyChannelDuringTheParseKeepsItWritable)
{
    auto ch = Make<float>();
    EXPECT_EQ(ch->GetNumSamples(), 0u);
    uint32_t count = 0;
    // With a sample in the channel, a period of 100 from 0 to 1000 would add 10 entries, as
    // FixedPeriodCounts shows. An empty channel adds none, yet the call succeeds and must not end
    // appending.
    EXPECT_TRUE(ch->GetNumValoriOgni(100, 0, 1000, count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ch->AddValore(10, 1.0f), kAddValoreStored);
    EXPECT_EQ(ch->AddValore(20, 2.0f), kAddValoreStored);
    EXPECT_EQ(ch->GetNumSamples(), 2u);
    ch->CloseStorage();
    EXPECT_EQ(ch->GetNumSamples(), 2u);
}

TEST_F(ChannelTest, RecordsAreStoredPackedLittleEndian)
{
    auto f = Make<float>(1);
    auto d = Make<double>(2);
    for (uint64_t i = 0; i < 3; ++i)
    {
        // The time 1000000000000 needs more than 32 bits, so both halves of the stored time are
        // put to the test.
        f->AddValore(1000000000000ull + i, 1.5f * static_cast<float>(i));
        d->AddValore(i * 10, 0.1 * static_cast<double>(i));
    }
    std::wstring fp, dp;
    f->GetStorageFileName(&fp);
    d->GetStorageFileName(&dp);
    f->CloseStorage();
    d->CloseStorage();
    // Three records of 8 + 4 bytes make 36 and three of 8 + 8 make 48. The sizes are read after
    // the close, when the file holds the records and nothing more.
    EXPECT_EQ(std::filesystem::file_size(fp), 36u);
    EXPECT_EQ(std::filesystem::file_size(dp), 48u);
    EXPECT_EQ(FileRecords<float>(fp),
              (std::vector<Sample>{{1000000000000ull, 0.0}, {1000000000001ull, 1.5}, {1000000000002ull, 3.0}}));
    EXPECT_EQ(FileRecords<double>(dp), (std::vector<Sample>{{0, 0.0}, {10, 0.1}, {20, 0.2}}));
}

TEST_F(ChannelTest, AppendResultCodes)
{
    auto ch = Make<float>();
    EXPECT_EQ(ch->AddValore(10, 1.0), kAddValoreStored);
    // A time has to be later than that of the last record, so an equal one is refused like an
    // earlier one. A refused sample must leave the bounds alone: the maximum below is still 1
    // although 2 was offered twice.
    EXPECT_EQ(ch->AddValore(10, 2.0), kAddValoreRejected);
    EXPECT_EQ(ch->AddValore(5, 2.0), kAddValoreRejected);
    EXPECT_EQ(ch->AddValore(11, -4.0f), kAddValoreStored);
    EXPECT_EQ(ch->GetFirstTime(), 10u);
    EXPECT_EQ(ch->GetLastTime(), 11u);
    EXPECT_EQ(ch->GetMinValue(), -4.0f);
    EXPECT_EQ(ch->GetMaxValue(), 1.0f);
    EXPECT_EQ(ch->AddValore(12, 1e300), kAddValoreStored); // beyond float: an infinity
    EXPECT_EQ(ch->AddValore(13, -1e300), kAddValoreStored);
    EXPECT_EQ(ReadAll(*ch), (std::vector<Sample>{{10, 1.0}, {11, -4.0}, {12, HUGE_VAL}, {13, -HUGE_VAL}}));
}

TEST_F(ChannelTest, FilteringKeepsFirstAndLastOfARunAndMovesTheLastTime)
{
    options_->filterSamples = true;
    auto ch = Make<float>();
    EXPECT_EQ(ch->AddValore(0, 5.0f), kAddValoreStored);
    EXPECT_EQ(ch->AddValore(10, 5.0f), kAddValoreStored);
    // The last two records already hold 5, so no third one is added: the last record moves from
    // time 10 to 20. Order is then checked against the moved time, which is why a second sample at
    // 20 is rejected.
    EXPECT_EQ(ch->AddValore(20, 5.0f), kAddValoreMerged);
    EXPECT_EQ(ch->GetLastTime(), 20u);
    EXPECT_EQ(ch->AddValore(20, 5.0f), kAddValoreRejected);
    EXPECT_EQ(ch->AddValore(30, 7.0f), kAddValoreStored);
    EXPECT_EQ(ch->AddValore(40, 7.0f), kAddValoreStored);
    EXPECT_EQ(ch->AddValore(55, 7.0f), kAddValoreMerged);
    EXPECT_EQ(ch->GetLastTime(), 55u);
    EXPECT_EQ(ReadAll(*ch), (std::vector<Sample>{{0, 5}, {20, 5}, {30, 7}, {55, 7}}));
}

TEST_F(ChannelTest, FilteringAfterABlockComparesWithTheBlocksLastTwoSamples)
{
    options_->filterSamples = true;
    auto ch = Make<float>();
    ch->AddValore(0, 5.0f);
    const float block[] = {1.0f, 2.0f, 5.0f};
    // The block lands at 100, 200 and 300 and has to replace the two records the filter compares
    // with. The reported last time becomes 100 + 3 * 100 = 400, yet a sample at 400 is accepted,
    // because order is checked against the last record, at 300.
    ch->AddValori(100, 100, 3, block);
    // 2 then 5 ends the block: another 5 starts a run, it does not extend one.
    EXPECT_EQ(ch->AddValore(400, 5.0f), kAddValoreStored);
    EXPECT_EQ(ch->AddValore(500, 5.0f), kAddValoreMerged);
    EXPECT_EQ(ReadAll(*ch), (std::vector<Sample>{{0, 5}, {100, 1}, {200, 2}, {300, 5}, {500, 5}}));
}

TEST_F(ChannelTest, IntervalHistogramCountsFromTheThirdSample)
{
    options_->statMisure = true;
    auto ch = Make<float>();
    EXPECT_EQ(ch->AddValore(0, 1.0f), kAddValoreStored);
    EXPECT_EQ(ch->AddValore(10, 1.0f), kAddValoreStored); // no previous record yet: not counted
    EXPECT_EQ(ch->AddValore(20, 2.0f), kAddValoreStored);
    EXPECT_EQ(ch->AddValore(20, 3.0f), kAddValoreRejected); // counts an interval of 0
    // The interval is counted before the order check, so the refused sample at 20 still leaves its
    // mark. The interval from 0 to 10 is missing because counting needs two records already in
    // place.
    EXPECT_EQ(ch->GetIntervalHistogram(), (std::map<uint64_t, uint64_t>{{0, 1}, {10, 1}}));
}

TEST_F(ChannelTest, SamplingIntervalsByWholeMilliseconds)
{
    options_->statMisure = true;
    auto ch = Make<float>();
    uint64_t t = 0;
    ch->AddValore(t, 0.0f);
    // These two samples, one microsecond apart, provide the two records that counting needs, so
    // each of the steps below is counted.
    ch->AddValore(++t, 1.0f);
    std::vector<uint64_t> steps(5, 10000);
    steps.insert(steps.end(), 3, 10400);
    steps.push_back(20000);
    float v = 2.0f;
    for (uint64_t step : steps)
        ASSERT_EQ(ch->AddValore(t += step, v++), kAddValoreStored);
    std::map<std::string, int32_t> intervals{{"stale", 1}};
    // The result replaces what the map held, so the stale entry goes. Keys are milliseconds: five
    // steps of 10000 give "10" with 5, while the three steps of 10400 neither get an entry of
    // their own nor add to that 5.
    ch->GetSamplingIntervals(intervals);
    EXPECT_EQ(intervals, (std::map<std::string, int32_t>{{"10", 5}, {"20", 1}}));
}

TEST_F(ChannelTest, BlocksAreEvenlySpacedAndEndOneStepLater)
{
    auto ch = Make<double>();
    const double values[] = {3.0, -1.0, 2.0};
    ch->AddValori(1000, 100, 3, values);
    // A count of 0 and a null array are both ignored. If either were taken as a block, the last
    // time would move to 5000 or beyond.
    ch->AddValori(5000, 100, 0, values);
    ch->AddValori(5000, 100, 3, nullptr);
    EXPECT_EQ(ch->GetFirstTime(), 1000u);
    // The last record lies at 1200, but the last time of a block is start + step * count, here
    // 1000 + 3 * 100.
    EXPECT_EQ(ch->GetLastTime(), 1300u);
    EXPECT_EQ(ch->GetMinValueAsDouble(), -1.0);
    EXPECT_EQ(ch->GetMaxValueAsDouble(), 3.0);
    EXPECT_EQ(ReadAll(*ch), (std::vector<Sample>{{1000, 3}, {1100, -1}, {1200, 2}}));
}

TEST_F(ChannelTest, WindowReadsAreHalfOpen)
{
    auto ch = Make<float>();
    for (uint64_t t : {100, 200, 300})
        ch->AddValore(t, static_cast<float>(t) / 100);
    ch->CloseStorage();
    double times[3] = {-1, -1, -1}, values[3] = {-1, -1, -1};
    // Two samples match but there is room for one: the return value is the number found, while
    // only the first entry is written. A caller must not take the result for the number of entries
    // filled.
    EXPECT_EQ(ch->GetSamplesInWindow(100, 300, times, values, 1), 2);
    EXPECT_EQ(times[0], 100 * 1e-6);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(times[1], -1.0);
    EXPECT_EQ(ch->GetSamplesInWindow(150, 301, times, values, 3), 2);
    EXPECT_EQ(values[1], 3.0);
    // With null buffers the call only counts, even when the room given is larger than 0.
    EXPECT_EQ(ch->GetSamplesInWindow(0, 1000, nullptr, nullptr, 3), 3);

    struct Case
    {
        uint64_t from, to, count;
    };
    // The start belongs to the window and the end does not: 0 to 100 misses the sample at 100, 0
    // to 101 has it, and 300 to 300 is empty although a sample lies there.
    for (const Case c : {Case{100, 300, 2}, Case{0, 100, 0}, Case{0, 101, 1}, Case{301, 1000, 0}, Case{300, 300, 0}})
        EXPECT_EQ(ch->GetNumSamplesInWindow(c.from, c.to), c.count) << c.from << ".." << c.to;
}

TEST_F(ChannelTest, WholeCopiesNeedRoomForEverySample)
{
    auto ch = Make<float>();
    for (uint64_t t : {100, 200, 300})
        ch->AddValore(t, 1.0f);
    double times[3] = {}, values[3] = {};
    // Unlike a window read, a whole copy is all or nothing: room for 2 of the 3 samples gives 0
    // and writes nothing. A negative room is handled the same way.
    EXPECT_EQ(ch->GetSamples(times, values, 2), 0);
    EXPECT_EQ(times[0], 0.0);
    EXPECT_EQ(ch->GetSamples(times, values, -1), 0);
    EXPECT_EQ(ch->GetSamples(times, values, 3), 3);
    EXPECT_EQ(times[2], 300 * 1e-6);

    DataStreamSample<float> records[3];
    EXPECT_EQ(ch->GetValori(records, 2), 0u);
    EXPECT_EQ(ch->GetValori(records, 3), 3u);
    // The unary plus hands the macro a copy of the field, so that no reference is bound to the
    // member inside the record.
    EXPECT_EQ(+records[1].time, 200u);
    EXPECT_EQ(ch->GetAllRecords(records, 3), 3u);
}

TEST_F(ChannelTest, WrongElementTypeIsRefusedWithoutTouchingBuffers)
{
    auto f = Make<float>(1);
    auto d = Make<double>(2);
    f->AddValore(0, 1.0f);
    d->AddValore(0, 1.0);
    DataStreamSample<double> drec[2] = {{7, 7.0}, {7, 7.0}};
    DataStreamSample<float> frec[2] = {{7, 7.0f}, {7, 7.0f}};
    double dval[2] = {7, 7};
    float fval[2] = {7, 7};
    // The base class offers the reads for both element types, so a wrong buffer type compiles and
    // can be noticed only at run time. The channel then answers 0 or false.
    ILmChannel* fc = f.get();
    ILmChannel* dc = d.get();
    EXPECT_EQ(fc->GetValori(drec, 2), 0u);
    EXPECT_FALSE(fc->GetValoriOgni(10, 0, 20, drec, 0, 2));
    EXPECT_FALSE(fc->GetValoriOgni(10, 0, 20, dval, 0, 2));
    EXPECT_EQ(dc->GetValori(frec, 2), 0u);
    EXPECT_FALSE(dc->GetValoriOgni(10, 0, 20, frec, 0, 2));
    EXPECT_FALSE(dc->GetValoriOgni(10, 0, 20, fval, 0, 2));
    // A fixed-period read normally clears its entries before filling them. The type has to be
    // checked ahead of that, or these sevens would be gone.
    EXPECT_EQ(+drec[0].time, 7u);
    EXPECT_EQ(dval[1], 7.0);
    EXPECT_EQ(+frec[0].value, 7.0f);
    EXPECT_EQ(fval[1], 7.0f);
    EXPECT_TRUE(fc->GetValoriOgni(10, 0, 20, fval, 0, 2));
    EXPECT_TRUE(dc->GetValoriOgni(10, 0, 20, drec, 0, 2));
}

TEST_F(ChannelTest, FixedPeriodCounts)
{
    auto ch = Make<float>();
    ch->AddValore(0, 1.0f);
    ch->CloseStorage();
    struct Case
    {
        uint64_t period, from, to;
        uint32_t added;
    };
    // Only whole periods count: 1000 / 100 and 1099 / 100 both give 10. A period of 0 and a window
    // that ends before it starts add nothing, and the call still returns true.
    for (const Case c : {Case{100, 0, 1000, 10}, Case{100, 0, 1099, 10}, Case{0, 0, 1000, 0}, Case{100, 500, 400, 0}})
    {
        // The call adds to the count it is given instead of setting it, so ten entries turn 5 into
        // 15.
        uint32_t count = 5;
        EXPECT_TRUE(ch->GetNumValoriOgni(c.period, c.from, c.to, count));
        EXPECT_EQ(count, 5 + c.added) << c.period << " " << c.from << ".." << c.to;
    }
    // More entries than a 32-bit count holds: the count saturates instead of wrapping to 5.
    uint32_t count = 10;
    EXPECT_TRUE(ch->GetNumValoriOgni(1, 0, (uint64_t{1} << 32) - 5, count));
    EXPECT_EQ(count, std::numeric_limits<uint32_t>::max());
    count = 10;
    // The number of periods is now 2^64 - 1, and adding 10 would wrap even in 64 bits, to 9.
    // Widening the sum is therefore not enough; the limit has to be applied before adding.
    EXPECT_TRUE(ch->GetNumValoriOgni(1, 0, std::numeric_limits<uint64_t>::max(), count));
    EXPECT_EQ(count, std::numeric_limits<uint32_t>::max());
}

namespace
{
// One fixed-period read: the samples to store, the period and window to ask for, and the entries
// that must come back. With hold set an entry repeats an earlier sample, otherwise it is
// interpolated.
struct FixedCase
{
    const char* what;
    bool hold;
    std::vector<Sample> samples;
    uint64_t period, from, to;
    std::vector<Sample> expected;
};
} // namespace

TEST_F(ChannelTest, FixedPeriodValuesHoldOrInterpolate)
{
    const std::vector<Sample> steps = {{0, 1}, {100, 2}, {200, 3}, {300, 4}};
    const std::vector<Sample> ramp = {{0, 0}, {100, 10}, {200, 20}};
    // When holding, an entry takes the last sample strictly before its own time: at 100 it is
    // still 1, though a sample of 2 lies right there. Before any earlier sample exists, the first
    // value is used. Linear entries at a sample's time give that sample, and those between are
    // weighted by time: 50 lies halfway from 0 to 10 and gives 5.
    const FixedCase cases[] = {
        {"hold", true, steps, 100, 0, 400, {{0, 1}, {100, 1}, {200, 2}, {300, 3}}},
        {"linear", false, ramp, 50, 0, 200, {{0, 0}, {50, 5}, {100, 10}, {150, 15}}},
        {"linear before the first sample",
         false,
         {{100, 4}, {200, 8}},
         50,
         0,
         200,
         {{0, 4}, {50, 4}, {100, 4}, {150, 6}}},
        {"hold past the data takes the last value",
         true,
         {{0, 1}, {100, 2}, {150, 3}},
         100,
         0,
         500,
         {{0, 1}, {100, 1}, {200, 3}, {300, 3}, {400, 3}}},
        {"linear past the data takes the last value",
         false,
         ramp,
         100,
         100,
         500,
         {{100, 10}, {200, 20}, {300, 20}, {400, 20}}},
        {"window after the data", true, ramp, 100, 1000, 1300, {{1000, 20}, {1100, 20}, {1200, 20}}},
        {"window after the data, linear", false, ramp, 100, 1000, 1300, {{1000, 20}, {1100, 20}, {1200, 20}}},
        {"partial last period gets no entry", false, ramp, 100, 0, 199, {{0, 0}}},
    };
    for (const FixedCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The channel lives for one pass of the loop, which removes its file and frees number 1
        // for the next case.
        CParsedChannel<float> ch("x", 1, folder_);
        for (const Sample& s : c.samples)
            ASSERT_EQ(ch.AddValore(s.time, s.value), kAddValoreStored);
        ch.CloseStorage();
        ch.SetStepwise(c.hold);

        const uint32_t n = static_cast<uint32_t>(c.expected.size());
        // The buffer has one record more at each end than the window yields. The read starts at
        // index 1 and is allowed n + 1 entries, one too many, so the checks below can tell an
        // untouched record from a cleared one.
        std::vector<DataStreamSample<float>> records(n + 2, DataStreamSample<float>{9, 9.0f});
        EXPECT_TRUE(ch.GetValoriOgni(c.period, c.from, c.to, records.data(), 1, n + 1));
        std::vector<Sample> got;
        for (uint32_t i = 1; i <= n; ++i)
            got.push_back({records[i].time, records[i].value});
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(+records[0].time, 9u);     // before the first index: untouched
        EXPECT_EQ(+records[n + 1].time, 0u); // cleared, no entry for it
        EXPECT_EQ(+records[n + 1].value, 0.0f);

        std::vector<float> values(n, -9.0f);
        // The array form returns values without times. The calls that name their mode must give
        // the same values as GetValoriOgni did with the mode taken from SetStepwise.
        EXPECT_TRUE(c.hold ? ch.GetValoriOgniHold(c.period, c.from, c.to, values.data(), 0, n)
                           : ch.GetValoriOgniLinear(c.period, c.from, c.to, values.data(), 0, n));
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(values[i], c.expected[i].value) << "value form, entry " << i;
    }
}

TEST_F(ChannelTest, FixedPeriodValuesEdgeCases)
{
    DataStreamSample<double> records[3] = {{5, 5.0}, {5, 5.0}, {5, 5.0}};
    // Empty channel: the entries are cleared and stay so.
    EXPECT_TRUE(Make<double>(9)->GetValoriOgniLinear(10, 0, 30, records, 0, 3));
    EXPECT_EQ(+records[2].time, 0u);
    auto ch = Make<double>();
    ch->AddValore(0, 1.0);
    ch->AddValore(10, 3.0);
    // At most `count` entries; a period of 0 only clears.
    records[2] = {5, 5.0};
    // The window spans 200 periods but two entries are allowed, for the times 0 and 5. The second
    // is 1 + (3 - 1) * 5 / 10 = 2, and the record after them keeps its 5.
    EXPECT_TRUE(ch->GetValoriOgniLinear(5, 0, 1000, records, 0, 2));
    EXPECT_EQ(+records[1].value, 2.0);
    EXPECT_EQ(+records[2].time, 5u);
    EXPECT_TRUE(ch->GetValoriOgniHold(0, 0, 1000, records, 0, 1));
    EXPECT_EQ(+records[0].value, 0.0);
    // A null buffer is an error here, whereas for GetSamplesInWindow it asks for a count.
    EXPECT_FALSE(ch->GetValoriOgniHold(10, 0, 20, static_cast<DataStreamSample<double>*>(nullptr), 0, 2));
    // A window of 2^32 + 3 periods still fills every entry asked for (not 3 of them).
    double many[5] = {-1, -1, -1, -1, -1};
    EXPECT_TRUE(ch->GetValoriOgniHold(10, 0, ((uint64_t{1} << 32) + 3) * 10, many, 0, 5));
    // The entry at time 10 is still 1 because holding looks strictly before the entry's time; the
    // 3 stored at 10 shows from 20 on and then stays, past the end of the data.
    EXPECT_EQ(std::vector<double>(many, many + 5), (std::vector<double>{1.0, 1.0, 3.0, 3.0, 3.0}));
    // An exact sample time gives the sample's own value.
    auto d = Make<double>(3);
    d->AddValore(0, 0.1);
    d->AddValore(30, 0.3);
    double v[2] = {};
    // Interpolating all the way to the second sample can miss 0.3 by a rounding error, so the
    // comparison below is exact on purpose.
    EXPECT_TRUE(d->GetValoriOgniLinear(30, 0, 60, v, 0, 2));
    EXPECT_EQ(v[1], 0.3);
}

TEST_F(ChannelTest, ManyWindowsRoundTrip)
{
    // Two full windows and a part of a third, so that the reads have to change the mapped window
    // twice.
    const uint64_t n = 2 * kWindowRecords + 1234;
    auto ch = Make<double>();
    for (uint64_t i = 0; i < n; ++i)
        ASSERT_EQ(ch->AddValore(i * 10, static_cast<double>(i)), kAddValoreStored) << i;
    EXPECT_EQ(ch->GetNumSamples(), n);
    ch->CloseStorage();
    EXPECT_EQ(ch->GetNumSamples(), n);
    std::vector<DataStreamSample<double>> records(n);
    ASSERT_EQ(ch->GetAllRecords(records.data(), n), n);
    // Steps of 997 reach all three windows and, as 997 does not divide the window size, hit
    // different places in each. The last record is checked apart because the steps may pass over
    // it.
    for (uint64_t i = 0; i < n; i += 997)
    {
        ASSERT_EQ(+records[i].time, i * 10);
        ASSERT_EQ(+records[i].value, static_cast<double>(i));
    }
    EXPECT_EQ(+records[n - 1].time, (n - 1) * 10);
    // The time of the second-last record of the first window. The 40 microseconds from here hold
    // four records, two on each side of the window change.
    const uint64_t from = (kWindowRecords - 2) * 10;
    EXPECT_EQ(ch->GetNumSamplesInWindow(from, from + 40), 4u);
    double values[4] = {};
    EXPECT_TRUE(ch->GetValoriOgniLinear(5, from, from + 20, values, 0, 4));
    // The fourth entry lies 15 after the start, halfway between the last record of the first
    // window and the first of the second. Its value needs both, so the read must carry one sample
    // over the change.
    EXPECT_EQ(values[3], static_cast<double>(kWindowRecords - 2) + 1.5);
}

// A read while the channel still fills stores the held window first: every sample is read, in
// every window, by each of the whole and windowed reads, again and again.
TEST_F(ChannelTest, ReadsWhileFillingSeeEverySampleAcrossWindows)
{
    const uint64_t n = 2 * kWindowRecords + 3;
    auto ch = Make<float>();
    for (uint64_t i = 0; i < n; ++i)
        ASSERT_EQ(ch->AddValore(i * 10, static_cast<float>(i % 1000)), kAddValoreStored) << i;
    std::vector<double> times(n), values(n);
    // The first pass meets a channel that was still filling, the second one whose records have
    // already been stored; both have to give the same samples.
    for (int pass = 0; pass < 2; ++pass)
    {
        ASSERT_EQ(ch->GetSamples(times.data(), values.data(), static_cast<int32_t>(n)), static_cast<int32_t>(n));
        for (uint64_t i = 0; i < n; ++i)
        {
            ASSERT_EQ(times[i], static_cast<double>(i * 10) * 1e-6) << i;
            ASSERT_EQ(values[i], static_cast<double>(i % 1000)) << i;
        }
    }
    std::vector<DataStreamSample<float>> records(n);
    ASSERT_EQ(ch->GetAllRecords(records.data(), n), n);
    EXPECT_EQ(+records[kWindowRecords].time, kWindowRecords * 10);
    EXPECT_EQ(+records[n - 1].value, static_cast<float>((n - 1) % 1000));

    // A window of the time axis across the first window change, with room for three of five.
    double t[5] = {-1, -1, -1, -1, -1}, v[5] = {-1, -1, -1, -1, -1};
    const uint64_t from = (kWindowRecords - 2) * 10;
    // Five records match, two before the window change and three after it. The third one written
    // is the first record of the new window, and the fourth slot keeps its -1.
    EXPECT_EQ(ch->GetSamplesInWindow(from, from + 50, t, v, 3), 5);
    EXPECT_EQ(t[2], static_cast<double>(kWindowRecords * 10) * 1e-6);
    EXPECT_EQ(v[2], static_cast<double>(kWindowRecords % 1000));
    EXPECT_EQ(t[3], -1.0);
    EXPECT_EQ(ch->GetNumSamplesInWindow(from, from + 50), 5u);

    // The arguments are an old and a new time, and each record moves by their difference, here 7.
    ch->ShiftTimes(0, 7);
    ASSERT_EQ(ch->GetAllRecords(records.data(), n), n);
    for (uint64_t i = 0; i < n; ++i)
        ASSERT_EQ(+records[i].time, i * 10 + 7) << i;
}

TEST_F(ChannelTest, OrderIsCheckedAcrossAWindowChange)
{
    auto ch = Make<float>();
    for (uint64_t i = 1; i <= kWindowRecords; ++i)
        ASSERT_EQ(ch->AddValore(i, 0.0f), kAddValoreStored);
    // The first window is exactly full, so the next record stored would open a new one. The
    // repeated time still has to be compared with the last record of the full window before that
    // change takes place.
    EXPECT_EQ(ch->AddValore(kWindowRecords, 1.0f), kAddValoreRejected);
    EXPECT_EQ(ch->AddValore(kWindowRecords + 1, 1.0f), kAddValoreStored);
    EXPECT_EQ(ch->GetNumSamples(), kWindowRecords + 1);
}

TEST_F(ChannelTest, ClosedStorageReadsAfterReopening)
{
    auto ch = Make<float>();
    ch->AddValore(500, 1.0f);
    ch->AddValore(700, 2.0f);
    ch->CloseStorage();
    // Right after the close the bounds read like those of an empty channel. GetNumSamples brings
    // the real ones back, so a caller has to ask for the count before the times.
    EXPECT_EQ(ch->GetFirstTime(), 0u);
    EXPECT_EQ(ch->GetLastTime(), 1u);
    EXPECT_EQ(ch->GetNumSamples(), 2u);
    EXPECT_EQ(ch->GetFirstTime(), 500u);
    EXPECT_EQ(ch->GetLastTime(), 700u);
}

TEST_F(ChannelTest, AppendingAfterAReadFailsCleanly)
{
    auto ch = Make<float>();
    ch->AddValore(1, 1.0f);
    ch->AddValore(2, 2.0f);
    EXPECT_EQ(ch->GetNumSamplesInWindow(0, 10), 2u); // ends appending
    // The time 3 would be in order; the append fails because the window read has ended the
    // filling. The block after it must add nothing either, so the count stays at 2.
    EXPECT_EQ(ch->AddValore(3, 3.0f), kAddValoreNoStorage);
    const float more[] = {4.0f};
    ch->AddValori(4, 1, 1, more);
    EXPECT_EQ(ch->GetNumSamples(), 2u);
}

TEST_F(ChannelTest, ShiftTimesMovesSamplesAndBounds)
{
    auto ch = Make<float>();
    ch->AddValore(10000, 1.0f);
    ch->AddValore(20000, 2.0f);
    // The move is to - from in unsigned arithmetic, so 2000 - 5000 wraps to a huge number. Adding
    // it wraps back: 10000 becomes 7000.
    ch->ShiftTimes(5000, 2000);
    EXPECT_EQ(ch->GetFirstTime(), 0u); // closed until read
    EXPECT_EQ(ReadAll(*ch), (std::vector<Sample>{{7000, 1}, {17000, 2}}));
    EXPECT_EQ(ch->GetFirstTime(), 7000u);
    EXPECT_EQ(ch->GetLastTime(), 17000u);
    // Shifts add up. Moving by 3000 after the move by -3000 restores the times first appended.
    ch->ShiftTimes(0, 3000);
    EXPECT_EQ(ReadAll(*ch), (std::vector<Sample>{{10000, 1}, {20000, 2}}));
}

TEST_F(ChannelTest, PeriodFrequencyAndUnit)
{
    auto ch = Make<float>();
    ch->SetPeriod(10000);
    // Periods are in microseconds, so the frequency is 1000000 / 10000 = 100. A period of 0 means
    // there is none and gives a frequency of 0 instead of a division by zero.
    EXPECT_EQ(ch->GetFrequency(), 100.0f);
    ch->SetPeriod(0);
    EXPECT_EQ(ch->GetPeriod(), 0u);
    EXPECT_EQ(ch->GetFrequency(), 0.0f);
    ch->SetFrequency(100.0f);
    EXPECT_EQ(ch->GetPeriod(), 10000u);
    ch->SetFrequency(3.0f);
    // 1000000 / 3 is 333333.33, and the period keeps the whole part. A negative frequency, below,
    // leaves no period at all.
    EXPECT_EQ(ch->GetPeriod(), 333333u);
    ch->SetFrequency(-1.0f);
    EXPECT_EQ(ch->GetPeriod(), 0u);
    EXPECT_EQ(ch->GetFrequency(), 0.0f);

    // Each wide character is reduced to its low byte: 00B0 fits and stays B0, while 0141 loses its
    // upper part and becomes 41.
    ch->SetUnitWide(L"\u00B0C");
    // The literal is split because C is also a hex digit; written in one piece, the escape would
    // take it in.
    EXPECT_EQ(ch->GetUnit(), std::string("\xB0"
                                         "C"));
    ch->SetUnitWide(L"\u0141");
    EXPECT_EQ(ch->GetUnit(), std::string("\x41"));
    ch->SetUnit("km/h");
    EXPECT_EQ(ch->GetUnit(), "km/h");
}

// A block stored at once keeps, rejects and counts exactly what its samples stored one by one
// would: blocks that begin before the last record, a step of 0, the filter option, and blocks
// running across window changes.
TEST_F(ChannelTest, BlockStoreMatchesSampleBySampleStore)
{
    struct Block
    {
        uint64_t start;
        uint64_t step;
        uint32_t count;
    };
    // The first block ends at 100 + 49 * 10 = 590, so of the second, running from 300 to 690, the
    // samples up to 590 are refused and the last ten stored. In the final block the fourth and
    // fifth times wrap to 9 and 19 and are refused as too early.
    const Block blocks[] = {
        {100, 10, 50},                     // the first block
        {300, 10, 40},                     // its first samples do not follow: rejected
        {1000, 0, 5},                      // a step of 0: all but the first rejected
        {2000, 1, 3 * kWindowRecords / 2}, // across a window change
        {2000, 1, 10},                     // entirely before the last record
        {UINT64_MAX - 20, 10, 5},          // times that would wrap
    };
    for (const bool filter : {false, true})
    {
        options_->filterSamples = filter;
        auto one = Make<float>(1, "one");
        auto block = Make<float>(2, "block");
        for (const Block& b : blocks)
        {
            std::vector<float> values(b.count);
            for (uint32_t i = 0; i < b.count; ++i)
                values[i] = static_cast<float>((i / 3) % 7); // runs of equal values for the filter
            bool rejected = false;
            // The store stands to the left of the || so that it runs for each sample. With the
            // operands swapped, the first rejection would skip the remaining stores.
            for (uint32_t i = 0; i < b.count; ++i)
                rejected = one->StoreValore(b.start + i * b.step, values[i]) == kAddValoreRejected || rejected;
            const int code = block->StoreValori(b.start, b.step, b.count, values.data());
            // One code answers for the whole block: rejected if at least one sample was, otherwise
            // stored, even when the filter merged some of them.
            EXPECT_EQ(code, rejected ? kAddValoreRejected : kAddValoreStored) << b.start << " filter " << filter;
            ASSERT_EQ(block->GetNumSamples(), one->GetNumSamples()) << b.start << " filter " << filter;
        }
        EXPECT_EQ(block->GetFirstTime(), one->GetFirstTime());
        EXPECT_EQ(block->GetLastTime(), one->GetLastTime());
        EXPECT_EQ(block->GetMinValue(), one->GetMinValue());
        EXPECT_EQ(block->GetMaxValue(), one->GetMaxValue());
        one->CloseStorage();
        block->CloseStorage();
        EXPECT_EQ(FileRecords<float>(folder_ + L"/002.tmp"), FileRecords<float>(folder_ + L"/001.tmp"))
            << "filter " << filter;
    }
}

// Blocks are written several records at a time: the records' bytes are those of the samples one
// by one, with times whose high word changes inside a block and in its tail.
TEST_F(ChannelTest, BlockRecordsMatchSampleBySampleRecordsAcrossTheHighWordOfTimes)
{
    for (const uint32_t count : {4u, 7u, 11u})
    {
        auto one = Make<float>(1, "one");
        auto block = Make<float>(2, "block");
        // The block starts 25 below 2^32: its first three times stay below, and the fourth is 2^32
        // + 5. Even the shortest count, 4, thus has a change of the high word.
        const uint64_t start = (uint64_t{1} << 32) - 25;
        std::vector<float> values(count);
        for (uint32_t i = 0; i < count; ++i)
            values[i] = -1.5f * static_cast<float>(i) + 0.25f;
        one->StoreValore(start - 1000, 9.0f); // a record before, so that the block goes in as a run
        block->StoreValore(start - 1000, 9.0f);
        for (uint32_t i = 0; i < count; ++i)
            one->StoreValore(start + i * 10, values[i]);
        EXPECT_EQ(block->StoreValori(start, 10, count, values.data()), kAddValoreStored) << count;
        EXPECT_EQ(block->GetLastTime(), one->GetLastTime()) << count;
        one->CloseStorage();
        block->CloseStorage();
        EXPECT_EQ(FileRecords<float>(folder_ + L"/002.tmp"), FileRecords<float>(folder_ + L"/001.tmp")) << count;
    }
}

// The value bounds of blocks are those of the samples one by one, bit for bit: of equal zeros
// the first in sample order stays, NaNs are left out, and an extreme counts wherever it lies
// (first, last, inside a long block or in its short tail), also after an earlier block.
TEST_F(ChannelTest, BlockBoundsMatchSampleBySampleBoundsBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> cases = {
        // Zeros of both signs, the later one at a lower place among every eighth sample.
        {5.0f, 0.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, -0.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f},
        {-5.0f, -0.0f, -5.0f, -5.0f, -5.0f, -5.0f, -5.0f, -5.0f, 0.0f, -5.0f, -5.0f, -5.0f, -5.0f, -5.0f, -5.0f, -5.0f},
        {-0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, 2.0f, 0.0f, 3.0f, -0.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, -0.0f},
        {nan, 3.0f, nan, -2.0f, nan, nan, nan, nan, nan, 7.0f, nan},
        {5.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -9.0f},
        {nan, nan, nan},
        {0.0f},
    };
    for (size_t c = 0; c < cases.size(); ++c)
        for (const bool after : {false, true}) // after a block of 0.5 alone, or of zeros of the other sign
        {
            SCOPED_TRACE(testing::Message() << "case " << c << " after " << after);
            auto one = Make<float>(1, "one");
            auto stored = Make<float>(2, "stored");
            auto added = Make<double>(3, "added");
            // The nine zeros have the opposite sign to the case's first value. A bound moves only
            // to a strictly smaller or larger value, and 0.0 and -0.0 compare equal, so a zero
            // from the earlier block must stay when the case brings one of the other sign.
            const std::vector<float> before =
                after ? std::vector<float>(9, std::signbit(cases[c][0]) ? 0.0f : -0.0f) : std::vector<float>{0.5f};
            uint64_t t = 1000;
            for (const std::vector<float>* block : {&before, &cases[c]})
            {
                // The third channel holds doubles and is filled through AddValori, so both block
                // calls and both element types are covered. Widening a float to double is exact,
                // so the bounds can still match bit for bit.
                const std::vector<double> wide(block->begin(), block->end());
                stored->StoreValori(t, 10, static_cast<uint32_t>(block->size()), block->data());
                added->AddValori(t, 10, static_cast<uint32_t>(block->size()), wide.data());
                for (const float v : *block)
                {
                    one->StoreValore(t, v);
                    t += 10;
                }
            }
            // Comparing as doubles would let 0.0 pass for -0.0, the very difference this test is
            // after, so the bit patterns are compared.
            const auto bits = [](double v) {
                uint64_t b;
                std::memcpy(&b, &v, sizeof b);
                return b;
            };
            for (const ILmChannel* ch : {static_cast<ILmChannel*>(stored.get()), static_cast<ILmChannel*>(added.get())})
            {
                EXPECT_EQ(bits(ch->GetMinValueAsDouble()), bits(one->GetMinValueAsDouble()));
                EXPECT_EQ(bits(ch->GetMaxValueAsDouble()), bits(one->GetMaxValueAsDouble()));
            }
        }
}

// ShiftTimes leaves the storage closed whatever the shift, a shift of 0 included: the file then
// holds exactly the records (the last one too), appending is over and the bounds read as closed.
TEST_F(ChannelTest, ShiftTimesClosesTheStorageForEveryShift)
{
    struct Case
    {
        uint64_t from, to;
    };
    int number = 1;
    for (const Case c : {Case{5000, 2000}, Case{5, 5}, Case{0, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        auto ch = Make<float>(number++);
        std::wstring path;
        ch->GetStorageFileName(&path);
        ch->AddValore(10000, 1.0f);
        ch->AddValore(20000, 2.0f);
        ch->ShiftTimes(c.from, c.to);
        // This call does more than check for false: being given a string, it makes the channel
        // write the pending shift into the file. That is why FileRecords sees the moved times
        // below.
        EXPECT_FALSE(ch->GetStorageFileName(&path));
        EXPECT_EQ(ch->GetFirstTime(), 0u); // closed until read
        const uint64_t d = c.to - c.from;
        EXPECT_EQ(FileRecords<float>(path), (std::vector<Sample>{{10000 + d, 1}, {20000 + d, 2}}));
        // The time is later than the last record, so order is no obstacle; the append fails only
        // because the storage is closed.
        EXPECT_EQ(ch->AddValore(30000 + d, 3.0f), kAddValoreNoStorage);
        EXPECT_EQ(ReadAll(*ch), (std::vector<Sample>{{10000 + d, 1}, {20000 + d, 2}}));
        EXPECT_EQ(ch->GetLastTime(), 20000 + d);
    }
}

// A shifted channel answers every read as a channel appended at the shifted times would, across
// a window change, for a move to an earlier time (wrapping), a later one and two moves in a row.
// The file keeps the appended times until its path is asked for; from then on it holds the
// shifted ones, and the reads still answer the same.
TEST_F(ChannelTest, AShiftedChannelReadsAsOneAppendedAtTheShiftedTimes)
{
    // Three hours in microseconds, 10800000000, which does not fit in 32 bits.
    constexpr uint64_t kHours = uint64_t(3) * 3600 * 1000000;
    struct Case
    {
        const char* name;
        uint64_t base;
        std::vector<std::pair<uint64_t, uint64_t>> shifts; // (from, to)
    };
    const Case cases[] = {
        {"hours to 0", kHours, {{kHours, 0}}},
        {"later", 100, {{0, 7}}},
        {"earlier then later", 10000, {{5000, 2000}, {0, 3000}}},
    };
    const uint64_t n = kWindowRecords + 10;
    // The path is put together by hand because asking the channel for it would write the shift
    // into the file, and the test first has to see the file without it.
    const auto pathOf = [&](int number) { return folder_ + L"/00" + std::to_wstring(number) + L".tmp"; };
    int number = 1; // below 10: three digits with two zeros
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The shifts of a case add up in wrapping arithmetic. For "earlier then later" they
        // cancel: -3000 + 3000 = 0.
        uint64_t delta = 0;
        for (const auto& [from, to] : c.shifts)
            delta += to - from;
        const std::wstring movedPath = pathOf(number);
        auto moved = Make<double>(number++, "speed");
        const std::wstring plainPath = pathOf(number);
        auto plain = Make<double>(number++, "speed");
        for (uint64_t i = 0; i < n; ++i)
        {
            // Neighbouring values differ, as each step adds 7 modulo 101, so a read that is off by
            // one record cannot go unnoticed.
            const double x = static_cast<double>((i * 7) % 101);
            ASSERT_EQ(moved->AddValore(c.base + i * 10, x), kAddValoreStored);
            ASSERT_EQ(plain->AddValore(c.base + delta + i * 10, x), kAddValoreStored);
        }
        moved->CloseStorage();
        plain->CloseStorage();
        const std::vector<Sample> appended = FileRecords<double>(movedPath);
        for (const auto& [from, to] : c.shifts)
            moved->ShiftTimes(from, to);
        // With a null path the call only reports that the storage is closed and leaves the shift
        // pending; the check below relies on the file being unchanged.
        EXPECT_FALSE(moved->GetStorageFileName(static_cast<std::wstring*>(nullptr)));
        EXPECT_EQ(FileRecords<double>(movedPath), appended) << "no record is rewritten by the shift";

        const uint64_t start = c.base + delta;
        // This lies 5 past the time of a record, the third from the end of the first window. The
        // 60 microseconds from here hold six records, two before the window change and four after
        // it.
        const uint64_t from = start + (kWindowRecords - 3) * 10 + 5; // across the window change
        // Puts the same reads to both channels and compares the answers. A failed ASSERT inside
        // leaves only the lambda, so the test goes on with the next step.
        const auto same = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(moved->GetNumSamples(), plain->GetNumSamples());
            EXPECT_EQ(moved->GetFirstTime(), plain->GetFirstTime());
            EXPECT_EQ(moved->GetLastTime(), plain->GetLastTime());
            EXPECT_EQ(ReadAll(*moved), ReadAll(*plain));
            std::vector<DataStreamSample<double>> a(n), b(n);
            ASSERT_EQ(moved->GetValori(a.data(), n), n);
            ASSERT_EQ(plain->GetValori(b.data(), n), n);
            for (uint64_t i = 0; i < n; ++i)
                ASSERT_TRUE(a[i].time == b[i].time && a[i].value == b[i].value) << i;
            EXPECT_EQ(moved->GetNumSamplesInWindow(from, from + 60), plain->GetNumSamplesInWindow(from, from + 60));
            double ta[8], va[8], tb[8], vb[8];
            ASSERT_EQ(moved->GetSamplesInWindow(from, from + 60, ta, va, 8), 6);
            ASSERT_EQ(plain->GetSamplesInWindow(from, from + 60, tb, vb, 8), 6);
            for (int i = 0; i < 6; ++i)
                EXPECT_TRUE(ta[i] == tb[i] && va[i] == vb[i]) << i;
            for (const bool stepwise : {false, true})
            {
                moved->SetStepwise(stepwise);
                plain->SetStepwise(stepwise);
                // Both reads ask for twelve entries, 48 / 4 and 84 / 7. Neither period matches the
                // record distance of 10, so entries fall between samples as well as on them, which
                // tests the interpolation with shifted times.
                DataStreamSample<double> ra[12], rb[12];
                double xa[12], xb[12];
                // From before the first sample (the first value) to past the window change.
                const uint64_t lo = start - 7;
                ASSERT_TRUE(moved->GetValoriOgni(4, lo, lo + 48, ra, 0, 12));
                ASSERT_TRUE(plain->GetValoriOgni(4, lo, lo + 48, rb, 0, 12));
                ASSERT_TRUE(moved->GetValoriOgni(7, from, from + 84, xa, 0, 12));
                ASSERT_TRUE(plain->GetValoriOgni(7, from, from + 84, xb, 0, 12));
                for (int i = 0; i < 12; ++i)
                {
                    EXPECT_TRUE(ra[i].time == rb[i].time && ra[i].value == rb[i].value) << stepwise << " " << i;
                    EXPECT_EQ(xa[i], xb[i]) << stepwise << " " << i;
                }
            }
            std::ostringstream spanA, spanB;
            moved->DumpMinMaxTimes(spanA);
            plain->DumpMinMaxTimes(spanB);
            EXPECT_EQ(spanA.str(), spanB.str());
        };
        same("pending shift");
        std::wstring path;
        moved->GetStorageFileName(&path);
        EXPECT_EQ(path, movedPath);
        EXPECT_EQ(FileRecords<double>(movedPath), FileRecords<double>(plainPath));
        same("shift written into the file");
    }
}

namespace
{
// StoreValore and AddValori as the channel's contract states them, on a plain vector: the last
// and previous record are forgotten when a record opens a new window of kWindowRecords.
struct ChannelModel
{
    bool filter = false;
    bool stat = false;
    std::vector<Sample> records;
    bool hasLast = false;
    bool hasPrevious = false;
    // The start values lie at the far ends, so the first record sets each bound. A channel without
    // records reports placeholders instead, which the test's check function accounts for.
    uint64_t first = std::numeric_limits<uint64_t>::max();
    uint64_t last = 0;
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    std::map<uint64_t, uint64_t> intervals;

    void Append(uint64_t t, float x)
    {
        // A size that is a multiple of the window means this record opens a new one. Afterwards it
        // counts as the last record but has none before it, so the second record of a window is
        // neither merged nor counted in the histogram.
        if (!records.empty() && records.size() % kWindowRecords == 0)
            hasLast = hasPrevious = false;
        records.push_back({t, x});
        hasPrevious = hasLast;
        hasLast = true;
        // Both comparisons are false for a NaN and for a zero of the other sign, so the bound then
        // keeps the value it had.
        high = x > high ? x : high;
        low = x < low ? x : low;
    }
    int Store(uint64_t t, float x)
    {
        // Counting comes first, before a sample can be refused, so a repeated time adds an
        // interval of 0. An earlier time is left out, since the unsigned difference would wrap.
        if (stat && hasLast && hasPrevious && t >= records.back().time)
            ++intervals[t - records.back().time];
        if (hasLast && t <= records.back().time)
            return kAddValoreRejected;
        // hasPrevious implies at least two records, so size() - 2 stays in range. A merge changes
        // the last record's time only; the value is the same and the bounds need no update.
        if (filter && hasPrevious && x == records.back().value && x == records[records.size() - 2].value)
        {
            records.back().time = t;
            // The maximum is needed because a block leaves the last time one step past its last
            // record. After a block at 1000, 1100 and 1200 that time is 1300; a sample at 1250 is
            // accepted and must not pull it back.
            last = std::max(last, t);
            return kAddValoreMerged;
        }
        Append(t, x);
        last = std::max(last, t);
        first = std::min(first, t);
        return kAddValoreStored;
    }
    // Unlike Store, a block is neither checked for order nor filtered nor counted in the
    // histogram. The caller has to start it after the last record to keep the times in order.
    void Block(uint64_t start, uint64_t step, uint32_t count, const float* values)
    {
        for (uint32_t i = 0; i < count; ++i)
            Append(start + i * step, values[i]);
        last = std::max(last, start + step * count);
        first = std::min(first, start);
    }
};
} // namespace

// A random mix of single samples, stored blocks and AddValori blocks goes to the model, to a
// channel sample by sample and to a channel block by block: codes, bounds, histogram and records
// agree after every operation, with every combination of the options, across the boundaries of
// the write-ahead runs (8192 records of a float channel) and of the windows, with merges and rejections right there.
TEST_F(ChannelTest, RandomAppendsMatchTheModelSampleBySampleAndBlockByBlock)
{
    // The two bits of opts are the two options: bit 0 the filter, bit 1 the histogram. The four
    // passes cover each combination.
    for (const int opts : {0, 1, 2, 3})
    {
        options_->filterSamples = (opts & 1) != 0;
        options_->statMisure = (opts & 2) != 0;
        SCOPED_TRACE(testing::Message() << "filter " << options_->filterSamples << " stat " << options_->statMisure);
        auto one = Make<float>(10 + 2 * opts, "one");
        auto block = Make<float>(11 + 2 * opts, "block");
        ChannelModel model;
        model.filter = options_->filterSamples;
        model.stat = options_->statMisure;
        // The seed is fixed for each pass, so a failure comes back on the next run. Taking the
        // remainder, and not a library distribution, keeps the sequence the same with other
        // standard libraries.
        std::mt19937_64 rng(1234 + opts);
        const auto pick = [&](uint64_t n) { return static_cast<uint64_t>(rng() % n); };
        float value = 0.0f;
        // Three draws in ten choose a new value and the rest repeat the old one, which gives the
        // filter runs to merge. One in 500 returns a NaN without replacing the held value; as it
        // equals nothing, it breaks a run.
        const auto nextValue = [&]() {
            if (pick(10) < 3) // runs of equal values, for the filter, and now and then a new extreme
                value = pick(1000) == 0 ? static_cast<float>(static_cast<int64_t>(rng() % 20001) - 10000)
                                        : static_cast<float>(pick(3));
            return pick(500) == 0 ? std::numeric_limits<float>::quiet_NaN() : value;
        };
        // Runs after every operation, so counting and reading the bounds must leave a filling
        // channel open for more. A NaN never gets into the bounds, so plain equality is enough
        // here.
        const auto check = [&](int op) {
            ASSERT_EQ(one->GetNumSamples(), model.records.size()) << "op " << op;
            ASSERT_EQ(block->GetNumSamples(), model.records.size()) << "op " << op;
            for (CParsedChannel<float>* ch : {one.get(), block.get()})
            {
                ASSERT_EQ(ch->GetFirstTime(), model.records.empty() ? 0 : model.first) << "op " << op;
                ASSERT_EQ(ch->GetLastTime(), model.records.empty() ? 1 : model.last) << "op " << op;
                ASSERT_EQ(ch->GetMinValueAsDouble(), model.records.empty() ? -1.0 : model.low) << "op " << op;
                ASSERT_EQ(ch->GetMaxValueAsDouble(), model.records.empty() ? 1.0 : model.high) << "op " << op;
                ASSERT_EQ(ch->GetIntervalHistogram(), model.intervals) << "op " << op;
            }
        };
        const auto lastTime = [&]() { return model.records.empty() ? uint64_t{0} : model.records.back().time; };
        std::vector<float> values;
        // The loop counts records, not operations, since rejected and merged samples add none.
        // Ending above 3 * 65536 means that three window changes are crossed under each setting.
        for (int op = 0; model.records.size() < 3 * kWindowRecords + 5000; ++op)
        {
            const uint64_t kind = pick(10);
            if (kind < 4) // single samples, some of them late
            {
                for (uint64_t n = 1 + pick(300); n-- > 0;)
                {
                    // One sample in twenty is at the last record's time or up to 2 before it and
                    // has to be refused. The test for more than 3 keeps the subtraction from
                    // wrapping at the start.
                    const uint64_t t =
                        pick(20) == 0 && lastTime() > 3 ? lastTime() - pick(3) : lastTime() + 1 + pick(100);
                    const float x = nextValue();
                    const int expected = model.Store(t, x);
                    ASSERT_EQ(one->StoreValore(t, x), expected) << "op " << op;
                    ASSERT_EQ(block->StoreValore(t, x), expected) << "op " << op;
                }
            }
            else if (kind < 9) // a stored block, often starting before the last record
            {
                // One block in eight has a step of 0, so at most its first sample can follow the
                // last record. The other steps are drawn half from 1 to 3 and half from 1 to 100.
                const uint64_t step = pick(8) == 0 ? 0 : 1 + pick(pick(2) == 0 ? 3 : 100);
                // A quarter of the blocks are drawn from up to 9000 samples, so that some are
                // longer than a run of 8192 records; the rest have at most 600.
                const uint32_t count = static_cast<uint32_t>(1 + pick(pick(4) == 0 ? 9000 : 600));
                const uint64_t back = pick(3) == 0 ? pick(step * 20 + 5) : 0;
                // A block may reach back by about 20 steps, which makes its first samples late and
                // the later ones valid. Limiting the reach to lastTime() + 1 keeps the start from
                // falling below 0.
                const uint64_t start = lastTime() + 1 + pick(50) - std::min(back, lastTime() + 1);
                values.resize(count);
                for (float& v : values)
                    v = nextValue();
                bool rejected = false;
                // Here the two channels part ways: one takes the samples singly, with each code
                // checked against the model, and block takes them in a single call after the loop.
                // Its code must sum up the single ones.
                for (uint32_t i = 0; i < count; ++i)
                {
                    const int expected = model.Store(start + i * step, values[i]);
                    ASSERT_EQ(one->StoreValore(start + i * step, values[i]), expected) << "op " << op << " " << i;
                    rejected = rejected || expected == kAddValoreRejected;
                }
                ASSERT_EQ(block->StoreValori(start, step, count, values.data()),
                          rejected ? kAddValoreRejected : kAddValoreStored)
                    << "op " << op;
            }
            else // an AddValori block, the same for all
            {
                const uint64_t step = 1 + pick(20);
                const uint32_t count = static_cast<uint32_t>(1 + pick(3000));
                // AddValori checks no order, so this block has to begin after the last record.
                const uint64_t start = lastTime() + 1 + pick(50);
                values.resize(count);
                for (float& v : values)
                    v = nextValue();
                model.Block(start, step, count, values.data());
                one->AddValori(start, step, count, values.data());
                block->AddValori(start, step, count, values.data());
            }
            check(op);
        }
        // Times at the end of the clock: a block that would wrap, one that just fits, one that
        // ends on the last time there is.
        for (const auto& [start, step, count] : {std::tuple<uint64_t, uint64_t, uint32_t>{UINT64_MAX - 45, 10, 7},
                                                 {UINT64_MAX - 4, 1, 4},
                                                 {UINT64_MAX - 1, 1, 2}})
        {
            // The three blocks build on each other. The first reaches UINT64_MAX - 5 with its
            // fifth sample, and the last two wrap to 4 and 14 and are refused. The second takes
            // the next four times, up to UINT64_MAX - 1. The third repeats that time, which is
            // refused, and then takes UINT64_MAX itself.
            values.assign(count, 1.0f);
            bool rejected = false;
            for (uint32_t i = 0; i < count; ++i)
            {
                const int expected = model.Store(start + i * step, values[i]);
                ASSERT_EQ(one->StoreValore(start + i * step, values[i]), expected) << i;
                rejected = rejected || expected == kAddValoreRejected;
            }
            ASSERT_EQ(block->StoreValori(start, step, count, values.data()),
                      rejected ? kAddValoreRejected : kAddValoreStored);
            check(-1);
        }

        // Read while still filling: every record, the last one too; then appending is over.
        const uint64_t n = model.records.size();
        for (CParsedChannel<float>* ch : {one.get(), block.get()})
        {
            std::vector<DataStreamSample<float>> got(n);
            ASSERT_EQ(ch->GetAllRecords(got.data(), n), n);
            for (uint64_t i = 0; i < n; ++i)
            {
                ASSERT_EQ(+got[i].time, model.records[i].time) << i;
                const float expected = static_cast<float>(model.records[i].value);
                ASSERT_TRUE(got[i].value == expected || (std::isnan(got[i].value) && std::isnan(expected))) << i;
            }
            // The last record already has this time, so an open channel would answer with a
            // rejection. The other code shows that the storage is checked before the order.
            EXPECT_EQ(ch->StoreValore(UINT64_MAX, 1.0f), kAddValoreNoStorage);
            ch->CloseStorage();
        }
        std::wstring pathOne, pathBlock;
        one->GetStorageFileName(&pathOne);
        block->GetStorageFileName(&pathBlock);
        const std::vector<Sample> fileOne = FileRecords<float>(pathOne);
        // The sizes are asserted before the loop below, which indexes both vectors by the model's
        // count.
        ASSERT_EQ(fileOne.size(), n);
        const std::vector<Sample> fileBlock = FileRecords<float>(pathBlock);
        ASSERT_EQ(fileBlock.size(), n);
        for (uint64_t i = 0; i < n; ++i)
        {
            ASSERT_EQ(fileOne[i].time, model.records[i].time) << i;
            ASSERT_EQ(fileBlock[i].time, model.records[i].time) << i;
            ASSERT_TRUE(fileOne[i].value == model.records[i].value || std::isnan(model.records[i].value)) << i;
            ASSERT_TRUE(fileBlock[i].value == model.records[i].value || std::isnan(model.records[i].value)) << i;
        }
    }
}

// Once filled, a channel holds no descriptor: its counts come from the append, and each read
// opens the file and closes it. A file gone since then reads short, never as a smaller channel.
TEST_F(ChannelTest, AnIdleChannelHoldsNoFileAndAMissingFileReadsShort)
{
    std::wstring path;
    auto ch = MakeClosedThree(path);
    // The count is static and not tied to one channel, so it would also show a file kept open by
    // some other object.
    EXPECT_EQ(MemoryMappedArray::FilesHeld(), 0u);
    EXPECT_EQ(ReadAll(*ch), (std::vector<Sample>{{10, 10}, {20, 20}, {30, 30}}));
    // Only the record at 10 lies in the window, and the read can stop at the one at 20. The count
    // of held files checked below must be back at 0 after such an early stop too.
    EXPECT_EQ(ch->GetNumSamplesInWindow(0, 15), 1u); // stops before the end of the file
    float held[2];
    EXPECT_TRUE(ch->GetValoriOgni(5, 10, 20, held, 0, 2));
    EXPECT_EQ(MemoryMappedArray::FilesHeld(), 0u);
    EXPECT_TRUE(ch->GetStorageFileName(&path));

    ASSERT_TRUE(std::filesystem::remove(std::filesystem::path(path)));
    EXPECT_EQ(ch->GetNumSamples(), 3u);
    EXPECT_EQ(ch->GetFirstTime(), 10u);
    double times[3], values[3];
    // A whole copy gives all the samples or none, so the lost file makes it answer 0 while the
    // count above is still 3.
    EXPECT_EQ(ch->GetSamples(times, values, 3), 0);
    DataStreamSample<float> records[3];
    EXPECT_EQ(ch->GetValori(records, 3), 0u);
}

// A window read that the backing file cannot give is a failure, never an empty window, and the
// channel keeps its count.
TEST_F(ChannelTest, AWindowReadCutShortByTheFileFails)
{
    struct Case
    {
        const char* what;
        uintmax_t keptBytes; // the file's new size; -1: removed
    };
    // The full file has 36 bytes, so 12 keep just the first record. The value -1 turns into the
    // largest uintmax_t, which serves as a mark for removal and not as a size.
    for (const Case c : {Case{"cut after one record", 12}, Case{"emptied", 0}, Case{"removed", uintmax_t(-1)}})
    {
        std::wstring path;
        auto ch = MakeClosedThree(path);
        const std::filesystem::path file(path);
        if (c.keptBytes == uintmax_t(-1))
            ASSERT_TRUE(std::filesystem::remove(file));
        else
            std::filesystem::resize_file(file, c.keptBytes);

        // In the first case the record at 10 can still be read, but a count of 1 would pass for a
        // complete answer, so the whole read fails.
        EXPECT_EQ(ch->GetNumSamplesInWindow(0, 100), ILmChannel::kWindowReadFailed) << c.what;
        // This window would hold only the record at 30, which is gone in all three cases. An
        // answer of 0 would look like a window without samples.
        EXPECT_EQ(ch->GetNumSamplesInWindow(25, 100), ILmChannel::kWindowReadFailed) << c.what;
        double times[3], values[3];
        EXPECT_EQ(ch->GetSamplesInWindow(0, 100, times, values, 3), ILmChannel::kWindowSamplesFailed) << c.what;
        // Asking only for the count, with null buffers, has to report the failure in the same way.
        EXPECT_EQ(ch->GetSamplesInWindow(0, 100, nullptr, nullptr, 0), ILmChannel::kWindowSamplesFailed) << c.what;
        EXPECT_EQ(ch->GetNumSamples(), 3u) << c.what;
    }
}
