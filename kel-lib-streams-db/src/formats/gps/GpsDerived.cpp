// The derived series of a float trace: position blocks, the local-frame series, the sample rate
// and the smoothed accelerations, and the regularisation of the samples onto a GPS-time grid.
#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-funzioni/src/gps-time.h"
#include "kel-lib-streams-db/src/formats/DataStream.h"
#include "kel-lib-streams-db/src/formats/DataStreamSlice.h"
#include "kel-lib-streams-db/src/formats/gps/GpsRawFields.h"
#include "kel-lib-streams-db/src/formats/gps/GpsTraceCommon.h"
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"
#include "kel-lib-streams-db/src/formats/spline.h"
#include "kel-lib-streams-db/src/formats/transforms/PolyFitTransform.h"
#include "logging/log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

using geodesy::kRadToDeg;
using geodesy::kStandardGravity;

namespace
{
// Turns the accepted samples of a trace into derived series and can rebuild the samples themselves
// on an even time grid. PrepareDerivedData settles the position blocks first, because the
// reference point is the origin of the local frame, then fills the series and lastly the
// accelerations. Those pass through a chain of helpers: velocity streams, resampling and
// smoothing, differences on the grid, then back to the sample times. ProcessSamples replaces the
// samples by spline values and drops the results computed from the old ones. Both leave out
// samples without a fix.
bool HasFix(const SGpsRawSample& s) { return !IsGpsSampleWithoutFix(s); }

int32_t TruncToInt32OrLowest(double v)
{
    // The range test is negated so that NaN, which fails both comparisons, also gives the lowest
    // value. The upper bound is exclusive: 2147483647.9 truncates to 2147483647, while
    // 2147483648.0 gives -2147483648.
    if (!(v >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
          v < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

uint32_t TruncToUInt32ViaInt64(double v)
{
    // The low 32 bits of the 64-bit integer are kept, without clamping: 4294967301 becomes 5. A
    // direct cast from double to uint32_t would be undefined for a value outside that type's
    // range.
    return static_cast<uint32_t>(static_cast<uint64_t>(datastream_detail::TruncToInt64(v)));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Position blocks

void CNavSolSamples::ComputeMeanPosition()
{
    meanPosition_ = gps_trace::MeanPosition(samples_.Accepted(), HasFix, fixedCount_);
}

void CNavSolSamples::ComputeReferencePoint() { referencePoint_ = gps_trace::BoxCentre(samples_.Accepted(), HasFix); }

// ---------------------------------------------------------------------------------------------
// Derived series

void CNavSolSamples::PrepareDerivedData()
{
    // Cleared at the start, so the flag speaks for the latest call.
    derivedGridTooLarge_ = false;
    PreparePositionBlocks();
    size_t n = 0;
    for (const SGpsRawSample& s : samples_.Accepted())
        n += HasFix(s) ? 1 : 0;
    // The old series go before the early return, so a trace with no fixed sample ends with empty
    // series and not with those of an earlier call.
    ClearDerivedSeries();
    if (n == 0)
        return;
    // Sizing comes before the data() pointers are taken below; the conversion gets raw pointers
    // and cannot grow the buffers.
    SizeDerivedSeries(n);
    // The conversion needs a plain array, hence the contiguous copy. It is given all accepted
    // samples, while its output buffers are sized for the n fixed ones, so its idea of a fix must
    // agree with HasFix.
    const std::vector<SGpsRawSample> accepted = samples_.Accepted().Contiguous();
    NavSamplesToLocalFrame(accepted.data(), accepted.size(), referencePoint_.latitude, referencePoint_.longitude,
                           seconds_.data(), position_.data(), velocity_.data(), geodetic_.data(),
                           rotatedPosition_.data(), localVelocity_.data(), quality_.data(), kinematics_.data());
    timeAxis_.reserve(n);
    // The same filter and order as in the count above keep entry i of the time axis in step with
    // entry i of the other series. Widening comes before the multiplication, as microseconds in 32
    // bits would wrap after about 71 minutes.
    for (const SGpsRawSample& s : samples_.Accepted())
        if (HasFix(s))
            timeAxis_.push_back(uint64_t{s.timeMs} * 1000);
    if (!ComputeAccelerations(timeAxis_.data(), localVelocity_.data(), seconds_.size(), accelerations_.data()))
    {
        // Series without their accelerations would pass for whole ones.
        ClearDerivedSeries();
        derivedGridTooLarge_ = true;
    }
}

void CNavSolSamples::DetectSampleRate()
{
    // One sample has no interval; the rate and the period then keep their previous values.
    if (samples_.Accepted().size() < 2)
        return;
    std::map<int32_t, uint32_t> counts;
    // A histogram of the steps between neighbours, samples without a fix included. The step is
    // signed, so a time going back by 5 ms counts as -5 and not as a huge positive interval.
    for (size_t i = 1; i < samples_.Accepted().size(); ++i)
        ++counts[static_cast<int32_t>(samples_.Accepted()[i].timeMs - samples_.Accepted()[i - 1].timeMs)];
    sampleRate_ = gps_trace::RateOfDominantInterval(gps_trace::DominantInterval(counts));
    // Truncated to whole milliseconds: 25 Hz gives 40, 30 Hz gives 33. A rate above 1000 Hz gives
    // 0, which ComputeAccelerations has to catch.
    accelerationPeriodMs_ = static_cast<uint32_t>(1000.0f / sampleRate_);
}

namespace
{
// The local-frame velocity as three streams.
struct SEnuStreams
{
    DataStream<double> east;
    DataStream<double> north;
    DataStream<double> up;
};

// The accelerations on the smoothed velocity's grid: inline and lateral (g) and yaw rate (deg/s).
struct SAccelerationGrids
{
    DataStream<double> inlineAcc;
    DataStream<double> lateral;
    DataStream<double> yaw;
};

SEnuStreams VelocityStreams(const uint64_t* timeAxis, const SXyz* localVelocity, size_t count)
{
    SEnuStreams v;
    v.east.samples.reserve(count);
    v.north.samples.reserve(count);
    v.up.samples.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        v.east.samples.emplace_back(timeAxis[i], localVelocity[i].x);
        v.north.samples.emplace_back(timeAxis[i], localVelocity[i].y);
        v.up.samples.emplace_back(timeAxis[i], localVelocity[i].z);
    }
    // The samples were appended straight to the vectors, so the bounds are brought up to date once
    // at the end, before the streams are resampled.
    v.east.UpdateSampleBounds();
    v.north.UpdateSampleBounds();
    v.up.UpdateSampleBounds();
    return v;
}

// The velocity resampled every `period` ms from first to last and smoothed by a polynomial fit
// over about a second of samples.
SEnuStreams SmoothedGridVelocity(const SEnuStreams& v, uint32_t period, uint64_t first, uint64_t last, float sampleRate)
{
    SEnuStreams grid;
    // The three components share period and limits so that their grids line up index by index;
    // AccelerationGrids reads them with one common index.
    v.east.Resample(grid.east, period, first, last, true);
    v.north.Resample(grid.north, period, first, last, true);
    v.up.Resample(grid.up, period, first, last, true);
    // A rate set from outside may be anything; the window stays a sane count.
    uint32_t window = 7;
    // At 10 Hz the window is 11 samples, which span ten intervals or one second; at 25 Hz it is
    // 26. Slower rates, and NaN, keep 7. The cap also keeps the float within what the cast to
    // uint32_t can represent.
    if (sampleRate >= 10.0f)
        window = sampleRate < 1.0e6f ? static_cast<uint32_t>(sampleRate + 1.0f) : 1000000u;
    const CPolyFitParameters params(window, 4);
    const CPolyFitTransform fit(params);
    SEnuStreams smooth;
    fit.TransformDouble(MakeDoubleSlice(grid.east), smooth.east);
    fit.TransformDouble(MakeDoubleSlice(grid.north), smooth.north);
    fit.TransformDouble(MakeDoubleSlice(grid.up), smooth.up);
    return smooth;
}

// From the differences of consecutive smoothed velocities (the same number of samples in each,
// at least one); the first grid sample has none and is 0.
SAccelerationGrids AccelerationGrids(const SEnuStreams& v, uint32_t period)
{
    const DataStream<double>& vE = v.east;
    const DataStream<double>& vN = v.north;
    const DataStream<double>& vU = v.up;
    const size_t m = vE.samples.size();
    std::vector<double> h(m);
    std::vector<double> s(m);
    for (size_t k = 0; k < m; ++k)
    {
        const double e = vE.samples[k].value;
        const double n = vN.samples[k].value;
        const double u = vU.samples[k].value;
        // Two speeds are needed: lateral acceleration and yaw use the horizontal one, the inline
        // acceleration the full one.
        h[k] = std::sqrt(e * e + n * n);
        s[k] = std::sqrt(e * e + n * n + u * u);
    }
    SAccelerationGrids g;
    g.inlineAcc.samples.resize(m);
    g.lateral.samples.resize(m);
    g.yaw.samples.resize(m);
    // Steps per second, which turns a difference between grid neighbours into a rate: 10 for a
    // period of 100 ms. The caller has ruled out a period of 0.
    const double f = 1000.0 / static_cast<double>(period);
    for (size_t k = 0; k < m; ++k)
    {
        const uint64_t t = vE.samples[k].time;
        g.inlineAcc.samples[k].time = t;
        g.lateral.samples[k].time = t;
        g.yaw.samples[k].time = t;
        if (k == 0)
            continue;
        const double e0 = vE.samples[k - 1].value;
        const double n0 = vN.samples[k - 1].value;
        const double e1 = vE.samples[k].value;
        const double n1 = vN.samples[k].value;
        const double u1 = vU.samples[k].value;
        const double aE = (e1 - e0) * f;
        const double aN = (n1 - n0) * f;
        const double aU = (u1 - vU.samples[k - 1].value) * f;
        double inlineAcc = 0.0;
        double lateralAcc = 0.0;
        // Below the minimum speed the direction of travel is too uncertain to project on, so both
        // values stay 0. Lateral is positive to the right: heading north (e1 = 0, n1 = 10) with aE
        // = 5 gives 5 * 10 / 10 = 5 m/s2, about 0.51 g.
        if (s[k] > kGpsAccelerationMinSpeed)
        {
            // The acceleration projected on the direction of travel: speeding up north from 10 to
            // 11 m/s in 100 ms gives 10 * 11 / 11 = 10 m/s2, about 1.02 g. Braking comes out
            // negative.
            inlineAcc = (aE * e1 + aN * n1 + aU * u1) / (s[k] * kStandardGravity);
            // Straight up or down there is no horizontal direction to be across.
            if (h[k] > 0.0)
                lateralAcc = (aE * n1 - aN * e1) / (h[k] * kStandardGravity);
        }
        g.inlineAcc.samples[k].value = inlineAcc;
        g.lateral.samples[k].value = lateralAcc;
        // Outliers are only logged; the values stay in the series. The inline limits below are
        // uneven, allowing more for braking than for speeding up.
        if (lateralAcc > 3.0 || lateralAcc < -3.0)
            LogMessage(klog::kGlobal, klog::kDebug, "CNavSolSamples::ComputeAccelerations",
                       L" *** OUTLIER Lateral index: %lld time: %lld value: %f", static_cast<long long>(k),
                       static_cast<long long>(t), lateralAcc);
        if (inlineAcc > 2.0 || inlineAcc < -4.0)
            LogMessage(klog::kGlobal, klog::kDebug, "CNavSolSamples::ComputeAccelerations",
                       L" *** OUTLIER Inline index: %lld time: %lld value: %f", static_cast<long long>(k),
                       static_cast<long long>(t), inlineAcc);
        // The yaw rate is the angle between two consecutive horizontal velocities, from their dot
        // product over the product of their lengths. At or below a product of 1 the angle would be
        // mostly noise, so the rate stays 0.
        const double p = h[k - 1] * h[k];
        double yaw = 0.0;
        if (p > 1.0)
        {
            // Rounding can put the cosine just past -1, where acos has no value.
            const double q = std::clamp(std::min(p, e1 * e0 + n1 * n0) / p, -1.0, 1.0);
            // acos gives no direction, so the cross product supplies it: a turn to the right is
            // positive. From due north to one degree east of it within 100 ms gives +10 deg/s.
            const double sign = e0 * n1 > e1 * n0 ? -1.0 : 1.0;
            yaw = std::acos(q) * sign * f * kRadToDeg;
        }
        g.yaw.samples[k].value = yaw;
    }
    g.inlineAcc.UpdateSampleBounds();
    g.lateral.UpdateSampleBounds();
    g.yaw.UpdateSampleBounds();
    return g;
}

// The grids at the sample times of `samples` (the trace's own times), as {yaw, lateral, inline}.
void AccelerationsAtSampleTimes(const DataStream<double>& samples, const SAccelerationGrids& g,
                                const uint64_t* timeAxis, size_t count, SXyz* accelerations)
{
    DataStream<double> inlineAt;
    DataStream<double> lateralAt;
    DataStream<double> yawAt;
    samples.ResampleAtTimesOf(g.inlineAcc, inlineAt, true);
    samples.ResampleAtTimesOf(g.lateral, lateralAt, true);
    samples.ResampleAtTimesOf(g.yaw, yawAt, true);
    // The one-for-one result is copied by index, which is valid only while all three streams have
    // exactly one value per sample.
    if (inlineAt.samples.size() == count && lateralAt.samples.size() == count && yawAt.samples.size() == count)
    {
        for (size_t i = 0; i < count; ++i)
            accelerations[i] = SXyz{yawAt.samples[i].value, lateralAt.samples[i].value, inlineAt.samples[i].value};
        return;
    }
    // Sample times that the merge does not give back one for one (repeated times): look each up.
    const size_t m = g.yaw.samples.size();
    // m was taken from the yaw grid but holds for all three, since AccelerationGrids gives them
    // the same size.
    for (size_t i = 0; i < count; ++i)
    {
        double yaw = 0.0;
        double lateral = 0.0;
        double inl = 0.0;
        SampleValueAt(g.yaw.samples.data(), m, timeAxis[i], yaw, true);
        SampleValueAt(g.lateral.samples.data(), m, timeAxis[i], lateral, true);
        SampleValueAt(g.inlineAcc.samples.data(), m, timeAxis[i], inl, true);
        accelerations[i] = SXyz{yaw, lateral, inl};
    }
}
} // namespace

bool CNavSolSamples::ComputeAccelerations(const uint64_t* timeAxis, const SXyz* localVelocity, size_t count,
                                          SXyz* accelerations)
{
    // Runs before the argument checks, so the rate and the period are refreshed even when there is
    // nothing to compute.
    DetectSampleRate();
    if (count == 0 || timeAxis == nullptr || localVelocity == nullptr || accelerations == nullptr)
        return true;
    const uint32_t period = accelerationPeriodMs_;
    // The grid walks from the first time up to the latest one, wherever it stands in the series.
    if (!GpsGridFits(timeAxis[0], *std::max_element(timeAxis, timeAxis + count), uint64_t{period} * 1000))
        return false;
    const SEnuStreams velocity = VelocityStreams(timeAxis, localVelocity, count);
    const SEnuStreams smooth = SmoothedGridVelocity(velocity, period, timeAxis[0], timeAxis[count - 1], sampleRate_);
    // Zeroed before the next exit, so a smoothing that yields no usable grid leaves zeros and not
    // old contents. That case still returns true; false is kept for a grid that is too large.
    for (size_t i = 0; i < count; ++i)
        accelerations[i] = SXyz{};
    const size_t m = smooth.east.samples.size();
    // AccelerationGrids indexes all three streams by the size of the first and divides by the
    // period, so unequal sizes and a period of 0 must stop here.
    if (m == 0 || smooth.north.samples.size() != m || smooth.up.samples.size() != m || period == 0)
        return true;
    const SAccelerationGrids grids = AccelerationGrids(smooth, period);
    AccelerationsAtSampleTimes(velocity.east, grids, timeAxis, count, accelerations);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Regularisation onto a 100 ms grid of GPS time

void FindGpsRecordAtTime(const SGpsRawSample* records, size_t count, uint64_t timeUs, SGpsRawSample& out)
{
    if (records == nullptr || count == 0)
    {
        std::memset(&out, 0, sizeof out);
        return;
    }
    // A last time of 0 means the times do not ascend to the end, so the records are searched
    // backwards one by one.
    if (records[count - 1].timeMs == 0)
    {
        // With times 100, 200, 0 and a request for 250000 us, the zero record is passed over and
        // the one at 200 is taken. For 150000 us none matches and the first record is the answer.
        // Stopping at index 1 keeps the unsigned counter from wrapping.
        for (size_t i = count - 1; i >= 1; --i)
        {
            const uint64_t t = uint64_t{records[i].timeMs} * 1000;
            if (records[i].timeMs != 0 && t <= timeUs)
            {
                out = records[i];
                return;
            }
        }
        out = records[0];
        return;
    }
    uint64_t index = 0;
    FindSampleIndexMs(records, count, timeUs, true, index, 0, 0);
    out = records[index];
}

void CNavSolSamples::ProcessSamples()
{
    std::vector<SGpsRawSample> fixed;
    for (const SGpsRawSample& s : samples_.Accepted())
        if (HasFix(s))
            fixed.push_back(s);
    // Every early return in this method comes before the samples are replaced, so a trace that
    // cannot be rebuilt keeps its samples and derived data.
    if (fixed.size() < 3)
        return;
    const uint32_t t0 = fixed.front().timeMs;
    const uint32_t i0 = GpsItow(fixed.front());
    const size_t n = fixed.size();
    std::vector<double> x(n);
    std::vector<DataStreamSample<double>> clock(n);
    enum
    {
        kFrac,
        kX,
        kY,
        kZ,
        kPosAcc,
        kVx,
        kVy,
        kVz,
        kSpdAcc,
        kSeries
    };
    // The enumerators index both the series and the splines, so kSeries must stay last to be their
    // count.
    std::vector<std::vector<double>> series(kSeries, std::vector<double>(n));
    for (size_t i = 0; i < n; ++i)
    {
        const SGpsRawSample& s = fixed[i];
        const uint32_t dx = GpsItow(s) - i0;
        x[i] = static_cast<double>(dx);
        // The splines need strictly increasing abscissae; a trace crossing a GPS week (or with
        // ITOW going back) is left as it is.
        if (i > 0 && !(x[i] > x[i - 1]))
            return;
        // Pairs the ITOW offset with the master clock offset, both in milliseconds from the first
        // fixed sample, so that a master clock time can be found for any grid point.
        clock[i] = DataStreamSample<double>(dx, static_cast<double>(s.timeMs - t0));
        series[kFrac][i] = s.fracTowNs;
        series[kX][i] = s.ecefX;
        series[kY][i] = s.ecefY;
        series[kZ][i] = s.ecefZ;
        series[kPosAcc][i] = s.positionAccCm;
        series[kVx][i] = s.ecefVx;
        series[kVy][i] = s.ecefVy;
        series[kVz][i] = s.ecefVz;
        series[kSpdAcc][i] = s.speedAccCmS;
    }
    std::vector<CubicSpline> splines(kSeries);
    for (int k = 0; k < kSeries; ++k)
    {
        // A second derivative of 0 at both ends makes the splines natural ones: they run out
        // straight instead of bending at the first and last sample.
        splines[k].leftBoundaryKind = kSplineBoundarySecondDerivative;
        splines[k].rightBoundaryKind = kSplineBoundarySecondDerivative;
        splines[k].leftValue = 0.0;
        splines[k].rightValue = 0.0;
        ComputeSplineCoefficients(splines[k], x, series[k], kSplineCubic);
    }
    const double lastX = x.back();
    // Week-long ITOW differences fit; a damaged ITOW far beyond them leaves the trace as it is.
    if (!GpsGridFits(0, static_cast<uint64_t>(lastX - x.front()) * 1000, 100000))
        return;
    std::vector<SGpsRawSample> rebuilt;
    rebuilt.reserve(static_cast<size_t>((lastX - x.front()) / 100.0) + 10);
    // The grid starts at the first fixed sample, not at a round time. Offsets 0, 98, 203 and 301
    // give grid points 0, 100, 200 and 300; what lies past the last full step is dropped.
    for (double g = x.front(); g <= lastX; g += 100.0)
    {
        SGpsRawSample r{};
        double offset = 0.0;
        SampleValueAt(clock.data(), n, static_cast<uint64_t>(g), offset, true);
        r.timeMs = t0 + static_cast<uint32_t>(static_cast<uint64_t>(datastream_detail::TruncToInt64(offset)));
        SGpsRawSample holder;
        // Week, fix kind, flags, satellites and the like cannot be blended between samples, so
        // they are copied whole from the record found for this master clock time. Measured
        // quantities come from the splines.
        FindGpsRecordAtTime(fixed.data(), n, uint64_t{r.timeMs} * 1000, holder);
        SetGpsItow(r, i0 + static_cast<uint32_t>(g));
        SetGpsWeek(r, GpsWeek(holder));
        r.fixKind = holder.fixKind;
        SetGpsFixFlags(r, GpsFixFlags(holder));
        SetGpsPdop(r, GpsPdop(holder));
        SetGpsReserved(r, GpsReserved(holder));
        r.satellites = holder.satellites;
        SetGpsDiagnostic(r, GpsDiagnostic(holder));
        r.fracTowNs = TruncToInt32OrLowest(SplineValueAt(splines[kFrac], g));
        r.ecefX = TruncToInt32OrLowest(SplineValueAt(splines[kX], g));
        r.ecefY = TruncToInt32OrLowest(SplineValueAt(splines[kY], g));
        r.ecefZ = TruncToInt32OrLowest(SplineValueAt(splines[kZ], g));
        r.ecefVx = TruncToInt32OrLowest(SplineValueAt(splines[kVx], g));
        r.ecefVy = TruncToInt32OrLowest(SplineValueAt(splines[kVy], g));
        r.ecefVz = TruncToInt32OrLowest(SplineValueAt(splines[kVz], g));
        r.positionAccCm = TruncToUInt32ViaInt64(SplineValueAt(splines[kPosAcc], g));
        r.speedAccCmS = TruncToUInt32ViaInt64(SplineValueAt(splines[kSpdAcc], g));
        rebuilt.push_back(r);
    }
    // The grid takes the place of all samples, so those without a fix are gone from here on.
    samples_.Detach().Assign(rebuilt);
    // What was computed from the old samples no longer matches the new ones and is reset.
    fixedCount_ = 0;
    meanPosition_ = SGpsPositionBlock{};
    referencePoint_ = SGpsPositionBlock{};
    ClearDerivedSeries();
    // Matches the 100 ms step used above.
    sampleRate_ = 10.0f;
    accelerationPeriodMs_ = 100;
}
