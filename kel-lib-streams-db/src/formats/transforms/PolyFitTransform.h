#pragma once
// Smoothing transforms. The polynomial fit replaces each inner sample by the value there of a
// least-squares polynomial over W neighbouring samples (times in seconds from the window's first
// sample); the rolling average by the mean of the 2k + 1 samples centred on it. Samples near the
// ends keep their input values, and every output sample keeps its input time.
#include "kel-lib-streams-db/src/formats/transforms/ChannelTransform.h"

class CPolyFitTransform : public CChannelTransform
{
public:
    // The parameters must be a CPolyFitParameters; with another class the operations only clear
    // their output.
    explicit CPolyFitTransform(const CChannelTransformParams& params) : CChannelTransform(params) {}

    // A window that cannot be fitted (W >= n or degree + 1 >= W) leaves n samples of time 0 and
    // value 0. A window whose fit fails keeps the input sample at its position.
    void TransformU8(const DataStreamSlice<unsigned char>& in, DataStream<unsigned char>& out) const override;
    void TransformU64(const DataStreamSlice<uint64_t>& in, DataStream<uint64_t>& out) const override;
    void TransformDouble(const DataStreamSlice<double>& in, DataStream<double>& out) const override;
    void TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const override;
};

class CRollingAverageTransform : public CChannelTransform
{
public:
    // The parameters must be a CRollingAverageParameters (see CPolyFitTransform).
    explicit CRollingAverageTransform(const CChannelTransformParams& params) : CChannelTransform(params) {}

    // The output starts as a copy of the window (name and attributes included); a window shorter
    // than k + 2 samples stays that copy.
    void TransformU8(const DataStreamSlice<unsigned char>& in, DataStream<unsigned char>& out) const override;
    void TransformU64(const DataStreamSlice<uint64_t>& in, DataStream<uint64_t>& out) const override;
    void TransformDouble(const DataStreamSlice<double>& in, DataStream<double>& out) const override;
    void TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const override;
};

void RollingAverageTransformFloatSlice(const DataStreamSlice<float>& slice, DataStream<float>& out, uint32_t halfWidth);
