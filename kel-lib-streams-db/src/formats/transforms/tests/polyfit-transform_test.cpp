/*
 * Checks the polynomial-fit and rolling-average transforms on short streams built in memory.
 * Stream and Noisy make the inputs, PolyFit74 runs a fit with window 7 and degree 4, and
 * ChangedIndices shows which outputs the fit touched. The tests pin down which samples are
 * computed and which are copied, what comes out when no fit is possible, and how integer types
 * lose their fraction. They also fix when an output stream is cleared and when it is left as it
 * was.
 */
#include "kel-lib-streams-db/src/formats/transforms/PolyFit.h"
#include "kel-lib-streams-db/src/formats/transforms/PolyFitTransform.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Pairs times[i] with values[i]. The length comes from times, so values must hold at least as many
// entries.
template <class T>
DataStream<T> Stream(const std::vector<uint64_t>& times, const std::vector<T>& values, const std::wstring& name = L"ch",
                     int32_t a = 16, int32_t b = 3)
{
    std::vector<DataStreamSample<T>> r;
    for (size_t i = 0; i < times.size(); ++i)
        r.emplace_back(times[i], values[i]);
    return DataStream<T>(r.data(), r.size(), name, a, b);
}

// n samples every 100 ms with a value that no low-degree polynomial follows.
DataStream<double> Noisy(size_t n)
{
    std::vector<uint64_t> t;
    std::vector<double> v;
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; ++i)
    {
        // A fixed seed and unsigned wrap-around give the same series on every run. The value uses
        // the bits above the lowest 16, which vary better in such a generator, and lies between
        // 0.0 and 99.9.
        seed = seed * 1103515245u + 12345u;
        t.push_back(1000000 + i * 100000);
        v.push_back(static_cast<double>((seed >> 16) % 1000) / 10.0);
    }
    return Stream<double>(t, v);
}

DataStream<double> PolyFit74(const DataStream<double>& in)
{
    const CPolyFitParameters p(7, 4);
    const CPolyFitTransform tr(p);
    DataStream<double> out;
    tr.TransformDouble(MakeDoubleSlice(in), out);
    return out;
}

// Finds the fitted samples by exact comparison, so it needs input that a fit is sure to alter,
// such as that of Noisy. A fitted value equal to its input would count as copied.
std::vector<size_t> ChangedIndices(const DataStream<double>& in, const DataStream<double>& out)
{
    std::vector<size_t> changed;
    for (size_t i = 0; i < in.samples.size(); ++i)
    {
        // The unary plus hands the macro a temporary value instead of a reference to the member.
        // On bytes it also promotes to int, so a failure prints a number and not a character.
        EXPECT_EQ(+out.samples[i].time, +in.samples[i].time) << i;
        if (out.samples[i].value != in.samples[i].value)
            changed.push_back(i);
    }
    return changed;
}
} // namespace

TEST(PolyFitTransform, FittedRangeFollowsWindowAndLength)
{
    // W = 7, d = 4: h = 4, outputs h + 1 .. n - W - 1 are fitted, the rest copied.
    struct Case
    {
        size_t n;
        std::vector<size_t> fitted;
    };
    // With n = 20 the fitted outputs run from 5 to 20 - 7 - 1 = 12. With n = 13 both limits are 5
    // and one sample is fitted, and with n = 12 the upper limit drops to 4, leaving a plain copy.
    const std::vector<Case> cases = {{20, {5, 6, 7, 8, 9, 10, 11, 12}}, {8, {}}, {10, {}}, {12, {}}, {13, {5}}};
    for (const Case& c : cases)
    {
        const DataStream<double> in = Noisy(c.n);
        const DataStream<double> out = PolyFit74(in);
        ASSERT_EQ(out.samples.size(), c.n);
        EXPECT_EQ(ChangedIndices(in, out), c.fitted) << "n=" << c.n;
    }
}

