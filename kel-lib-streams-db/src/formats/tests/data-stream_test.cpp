/*
 * Tests DataStream, a list of records with a time in microseconds and a value, together with the
 * free functions that search, interpolate, resample and merge such records. Building a stream from
 * an array computes its cached bounds; editing samples directly leaves them stale until
 * UpdateSampleBounds runs. Most tests build input with StreamOf, call one operation and compare
 * the output as plain lists through TimesOf and ValuesOf. Operations that write a stream are also
 * run with an input as the output, so they must finish reading before they overwrite.
 */
#include "kel-lib-streams-db/src/formats/DataStream.h"

#include "kel-lib-streams-db/src/formats/gps-sample.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

// Fields of the packed records are read as values (`+r.time`) before they reach the
// assertions, which take references.
namespace
{
// The default name and attributes are non-empty and non-zero, so a test can tell a field that was
// carried over from one that was cleared.
template <class T>
DataStream<T> StreamOf(std::initializer_list<std::pair<uint64_t, T>> records, const std::wstring& name = L"ch",
                       int32_t a = 7, int32_t b = 8)
{
    std::vector<DataStreamSample<T>> r;
    for (const auto& [t, v] : records)
        r.emplace_back(t, v);
    return DataStream<T>(r.data(), r.size(), name, a, b);
}

template <class T>
std::vector<uint64_t> TimesOf(const DataStream<T>& s)
{
    std::vector<uint64_t> t;
    for (const auto& r : s.samples)
    {
        const uint64_t time = r.time; // packed record: copy before binding a reference
        t.push_back(time);
    }
    return t;
}

// Comparing whole lists checks the number and order of the records along with their values.
template <class T>
std::vector<T> ValuesOf(const DataStream<T>& s)
{
    std::vector<T> v;
    for (const auto& r : s.samples)
    {
        const T value = r.value;
        v.push_back(value);
    }
    return v;
}

// Stands for a first time that was not computed yet; a real time replaces it because it is
// smaller.
constexpr uint64_t kAllOnes = std::numeric_limits<uint64_t>::max();
} // namespace

// The empty fixture runs the typed tests once per element type. Two of the types are unsigned, so
// expected values have to stay in a range that unsigned char can hold.
template <class T>
class DataStreamTyped : public ::testing::Test
{
};
using ElementTypes = ::testing::Types<unsigned char, float, double, uint64_t>;
TYPED_TEST_SUITE(DataStreamTyped, ElementTypes);

TYPED_TEST(DataStreamTyped, ConstructedClearedAndFilledStates)
{
    using T = TypeParam;
    DataStream<T> s;
    // A new stream has crossed bounds, with the first time above the last.
    EXPECT_EQ(s.firstTime, kAllOnes);
    EXPECT_EQ(s.lastTime, 0u);
    EXPECT_EQ(+s.minSample.time, kAllOnes);
    EXPECT_EQ(+s.minSample.value, std::numeric_limits<T>::max());
    EXPECT_EQ(+s.maxSample.time, 0u);
    // lowest() is needed here because min() is the smallest positive number for floating-point
    // types.
    EXPECT_EQ(+s.maxSample.value, std::numeric_limits<T>::lowest());
    // Updating a stream without records turns the crossed bounds into zeros, so "computed but
    // empty" differs from "not computed yet".
    s.UpdateSampleBounds();
    EXPECT_EQ(s.firstTime, 0u);
    EXPECT_EQ(+s.minSample.time, 0u);
    EXPECT_EQ(+s.minSample.value, T(0));
    EXPECT_EQ(+s.maxSample.value, T(0));

    // A null array or a zero count drops the name and attributes that were passed.
    const DataStreamSample<T> one(5, T(1));
    for (const DataStream<T>& e : {DataStream<T>(nullptr, 3, L"x", 1, 2), DataStream<T>(&one, 0, L"x", 1, 2)})
    {
        EXPECT_FALSE(e.HasSamples());
        EXPECT_TRUE(e.name.empty());
        EXPECT_EQ(e.firstAttribute, 0);
        EXPECT_EQ(e.secondAttribute, 0);
        EXPECT_EQ(e.firstTime, 0u);
        EXPECT_EQ(+e.maxSample.value, T(0));
    }
    const DataStream<T> named(L"speed", 3, 4);
    EXPECT_EQ(named.name, L"speed");
    EXPECT_EQ(named.secondAttribute, 4);
    // The constructor that takes just a name and attributes doesn't compute the bounds.
    EXPECT_EQ(named.firstTime, kAllOnes);

    // Both extremes occur twice. The first occurrence is kept, at 20 for the value 3 and at 40 for
    // the value 9, because an equal value doesn't replace the one found.
    DataStream<T> f = StreamOf<T>({{10, 5}, {20, 3}, {30, 3}, {40, 9}, {50, 9}});
    EXPECT_EQ(f.firstTime, 10u);
    EXPECT_EQ(f.lastTime, 50u);
    EXPECT_EQ(+f.minSample.time, 20u);
    EXPECT_EQ(+f.minSample.value, T(3));
    EXPECT_EQ(+f.maxSample.time, 40u);
    EXPECT_EQ(+f.maxSample.value, T(9));
    T lo, hi;
    f.GetMinMax(lo, hi);
    EXPECT_EQ(lo, T(3));
    EXPECT_EQ(hi, T(9));

    // Clear keeps the allocated storage, so refilling the stream up to the same size needs no new
    // allocation.
    const size_t capacity = f.samples.capacity();
    f.Clear();
    EXPECT_FALSE(f.HasSamples());
    EXPECT_EQ(f.samples.capacity(), capacity);
    EXPECT_TRUE(f.name.empty());
    EXPECT_EQ(f.firstAttribute, 0);
    EXPECT_EQ(f.lastTime, 0u);
    EXPECT_EQ(+f.minSample.time, 0u);

    // Resizing appends {0, 0} records.
    f.samples.resize(2);
    EXPECT_EQ(+f.samples[1].time, 0u);
    EXPECT_EQ(+f.samples[1].value, T(0));
}

