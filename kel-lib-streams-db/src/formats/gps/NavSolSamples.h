#pragma once
// GPS traces: the raw navigation samples of one receiver as they arrived, the samples accepted
// after a check of their logger time against GPS time, acquisition statistics and, computed on
// demand, per-sample series in physical units (local east/north/up frame, speeds, heading, slope,
// accuracies, accelerations). The GPS channels of the host are resampled from those series.
//
// Times: the logger's master clock ("mclk", ms) in front of every sample, and GPS time (week and
// time of week "ITOW", ms). A trace is used by one thread at a time.
#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-funzioni/src/gps-kinematics.h"
#include "kel-lib-streams-db/src/formats/ChannelStats.h"
#include "kel-lib-streams-db/src/formats/ILmGpsTrace.h"
#include "kel-lib-streams-db/src/formats/gps-sample.h"
#include "kel-lib-streams-db/src/formats/gps/GpsChannels.h"
#include "kel-lib-streams-db/src/formats/gps/GpsSampleStore.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// An earth-centred position (m) with its latitude, longitude (degrees) and height (m).
struct SGpsPositionBlock
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double latitude = 0.0;
    double longitude = 0.0;
    double height = 0.0;
};

// A sample with a fix: its master clock (us) and the drift of the master clock against GPS time
// since the first fix (ms).
struct SGpsSyncPoint
{
    uint64_t timeUs = 0;
    int32_t driftMs = 0;
};

using GpsStepHistogram = std::map<std::string, int>;

// Velocity at or below this 3-D speed (m/s) gives no acceleration.
constexpr double kGpsAccelerationMinSpeed = 0.3;

class CGPSSamples : public ILmGpsTrace
{
public:
    explicit CGPSSamples(const void* fileBase = nullptr) : fileBase_(fileBase) {}
    CGPSSamples(const CGPSSamples&) = delete;
    CGPSSamples& operator=(const CGPSSamples&) = delete;
    ~CGPSSamples() override = default;

    // ILmGpsTrace
    bool GetCalendarTime(std::tm& record) override { return GetFirstFixUtcTime(record); }
    uint64_t GetFirstSampleTime() override { return 0; }
    uint64_t GetLastSampleTime() override { return 0; }
    void GetLastWeekAndItow(int16_t& /*week*/, uint32_t& /*itow*/) override {}
    double GetQualityScore() override { return 0.0; }
    void RebaseWeekAndItow(uint32_t reference, int16_t week, uint32_t itow) override
    {
        RebuildGpsTimeFromMasterclock(reference, week, itow);
    }
    // Moves the time axis by (to - from), wrapping, and the seconds by to x 1e-6 - from x 1e-6.
    void ShiftTimes(uint64_t from, uint64_t to) override;

