// The trace of double-precision navigation records: float master-clock times, positions and
// velocities as doubles (cm, cm/s).
#include "kel-lib-funzioni/src/gps-time.h"
#include "kel-lib-streams-db/src/formats/DataStreamSample.h"
#include "kel-lib-streams-db/src/formats/gps/GpsRawFields.h"
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"
#include "platform/clock.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <limits>
#include <map>

namespace
{
// The fix test of this record kind's derived data and statistics of acceptance.
bool IsFixedDouble(const SGpsRawSampleDouble& s)
{
    return s.fixKind >= 3 && s.fixKind <= 249;
}

// The records that form the derived series: those both fix tests accept (kinds 3 and 4).
bool IsDerivedDouble(const SGpsRawSampleDouble& s)
{
    return IsFixedDouble(s) && IsGpsRawSampleWithoutFix(s) == 0;
}

// A float time truncated toward zero; 0 below 0 or not a number.
uint64_t TruncTime(float t)
{
    return datastream_detail::FromDouble<uint64_t>(std::trunc(static_cast<double>(t)));
}

int32_t TruncInt32(double v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(datastream_detail::TruncToInt64(v))));
}

uint64_t GpsTimeMsOf(const SGpsRawSampleDouble& s)
{
    return GpsWeekTimeToMs(GpsWeek(s), static_cast<double>(GpsItow(s)));
}

// The float record as a 56-byte record: times, positions and velocities truncated to integers;
// fields the double record does not have are 0.
SGpsRawSample ToRawSample(const SGpsRawSampleDouble& d)
{
    SGpsRawSample s;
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
    std::memset(&lastAccepted_, 0, sizeof lastAccepted_);
}

void CNavSolSamplesDouble::AddEvent(std::vector<SGpsClockEvent*>& list, const SGpsRawSampleDouble* sample,
                                    uint64_t highestUs)
{
    auto event = std::make_unique<SGpsClockEvent>();
    event->masterClock = static_cast<uint32_t>(TruncTime(sample->timeMs));
    event->highestMasterClock = static_cast<uint32_t>(highestUs / 1000);
    event->lastGoodMasterClock = static_cast<uint32_t>(TruncTime(lastAccepted_.timeMs));
    event->value = FileOffsetOf(sample);
    list.push_back(event.get());
    event.release();
}

bool CNavSolSamplesDouble::AddRawSample(uint64_t highestUs, const SGpsRawSampleDouble* sample)
{
    if (sample == nullptr)
        return false;
    received_.push_back(*sample);
    if (std::memcmp(sample, &lastAccepted_, sizeof(SGpsRawSampleDouble)) == 0)
        return false;
    float t = sample->timeMs;
    // A time that is not a number has no place on the clock.
    if (!std::isfinite(t)) {
        AddEvent(stats_.clockDefinitelyWrong, sample, highestUs);
        return false;
    }
    bool result = true;
    if (t == lastAccepted_.timeMs) {
        lastAccepted_ = *sample;
        AddEvent(stats_.duplicateClocks, sample, highestUs);
        return false;
    }
    if (t < lastAccepted_.timeMs) {
        AddEvent(stats_.clockDefinitelyWrong, sample, highestUs);
        return false;
    }
    const float limit = static_cast<float>(highestUs / 1000 + 1000);
    if (t > limit) {
        result = false;
        if (IsFixedDouble(*sample)) {
            const int16_t week = GpsWeek(*sample);
            const uint32_t itow = GpsItow(*sample);
            const int16_t lastWeek = GpsWeek(lastAccepted_);
            const uint32_t lastItow = GpsItow(lastAccepted_);
            const int64_t d = static_cast<int64_t>(itow) - static_cast<int64_t>(lastItow) +
                              static_cast<int64_t>(kGpsWeekMs);
            if (week == lastWeek && itow > lastItow)
                t = lastAccepted_.timeMs + static_cast<float>(itow - lastItow);
            else if (static_cast<int32_t>(week) == static_cast<int32_t>(lastWeek) + 1 && d > 0)
                t = lastAccepted_.timeMs + static_cast<float>(d);
        }
        if (!(t <= limit)) {
            if (IsGpsRawSampleWithoutFix(*sample) != 0) {
                ++stats_.errorsByFix[sample->fixKind];
            } else {
                AddEvent(stats_.clockDefinitelyWrong, sample, highestUs);
                lastAccepted_ = *sample;
            }
        }
        AddEvent(stats_.clockFixed, sample, highestUs);
    }
    SGpsRawSampleDouble accepted = *sample;
    accepted.timeMs = t;
    accepted_.push_back(accepted);
    if (IsFixedDouble(accepted))
        ++stats_.goodSamples;
    else
        ++stats_.errorsByFix[accepted.fixKind];
    lastAccepted_ = accepted;
    return result;
}

