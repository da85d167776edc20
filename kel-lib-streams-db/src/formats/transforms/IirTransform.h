#pragma once
// Butterworth low-pass filtering of a channel window: a cascade of second-order sections from the
// bilinear transform with a pre-warped cut-off, run forward once, so the output lags the input as
// a causal filter does.
#include "kel-lib-streams-db/src/formats/transforms/ChannelTransform.h"

class CInfiniteImpulseResponseTransform : public CChannelTransform
{
public:
    // The parameters must be a CInfiniteImpulseResponseParameters; with another class the
    // operations only clear their output.
    explicit CInfiniteImpulseResponseTransform(const CChannelTransformParams& params) : CChannelTransform(params) {}

    // The output starts as a copy of the window (name, attributes and bounds included) and keeps
    // those bounds. A cut-off at or above half the sampling frequency, an order below 2 or a
    // window of at most 3 samples leaves the copy unfiltered; each section passes its first three
    // samples through unchanged.
    void TransformU8(const DataStreamSlice<unsigned char>& in, DataStream<unsigned char>& out) const override;
    void TransformU64(const DataStreamSlice<uint64_t>& in, DataStream<uint64_t>& out) const override;
    void TransformDouble(const DataStreamSlice<double>& in, DataStream<double>& out) const override;
    void TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const override;
};

void IirTransformFloatSlice(const DataStreamSlice<float>& slice, DataStream<float>& out, const float& samplingFrequency,
                            const float& cutOffFrequency, int32_t order);
