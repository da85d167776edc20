/*
 * Low-pass filters a copy of the window with a chain of second-order recursive sections. Iir
 * copies the window into the output, derives the coefficients of each section from the cut-off and
 * the order, and feeds the result of one section to the next. The four class operations share it,
 * and IirTransformFloatSlice reaches it by wrapping its arguments in a parameter object. The copy
 * comes before the cut-off test, so a rejected cut-off still delivers the samples.
 */
#include "kel-lib-streams-db/src/formats/transforms/IirTransform.h"

#include "kel-lib-streams-db/src/formats/transforms/TransformElements.h"

#include <algorithm>
#include <cmath>
#include <vector>

using transform_detail::AddElement;
using transform_detail::ToElement;

namespace
{
constexpr double kPi = 3.141592653589793;

// The sections run in double, but each section's angle is a float: the coefficients, and so the
// rounding of every output, depend on it.
template <DataStreamElement T>
void Iir(const CInfiniteImpulseResponseParameters* p, const DataStreamSlice<T>& in, DataStream<T>& out)
{
    if (out.HasSamples())
        out.Clear();
    if (p == nullptr || in.stream == nullptr || in.count == 0)
        return;
    in.ToDataStream(out);
    const double fs = p->samplingFrequency;
    const double fc = p->cutOffFrequency;
    // At half the sampling frequency the tangent below would be taken at pi / 2, its pole, and
    // just above that it turns negative.
    if (fc >= fs * 0.5)
        return;
    std::vector<DataStreamSample<T>>& o = out.samples;
    const size_t n = o.size();
    // x is the input of the current section and o its output; they stay separate because each step
    // needs the two previous values of both.
    std::vector<DataStreamSample<T>> x(o);
    const double e = std::tan(kPi / (fs / fc));
    const double e2 = e * e;
    const double a = (e2 - 1.0) * 2;
    const int32_t order = p->order;
    // An odd order loses its first-order part but still shapes the angles: order 5 runs two
    // sections, at pi / 10 and 3 * pi / 10.
    for (int32_t i = 0; i <= order / 2 - 1; ++i)
    {
        const float theta =
            static_cast<float>((static_cast<float>(i) * 2 + 1.0) * kPi /
                               static_cast<double>(static_cast<float>(order) + static_cast<float>(order)));
        const double q = static_cast<double>(2.0f * std::cos(theta)) * e;
        const double t = (q + 1.0) + e2;
        // The feed-forward coefficients sum to 4 * b0, which equals 1 + a1 + a2, so apart from
        // rounding a constant input passes unchanged. For fs = 100, fc = 25 and order 2, e is 1, t
        // about 3.414, b0 about 0.293, a1 about 0 and a2 about 0.172.
        const double b0 = e2 / t;
        const double b1 = b0 + b0;
        const double a1 = a / t;
        const double a2 = ((1.0 - q) + e2) / t;
        std::fill(o.begin(), o.end(), DataStreamSample<T>());
        // These samples seed the recursion, which looks two steps back; the minimum keeps the copy
        // inside a shorter window.
        std::copy_n(x.begin(), std::min<size_t>(n, 3), o.begin());
        for (size_t k = 3; k < n; ++k)
        {
            T y = T(0);
            // Each partial sum is converted to T before it is added, so regrouping these terms can
            // change the output.
            y = AddElement(y, ToElement<T>(b0 * static_cast<double>(x[k].value)));
            y = AddElement(
                y, ToElement<T>(b1 * static_cast<double>(x[k - 1].value) - a1 * static_cast<double>(o[k - 1].value)));
            y = AddElement(
                y, ToElement<T>(b0 * static_cast<double>(x[k - 2].value) - a2 * static_cast<double>(o[k - 2].value)));
            o[k] = DataStreamSample<T>(x[k].time, y);
        }
        x = o;
    }
}
} // namespace

void CInfiniteImpulseResponseTransform::TransformU8(const DataStreamSlice<unsigned char>& in,
                                                    DataStream<unsigned char>& out) const
{
    Iir(ParamsAs<CInfiniteImpulseResponseParameters>(), in, out);
}
void CInfiniteImpulseResponseTransform::TransformU64(const DataStreamSlice<uint64_t>& in,
                                                     DataStream<uint64_t>& out) const
{
    Iir(ParamsAs<CInfiniteImpulseResponseParameters>(), in, out);
}
void CInfiniteImpulseResponseTransform::TransformDouble(const DataStreamSlice<double>& in,
                                                        DataStream<double>& out) const
{
    Iir(ParamsAs<CInfiniteImpulseResponseParameters>(), in, out);
}
void CInfiniteImpulseResponseTransform::TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const
{
    Iir(ParamsAs<CInfiniteImpulseResponseParameters>(), in, out);
}

void IirTransformFloatSlice(const DataStreamSlice<float>& slice, DataStream<float>& out, const float& samplingFrequency,
                            const float& cutOffFrequency, int32_t order)
{
    const double fs = samplingFrequency;
    const double fc = cutOffFrequency;
    // Declared before the transform, so that it outlives the object built on it.
    const CInfiniteImpulseResponseParameters params(fs, fc, order);
    const CInfiniteImpulseResponseTransform transform(params);
    transform.TransformFloat(slice, out);
}
