// The GPS channels on the host's time grid, the derived-sample table and the raw records held
// at grid times.
#include "kel-lib-funzioni/src/gps-time.h"
#include "kel-lib-streams-db/src/formats/gps/GpsRawFields.h"
#include "kel-lib-streams-db/src/formats/gps/GpsTraceCommon.h"
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"
#include "kel-lib-utils/src/units/UnitProfile/unit-conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
bool HasFix(const SGpsRawSample& s) { return !IsGpsSampleWithoutFix(s); }

// The turn radius needs real deg/s -> rad/s: before the unit maps are filled every factor is 1
// and the radius would come out 57.3 times too small. A session whose channels never built the
// units profile still gets the filled maps.
float DegreesToRadiansPerSecond()
{
    EnsureUnitConversionMapsFilled();
    return static_cast<float>(GetAngularVelocityUnitFactor(L"deg/s", L"rad/s"));
}

// The values of one derived sample in the order of the channel lists.
struct SGridValues
{
    double f[kGpsFloatChannelsUsed];
    double d[kGpsDoubleChannelsUsed];
};

// Derived samples every series holds a value for.
size_t DerivedSampleCount(const CGPSSamples& t)
{
    return std::min({t.GetTimeAxis().size(), t.GetKinematics().size(), t.GetQuality().size(),
                     t.GetAccelerations().size(), t.GetGeodetic().size()});
}

template <class T>
void Append(SGpsChannelData<T>& c, T v, bool track)
{
    c.values.push_back(v);
    if (!track)
        return;
    if (v < c.minValue)
        c.minValue = v;
    if (v > c.maxValue)
        c.maxValue = v;
}

// The values of the channels at one grid point.
struct SGridPoint
{
    float f[kGpsFloatChannelsUsed];
    double d[kGpsDoubleChannelsUsed];
};

SGridValues DerivedValuesAt(const CGPSSamples& t, size_t j)
{
    const SGpsMotion& m = t.GetKinematics()[j];
    const SXyz& a = t.GetAccelerations()[j];
    const SGpsSampleExtras& q = t.GetQuality()[j];
    const SXyz& g = t.GetGeodetic()[j];
    SGridValues v{};
    v.f[kGpsSpeed] = m.speed;
    v.f[kGpsNsat] = q.satellites;
    v.f[kGpsLatAcc] = a.y;
    v.f[kGpsLonAcc] = a.z;
    v.f[kGpsSlope] = m.climbAngle;
    v.f[kGpsHeading] = m.heading;
    v.f[kGpsGyro] = a.x;
    v.f[kGpsAltitude] = g.z;
    v.f[kGpsPosAccuracy] = q.positionAccuracy;
    v.f[kGpsSpdAccuracy] = q.speedAccuracy;
    v.f[kGpsRadius] = 0.0;
    v.d[kGpsLatitude] = g.x;
    v.d[kGpsLongitude] = g.y;
    return v;
}

// The turn radius from speed and yaw rate, 1 to 10000; 10000 when the trace does not turn.
float TurnRadius(float speed, float gyro, float degreesToRadians)
{
    const float g = std::fabs(gyro);
    if (g == 0.0f)
        return 10000.0f;
    float radius = speed / (g * degreesToRadians);
    if (!(radius > 0.0f))
        radius = -radius;
    if (radius > 0.0f && radius < 1.0f)
        radius = 1.0f;
    if (radius > 10000.0f)
        radius = 10000.0f;
    return radius;
}

