/*
 * Runs constant and step series through the FIR and IIR transforms and checks the output samples,
 * times and stream attributes. The Fir and Iir helpers turn an input stream into a filtered one,
 * and some tests call the slice drivers instead, which take a design index or raw frequencies.
 * Constants show the gain and the truncation of integer types, while steps show where a filter
 * starts to react and what its first coefficients are. Many comparisons are exact, so a changed
 * order of floating-point operations can fail a test even where the result is mathematically
 * equal.
 */
#include "kel-lib-streams-db/src/formats/transforms/FirTransform.h"
#include "kel-lib-streams-db/src/formats/transforms/IirTransform.h"
#include "kel-lib-streams-db/src/formats/transforms/tests/transform-streams.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numeric>
#include <thread>

namespace
{
// What one FIR design has to look like. builtSum and builtCentre describe the table before
// scaling, driverIndex is the number the slice drivers know the design by, and make builds a fresh
// object whose coefficients are scaled to sum 1.
struct Design
{
    const char* name;
    std::vector<double> asBuilt;
    std::function<std::unique_ptr<CFiniteImpulseResponseParameters>()> make;
    int32_t driverIndex;
    size_t taps;
    double builtSum;
    double builtCentre;
};

// The entries are in order of pass band, but their driver indices run 1, 2, 0. Pass driverIndex to
// the drivers, not the position in this list.
std::vector<Design> Designs()
{
    return {
        {"FIR_PASS_0_TO_1_STOP_1_5_TO_5", FIR_PASS_0_TO_1_STOP_1_5_TO_5::AsBuilt(),
         [] { return std::make_unique<FIR_PASS_0_TO_1_STOP_1_5_TO_5>(); }, 1, 155, 0.958426894670213,
         0.2086973160078178},
        {"FIR_PASS_0_TO_2_STOP_2_2_TO_5", FIR_PASS_0_TO_2_STOP_2_2_TO_5::AsBuilt(),
         [] { return std::make_unique<FIR_PASS_0_TO_2_STOP_2_2_TO_5>(); }, 2, 89, 0.9790752778359853,
         0.4187446777053925},
        {"FIR_PASS_0_TO_3_STOP_3_5_TO_5", FIR_PASS_0_TO_3_STOP_3_5_TO_5::AsBuilt(),
         [] { return std::make_unique<FIR_PASS_0_TO_3_STOP_3_5_TO_5>(); }, 0, 45, 1.0041390575250264,
         0.6528870053443115},
    };
}

// Bytes go to TransformU8 and every other type to TransformU64, so T is unsigned char or uint64_t
// here. Tests on double and float use the slice drivers.
template <class T>
DataStream<T> Fir(const CFiniteImpulseResponseParameters& design, const DataStream<T>& in)
{
    const CFiniteImpulseResponseTransform tr(design);
    DataStream<T> out;
    if constexpr (std::is_same_v<T, unsigned char>)
        tr.TransformU8(WholeWindow(in), out);
    else
        tr.TransformU64(WholeWindow(in), out);
    return out;
}

// Filters the whole stream with the given sampling rate, cut-off and order. The last branch takes
// whatever is neither byte nor double as uint64_t, so float input has to go through
// IirTransformFloatSlice.
template <class T>
DataStream<T> Iir(const DataStream<T>& in, double fs, double fc, int32_t order)
{
    const CInfiniteImpulseResponseParameters p(fs, fc, order);
    const CInfiniteImpulseResponseTransform tr(p);
    DataStream<T> out;
    if constexpr (std::is_same_v<T, unsigned char>)
        tr.TransformU8(WholeWindow(in), out);
    else if constexpr (std::is_same_v<T, double>)
        tr.TransformDouble(WholeWindow(in), out);
    else
        tr.TransformU64(WholeWindow(in), out);
    return out;
}
} // namespace

