/*
 * Checks incoming navigation samples against the logger clock and GPS time, and answers time,
 * quality and drift questions from what it kept. A sample goes through AddRawSample into the
 * store, and Offer decides whether it also joins the accepted list, judging it against
 * lastAccepted_. That reference can move ahead even when a sample is refused, so the order of
 * arrival matters. Some queries read the accepted samples, while the sync points and the no-fix
 * histograms read the received ones. The base class holds the derived series and position blocks,
 * which are computed on demand.
 */
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"

#include "kel-lib-funzioni/src/gps-time.h"
#include "kel-lib-streams-db/src/formats/gps/GpsRawFields.h"
#include "kel-lib-streams-db/src/formats/gps/GpsTraceCommon.h"

#include <cstring>
#include <memory>

namespace
{
bool HasFix(const SGpsRawSample& s) { return !IsGpsSampleWithoutFix(s); }
} // namespace

// ---------------------------------------------------------------------------------------------
// CGPSSamples

void CGPSSamples::ShiftTimes(uint64_t from, uint64_t to)
{
    // A shift back works by unsigned wrap-around: from 5000 to 2000 gives 2^64 - 3000, and adding
    // that to 7000 gives 4000.
    const uint64_t delta = to - from;
    for (uint64_t& t : timeAxis_)
        t += delta;
    // Both ends become doubles before the subtraction, so a shift back is a negative number here;
    // converting the wrapped delta would give a huge positive one.
    const double seconds = static_cast<double>(to) * 1e-6 - static_cast<double>(from) * 1e-6;
    for (double& s : seconds_)
        s += seconds;
}

const SGpsPositionBlock* CGPSSamples::GetReferencePoint()
{
    // Three zeros stand for "not computed yet"; no separate flag is kept.
    if (referencePoint_.x == 0.0 && referencePoint_.y == 0.0 && referencePoint_.z == 0.0)
        ComputeReferencePoint();
    return &referencePoint_;
}

void CGPSSamples::PreparePositionBlocks()
{
    if (meanPosition_.latitude == 0.0 || meanPosition_.longitude == 0.0)
        ComputeMeanPosition();
    if (referencePoint_.latitude == 0.0 || referencePoint_.longitude == 0.0)
        ComputeReferencePoint();
}

bool CGPSSamples::EnsureDerivedData()
{
    // The time axis alone tells whether the derived series exist. A trace that yields none is
    // therefore tried again on each call.
    if (timeAxis_.empty())
        PrepareDerivedData();
    return !timeAxis_.empty();
}

void CGPSSamples::ClearDerivedSeries()
{
    timeAxis_.clear();
    seconds_.clear();
    position_.clear();
    velocity_.clear();
    geodetic_.clear();
    rotatedPosition_.clear();
    localVelocity_.clear();
    quality_.clear();
    kinematics_.clear();
    accelerations_.clear();
}

void CGPSSamples::SizeDerivedSeries(size_t n)
{
    seconds_.assign(n, 0.0);
    position_.assign(n, SXyz{});
    velocity_.assign(n, SXyz{});
    geodetic_.assign(n, SXyz{});
    rotatedPosition_.assign(n, SXyz{});
    localVelocity_.assign(n, SXyz{});
    quality_.assign(n, SGpsSampleExtras{});
    kinematics_.assign(n, SGpsMotion{});
    accelerations_.assign(n, SXyz{});
}

uint64_t CGPSSamples::FileOffsetOf(const void* record) const
{
    const auto r = reinterpret_cast<uintptr_t>(record);
    const auto b = reinterpret_cast<uintptr_t>(fileBase_);
    // A record that lies before the base, or a trace without one, reports offset 0, since the
    // subtraction would otherwise wrap.
    if (fileBase_ == nullptr || r < b)
        return 0;
    return static_cast<uint64_t>(r - b);
}

// ---------------------------------------------------------------------------------------------
// CNavSolSamples: acceptance of samples

CNavSolSamples::CNavSolSamples(const void* fileBase) : CGPSSamples(fileBase)
{
    // Clears any padding too, because Offer compares this record byte by byte.
    std::memset(&lastAccepted_, 0, sizeof lastAccepted_);
}

void CNavSolSamples::AddEvent(std::vector<SGpsClockEvent*>& list, const SGpsRawSample* sample, uint64_t highestUs)
{
    // The event takes the reference clock as it stands now, so call this before lastAccepted_ is
    // changed.
    gps_trace::AddClockEvent(list, sample->timeMs, highestUs, lastAccepted_.timeMs, FileOffsetOf(sample));
}

