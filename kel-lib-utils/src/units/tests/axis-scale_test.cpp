/*
 * Checks the choice of an axis step, the placement of ticks and the number of decimals against
 * tables of inputs. Doubles are compared exactly, so steps that come from repeated division are
 * built here by the same divisions instead of being written as literals.
 */
#include "kel-lib-utils/src/units/UnitProfile/axis-scale.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Ten to the power 10 divided `times` times by 10, as the step search computes it.
double Divided(int times)
{
    // Each division rounds, so the result may differ in its last bits from a literal such as 0.1,
    // which Divided(11) approximates.
    double c = 1e10;
    for (int i = 0; i < times; ++i)
        c = c / 10;
    return c;
}
} // namespace

TEST(AxisScale, NiceSteps)
{
    // The wanted step still fits at least count whole steps: 100 holds five steps of 20, but 94
    // holds only four, so it drops to 10. A count of 0 is met by the very first step, 1e10, while
    // a range that never meets its count ends at Divided(21).
    struct Case
    {
        double range;
        int count;
        double want;
    } cases[] = {
        {100, 5, 20},
        {7, 5, 1},
        {12345, 7, 1000},
        {1, 10, Divided(11)},
        {94, 5, 10},
        {0, 0, 1e10},
        {5, 0, 1e10},
        {1e12, 3, 1e10},
        {0, 5, Divided(21)},
        {-10, 5, Divided(21)},
        // Ranges whose quotient does not fit a 64-bit integer, and NaN, are compared in double.
        {1e300, 5, 1e10},
        {kInf, 5, 1e10},
        {kNan, 5, Divided(21)},
        {-1e300, -5, Divided(21)},
        {-5, 0, 1e10}, // a quotient that truncates to 0 still counts 0 whole steps
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindNiceStep(c.range, c.count), c.want) << c.range << " / " << c.count;
    // Exact arithmetic would reach 1e-10 after twenty divisions, but rounding leaves that result
    // slightly above it, so the twenty-first is the first at or below the limit.
    EXPECT_LE(Divided(21), 1e-10);
    EXPECT_GT(Divided(20), 1e-10);
}

TEST(AxisScale, InsideAndAround)
{
    // The wanted records list max, min, last tick, first tick and step. With step 2.5, the limits
    // -7 and 7 lie 2.8 steps from zero: the inside scale puts its ticks at 2 steps, -5 and 5, and
    // the around scale moves limits and ticks out to 3 steps, -7.5 and 7.5.
    struct Case
    {
        bool around;
        double min, max, step;
        int count;
        SAxisScale want;
    } cases[] = {
        {false, 3, 97, 0, 5, {97, 3, 90, 10, 10}},
        {true, 3, 97, 0, 5, {100, 0, 100, 0, 10}},
        {false, 5, 5, 0, 5, {5, 5, 0, 0, 0}},
        {true, 5, 5, 0, 2, {6, 4, 6, 4, 1}},
        {false, 10, 0, 0, 5, {0, 10, 0, 0, 0}},
        {false, 0, 10, 1e-11, 5, {10, 0, 0, 0, 0}},
        {true, 0, 10, 1e-11, 5, {10, 0, 0, 0, 0}},
        {false, -7, 7, 2.5, 5, {7, -7, 5, -5, 2.5}},
        {true, -7, 7, 2.5, 5, {7.5, -7.5, 7.5, -7.5, 2.5}},
    };
    for (const auto& c : cases)
    {
        const SAxisScale s = c.around ? MakeAxisScaleAround(c.min, c.max, c.step, c.count)
                                      : MakeAxisScaleInside(c.min, c.max, c.step, c.count);
        EXPECT_EQ(s.max, c.want.max) << c.around << " " << c.min << ".." << c.max;
        EXPECT_EQ(s.min, c.want.min) << c.around << " " << c.min << ".." << c.max;
        EXPECT_EQ(s.lastTick, c.want.lastTick) << c.around << " " << c.min << ".." << c.max;
        EXPECT_EQ(s.firstTick, c.want.firstTick) << c.around << " " << c.min << ".." << c.max;
        EXPECT_EQ(s.step, c.want.step) << c.around << " " << c.min << ".." << c.max;
    }
}

TEST(AxisScale, DefaultRecordAndDecimals)
{
    const SAxisScale record;
    EXPECT_EQ(record.max, DBL_MAX);
    EXPECT_EQ(record.min, -DBL_MAX);
    EXPECT_EQ(record.step, 0);
    EXPECT_EQ(record.GetDecimals(), 0);

    // Zero, negative and non-finite steps have no usable decimals and must give 0.
    struct Case
    {
        double step;
        int decimals;
    } cases[] = {
        {1, 0},    {20, 0},          {0.5, 1}, {0.2, 1},  {0.1, 1},  {0.05, 2},
        {2e-5, 5}, {Divided(13), 3}, {0, 0},   {kNan, 0}, {kInf, 0}, {-0.5, 0},
    };
    for (const auto& c : cases)
    {
        SAxisScale s;
        s.step = c.step;
        EXPECT_EQ(s.GetDecimals(), c.decimals) << c.step;
    }
}