// The point at time b on the straight line between the bracketing samples at t0 and t1
// (heading and longitude included, without a wrap at +-180; the first's value when both are the
// same sample, and always its satellite count), the accuracies held to their channels' ranges.
SGridPoint GridPointBetween(const SGridValues& ya, const SGridValues& yb, uint64_t t0, uint64_t t1, uint64_t b,
                            const std::vector<SGpsChannelData<float>>& floats, float degreesToRadians)
{
    const double from = static_cast<double>(t0);
    const double to = static_cast<double>(t1);
    auto at = [&](double a0, double a1) {
        return to != from ? a0 + (static_cast<double>(b) - from) * (a1 - a0) / (to - from) : a0;
    };
    SGridPoint p;
    for (int k = 0; k < kGpsFloatChannelsUsed; ++k)
        p.f[k] = static_cast<float>(k == kGpsNsat ? ya.f[k] : at(ya.f[k], yb.f[k]));
    for (int k = 0; k < kGpsDoubleChannelsUsed; ++k)
        p.d[k] = at(ya.d[k], yb.d[k]);
    const SGpsChannelData<float>& pos = floats[kGpsPosAccuracy];
    p.f[kGpsPosAccuracy] = std::clamp(p.f[kGpsPosAccuracy], pos.rangeLow, pos.rangeHigh);
    const SGpsChannelData<float>& spd = floats[kGpsSpdAccuracy];
    p.f[kGpsSpdAccuracy] = std::clamp(p.f[kGpsSpdAccuracy], spd.rangeLow, spd.rangeHigh);
    p.f[kGpsRadius] = TurnRadius(p.f[kGpsSpeed], p.f[kGpsGyro], degreesToRadians);
    return p;
}

// Appends the point to every channel; `track` keeps the channels' extremes up to date.
void AppendGridPoint(std::vector<SGpsChannelData<float>>& floats, std::vector<SGpsChannelData<double>>& doubles,
                     const SGridPoint& p, bool track)
{
    for (int k = 0; k < kGpsFloatChannelsUsed; ++k)
        Append(floats[static_cast<size_t>(k)], p.f[k], track);
    for (int k = 0; k < kGpsDoubleChannelsUsed; ++k)
        Append(doubles[static_cast<size_t>(k)], p.d[k], track);
}

// Moves the bracket [lo, hi] on until the sample at hi is not before b; false when the samples
// end first.
bool AdvanceBracket(const std::vector<uint64_t>& times, size_t count, uint64_t b, size_t& lo, size_t& hi)
{
    while (times[hi] < b)
    {
        lo = hi;
        ++hi;
        if (hi >= count)
            return false;
    }
    return true;
}
} // namespace

void CGPSSamples::ResampleChannels(uint64_t periodUs, uint64_t startUs, uint64_t endUs,
                                   std::vector<SGpsChannelData<float>>& floats,
                                   std::vector<SGpsChannelData<double>>& doubles, std::vector<uint64_t>& axis)
{
    if (!EnsureDerivedData())
        return;
    BuildGpsChannelDescriptors(this, floats, doubles);
    // Lists of other sizes were left as they are: there is nowhere to put the values.
    if (floats.size() != kGpsFloatListSize || doubles.size() != kGpsDoubleListSize)
        return;
    const uint64_t points = PlanGrid(periodUs, startUs, endUs);
    if (points == 0 || points > kGpsGridMaxPoints)
        return;
    const uint64_t n = (endUs - startUs) / periodUs;
    const size_t count = DerivedSampleCount(*this);
    // Exactly what the walk and the fill-up append: a trace reaching past the window's end
    // grows no vector twice.
    axis.reserve(axis.size() + points);
    for (size_t i = 0; i < kGpsFloatChannelsUsed; ++i)
        floats[i].values.reserve(floats[i].values.size() + points);
    for (size_t i = 0; i < kGpsDoubleChannelsUsed; ++i)
        doubles[i].values.reserve(doubles[i].values.size() + points);
    const float factor = DegreesToRadiansPerSecond();

    SGridPoint last{};
    uint64_t appended = 0;
    uint64_t b = startUs;
    size_t d = 0;
    while (d < count && timeAxis_[d] < startUs)
        ++d;
    if (d < count)
    {
        size_t lo = d == 0 ? 0 : d - 1;
        size_t hi = d;
        SGridValues ya = DerivedValuesAt(*this, lo);
        SGridValues yb = DerivedValuesAt(*this, hi);
        for (;;)
        {
            axis.push_back(b);
            last = GridPointBetween(ya, yb, timeAxis_[lo], timeAxis_[hi], b, floats, factor);
            AppendGridPoint(floats, doubles, last, true);
            ++appended;
            if (b > ~uint64_t{0} - periodUs)
                return;
            b += periodUs;
            if (!AdvanceBracket(timeAxis_, count, b, lo, hi))
                break;
            ya = DerivedValuesAt(*this, lo);
            yb = DerivedValuesAt(*this, hi);
        }
    }
    // Fill-up to the window's length with the last values, counted over what this call appended
    // (the lists may already hold the points of earlier files of the session).
    while (appended < n)
    {
        axis.push_back(b);
        AppendGridPoint(floats, doubles, last, false);
        ++appended;
        if (b > ~uint64_t{0} - periodUs)
            break;
        b += periodUs;
    }
}

