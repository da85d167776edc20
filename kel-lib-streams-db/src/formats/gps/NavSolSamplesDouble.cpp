// The trace of double-precision navigation records: float master-clock times, positions and
// velocities as doubles (cm, cm/s).
#include "kel-lib-funzioni/src/gps-time.h"
#include "kel-lib-streams-db/src/formats/DataStreamSample.h"
#include "kel-lib-streams-db/src/formats/gps/GpsRawFields.h"
#include "kel-lib-streams-db/src/formats/gps/GpsTraceCommon.h"
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

namespace
{
// The fix test of this record kind's derived data and statistics of acceptance.
bool IsFixedDouble(const SGpsRawSampleDouble& s) { return s.fixKind >= 3 && s.fixKind <= 249; }

// The records that form the derived series: those both fix tests accept (kinds 3 and 4).
bool IsDerivedDouble(const SGpsRawSampleDouble& s) { return IsFixedDouble(s) && IsGpsRawSampleWithoutFix(s) == 0; }

// A float time truncated toward zero; 0 below 0 or not a number.
uint64_t TruncTime(float t) { return datastream_detail::FromDouble<uint64_t>(std::trunc(static_cast<double>(t))); }

// Keeps the low 32 bits of the truncated value instead of clamping it, so a result outside the
// int32 range wraps: 2147483648.0 becomes -2147483648.
int32_t TruncInt32(double v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(datastream_detail::TruncToInt64(v))));
}

// The fraction of a millisecond is dropped before scaling, so 1000.7 ms gives 1000000 us. The
// product is 64-bit because a 32-bit one would wrap after about 71 minutes.
uint64_t MasterClockUs(const SGpsRawSampleDouble& s) { return TruncTime(s.timeMs) * 1000; }

// The float record as a 56-byte record: times, positions and velocities truncated to integers;
// fields the double record does not have are 0.
SGpsRawSample ToRawSample(const SGpsRawSampleDouble& d)
{
    SGpsRawSample s;
    // Clears the record first, so that whatever is not assigned below, padding included, is 0.
    std::memset(&s, 0, sizeof s);
    s.timeMs = static_cast<uint32_t>(TruncTime(d.timeMs));
    SetGpsItow(s, GpsItow(d));
    SetGpsWeek(s, GpsWeek(d));
    s.fixKind = d.fixKind;
    SetGpsFixFlags(s, GpsFixFlags(d));
    s.ecefX = TruncInt32(d.ecefX);
    s.ecefY = TruncInt32(d.ecefY);
    s.ecefZ = TruncInt32(d.ecefZ);
    s.positionAccCm = d.positionAccCm;
    s.ecefVx = TruncInt32(d.ecefVx);
    s.ecefVy = TruncInt32(d.ecefVy);
    s.ecefVz = TruncInt32(d.ecefVz);
    s.speedAccCmS = d.speedAccCmS;
    s.satellites = d.satellites;
    return s;
}
} // namespace

CNavSolSamplesDouble::CNavSolSamplesDouble(const void* fileBase) : CGPSSamples(fileBase)
{
    // Offer compares each incoming record with this one byte by byte, so it needs a defined
    // starting state. While it is still all zeros, an all-zero record counts as a repeat and is
    // dropped.
    std::memset(&lastAccepted_, 0, sizeof lastAccepted_);
}

void CNavSolSamplesDouble::AddEvent(std::vector<SGpsClockEvent*>& list, const SGpsRawSampleDouble* sample,
                                    uint64_t highestUs)
{
    // The event carries whole milliseconds for both this record's clock and the last accepted one.
    // A time that is not a number is entered as 0.
    gps_trace::AddClockEvent(list, static_cast<uint32_t>(TruncTime(sample->timeMs)), highestUs,
                             static_cast<uint32_t>(TruncTime(lastAccepted_.timeMs)), FileOffsetOf(sample));
}

// Offer makes the decision; the shared ReceiveRawSample gets it as a callback, with highestUs and
// the record already bound.
bool CNavSolSamplesDouble::AddRawSample(uint64_t highestUs, const SGpsRawSampleDouble* sample)
{
    return gps_trace::ReceiveRawSample(samples_, sample, [&] { return Offer(highestUs, sample); });
}

