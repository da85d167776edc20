#pragma once
// One GPS trace of a parsed file: the raw navigation samples of one GPS tag name. A parser holds
// its traces by pointer, owns them and destroys them through the virtual destructor. These are
// the operations that the parser base and the super parser call, then those that the format
// readers (samples in, the rate, the reports) and the session's GPS operations call; the trace
// implementations of the GPS target (CGPSSamples and its two traces) provide them, and a trace
// of another kind takes nothing and gives nothing.
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <vector>

struct SGpsDerivedSample;
struct SGpsPositionBlock;
struct SGpsRawSample;
// The host's resampled GPS channels, described and filled by the GPS traces' own target.
template <class T>
struct SGpsChannelData;

// The most points any GPS grid holds: the resampled channels of a whole session, a trace's
// smoothing grid for its accelerations, its regularised samples. 24 hours at the highest
// resampling rate (100 Hz), so every real session fits; a damaged time (a record days away from
// the others) would otherwise ask for gigabytes. Each grid is counted against it before anything
// is allocated for it.
constexpr uint64_t kGpsGridMaxPoints = 8640000;

// True when a grid every periodUs from firstUs to lastUs keeps within kGpsGridMaxPoints; a
// period of 0 or a span that ends before it starts makes no grid.
constexpr bool GpsGridFits(uint64_t firstUs, uint64_t lastUs, uint64_t periodUs)
{
    return periodUs == 0 || lastUs <= firstUs || (lastUs - firstUs) / periodUs < kGpsGridMaxPoints;
}

class ILmGpsTrace
{
public:
    virtual ~ILmGpsTrace() = default;

    // The UTC breakdown of the GPS time (week and time of week) of the first raw sample with a
    // fix; a time that cannot be broken down leaves the record all zero. False, with the record
    // untouched, when no raw sample has a fix.
    virtual bool GetCalendarTime(std::tm& record) = 0;
    // Microseconds (the millisecond time x 1000) of the first raw sample; all ones when empty.
    virtual uint64_t GetFirstSampleTime() = 0;
    // Microseconds of the last raw sample; 0 when empty.
    virtual uint64_t GetLastSampleTime() = 0;
    // GPS week and time of week (ms) of the last raw sample; 0 and 0 when empty.
    virtual void GetLastWeekAndItow(int16_t& week, uint32_t& itow) = 0;
    // Mean position-accuracy estimate (cm) over the raw samples with a fix; 0 when there are none.
    virtual double GetQualityScore() = 0;
    // For every raw sample: n := its time (ms) + itow - reference, folded into whole weeks added
    // to `week`; the sample's time of week becomes n and its week the folded week.
    virtual void RebaseWeekAndItow(uint32_t reference, int16_t week, uint32_t itow) = 0;
    // Moves every time the trace holds by (to - from) microseconds, wrapping: microsecond times by
    // the difference, millisecond times by the difference / 1000, second times by the difference
    // in seconds.
    virtual void ShiftTimes(uint64_t from, uint64_t to) = 0;

    // Appends the accepted samples with a fix; a trace without such samples appends nothing.
    virtual void CopyValidSamples(std::vector<SGpsRawSample>& /*out*/) {}
    // The number of points ResampleChannels appends for the window [startUs, endUs] at periodUs,
    // counted without making them. False when counting itself would go past maxPoints points or
    // the trace's own grids past kGpsGridMaxPoints.
    virtual bool CountResampledPoints(uint64_t /*periodUs*/, uint64_t /*startUs*/, uint64_t /*endUs*/,
                                      uint64_t /*maxPoints*/, uint64_t& points)
    {
        points = 0;
        return true;
    }
    // Appends the grid of the window to `axis` and every channel's values on it to the lists.
    virtual void ResampleChannels(uint64_t /*periodUs*/, uint64_t /*startUs*/, uint64_t /*endUs*/,
                                  std::vector<SGpsChannelData<float>>& /*floats*/,
                                  std::vector<SGpsChannelData<double>>& /*doubles*/, std::vector<uint64_t>& /*axis*/)
    {
    }

    // Offers one raw sample; true only when it was accepted with its own master clock. highestUs
    // is the highest master clock (us) the caller's data stream has reached.
    virtual bool AddRawSample(uint64_t /*highestUs*/, const SGpsRawSample* /*sample*/) { return false; }
    // True when the trace holds raw samples or synchronisation records.
    virtual bool HasSamples() { return false; }
    // The nominal sampling frequency (Hz).
    virtual void SetSampleRate(float /*hz*/) {}
    // Appends one record per accepted sample with a fix.
    virtual void GetDerivedSamples(std::vector<SGpsDerivedSample>& /*out*/) {}
    // Whether the derived samples were left out because their grid would pass kGpsGridMaxPoints.
    virtual bool DerivedGridTooLarge() const { return false; }
    // The reference point of the trace's positions; null for a trace without one.
    virtual const SGpsPositionBlock* GetReferencePoint() { return nullptr; }
    // The acquisition statistics of the trace's own samples.
    virtual void WriteStreamStatistics(std::ostream& /*out*/) {}
    // The listing of the accepted samples (full: every received one), a marker line before the
    // first sample at or after each marker time. `reference` packs latitude (low) and longitude
    // (high) in 1e-7 degree.
    virtual void WriteSamplesReport(std::ostream& /*out*/, const std::vector<uint32_t>& /*markers*/,
                                    uint64_t /*reference*/, bool /*full*/)
    {
    }
};
