/*
 * Exercises DataStreamSlice, a window onto a DataStream that stores a pointer to the stream, a
 * first index, a count and the window's extremes. Bind chooses the records and caches the
 * extremes; checked access, lookup, copying and resampling then read through the pointer, so the
 * stream must outlive the slice. Changing the stream's records doesn't update a bound slice.
 * Refused, empty and unbound windows each have a defined result, which the tests pin down along
 * with the normal case.
 */
#include "kel-lib-streams-db/src/formats/DataStreamSlice.h"

#include "tests/support/temp-dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

// Fields of the packed records are read as values (`+r.time`) before they reach the
// assertions, which take references.
namespace
{
// The array constructor also computes the time and value bounds, which MakeSlice needs, so streams
// built here can be sliced at once.
template <class T>
DataStream<T> StreamOf(std::initializer_list<std::pair<uint64_t, T>> records, const std::wstring& name = L"ch",
                       int32_t a = 7, int32_t b = 8)
{
    std::vector<DataStreamSample<T>> r;
    for (const auto& [t, v] : records)
        r.emplace_back(t, v);
    return DataStream<T>(r.data(), r.size(), name, a, b);
}

// The values dip at 20 before they rise, so the minimum isn't at the first record and the pair 10
// to 20 serves as a falling segment.
DataStream<float> Tens() { return StreamOf<float>({{10, 4}, {20, 2}, {30, 6}, {40, 8}}); }

std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}
} // namespace

TEST(DataStreamSlice, UnboundDefaults)
{
    const DataStreamSlice<unsigned char> u;
    EXPECT_EQ(u.stream, nullptr);
    // The extremes start out crossed, minimum at the type's largest value and maximum at its
    // lowest, so that a first real value can replace both.
    EXPECT_EQ(+u.minSample.value, 255);
    EXPECT_EQ(+u.maxSample.value, 0);
    const DataStreamSlice<double> d;
    EXPECT_EQ(+d.minSample.value, std::numeric_limits<double>::max());
    EXPECT_EQ(+d.maxSample.value, -std::numeric_limits<double>::max());
    EXPECT_FALSE(d.IsValid());
    EXPECT_EQ(d.FirstSample(), nullptr);
    EXPECT_EQ(d.EndSample(), nullptr);
    EXPECT_TRUE(d.GetName().empty());
    // With no stream to read, both lookups give zero.
    EXPECT_EQ(d.ValueAt(5, true), 0.0);
    EXPECT_EQ(d.StreamValueAt(5, true), 0.0);
}

