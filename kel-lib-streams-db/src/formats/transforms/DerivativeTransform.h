#pragma once
// The rate of change of a channel window by central differences, and its running trapezoid
// integral over the whole window or restarted at lap boundaries. The output holds one sample per
// window sample with its time; its name, attributes and bounds are left unset.
#include "kel-lib-streams-db/src/formats/transforms/ChannelTransform.h"

class CDerivativeTransform : public CChannelTransform
{
public:
    // The parameters must be a CDerivativeTransformParameters; with another class the operations
    // only clear their output.
    explicit CDerivativeTransform(const CChannelTransformParams& params) : CChannelTransform(params) {}

    // Every sample uses the first time step of the window (the samples are taken as equally
    // spaced); a first step of 0 makes every value infinite or not a number.
    void TransformU8(const DataStreamSlice<unsigned char>& in, DataStream<unsigned char>& out) const override;
    void TransformU64(const DataStreamSlice<uint64_t>& in, DataStream<uint64_t>& out) const override;
    void TransformDouble(const DataStreamSlice<double>& in, DataStream<double>& out) const override;
    void TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const override;
};

class CIntegralTransform : public CChannelTransform
{
public:
    // The parameters must be a CIntegralTransformParameters (see CDerivativeTransform).
    explicit CIntegralTransform(const CChannelTransformParams& params) : CChannelTransform(params) {}

    // A step that touches a time of 0 or does not advance adds nothing.
    void TransformU8(const DataStreamSlice<unsigned char>& in, DataStream<unsigned char>& out) const override;
    void TransformU64(const DataStreamSlice<uint64_t>& in, DataStream<uint64_t>& out) const override;
    void TransformDouble(const DataStreamSlice<double>& in, DataStream<double>& out) const override;
    void TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const override;
};

class CLapIntegralTransform : public CChannelTransform
{
public:
    // The parameters must be a CLapIntegralTransformParameters (see CDerivativeTransform).
    explicit CLapIntegralTransform(const CChannelTransformParams& params) : CChannelTransform(params) {}

    // The integral restarts at each boundary: the step that holds one is split by time, the lap
    // before it keeps the share up to the boundary and the boundary sample starts the next lap
    // with the share after it. Once the last boundary is passed the remaining samples hold the
    // value the boundary sample got. Without boundaries this is the plain integral.
    void TransformU8(const DataStreamSlice<unsigned char>& in, DataStream<unsigned char>& out) const override;
    void TransformU64(const DataStreamSlice<uint64_t>& in, DataStream<uint64_t>& out) const override;
    void TransformDouble(const DataStreamSlice<double>& in, DataStream<double>& out) const override;
    void TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const override;
};
