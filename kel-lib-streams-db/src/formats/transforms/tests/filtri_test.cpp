#include "kel-lib-streams-db/src/formats/transforms/Filtri.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
std::vector<float> Sine(size_t count, double period, double amplitude = 10.0, double offset = 0.0)
{
    std::vector<float> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] =
            static_cast<float>(offset + amplitude * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / period));
    return v;
}

// The delay search written plainly: one correlation after the other, ascending m.
int PlainLag(const std::vector<float>& filtered, const std::vector<float>& input)
{
    float best = 0.0f;
    int lag = -1;
    for (int j = 0; j < 13; ++j)
    {
        float s = 0.0f;
        for (size_t m = 0; m + 14 <= input.size(); ++m)
            s += filtered[j + m] * input[m];
        if (s > best)
        {
            best = s;
            lag = j;
        }
    }
    return lag;
}

std::vector<float> PlainConvolve(const std::vector<float>& input)
{
    static const float raw[13] = {0.00424066f,  0.02649283f, 0.017651847f, -0.07147145f, -0.03242356f,
                                  0.3044619f,   0.53965306f, 0.3044619f,   -0.03242356f, -0.07147145f,
                                  0.017651847f, 0.02649283f, 0.00424066f};
    std::vector<float> out(input);
    for (size_t i = 13; i < input.size(); ++i)
    {
        float s = raw[0] / 1.0375574f * input[i];
        for (size_t k = 1; k < 13; ++k)
            s += raw[k] / 1.0375574f * input[i - k];
        out[i] = s;
    }
    return out;
}

std::vector<float> PlainFir(const std::vector<float>& input)
{
    std::vector<float> out = PlainConvolve(input);
    const int lag = PlainLag(out, input);
    if (lag > 0)
    {
        std::vector<float> moved(out.begin() + lag, out.end());
        moved.resize(out.size(), moved.back());
        out = moved;
    }
    return out;
}
} // namespace

TEST(FiltriTest, MovingAverageAveragesInputValuesAndKeepsTheEnds)
{
    const std::vector<float> in = {1, 2, 4, 8, 16};
    struct Case
    {
        uint32_t count;
        uint32_t k;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {5, 0, in},                                               // k = 0: nothing changes
        {2, 1, {1, 2}},                                           // count = k + 1
        {4, 2, {1, 2, 4, 8}},                                     // 2k >= count
        {5, 1, {1, 7.0f / 3.0f, 14.0f / 3.0f, 28.0f / 3.0f, 16}}, // means of the inputs
        {5, 2, {1, 2, 31.0f / 5.0f, 8, 16}},
    };
    for (const Case& c : cases)
    {
        std::vector<float> v(in.begin(), in.begin() + c.count);
        CFiltri::SmoothMovingAverage(v.data(), c.count, c.k);
        EXPECT_EQ(v, c.expected) << "count " << c.count << " k " << c.k;
    }
    // A half window near the limit of its type neither overflows nor touches the array.
    std::vector<float> v = in;
    CFiltri::SmoothMovingAverage(v.data(), 5, UINT32_MAX);
    EXPECT_EQ(v, in);
}

TEST(FiltriTest, ClipReplacesOutOfRangeSamplesEvenWhenTooShortToAverage)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v = {-5, 3, nan, 50};
    CFiltri::ClipAndSmoothMovingAverage(v.data(), 4, 0.0f, 10.0f, 7.0f, 5);
    EXPECT_EQ(v[0], 7.0f);
    EXPECT_EQ(v[1], 3.0f);
    EXPECT_TRUE(std::isnan(v[2]));
    EXPECT_EQ(v[3], 7.0f);

    std::vector<float> w = {1, 100, 4, 8, 16};
    CFiltri::ClipAndSmoothMovingAverage(w.data(), 5, 0.0f, 20.0f, 2.0f, 1);
    EXPECT_EQ(w, (std::vector<float>{1, 7.0f / 3.0f, 14.0f / 3.0f, 28.0f / 3.0f, 16}));
}

