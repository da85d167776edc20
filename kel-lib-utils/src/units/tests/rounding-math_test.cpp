/*
 * Feeds tables of inputs with known answers to the rounding rules and small math helpers, and
 * compares the results exactly or within a tiny tolerance. The rounding rules run first as static
 * functions, then through objects from the factory. The later tests cover lines, proportions,
 * parity and a random generator whose state belongs to the thread and moves on with each draw, so
 * a test that expects given numbers has to seed first or start a new thread.
 */
#include "kel-lib-utils/src/units/UnitProfile/rounding-math.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Equal, or both not a number.
void ExpectSame(double got, double want, const char* what)
{
    // NaN is unequal even to itself, so an equality check against it would fail for a right
    // answer.
    if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << what << ": " << got;
    else
        EXPECT_DOUBLE_EQ(got, want) << what;
}
} // namespace

// The offset is added after rounding, in units of the last kept decimal: 1.234 at 2 decimals gives
// 123 + 1 = 124, so 1.24, while -1.234 gives -123 + 1 = -122, so -1.22.
TEST(RoundingRules, Decimals)
{
    struct Case
    {
        double value;
        int ndec;
        int offset;
        double want;
    } cases[] = {
        {2.5, 0, 0, 3},
        {-2.5, 0, 0, -3},
        {1.234, 2, 1, 1.24},
        {1.235, 2, 0, 1.24},
        {-1.234, 2, 1, -1.22},
        {0.123456789012345, 12, 0, 0.1234567890},
        {0.123456789012345, -1, 0, 0.1234567890}, // a negative count taken as unsigned: 10
        {0, 3, 2, 0.002},
        // Not roundable: unchanged, without the offset.
        {kNan, 2, 1, kNan},
        {kInf, 2, 1, kInf},
        {-kInf, 0, 1, -kInf},
        {1e300, 2, 1, 1e300},
        {2e9, 10, 1, 2e9}, // 2e19 does not fit 64 bits
    };
    for (const auto& c : cases)
        ExpectSame(CArrotNDec::RoundNDec(c.value, c.ndec, c.offset), c.want, "RoundNDec");
}

// Scaling by tens stops on different sides. From above, 3142 at 2 digits comes down to 31.42, so
// 3100; from below, 3.14159 goes up to 314.159, so 3.14, one digit more than asked. Digit counts
// of 0, 11 and -3 return the value without the offset.
TEST(RoundingRules, SignificantDigits)
{
    struct Case
    {
        double value;
        int cifre;
        int offset;
        double want;
    } cases[] = {
        {3142, 2, 0, 3100},
        {3.14159, 2, 0, 3.14},
        {-3142, 2, 0, -3100},
        {3150, 2, 0, 3200},
        {3142, 2, 1, 3200},
        {100, 2, 0, 100},
        {1.25, 0, 2, 1.25},
        {1.25, 11, 2, 1.25},
        {1.25, -3, 2, 1.25},
        // 0, infinities and NaN come back unchanged instead of scaling for ever.
        {0, 2, 1, 0},
        {kInf, 2, 1, kInf},
        {-kInf, 2, 1, -kInf},
        {kNan, 2, 1, kNan},
        {1e300, 3, 0, 1e300},
    };
    for (const auto& c : cases)
    {
        const double got = CArrotCifreSign::RoundCifre(c.value, c.cifre, c.offset);
        if (std::isfinite(c.want) && c.want != 0)
            EXPECT_NEAR(got, c.want, std::fabs(c.want) * 1e-12) << c.value << " / " << c.cifre;
        else
            ExpectSame(got, c.want, "RoundCifre");
    }
    // The tolerance is about two steps of this smallest positive double, so 0 would pass too; what
    // matters is that scaling it up comes to an end.
    EXPECT_NEAR(CArrotCifreSign::RoundCifre(4.9e-324, 2, 0), 4.9e-324, 1e-323);
}