TEST(FirDesigns, TablesAreTheTranscribedHalvesMirroredAndScaledOnce)
{
    for (const Design& d : Designs())
    {
        const std::vector<double>& c = d.asBuilt;
        ASSERT_EQ(c.size(), d.taps) << d.name;
        const size_t m = c.size() / 2;
        // Mirrored halves are compared exactly, since both sides must hold the same number and not
        // merely a close one. With 45 taps m is 22, and the pairs run from 21 and 23 out to 0 and
        // 44.
        for (size_t k = 1; k <= m; ++k)
            EXPECT_EQ(c[m + k], c[m - k]) << d.name << " offset " << k;
        EXPECT_EQ(c[m], d.builtCentre) << d.name;
        EXPECT_NEAR(std::accumulate(c.begin(), c.end(), 0.0), d.builtSum, 4e-16) << d.name;

        const auto first = d.make();
        const std::vector<double> scaled = first->GetCoefficients();
        ASSERT_EQ(scaled.size(), d.taps) << d.name;
        EXPECT_NEAR(std::accumulate(scaled.begin(), scaled.end(), 0.0), 1.0, 1e-15) << d.name;
        // Exact on purpose: the scale is the reciprocal of the sum taken from front to back, then
        // multiplied in. Dividing by the sum, or adding in another order, may change the last bit.
        EXPECT_EQ(scaled[m], c[m] * (1.0 / std::accumulate(c.begin(), c.end(), 0.0))) << d.name;
        // Designs made later, also on other threads, find the table as it was.
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&d] { (void)d.make(); });
        // Every thread is joined before d goes out of scope, because the lambdas hold it by
        // reference, and because destroying a joinable std::thread ends the program.
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(d.make()->GetCoefficients(), scaled) << d.name;
    }
}

// Each output is checked, the ends included, so samples whose taps reach past the window must also
// come out at 3.25.
TEST(FirTransform, ConstantPassesEveryDriverDesign)
{
    for (const Design& d : Designs())
    {
        DataStream<double> in = ConstantSeries<double>(200, 3.25);
        DataStream<double> out;
        FirTransformDoubleSlice(WholeWindow(in), out, d.driverIndex);
        ASSERT_EQ(out.samples.size(), 200u) << d.name;
        EXPECT_EQ(TimesOf(out), TimesOf(in)) << d.name;
        for (double v : ValuesOf(out))
            EXPECT_NEAR(v, 3.25, 1e-12) << d.name;
        EXPECT_EQ(out.name, L"series") << d.name;
        EXPECT_EQ(out.firstAttribute, 16) << d.name;
        EXPECT_EQ(out.secondAttribute, 3) << d.name;
        EXPECT_EQ(out.firstTime, in.samples.front().time) << d.name;
        EXPECT_EQ(out.lastTime, in.samples.back().time) << d.name;

        // The driver's index, not the table order, picks the design: only the 45-tap one filters
        // a window of 45 samples.
        DataStream<float> f = ConstantSeries<float>(45, 1.0f);
        // Sample 22 is the centre of 45. The 45-tap design weighs it with about 0.65, giving about
        // 1.65 instead of 2, while the 89 and 155 taps do not fit the window and leave the 2 in
        // place.
        f.samples[22].value = 2.0f;
        DataStream<float> fo;
        FirTransformFloatSlice(WholeWindow(f), fo, d.driverIndex);
        EXPECT_EQ(fo.samples[22].value != 2.0f, d.taps == 45) << d.name;
    }
}

// Each product of coefficient and sample loses its fraction before the sum, so a gain of 1 does
// not bring 100 back exactly: the 45 taps give 103. The ends must give 103 too, which copying them
// would not.
TEST(FirTransform, IntegerTermsTruncateBeforeTheyAdd)
{
    struct Case
    {
        std::unique_ptr<CFiniteImpulseResponseParameters> design;
        unsigned want;
    };
    // An array and not a std::vector, because a vector would have to copy the cases out of its
    // initializer list and a unique_ptr cannot be copied.
    Case cases[] = {{std::make_unique<FIR_PASS_0_TO_3_STOP_3_5_TO_5>(), 103},
                    {std::make_unique<FIR_PASS_0_TO_2_STOP_2_2_TO_5>(), 100}};
    for (const Case& c : cases)
    {
        for (unsigned char v : ValuesOf(Fir(*c.design, ConstantSeries<unsigned char>(120, 100))))
            ASSERT_EQ(v, c.want);
        // Negative unsigned 64-bit terms subtract, as they do for bytes.
        for (uint64_t v : ValuesOf(Fir(*c.design, ConstantSeries<uint64_t>(120, 100))))
            ASSERT_EQ(v, c.want);
    }
}

