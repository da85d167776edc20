#include "kel-lib-streams-db/src/formats/transforms/Filtri.h"

#include "kel-lib-streams-db/src/formats/transforms/PolyFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
constexpr size_t kTaps = 13;
// The correlations of the lag search run in lanes of a power of two; the three spare lanes read
// zero padding and are never compared.
constexpr size_t kLanes = 16;

// Divided in float by their float sum so that a constant passes with gain 1.
constexpr std::array<float, kTaps> kFloatTaps = [] {
    constexpr float raw[kTaps] = {0.00424066f,  0.02649283f, 0.017651847f, -0.07147145f, -0.03242356f,
                                  0.3044619f,   0.53965306f, 0.3044619f,   -0.03242356f, -0.07147145f,
                                  0.017651847f, 0.02649283f, 0.00424066f};
    std::array<float, kTaps> taps{};
    for (size_t k = 0; k < kTaps; ++k)
        taps[k] = raw[k] / 1.0375574f;
    return taps;
}();

constexpr std::array<double, kTaps> kDoubleTaps = {
    0.004087156813128048, 0.025533842265714788, 0.017012885336806036, -0.06888432635881252,  -0.031249891527792516,
    0.29344097908902955,  0.5201187087638534,   0.29344097908902955,  -0.031249891527792516, -0.06888432635881252,
    0.017012885336806036, 0.025533842265714788, 0.004087156813128048};

// Four sums side by side: l[k] += o[k] * v (or, to start them, l[k] = v * o[k]).
template <typename T>
struct Lanes4
{
    T l[4];
    void Load(const T* from) { std::copy(from, from + 4, l); }
    void Store(T* to) const { std::copy(l, l + 4, to); }
    void Multiply(const T* o, T v)
    {
        for (size_t k = 0; k < 4; ++k)
            l[k] = v * o[k];
    }
    void MultiplyAdd(const T* o, T v)
    {
        for (size_t k = 0; k < 4; ++k)
            l[k] += o[k] * v;
    }
};

// The aligned low pass in the precision of T, in place. The outputs are written over the samples
// a chunk at a time, while a copy of the chunk's inputs (and the 16 before it) feeds both the
// convolution and the lag search, so every sample is read from memory once and no work buffer of
// the row's size is needed. Output i is still summed in ascending k and correlation j in
// ascending m; past count the outputs are the zero padding of the lag search.
template <typename T>
void FirLowPassAligned(T* values, size_t count, const std::array<T, kTaps>& c)
{
    if (count < kTaps + 2)
        return;
    constexpr size_t kChunk = 512;
    constexpr size_t kBlock = 16;
    // in[kLanes + t] is input a + t of the chunk that starts at a; in[0, kLanes) the 16 before it.
    std::array<T, kLanes + kChunk> in;
    std::array<T, kLanes> corr{};
    const size_t terms = count - kTaps;
    // Correlation term m needs the outputs o[m, m + 16) and input m; the terms run in ascending m.
    size_t m = 0;
    // Input i of the current chunk and of the 16 before it is in[i - base]; base wraps below a
    // = 0 as unsigned arithmetic does, and i - base does not.
    size_t base = 0;
    const T* const x = in.data();
    for (size_t a = 0; a < count; a += kChunk)
    {
        const size_t b = std::min(count, a + kChunk);
        if (a > 0) // the chunk before was whole: its last 16 inputs lead this one's
            std::copy(in.end() - kLanes, in.end(), in.begin());
        std::copy(values + a, values + b, in.data() + kLanes);
        base = a - kLanes;
        // The first kTaps outputs are the inputs themselves.
        size_t i = std::max(a, kTaps);
        // Sixteen outputs side by side in four named groups: four independent sums in registers.
        for (; i + kBlock <= b; i += kBlock)
        {
            const T* in0 = x + (i - base);
            Lanes4<T> s0, s1, s2, s3;
            s0.Multiply(in0, c[0]);
            s1.Multiply(in0 + 4, c[0]);
            s2.Multiply(in0 + 8, c[0]);
            s3.Multiply(in0 + 12, c[0]);
            for (size_t k = 1; k < kTaps; ++k)
            {
                s0.MultiplyAdd(in0 - k, c[k]);
                s1.MultiplyAdd(in0 + 4 - k, c[k]);
                s2.MultiplyAdd(in0 + 8 - k, c[k]);
                s3.MultiplyAdd(in0 + 12 - k, c[k]);
            }
            s0.Store(values + i);
            s1.Store(values + i + 4);
            s2.Store(values + i + 8);
            s3.Store(values + i + 12);
        }
        for (; i < b; ++i)
        {
            T s = c[0] * x[i - base];
            for (size_t k = 1; k < kTaps; ++k)
                s += c[k] * x[i - k - base];
            values[i] = s;
        }
        const size_t ready = b >= kLanes ? std::min(terms, b - kLanes + 1) : 0;
        // Four named groups of four lanes, so that the compiler keeps each in a register across
        // the terms instead of adding through memory.
        Lanes4<T> c0, c1, c2, c3;
        c0.Load(corr.data());
        c1.Load(corr.data() + 4);
        c2.Load(corr.data() + 8);
        c3.Load(corr.data() + 12);
        for (; m < ready; ++m)
        {
            const T v = x[m - base];
            const T* o = values + m;
            c0.MultiplyAdd(o, v);
            c1.MultiplyAdd(o + 4, v);
            c2.MultiplyAdd(o + 8, v);
            c3.MultiplyAdd(o + 12, v);
        }
        c0.Store(corr.data());
        c1.Store(corr.data() + 4);
        c2.Store(corr.data() + 8);
        c3.Store(corr.data() + 12);
    }
    // The last terms reach past count, into the padding: the last outputs, then zeros.
    std::array<T, 2 * kLanes> tail{};
    const size_t tailAt = count > kLanes ? count - kLanes : 0;
    std::copy(values + tailAt, values + count, tail.data());
    for (; m < terms; ++m)
    {
        const T v = x[m - base];
        for (size_t j = 0; j < kLanes; ++j)
            corr[j] += tail[m + j - tailAt] * v;
    }
    T best = T(0);
    size_t lag = 0;
    bool found = false;
    for (size_t j = 0; j < kTaps; ++j)
    {
        if (corr[j] > best)
        {
            best = corr[j];
            lag = j;
            found = true;
        }
    }

    if (found && lag > 0)
    {
        std::memmove(values, values + lag, (count - lag) * sizeof(T));
        std::fill(values + count - lag, values + count, values[count - lag - 1]);
    }
}
} // namespace