    // Trace operations.
    virtual void ComputeReferencePoint() = 0;
    // Appends to `axis` the grid startUs, startUs + periodUs, ... and to every used entry of the
    // lists its value there (computing the derived series first when needed). The lists are
    // sized and described on first use (BuildGpsChannelDescriptors). startUs = endUs = 0 takes the
    // trace's own first and last time. The grid runs while the samples last and is filled up to
    // (endUs - startUs) / periodUs points with the last values. Fewer than two samples with a fix,
    // a period of 0 or a window ending before it starts append nothing.
    void ResampleChannels(uint64_t periodUs, uint64_t startUs, uint64_t endUs,
                          std::vector<SGpsChannelData<float>>& floats, std::vector<SGpsChannelData<double>>& doubles,
                          std::vector<uint64_t>& axis) override;
    // The number of points ResampleChannels appends for the window, counted without making them
    // (the derived series are computed first when needed). False, with nothing computed, when the
    // derivation's own grid (the accepted samples' range at the acceleration period) would hold
    // more than maxPoints points, or, with nothing kept, more than kGpsGridMaxPoints.
    bool CountResampledPoints(uint64_t periodUs, uint64_t startUs, uint64_t endUs, uint64_t maxPoints,
                              uint64_t& points) override;
    // Appends whole accepted samples held at the grid times (sample and hold).
    virtual void ResampleRawSamples(uint64_t /*periodUs*/, uint64_t /*startUs*/, uint64_t /*endUs*/,
                                    std::vector<SGpsRawSample>& /*out*/)
    {
    }
    virtual void GetSyncPoints(std::vector<SGpsSyncPoint>& /*out*/) {}
    virtual const SGpsPositionBlock* GetMeanPosition() { return &meanPosition_; }
    // Computes the reference point first while its X, Y and Z are all 0.
    const SGpsPositionBlock* GetReferencePoint() override;
    // The UTC breakdown of the first accepted sample with a fix (zeroed when the time cannot be
    // broken down); false, with the record untouched, without such a sample.
    virtual bool GetFirstFixUtcTime(std::tm& /*record*/) { return false; }
    // GPS time minus master clock of the first accepted sample with a fix, us; 0 without one.
    virtual int64_t GetGpsTimeOffset() = 0;
    void SetSampleRate(float hz) override { sampleRate_ = hz; }
    virtual float GetSampleRate() { return sampleRate_; }
    virtual void DetectSampleRate() = 0;
    virtual void ProcessSamples() {}
    virtual void SetId(int32_t id) { id_ = id; }
    virtual int32_t GetId() { return id_; }
    // The integer attribute under its other name.
    void SetIntValue(int32_t value) { SetId(value); }
    virtual const std::wstring& GetName() { return name_; }
    virtual void SetName(const std::wstring& name)
    {
        if (&name != &name_)
            name_ = name;
    }
    // The double-precision form of AddRawSample.
    virtual bool AddRawSample(uint64_t /*highestUs*/, const SGpsRawSampleDouble* /*sample*/) { return false; }
    using ILmGpsTrace::AddRawSample;
    // Every accepted sample gets ITOW = its master clock - reference + refItow, folded into whole
    // weeks after refWeek. Returns the master clock of the last sample (0 without samples).
    virtual int64_t RebuildGpsTimeFromMasterclock(uint32_t /*refMclk*/, int16_t /*refWeek*/, uint32_t /*refItow*/)
    {
        return 0;
    }
    virtual size_t GetSampleCount() { return 0; }
    virtual size_t GetSyncRecordCount() { return 0; }
    // Counts of the master-clock and ITOW steps between received samples without a fix.
    virtual void BuildNoFixIntervalHistograms(GpsStepHistogram& itowSteps, GpsStepHistogram& mclkSteps)
    {
        itowSteps.clear();
        mclkSteps.clear();
    }
    virtual void ComputeMeanPosition() {}
    // Computes the position blocks where unset and the derived series; a trace whose grid for
    // them would pass kGpsGridMaxPoints keeps none (DerivedGridTooLarge).
    virtual void PrepareDerivedData() {}
    // True when the last PrepareDerivedData left the derived series empty because their grid
    // would have held more than kGpsGridMaxPoints points.
    bool DerivedGridTooLarge() const override { return derivedGridTooLarge_; }

    // Text reports (GpsReports.cpp). The statistics section under `title`; nothing when nothing
    // was counted.
    virtual void WriteStatisticsReport(const std::string& title, std::ostream& out, const SStatGPS& stats);
    // The statistics of the trace's own samples.
    void WriteStreamStatistics(std::ostream& out) override;
    // One listing line; each class writes the record it stores.
    virtual void WriteSampleLine(std::ostream& /*out*/, const SGpsRawSample& /*sample*/, uint32_t /*firstTime*/,
                                 uint32_t /*firstItow*/, uint32_t /*previousTime*/, uint32_t /*previousItow*/,
                                 double /*refLatitude*/, double /*refLongitude*/)
    {
    }
    virtual void WriteSampleLine(std::ostream& /*out*/, const SGpsRawSampleDouble& /*sample*/, uint32_t /*firstTime*/,
                                 uint32_t /*firstItow*/, uint32_t /*previousTime*/, uint32_t /*previousItow*/,
                                 double /*refLatitude*/, double /*refLongitude*/)
    {
    }

