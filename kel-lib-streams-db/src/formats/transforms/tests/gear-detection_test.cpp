#include "kel-lib-streams-db/src/formats/transforms/GearDetection.h"
#include "kel-lib-streams-db/src/formats/transforms/tests/transform-streams.h"

#include <gtest/gtest.h>

namespace
{
// Speed and engine speed at 10 Hz from 1 s, one pair a sample.
struct Drive
{
    DataStream<float> speed;
    DataStream<float> rpm;
};

Drive DriveOf(const std::vector<std::pair<float, float>>& pairs)
{
    std::vector<uint64_t> t;
    std::vector<float> v;
    std::vector<float> e;
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        t.push_back(1000000 + i * 100000);
        v.push_back(pairs[i].first);
        e.push_back(pairs[i].second);
    }
    return {SeriesOf<float>(t, v), SeriesOf<float>(t, e)};
}

// Each speed repeated `count` times at a fixed engine speed.
Drive AtEngineSpeed(float rpm, const std::vector<std::pair<float, int>>& runs)
{
    std::vector<std::pair<float, float>> pairs;
    for (const auto& [speed, count] : runs)
        pairs.insert(pairs.end(), static_cast<size_t>(count), {speed, rpm});
    return DriveOf(pairs);
}
} // namespace

TEST(GearDetection, TwoGearsFromTheirRatioPeaks)
{
    // Ratios 1.0e7, 1.1e7, 1.5e7, 1.9e7, 2.0e7 fall in buckets 0, 2, 10, 18, 20; the peaks 2 and
    // 18 give the intervals [1.05e7, 1.5e7] and [1.5e7, 1.95e7]; 75 lies on both and takes gear 1.
    // The samples that do not qualify (speed 7, engine speed 1500) get 0.
    Drive d = AtEngineSpeed(5000, {{50, 1}, {55, 6}, {75, 1}, {95, 5}, {100, 1}});
    const std::vector<std::pair<float, float>> idle = {{7.0f, 5000}, {60, 1500.0f}};
    for (const auto& [v, e] : idle)
    {
        d.speed.samples.emplace_back(d.speed.samples.back().time + 100000, v);
        d.rpm.samples.emplace_back(d.rpm.samples.back().time + 100000, e);
    }
    const DataStream<float> gears = CGearFunction(d.speed, d.rpm, 1, 2).ComputeGears();
    const std::vector<float> want = {0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 0, 0, 0};
    EXPECT_EQ(ValuesOf(gears), want);
    EXPECT_EQ(TimesOf(gears), TimesOf(d.speed));
    EXPECT_TRUE(gears.name.empty());

    // The gear numbers start at the first gear.
    EXPECT_EQ(ValuesOf(CGearFunction(d.speed, d.rpm, 3, 4).ComputeGears())[1], 3.0f);
}

TEST(GearDetection, NoGearSetGivesAnEmptyResult)
{
    const Drive good = AtEngineSpeed(5000, {{50, 1}, {55, 6}, {75, 1}, {95, 5}, {100, 1}});
    Drive shorter = good;
    shorter.rpm.samples.pop_back();
    struct Case
    {
        const char* label;
        Drive drive;
        int32_t first;
        int32_t last;
    };
    const std::vector<Case> cases = {
        {"channels of different lengths", shorter, 1, 2},
        {"no gears", good, 1, 0},
        {"empty channels", Drive{}, 1, 2},
        {"one qualifying sample", AtEngineSpeed(5000, {{50, 1}, {5, 9}}), 1, 2},
        {"all ratios equal", AtEngineSpeed(5000, {{50, 12}}), 1, 2},
        {"only as many buckets as gears", AtEngineSpeed(5000, {{50, 4}, {100, 4}}), 1, 2},
        {"neighbouring clusters of equal counts", AtEngineSpeed(5000, {{50, 1}, {60, 4}, {65, 4}, {100, 1}}), 1, 2},
        {"more gears than peaks", good, 1, 3},
        {"a ratio beyond 2^64 crowds the rest into one bucket",
         DriveOf({{50, 5000}, {55, 5000}, {95, 5000}, {3.0e38f, 1600}}), 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(CGearFunction(c.drive.speed, c.drive.rpm, c.first, c.last).ComputeGears().HasSamples()) << c.label;
}
