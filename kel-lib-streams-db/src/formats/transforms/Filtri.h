#pragma once
// In-place filters over plain float sample arrays. CFiltri keeps no data and has no virtual
// operation, so an object that owns float channels can derive from it at no cost; every
// operation is static and reads nothing of the object. Inputs too short for a filter are left as
// they are; nothing reports an error.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

class CFiltri
{
public:
    // Centred moving average over 2k + 1 input samples; the first and last k samples keep their
    // values. Nothing happens when count < k + 2.
    static void SmoothMovingAverage(float* values, uint32_t count, uint32_t k);

    // Samples above high or below low become replacement (NaN stays), then SmoothMovingAverage.
    static void ClipAndSmoothMovingAverage(float* values, uint32_t count, float low, float high, float replacement,
                                           uint32_t k);

    // 13-tap low pass whose delay is removed by the lag of the best correlation with the input.
    // Nothing happens below 15 samples.
    static void FilterFirLowPassAligned(float* values, uint32_t count);

    // Cascade of order / 2 second-order Butterworth low-pass sections, run forward only. Nothing
    // happens when cutOff is at or above half of sampleRate.
    static void FilterButterworthLowPass(float* values, uint32_t count, const float& sampleRate, const float& cutOff,
                                         int32_t order);

    // Recursive filter with m feed-forward (b) and m feedback (a) coefficients, a[0] taken as 1;
    // the first min(m, n) outputs are the inputs. y must not overlap x, b or a.
    static void FilterIir(const float* x, uint32_t n, float* y, const float* b, const float* a, uint32_t m);
};
// A session object derives from it: a member or a virtual operation here would change its layout.
static_assert(std::is_empty_v<CFiltri>);

// The 13-tap low pass of FilterFirLowPassAligned over samples that come in pieces, in sample
// order, `count` in all: Push filters each piece in place; Lag, after the last piece, is how far
// the outputs must then move back (output i becomes output i + lag, the last lag outputs repeat
// the last one). The outputs and the lag are those of the whole row at once, bit for bit.
template <typename T>
class CFirLowPassStream
{
public:
    static constexpr size_t kTaps = 13;
    explicit CFirLowPassStream(size_t count) : count_(count) {}
    void Push(T* values, size_t n);
    size_t Lag();

private:
    static const std::array<T, kTaps>& Taps();
    // The correlations of the lag search run in lanes of a power of two; the three spare lanes
    // read zero padding and are never compared.
    static constexpr size_t kLanes = 16;
    static constexpr size_t kChunk = 512;
    size_t count_;
    size_t at_ = 0; // samples pushed
    size_t m_ = 0;  // correlation terms taken
    // [0, kLanes): the 16 inputs and outputs before the chunk; then the chunk's.
    std::array<T, kLanes + kChunk> in_{}, out_{};
    std::array<T, kLanes> corr_{};
};

// The FIR filter of CFiltri in double precision over the whole vector.
void FilterFirLowPassAlignedDouble(std::vector<double>& samples);

// Replaces isolated outliers by a local polynomial fit: in every window of `window` samples (the
// last sample never enters one) the middle sample is replaced by its fitted value when its
// residual exceeds threshold times the mean absolute residual of the others. Nothing happens
// unless degree + 2 <= window < count.
void FilterSpikesPolyFit(float* values, uint32_t count, uint32_t window, uint32_t degree, float threshold);
