/*
 * Checks the derivative, integral and lap integral transforms against results worked out by hand.
 * The helpers build the parameters and transform, run it over a whole series and return the
 * output, so the tests deal only in times, values and expectations. The cases cover uneven and
 * backward time steps, integer wrapping, non-finite results, lap boundaries and inputs that must
 * produce no samples.
 */
#include "kel-lib-streams-db/src/formats/transforms/DerivativeTransform.h"
#include "kel-lib-streams-db/src/formats/transforms/tests/transform-streams.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
// Times are in microseconds, so a step of 100000 counts as 0.1 s.
constexpr double kMicros = 1e-6;

template <class T>
DataStream<T> Derive(const DataStream<T>& in, double timeScale = kMicros, double gain = 1.0)
{
    const CDerivativeTransformParameters p(timeScale, gain);
    const CDerivativeTransform tr(p);
    DataStream<T> out;
    if constexpr (std::is_same_v<T, double>)
        tr.TransformDouble(WholeWindow(in), out);
    else if constexpr (std::is_same_v<T, float>)
        tr.TransformFloat(WholeWindow(in), out);
    else if constexpr (std::is_same_v<T, unsigned char>)
        tr.TransformU8(WholeWindow(in), out);
    else
        tr.TransformU64(WholeWindow(in), out);
    return out;
}

// There is no float branch: a float series would fall through to the unsigned 64-bit call, so a
// float case needs its own branch first.
template <class T>
DataStream<T> Integrate(const DataStream<T>& in)
{
    const CIntegralTransformParameters p(kMicros, 1.0);
    const CIntegralTransform tr(p);
    DataStream<T> out;
    if constexpr (std::is_same_v<T, double>)
        tr.TransformDouble(WholeWindow(in), out);
    else if constexpr (std::is_same_v<T, unsigned char>)
        tr.TransformU8(WholeWindow(in), out);
    else
        tr.TransformU64(WholeWindow(in), out);
    return out;
}

DataStream<double> LapIntegrate(const DataStream<double>& in, const std::vector<uint64_t>& bounds)
{
    CLapIntegralTransformParameters p(kMicros, 1.0);
    // The boundaries use the same microsecond scale as the sample times. They are set before the
    // transform is built, so the helper does not depend on whether the transform copies its
    // parameters.
    p.lapTimes = bounds;
    const CLapIntegralTransform tr(p);
    DataStream<double> out;
    tr.TransformDouble(WholeWindow(in), out);
    return out;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const std::string& label)
{
    // A fatal assertion leaves just this helper, which is enough to keep the loop from indexing
    // past a short result; the calling test carries on.
    ASSERT_EQ(got.size(), want.size()) << label;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << label << " sample " << i;
}
} // namespace

TEST(DerivativeIntegral, WorkedExamplesOfDoubleChannels)
{
    struct Case
    {
        const char* label;
        bool derivative;
        std::vector<uint64_t> times;
        std::vector<double> values;
        std::vector<double> want;
    };
    // For the squares, the factor is 1 / (2 x 0.1) = 5: inner samples give (4 - 0) x 5 = 20 and (9
    // - 1) x 5 = 40, while the ends use their single neighbour, 1 x 5 and 5 x 5. The uneven case
    // keeps the factor 5 from its first step throughout. In the integrals a step that starts at
    // time 0 or goes back adds nothing, and the last step from 1 s to 3 s adds 2 x 2 = 4.
    const std::vector<Case> cases = {
        {"derivative of squares", true, {0, 100000, 200000, 300000}, {0, 1, 4, 9}, {5, 20, 40, 25}},
        {"derivative of one sample", true, {700}, {42}, {0}},
        {"derivative uses the first step only", true, {0, 100000, 300000, 600000}, {0, 1, 2, 3}, {5, 10, 10, 5}},
        {"integral of a constant", false, {1000000, 2000000, 3000000}, {2, 2, 2}, {0, 2, 4}},
        {"integral from time 0", false, {0, 1000000, 2000000}, {2, 2, 2}, {0, 0, 2}},
        {"integral over a step back in time", false, {2000000, 1000000, 3000000}, {2, 2, 2}, {0, 0, 4}},
    };
    for (const Case& c : cases)
    {
        const DataStream<double> in = SeriesOf<double>(c.times, c.values);
        const DataStream<double> out = c.derivative ? Derive(in) : Integrate(in);
        ExpectNear(ValuesOf(out), c.want, c.label);
        EXPECT_EQ(TimesOf(out), c.times) << c.label;
        // Nothing but the samples is set.
        EXPECT_TRUE(out.name.empty()) << c.label;
        EXPECT_EQ(out.firstAttribute, 0) << c.label;
    }
}

TEST(DerivativeIntegral, IntegerResultsTruncateAndWrap)
{
    const std::vector<uint64_t> t = {0, 100000, 200000};
    // Falling bytes: -30, -40, -10 keep their low 8 bits.
    EXPECT_EQ(ValuesOf(Derive(SeriesOf<unsigned char>(t, {10, 4, 2}))), (std::vector<unsigned char>{226, 216, 246}));
    // A negative unsigned 64-bit derivative is the two's-complement pattern, not 0.
    const std::vector<uint64_t> u64 = ValuesOf(Derive(SeriesOf<uint64_t>(t, {10, 4, 2})));
    // The inner difference is (2 - 10) x 5 = -40, written here as a wrapping subtraction from 0.
    EXPECT_EQ(u64[1], uint64_t{0} - 40);
    // The byte integral runs in double: 0, 200, 400, 600 stored modulo 256.
    EXPECT_EQ(ValuesOf(Integrate(ConstantSeries<unsigned char>(4, 200, 1000000, 1000000))),
              (std::vector<unsigned char>{0, 200, 144, 88}));
    // Float pairs are summed in float before they are widened: the interior difference is 8, not 4.
    const DataStream<float> f = Derive(SeriesOf<float>(t, {16777216.0f, 16777218.0f, 16777220.0f}));
    // In float the neighbouring pair sums 33554434 and 33554438 round to 33554432 and 33554440.
    // They differ by 8, and 8 x 5 = 40. The end differences of 2 are exact and give 10.
    EXPECT_EQ(ValuesOf(f), (std::vector<float>{10.0f, 40.0f, 10.0f}));
}

