/*
 * Differentiates or integrates a window of samples, for four element types. Each public operation
 * casts its parameters to the class it expects and passes them to one template per algorithm,
 * which first lets PrepareOutput clear and size the output. From there the window is read through
 * a raw record pointer and the output is written by index, one sample per record. Both integrals
 * share the trapezoid step and the running loop. Nothing is kept between calls except the
 * reference to the parameters.
 */
#include "kel-lib-streams-db/src/formats/transforms/DerivativeTransform.h"

#include "kel-lib-streams-db/src/formats/transforms/TransformElements.h"

#include <algorithm>

using transform_detail::PairDifference;
using transform_detail::PairSum;
using transform_detail::ToElement;

namespace
{
// Clears a filled output and sizes it to the window; the window's records, or 0 when there is
// nothing to compute.
template <DataStreamElement T>
uint64_t PrepareOutput(bool haveParams, const DataStreamSlice<T>& in, DataStream<T>& out,
                       const DataStreamSample<T>*& records)
{
    // Done before the parameters are checked, so that a call with the wrong parameter class leaves
    // an empty output and not the previous result.
    if (out.HasSamples())
        out.Clear();
    records = nullptr;
    if (!haveParams)
        return 0;
    const uint64_t n = in.WindowRecords(records);
    // The new elements are placeholders; the caller has to write all n of them.
    if (n != 0)
        out.samples.resize(n);
    return n;
}

template <DataStreamElement T>
void Derivative(const CDerivativeTransformParameters* p, const DataStreamSlice<T>& in, DataStream<T>& out)
{
    const DataStreamSample<T>* r = nullptr;
    const uint64_t n = PrepareOutput(p != nullptr, in, out, r);
    if (n == 0)
        return;
    std::vector<DataStreamSample<T>>& o = out.samples;
    // A single sample has no neighbour to form a slope with, so its rate is 0; the code below
    // reads r[1].
    if (n == 1)
    {
        o[0] = DataStreamSample<T>(r[0].time, T(0));
        return;
    }
    const double k = (p->gain * 0.5) / (static_cast<double>(r[1].time - r[0].time) * p->timeScale);
    o[0] = DataStreamSample<T>(r[0].time, ToElement<T>(PairDifference(r[1].value, r[0].value) * k));
    // Covers the samples with a neighbour on both sides; with two samples it does not run.
    for (uint64_t i = 1; i + 1 < n; ++i)
    {
        // The middle value cancels out, leaving next minus previous, and the 0.5 in k accounts for
        // the two steps between them. Values 10, 12, 16 at 10000 us steps with time scale 1e-6 and
        // gain 1 give k = 50 and (28 - 22) * 50 = 300 per second.
        const double ahead = PairSum(r[i].value, r[i + 1].value);
        const double behind = PairSum(r[i].value, r[i - 1].value);
        o[i] = DataStreamSample<T>(r[i].time, ToElement<T>((ahead - behind) * k));
    }
    o[n - 1] = DataStreamSample<T>(r[n - 1].time, ToElement<T>(PairDifference(r[n - 1].value, r[n - 2].value) * k));
}

// The trapezoid of one step; nothing for a step that touches a time of 0 or does not advance.
template <DataStreamElement T>
double Trapezoid(const DataStreamSample<T>& a, const DataStreamSample<T>& b, double k)
{
    // Times are unsigned, so a step backwards would wrap to a huge length in the subtraction
    // below.
    if (a.time == 0 || b.time == 0 || b.time <= a.time)
        return 0.0;
    // k already holds the half of the trapezoid rule, the gain and the time scale. Values 2 and 4
    // one second apart, with k = 5e-7, give 6 * 1000000 * 5e-7 = 3.
    return (PairSum(b.value, a.value) * static_cast<double>(b.time - a.time)) * k;
}

// The running integral from sample `from` on, starting at sum (which sample `from` holds).
template <DataStreamElement T>
void RunIntegral(const DataStreamSample<T>* r, uint64_t from, uint64_t n, double k, double sum,
                 std::vector<DataStreamSample<T>>& o)
{
    // The sum stays in double and only the stored copy is converted, so rounding to T does not
    // build up from sample to sample. Sample `from` itself is not written here.
    for (uint64_t i = from; i + 1 < n; ++i)
    {
        sum += Trapezoid(r[i], r[i + 1], k);
        o[i + 1] = DataStreamSample<T>(r[i + 1].time, ToElement<T>(sum));
    }
}

template <DataStreamElement T>
void Integral(const CIntegralTransformParameters* p, const DataStreamSlice<T>& in, DataStream<T>& out)
{
    const DataStreamSample<T>* r = nullptr;
    const uint64_t n = PrepareOutput(p != nullptr, in, out, r);
    if (n == 0)
        return;
    const double k = (p->gain * 0.5) * p->timeScale;
    // The integral starts at 0 on the first sample; RunIntegral fills the rest.
    out.samples[0] = DataStreamSample<T>(r[0].time, T(0));
    RunIntegral(r, 0, n, k, 0.0, out.samples);
}

template <DataStreamElement T>
void LapIntegral(const CLapIntegralTransformParameters* p, const DataStreamSlice<T>& in, DataStream<T>& out)
{
    const DataStreamSample<T>* r = nullptr;
    const uint64_t n = PrepareOutput(p != nullptr, in, out, r);
    if (n == 0)
        return;
    const double k = (p->gain * 0.5) * p->timeScale;
    std::vector<DataStreamSample<T>>& o = out.samples;
    o[0] = DataStreamSample<T>(r[0].time, T(0));
    const std::vector<uint64_t>& bounds = p->lapTimes;
    // Index of the next boundary not yet reached. It only moves forward, so the boundaries have to
    // be in ascending order.
    size_t j = 0;
    double sum = 0.0;
    for (uint64_t i = 0; i + 1 < n; ++i)
    {
        const DataStreamSample<T>& a = r[i];
        const DataStreamSample<T>& b = r[i + 1];
        // Only true on the first pass with an empty list, because the step that uses up the last
        // boundary returns below.
        if (j == bounds.size())
        {
            RunIntegral(r, i, n, k, sum, o);
            return;
        }
        // A boundary exactly at b.time counts as reached, so b then starts the new lap with a
        // share of 0.
        if (b.time < bounds[j])
        {
            sum += Trapezoid(a, b, k);
            o[i + 1] = DataStreamSample<T>(b.time, ToElement<T>(sum));
            continue;
        }
        // Every boundary this step reaches ends a lap; the next lap holds the part of the step
        // after the last of them.
        uint64_t boundary = 0;
        while (j < bounds.size() && b.time >= bounds[j])
            boundary = bounds[j++];
        const double step = Trapezoid(a, b, k);
        // A boundary before the step, as when the window starts in the middle of a lap, must not
        // stretch the share beyond the whole step.
        const uint64_t lapStart = std::max(boundary, a.time);
        // Replaces the old lap's sum instead of adding to it. A step worth 4 from 1000000 to
        // 2000000 us with a boundary at 1250000 leaves 4 * 0.75 = 3. The test for 0 also avoids
        // dividing by a zero time difference.
        sum =
            step == 0.0 ? 0.0 : step * (static_cast<double>(b.time - lapStart) / static_cast<double>(b.time - a.time));
        o[i + 1] = DataStreamSample<T>(b.time, ToElement<T>(sum));
        if (j == bounds.size())
        {
            // The integral does not run on past the last boundary.
            const T held = ToElement<T>(sum);
            // Sample i + 1 has just been stored, so the fill starts one later.
            for (uint64_t m = i + 2; m < n; ++m)
                o[m] = DataStreamSample<T>(r[m].time, held);
            return;
        }
    }
}
} // namespace