bool CNavSolSamples::AddRawSample(uint64_t highestUs, const SGpsRawSample* sample)
{
    return gps_trace::ReceiveRawSample(samples_, sample, [&] { return Offer(highestUs, sample); });
}

bool CNavSolSamples::Offer(uint64_t highestUs, const SGpsRawSample* sample)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(sample);
    const auto* last = reinterpret_cast<const unsigned char*>(&lastAccepted_);
    // The same record, or the same navigation solution under another master clock.
    if (std::memcmp(bytes, last, sizeof(SGpsRawSample)) == 0 ||
        std::memcmp(bytes + 4, last + 4, sizeof(SGpsRawSample) - 4) == 0)
        return false;

    uint32_t t = sample->timeMs;
    bool result = true;
    const auto addEvent = [&](std::vector<SGpsClockEvent*>& list) { AddEvent(list, sample, highestUs); };
    if (gps_trace::RejectedByClock(*sample, t, lastAccepted_, stats_, addEvent))
        return false;
    // GPS time has to rise strictly from one accepted sample to the next; an equal time is refused
    // as well.
    if (gps_trace::GpsTimeMs(*sample) <= gps_trace::GpsTimeMs(lastAccepted_))
    {
        AddEvent(stats_.clockDefinitelyWrong, sample, highestUs);
        return false;
    }
    // The logger clock may run more than one second ahead of the data stream: then GPS time tells
    // where the sample belongs. Held in 64 bits so a stream time near the end of the 32-bit range
    // does not wrap the limit below every sample.
    const uint64_t limit = highestUs / 1000 + 1000;
    if (t > limit)
    {
        // From here the caller gets false even if the sample is stored below with a repaired
        // clock.
        result = false;
        const gps_trace::SGpsTimeStep step = gps_trace::GpsTimeStep(*sample, lastAccepted_);
        const bool fix = HasFix(*sample);
        if (fix)
        {
            // Rebuilds the clock from the GPS step: a reference at 5900 ms and a step of 100 ms
            // give 6000. A step of zero leaves t above the limit.
            if (const int64_t forward = step.ForwardStepMs())
                t = lastAccepted_.timeMs + static_cast<uint32_t>(forward);
        }
        if (t <= limit)
        {
            AddEvent(stats_.clockFixed, sample, highestUs);
        }
        else if (!fix)
        {
            // Without a fix there is no GPS step to repair the clock with, so the sample is just
            // counted under its fix kind.
            ++stats_.errorsByFix[sample->fixKind];
            return false;
        }
        else
        {
            AddEvent(stats_.clockDefinitelyWrong, sample, highestUs);
            // Not accepted, but the reference follows GPS time so that later samples compare
            // against where the receiver now is.
            if (!samples_.Accepted().empty())
            {
                if (step.sameWeekLater)
                {
                    lastAccepted_.timeMs += step.itow - step.lastItow;
                    SetGpsItow(lastAccepted_, step.itow);
                }
                else if (step.nextWeek)
                {
                    // A step that is not positive would wrap when cast, so the clock stays put
                    // while week and ITOW still move on.
                    if (step.nextWeekStep > 0)
                        lastAccepted_.timeMs += static_cast<uint32_t>(step.nextWeekStep);
                    SetGpsItow(lastAccepted_, step.itow);
                    SetGpsWeek(lastAccepted_, step.week);
                }
            }
            return false;
        }
    }
    gps_trace::AppendAccepted(samples_, lastAccepted_, stats_, *sample, t, HasFix);
    return result;
}

// ---------------------------------------------------------------------------------------------
// CNavSolSamples: small reads and time operations

uint64_t CNavSolSamples::GetFirstSampleTime()
{
    // An empty trace gives the largest value here and 0 as its last time, so first exceeds last.
    // Widening comes before the multiplication because 4300000 ms in microseconds no longer fits
    // 32 bits.
    return samples_.Accepted().empty() ? ~uint64_t{0} : uint64_t{samples_.Accepted().front().timeMs} * 1000;
}

uint64_t CNavSolSamples::GetLastSampleTime()
{
    return samples_.Accepted().empty() ? 0 : uint64_t{samples_.Accepted().back().timeMs} * 1000;
}

void CNavSolSamples::GetLastWeekAndItow(int16_t& week, uint32_t& itow)
{
    gps_trace::LastWeekAndItow(samples_.Accepted(), week, itow);
}