uint64_t CNavSolSamplesDouble::GetFirstSampleTime()
{
    return accepted_.empty() ? ~uint64_t{0} : TruncTime(accepted_.front().timeMs) * 1000;
}

uint64_t CNavSolSamplesDouble::GetLastSampleTime()
{
    return accepted_.empty() ? 0 : TruncTime(accepted_.back().timeMs) * 1000;
}

void CNavSolSamplesDouble::GetLastWeekAndItow(int16_t& week, uint32_t& itow)
{
    if (accepted_.empty()) {
        week = 0;
        itow = 0;
        return;
    }
    week = GpsWeek(accepted_.back());
    itow = GpsItow(accepted_.back());
}

void CNavSolSamplesDouble::ShiftTimes(uint64_t from, uint64_t to)
{
    CGPSSamples::ShiftTimes(from, to);
    const float q = static_cast<float>(static_cast<int32_t>(static_cast<int64_t>(to - from) / 1000));
    lastAccepted_.timeMs += q;
    for (SGpsRawSampleDouble& s : accepted_)
        s.timeMs += q;
    for (SGpsRawSampleDouble& s : received_)
        s.timeMs += q;
}

int64_t CNavSolSamplesDouble::RebuildGpsTimeFromMasterclock(uint32_t refMclk, int16_t refWeek, uint32_t refItow)
{
    constexpr uint32_t kWeek = static_cast<uint32_t>(kGpsWeekMs);
    for (SGpsRawSampleDouble& s : accepted_) {
        const double since = static_cast<double>(s.timeMs - static_cast<float>(refMclk));
        uint32_t n = refItow + static_cast<uint32_t>(TruncInt32(since));
        int16_t week = refWeek;
        if (n > kWeek) {
            const uint32_t k = (n - (kWeek + 1)) / kWeek + 1;
            n -= k * kWeek;
            week = static_cast<int16_t>(refWeek + static_cast<int32_t>(k));
        }
        SetGpsItow(s, n);
        SetGpsWeek(s, week);
    }
    return accepted_.empty() ? 0 : static_cast<int64_t>(TruncTime(accepted_.back().timeMs));
}

void CNavSolSamplesDouble::ComputeMeanPosition()
{
    fixedCount_ = 0;
    double sx = 0.0;
    double sy = 0.0;
    double sz = 0.0;
    for (const SGpsRawSampleDouble& s : accepted_) {
        if (!IsFixedDouble(s))
            continue;
        ++fixedCount_;
        sx += s.ecefX;
        sy += s.ecefY;
        sz += s.ecefZ;
    }
    meanPosition_ = SGpsPositionBlock{};
    if (fixedCount_ == 0)
        return;
    const double n = static_cast<double>(fixedCount_);
    meanPosition_.x = sx / n * 0.01;
    meanPosition_.y = sy / n * 0.01;
    meanPosition_.z = sz / n * 0.01;
    EcefToLatLonHeight(meanPosition_.x, meanPosition_.y, meanPosition_.z, meanPosition_.latitude,
                       meanPosition_.longitude, meanPosition_.height);
}