// The decimals count limits the scaling up: 3.14159 at 3 digits would reach 3141.59 and give
// 3.142, but a cap of 1 stops it at 31.4159, so 3.1. Zero is scaled by the full count, so offset 1
// at 2 decimals gives 0.01.
TEST(RoundingRules, SignificantDigitsWithDecimalsCap)
{
    struct Case
    {
        double value;
        int ndec;
        int cifre;
        int offset;
        double want;
    } cases[] = {
        {3.14159, 1, 3, 0, 3.1}, {3.14159, 5, 3, 0, 3.142}, {3142, 1, 2, 0, 3100},
        {0, 2, 3, 1, 0.01},      {0, 0, 3, 4, 4},           {0.000123, 3, 2, 0, 0},
        {kInf, 2, 3, 1, kInf},   {kNan, 2, 3, 1, kNan},     {1.25, 2, 0, 1, 1.25},
    };
    for (const auto& c : cases)
    {
        const double got = CArrotNDecCifreSign::RoundNDecCifre(c.value, c.ndec, c.cifre, c.offset);
        if (std::isfinite(c.want) && c.want != 0)
            EXPECT_NEAR(got, c.want, std::fabs(c.want) * 1e-12) << c.value;
        else
            ExpectSame(got, c.want, "RoundNDecCifre");
    }
    // A negative decimals count, taken as unsigned, must not spin: 0 scaled down is 0.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CArrotNDecCifreSign::RoundNDecCifre(0, -1, 3, 1), 0.0);
    EXPECT_NEAR(CArrotNDecCifreSign::RoundNDecCifre(3.14159, -1, 3, 0), 3.142, 1e-12);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// The remainder is compared with half the step in whole numbers: 7 with step 5 leaves 2, and 5 / 2
// is 2, so it goes up to 10, while 6 leaves 1 and goes down. The offset counts units, not steps:
// 11 becomes 10 + 1.
TEST(RoundingRules, Step)
{
    struct Case
    {
        double value;
        int step;
        int offset;
        double want;
    } cases[] = {
        {7, 5, 0, 10},      {6, 5, 0, 5},       {7.9, 5, 0, 10},    {-7, 5, 0, -10},
        {7, 1, 0, 7},       {11, 5, 1, 11},     {12, 5, 0, 15},     {10, 4, 0, 12},
        {9, 4, 0, 8},       {-6, 5, 2, -3},     {5e9, 5, 0, 5e9},   {7, 0, 1, 7},
        {kNan, 5, 1, kNan}, {kInf, 5, 1, kInf}, {1e20, 5, 1, 1e20}, {-1e20, 5, 1, -1e20},
    };
    for (const auto& c : cases)
        ExpectSame(CArrotStepFisso::RoundStep(c.value, c.step, c.offset), c.want, "RoundStep");
}

TEST(RoundingRules, FactoryAndAccessors)
{
    struct Case
    {
        int type;
        int ndec, cifre, step;
        int wantNDec, wantStep;
        double round125offset2;
    } cases[] = {
        {1, 1, 3, 5, 1, 0, 1.5},      // 13 tenths + 2
        {2, 1, 3, 5, 1000, 0, 1.252}, // 1250 thousandths + 2: one digit more below 10^3
        {3, 1, 3, 5, 1, 0, 1.5},      // scaled up by one decimal only
        {4, 1, 3, 5, 1000, 5, 2},     // 1 rounds down to 0, plus 2 units
        {0, 1, 3, 5, 1000, 0, 3.25},  // rounds nothing
        {7, 1, 3, 5, 1000, 0, 3.25},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<IArrotMath> rule(CreateArrotMath(c.type, c.ndec, c.cifre, c.step));
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(rule->GetType(), c.type);
        EXPECT_EQ(rule->GetNDec(), c.wantNDec) << c.type;
        EXPECT_EQ(rule->GetStep(), c.wantStep) << c.type;
        EXPECT_EQ(rule->GetCifre(), 1000) << c.type;
        EXPECT_NEAR(rule->Round(1.25, 2), c.round125offset2, 1e-12) << c.type;
        EXPECT_NEAR(rule->Round(2.5), rule->Round(2.5, 0), 0) << c.type;
    }
    CArrotNDecCifreSign both(2, 3, 3);
    both.SetCifreSign(4);
    EXPECT_EQ(both.GetCifreSign(), 4);
    // SetCifre leaves the digit count reported by GetCifreSign at 4.
    both.SetCifre(9);
    EXPECT_EQ(both.GetCifreSign(), 4);
    both.SetNDec(1);
    EXPECT_NEAR(both.Round(3.14159), 3.1, 1e-12);
    CArrotStepFisso step(5, 4);
    step.SetStep(10);
    EXPECT_EQ(step.Round(14.0), 10);
}

TEST(MathOps, LinesProportionsAndPercentages)
{
    std::unique_ptr<IMathOps> ops(CreateMathOps());
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->Mean(1, 4), 2.5);

    // The 9s show that a refused call still writes zeros, here for two points with the same x.
    double slope = 9, intercept = 9, y = 9;
    EXPECT_FALSE(ops->LineThroughPoints(1, 2, 1, 5, slope, intercept));
    EXPECT_EQ(slope, 0);
    EXPECT_EQ(intercept, 0);
    EXPECT_TRUE(ops->LineThroughPoints(1, 3, 3, 7, slope, intercept));
    EXPECT_EQ(slope, 2);
    EXPECT_EQ(intercept, 1);
    EXPECT_TRUE(ops->LineValue(5, y, 0, 4));
    EXPECT_EQ(y, 4);
    EXPECT_TRUE(ops->Interpolate(1, 3, 3, 7, 2, y, slope, intercept));
    EXPECT_EQ(y, 5);
    EXPECT_FALSE(ops->Interpolate(2, 3, 2, 7, 2, y, slope, intercept));
    EXPECT_EQ(y, 0);

    double result = 42;
    EXPECT_FALSE(ops->Proportion(result, 0, 3, 4));
    EXPECT_FALSE(ops->Proportion(result, 2, 3, 0));
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(ops->Proportion(result, 2, 3, 4));
    EXPECT_EQ(result, 1.5);

    EXPECT_EQ(ops->Percent(1, 4), 25);
    EXPECT_EQ(ops->Percent(1, 0), 0);
    // Quotients are cut toward zero, and a result that does not fit the type is held at its limit
    // instead of wrapping.
    EXPECT_EQ(ops->PerMille(int32_t{1}, int32_t{3}), 333);
    EXPECT_EQ(ops->PerMille(int32_t{-1}, int32_t{3}), -333);
    EXPECT_EQ(ops->PerMille(int32_t{2147483647}, int32_t{1}), 2147483647);
    EXPECT_EQ(ops->PerMille(int32_t{-2147483647 - 1}, int32_t{1}), -2147483647 - 1);
    EXPECT_EQ(ops->PerMille(uint64_t{1}, uint64_t{3}), 333u);
    EXPECT_EQ(ops->PerMille(~uint64_t{0}, uint64_t{1}), ~uint64_t{0});
}