    // Read access to the state, for reports and tests.
    const SStatGPS& GetStatistics() const { return stats_; }
    uint32_t GetAccelerationPeriodMs() const { return accelerationPeriodMs_; }
    uint32_t GetFixedSampleCount() const { return fixedCount_; }
    const std::vector<uint64_t>& GetTimeAxis() const { return timeAxis_; }
    const std::vector<double>& GetSeconds() const { return seconds_; }
    const std::vector<SXyz>& GetGeodetic() const { return geodetic_; }
    const std::vector<SXyz>& GetLocalVelocities() const { return localVelocity_; }
    const std::vector<SGpsSampleExtras>& GetQuality() const { return quality_; }
    const std::vector<SGpsMotion>& GetKinematics() const { return kinematics_; }
    // x yaw rate (deg/s), y lateral acceleration (g), z inline acceleration (g).
    const std::vector<SXyz>& GetAccelerations() const { return accelerations_; }

protected:
    // Computes the mean position and the reference point where they are unset.
    void PreparePositionBlocks();
    // Computes the derived series when there are none; false when there are still none.
    bool EnsureDerivedData();
    void ClearDerivedSeries();
    // Sizes every derived series but the time axis to n elements.
    void SizeDerivedSeries(size_t n);
    uint64_t FileOffsetOf(const void* record) const;
    bool AccelerationGridFits(uint64_t maxPoints);
    // The window as ResampleChannels reads it (0, 0: the derived samples' own first and last
    // time) and the number of points it appends there. The derived series must be there.
    uint64_t PlanGrid(uint64_t periodUs, uint64_t& startUs, uint64_t& endUs) const;

    uint32_t fixedCount_ = 0;
    SGpsPositionBlock meanPosition_;
    SGpsPositionBlock referencePoint_;
    std::vector<uint64_t> timeAxis_;
    std::vector<double> seconds_;
    std::vector<SXyz> position_;
    std::vector<SXyz> velocity_;
    std::vector<SXyz> geodetic_;
    std::vector<SXyz> rotatedPosition_;
    std::vector<SXyz> localVelocity_;
    std::vector<SGpsSampleExtras> quality_;
    std::vector<SGpsMotion> kinematics_;
    std::vector<SXyz> accelerations_;
    SStatGPS stats_;
    float sampleRate_ = 10.0f;
    uint32_t accelerationPeriodMs_ = 100;
    bool derivedGridTooLarge_ = false;
    const void* fileBase_ = nullptr;
    int32_t id_ = 0;
    std::wstring name_;
};

// The trace of the TLM GPS tags of version 1 and of the WLM points.
class CNavSolSamples : public CGPSSamples
{
public:
    explicit CNavSolSamples(const void* fileBase = nullptr);

    bool AddRawSample(uint64_t highestUs, const SGpsRawSample* sample) override;
    using CGPSSamples::AddRawSample;

    uint64_t GetFirstSampleTime() override;
    uint64_t GetLastSampleTime() override;
    void GetLastWeekAndItow(int16_t& week, uint32_t& itow) override;
    double GetQualityScore() override;
    void ShiftTimes(uint64_t from, uint64_t to) override;
    int64_t RebuildGpsTimeFromMasterclock(uint32_t refMclk, int16_t refWeek, uint32_t refItow) override;

    void ComputeReferencePoint() override;
    void CopyValidSamples(std::vector<SGpsRawSample>& out) override;
    void GetDerivedSamples(std::vector<SGpsDerivedSample>& out) override;
    void ResampleRawSamples(uint64_t periodUs, uint64_t startUs, uint64_t endUs,
                            std::vector<SGpsRawSample>& out) override;
    void GetSyncPoints(std::vector<SGpsSyncPoint>& out) override;
    bool GetFirstFixUtcTime(std::tm& record) override;
    int64_t GetGpsTimeOffset() override;
    // The rate from the dominant interval between accepted samples, snapped to the standard
    // periods; the acceleration period is 1000 / rate ms.
    void DetectSampleRate() override;
    // Regularises the fixed samples onto a 100 ms grid of GPS time (natural cubic splines through
    // the solution fields) and drops the derived data.
    void ProcessSamples() override;
    bool HasSamples() override { return !samples_.Empty(); }
    size_t GetSampleCount() override { return samples_.Accepted().size(); }
    size_t GetSyncRecordCount() override { return samples_.ReceivedCount(); }
    void BuildNoFixIntervalHistograms(GpsStepHistogram& itowSteps, GpsStepHistogram& mclkSteps) override;
    void ComputeMeanPosition() override;
    void PrepareDerivedData() override;

    // Fills accelerations[0 .. count - 1] (x yaw rate deg/s, y lateral g, z inline g) from the
    // local velocities at the given times (us): resampled at the acceleration period, smoothed with
    // a degree-4 moving fit, differentiated and brought back to the sample times. False, with
    // nothing filled or allocated, when that grid would hold more than kGpsGridMaxPoints points.
    bool ComputeAccelerations(const uint64_t* timeAxis, const SXyz* localVelocity, size_t count, SXyz* accelerations);

