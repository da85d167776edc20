/*
 * Smooths a slice of samples into a separate output stream, either by a sliding polynomial fit or
 * by a centred mean. The overrides fetch their parameters in the expected class and pass them to
 * one template per method, so the element types share the same control flow. Both templates clear
 * old samples first and return early without parameters or input. Results are computed from the
 * input slice and not from the output, so one smoothed sample does not feed the next.
 */
#include "kel-lib-streams-db/src/formats/transforms/PolyFitTransform.h"

#include "kel-lib-streams-db/src/formats/transforms/PolyFit.h"

#include <cmath>
#include <type_traits>
#include <vector>

namespace
{
template <DataStreamElement T>
double ToDouble(T v)
{
    return static_cast<double>(v);
}

template <DataStreamElement T>
void PolyFitSlice(const CPolyFitParameters* params, const DataStreamSlice<T>& in, DataStream<T>& out)
{
    if (out.HasSamples())
        out.Clear();
    if (params == nullptr || in.stream == nullptr || in.count == 0)
        return;
    const uint64_t n = in.count;
    // Sizing comes before the window test, so a window that does not fit still yields n entries.
    out.samples.resize(n);
    const uint64_t w = params->windowSize;
    const uint64_t d = params->degree;
    // Besides rejecting unusable windows, this keeps n - w - 1 below from wrapping and makes w at
    // least 2.
    if (!(w < n && d + 1 < w))
        return;
    const uint64_t h = (w + 1) / 2;
    const size_t uw = static_cast<size_t>(w);
    std::vector<double> x(uw);
    std::vector<double> y(uw);
    std::vector<double> fitted(uw, 0.0);
    std::vector<double> residuals(uw, 0.0);
    std::vector<double> scaled(uw, 0.0);
    std::vector<double> scratch(uw, 0.0);
    std::vector<double> coefficients(static_cast<size_t>(d) + 1, 0.0);
    CPolyFit fit;
    // Copies indices 0 to h, because the first window below starts at 1 and writes index h + 1.
    for (uint64_t i = 0; i <= h; ++i)
        out.samples[i] = in[i];
    // Each window starting at i supplies just the sample at i + h. With n = 10 and w = 5, h is 3
    // and the windows 1 to 3 write samples 4 to 6.
    for (uint64_t i = 1; i < n - w - 1; ++i)
    {
        const uint64_t t0 = in[i].time;
        for (uint64_t k = 0; k < w; ++k)
        {
            const DataStreamSample<T>& s = in[i + k];
            // Measuring time from the window's first sample keeps x small, so its powers lose less
            // precision than those of full timestamps would. A sample 500000 after t0 gets x =
            // 0.5.
            x[k] = static_cast<double>(s.time - t0) * 1e-6;
            y[k] = ToDouble<T>(s.value);
        }
        const bool usable =
            PolyFitValues(fit, x.data(), y.data(), static_cast<int32_t>(w), static_cast<int32_t>(d),
                          coefficients.data(), fitted.data(), residuals.data(), scaled.data(), scratch.data());
        const DataStreamSample<T>& centre = in[i + h];
        out.samples[h + i].time = centre.time;
        // A window that cannot be fitted would put a meaningless value into the channel: keep
        // the sample as it was measured.
        if (!usable)
            out.samples[h + i].value = centre.value;
        else
            out.samples[h + i].value = datastream_detail::FromDouble<T>(fitted[h]);
    }
    // Must follow the loop, because the ranges can overlap: with n = 10 and w = 5 this puts
    // samples 5 to 9 back to their input, including 5 and 6 which the loop had written.
    for (uint64_t i = n - w; i < n; ++i)
        out.samples[i] = in[i];
}

template <DataStreamElement T>
void RollingAverageSlice(const CRollingAverageParameters* params, const DataStreamSlice<T>& in, DataStream<T>& out)
{
    if (out.HasSamples())
        out.Clear();
    if (params == nullptr || in.stream == nullptr || in.count == 0)
        return;
    const uint64_t n = in.count;
    // The copy supplies the times and the end samples; the loop below replaces values only.
    in.ToDataStream(out);
    const uint64_t k = params->halfWidth;
    // Guarantees that n - k does not wrap. A slice that passes but is shorter than 2k + 1 gives an
    // empty loop: n = 5 and k = 3 would run from 3 to below 2.
    if (n < k + 2)
        return;
    // For k = 2 the factor is 1 / 5, so 10, 20, 30, 40, 50 sum to 150 and average 30.
    const double f = 1.0 / (2.0 * static_cast<double>(k) + 1.0);
    for (uint64_t i = k; i < n - k; ++i)
    {
        if constexpr (std::is_same_v<T, unsigned char>)
        {
            // A byte could not hold the sum: three samples of 200 already make 600.
            uint64_t sum = in[i].value;
            for (uint64_t j = 0; j < k; ++j)
                sum += uint64_t{in[i - 1 - j].value} + uint64_t{in[i + 1 + j].value};
            out.samples[i].value = datastream_detail::FromDouble<T>(static_cast<double>(sum) * f);
        }
        else if constexpr (std::is_same_v<T, uint64_t>)
        {
            // Adding as integers avoids rounding at each step; the conversion to double happens
            // once, on the finished sum.
            uint64_t sum = in[i].value;
            for (uint64_t j = 0; j < k; ++j)
            {
                const uint64_t pair = in[i - 1 - j].value + in[i + 1 + j].value;
                sum += pair;
            }
            out.samples[i].value = datastream_detail::FromDouble<T>(static_cast<double>(sum) * f);
        }
        else
        {
            // Adds in the element's own precision, from the centre outwards and the earlier
            // neighbour first. Another order can round differently and change the results.
            T sum = in[i].value;
            for (uint64_t j = 0; j < k; ++j)
                sum = (sum + in[i - 1 - j].value) + in[i + 1 + j].value;
            out.samples[i].value = static_cast<T>(static_cast<double>(sum) * f);
        }
    }
}
} // namespace