TEST(FirTransform, ShortWindowsAndUnknownDesignsAreCopied)
{
    const FIR_PASS_0_TO_3_STOP_3_5_TO_5 design;
    DataStream<uint64_t> in = ConstantSeries<uint64_t>(45, 1000);
    in.samples[10].value = 0; // a step, so filtering shows
    in.UpdateSampleBounds();
    // Exactly the taps: filtered; one fewer: an unfiltered copy that still takes the name.
    EXPECT_NE(ValuesOf(Fir(design, in)), ValuesOf(in));
    DataStream<uint64_t> shorter = in;
    shorter.samples.pop_back();
    const DataStream<uint64_t> copy = Fir(design, shorter);
    EXPECT_EQ(ValuesOf(copy), ValuesOf(shorter));
    EXPECT_EQ(copy.name, L"series");
    EXPECT_EQ(copy.minSample.value, 0u);
    DataStream<uint64_t> out;
    // The designs answer to the indices 0, 1 and 2. Index 3 selects none, so the window is copied
    // although it is long enough to filter.
    FirTransformU64Slice(WholeWindow(in), out, 3);
    EXPECT_EQ(ValuesOf(out), ValuesOf(in));
    // Without a window the output is always cleared, even of a name it held with no samples.
    DataStream<uint64_t> named(L"old", 7, 7);
    FirTransformU64Slice(DataStreamSlice<uint64_t>(), named, 0);
    EXPECT_TRUE(named.name.empty());
    EXPECT_EQ(named.firstAttribute, 0);
}

// The 45 taps reach 22 samples to either side. Output 45 sees inputs 23 to 67 and so part of the
// step at 50, which a filter looking only backwards would miss. Output 0 sees nothing but zeros
// and output 99 nothing but ones.
TEST(FirTransform, CentredFilterRingsBeforeAStep)
{
    std::vector<uint64_t> t;
    std::vector<double> v;
    for (size_t i = 0; i < 100; ++i)
    {
        t.push_back(1000 + i * 10);
        v.push_back(i < 50 ? 0.0 : 1.0);
    }
    DataStream<double> out;
    FirTransformDoubleSlice(WholeWindow(SeriesOf<double>(t, v)), out, 0);
    EXPECT_EQ(TimesOf(out), t);
    EXPECT_NE(out.samples[45].value, 0.0);
    EXPECT_NEAR(out.samples[0].value, 0.0, 1e-15);
    EXPECT_NEAR(out.samples[99].value, 1.0, 1e-12);
}

TEST(IirTransform, ButterworthSectionsSettleAtTheirGain)
{
    // 10 zeros then 200 ones through order 4 at fs 10, fc 1: a step response settling at 1.
    std::vector<double> v(210, 1.0);
    std::fill(v.begin(), v.begin() + 10, 0.0);
    std::vector<uint64_t> t;
    for (size_t i = 0; i < v.size(); ++i)
        t.push_back(5000000 + i * 100000);
    const DataStream<double> in = SeriesOf<double>(t, v);
    const DataStream<double> out = Iir(in, 10, 1, 4);
    EXPECT_EQ(TimesOf(out), t);
    EXPECT_EQ(out.samples[0].value, 0.0);
    EXPECT_NEAR(out.samples.back().value, 1.0, 1e-9);
    // Sample 12 is the third 1 of the input. A plain copy would hold exactly 1 here and still pass
    // the check of the settled value.
    EXPECT_NE(out.samples[12].value, 1.0);
    EXPECT_EQ(out.name, L"series");
    // Order 5 runs two sections too, but with other angles than order 4.
    EXPECT_NE(ValuesOf(Iir(in, 10, 1, 5)), ValuesOf(out));

    // The float driver widens its frequencies.
    const DataStream<float> f = ConstantSeries<float>(100, 2.0f);
    DataStream<float> fo;
    IirTransformFloatSlice(WholeWindow(f), fo, 10.0f, 1.0f, 2);
    EXPECT_NEAR(fo.samples.back().value, 2.0f, 1e-5f);
}