TYPED_TEST(DataStreamTyped, MinMaxSearches)
{
    using T = TypeParam;
    const DataStream<T> s = StreamOf<T>({{10, 5}, {20, 3}, {30, 3}, {40, 9}, {50, 9}});
    DataStreamSample<T> mn, mx;
    // A first index after the last leaves the crossed start values, with time 0, in both outputs.
    s.FindMinMaxInRange(3, 0, mn, mx);
    EXPECT_EQ(+mn.time, 0u);
    EXPECT_EQ(+mn.value, std::numeric_limits<T>::max());
    EXPECT_EQ(+mx.value, std::numeric_limits<T>::lowest());
    // Both ends of the range count: the values 5, 3 and 3 give the minimum at 20 and the maximum
    // at 10.
    s.FindMinMaxInRange(0, 2, mn, mx);
    EXPECT_EQ(+mn.time, 20u);
    EXPECT_EQ(+mx.time, 10u);
    // A range past the end is cut at the end instead of reading beyond the records.
    s.FindMinMaxInRange(3, 100, mn, mx);
    EXPECT_EQ(+mn.time, 40u);
    EXPECT_EQ(+mx.time, 40u);
    s.FindMinMaxInRange(9, 1, mn, mx);
    EXPECT_EQ(+mn.time, 0u);

    T lo = T(1), hi = T(1);
    // A null array leaves the caller's values as they were, so lo is still 1.
    DataStream<T>::FindMinMaxValuesInArray(nullptr, 3, lo, hi);
    EXPECT_EQ(lo, T(1));
    DataStream<T>::FindMinMaxInArray(nullptr, 3, mn, mx);
    EXPECT_EQ(+mn.time, 0u);
    s.FindMinMaxValues(lo, hi);
    EXPECT_EQ(lo, T(3));
    EXPECT_EQ(hi, T(9));
}

TEST(DataStream, MinMaxKeepsTimeZeroForStartValues)
{
    // The minimum search starts at 255 and needs a smaller value, so 255 doesn't replace it and
    // the time stays 0. The maximum starts at 0, so the record at 10 does take its place.
    const DataStream<unsigned char> s = StreamOf<unsigned char>({{10, 255}, {20, 255}});
    EXPECT_EQ(+s.maxSample.time, 10u);
    EXPECT_EQ(+s.maxSample.value, 255);
    EXPECT_EQ(+s.minSample.time, 0u);
    EXPECT_EQ(+s.minSample.value, 255);
    // NaN never replaces a minimum or maximum.
    const DataStream<float> f = StreamOf<float>({{10, NAN}, {20, 2.0f}, {30, NAN}});
    // Comparisons with NaN are false, which leaves the record at 20 as both minimum and maximum.
    EXPECT_EQ(+f.minSample.time, 20u);
    EXPECT_EQ(+f.maxSample.time, 20u);
}

TEST(DataStream, CopiesAreDeepAndUnchanged)
{
    DataStream<double> s = StreamOf<double>({{10, 1}, {20, 2}}, L"a", 1, 2);
    // Bypasses the bounds on purpose: a copy that recomputed them would report a maximum of 99 and
    // a last time of 30.
    s.samples.emplace_back(30, 99.0); // bounds now stale; copies keep them as they are
    DataStream<double> c(s);
    EXPECT_EQ(c.samples.size(), 3u);
    EXPECT_EQ(+c.maxSample.value, 2.0);
    EXPECT_EQ(c.lastTime, 20u);
    c.samples[0].value = -5;
    EXPECT_EQ(+s.samples[0].value, 1.0);
    DataStream<double> d;
    d = s;
    EXPECT_EQ(d.name, L"a");
    EXPECT_EQ(d.secondAttribute, 2);
    // Going through a reference makes this a self-assignment that compilers don't warn about.
    // Clearing the target before copying would lose the records here.
    DataStream<double>& self = d;
    d = self;
    EXPECT_EQ(d.samples.size(), 3u);
    EXPECT_EQ(+d.samples[2].value, 99.0);
    EXPECT_EQ(d.name, L"a");
}