// Decides on one record. False does not mean the record was left out: one past the clock limit
// still goes on to AppendAccepted, and the result reports that its clock was out of range.
bool CNavSolSamplesDouble::Offer(uint64_t highestUs, const SGpsRawSampleDouble* sample)
{
    // A byte-for-byte repeat of the last accepted record is dropped without an event or an error
    // count.
    if (std::memcmp(sample, &lastAccepted_, sizeof(SGpsRawSampleDouble)) == 0)
        return false;
    // A working copy: the repair below may replace it, while the caller's record stays unchanged.
    float t = sample->timeMs;
    // A time that is not a number has no place on the clock.
    if (!std::isfinite(t))
    {
        AddEvent(stats_.clockDefinitelyWrong, sample, highestUs);
        return false;
    }
    bool result = true;
    // The shared check picks the event list; the lambda adds the record and highestUs, which that
    // check is not given.
    if (gps_trace::RejectedByClock(*sample, t, lastAccepted_, stats_,
                                   [&](std::vector<SGpsClockEvent*>& list) { AddEvent(list, sample, highestUs); }))
        return false;
    // One second past the highest clock seen, in milliseconds: highestUs 5000000 gives 6000.
    const float limit = static_cast<float>(highestUs / 1000 + 1000);
    if (t > limit)
    {
        result = false;
        if (IsFixedDouble(*sample))
        {
            // Rebuilds the clock from the GPS step since the last accepted record. With that
            // record at 5000 ms and a forward step of 100, a time of 90000 becomes 5100. A step of
            // 0 leaves t as it was.
            if (const int64_t forward = gps_trace::GpsTimeStep(*sample, lastAccepted_).ForwardStepMs())
                t = lastAccepted_.timeMs + static_cast<float>(forward);
        }
        // Written as a negation so that a t that is not a number also counts as past the limit.
        if (!(t <= limit))
        {
            if (IsGpsRawSampleWithoutFix(*sample) != 0)
            {
                ++stats_.errorsByFix[sample->fixKind];
            }
            else
            {
                AddEvent(stats_.clockDefinitelyWrong, sample, highestUs);
                // Makes this record the reference before AppendAccepted runs, so the GPS step and
                // repeat checks of later records start from it.
                lastAccepted_ = *sample;
            }
        }
        AddEvent(stats_.clockFixed, sample, highestUs);
    }
    gps_trace::AppendAccepted(samples_, lastAccepted_, stats_, *sample, t, IsFixedDouble);
    return result;
}

// An empty trace gives the largest value here and 0 in GetLastSampleTime, so a minimum and maximum
// taken over several traces are not moved by it.
uint64_t CNavSolSamplesDouble::GetFirstSampleTime()
{
    return samples_.Accepted().empty() ? ~uint64_t{0} : MasterClockUs(samples_.Accepted().front());
}

uint64_t CNavSolSamplesDouble::GetLastSampleTime()
{
    return samples_.Accepted().empty() ? 0 : MasterClockUs(samples_.Accepted().back());
}

void CNavSolSamplesDouble::GetLastWeekAndItow(int16_t& week, uint32_t& itow)
{
    gps_trace::LastWeekAndItow(samples_.Accepted(), week, itow);
}

void CNavSolSamplesDouble::ShiftTimes(uint64_t from, uint64_t to)
{
    CGPSSamples::ShiftTimes(from, to);
    // The last accepted record moves along with the stored ones; otherwise the next record offered
    // would be compared with a time on the old clock.
    gps_trace::ShiftRecordTimes(static_cast<float>(gps_trace::ShiftMs(from, to)), lastAccepted_, samples_);
}

// Gives each record the reference GPS time plus its clock distance from refMclk. The result is the
// last record's clock in milliseconds, not microseconds, or 0 for an empty trace.
int64_t CNavSolSamplesDouble::RebuildGpsTimeFromMasterclock(uint32_t refMclk, int16_t refWeek, uint32_t refItow)
{
    for (SGpsRawSampleDouble& s : samples_.Detach())
    {
        const double since = static_cast<double>(s.timeMs - static_cast<float>(refMclk));
        // Unsigned addition also handles records before the reference: with refItow 10000, a
        // distance of -500 gives 9500.
        gps_trace::SetFoldedGpsTime(s, refItow + static_cast<uint32_t>(TruncInt32(since)), refWeek);
    }
    return samples_.Accepted().empty() ? 0 : static_cast<int64_t>(TruncTime(samples_.Accepted().back().timeMs));
}