// With parameters of another class the cast gives null, which PrepareOutput turns into an empty
// output.
void CDerivativeTransform::TransformU8(const DataStreamSlice<unsigned char>& in, DataStream<unsigned char>& out) const
{
    Derivative(ParamsAs<CDerivativeTransformParameters>(), in, out);
}
void CDerivativeTransform::TransformU64(const DataStreamSlice<uint64_t>& in, DataStream<uint64_t>& out) const
{
    Derivative(ParamsAs<CDerivativeTransformParameters>(), in, out);
}
void CDerivativeTransform::TransformDouble(const DataStreamSlice<double>& in, DataStream<double>& out) const
{
    Derivative(ParamsAs<CDerivativeTransformParameters>(), in, out);
}
void CDerivativeTransform::TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const
{
    Derivative(ParamsAs<CDerivativeTransformParameters>(), in, out);
}

// Derivative parameters have the same two fields but fail this cast, so they cannot stand in for
// the integral's.
void CIntegralTransform::TransformU8(const DataStreamSlice<unsigned char>& in, DataStream<unsigned char>& out) const
{
    Integral(ParamsAs<CIntegralTransformParameters>(), in, out);
}
void CIntegralTransform::TransformU64(const DataStreamSlice<uint64_t>& in, DataStream<uint64_t>& out) const
{
    Integral(ParamsAs<CIntegralTransformParameters>(), in, out);
}
void CIntegralTransform::TransformDouble(const DataStreamSlice<double>& in, DataStream<double>& out) const
{
    Integral(ParamsAs<CIntegralTransformParameters>(), in, out);
}
void CIntegralTransform::TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const
{
    Integral(ParamsAs<CIntegralTransformParameters>(), in, out);
}

// The boundaries are read from the referenced parameters at each call, so a change to lapTimes
// applies from the next call on, and the parameters must outlive the transform.
void CLapIntegralTransform::TransformU8(const DataStreamSlice<unsigned char>& in, DataStream<unsigned char>& out) const
{
    LapIntegral(ParamsAs<CLapIntegralTransformParameters>(), in, out);
}
void CLapIntegralTransform::TransformU64(const DataStreamSlice<uint64_t>& in, DataStream<uint64_t>& out) const
{
    LapIntegral(ParamsAs<CLapIntegralTransformParameters>(), in, out);
}
void CLapIntegralTransform::TransformDouble(const DataStreamSlice<double>& in, DataStream<double>& out) const
{
    LapIntegral(ParamsAs<CLapIntegralTransformParameters>(), in, out);
}
void CLapIntegralTransform::TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const
{
    LapIntegral(ParamsAs<CLapIntegralTransformParameters>(), in, out);
}