double CNavSolSamples::GetQualityScore()
{
    double sum = 0.0;
    uint64_t n = 0;
    for (const SGpsRawSample& s : samples_.Accepted())
    {
        if (HasFix(s))
        {
            sum += static_cast<double>(s.positionAccCm);
            ++n;
        }
    }
    // A mean of 0 also stands for a trace with no fix.
    return n == 0 ? 0.0 : sum / static_cast<double>(n);
}

void CNavSolSamples::ShiftTimes(uint64_t from, uint64_t to)
{
    CGPSSamples::ShiftTimes(from, to);
    // The stored records count in milliseconds and the base series in microseconds. The reference
    // moves along with them, so samples added later are compared on the same clock.
    gps_trace::ShiftRecordTimes(static_cast<uint32_t>(gps_trace::ShiftMs(from, to)), lastAccepted_, samples_);
}

int64_t CNavSolSamples::RebuildGpsTimeFromMasterclock(uint32_t refMclk, int16_t refWeek, uint32_t refItow)
{
    // The unsigned sum also holds for samples before the reference: clock 1000, refMclk 4000 and
    // refItow 10000 give 7000.
    for (SGpsRawSample& s : samples_.Detach())
        gps_trace::SetFoldedGpsTime(s, s.timeMs - refMclk + refItow, refWeek);
    return samples_.Accepted().empty() ? 0 : static_cast<int64_t>(samples_.Accepted().back().timeMs);
}

void CNavSolSamples::CopyValidSamples(std::vector<SGpsRawSample>& out)
{
    for (const SGpsRawSample& s : samples_.Accepted())
        if (HasFix(s))
            out.push_back(s);
}

void CNavSolSamples::GetSyncPoints(std::vector<SGpsSyncPoint>& out)
{
    uint32_t t0 = 0;
    uint32_t i0 = 0;
    bool haveT0 = false;
    bool haveI0 = false;
    const size_t count = samples_.ReceivedCount();
    for (size_t i = 0; i < count; ++i)
    {
        const SGpsRawSample s = samples_.Received(i);
        if (!HasFix(s))
            continue;
        // Each base is the first non-zero value among the samples with a fix, so t0 and i0 may
        // come from different samples.
        if (!haveT0 && s.timeMs != 0)
        {
            t0 = s.timeMs;
            haveT0 = true;
        }
        if (!haveI0 && GpsItow(s) != 0)
        {
            i0 = GpsItow(s);
            haveI0 = true;
        }
        if (haveT0 && haveI0)
            break;
    }
    // A second pass is needed because samples ahead of the one that supplied a base get a point
    // too.
    for (size_t i = 0; i < count; ++i)
    {
        const SGpsRawSample s = samples_.Received(i);
        if (!HasFix(s))
            continue;
        // With t0 1000 and i0 50000, a sample at 3005 and ITOW 52000 drifts by 2005 - 2000 = 5 ms.
        // At 2995 the difference wraps, and the signed cast below turns it into -5.
        const uint32_t drift = (s.timeMs - t0) - (GpsItow(s) - i0);
        out.push_back({uint64_t{s.timeMs} * 1000, static_cast<int32_t>(drift)});
    }
}

bool CNavSolSamples::GetFirstFixUtcTime(std::tm& record)
{
    return gps_trace::FirstFixUtcTime(samples_.Accepted(), HasFix, record);
}

int64_t CNavSolSamples::GetGpsTimeOffset()
{
    return gps_trace::GpsTimeOffset(samples_.Accepted(), HasFix, gps_trace::MasterClockUs);
}

void CNavSolSamples::BuildNoFixIntervalHistograms(GpsStepHistogram& itowSteps, GpsStepHistogram& mclkSteps)
{
    itowSteps.clear();
    mclkSteps.clear();
    bool started = false;
    SGpsRawSample previous{};
    for (size_t i = 0; i < samples_.ReceivedCount(); ++i)
    {
        const SGpsRawSample s = samples_.Received(i);
        // Samples with a fix are passed over without becoming previous, so a step can span a whole
        // stretch of them.
        if (HasFix(s))
            continue;
        if (started)
        {
            const auto mclkStep = static_cast<int32_t>(s.timeMs - previous.timeMs);
            const auto itowStep = static_cast<int32_t>(GpsItow(s) - GpsItow(previous));
            // The signed cast files a clock that falls from 500 to 400 under "-100". Keys are
            // text, so "1000" sorts before "200".
            ++mclkSteps[std::to_string(mclkStep)];
            ++itowSteps[std::to_string(itowStep)];
        }
        else if (s.timeMs != 0 || GpsItow(s) != 0)
        {
            started = true;
        }
        previous = s;
    }
}