void CNavSolSamplesDouble::ComputeMeanPosition()
{
    meanPosition_ = gps_trace::MeanPosition(samples_.Accepted(), IsFixedDouble, fixedCount_);
}

void CNavSolSamplesDouble::ComputeReferencePoint()
{
    referencePoint_ = gps_trace::BoxCentre(samples_.Accepted(), IsFixedDouble);
}

void CNavSolSamplesDouble::CopyValidSamples(std::vector<SGpsRawSample>& out)
{
    // Appends to out without clearing it. The test lets kinds 3 to 249 through, a wider choice
    // than the derived series makes.
    for (const SGpsRawSampleDouble& s : samples_.Accepted())
        if (IsFixedDouble(s))
            out.push_back(ToRawSample(s));
}

bool CNavSolSamplesDouble::GetFirstFixUtcTime(std::tm& record)
{
    return gps_trace::FirstFixUtcTime(samples_.Accepted(), IsFixedDouble, record);
}

int64_t CNavSolSamplesDouble::GetGpsTimeOffset()
{
    return gps_trace::GpsTimeOffset(samples_.Accepted(), IsFixedDouble, MasterClockUs);
}

void CNavSolSamplesDouble::DetectSampleRate()
{
    // One record has no interval, so the sample rate keeps its present value.
    if (samples_.Accepted().size() < 2)
        return;
    std::map<int32_t, uint32_t> counts;
    for (size_t i = 1; i < samples_.Accepted().size(); ++i)
    {
        const auto a = static_cast<uint32_t>(TruncTime(samples_.Accepted()[i].timeMs));
        const auto b = static_cast<uint32_t>(TruncTime(samples_.Accepted()[i - 1].timeMs));
        // The unsigned difference read as signed keeps backward steps apart: 1000 after 1100
        // counts under -100.
        ++counts[static_cast<int32_t>(a - b)];
    }
    sampleRate_ = gps_trace::RateOfDominantInterval(gps_trace::DominantInterval(counts));
}

// Rebuilds the derived series in dependent steps: position blocks, choice of records, local frame,
// then interval accelerations.
void CNavSolSamplesDouble::PrepareDerivedData()
{
    // Has to come first, because the conversion below takes its origin from referencePoint_.
    PreparePositionBlocks();
    std::vector<SGpsRawSampleDouble> chosen;
    for (const SGpsRawSampleDouble& s : samples_.Accepted())
        if (IsDerivedDouble(s))
            chosen.push_back(s);
    // Done before the check for no records, so a trace with nothing to derive ends with empty
    // series and not with those of an earlier call.
    ClearDerivedSeries();
    const size_t n = chosen.size();
    if (n == 0)
        return;
    // The conversion writes through plain pointers, so the series must have their n elements
    // before data() is taken.
    SizeDerivedSeries(n);
    NavSamplesToLocalFrameDouble(chosen.data(), n, referencePoint_.latitude, referencePoint_.longitude, seconds_.data(),
                                 position_.data(), velocity_.data(), geodetic_.data(), rotatedPosition_.data(),
                                 localVelocity_.data(), quality_.data(), kinematics_.data());
    timeAxis_.reserve(n);
    for (const SGpsRawSampleDouble& s : chosen)
        timeAxis_.push_back(MasterClockUs(s));
    // Reads the seconds and local velocities that the conversion has just written, so it cannot
    // move above it.
    ComputeIntervalVectors(seconds_.data(), localVelocity_.data(), kinematics_.data(), n, accelerations_.data());
}

void CNavSolSamplesDouble::GetDerivedSamples(std::vector<SGpsDerivedSample>& out)
{
    // Selects with the same IsDerivedDouble test as PrepareDerivedData, because the series hold
    // one element for each record that test accepts.
    if (EnsureDerivedData())
        gps_trace::AppendDerivedSamples(*this, samples_.Accepted(), IsDerivedDouble, MasterClockUs, true, out);
}

void CNavSolSamplesDouble::ResampleRawSamples(uint64_t periodUs, uint64_t startUs, uint64_t endUs,
                                              std::vector<SGpsRawSample>& out)
{
    // Records are held in double form and converted by ToRawSample for output, so positions and
    // velocities lose their fractions here.
    gps_trace::AppendHeldRawSamples(samples_.Accepted(), periodUs, startUs, endUs, MasterClockUs, ToRawSample, out);
}