TEST(FiltriTest, FirLeavesShortAndZeroInputsAlone)
{
    std::vector<float> shortInput = Sine(14, 5.0);
    const std::vector<float> before = shortInput;
    CFiltri::FilterFirLowPassAligned(shortInput.data(), 14);
    EXPECT_EQ(shortInput, before);

    std::vector<float> zeros(40, 0.0f);
    CFiltri::FilterFirLowPassAligned(zeros.data(), 40);
    EXPECT_EQ(zeros, std::vector<float>(40, 0.0f));
}

TEST(FiltriTest, FirPassesAConstantAndRemovesItsDelay)
{
    std::vector<float> constant(100, 3.5f);
    CFiltri::FilterFirLowPassAligned(constant.data(), 100);
    for (float x : constant)
        EXPECT_NEAR(x, 3.5f, 1e-5f);

    // A slow sine comes back in phase: the delay of 6 samples is removed and the tail repeats the
    // last moved value.
    const std::vector<float> in = Sine(200, 50.0);
    std::vector<float> v = in;
    CFiltri::FilterFirLowPassAligned(v.data(), 200);
    EXPECT_EQ(PlainLag(PlainConvolve(in), in), 6);
    for (size_t i = 13; i + 6 < 200; ++i)
        EXPECT_NEAR(v[i], in[i], 0.2f) << i;
    for (size_t i = 194; i < 200; ++i)
        EXPECT_EQ(v[i], v[193]);
}

TEST(FiltriTest, FirMatchesThePlainFormBitForBit)
{
    // Noise-like and offset inputs, so that rounding of a changed summation order would show.
    std::vector<std::vector<float>> inputs = {Sine(1000, 7.3, 3.0, 1.0), Sine(257, 3.1, 1e4, -20.0),
                                              Sine(15, 11.0, 1.0, 0.5)};
    // Lengths about the filter's internal chunk of 512 samples: the last correlation terms and the
    // inputs carried from one chunk to the next fall on either side of its edges.
    for (size_t n : {16u, 28u, 511u, 512u, 513u, 526u, 527u, 528u, 529u, 1024u, 1040u, 2100u})
        inputs.push_back(Sine(n, 5.7, 2.0, -0.25));
    std::vector<float> noise(500);
    uint32_t seed = 12345;
    for (float& x : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 65536.0f - 128.0f;
    }
    inputs.push_back(noise);
    for (const std::vector<float>& in : inputs)
    {
        std::vector<float> v = in;
        CFiltri::FilterFirLowPassAligned(v.data(), static_cast<uint32_t>(v.size()));
        EXPECT_EQ(v, PlainFir(in)) << "size " << in.size();
    }
}

// The filter over a row that comes in pieces: outputs and lag those of the plain filter, bit for
// bit, whatever the pieces (shorter than a tap run, than the lag search's lanes, across chunks).
TEST(FiltriTest, FirOverPiecesIsTheFirOverTheWholeRow)
{
    for (const size_t n : {15u, 16u, 17u, 40u, 1100u})
        for (const size_t piece : {1u, 7u, 16u, 100u, 513u})
        {
            const std::vector<float> in = Sine(n, 5.7, 2.0, -0.25);
            std::vector<float> v = in;
            CFirLowPassStream<float> stream(n);
            for (size_t at = 0; at < n; at += piece)
                stream.Push(v.data() + at, std::min(piece, n - at));
            const size_t lag = stream.Lag();
            std::vector<float> shifted(n);
            for (size_t i = 0; i < n; ++i)
                shifted[i] = v[std::min(i + lag, n - 1)];
            EXPECT_EQ(shifted, PlainFir(in)) << "size " << n << " pieces of " << piece;
        }
}

TEST(FiltriTest, FirLagSearchKeepsTheFirstOfEqualCorrelations)
{
    // With 15 samples each correlation has two terms, and the second multiplies 0: correlation j
    // is the unfiltered sample j. Samples 2 and 3 tie for the largest, so the shift is 2, not 3.
    std::vector<float> f(15, 0.0f);
    f[0] = 1.0f;
    f[2] = 5.0f;
    f[3] = 5.0f;
    const std::vector<float> in = f;
    EXPECT_EQ(PlainLag(PlainConvolve(in), in), 2);
    CFiltri::FilterFirLowPassAligned(f.data(), 15);
    EXPECT_EQ(f, PlainFir(in));
    EXPECT_EQ(f[0], 5.0f);
    EXPECT_EQ(f[1], 5.0f); // a shift of 3 would bring sample 4, 0, here

    std::vector<double> d(in.begin(), in.end());
    FilterFirLowPassAlignedDouble(d);
    EXPECT_EQ(d[0], 5.0);
    EXPECT_EQ(d[1], 5.0);
}