TEST(DataStream, RecordUtilities)
{
    EXPECT_EQ(MicrosToMillis(1999), 1u);
    EXPECT_EQ(MicrosToSeconds(1500000), 1.5);
    const auto a = MakeSample<float>(10, NAN);
    const auto b = MakeSample<float>(20, 1.0f);
    // With NaN on one side the comparison is true both ways round, so it gives no strict order for
    // such values. For equal integers it is false.
    EXPECT_TRUE(SampleLessByValue(a, b));
    EXPECT_TRUE(SampleLessByValue(b, a));
    EXPECT_TRUE(SampleLessByTime(a, b));
    EXPECT_FALSE(SampleTimeEqual(a, b));
    DataStreamSample<float> c;
    CopySample(c, b);
    EXPECT_EQ(+c.time, 20u);
    ClearSample(c);
    EXPECT_EQ(+c.time, 0u);
    EXPECT_EQ(+c.value, 0.0f);
    EXPECT_FALSE(SampleLessByValue(MakeSample<uint64_t>(1, 5), MakeSample<uint64_t>(1, 5)));
}

TEST(DataStream, TimeSpansAndInPlaceEdits)
{
    // The times are out of order on purpose. The span is taken from the first and last records, so
    // the huge time in the middle has no effect on it.
    DataStream<float> s = StreamOf<float>({{1499, 1}, {4294967296500ull, 2}, {2500, 3}});
    s.UpdateSampleBounds();
    uint64_t a, b;
    s.GetTimeSpanMs(a, b);
    // GetTimeSpanMs adds half a millisecond before it truncates, unlike MicrosToMillis, which just
    // truncates.
    EXPECT_EQ(a, 1u); // 1.499 + 0.5 truncated
    EXPECT_EQ(b, 3u); // the last record's 2.5 ms rounds up
    double sa, sb;
    s.GetTimeSpanSeconds(sa, sb);
    EXPECT_DOUBLE_EQ(sa, 0.001499);
    s.GetTimeSpan(a, b);
    EXPECT_EQ(b, 2500u);
    DataStream<float> big = StreamOf<float>({{1500, 1}, {4294967296500ull, 2}});
    big.GetTimeSpanMs(a, b);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 1u); // 4294967297 ms keeps its low 32 bits

    s.Reverse();
    EXPECT_EQ(+s.samples[0].time, 2500u);
    EXPECT_EQ(+s.samples[0].value, 3.0f);
    // Reversing moves the records and leaves the cached bounds alone, so the first time still
    // belongs to what is now the last record.
    EXPECT_EQ(s.firstTime, 1499u);
    s.ZeroValues();
    EXPECT_EQ(+s.samples[2].value, 0.0f);
    EXPECT_EQ(+s.samples[2].time, 1499u);
    // Zeroing the values keeps the times and doesn't refresh the maximum either; a caller that
    // needs it must call UpdateSampleBounds.
    EXPECT_EQ(+s.maxSample.value, 3.0f);
    s.ClearInfo();
    EXPECT_TRUE(s.name.empty());
    EXPECT_EQ(s.secondAttribute, 0);
    EXPECT_EQ(s.samples.size(), 3u);
}

TEST(DataStreamSearch, FindSampleIndex)
{
    const DataStream<double> s = StreamOf<double>({{10, 1}, {20, 2}, {30, 3}, {40, 4}});
    // The same cases run over three record layouts. The GPS records hold milliseconds while the
    // search takes microseconds, hence the factor of 1000 below.
    std::vector<SGpsRawSample> gps(4);
    // Records of 88 bytes with the time in their first 8. The filler makes a read from another
    // offset give a time that doesn't fit the cases.
    std::vector<unsigned char> rec88(4 * 88, 0xEE);
    for (size_t i = 0; i < 4; ++i)
    {
        std::memset(&gps[i], 0, sizeof gps[i]);
        gps[i].timeMs = uint32_t((i + 1) * 10);
        const uint64_t t = (i + 1) * 10;
        std::memcpy(rec88.data() + i * 88, &t, 8);
    }
    struct Case
    {
        uint64_t t;
        bool lower;
        uint64_t first, last, expected;
    };
    // The flag picks the record at or before the time when true, and the one at or after it when
    // false: 25 gives index 1 or 2. A range of 0 and 0 means the whole array; other ranges are
    // inclusive and the result stays inside them, so 15 in the range 2 to 3 gives 2. A range that
    // is reversed or reaches past the end gives 0.
    const Case cases[] = {{25, true, 0, 0, 1},  {25, false, 0, 0, 2}, {30, true, 0, 0, 2}, {5, false, 0, 0, 0},
                          {45, false, 0, 0, 3}, {25, true, 1, 0, 0},  {25, true, 1, 3, 1}, {35, true, 1, 2, 2},
                          {15, true, 2, 3, 2},  {25, true, 4, 0, 0},  {25, true, 2, 1, 0}, {25, true, 0, 4, 0},
                          {12, false, 1, 1, 1}};
    for (const Case& c : cases)
    {
        // A value that no case expects, so the check shows that the output is written even when
        // the range is refused.
        uint64_t out = 99;
        EXPECT_EQ(FindSampleIndex(s.samples.data(), 4, c.t, c.lower, out, c.first, c.last), c.expected)
            << c.t << " " << c.lower << " " << c.first << " " << c.last;
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(FindSampleIndexMs(gps.data(), 4, c.t * 1000, c.lower, out, c.first, c.last), c.expected) << c.t;
        EXPECT_EQ(FindSampleIndexRec88(rec88.data(), 4, c.t, c.lower, out, c.first, c.last), c.expected) << c.t;
    }
    uint64_t out = 99;
    EXPECT_EQ(FindSampleIndex<double>(nullptr, 4, 25, true, out, 0, 0), 0u);
    const DataStream<unsigned char> u = StreamOf<unsigned char>({{10, 1}, {20, 2}, {20, 3}, {20, 4}, {40, 5}});
    EXPECT_EQ(FindSampleIndex(u.samples.data(), 5, 30, false, out, 0, 0), 4u);
    // With three records at time 20, the search for the one at or after 15 lands on the first of
    // them.
    EXPECT_EQ(FindSampleIndex(u.samples.data(), 5, 15, false, out, 0, 0), 1u);
}

