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
    if (points == 0)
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

    auto valuesAt = [this](size_t j, SGridValues& v) {
        const SGpsMotion& m = kinematics_[j];
        const SXyz& a = accelerations_[j];
        v.f[kGpsSpeed] = m.speed;
        v.f[kGpsNsat] = quality_[j].satellites;
        v.f[kGpsLatAcc] = a.y;
        v.f[kGpsLonAcc] = a.z;
        v.f[kGpsSlope] = m.climbAngle;
        v.f[kGpsHeading] = m.heading;
        v.f[kGpsGyro] = a.x;
        v.f[kGpsAltitude] = geodetic_[j].z;
        v.f[kGpsPosAccuracy] = quality_[j].positionAccuracy;
        v.f[kGpsSpdAccuracy] = quality_[j].speedAccuracy;
        v.f[kGpsRadius] = 0.0;
        v.d[kGpsLatitude] = geodetic_[j].x;
        v.d[kGpsLongitude] = geodetic_[j].y;
    };

    float lastFloats[kGpsFloatChannelsUsed] = {};
    double lastDoubles[kGpsDoubleChannelsUsed] = {};
    uint64_t appended = 0;
    uint64_t b = startUs;

    size_t d = 0;
    while (d < count && timeAxis_[d] < startUs)
        ++d;
    if (d < count)
    {
        size_t lo = d == 0 ? 0 : d - 1;
        size_t hi = d;
        SGridValues ya{};
        SGridValues yb{};
        valuesAt(lo, ya);
        valuesAt(hi, yb);
        for (;;)
        {
            axis.push_back(b);
            const double t0 = static_cast<double>(timeAxis_[lo]);
            const double t1 = static_cast<double>(timeAxis_[hi]);
            // The straight line between the bracketing samples (heading and longitude included,
            // without a wrap at +-180); the value of the first when both are the same sample.
            auto at = [&](double a0, double a1) {
                return t1 != t0 ? a0 + (static_cast<double>(b) - t0) * (a1 - a0) / (t1 - t0) : a0;
            };
            for (int k = 0; k < kGpsFloatChannelsUsed; ++k)
                lastFloats[k] = static_cast<float>(k == kGpsNsat ? ya.f[k] : at(ya.f[k], yb.f[k]));
            for (int k = 0; k < kGpsDoubleChannelsUsed; ++k)
                lastDoubles[k] = at(ya.d[k], yb.d[k]);
            const SGpsChannelData<float>& pos = floats[kGpsPosAccuracy];
            lastFloats[kGpsPosAccuracy] = std::clamp(lastFloats[kGpsPosAccuracy], pos.rangeLow, pos.rangeHigh);
            const SGpsChannelData<float>& spd = floats[kGpsSpdAccuracy];
            lastFloats[kGpsSpdAccuracy] = std::clamp(lastFloats[kGpsSpdAccuracy], spd.rangeLow, spd.rangeHigh);
            const float g = std::fabs(lastFloats[kGpsGyro]);
            float radius = 10000.0f;
            if (g != 0.0f)
            {
                radius = lastFloats[kGpsSpeed] / (g * factor);
                if (!(radius > 0.0f))
                    radius = -radius;
                if (radius > 0.0f && radius < 1.0f)
                    radius = 1.0f;
                if (radius > 10000.0f)
                    radius = 10000.0f;
            }
            lastFloats[kGpsRadius] = radius;
            for (int k = 0; k < kGpsFloatChannelsUsed; ++k)
                Append(floats[static_cast<size_t>(k)], lastFloats[k], true);
            for (int k = 0; k < kGpsDoubleChannelsUsed; ++k)
                Append(doubles[static_cast<size_t>(k)], lastDoubles[k], true);
            ++appended;
            if (b > ~uint64_t{0} - periodUs)
                return;
            b += periodUs;
            bool passed = false;
            while (timeAxis_[hi] < b)
            {
                lo = hi;
                ++hi;
                if (hi >= count)
                {
                    passed = true;
                    break;
                }
            }
            if (passed)
                break;
            valuesAt(lo, ya);
            valuesAt(hi, yb);
        }
    }
    // Fill-up to the window's length with the last values, counted over what this call appended
    // (the lists may already hold the points of earlier files of the session).
    while (appended < n)
    {
        axis.push_back(b);
        for (int k = 0; k < kGpsFloatChannelsUsed; ++k)
            Append(floats[static_cast<size_t>(k)], lastFloats[k], false);
        for (int k = 0; k < kGpsDoubleChannelsUsed; ++k)
            Append(doubles[static_cast<size_t>(k)], lastDoubles[k], false);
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
    if (EnsureDerivedData())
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