void CFiltri::SmoothMovingAverage(float* values, uint32_t count, uint32_t k)
{
    if (static_cast<uint64_t>(count) < static_cast<uint64_t>(k) + 2)
        return;
    const float divisor = static_cast<float>(2 * static_cast<uint64_t>(k) + 1);
    std::vector<float> copy(values, values + count);
    for (size_t i = k; i + k < count; ++i)
    {
        float s = values[i];
        for (size_t d = 1; d <= k; ++d)
        {
            s += values[i - d];
            s += values[i + d];
        }
        copy[i] = s / divisor;
    }
    std::copy(copy.begin(), copy.end(), values);
}

void CFiltri::ClipAndSmoothMovingAverage(float* values, uint32_t count, float low, float high, float replacement,
                                         uint32_t k)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (values[i] > high || values[i] < low)
            values[i] = replacement;
    }
    SmoothMovingAverage(values, count, k);
}

void CFiltri::FilterFirLowPassAligned(float* values, uint32_t count) { FirLowPassAligned(values, count, kFloatTaps); }

void CFiltri::FilterButterworthLowPass(float* values, uint32_t count, const float& sampleRate, const float& cutOff,
                                       int32_t order)
{
    if (cutOff >= 0.5f * sampleRate)
        return;
    constexpr float kPi = 3.1415927f;
    std::vector<float> x(values, values + count);
    std::vector<float> y(count, 0.0f);
    const float c = std::tan(kPi / (sampleRate / cutOff));
    const float d = c * c;
    const uint32_t head = std::min<uint32_t>(count, 3);
    for (int32_t i = 0; i < order / 2; ++i)
    {
        const float h = 2.0f * c * std::cos(static_cast<float>(2 * i + 1) * kPi / (2.0f * static_cast<float>(order)));
        const float l = h + 1.0f + d;
        const float b0 = d / l;
        const float b1 = 2.0f * b0;
        const float a1 = 2.0f * (d - 1.0f) / l;
        const float a2 = (1.0f - h + d) / l;
        std::fill(y.begin(), y.end(), 0.0f);
        std::copy(x.begin(), x.begin() + head, y.begin());
        for (size_t j = 3; j < count; ++j)
            y[j] = b0 * x[j] + b1 * x[j - 1] + b0 * x[j - 2] - a1 * y[j - 1] - a2 * y[j - 2];
        x.swap(y);
    }
    std::copy(x.begin(), x.end(), values);
}

void CFiltri::FilterIir(const float* x, uint32_t n, float* y, const float* b, const float* a, uint32_t m)
{
    std::fill(y, y + n, 0.0f);
    const uint32_t k = std::min(m, n);
    std::copy(x, x + k, y);
    if (m == 0)
        return;
    for (size_t i = k; i < n; ++i)
    {
        // y[i] is read by the term j = 0 before anything is stored in it.
        for (size_t j = 0; j < m; ++j)
            y[i] += x[i - j] * b[j] - y[i - j] * a[j];
    }
}

void FilterFirLowPassAlignedDouble(std::vector<double>& samples)
{
    FirLowPassAligned(samples.data(), samples.size(), kDoubleTaps);
}

void FilterSpikesPolyFit(float* values, uint32_t count, uint32_t window, uint32_t degree, float threshold)
{
    // A fit needs degree + 2 points, which also gives the middle sample a neighbour to average.
    if (window >= count || static_cast<uint64_t>(window) < static_cast<uint64_t>(degree) + 2 ||
        window > static_cast<uint32_t>(INT32_MAX))
        return;
    std::vector<double> t(window);
    for (uint32_t k = 0; k < window; ++k)
        t[k] = static_cast<double>(k);
    std::vector<double> coefficients(static_cast<size_t>(degree) + 1, 0.0);
    std::vector<double> y(window, 0.0);
    std::vector<double> fitted(window, 0.0);
    std::vector<double> residuals(window, 0.0);
    std::vector<double> scaled(window, 0.0);
    CPolyFit fit;
    const uint32_t mid = window / 2;
    for (uint32_t i = 0; i < count - window; ++i)
    {
        for (uint32_t k = 0; k < window; ++k)
            y[k] = static_cast<double>(values[i + k]);
        bool failed = false;
        fit.PolyFitSolve(t.data(), y.data(), static_cast<int32_t>(window), static_cast<int32_t>(degree),
                         coefficients.data(), fitted.data(), residuals.data(), scaled.data(), failed);
        double sum = 0.0;
        for (uint32_t k = 0; k < window; ++k)
        {
            if (k != mid)
                sum += std::fabs(residuals[k]);
        }
        const double mean = sum / static_cast<double>(window - 1);
        if (std::fabs(residuals[mid]) > static_cast<double>(threshold) * mean)
            values[i + mid] = static_cast<float>(fitted[mid]);
    }
}
