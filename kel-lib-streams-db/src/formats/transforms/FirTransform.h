#pragma once
// Low-pass filtering of a channel window with a fixed symmetric FIR design, centred on each
// sample so that the output is not delayed; before the window's start the first value is
// repeated, after its end the last.
#include "kel-lib-streams-db/src/formats/transforms/FirDesigns.h"

class CFiniteImpulseResponseTransform : public CChannelTransform
{
public:
    // The parameters must be a design (CFiniteImpulseResponseParameters); with another class the
    // operations only clear their output.
    explicit CFiniteImpulseResponseTransform(const CChannelTransformParams& params) : CChannelTransform(params) {}

    // The output is always cleared first. A window shorter than the design, or a design with an
    // even number of taps, gives an unfiltered copy. Either way the output takes the stream's name
    // and attributes and bounds of its own samples.
    void TransformU8(const DataStreamSlice<unsigned char>& in, DataStream<unsigned char>& out) const override;
    void TransformU64(const DataStreamSlice<uint64_t>& in, DataStream<uint64_t>& out) const override;
    void TransformDouble(const DataStreamSlice<double>& in, DataStream<double>& out) const override;
    void TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const override;
};

// Design 0 is FIR_PASS_0_TO_3_STOP_3_5_TO_5, 1 FIR_PASS_0_TO_1_STOP_1_5_TO_5 and 2
// FIR_PASS_0_TO_2_STOP_2_2_TO_5; any other index copies the window unfiltered.
void FirTransformFloatSlice(const DataStreamSlice<float>& slice, DataStream<float>& out, int32_t design);
void FirTransformDoubleSlice(const DataStreamSlice<double>& slice, DataStream<double>& out, int32_t design);
void FirTransformU64Slice(const DataStreamSlice<uint64_t>& slice, DataStream<uint64_t>& out, int32_t design);