TEST(DataStreamSlice, BindWindows)
{
    const DataStream<float> s = Tens();
    DataStreamSlice<float> slice;
    slice.Bind(s, 15, 35);
    EXPECT_EQ(slice.stream, &s);
    // The window 15 to 35 takes in the records at 20 and 30, hence index 1 and count 2. The times
    // asked for are stored as given, not moved to the records.
    EXPECT_EQ(slice.firstIndex, 1u);
    EXPECT_EQ(slice.count, 2u);
    EXPECT_EQ(+slice.minSample.time, 20u);
    EXPECT_EQ(+slice.minSample.value, 2.0f);
    EXPECT_EQ(+slice.maxSample.time, 30u);
    EXPECT_EQ(+slice.maxSample.value, 6.0f);
    EXPECT_EQ(slice.windowStart, 15u);
    EXPECT_EQ(slice.windowEnd, 35u);
    EXPECT_TRUE(slice.IsValid());
    EXPECT_EQ(slice.FirstSample(), s.samples.data() + 1);
    // One past the last record of the window: index 1 plus count 2.
    EXPECT_EQ(slice.EndSample(), s.samples.data() + 3);
    EXPECT_EQ(slice.GetName(), L"ch");

    // Nothing inside: min and max from the interpolated values at the window ends.
    slice.Bind(s, 21, 29);
    EXPECT_EQ(slice.count, 0u);
    EXPECT_EQ(+slice.minSample.time, 21u);
    // Between 2 at time 20 and 6 at time 30 the value grows by 0.4 per microsecond: 2.4 at time 21
    // and 5.6 at time 29.
    EXPECT_FLOAT_EQ(+slice.minSample.value, 2.4f);
    EXPECT_EQ(+slice.maxSample.time, 29u);
    EXPECT_FLOAT_EQ(+slice.maxSample.value, 5.6f);
    EXPECT_FALSE(slice.IsValid());
    EXPECT_EQ(slice.FirstSample(), nullptr);
    // Falling values: the smaller one still goes with the window start.
    slice.Bind(s, 11, 19);
    EXPECT_EQ(+slice.minSample.time, 11u);
    // Here 2.2 is really the value at 19 and 3.8 the one at 11. With no records inside, the times
    // of the extremes are just the window ends.
    EXPECT_FLOAT_EQ(+slice.minSample.value, 2.2f);
    EXPECT_EQ(+slice.maxSample.time, 19u);
    EXPECT_FLOAT_EQ(+slice.maxSample.value, 3.8f);

    // A single record inside counts as none.
    slice.Bind(s, 15, 25);
    EXPECT_EQ(slice.count, 0u);

    // A refused Bind keeps the previous binding.
    slice.Bind(s, 15, 35);
    const DataStream<float> empty;
    // Equal start and end times are refused, and so is a stream without records; neither call
    // touches the stored window.
    slice.Bind(s, 30, 30);
    EXPECT_EQ(slice.count, 2u);
    EXPECT_EQ(slice.windowStart, 15u);
    slice.Bind(empty, 0, 100);
    EXPECT_EQ(slice.stream, &s);
    EXPECT_EQ(slice.count, 2u);

    // Takes in the last record too, unlike SeekWindow further down.
    slice.BindWhole(s);
    EXPECT_EQ(slice.firstIndex, 0u);
    EXPECT_EQ(slice.count, 4u);
    EXPECT_EQ(+slice.maxSample.value, 8.0f);
}

TEST(DataStreamSlice, MakeSliceNeedsComputedBounds)
{
    DataStream<double> fresh;
    // Appending straight to samples bypasses the bounds, so the first time is still later than the
    // last and no window can be formed.
    fresh.samples.emplace_back(10, 1.0);
    fresh.samples.emplace_back(20, 2.0); // bounds never computed: first time all ones
    DataStreamSlice<double> slice = MakeDoubleSlice(fresh);
    EXPECT_EQ(slice.stream, nullptr);
    // A refused MakeSlice gives zero extremes, not the crossed start values of a default slice.
    EXPECT_EQ(+slice.minSample.value, 0.0);
    EXPECT_EQ(+slice.maxSample.value, 0.0);
    // One record isn't enough either, even with its bounds computed.
    const DataStream<double> single = StreamOf<double>({{10, 1}});
    slice = MakeSlice(single);
    EXPECT_EQ(slice.stream, nullptr);
    fresh.UpdateSampleBounds();
    slice = MakeDoubleSlice(fresh);
    EXPECT_EQ(slice.count, 2u);
    EXPECT_EQ(+slice.maxSample.value, 2.0);
}