void CNavSolSamplesDouble::ComputeReferencePoint()
{
    bool any = false;
    double lo[3] = {0, 0, 0};
    double hi[3] = {0, 0, 0};
    for (const SGpsRawSampleDouble& s : accepted_) {
        if (!IsFixedDouble(s))
            continue;
        const double v[3] = {s.ecefX, s.ecefY, s.ecefZ};
        for (int k = 0; k < 3; ++k) {
            if (!any || v[k] < lo[k])
                lo[k] = v[k];
            if (!any || v[k] > hi[k])
                hi[k] = v[k];
        }
        any = true;
    }
    referencePoint_ = SGpsPositionBlock{};
    if (!any)
        return;
    referencePoint_.x = (hi[0] + lo[0]) * 0.005;
    referencePoint_.y = (hi[1] + lo[1]) * 0.005;
    referencePoint_.z = (hi[2] + lo[2]) * 0.005;
    EcefToLatLonHeight(referencePoint_.x, referencePoint_.y, referencePoint_.z, referencePoint_.latitude,
                       referencePoint_.longitude, referencePoint_.height);
}

void CNavSolSamplesDouble::CopyValidSamples(std::vector<SGpsRawSample>& out)
{
    for (const SGpsRawSampleDouble& s : accepted_)
        if (IsFixedDouble(s))
            out.push_back(ToRawSample(s));
}

bool CNavSolSamplesDouble::GetFirstFixUtcTime(std::tm& record)
{
    for (const SGpsRawSampleDouble& s : accepted_) {
        if (!IsFixedDouble(s))
            continue;
        const double secondsOfWeek = static_cast<double>(GpsItow(s)) * 0.001 + static_cast<double>(s.fracTowNs) * 1e-9;
        const SUnixTime u = GpsWeekSecondsToUnixTime(GpsWeek(s), secondsOfWeek, 0.0);
        std::tm broken{};
        if (u.seconds < 0 || u.seconds > platform::kMaxTime64 || !platform::BreakUtcTime(u.seconds, broken)) {
            std::memset(&record, 0, sizeof record);
        } else {
            broken.tm_isdst = 0;
            record = broken;
        }
        return true;
    }
    return false;
}

int64_t CNavSolSamplesDouble::GetGpsTimeOffset()
{
    for (const SGpsRawSampleDouble& s : accepted_) {
        if (IsFixedDouble(s))
            return static_cast<int64_t>(GpsWeekTimeToUs(GpsWeek(s), static_cast<double>(GpsItow(s)))) -
                   static_cast<int64_t>(TruncTime(s.timeMs) * 1000);
    }
    return 0;
}

void CNavSolSamplesDouble::DetectSampleRate()
{
    if (accepted_.size() < 2)
        return;
    std::map<int32_t, uint32_t> counts;
    for (size_t i = 1; i < accepted_.size(); ++i) {
        const auto a = static_cast<uint32_t>(TruncTime(accepted_[i].timeMs));
        const auto b = static_cast<uint32_t>(TruncTime(accepted_[i - 1].timeMs));
        ++counts[static_cast<int32_t>(a - b)];
    }
    int32_t dominant = 100;
    uint32_t best = 0;
    for (const auto& [interval, count] : counts) {
        if (count > best) {
            best = count;
            dominant = interval;
        }
    }
    constexpr int32_t kPeriods[] = {1000, 500, 250, 167, 166, 125, 100, 50, 40, 20};
    float rate = 10.0f;
    if (dominant != 100) {
        int32_t nearest = kPeriods[0];
        int64_t distance = std::llabs(static_cast<int64_t>(dominant) - nearest);
        for (int32_t p : kPeriods) {
            const int64_t d = std::llabs(static_cast<int64_t>(dominant) - p);
            if (d < distance) {
                nearest = p;
                distance = d;
            }
        }
        rate = nearest == 166 || nearest == 167 ? 6.0f : 1000.0f / static_cast<float>(nearest);
    }
    sampleRate_ = rate;
}