TEST(FiltriTest, DoubleFirPassesAConstantAndTracksTheFloatFilter)
{
    std::vector<double> shortInput(14, 2.0);
    shortInput[3] = 9.0;
    std::vector<double> before = shortInput;
    FilterFirLowPassAlignedDouble(shortInput);
    EXPECT_EQ(shortInput, before);

    std::vector<double> constant(100, -4.25);
    FilterFirLowPassAlignedDouble(constant);
    for (double x : constant)
        EXPECT_NEAR(x, -4.25, 1e-12);

    const std::vector<float> in = Sine(300, 9.0);
    std::vector<float> f = in;
    CFiltri::FilterFirLowPassAligned(f.data(), 300);
    std::vector<double> d(in.begin(), in.end());
    FilterFirLowPassAlignedDouble(d);
    for (size_t i = 0; i < 300; ++i)
        EXPECT_NEAR(d[i], f[i], 1e-4) << i;
}

TEST(FiltriTest, ButterworthKeepsItsInputWhenNoSectionRuns)
{
    const std::vector<float> in = Sine(50, 4.0, 1.0, 2.0);
    struct Case
    {
        float rate;
        float cutOff;
        int32_t order;
    };
    const Case cases[] = {
        {100.0f, 50.0f, 4}, {100.0f, 70.0f, 2}, {100.0f, 10.0f, 1}, {100.0f, 10.0f, 0}, {100.0f, 10.0f, -4}};
    for (const Case& c : cases)
    {
        std::vector<float> v = in;
        CFiltri::FilterButterworthLowPass(v.data(), 50, c.rate, c.cutOff, c.order);
        EXPECT_EQ(v, in) << c.cutOff << " " << c.order;
    }
}

TEST(FiltriTest, ButterworthPassesLowAndDampsHighFrequencies)
{
    // One section of order 2 written out: c = tan(pi / (rate / cutOff)), h = 2 c cos(pi / 4).
    const float rate = 100.0f;
    const float cutOff = 5.0f;
    std::vector<float> step(60, 0.0f);
    for (size_t i = 3; i < step.size(); ++i)
        step[i] = 1.0f;
    std::vector<float> v = step;
    CFiltri::FilterButterworthLowPass(v.data(), 60, rate, cutOff, 2);
    const float c = std::tan(3.1415927f / (rate / cutOff));
    const float d = c * c;
    const float h = 2.0f * c * std::cos(3.1415927f / 4.0f);
    const float l = h + 1.0f + d;
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[3], d / l); // b0 x[3], all earlier samples 0
    EXPECT_EQ(v[4], d / l + 2.0f * (d / l) - 2.0f * (d - 1.0f) / l * v[3]);
    EXPECT_NEAR(v[59], 1.0f, 2e-3f);

    // Orders 4 and 5 both run two sections; both pass a constant and damp the Nyquist tone.
    for (int32_t order : {4, 5})
    {
        std::vector<float> constant(80, 6.0f);
        CFiltri::FilterButterworthLowPass(constant.data(), 80, rate, cutOff, order);
        EXPECT_NEAR(constant[79], 6.0f, 1e-3f) << order;
        std::vector<float> tone(200);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = (i % 2 == 0) ? 1.0f : -1.0f;
        CFiltri::FilterButterworthLowPass(tone.data(), 200, rate, cutOff, order);
        EXPECT_LT(std::fabs(tone[199]), 1e-3f) << order;
    }
}