TEST(DataStreamSlice, SeekWindow)
{
    const DataStream<float> s = Tens();
    DataStreamSlice<float> slice;
    slice.Bind(s, 0, 50);
    // The end index is excluded: 15 leads to index 1 and 100 is held at index 3, so the count is 3
    // - 1 = 2. For 20 to 30 it is 2 - 1 = 1, which leaves out the record at 30.
    slice.SeekWindow(15, 100);
    EXPECT_EQ(slice.firstIndex, 1u);
    EXPECT_EQ(slice.count, 2u); // the last record is never included
    // The window times still come from Bind, while the extremes are worked out again for the new
    // records.
    EXPECT_EQ(slice.windowStart, 0u);
    EXPECT_EQ(+slice.maxSample.value, 6.0f);
    slice.SeekWindow(20, 30);
    EXPECT_EQ(slice.firstIndex, 1u);
    EXPECT_EQ(slice.count, 1u);
    slice.SeekWindow(0, 5);
    EXPECT_EQ(slice.count, 0u);
    // `from` after `to` holds nothing.
    slice.SeekWindow(35, 15);
    // The first index is still placed at the first record at or after 35, although the count is 0.
    EXPECT_EQ(slice.firstIndex, 3u);
    EXPECT_EQ(slice.count, 0u);

    DataStreamSlice<float> unbound;
    unbound.windowEnd = 9;
    unbound.SeekWindow(15, 100);
    // On an unbound slice the call puts back the default state, including the field changed just
    // above.
    EXPECT_EQ(unbound.windowEnd, 0u);
    EXPECT_EQ(+unbound.minSample.value, std::numeric_limits<float>::max());
}

TEST(DataStreamSlice, CheckedAccess)
{
    const DataStream<uint64_t> s = StreamOf<uint64_t>({{10, 1}, {20, 2}, {30, 3}, {40, 4}});
    DataStreamSlice<uint64_t> slice;
    // Checks the text as well as the type, which EXPECT_THROW alone would not do.
    auto expectOutOfRange = [](auto&& f) {
        try
        {
            f();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ(e.what(), "DataStreamSlice out of range");
        }
    };
    expectOutOfRange([&] { (void)slice[0]; });
    expectOutOfRange([&] { (void)slice.GetStream(); });
    slice.Bind(s, 15, 35);
    EXPECT_EQ(+slice[0].value, 2u);
    EXPECT_EQ(+slice[1].time, 30u);
    EXPECT_EQ(&slice.GetStream(), &s);
    // An index past the window is refused like an unbound slice.
    expectOutOfRange([&] { (void)slice[2]; });
    // Added to first index 1, the largest index would wrap to 0 and land inside the stream, so the
    // index has to be compared with the count before the addition.
    expectOutOfRange([&] { (void)slice[~uint64_t{0}]; });
}

TEST(DataStreamSlice, StaleWindowsReadOnlyWhatTheStreamHolds)
{
    DataStream<float> s = Tens();
    DataStreamSlice<float> slice;
    slice.Bind(s, 0, 50);
    // Shrinks the stream without telling the slice, which still counts four records. Reads must
    // therefore check the current size.
    s.samples.resize(2);
    EXPECT_FALSE(slice.IsValid());
    EXPECT_EQ(slice.FirstSample(), nullptr);
    EXPECT_THROW((void)slice[3], std::out_of_range);
    DataStream<float> copy;
    slice.ToDataStream(copy);
    // The copy is cut to the two records that remain, and a lookup past them gives the value of
    // the last one, 2.
    EXPECT_EQ(copy.samples.size(), 2u);
    EXPECT_EQ(slice.ValueAt(100, false), 2.0f);
}