void CPolyFitTransform::TransformU8(const DataStreamSlice<unsigned char>& in, DataStream<unsigned char>& out) const
{
    PolyFitSlice(ParamsAs<CPolyFitParameters>(), in, out);
}
void CPolyFitTransform::TransformU64(const DataStreamSlice<uint64_t>& in, DataStream<uint64_t>& out) const
{
    PolyFitSlice(ParamsAs<CPolyFitParameters>(), in, out);
}
void CPolyFitTransform::TransformDouble(const DataStreamSlice<double>& in, DataStream<double>& out) const
{
    PolyFitSlice(ParamsAs<CPolyFitParameters>(), in, out);
}
void CPolyFitTransform::TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const
{
    PolyFitSlice(ParamsAs<CPolyFitParameters>(), in, out);
}

void CRollingAverageTransform::TransformU8(const DataStreamSlice<unsigned char>& in,
                                           DataStream<unsigned char>& out) const
{
    RollingAverageSlice(ParamsAs<CRollingAverageParameters>(), in, out);
}
void CRollingAverageTransform::TransformU64(const DataStreamSlice<uint64_t>& in, DataStream<uint64_t>& out) const
{
    RollingAverageSlice(ParamsAs<CRollingAverageParameters>(), in, out);
}
void CRollingAverageTransform::TransformDouble(const DataStreamSlice<double>& in, DataStream<double>& out) const
{
    RollingAverageSlice(ParamsAs<CRollingAverageParameters>(), in, out);
}
void CRollingAverageTransform::TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const
{
    RollingAverageSlice(ParamsAs<CRollingAverageParameters>(), in, out);
}

void RollingAverageTransformFloatSlice(const DataStreamSlice<float>& slice, DataStream<float>& out, uint32_t halfWidth)
{
    const CRollingAverageParameters params(halfWidth);
    const CRollingAverageTransform transform(params);
    transform.TransformFloat(slice, out);
}