TEST(IirTransform, SectionAnglesAreFloats)
{
    // A step at sample 3 through one section: y[3] = b0 and y[4] = b0 + b1 - a1 b0. The angle
    // pi / (2N) is rounded to float (and doubled in float) before it meets the double arithmetic;
    // order 3 runs one section whose angle still divides by 2N.
    std::vector<double> v(40, 1.0);
    std::fill(v.begin(), v.begin() + 3, 0.0);
    // All times are equal, which does no harm: the coefficients come from the sampling rate passed
    // in, not from the sample times.
    const DataStream<double> in = SeriesOf<double>(std::vector<uint64_t>(40, 1000), v);
    const double pi = 3.141592653589793;
    const double e = std::tan(pi / (10.0 / 1.0));
    const double e2 = e * e;
    for (int32_t order : {2, 3})
    {
        const float theta = static_cast<float>(1.0 * pi / static_cast<double>(2.0f * static_cast<float>(order)));
        // The grouping below has to stay as it is, since the results are compared bit for bit. For
        // order 2, e is about 0.325 and q about 0.460, so b0 is about 0.0675 and a1 about -1.143.
        // That makes out[3] about 0.0675 and out[4] about 0.279.
        const double q = static_cast<double>(2.0f * std::cos(theta)) * e;
        const double b0 = e2 / ((q + 1.0) + e2);
        const double a1 = (e2 - 1.0) * 2 / ((q + 1.0) + e2);
        const std::vector<double> out = ValuesOf(Iir(in, 10, 1, order));
        EXPECT_EQ(out[3], b0) << order;
        EXPECT_EQ(out[4], b0 + ((b0 + b0) - a1 * b0)) << order;
    }
}

// The terms are grouped by delay before they lose their fraction. With input 100 and output 97, b0
// gives 6.75, cut to 6. One sample back, 13.49 + 110.87 = 124.36 is cut to 124. Two samples back,
// 6.75 - 40.04 = -33.29 is cut to -33. Truncating all five products separately would give 95.
TEST(IirTransform, IntegerTermsTruncateBeforeTheyAdd)
{
    // Steady state 6 + 124 - 33 = 97 in both integer forms; the first three samples pass.
    const std::vector<unsigned char> bytes = ValuesOf(Iir(ConstantSeries<unsigned char>(100, 100), 10, 1, 2));
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 3), (std::vector<unsigned char>(3, 100)));
    EXPECT_EQ(bytes.back(), 97);
    EXPECT_EQ(ValuesOf(Iir(ConstantSeries<uint64_t>(100, 100), 10, 1, 2)).back(), 97u);
    // A frequency that is not a number gives NaN terms: 0 from the fourth sample on.
    const std::vector<unsigned char> nan =
        ValuesOf(Iir(ConstantSeries<unsigned char>(10, 100), std::numeric_limits<double>::quiet_NaN(), 1, 2));
    EXPECT_EQ(nan, (std::vector<unsigned char>{100, 100, 100, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(IirTransform, UnfilterableInputsAreCopied)
{
    DataStream<double> in = ConstantSeries<double>(20, 1.0);
    // Alternating 5 and 1 makes any filtering visible. A constant would pass a filter of gain 1
    // unchanged and look like a copy.
    for (size_t i = 0; i < in.samples.size(); i += 2)
        in.samples[i].value = 5.0;
    struct Case
    {
        const char* label;
        size_t n;
        double fs, fc;
        int32_t order;
    };
    // The number of sections is half the order, rounded down, so orders 1 and 0 run none. The
    // first three samples always pass through, so a window of three has nothing left to filter.
    const std::vector<Case> cases = {
        {"cut-off at half the sampling rate", 20, 10, 5, 4},
        {"order 1", 20, 10, 1, 1},
        {"order 0", 20, 10, 1, 0},
        {"three samples", 3, 10, 1, 4},
    };
    for (const Case& c : cases)
    {
        DataStream<double> window = in;
        window.samples.resize(c.n);
        EXPECT_EQ(ValuesOf(Iir(window, c.fs, c.fc, c.order)), ValuesOf(window)) << c.label;
    }
    // Starts as a filled, named stream, so that the checks below show both samples and name being
    // cleared.
    DataStream<double> out = in;
    const CInfiniteImpulseResponseParameters p(10, 1, 2);
    CInfiniteImpulseResponseTransform(p).TransformDouble(DataStreamSlice<double>(), out);
    EXPECT_FALSE(out.HasSamples());
    EXPECT_TRUE(out.name.empty());
}