    const CChunkedArray<SGpsRawSample>& GetAcceptedSamples() const { return samples_.Accepted(); }
    // Every offered sample as it arrived, duplicates included.
    std::vector<SGpsRawSample> GetReceivedSamples() const { return samples_.ReceivedSamples(); }
    const SGpsRawSample& GetLastAccepted() const { return lastAccepted_; }

    // Also lists the samples whose firmware diagnostic word is not the normal one.
    void WriteSamplesReport(std::ostream& out, const std::vector<uint32_t>& markers, uint64_t reference,
                            bool full) override;
    using CGPSSamples::WriteSampleLine;
    void WriteSampleLine(std::ostream& out, const SGpsRawSample& sample, uint32_t firstTime, uint32_t firstItow,
                         uint32_t previousTime, uint32_t previousItow, double refLatitude,
                         double refLongitude) override;

private:
    void AddEvent(std::vector<SGpsClockEvent*>& list, const SGpsRawSample* sample, uint64_t highestUs);

    // The body of AddRawSample but for the keeping of the received sample.
    bool Offer(uint64_t highestUs, const SGpsRawSample* sample);

    SGpsRawSample lastAccepted_{};
    CGpsSampleStore<SGpsRawSample> samples_;
};

// The trace of double-precision records (no reader of the library produces them).
class CNavSolSamplesDouble : public CGPSSamples
{
public:
    explicit CNavSolSamplesDouble(const void* fileBase = nullptr);

    bool AddRawSample(uint64_t highestUs, const SGpsRawSampleDouble* sample) override;
    using CGPSSamples::AddRawSample;

    uint64_t GetFirstSampleTime() override;
    uint64_t GetLastSampleTime() override;
    void GetLastWeekAndItow(int16_t& week, uint32_t& itow) override;
    double GetQualityScore() override { return 10.0; }
    void ShiftTimes(uint64_t from, uint64_t to) override;
    int64_t RebuildGpsTimeFromMasterclock(uint32_t refMclk, int16_t refWeek, uint32_t refItow) override;

    void ComputeReferencePoint() override;
    void CopyValidSamples(std::vector<SGpsRawSample>& out) override;
    void GetDerivedSamples(std::vector<SGpsDerivedSample>& out) override;
    void ResampleRawSamples(uint64_t periodUs, uint64_t startUs, uint64_t endUs,
                            std::vector<SGpsRawSample>& out) override;
    bool GetFirstFixUtcTime(std::tm& record) override;
    int64_t GetGpsTimeOffset() override;
    // Stores the rate only.
    void DetectSampleRate() override;
    bool HasSamples() override { return !samples_.Accepted().empty(); }
    void ComputeMeanPosition() override;
    // Accelerations between consecutive samples, without smoothing.
    void PrepareDerivedData() override;

    const CChunkedArray<SGpsRawSampleDouble>& GetAcceptedSamples() const { return samples_.Accepted(); }
    // Every offered sample as it arrived, duplicates included.
    std::vector<SGpsRawSampleDouble> GetReceivedSamples() const { return samples_.ReceivedSamples(); }

    void WriteSamplesReport(std::ostream& out, const std::vector<uint32_t>& markers, uint64_t reference,
                            bool full) override;
    using CGPSSamples::WriteSampleLine;
    void WriteSampleLine(std::ostream& out, const SGpsRawSampleDouble& sample, uint32_t firstTime, uint32_t firstItow,
                         uint32_t previousTime, uint32_t previousItow, double refLatitude,
                         double refLongitude) override;

private:
    void AddEvent(std::vector<SGpsClockEvent*>& list, const SGpsRawSampleDouble* sample, uint64_t highestUs);

    // The body of AddRawSample but for the keeping of the received sample.
    bool Offer(uint64_t highestUs, const SGpsRawSampleDouble* sample);

    SGpsRawSampleDouble lastAccepted_{};
    CGpsSampleStore<SGpsRawSampleDouble> samples_;
};

// The record of a master-clock-ordered array that holds at timeUs (master clock x 1000): the last
// at or after its time, the first at or before its time, else the exact match or the one below.
// An array whose last master clock is 0 is read backwards from its last record with a non-zero
// master clock not after timeUs. All zero for an empty array.
void FindGpsRecordAtTime(const SGpsRawSample* records, size_t count, uint64_t timeUs, SGpsRawSample& out);