// A negative odd number is reported as not odd and left as it is. Rounding up 2147483647 goes down
// instead, because the next even number does not fit 32 bits.
TEST(MathOps, OddAndEven)
{
    std::unique_ptr<IMathOps> ops(CreateMathOps());
    struct Case
    {
        int32_t value;
        bool odd;
        int32_t down, up;
    } cases[] = {
        {3, true, 2, 4},
        {-3, false, -3, -3},
        {4, false, 4, 4},
        {0, false, 0, 0},
        {2147483647, true, 2147483646, 2147483646},
        {-2147483647 - 1, false, -2147483647 - 1, -2147483647 - 1},
    };
    for (const auto& c : cases)
    {
        int32_t v = c.value;
        EXPECT_EQ(ops->IsOdd(v), c.odd) << c.value;
        v = c.value;
        EXPECT_EQ(ops->MakeEven(v, true), c.odd);
        EXPECT_EQ(v, c.down) << c.value;
        v = c.value;
        EXPECT_EQ(ops->MakeEven(v, false), c.odd);
        EXPECT_EQ(v, c.up) << c.value;
    }
}

TEST(MathOps, GeneratorReproducesTheFifteenBitSequence)
{
    SeedRandom15(1);
    EXPECT_EQ(DrawRandom15(), 41);
    EXPECT_EQ(DrawRandom15(), 18467);
    EXPECT_EQ(DrawRandom15(), 6334);
    // Each thread starts from state 1.
    int first = -1;
    std::thread([&] { first = DrawRandom15(); }).join();
    EXPECT_EQ(first, 41);

    std::unique_ptr<IMathOps> ops(CreateMathOps());
    // Seed 1: draws 41 and 18467: 1000 + (18467 + 41 x 32767) / 1073709057 x 9000.
    const auto want = static_cast<uint32_t>(1000 + (18467.0 + 41.0 * 32767.0) / 1073709057.0 * 9000.0);
    EXPECT_EQ(ops->RandomSeeded(1000, 10000, 1), want);
    // Swapped bounds give the same number, and so does a repeated call, since the seed is set
    // anew.
    EXPECT_EQ(ops->RandomSeeded(10000, 1000, 1), want);
    EXPECT_EQ(ops->RandomSeeded(1000, 10000, 1), want);
    EXPECT_EQ(ops->Random(77, 77), 77u);
    for (int i = 0; i < 2000; ++i)
    {
        const uint32_t r = ops->Random(1000, 10000);
        EXPECT_GE(r, 1000u);
        EXPECT_LT(r, 10000u);
    }
    EXPECT_LT(ops->Random(0, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(MathOps, TimeSeededFromConcurrentFirstCalls)
{
    std::vector<uint32_t> results(8);
    // Threads write to separate elements of a vector that keeps its size, so no lock is needed; i
    // is captured by value because the loop moves on.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] {
            CMathOps ops;
            results[i] = ops.RandomTimeSeeded(1000, 10000);
        });
    for (auto& t : threads)
        t.join();
    for (uint32_t r : results)
    {
        EXPECT_GE(r, 1000u);
        EXPECT_LT(r, 10000u);
    }
    CMathOps ops;
    std::set<uint32_t> seen;
    for (int i = 0; i < 20; ++i)
        seen.insert(ops.RandomTimeSeeded(0, 1000000));
    EXPECT_GT(seen.size(), 1u); // the seed moves on with every call
}
