#include "kel-lib-streams-db/src/formats/transforms/Filtri.h"

#include "kel-lib-streams-db/src/formats/transforms/PolyFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
constexpr size_t kTaps = CFirLowPassStream<float>::kTaps;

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

// The two inner loops of the float low pass in 256-bit lanes where the processor has them: the
// same products and sums lane by lane, in the same order, so the same bits (no fused
// multiply-add: only AVX is asked for). Not on Windows, whose compiler cannot align the stack for
// 32-byte spills.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define KEL_FIR_WIDE_LANES 1
using Floats8 = float __attribute__((vector_size(32)));

__attribute__((target("avx"))) inline Floats8 Load8(const float* from)
{
    Floats8 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

// Outputs i, i + 1, ... of blocks of 16 up to b, as the four named groups of Lanes4 sum them;
// the first output not done.
__attribute__((target("avx"))) size_t ConvolveWide(const float* x, float* o, size_t i, size_t b, size_t base,
                                                   const float* c)
{
    for (; i + 16 <= b; i += 16)
    {
        const float* in0 = x + (i - base);
        Floats8 s0 = Load8(in0) * c[0], s1 = Load8(in0 + 8) * c[0];
        for (size_t k = 1; k < kTaps; ++k)
        {
            s0 += Load8(in0 - k) * c[k];
            s1 += Load8(in0 + 8 - k) * c[k];
        }
        std::memcpy(o + (i - base), &s0, sizeof s0);
        std::memcpy(o + (i - base) + 8, &s1, sizeof s1);
    }
    return i;
}

// The 16 correlation lanes over terms m to ready.
__attribute__((target("avx"))) void CorrelateWide(const float* x, const float* o, size_t m, size_t ready, size_t base,
                                                  float* corr)
{
    Floats8 c0 = Load8(corr), c1 = Load8(corr + 8);
    for (; m < ready; ++m)
    {
        const float s = x[m - base];
        const float* const om = o + (m - base);
        c0 += Load8(om) * s;
        c1 += Load8(om + 8) * s;
    }
    std::memcpy(corr, &c0, sizeof c0);
    std::memcpy(corr + 8, &c1, sizeof c1);
}

bool HasWideLanes()
{
    static const bool wide = __builtin_cpu_supports("avx");
    return wide;
}
#endif

// The aligned low pass in the precision of T, in place.
template <typename T>
void FirLowPassAligned(T* values, size_t count)
{
    CFirLowPassStream<T> stream(count);
    stream.Push(values, count);
    const size_t lag = stream.Lag();
    if (lag > 0)
    {
        std::memmove(values, values + lag, (count - lag) * sizeof(T));
        std::fill(values + count - lag, values + count, values[count - lag - 1]);
    }
}
} // namespace

template <typename T>
const std::array<T, CFirLowPassStream<T>::kTaps>& CFirLowPassStream<T>::Taps()
{
    if constexpr (std::is_same_v<T, float>)
        return kFloatTaps;
    else
        return kDoubleTaps;
}