TEST(DataStreamSlice, ValuesAndCopies)
{
    const DataStream<float> s = Tens();
    DataStreamSlice<float> slice;
    slice.Bind(s, 15, 35);
    // ValueAt looks at the window's records, so a time before them gives the value at 20.
    // StreamValueAt sees the whole stream and gives the value at 10.
    EXPECT_EQ(slice.ValueAt(5, true), 2.0f); // the window's first value
    EXPECT_EQ(slice.StreamValueAt(5, true), 4.0f);
    EXPECT_EQ(slice.ValueAt(25, true), 4.0f);
    float lo, hi;
    slice.GetMinMax(lo, hi);
    EXPECT_EQ(lo, 2.0f);
    EXPECT_EQ(hi, 6.0f);

    // Filled beforehand so that leftovers of the old name, attributes or records would show.
    DataStream<float> target = StreamOf<float>({{1, 1}}, L"old", 1, 1);
    slice.ToDataStream(target);
    EXPECT_EQ(target.samples.size(), 2u);
    EXPECT_EQ(target.name, L"ch");
    EXPECT_EQ(target.firstAttribute, 7);
    EXPECT_EQ(target.secondAttribute, 8);
    // The bounds of the copy come from its records, so the first time is 20 and not the window
    // start of 15.
    EXPECT_EQ(target.firstTime, 20u);
    EXPECT_EQ(+target.maxSample.value, 6.0f);

    slice.Bind(s, 21, 29);
    slice.ToDataStream(target);
    // A window without records clears the target completely instead of passing on the stream's
    // name.
    EXPECT_FALSE(target.HasSamples());
    EXPECT_TRUE(target.name.empty());
    EXPECT_EQ(target.firstAttribute, 0);
    DataStreamSlice<float>().ToDataStream(target);
    EXPECT_FALSE(target.HasSamples());
    EXPECT_EQ(target.firstTime, 0u);
}

TEST(DataStreamSlice, WindowTimes)
{
    const DataStream<double> s = StreamOf<double>({{0, 1}, {5000000, 2}});
    DataStreamSlice<double> slice;
    // Neither record lies in this window, yet its times are kept. Conversion to milliseconds
    // truncates: 1499 becomes 1.
    slice.Bind(s, 1499, 2500000);
    uint64_t a, b;
    slice.GetWindowMs(a, b);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2500u);
    double sa, sb;
    slice.GetWindowSeconds(sa, sb);
    EXPECT_DOUBLE_EQ(sb, 2.5);
    slice.GetWindow(a, b);
    EXPECT_EQ(a, 1499u);
    EXPECT_EQ(b, 2500000u);
}

TEST(DataStreamSlice, FloatResampling)
{
    const DataStream<float> s = StreamOf<float>({{0, 0}, {2000, 2}, {4000, 4}, {6000, 6}}, L"f", 3, 0);
    DataStreamSlice<float> slice;
    slice.Bind(s, 1000, 5000); // records at 2000 and 4000
    DataStream<float> out;
    // The period is in milliseconds and the times in microseconds, so period 1 steps by 1000 and
    // adds a point at 3000, halfway between 2 and 4.
    slice.Resample(out, 1, 2000, 4000, true);
    std::vector<uint64_t> times;
    for (const auto& r : out.samples)
    {
        const uint64_t time = r.time;
        times.push_back(time);
    }
    EXPECT_EQ(times, (std::vector<uint64_t>{2000, 3000, 4000}));
    EXPECT_EQ(+out.samples[1].value, 3.0f);
    EXPECT_EQ(out.name, L"f");
    EXPECT_EQ(out.firstAttribute, 3);

    slice.ResampleWhole(out, 1, false);
    // Three points mean that the grid runs from the first to the last record inside, 2000 to 4000,
    // not over the window of 1000 to 5000. Without interpolation the middle point holds the
    // earlier value.
    EXPECT_EQ(out.samples.size(), 3u);
    EXPECT_EQ(+out.samples[1].value, 2.0f);

    // Unusable parameters give the window's records.
    slice.Resample(out, 0, 2000, 4000, true);
    EXPECT_EQ(out.samples.size(), 2u);
    slice.Resample(out, 1, 4000, 2000, true);
    EXPECT_EQ(out.samples.size(), 2u);
    DataStreamSlice<float>().ResampleWhole(out, 1, true);
    EXPECT_FALSE(out.HasSamples());

    // Into the viewed stream itself.
    DataStream<float> own = s;
    DataStreamSlice<float> ownSlice;
    ownSlice.Bind(own, 1000, 5000);
    // Source and target are the same stream, so the records have to be read before the output
    // replaces them.
    ownSlice.Resample(own, 1, 2000, 4000, true);
    EXPECT_EQ(own.samples.size(), 3u);
    EXPECT_EQ(+own.samples[1].value, 3.0f);
}

