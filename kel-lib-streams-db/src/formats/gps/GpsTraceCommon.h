#pragma once
// What the float and the double traces compute the same way, over either record kind. `fixed`
// is the trace's own fix test.
#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-funzioni/src/gps-time.h"
#include "kel-lib-streams-db/src/formats/gps/GpsRawFields.h"
#include "kel-lib-streams-db/src/formats/gps/GpsSampleStore.h"
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace gps_trace
{
constexpr int32_t kStandardPeriodsMs[] = {1000, 500, 250, 167, 166, 125, 100, 50, 40, 20};

// The rate (Hz) of the standard period nearest to the dominant interval.
inline float RateOfDominantInterval(int32_t dominant)
{
    if (dominant == 100)
        return 10.0f;
    int32_t best = kStandardPeriodsMs[0];
    int64_t bestDistance = std::llabs(static_cast<int64_t>(dominant) - best);
    for (int32_t p : kStandardPeriodsMs)
    {
        const int64_t d = std::llabs(static_cast<int64_t>(dominant) - p);
        if (d < bestDistance)
        {
            best = p;
            bestDistance = d;
        }
    }
    if (best == 166 || best == 167)
        return 6.0f;
    return 1000.0f / static_cast<float>(best);
}

// The interval with the highest count; the shortest among equal counts; 100 without intervals.
inline int32_t DominantInterval(const std::map<int32_t, uint32_t>& counts)
{
    int32_t dominant = 100;
    uint32_t best = 0;
    for (const auto& [interval, count] : counts)
    {
        if (count > best)
        {
            best = count;
            dominant = interval;
        }
    }
    return dominant;
}

// The master clock of a float record, us.
inline uint64_t MasterClockUs(const SGpsRawSample& s) { return uint64_t{s.timeMs} * 1000; }

template <GpsNavRecord R>
uint64_t GpsTimeMs(const R& s)
{
    return GpsWeekTimeToMs(GpsWeek(s), static_cast<double>(GpsItow(s)));
}

template <GpsNavRecord R>
void LastWeekAndItow(const CChunkedArray<R>& accepted, int16_t& week, uint32_t& itow)
{
    if (accepted.empty())
    {
        week = 0;
        itow = 0;
        return;
    }
    week = GpsWeek(accepted.back());
    itow = GpsItow(accepted.back());
}

// Sets ITOW `n` (ms after the start of refWeek), folded into whole weeks after refWeek.
template <GpsNavRecord R>
void SetFoldedGpsTime(R& s, uint32_t n, int16_t refWeek)
{
    constexpr uint32_t kWeek = static_cast<uint32_t>(kGpsWeekMs);
    int16_t week = refWeek;
    if (n > kWeek)
    {
        const uint32_t k = (n - (kWeek + 1)) / kWeek + 1;
        n -= k * kWeek;
        week = static_cast<int16_t>(refWeek + static_cast<int32_t>(k));
    }
    SetGpsItow(s, n);
    SetGpsWeek(s, week);
}

// The mean earth-centred position of the fixed records (cm in, m out); `count` gets their number.
template <GpsNavRecord R, class Fixed>
SGpsPositionBlock MeanPosition(const CChunkedArray<R>& accepted, Fixed fixed, uint32_t& count)
{
    count = 0;
    double sx = 0.0;
    double sy = 0.0;
    double sz = 0.0;
    for (const R& s : accepted)
    {
        if (!fixed(s))
            continue;
        ++count;
        sx += s.ecefX;
        sy += s.ecefY;
        sz += s.ecefZ;
    }
    SGpsPositionBlock p{};
    if (count == 0)
        return p;
    const double n = static_cast<double>(count);
    p.x = sx / n * 0.01;
    p.y = sy / n * 0.01;
    p.z = sz / n * 0.01;
    EcefToLatLonHeight(p.x, p.y, p.z, p.latitude, p.longitude, p.height);
    return p;
}

// The centre of the box around the fixed records (cm in, m out).
template <GpsNavRecord R, class Fixed>
SGpsPositionBlock BoxCentre(const CChunkedArray<R>& accepted, Fixed fixed)
{
    using V = decltype(R::ecefX);
    bool any = false;
    V lo[3] = {0, 0, 0};
    V hi[3] = {0, 0, 0};
    for (const R& s : accepted)
    {
        if (!fixed(s))
            continue;
        const V v[3] = {s.ecefX, s.ecefY, s.ecefZ};
        for (int k = 0; k < 3; ++k)
        {
            if (!any || v[k] < lo[k])
                lo[k] = v[k];
            if (!any || v[k] > hi[k])
                hi[k] = v[k];
        }
        any = true;
    }
    SGpsPositionBlock p{};
    if (!any)
        return p;
    p.x = (static_cast<double>(hi[0]) + lo[0]) * 0.005;
    p.y = (static_cast<double>(hi[1]) + lo[1]) * 0.005;
    p.z = (static_cast<double>(hi[2]) + lo[2]) * 0.005;
    EcefToLatLonHeight(p.x, p.y, p.z, p.latitude, p.longitude, p.height);
    return p;
}

// The UTC breakdown of the first fixed record (zeroed when it cannot be broken down); false, with
// the record untouched, without one.
template <GpsNavRecord R, class Fixed>
bool FirstFixUtcTime(const CChunkedArray<R>& accepted, Fixed fixed, std::tm& record)
{
    for (const R& s : accepted)
    {
        if (!fixed(s))
            continue;
        const double secondsOfWeek = static_cast<double>(GpsItow(s)) * 0.001 + static_cast<double>(s.fracTowNs) * 1e-9;
        const SUnixTime u = GpsWeekSecondsToUnixTime(GpsWeek(s), secondsOfWeek, 0.0);
        std::tm broken{};
        if (u.seconds < 0 || u.seconds > platform::kMaxTime64 || !platform::BreakUtcTime(u.seconds, broken))
        {
            std::memset(&record, 0, sizeof record);
        }
        else
        {
            broken.tm_isdst = 0;
            record = broken;
        }
        return true;
    }
    return false;
}

// GPS time minus master clock (us, from `masterClockUs`) of the first fixed record; 0 without one.
template <GpsNavRecord R, class Fixed, class ClockUs>
int64_t GpsTimeOffset(const CChunkedArray<R>& accepted, Fixed fixed, ClockUs masterClockUs)
{
    for (const R& s : accepted)
    {
        if (fixed(s))
            return static_cast<int64_t>(GpsWeekTimeToUs(GpsWeek(s), static_cast<double>(GpsItow(s)))) -
                   static_cast<int64_t>(masterClockUs(s));
    }
    return 0;
}

// Hands a record to the store once `offer` has judged it, with whether the trace accepted it.
template <class Store, class Sample, class Offer>
bool ReceiveRawSample(Store& store, const Sample* sample, Offer offer)
{
    if (sample == nullptr)
        return false;
    const size_t accepted = store.Accepted().size();
    const bool result = offer();
    store.Receive(*sample, store.Accepted().size() != accepted);
    return result;
}

// Records a clock event of a sample: its master clock, the stream's highest and the last accepted
// master clock (ms), and where the sample stands in the file.
inline void AddClockEvent(std::vector<SGpsClockEvent*>& list, uint32_t masterClock, uint64_t highestUs,
                          uint32_t lastGoodMasterClock, uint64_t fileOffset)
{
    auto event = std::make_unique<SGpsClockEvent>();
    event->masterClock = masterClock;
    event->highestMasterClock = static_cast<uint32_t>(highestUs / 1000);
    event->lastGoodMasterClock = lastGoodMasterClock;
    event->value = fileOffset;
    list.push_back(event.get());
    event.release();
}

// A sample at the last accepted master clock `t` replaces the last accepted record and counts as a
// duplicate; one before it counts as wrong. True when the sample is rejected so.
// `addEvent(list)` records the sample in one of the statistics' lists.
template <GpsNavRecord R, class AddEvent>
bool RejectedByClock(const R& sample, decltype(R::timeMs) t, R& lastAccepted, SStatGPS& stats, AddEvent addEvent)
{
    if (t == lastAccepted.timeMs)
    {
        lastAccepted = sample;
        addEvent(stats.duplicateClocks);
        return true;
    }
    if (t < lastAccepted.timeMs)
    {
        addEvent(stats.clockDefinitelyWrong);
        return true;
    }
    return false;
}

// Where a sample stands in GPS time after the last accepted one.
struct SGpsTimeStep
{
    int16_t week = 0;
    uint32_t itow = 0;
    uint32_t lastItow = 0;
    bool sameWeekLater = false; // same week, later time of week
    bool nextWeek = false;      // the week after
    int64_t nextWeekStep = 0;   // the step (ms) when it is in the week after

    // The step (ms) forward in the same week or into the next; 0 when GPS time went elsewhere.
    int64_t ForwardStepMs() const
    {
        if (sameWeekLater)
            return static_cast<int64_t>(itow - lastItow);
        return nextWeek && nextWeekStep > 0 ? nextWeekStep : 0;
    }
};

template <GpsNavRecord R>
SGpsTimeStep GpsTimeStep(const R& sample, const R& lastAccepted)
{
    SGpsTimeStep step;
    step.week = GpsWeek(sample);
    step.itow = GpsItow(sample);
    step.lastItow = GpsItow(lastAccepted);
    const int16_t lastWeek = GpsWeek(lastAccepted);
    step.sameWeekLater = step.week == lastWeek && step.itow > step.lastItow;
    step.nextWeek = static_cast<int32_t>(step.week) == static_cast<int32_t>(lastWeek) + 1;
    step.nextWeekStep =
        static_cast<int64_t>(step.itow) - static_cast<int64_t>(step.lastItow) + static_cast<int64_t>(kGpsWeekMs);
    return step;
}

// The signed shift from `from` to `to` in ms, truncated toward zero.
inline int32_t ShiftMs(uint64_t from, uint64_t to)
{
    return static_cast<int32_t>(static_cast<int64_t>(to - from) / 1000);
}

// Moves the master clocks of the last accepted, the accepted and the received records by q ms.
template <GpsNavRecord R>
void ShiftRecordTimes(decltype(R::timeMs) q, R& lastAccepted, CGpsSampleStore<R>& samples)
{
    lastAccepted.timeMs += q;
    samples.ShiftTimes(q);
}

// Takes `sample` at master clock `t` into the accepted records and counts it as good or by its
// fix kind.
template <GpsNavRecord R, class Fixed>
void AppendAccepted(CGpsSampleStore<R>& samples, R& lastAccepted, SStatGPS& stats, const R& sample,
                    decltype(R::timeMs) t, Fixed fixed)
{
    R taken = sample;
    taken.timeMs = t;
    samples.Accept(taken);
    if (fixed(taken))
        ++stats.goodSamples;
    else
        ++stats.errorsByFix[taken.fixKind];
    lastAccepted = taken;
}

// The motion, acceleration and quality fields of a derived record, and the turn radius from them.
inline void SetDerivedMotion(SGpsDerivedSample& r, const SGpsMotion& m, const SXyz& a, const SGpsSampleExtras& q)
{
    r.speed = static_cast<float>(m.speed);
    r.heading = static_cast<float>(m.heading);
    r.heading2 = r.heading;
    r.slope = static_cast<float>(m.climbAngle);
    r.lateralAcc = static_cast<float>(a.y);
    r.inlineAcc = static_cast<float>(a.z);
    r.yawRate = static_cast<float>(a.x);
    r.positionAccuracy = static_cast<float>(q.positionAccuracy * 100.0);
    r.positionAccuracy2 = r.positionAccuracy;
    r.speedAccuracy = static_cast<float>(q.speedAccuracy);
    r.satellites = static_cast<uint8_t>(q.satellites);
    const float yaw = r.yawRate;
    if (std::fabs(yaw) > 0.000001f)
    {
        const float radius = std::fabs(r.speed * 360.0f / (yaw * 2.0f * 3.1415927f));
        r.radius = radius < 10000.0f ? radius : 10000.0f;
    }
    else
    {
        r.radius = 10000.0f;
    }
}

// Appends one derived record per record of the trace's derived series (those `inSeries` takes, in
// order). With skipRepeatedPositions a record at the position of the last appended one is left out.
template <GpsNavRecord R, class InSeries, class ClockUs>
void AppendDerivedSamples(const CGPSSamples& trace, const CChunkedArray<R>& accepted, InSeries inSeries,
                          ClockUs masterClockUs, bool skipRepeatedPositions, std::vector<SGpsDerivedSample>& out)
{
    const std::vector<SXyz>& geodetic = trace.GetGeodetic();
    const size_t n = trace.GetTimeAxis().size();
    size_t i = 0;
    for (const R& s : accepted)
    {
        if (!inSeries(s))
            continue;
        // Samples added after the series were computed have no derived values.
        if (i >= n)
            break;
        SGpsDerivedSample r;
        r.masterClockUs = masterClockUs(s);
        r.gpsTimeMs = GpsTimeMs(s);
        r.latitude = geodetic[i].x;
        r.longitude = geodetic[i].y;
        r.height = static_cast<float>(geodetic[i].z);
        const bool same = skipRepeatedPositions && !out.empty() && out.back().latitude == r.latitude &&
                          out.back().longitude == r.longitude && out.back().height == r.height;
        if (!same)
        {
            SetDerivedMotion(r, trace.GetKinematics()[i], trace.GetAccelerations()[i], trace.GetQuality()[i]);
            out.push_back(r);
        }
        ++i;
    }
}

// Appends a blank record at every grid time before the first record, then the records held at the
// grid times up to endUs (sample and hold; the last two records are never held), each as `toRaw`
// gives it with its master clock at the grid time rounded to ms.
template <GpsNavRecord R, class ClockUs, class ToRaw>
void AppendHeldRawSamples(const CChunkedArray<R>& accepted, uint64_t periodUs, uint64_t startUs, uint64_t endUs,
                          ClockUs masterClockUs, ToRaw toRaw, std::vector<SGpsRawSample>& out)
{
    if (accepted.empty() || periodUs == 0)
        return;
    // The grid runs to the first record, then while a record before the last but one lies ahead
    // and the window lasts: counted before anything is appended.
    const uint64_t first = masterClockUs(accepted.front());
    uint64_t reach = first;
    for (size_t j = 1; j + 1 < accepted.size(); ++j)
        reach = std::max(reach, masterClockUs(accepted[j]));
    if (!GpsGridFits(startUs, std::max(first, std::min(endUs, reach)), periodUs))
        return;
    const auto roundedMs = [](uint64_t us) {
        return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<double>(us) * 0.001 + 0.5));
    };
    while (startUs < first)
    {
        SGpsRawSample r;
        std::memset(&r, 0, sizeof r);
        r.timeMs = roundedMs(startUs);
        out.push_back(r);
        startUs += periodUs;
    }
    size_t i = 0;
    while (accepted.size() >= 3 && i < accepted.size() - 2 && startUs <= endUs)
    {
        if (startUs < masterClockUs(accepted[i + 1]))
        {
            SGpsRawSample r = toRaw(accepted[i]);
            r.timeMs = roundedMs(startUs);
            out.push_back(r);
            if (startUs > ~uint64_t{0} - periodUs)
                break;
            startUs += periodUs;
        }
        else
        {
            ++i;
        }
    }
}
} // namespace gps_trace