void CNavSolSamplesDouble::PrepareDerivedData()
{
    if (meanPosition_.latitude == 0.0 || meanPosition_.longitude == 0.0)
        ComputeMeanPosition();
    if (referencePoint_.latitude == 0.0 || referencePoint_.longitude == 0.0)
        ComputeReferencePoint();
    std::vector<SGpsRawSampleDouble> chosen;
    for (const SGpsRawSampleDouble& s : accepted_)
        if (IsDerivedDouble(s))
            chosen.push_back(s);
    ClearDerivedSeries();
    const size_t n = chosen.size();
    if (n == 0)
        return;
    SizeDerivedSeries(n);
    NavSamplesToLocalFrameDouble(chosen.data(), n, referencePoint_.latitude, referencePoint_.longitude,
                                 seconds_.data(), position_.data(), velocity_.data(), geodetic_.data(),
                                 rotatedPosition_.data(), localVelocity_.data(), quality_.data(), kinematics_.data());
    timeAxis_.reserve(n);
    for (const SGpsRawSampleDouble& s : chosen)
        timeAxis_.push_back(TruncTime(s.timeMs) * 1000);
    ComputeIntervalVectors(seconds_.data(), localVelocity_.data(), kinematics_.data(), n, accelerations_.data());
}

void CNavSolSamplesDouble::GetDerivedSamples(std::vector<SGpsDerivedSample>& out)
{
    if (timeAxis_.empty())
        PrepareDerivedData();
    if (timeAxis_.empty())
        return;
    size_t i = 0;
    for (const SGpsRawSampleDouble& s : accepted_) {
        if (!IsDerivedDouble(s))
            continue;
        if (i >= timeAxis_.size())
            break;
        SGpsDerivedSample r;
        r.masterClockUs = TruncTime(s.timeMs) * 1000;
        r.gpsTimeMs = GpsTimeMsOf(s);
        r.latitude = geodetic_[i].x;
        r.longitude = geodetic_[i].y;
        r.height = static_cast<float>(geodetic_[i].z);
        const bool same = !out.empty() && out.back().latitude == r.latitude && out.back().longitude == r.longitude &&
                          out.back().height == r.height;
        if (!same) {
            const SGpsMotion& m = kinematics_[i];
            const SXyz& a = accelerations_[i];
            r.speed = static_cast<float>(m.speed);
            r.heading = static_cast<float>(m.heading);
            r.heading2 = r.heading;
            r.slope = static_cast<float>(m.climbAngle);
            r.lateralAcc = static_cast<float>(a.y);
            r.inlineAcc = static_cast<float>(a.z);
            r.yawRate = static_cast<float>(a.x);
            r.positionAccuracy = static_cast<float>(quality_[i].positionAccuracy * 100.0);
            r.positionAccuracy2 = r.positionAccuracy;
            r.speedAccuracy = static_cast<float>(quality_[i].speedAccuracy);
            r.satellites = static_cast<uint8_t>(quality_[i].satellites);
            const float yaw = r.yawRate;
            if (std::fabs(yaw) > 0.000001f) {
                const float radius = std::fabs(r.speed * 360.0f / (yaw * 2.0f * 3.1415927f));
                r.radius = radius < 10000.0f ? radius : 10000.0f;
            } else {
                r.radius = 10000.0f;
            }
            out.push_back(r);
        }
        ++i;
    }
}

void CNavSolSamplesDouble::ResampleRawSamples(uint64_t periodUs, uint64_t startUs, uint64_t endUs,
                                              std::vector<SGpsRawSample>& out)
{
    if (accepted_.empty() || periodUs == 0)
        return;
    const uint64_t first = TruncTime(accepted_.front().timeMs) * 1000;
    while (startUs < first) {
        SGpsRawSample r;
        std::memset(&r, 0, sizeof r);
        r.timeMs = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<double>(startUs) * 0.001 + 0.5));
        out.push_back(r);
        startUs += periodUs;
    }
    size_t i = 0;
    while (accepted_.size() >= 3 && i < accepted_.size() - 2 && startUs <= endUs) {
        if (startUs < TruncTime(accepted_[i + 1].timeMs) * 1000) {
            SGpsRawSample r = ToRawSample(accepted_[i]);
            r.timeMs = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<double>(startUs) * 0.001 + 0.5));
            out.push_back(r);
            if (startUs > ~uint64_t{0} - periodUs)
                break;
            startUs += periodUs;
        } else {
            ++i;
        }
    }
}