TEST(PolyFitTransform, UnfittableWindowGivesZeroSamples)
{
    // The first case has a window as long as the data, the second only 5 points for the 5
    // coefficients of degree 4. Both give n samples with time and value 0, not a copy. One more
    // sample, n = 8 with window 7, already gives the copy seen in the test above.
    for (const auto& [n, w, d] : std::vector<std::tuple<size_t, uint32_t, uint32_t>>{{7, 7, 4}, {20, 5, 4}})
    {
        const DataStream<double> in = Noisy(n);
        const CPolyFitParameters p(w, d);
        const CPolyFitTransform tr(p);
        DataStream<double> out;
        tr.TransformDouble(MakeDoubleSlice(in), out);
        ASSERT_EQ(out.samples.size(), n);
        for (const auto& s : out.samples)
        {
            EXPECT_EQ(+s.time, 0u);
            EXPECT_EQ(+s.value, 0.0);
        }
    }
}

TEST(PolyFitTransform, PolynomialDataComeBackUnchanged)
{
    // Irregular spacing; a quartic in seconds.
    std::vector<uint64_t> t;
    std::vector<double> v;
    uint64_t now = 5000000;
    for (int i = 0; i < 40; ++i)
    {
        // The steps vary between 40000 and 99999, for example 47919 for i = 1 and 43352 for i = 8.
        // A fit that took the samples as evenly spaced would not reproduce the quartic.
        now += 40000 + static_cast<uint64_t>((i * 7919) % 60000);
        t.push_back(now);
        const double s = static_cast<double>(now) * 1e-6;
        v.push_back(1.5 - 2 * s + 0.25 * s * s - 0.05 * s * s * s + 0.001 * s * s * s * s);
    }
    const DataStream<double> in = Stream<double>(t, v);
    const DataStream<double> out = PolyFit74(in);
    for (size_t i = 0; i < in.samples.size(); ++i)
        EXPECT_NEAR(out.samples[i].value, in.samples[i].value, 1e-7) << i;
}

// The byte and 64-bit results must equal the double fit with its fraction cut off, so the fit
// itself may not be done in integers. The inputs lie between 10 and 30, well inside the range of a
// byte.
TEST(PolyFitTransform, IntegerTypesTruncate)
{
    const std::vector<double> values = {10, 20, 15, 18, 17, 19, 16, 30, 12, 25, 14, 22, 18, 17, 16, 21, 19, 20};
    std::vector<uint64_t> t;
    std::vector<unsigned char> bytes;
    std::vector<uint64_t> wide;
    for (size_t i = 0; i < values.size(); ++i)
    {
        t.push_back(i * 100000 + 1);
        bytes.push_back(static_cast<unsigned char>(values[i]));
        wide.push_back(static_cast<uint64_t>(values[i]));
    }
    const DataStream<double> d = Stream<double>(t, values);
    const DataStream<double> fitted = PolyFit74(d);
    const CPolyFitParameters p(7, 4);
    const CPolyFitTransform tr(p);
    const DataStream<unsigned char> u8 = Stream<unsigned char>(t, bytes);
    DataStream<unsigned char> out8;
    tr.TransformU8(MakeSlice(u8), out8);
    const DataStream<uint64_t> u64 = Stream<uint64_t>(t, wide);
    DataStream<uint64_t> out64;
    tr.TransformU64(MakeSlice(u64), out64);
    int nonInteger = 0;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const double f = fitted.samples[i].value;
        if (f != std::floor(f))
            ++nonInteger;
        EXPECT_EQ(+out8.samples[i].value, static_cast<int>(std::trunc(f))) << i;
        EXPECT_EQ(+out64.samples[i].value, static_cast<uint64_t>(std::trunc(f))) << i;
    }
    // Copied samples are whole numbers, so only the fitted outputs 5 to 10 can count here. Without
    // a fractional fit the comparisons above would say nothing about truncation.
    EXPECT_GT(nonInteger, 0);
}

TEST(PolyFitTransform, FailedWindowKeepsInputValue)
{
    // Every fitted window has all its times equal: singular. The inputs stay, none is lost.
    std::vector<uint64_t> t(20, 5000);
    // Only the last sample has another time. It gives the stream a span above zero but lies in
    // none of the fitted windows.
    t.back() = 6000;
    std::vector<float> v;
    for (int i = 0; i < 20; ++i)
        v.push_back(static_cast<float>(i * 3 % 7));
    const DataStream<float> in = Stream<float>(t, v);
    DataStream<float> out;
    PolyFitTransformFloatSlice(MakeSlice(in), out, 7, 4);
    ASSERT_EQ(out.samples.size(), 20u);
    for (size_t i = 0; i < 20; ++i)
    {
        EXPECT_EQ(+out.samples[i].value, +in.samples[i].value) << i;
        EXPECT_EQ(+out.samples[i].time, +in.samples[i].time) << i;
    }
}