bool CGPSSamples::AccelerationGridFits(uint64_t maxPoints)
{
    const uint64_t first = GetFirstSampleTime();
    const uint64_t last = GetLastSampleTime();
    if (last <= first)
        return true;
    // The period the derivation will detect; the detection itself is left to the derivation, so
    // the rate a trace reports stays as it was until then.
    const float rate = sampleRate_;
    const uint32_t period = accelerationPeriodMs_;
    DetectSampleRate();
    const uint64_t periodUs = uint64_t{accelerationPeriodMs_} * 1000;
    sampleRate_ = rate;
    accelerationPeriodMs_ = period;
    return periodUs == 0 || (last - first) / periodUs < maxPoints;
}

uint64_t CGPSSamples::PlanGrid(uint64_t periodUs, uint64_t& startUs, uint64_t& endUs) const
{
    if (timeAxis_.empty())
        return 0;
    if (startUs == 0 && endUs == 0)
    {
        startUs = timeAxis_.front();
        endUs = timeAxis_.back();
    }
    // No grid: a period of 0 or a window that ends before it starts.
    if (periodUs == 0 || endUs < startUs)
        return 0;
    const size_t count = DerivedSampleCount(*this);
    // One sample spans no time to put a grid on.
    if (count < 2)
        return 0;
    const uint64_t n = (endUs - startUs) / periodUs;
    // The walk goes on while a sample from the first one at or after the start lies at or after
    // the grid point: up to the latest of them, wherever it stands in the series.
    size_t d = 0;
    while (d < count && timeAxis_[d] < startUs)
        ++d;
    if (d == count)
        return n;
    const uint64_t latest = *std::max_element(timeAxis_.begin() + static_cast<std::ptrdiff_t>(d),
                                              timeAxis_.begin() + static_cast<std::ptrdiff_t>(count));
    const uint64_t walked = (latest - startUs) / periodUs;
    return std::max(n, walked == ~uint64_t{0} ? walked : walked + 1);
}

bool CGPSSamples::CountResampledPoints(uint64_t periodUs, uint64_t startUs, uint64_t endUs, uint64_t maxPoints,
                                       uint64_t& points)
{
    points = 0;
    if (timeAxis_.empty() && !AccelerationGridFits(maxPoints))
        return false;
    if (!EnsureDerivedData())
        return !derivedGridTooLarge_;
    points = PlanGrid(periodUs, startUs, endUs);
    return true;
}

void CNavSolSamples::GetDerivedSamples(std::vector<SGpsDerivedSample>& out)
{
    if (EnsureDerivedData())
        gps_trace::AppendDerivedSamples(*this, samples_.Accepted(), HasFix, gps_trace::MasterClockUs, false, out);
}

void CNavSolSamples::ResampleRawSamples(uint64_t periodUs, uint64_t startUs, uint64_t endUs,
                                        std::vector<SGpsRawSample>& out)
{
    gps_trace::AppendHeldRawSamples(
        samples_.Accepted(), periodUs, startUs, endUs, gps_trace::MasterClockUs,
        [](const SGpsRawSample& s) { return s; }, out);
}