TEST(DerivativeIntegral, NonFiniteValuesBecomeDefinedIntegers)
{
    // A first step of 0 makes the factor infinite: a change saturates, no change is 0 x inf = NaN.
    const std::vector<uint64_t> t = {1000000, 1000000, 2000000};
    // Positive infinity saturates to the largest signed 32-bit value, whose low 8 bits are 255.
    EXPECT_EQ(ValuesOf(Derive(SeriesOf<unsigned char>(t, {1, 2, 3}))), (std::vector<unsigned char>{255, 255, 255}));
    EXPECT_EQ(ValuesOf(Derive(SeriesOf<unsigned char>(t, {5, 5, 5}))), (std::vector<unsigned char>{0, 0, 0}));
    // The 64-bit path saturates to its own maximum instead, with no byte mask involved.
    EXPECT_EQ(ValuesOf(Derive(SeriesOf<uint64_t>(t, {1, 2, 3}))),
              (std::vector<uint64_t>(3, std::numeric_limits<uint64_t>::max())));
    EXPECT_EQ(ValuesOf(Derive(SeriesOf<uint64_t>(t, {5, 5, 5}))), (std::vector<uint64_t>(3, 0)));
    // The first two values are equal, so the first result is 0 times infinity; the last pair
    // differs by 1 and gives infinity.
    const std::vector<double> d = ValuesOf(Derive(SeriesOf<double>(t, {5, 5, 6})));
    EXPECT_TRUE(std::isnan(d[0]));
    EXPECT_TRUE(std::isinf(d[2]));
}

TEST(DerivativeIntegral, LapIntegralRestartsAtEachBoundary)
{
    // A constant 1.0 every second from 1 s: each step adds 1.
    const DataStream<double> in =
        SeriesOf<double>({1000000, 2000000, 3000000, 4000000, 5000000, 6000000}, {1, 1, 1, 1, 1, 1});
    struct Case
    {
        const char* label;
        std::vector<uint64_t> bounds;
        std::vector<double> want;
    };
    // Several cases add a boundary at 9 s, past the last sample, because the value is held once
    // the final boundary is passed. Compare 3.5 s with and without it: both reach 0.5 at 4 s, but
    // only the first keeps growing. With 3.2 s and 3.6 s inside one step, the sum restarts at the
    // later one, leaving 4 - 3.6 = 0.4.
    const std::vector<Case> cases = {
        {"no boundary: the plain integral", {}, {0, 1, 2, 3, 4, 5}},
        {"window ends before the boundary", {9000000}, {0, 1, 2, 3, 4, 5}},
        {"boundary on a sample", {3000000, 9000000}, {0, 1, 0, 1, 2, 3}},
        {"boundary inside a step", {3500000, 9000000}, {0, 1, 2, 0.5, 1.5, 2.5}},
        {"two boundaries inside one step", {3200000, 3600000, 9000000}, {0, 1, 2, 0.4, 1.4, 2.4}},
        {"last boundary: the value is held", {3500000}, {0, 1, 2, 0.5, 0.5, 0.5}},
        {"boundary before the window", {500000}, {0, 1, 1, 1, 1, 1}},
        {"boundary on the second sample", {2000000}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const DataStream<double> out = LapIntegrate(in, c.bounds);
        ExpectNear(ValuesOf(out), c.want, c.label);
        EXPECT_EQ(TimesOf(out), TimesOf(in)) << c.label;
    }
}

TEST(DerivativeIntegral, NoWindowOrForeignParametersClearTheOutput)
{
    const CDerivativeTransformParameters dp(kMicros, 1.0);
    const CIntegralTransformParameters ip(kMicros, 1.0);
    const CLapIntegralTransformParameters lp(kMicros, 1.0);
    const CDerivativeTransform derivative(dp);
    const CIntegralTransform integral(ip);
    const CLapIntegralTransform lap(lp);
    // Deliberately given the integral's parameters: construction succeeds, and the mismatch shows
    // only when the transform runs.
    const CDerivativeTransform foreign(ip);
    const DataStream<double> in = ConstantSeries<double>(5, 1.0);
    for (const CChannelTransform* tr : std::vector<const CChannelTransform*>{&derivative, &integral, &lap, &foreign})
    {
        DataStream<double> out = ConstantSeries<double>(3, 7.0);
        tr->TransformDouble(DataStreamSlice<double>(), out);
        EXPECT_FALSE(out.HasSamples());
        EXPECT_TRUE(out.name.empty());
        // An output that holds no samples must be left alone, so its name survives, whereas the
        // filled output above loses its samples.
        DataStream<double> untouched(L"kept", 4, 5);
        tr->TransformDouble(DataStreamSlice<double>(), untouched);
        EXPECT_EQ(untouched.name, L"kept");
    }
    // This output starts empty, so the check is that valid input with foreign parameters produces
    // no samples.
    DataStream<double> out;
    foreign.TransformDouble(WholeWindow(in), out);
    EXPECT_FALSE(out.HasSamples());
}
