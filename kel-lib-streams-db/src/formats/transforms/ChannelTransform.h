#pragma once
// Transforms over a window of one channel: each reads a DataStreamSlice and rewrites a DataStream
// with one operation per element type. A transform refers to a parameter object of its own class,
// which it reads and never owns.
#include "kel-lib-streams-db/src/formats/DataStream.h"
#include "kel-lib-streams-db/src/formats/DataStreamSlice.h"

#include <cstdint>
#include <vector>

class CChannelTransformParams
{
public:
    virtual ~CChannelTransformParams() = default;
};

class CChannelTransform
{
public:
    explicit CChannelTransform(const CChannelTransformParams& params) : params_(params) {}
    CChannelTransform(const CChannelTransform&) = delete;
    CChannelTransform& operator=(const CChannelTransform&) = delete;
    virtual ~CChannelTransform() = default;

    virtual void TransformU8(const DataStreamSlice<unsigned char>& in, DataStream<unsigned char>& out) const = 0;
    virtual void TransformU64(const DataStreamSlice<uint64_t>& in, DataStream<uint64_t>& out) const = 0;
    virtual void TransformDouble(const DataStreamSlice<double>& in, DataStream<double>& out) const = 0;
    virtual void TransformFloat(const DataStreamSlice<float>& in, DataStream<float>& out) const = 0;

    const CChannelTransformParams& GetParams() const { return params_; }

protected:
    // The parameters as the transform's own class; null when the caller supplied another class.
    template <class P>
    const P* ParamsAs() const
    {
        return dynamic_cast<const P*>(&params_);
    }

private:
    const CChannelTransformParams& params_;
};

// Time scale converts the stream's time unit into the result's (1e-6: microseconds to seconds);
// the gain multiplies the result.
class CDerivativeTransformParameters : public CChannelTransformParams
{
public:
    CDerivativeTransformParameters(double timeScale, double gain) : timeScale(timeScale), gain(gain) {}
    double timeScale;
    double gain;
};

class CIntegralTransformParameters : public CChannelTransformParams
{
public:
    CIntegralTransformParameters(double timeScale, double gain) : timeScale(timeScale), gain(gain) {}
    double timeScale;
    double gain;
};

class CLapIntegralTransformParameters : public CChannelTransformParams
{
public:
    CLapIntegralTransformParameters(double timeScale, double gain) : timeScale(timeScale), gain(gain) {}
    double timeScale;
    double gain;
    std::vector<uint64_t> lapTimes; // lap boundaries, us
};

class CInfiniteImpulseResponseParameters : public CChannelTransformParams
{
public:
    CInfiniteImpulseResponseParameters(const double& samplingFrequency, const double& cutOffFrequency, int32_t order)
        : samplingFrequency(samplingFrequency), cutOffFrequency(cutOffFrequency), order(order)
    {
    }
    double samplingFrequency;
    double cutOffFrequency;
    int32_t order;
};

// Number of samples in each fit and the polynomial's degree.
class CPolyFitParameters : public CChannelTransformParams
{
public:
    CPolyFitParameters(uint32_t windowSize, uint32_t degree) : windowSize(windowSize), degree(degree) {}
    uint32_t windowSize;
    uint32_t degree;
};

// Each mean covers 2 x halfWidth + 1 samples.
class CRollingAverageParameters : public CChannelTransformParams
{
public:
    explicit CRollingAverageParameters(uint32_t halfWidth) : halfWidth(halfWidth) {}
    uint32_t halfWidth;
};

class CFreqUtils
{
public:
    virtual ~CFreqUtils() = default;
};

// The breakpoints (ascending) and limits of a piecewise-linear boost-limit table; the record owns
// neither vector. The PLM sensors' boost-limit curve, which the compliance computation uses, has
// the plain name; this record has a namespace, so that the one library holds no two classes of one
// name.
namespace transforms
{
class CPBoostLimit
{
public:
    CPBoostLimit(const std::vector<float>& breakpoints, const std::vector<float>& limits)
        : breakpoints(breakpoints), limits(limits)
    {
    }
    virtual ~CPBoostLimit() = default;
    const std::vector<float>& breakpoints;
    const std::vector<float>& limits;
};
} // namespace transforms

// The two products of the normal equations over a dense row-major rows x cols matrix m:
// out[i][j] = sum over r of m[r][i] m[r][j] (cols x cols) and out[i] = sum over r of y[r] m[r][i].
void NormalMatrixProduct(const double* m, int32_t rows, int32_t cols, double* out);
void NormalVectorProduct(const double* y, const double* m, int32_t rows, int32_t cols, double* out);