TEST(ChannelTransforms, UnboundOrEmptyInputClearsOutput)
{
    const CPolyFitParameters pp(7, 4);
    const CPolyFitTransform poly(pp);
    const CRollingAverageParameters rp(1);
    const CRollingAverageTransform avg(rp);
    const DataStreamSlice<double> unbound;
    // The casts give both list entries the same pointer type, without which the braced list has no
    // single element type to deduce.
    for (const CChannelTransform* tr :
         {static_cast<const CChannelTransform*>(&poly), static_cast<const CChannelTransform*>(&avg)})
    {
        DataStream<double> out = Noisy(5);
        tr->TransformDouble(unbound, out);
        EXPECT_TRUE(out.samples.empty());
        EXPECT_TRUE(out.name.empty());
        // An empty output is left alone, name included.
        DataStream<double> keep(L"kept", 1, 2);
        tr->TransformDouble(unbound, keep);
        EXPECT_EQ(keep.name, L"kept");
    }
    // A parameter object of another class runs nothing.
    const CRollingAverageTransform wrong(pp);
    DataStream<double> out = Noisy(5);
    const DataStream<double> in = Noisy(9);
    wrong.TransformDouble(MakeDoubleSlice(in), out);
    EXPECT_TRUE(out.samples.empty());
}

TEST(RollingAverageTransform, MeansAndEnds)
{
    const std::vector<uint64_t> t = {10, 20, 30, 40, 50};
    const DataStream<double> in = Stream<double>(t, {1, 5, 3, 5, 1}, L"speed", 16, 4);
    const CRollingAverageParameters p1(1);
    const CRollingAverageTransform avg(p1);
    DataStream<double> out;
    avg.TransformDouble(MakeDoubleSlice(in), out);
    ASSERT_EQ(out.samples.size(), 5u);
    // With k = 1 each inner value is the mean of three inputs: (1 + 5 + 3) / 3 = 3, then (5 + 3 +
    // 5) / 3 = 13/3. Averaging in place would feed the new 3 into the next mean and give 11/3. The
    // first and last samples lack a neighbour and are copied.
    const std::vector<double> expected = {1, 3, 13.0 / 3.0, 3, 1};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_DOUBLE_EQ(out.samples[i].value, expected[i]) << i;
        EXPECT_EQ(+out.samples[i].time, t[i]);
    }
    EXPECT_EQ(out.name, L"speed");
    EXPECT_EQ(out.firstAttribute, 16);
    EXPECT_EQ(out.secondAttribute, 4);

    // k = 0 leaves every value; n = k + 1 is a plain copy.
    const CRollingAverageParameters p0(0);
    const CRollingAverageTransform avg0(p0);
    // The stream still holds the means from the run before, so the check also shows that old
    // contents are replaced.
    avg0.TransformDouble(MakeDoubleSlice(in), out);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(+out.samples[i].value, +in.samples[i].value);
    const CRollingAverageParameters p4(4);
    const CRollingAverageTransform avg4(p4);
    avg4.TransformDouble(MakeDoubleSlice(in), out);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(+out.samples[i].value, +in.samples[i].value);

    // Bytes of 200 do not overflow; floats through the driver.
    const DataStream<unsigned char> bytes = Stream<unsigned char>({1, 2, 3}, {200, 200, 200});
    DataStream<unsigned char> outBytes;
    avg.TransformU8(MakeSlice(bytes), outBytes);
    EXPECT_EQ(+outBytes.samples[1].value, 200);
    const DataStream<float> floats = Stream<float>(t, {1, 5, 3, 5, 1});
    DataStream<float> outFloats;
    RollingAverageTransformFloatSlice(MakeSlice(floats), outFloats, 1);
    EXPECT_FLOAT_EQ(+outFloats.samples[2].value, 13.0f / 3.0f);
    const DataStream<uint64_t> wide = Stream<uint64_t>(t, {1, 5, 3, 5, 1});
    DataStream<uint64_t> outWide;
    avg.TransformU64(MakeSlice(wide), outWide);
    // The mean 13/3 is cut to 4 for integer samples.
    EXPECT_EQ(+outWide.samples[2].value, 4u);
}
