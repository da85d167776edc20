/*
 * Convolves a window with the odd-length table of a design, each output being the sum of the
 * products around its own sample. The four class operations look up their design and share the Fir
 * template; the slice functions go through FirDriver, which turns an index into a design object
 * and then calls those same operations. Nothing is kept between calls, and the table is read by
 * reference.
 */
#include "kel-lib-streams-db/src/formats/transforms/FirTransform.h"

#include "kel-lib-streams-db/src/formats/transforms/TransformElements.h"

#include <algorithm>
#include <type_traits>

using transform_detail::AddElement;
using transform_detail::ToElement;

namespace
{
// One term, truncated or rounded to the element type before it is added.
template <DataStreamElement T>
T Term(T v, double c)
{
    return ToElement<T>(static_cast<double>(v) * c);
}

template <DataStreamElement T>
void Fir(const CFiniteImpulseResponseParameters* p, const DataStreamSlice<T>& in, DataStream<T>& out)
{
    // This happens before the window is read, so out must not be the stream that the slice looks
    // into.
    out.Clear();
    if (p == nullptr)
        return;
    const std::vector<double>& c = p->GetCoefficients();
    const uint64_t taps = c.size();
    const DataStreamSample<T>* r = nullptr;
    const uint64_t n = in.WindowRecords(r);
    // An odd count has a middle tap, m, that falls on sample i itself; an even one would move the
    // output by half a sample.
    if (in.stream != nullptr && n != 0 && n >= taps && taps % 2 == 1)
    {
        const uint64_t m = taps / 2;
        out.samples.resize(n);
        for (uint64_t i = 0; i < n; ++i)
        {
            T acc = T(0);
            // Here every tap lands inside the window and no index needs clamping. With 45 taps m
            // is 22, so for n = 100 this covers i = 22 to 77.
            if (i >= m && i + m < n)
            {
                const DataStreamSample<T>* base = r + (i - m);
                for (uint64_t j = 0; j < taps; ++j)
                    acc = AddElement(Term(base[j].value, c[j]), acc);
            }
            else
            {
                for (uint64_t j = 0; j < taps; ++j)
                {
                    // The indices are unsigned, so i + j is compared with m before the
                    // subtraction, which would otherwise wrap. With m = 22 and n = 100, i = 5 and
                    // j = 10 read sample 0, j = 30 reads sample 13, and i = 95 with j = 40 is held
                    // at 99.
                    const uint64_t k = i + j < m ? 0 : std::min(i + j - m, n - 1);
                    acc = AddElement(Term(r[k].value, c[j]), acc);
                }
            }
            out.samples[i] = DataStreamSample<T>(r[i].time, acc);
        }
    }
    else
    {
        in.ToDataStream(out);
    }
    const DataStream<T>* s = in.stream;
    DataStream<T>::InheritInfo(out, in.GetName(), s != nullptr ? s->firstAttribute : 0,
                               s != nullptr ? s->secondAttribute : 0);
    // The bounds come last because they must describe the filtered samples.
    out.UpdateSampleBounds();
}

// The design is a temporary of the caller that lives until this call returns, so it outlasts the
// transform built on it.
template <DataStreamElement T>
void ApplyDesign(const CFiniteImpulseResponseParameters& design, const DataStreamSlice<T>& in, DataStream<T>& out)
{
    const CFiniteImpulseResponseTransform transform(design);
    if constexpr (std::is_same_v<T, float>)
        transform.TransformFloat(in, out);
    else if constexpr (std::is_same_v<T, double>)
        transform.TransformDouble(in, out);
    else
        transform.TransformU64(in, out);
}

template <DataStreamElement T>
void FirDriver(const DataStreamSlice<T>& in, DataStream<T>& out, int32_t design)
{
    switch (design)
    {
    case 0: ApplyDesign(FIR_PASS_0_TO_3_STOP_3_5_TO_5(), in, out); return;
    case 1: ApplyDesign(FIR_PASS_0_TO_1_STOP_1_5_TO_5(), in, out); return;
    case 2: ApplyDesign(FIR_PASS_0_TO_2_STOP_2_2_TO_5(), in, out); return;
    default: in.ToDataStream(out); return;
    }
}
} // namespace

void CFiniteImpulseResponseTransform::TransformU8(const DataStreamSlice<unsigned char>& in,
                                                  DataStream<unsigned char>& out) const
{
    Fir(ParamsAs<CFiniteImpulseResponseParameters>(), in, out);
}
void CFiniteImpulseResponseTransform::TransformU64(const DataStreamSlice<uint64_t>& in, DataStream<uint64_t>& out) const
{
    Fir(ParamsAs<CFiniteImpulseResponseParameters>(), in, out);
}
void CFiniteImpulseResponseTransform::TransformDouble(const DataStreamSlice<double>& in, DataStream<double>& out) const
{
    Fir(ParamsAs<CFiniteImpulseResponseParameters>(), in, out);
}
void CFiniteImpulseResponseTransform::TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const
{
    Fir(ParamsAs<CFiniteImpulseResponseParameters>(), in, out);
}

void FirTransformFloatSlice(const DataStreamSlice<float>& slice, DataStream<float>& out, int32_t design)
{
    FirDriver(slice, out, design);
}
void FirTransformDoubleSlice(const DataStreamSlice<double>& slice, DataStream<double>& out, int32_t design)
{
    FirDriver(slice, out, design);
}
void FirTransformU64Slice(const DataStreamSlice<uint64_t>& slice, DataStream<uint64_t>& out, int32_t design)
{
    FirDriver(slice, out, design);
}
