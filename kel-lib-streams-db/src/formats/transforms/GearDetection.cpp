/*
 * Labels samples with gears by building a histogram of speed to engine-speed ratios. ComputeGears
 * scales each ratio to an integer, spreads the range found over ten buckets per gear, thins the
 * counts to local peaks and then to one peak per gear, and turns the peaks back into ratio
 * intervals that classify the samples. The object holds its own copies of both channels and
 * ComputeGears changes neither; each early exit returns an empty stream.
 */
#include "kel-lib-streams-db/src/formats/transforms/GearDetection.h"

#include <limits>
#include <map>
#include <vector>

namespace
{
struct RatioRecord
{
    uint64_t time;
    uint64_t ratio; // 0: the sample is not moving under power
};

struct GearInterval
{
    uint64_t low;
    uint64_t high;
};

using BucketCounts = std::map<uint64_t, uint64_t>;

// Keeps only the local peaks: higher than the next bucket and at least as high as the one before;
// of a plateau only the rightmost bucket can remain and the last bucket never does.
void KeepLocalPeaks(BucketCounts& buckets)
{
    // Neighbours are neighbouring map entries, so empty buckets between them are skipped. Counts
    // 2, 9, 5, 1 become 0, 9, 5, 0 here; the falling slope is left to the second pass, which
    // clears the 5.
    for (auto it = buckets.begin(); it != buckets.end(); ++it)
    {
        const auto next = std::next(it);
        if (next == buckets.end() || next->second >= it->second)
            it->second = 0;
    }
    // The map must not be empty, since std::next is taken from rbegin at once; the caller ensures
    // this by requiring more buckets than gears.
    for (auto it = buckets.rbegin(); std::next(it) != buckets.rend(); ++it)
    {
        if (std::next(it)->second >= it->second)
            it->second = 0;
    }
}

// Drops the weakest peaks until `gears` remain; empty when fewer than that are left.
std::vector<uint64_t> SelectPeaks(BucketCounts& buckets, uint64_t gears)
{
    // Each round clears all peaks that share the lowest count, so the loop ends, but a tie can
    // overshoot: counts 9, 4, 4 with two gears leave one peak and give an empty result. The map
    // order keeps the peaks ascending, which ComputeGears relies on to number the gears.
    for (;;)
    {
        std::vector<uint64_t> peaks;
        uint64_t weakest = std::numeric_limits<uint64_t>::max();
        for (const auto& [bucket, count] : buckets)
        {
            if (count == 0)
                continue;
            peaks.push_back(bucket);
            weakest = std::min(weakest, count);
        }
        if (peaks.size() < gears)
        {
            buckets.clear();
            return {};
        }
        if (peaks.size() == gears)
            return peaks;
        for (auto& entry : buckets)
        {
            if (entry.second == weakest)
                entry.second = 0;
        }
    }
}
} // namespace

// The count is taken in unsigned arithmetic so that extreme arguments cannot overflow a signed
// integer. Gears 1 to 6 give 6; a last gear just below the first gives 0, which ComputeGears
// rejects.
CGearFunction::CGearFunction(const DataStream<float>& speed, const DataStream<float>& engineSpeed, int32_t firstGear,
                             int32_t lastGear)
    : speed_(speed), engineSpeed_(engineSpeed),
      gearCount_(static_cast<int32_t>(static_cast<uint32_t>(lastGear) - static_cast<uint32_t>(firstGear) + 1u)),
      firstGear_(firstGear)
{
}

DataStream<float> CGearFunction::ComputeGears() const
{
    DataStream<float> result;
    const uint32_t gears = static_cast<uint32_t>(gearCount_);
    const std::vector<DataStreamSample<float>>& speed = speed_.samples;
    const std::vector<DataStreamSample<float>>& rpm = engineSpeed_.samples;
    if (gears == 0 || speed.empty() || speed.size() != rpm.size())
        return result;

    std::vector<RatioRecord> ratios;
    ratios.reserve(speed.size());
    // The limits start inverted, so the first moving sample sets both, and b <= c still holds when
    // there is none.
    uint64_t c = std::numeric_limits<uint64_t>::max();
    uint64_t b = 0;
    for (size_t i = 0; i < speed.size(); ++i)
    {
        RatioRecord r{speed[i].time, 0};
        const float v = speed[i].value;
        const float e = rpm[i].value;
        if (v > 7.0f && e > 1500.0f)
        {
            // The factor keeps fractions visible in an integer: speed 50 at engine speed 2500
            // gives 20000000.
            r.ratio = datastream_detail::FromDouble<uint64_t>(static_cast<double>(v) * 1e9 / static_cast<double>(e));
            c = std::min(c, r.ratio);
            b = std::max(b, r.ratio);
        }
        ratios.push_back(r);
    }
    // All ratios alike (one sample, or none moving) leave nothing to tell gears apart.
    if (b <= c)
        return result;

    const uint32_t buckets10 = gears * 10u;
    BucketCounts buckets;
    for (const RatioRecord& r : ratios)
    {
        // With 5 gears, c = 10000000 and b = 60000000, a ratio of 20000000 goes to bucket 50 *
        // 10000000 / 50000000 = 10. The ratio b itself gets index buckets10, one past the ten per
        // gear.
        if (r.ratio != 0)
            ++buckets[(uint64_t{buckets10} * (r.ratio - c)) / (b - c)];
    }
    // The last bucket can never be a peak, so finding one peak per gear takes at least gears + 1
    // buckets.
    if (buckets.size() <= gears)
        return result;
    const uint64_t smallest = buckets.begin()->first;
    const uint64_t largest = buckets.rbegin()->first;
    KeepLocalPeaks(buckets);
    const std::vector<uint64_t> peaks = SelectPeaks(buckets, gears);
    if (peaks.empty())
        return result;

    const uint64_t w = b - c;
    std::vector<GearInterval> intervals(gears);
    for (uint32_t g = 0; g < gears; ++g)
    {
        const uint64_t p = peaks[g];
        const uint64_t prev = g == 0 ? smallest : peaks[g - 1];
        const uint64_t next = g + 1 == gears ? largest : peaks[g + 1];
        // Intervals reach halfway to the neighbouring peaks, with the half distance rounded down.
        // In the example above, peaks 10 and 21 end the lower gear at bucket 15, ratio 25000000,
        // and start the next at 16, ratio 26000000; a ratio strictly between gets gear 0.
        intervals[g].low = c + ((p - ((p - prev) >> 1)) * w) / buckets10;
        intervals[g].high = c + ((p + ((next - p) >> 1)) * w) / buckets10;
    }
    result.samples.reserve(ratios.size());
    for (const RatioRecord& r : ratios)
    {
        float gear = 0.0f;
        for (uint32_t g = 0; g < gears; ++g)
        {
            // Both ends are inclusive, so a bound shared by two gears goes to the lower one.
            if (intervals[g].low <= r.ratio && r.ratio <= intervals[g].high)
            {
                gear = static_cast<float>(static_cast<uint32_t>(firstGear_) + g);
                break;
            }
        }
        result.samples.emplace_back(r.time, gear);
    }
    return result;
}