TEST(DataStreamSearch, IndexAtOrBeforeAndWindows)
{
    const DataStream<float> s = StreamOf<float>({{10, 1}, {20, 2}, {30, 3}, {40, 4}});
    EXPECT_EQ(s.IndexAtOrBefore(25), 1u);
    EXPECT_EQ(s.IndexAtOrBefore(30), 2u);
    // There is no record before 5, so the first index is returned. A caller can't take the result
    // as proof that the record is at or before the time.
    EXPECT_EQ(s.IndexAtOrBefore(5), 0u);
    EXPECT_EQ(s.IndexAtOrBefore(45), 3u);
    EXPECT_EQ(DataStream<float>().IndexAtOrBefore(45), 0u);
    EXPECT_EQ(StreamOf<float>({{10, 1}}).IndexAtOrBefore(5), 0u);

    std::vector<SGpsRawSample> gps(4);
    for (size_t i = 0; i < 4; ++i)
    {
        std::memset(&gps[i], 0, sizeof gps[i]);
        gps[i].timeMs = uint32_t((i + 1) * 10);
    }
    struct Case
    {
        uint64_t from, to, first, last;
    };
    // Both indices are inclusive. A gap between records gives crossed indices, as 21 to 29 gives 2
    // and 1. A window wholly outside gives the nearest record twice, so equal indices don't prove
    // that the record is inside.
    const Case cases[] = {{15, 35, 1, 2}, {21, 29, 2, 1}, {50, 60, 3, 3}, {0, 5, 0, 0}, {10, 40, 0, 3}, {20, 30, 1, 2}};
    for (const Case& c : cases)
    {
        uint64_t first = 99, last = 99;
        FindSampleWindow(s.samples.data(), 4, c.from, c.to, first, last);
        EXPECT_EQ(first, c.first) << c.from << "-" << c.to;
        EXPECT_EQ(last, c.last) << c.from << "-" << c.to;
        FindSampleWindowMs(gps.data(), 4, c.from * 1000, c.to * 1000, first, last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
    uint64_t first = 99, last = 99;
    FindSampleWindow(s.samples.data(), 1, 0, 100, first, last);
    // Both indices are unsigned, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(first + last, 0u);
    first = last = 99;
    FindSampleWindow<float>(nullptr, 4, 0, 100, first, last);
    EXPECT_EQ(first + last, 0u);
}

TEST(DataStreamSearch, SampleValueAt)
{
    // A buffer with a zero tail is read without interpolation.
    const DataStream<float> buffer = StreamOf<float>({{10, 1}, {20, 2}, {0, 7}, {0, 7}});
    EXPECT_EQ(buffer.ValueAt(15, true), 1.0f);
    EXPECT_EQ(buffer.ValueAt(25, true), 2.0f);
    EXPECT_EQ(buffer.ValueAt(5, true), 1.0f);

    const DataStream<float> f = StreamOf<float>({{10, 1.0f}, {20, 2.0f}});
    EXPECT_EQ(f.ValueAt(15, true), 1.5f);
    EXPECT_EQ(f.ValueAt(15, false), 1.0f);
    EXPECT_EQ(f.ValueAt(0, true), 1.0f);
    // Times outside the records take the value of the nearest end; there is no extrapolation.
    EXPECT_EQ(f.ValueAt(99, true), 2.0f);
    EXPECT_EQ(DataStream<float>().ValueAt(15, true), 0.0f);

    const DataStream<double> d = StreamOf<double>({{0, 0}, {1000, 10}, {3000, -10}});
    // The slope after 1000 is -20 over 2000 microseconds, so 1500 later the value is 10 - 15 = -5.
    EXPECT_DOUBLE_EQ(d.ValueAt(2500, true), -5);
    EXPECT_DOUBLE_EQ(d.ValueAt(1000, true), 10);

    // Integer slopes are held in the element type: 19.9 becomes 19.
    EXPECT_EQ(StreamOf<unsigned char>({{10, 1}, {20, 200}}).ValueAt(15, true), 96);
    // A falling unsigned char slope wraps through int64 (-19 becomes 237): 200 + 237 x 5 keeps its
    // low 8 bits, which is 200 - 95.
    EXPECT_EQ(StreamOf<unsigned char>({{10, 200}, {20, 1}}).ValueAt(15, true), 105);
    // Below one unit per microsecond an integer stream holds the earlier value.
    EXPECT_EQ(StreamOf<unsigned char>({{0, 1}, {1000, 2}}).ValueAt(500, true), 1);
    // A falling unsigned 64-bit slope is clamped at 0: the earlier value is held.
    EXPECT_EQ(StreamOf<uint64_t>({{10, 200}, {20, 1}}).ValueAt(15, true), 200u);
    // The slope is a whole 100 per microsecond, so nothing is lost to the element type: 1000 + 4 x
    // 100.
    EXPECT_EQ(StreamOf<uint64_t>({{0, 1000}, {10, 2000}}).ValueAt(4, true), 1400u);
    const uint64_t big = 1ull << 62;
    EXPECT_EQ(StreamOf<uint64_t>({{0, big}, {2, big + 4096}}).ValueAt(1, true), big + 2048);
}

TEST(DataStreamSearch, InterpolateSample)
{
    DataStreamSample<uint64_t> u;
    // InterpolateSample rounds the change to the nearest whole number and copes with falling
    // unsigned values, where ValueAt works with a slope held in the element type.
    InterpolateSample(u, MakeSample<uint64_t>(0, 10), MakeSample<uint64_t>(10, 0), 5);
    EXPECT_EQ(+u.time, 5u);
    EXPECT_EQ(+u.value, 5u);
    InterpolateSample(u, MakeSample<uint64_t>(0, 10), MakeSample<uint64_t>(4, 0), 1);
    EXPECT_EQ(+u.value, 7u); // -2.5 rounds away from zero
    InterpolateSample(u, MakeSample<uint64_t>(0, 0), MakeSample<uint64_t>(2, ~0ull), 1);
    // Half of the largest 64-bit value is 2^63 - 0.5, which rounds up to 2^63.
    EXPECT_EQ(+u.value, 1ull << 63);

    DataStreamSample<unsigned char> c;
    InterpolateSample(c, MakeSample<unsigned char>(0, 0), MakeSample<unsigned char>(4, 1), 2);
    EXPECT_EQ(+c.value, 1);
    // The two records may be passed in either order of time; the result is the same 1.
    InterpolateSample(c, MakeSample<unsigned char>(4, 1), MakeSample<unsigned char>(0, 0), 2);
    EXPECT_EQ(+c.value, 1);
    // Equal times leave no slope to work with: different values give 0, and equal values give that
    // value.
    InterpolateSample(c, MakeSample<unsigned char>(4, 1), MakeSample<unsigned char>(4, 9), 4);
    EXPECT_EQ(+c.value, 0);
    EXPECT_EQ(+c.time, 4u);
    InterpolateSample(c, MakeSample<unsigned char>(4, 9), MakeSample<unsigned char>(4, 9), 4);
    EXPECT_EQ(+c.value, 9);

    DataStreamSample<float> f;
    InterpolateSample(f, MakeSample<float>(10, 1), MakeSample<float>(20, 3), 12);
    EXPECT_FLOAT_EQ(+f.value, 1.4f);
    InterpolateSample(f, MakeSample<float>(10, 1), MakeSample<float>(20, 3), 30);
    // Past either end the nearer record's value is used, but the output carries the time that was
    // asked for.
    EXPECT_EQ(+f.value, 3.0f);
    EXPECT_EQ(+f.time, 30u);
    InterpolateSample(f, MakeSample<float>(10, 1), MakeSample<float>(20, 3), 5);
    EXPECT_EQ(+f.value, 1.0f);
    InterpolateSample(f, MakeSample<float>(10, 1), MakeSample<float>(20, 3), 20);
    EXPECT_EQ(+f.value, 3.0f);

    DataStreamSample<double> d;
    InterpolateSample(d, MakeSample<double>(10, 1), MakeSample<double>(20, -1), 15);
    EXPECT_DOUBLE_EQ(+d.value, 0);
}

TEST(DataStreamSearch, FindTimeAtValue)
{
    const DataStream<float> s = StreamOf<float>({{0, 0}, {1000000, 10}, {2000000, 20}, {3000000, 20}});
    struct Case
    {
        float x;
        uint64_t first, last, expected;
    };
    // The inverse of a value lookup: 15 lies halfway between 10 and 20, so its time is 1500000.
    // Beyond the range the last segment is extended, which puts 25 at 2500000. A flat segment
    // gives its start, and a range of one record away from index 0 gives that record's time. A
    // reversed range, one past the end and a negative time all give 0.
    const Case cases[] = {{15, 0, 2, 1500000}, {10, 0, 2, 1000000}, {25, 0, 2, 2500000},
                          {5, 0, 0, 500000},   {20, 2, 3, 2000000}, {7, 1, 1, 1000000},
                          {7, 2, 1, 0},        {7, 0, 9, 0},        {-5, 0, 2, 0}};
    for (const Case& c : cases)
    {
        uint64_t out = 99;
        EXPECT_EQ(FindTimeAtValue(s.samples.data(), 4, c.x, out, c.first, c.last), c.expected)
            << c.x << " " << c.first << " " << c.last;
        EXPECT_EQ(out, c.expected);
    }
    // Extrapolating below the first record time gives 0 rather than an undefined conversion.
    const DataStream<float> later = StreamOf<float>({{1000000, 10}, {2000000, 20}});
    uint64_t out = 99;
    // The slope is 10 per second, so 5 lies half a second before the first record. For -100 the
    // time would be negative.
    EXPECT_EQ(FindTimeAtValue(later.samples.data(), 2, 5.0f, out, 0, 0), 500000u);
    EXPECT_EQ(FindTimeAtValue(later.samples.data(), 2, -100.0f, out, 0, 0), 0u);
}

TEST(DataStreamResample, FixedPeriodWalk)
{
    const DataStream<double> s = StreamOf<double>({{0, 0}, {10000, 10}}, L"v", 3, 4);
    DataStream<double> out;
    // The period of 3 ms steps by 3000. Since 9000 is still short of the end, one more point
    // follows at 12000, where the last value is held.
    s.Resample(out, 3, 0, 10000, true);
    EXPECT_EQ(TimesOf(out), (std::vector<uint64_t>{0, 3000, 6000, 9000, 12000}));
    EXPECT_EQ(ValuesOf(out), (std::vector<double>{0, 3, 6, 9, 10}));
    EXPECT_EQ(out.name, L"v");
    EXPECT_EQ(out.firstAttribute, 3);
    EXPECT_EQ(out.secondAttribute, 4);
    EXPECT_EQ(out.lastTime, 12000u);
    EXPECT_EQ(+out.maxSample.value, 10);

    const DataStream<double> s2 = StreamOf<double>({{0, 1}, {6000, 2}});
    s2.Resample(out, 3, 0, 9003, false);
    EXPECT_EQ(TimesOf(out), (std::vector<uint64_t>{0, 3000, 6000, 9000, 12000}));
    // Without interpolation a point takes the value of the latest record at or before it, so 3000
    // still has 1 and 6000 already has 2.
    EXPECT_EQ(ValuesOf(out), (std::vector<double>{1, 1, 2, 2, 2}));

    // `to` before the last record: the walk still runs up to just before it.
    s.Resample(out, 3, 0, 3000, true);
    EXPECT_EQ(TimesOf(out), (std::vector<uint64_t>{0, 3000, 6000, 9000}));
    // Starting before the first record holds the first value; after the last, only the last.
    const DataStream<float> f = StreamOf<float>({{5000, 1}, {7000, 3}});
    DataStream<float> fo;
    f.Resample(fo, 1, 3000, 8000, true);
    EXPECT_EQ(TimesOf(fo), (std::vector<uint64_t>{3000, 4000, 5000, 6000, 7000, 8000}));
    // The value is 1 up to the first record, halfway at 6000, and 3 from the last record on.
    EXPECT_EQ(ValuesOf(fo), (std::vector<float>{1, 1, 1, 2, 3, 3}));
    f.Resample(fo, 1, 9000, 10000, true);
    EXPECT_EQ(TimesOf(fo), (std::vector<uint64_t>{9000, 10000}));
    EXPECT_EQ(ValuesOf(fo), (std::vector<float>{3, 3}));

    // The output's own name and attributes win where they are set.
    DataStream<double> named(L"mine", 9, 0);
    s.Resample(named, 3, 0, 10000, true);
    EXPECT_EQ(named.name, L"v"); // Resample clears out first
    EXPECT_EQ(named.firstAttribute, 3);
}

TEST(DataStreamResample, DegenerateCallsCopy)
{
    DataStream<double> one = StreamOf<double>({{5, 1}});
    one.samples.emplace_back(9, 2.0); // stale bounds travel with the copy
    DataStream<double> single = StreamOf<double>({{5, 1}}, L"one", 1, 1);
    DataStream<double> out;
    // A stream with a single record has nothing to interpolate and is copied, whatever the period.
    single.Resample(out, 100, 0, 1000, true);
    EXPECT_EQ(out.samples.size(), 1u);
    EXPECT_EQ(out.name, L"one");
    const DataStream<double> s = StreamOf<double>({{0, 0}, {10000, 10}});
    // A period of 0, and a start after the end in the next call, also fall back to a plain copy.
    s.Resample(out, 0, 0, 1000, true);
    EXPECT_EQ(TimesOf(out), (std::vector<uint64_t>{0, 10000}));
    s.Resample(out, 3, 5000, 1000, true);
    EXPECT_EQ(TimesOf(out), (std::vector<uint64_t>{0, 10000}));
    one.ResampleWhole(out, 0, true);
    EXPECT_EQ(out.samples.size(), 2u);
    // The last time is still 5 although the second record is at 9: the copy takes over the cached
    // bounds instead of computing them.
    EXPECT_EQ(out.lastTime, 5u);

    s.ResampleWhole(out, 4, false);
    EXPECT_EQ(TimesOf(out), (std::vector<uint64_t>{0, 4000, 8000, 12000}));
    // The points at 4000 and 8000 hold the first value, and only the one at 12000 lies past the
    // record with 10.
    EXPECT_EQ(ValuesOf(out), (std::vector<double>{0, 0, 0, 10}));
    // The overload with the period first takes no flag and interpolates.
    s.ResampleWhole(4, out);
    EXPECT_EQ(ValuesOf(out), (std::vector<double>{0, 4, 8, 10}));
}

TEST(DataStreamResample, IntoItselfAndNearTheLargestTime)
{
    DataStream<double> s = StreamOf<double>({{0, 0}, {10000, 10}});
    // Clearing the output first would wipe out the input here, so the result has to be built
    // separately.
    s.Resample(s, 5, 0, 10000, true);
    EXPECT_EQ(TimesOf(s), (std::vector<uint64_t>{0, 5000, 10000}));
    EXPECT_EQ(ValuesOf(s), (std::vector<double>{0, 5, 10}));

    // A grid that would pass the largest time ends there instead of wrapping round.
    const uint64_t top = kAllOnes - 1500;
    const DataStream<double> high = StreamOf<double>({{top - 2000, 1}, {top, 2}});
    DataStream<double> out;
    high.Resample(out, 1, top - 2000, kAllOnes - 10, true);
    // The last point is 500 below the largest time, so another step of 1000 would overflow. The
    // walk stops there although the requested end is still ahead.
    EXPECT_EQ(TimesOf(out), (std::vector<uint64_t>{top - 2000, top - 1000, top, top + 1000}));
}

TEST(DataStreamResample, SplineResampling)
{
    // Collinear knots: the natural spline is the line itself.
    const DataStream<float> s = StreamOf<float>({{1000, 1}, {3000, 3}, {4000, 4}, {8000, 8}}, L"s", 2, 0);
    DataStream<float> out;
    s.ResampleSpline(out, 1, 0, 8500);
    // The requested range of 0 to 8500 is cut to the knots; the spline isn't continued beyond
    // them.
    EXPECT_EQ(TimesOf(out), (std::vector<uint64_t>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}));
    const std::vector<float> v = ValuesOf(out);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_NEAR(v[i], float(i + 1), 1e-5) << i;
    EXPECT_EQ(out.name, L"s");
    // On curved data the spline passes through the knots.
    const DataStream<float> c = StreamOf<float>({{0, 0}, {1000000, 1}, {2000000, 0}});
    c.ResampleSpline(out, 500, 0, 2000000);
    // The second derivative is 0 at both ends and -3 at the middle knot, which gives 0.75 - 0.0625
    // = 0.6875 halfway. Straight lines would give 0.5.
    EXPECT_EQ(ValuesOf(out), (std::vector<float>{0, 0.6875f, 1, 0.6875f, 0}));

    // A period of 0 copies the records, and an empty source clears the output together with its
    // name.
    s.ResampleSpline(out, 0, 0, 8500);
    EXPECT_EQ(out.samples.size(), 4u);
    EXPECT_EQ(out.name, L"s");
    EXPECT_EQ(+out.maxSample.value, 8.0f);
    DataStream<float>().ResampleSpline(out, 1, 0, 10);
    EXPECT_FALSE(out.HasSamples());
    EXPECT_TRUE(out.name.empty());
}

TEST(DataStreamResample, ResampleAtTimesOf)
{
    const DataStream<double> axis = StreamOf<double>({{0, 0}, {5, 0}, {10, 0}}, L"axis", 1, 1);
    const DataStream<double> source = StreamOf<double>({{0, 0}, {10, 10}}, L"src", 5, 6);
    DataStream<double> out;
    // The stream the call is made on supplies just the times. Values, name and attributes come
    // from the source.
    axis.ResampleAtTimesOf(source, out, true);
    EXPECT_EQ(TimesOf(out), (std::vector<uint64_t>{0, 5, 10}));
    EXPECT_EQ(ValuesOf(out), (std::vector<double>{0, 5, 10}));
    EXPECT_EQ(out.name, L"src");
    EXPECT_EQ(out.firstAttribute, 5);
    axis.ResampleAtTimesOf(source, out, false);
    EXPECT_EQ(ValuesOf(out), (std::vector<double>{0, 0, 10}));

    // Source values before, between and after; repeated axis times each get a record.
    const DataStream<double> wide = StreamOf<double>({{2, 0}, {6, 0}, {6, 0}, {20, 0}});
    const DataStream<double> src2 = StreamOf<double>({{4, 4}, {8, 8}, {12, 0}});
    wide.ResampleAtTimesOf(src2, out, true);
    EXPECT_EQ(TimesOf(out), (std::vector<uint64_t>{2, 6, 6, 20}));
    // Time 2 is before the source and takes its first value, 6 lies halfway between 4 and 8, and
    // 20 is past the end and takes the last value.
    EXPECT_EQ(ValuesOf(out), (std::vector<double>{4, 6, 6, 0}));

    // Without records on either side there is nothing to compute, and the output is left empty
    // with zero bounds.
    axis.ResampleAtTimesOf(DataStream<double>(), out, true);
    EXPECT_FALSE(out.HasSamples());
    EXPECT_EQ(out.firstTime, 0u);
    DataStream<double>().ResampleAtTimesOf(source, out, true);
    EXPECT_FALSE(out.HasSamples());

    // Into one of its inputs.
    DataStream<double> self = axis;
    // First the time axis and then the source doubles as the output, so neither may be overwritten
    // while it is still being read.
    self.ResampleAtTimesOf(source, self, true);
    EXPECT_EQ(ValuesOf(self), (std::vector<double>{0, 5, 10}));
    DataStream<double> src = source;
    axis.ResampleAtTimesOf(src, src, true);
    EXPECT_EQ(ValuesOf(src), (std::vector<double>{0, 5, 10}));
}

TEST(DataStreamResample, MergeTimeAxes)
{
    const DataStream<double> a = StreamOf<double>({{1, 0}, {4, 0}, {5, 0}, {5, 0}, {9, 0}, {15, 0}});
    const DataStream<double> b = StreamOf<double>({{4, 40}, {8, 80}, {10, 100}});
    DataStream<double> out(L"keep", 1, 2);
    MergeTimeAxes(a.samples.data(), a.samples.size(), b.samples.data(), b.samples.size(), out, true);
    // The result has the times of both inputs in order, with each time once: 4 occurs in both
    // inputs and 5 twice in the first.
    EXPECT_EQ(TimesOf(out), (std::vector<uint64_t>{1, 4, 5, 8, 9, 10, 15}));
    // Values come from the second input alone: 40 before its first record, 50 at time 5 on the way
    // from 40 to 80, and 100 after its last.
    EXPECT_EQ(ValuesOf(out), (std::vector<double>{40, 40, 50, 80, 90, 100, 100}));
    EXPECT_EQ(out.name, L"keep");
    MergeTimeAxes(a.samples.data(), a.samples.size(), b.samples.data(), b.samples.size(), out, false);
    EXPECT_EQ(ValuesOf(out), (std::vector<double>{40, 40, 40, 80, 80, 100, 100}));

    const DataStream<double> single = StreamOf<double>({{5, 7}});
    MergeTimeAxes(a.samples.data(), a.samples.size(), single.samples.data(), 1, out, true);
    EXPECT_EQ(TimesOf(out), (std::vector<uint64_t>{1, 4, 5, 9, 15}));
    // With one record in the second input, its value fills the whole axis.
    EXPECT_EQ(ValuesOf(out), (std::vector<double>{7, 7, 7, 7, 7}));

    MergeTimeAxes(nullptr, 0, b.samples.data(), b.samples.size(), out, true);
    // A null first input adds no times. A null second input leaves no values to take, so the
    // output is emptied even though its count says 3.
    EXPECT_EQ(TimesOf(out), (std::vector<uint64_t>{4, 8, 10}));
    MergeTimeAxes(a.samples.data(), a.samples.size(), nullptr, 3, out, true);
    EXPECT_FALSE(out.HasSamples());

    // Inputs held in the output itself are read before it is rewritten.
    DataStream<double> both = b;
    MergeTimeAxes(a.samples.data(), a.samples.size(), both.samples.data(), both.samples.size(), both, true);
    EXPECT_EQ(TimesOf(both), (std::vector<uint64_t>{1, 4, 5, 8, 9, 10, 15}));

    DataStream<double> merged;
    a.MergeOnTimesOf(b, merged, true);
    EXPECT_EQ(merged.samples.size(), 7u);
    EXPECT_EQ(merged.name, L"ch");
    // Unlike the name kept in the direct call above, the member function fills in the name, and
    // the bounds match the merged records.
    EXPECT_EQ(merged.lastTime, 15u);
    DataStream<double> untouched = StreamOf<double>({{1, 1}});
    // If either stream is empty the output keeps its contents, where ResampleAtTimesOf would have
    // cleared it.
    a.MergeOnTimesOf(DataStream<double>(), untouched, true);
    DataStream<double>().MergeOnTimesOf(b, untouched, true);
    EXPECT_EQ(untouched.samples.size(), 1u);
}

TEST(DataStreamResample, InheritInfo)
{
    DataStream<float> out(L"own", 0, 5);
    DataStream<float>::InheritInfo(out, L"other", 3, 4);
    // The name goes along with the first attribute: that is 0 here, so both are replaced although
    // a name was set. In the second stream it is 1 and both stay. The second attribute is decided
    // by itself, and a 0 is filled in.
    EXPECT_EQ(out.name, L"other");
    EXPECT_EQ(out.firstAttribute, 3);
    EXPECT_EQ(out.secondAttribute, 5);
    DataStream<float> set(L"own", 1, 0);
    DataStream<float>::InheritInfo(set, L"other", 3, 4);
    EXPECT_EQ(set.name, L"own");
    EXPECT_EQ(set.firstAttribute, 1);
    EXPECT_EQ(set.secondAttribute, 4);
}