// The outputs are written over the inputs a chunk at a time, while a copy of the chunk's inputs
// and outputs (and the 16 of each before it) feeds both the convolution and the lag search, so
// every sample is read from memory once and no work buffer of the row's size is needed. Output i
// is still summed in ascending k and correlation j in ascending m, whatever the pieces; past
// count the outputs are the zero padding of the lag search.
template <typename T>
void CFirLowPassStream<T>::Push(T* values, size_t n)
{
    if (count_ < kTaps + 2)
        return;
    const std::array<T, kTaps>& c = Taps();
    constexpr size_t kBlock = 16;
    const size_t terms = count_ - kTaps;
    // Input i of the current chunk and of the 16 before it is x[i - base], its output o[i - base];
    // base wraps below a = 0 as unsigned arithmetic does, and i - base does not.
    const T* const x = in_.data();
    T* const o = out_.data();
#ifdef KEL_FIR_WIDE_LANES
    const bool wide = HasWideLanes();
#endif
    for (size_t done = 0; done < n;)
    {
        const size_t a = at_, length = std::min(kChunk, n - done), b = a + length;
        T* const chunk = values + done; // sample a of the row
        std::copy(chunk, chunk + length, in_.data() + kLanes);
        const size_t base = a - kLanes;
        // The first kTaps outputs are the inputs themselves.
        for (size_t i = a; i < std::min(b, kTaps); ++i)
            o[i - base] = x[i - base];
        size_t i = std::max(a, kTaps);
#ifdef KEL_FIR_WIDE_LANES
        if constexpr (std::is_same_v<T, float>)
            if (wide)
                i = ConvolveWide(x, o, i, b, base, c.data());
#endif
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
            T* const to = o + (i - base);
            s0.Store(to);
            s1.Store(to + 4);
            s2.Store(to + 8);
            s3.Store(to + 12);
        }
        for (; i < b; ++i)
        {
            T s = c[0] * x[i - base];
            for (size_t k = 1; k < kTaps; ++k)
                s += c[k] * x[i - k - base];
            o[i - base] = s;
        }
        std::copy(o + kLanes, o + kLanes + length, chunk);
        const size_t ready = b >= kLanes ? std::min(terms, b - kLanes + 1) : 0;
#ifdef KEL_FIR_WIDE_LANES
        if constexpr (std::is_same_v<T, float>)
            if (wide && m_ < ready)
            {
                CorrelateWide(x, o, m_, ready, base, corr_.data());
                m_ = ready;
            }
#endif
        // Four named groups of four lanes, so that the compiler keeps each in a register across
        // the terms instead of adding through memory.
        Lanes4<T> c0, c1, c2, c3;
        c0.Load(corr_.data());
        c1.Load(corr_.data() + 4);
        c2.Load(corr_.data() + 8);
        c3.Load(corr_.data() + 12);
        for (; m_ < ready; ++m_)
        {
            const T s = x[m_ - base];
            const T* const om = o + (m_ - base);
            c0.MultiplyAdd(om, s);
            c1.MultiplyAdd(om + 4, s);
            c2.MultiplyAdd(om + 8, s);
            c3.MultiplyAdd(om + 12, s);
        }
        c0.Store(corr_.data());
        c1.Store(corr_.data() + 4);
        c2.Store(corr_.data() + 8);
        c3.Store(corr_.data() + 12);
        // The 16 inputs and outputs before b lead the next chunk.
        std::copy(in_.begin() + static_cast<ptrdiff_t>(length), in_.begin() + static_cast<ptrdiff_t>(length + kLanes),
                  in_.begin());
        std::copy(out_.begin() + static_cast<ptrdiff_t>(length), out_.begin() + static_cast<ptrdiff_t>(length + kLanes),
                  out_.begin());
        at_ = b;
        done += length;
    }
}

template <typename T>
size_t CFirLowPassStream<T>::Lag()
{
    if (count_ < kTaps + 2)
        return 0;
    // The last terms reach past count, into the padding: the last outputs, then zeros. Input and
    // output i are at i - base, the 16 before count being the last kept.
    const size_t terms = count_ - kTaps;
    const size_t base = count_ - kLanes;
    std::array<T, 2 * kLanes> tail{};
    const size_t tailAt = count_ > kLanes ? count_ - kLanes : 0;
    for (size_t i = tailAt; i < count_; ++i)
        tail[i - tailAt] = out_[i - base];
    for (; m_ < terms; ++m_)
    {
        const T s = in_[m_ - base];
        for (size_t j = 0; j < kLanes; ++j)
            corr_[j] += tail[m_ + j - tailAt] * s;
    }
    T best = T(0);
    size_t lag = 0;
    for (size_t j = 0; j < kTaps; ++j)
    {
        if (corr_[j] > best)
        {
            best = corr_[j];
            lag = j;
        }
    }
    return lag;
}

template class CFirLowPassStream<float>;
template class CFirLowPassStream<double>;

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

void CFiltri::FilterFirLowPassAligned(float* values, uint32_t count) { FirLowPassAligned(values, count); }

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

void FilterFirLowPassAlignedDouble(std::vector<double>& samples) { FirLowPassAligned(samples.data(), samples.size()); }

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