TEST(FiltriTest, ButterworthRunsHalfTheOrderInSections)
{
    // A step at sample 3 leaves b0 of a section at its sample 3, and every later section keeps
    // its first three samples at 0: sample 3 is the product of the sections' b0. Orders 4 and 5
    // both run two sections, their angles (2i + 1) pi / (2 order).
    const float rate = 100.0f;
    const float cutOff = 5.0f;
    const float c = std::tan(3.1415927f / (rate / cutOff));
    const float d = c * c;
    const auto b0 = [&](float angle) { return d / (2.0f * c * std::cos(angle) + 1.0f + d); };
    struct Case
    {
        int32_t order;
        float want;
    };
    const Case cases[] = {
        {4, b0(3.0f * 3.1415927f / 8.0f) * b0(3.1415927f / 8.0f)},
        {5, b0(3.0f * 3.1415927f / 10.0f) * b0(3.1415927f / 10.0f)},
        {3, b0(3.1415927f / 6.0f)},
    };
    for (const Case& k : cases)
    {
        std::vector<float> step(30, 1.0f);
        std::fill(step.begin(), step.begin() + 3, 0.0f);
        CFiltri::FilterButterworthLowPass(step.data(), 30, rate, cutOff, k.order);
        EXPECT_FLOAT_EQ(step[3], k.want) << k.order;
    }
}

TEST(FiltriTest, IirFollowsItsDifferenceEquation)
{
    const std::vector<float> x = {1, 2, 3, 4, 5};
    struct Case
    {
        const char* name;
        std::vector<float> b;
        std::vector<float> a;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"m = 0", {}, {}, {0, 0, 0, 0, 0}},
        {"m = 1", {2}, {9}, {1, 4, 6, 8, 10}},
        // The first m outputs are copies, so the running sum starts from the copied y[1].
        {"running sum", {1, 0}, {1, -1}, {1, 2, 5, 9, 14}},
        {"m = n", {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, x},
        {"m > n", {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, x},
        {"three taps each", {0.5f, 0.5f, 0}, {1, -0.5f, 0.25f}, {1, 2, 3, 4.5f, 6}},
    };
    for (const Case& c : cases)
    {
        std::vector<float> y(5, -1.0f);
        CFiltri::FilterIir(x.data(), 5, y.data(), c.b.data(), c.a.data(), static_cast<uint32_t>(c.b.size()));
        EXPECT_EQ(y, c.expected) << c.name;
    }
    float untouched = -1.0f;
    CFiltri::FilterIir(nullptr, 0, &untouched, nullptr, nullptr, 3);
    EXPECT_EQ(untouched, -1.0f);
}

TEST(FiltriTest, SpikeFilterReplacesTheIsolatedOutlier)
{
    std::vector<float> v(20);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(i);
    v[10] = 100.0f;
    FilterSpikesPolyFit(v.data(), 20, 5, 2, 2.0f);
    for (size_t i = 0; i < v.size(); ++i)
    {
        if (i == 10)
            EXPECT_NEAR(v[i], 53.714f, 1e-3f);
        else
            EXPECT_EQ(v[i], static_cast<float>(i)) << i;
    }

    // The last sample never enters a window.
    std::vector<float> tail(20);
    for (size_t i = 0; i < tail.size(); ++i)
        tail[i] = static_cast<float>(i);
    tail[19] = 100.0f;
    const std::vector<float> tailBefore = tail;
    FilterSpikesPolyFit(tail.data(), 20, 5, 2, 2.0f);
    EXPECT_EQ(tail, tailBefore);
}

TEST(FiltriTest, SpikeFilterNeedsAWindowThatFitsAndAData)
{
    std::vector<float> spiky = {0, 1, 2, 3, 90, 5, 6, 7, 8, 9};
    struct Case
    {
        uint32_t count;
        uint32_t window;
        uint32_t degree;
    };
    // Window 0 and 1, a window without a fit (degree + 1), a window as long as the data.
    const Case cases[] = {{10, 0, 0}, {10, 1, 0}, {10, 3, 2}, {10, 4, 3}, {9, 9, 2}, {5, 5, 1}, {10, 6, UINT32_MAX}};
    for (const Case& c : cases)
    {
        std::vector<float> v = spiky;
        FilterSpikesPolyFit(v.data(), c.count, c.window, c.degree, 1.0f);
        EXPECT_EQ(v, spiky) << "window " << c.window << " degree " << c.degree;
    }
    std::vector<float> v = spiky;
    FilterSpikesPolyFit(v.data(), 10, 3, 1, 1.0f);
    EXPECT_NE(v[4], 90.0f);
}