TEST(DataStreamSlice, ScaleFactor)
{
    const DataStream<float> a = StreamOf<float>({{10, 1}, {20, 2}});
    const DataStream<float> b = StreamOf<float>({{10, 2}, {20, 4}});
    const DataStream<float> shifted = StreamOf<float>({{10, 2}, {21, 4}});
    const DataStream<float> zeros = StreamOf<float>({{10, 0}, {20, 0}});
    const DataStream<float> three = StreamOf<float>({{10, 2}, {20, 4}, {30, 4}});
    DataStreamSlice<float> sa, sb, ss, sz, s3;
    sa.BindWhole(a);
    sb.BindWhole(b);
    ss.BindWhole(shifted);
    sz.BindWhole(zeros);
    s3.BindWhole(three);
    // The factor is the least-squares fit through zero, Sxy / Sxx, with x from the slice the call
    // is made on: (1x2 + 2x4) / (1 + 4) = 2, and the other way round 10 / 20 = 0.5.
    EXPECT_EQ(sa.ScaleFactorTo(sb), 2.0);
    EXPECT_EQ(sb.ScaleFactorTo(sa), 0.5);
    // Slices that differ in a record time or in their count can't be compared and give 0.
    EXPECT_EQ(sa.ScaleFactorTo(ss), 0.0);
    EXPECT_EQ(sa.ScaleFactorTo(s3), 0.0);
    // When both sums are 0 the factor is 1, which also holds for two unbound slices.
    EXPECT_EQ(sz.ScaleFactorTo(sz), 1.0);
    // Sxx 0 with Sxy not 0 (0 x infinity is NaN).
    const DataStream<float> inf = StreamOf<float>({{10, std::numeric_limits<float>::infinity()}, {20, 4}});
    DataStreamSlice<float> si;
    si.BindWhole(inf);
    EXPECT_EQ(sz.ScaleFactorTo(si), std::numeric_limits<double>::max());
    EXPECT_EQ(DataStreamSlice<float>().ScaleFactorTo(DataStreamSlice<float>()), 1.0);
}

TEST(DataStreamSlice, DumpSideBySide)
{
    testsupport::TempDir dir;
    const DataStream<float> a = StreamOf<float>({{1000000, 2.5f}, {1500000, 3}});
    const DataStream<float> b = StreamOf<float>({{1000000, 7}, {1500000, 8}});
    const DataStream<float> c = StreamOf<float>({{0, 1}, {1, 2}, {2, 3}});
    DataStreamSlice<float> sa, sb, sc;
    sa.BindWhole(a);
    sb.BindWhole(b);
    sc.BindWhole(c);

    const std::filesystem::path p = dir.path() / "dump.txt";
    // Two records against three: unequal counts are turned down before the file is opened, so none
    // appears.
    DataStreamSlice<float>::DumpSlicesSideBySide(p.wstring(), sa, sc);
    EXPECT_FALSE(std::filesystem::exists(p));

    DataStreamSlice<float>::DumpSlicesSideBySide(p.wstring(), sa, sb);
    // Times are written in seconds, with time and value of the first slice followed by those of
    // the second.
    EXPECT_EQ(ReadFile(p), "1, 2.5, 1, 7\r\n1.5, 3, 1.5, 8\r\n");

    // Two unbound slices truncate the file to nothing.
    DataStreamSlice<float>::DumpSlicesSideBySide(p.wstring(), DataStreamSlice<float>(), DataStreamSlice<float>());
    // Their counts are equal, both being 0, so the file is opened and loses the text of the
    // previous dump.
    EXPECT_TRUE(std::filesystem::exists(p));
    EXPECT_EQ(std::filesystem::file_size(p), 0u);

    // A path that cannot be opened is skipped silently.
    DataStreamSlice<float>::DumpSlicesSideBySide((dir.path() / "missing" / "x.txt").wstring(), sa, sb);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}
