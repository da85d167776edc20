/*
 * Rounds values by decimals, significant digits or a fixed step, and supplies small line, ratio
 * and random-number helpers. The rounding rules share one pattern: they take the sign off, round
 * the magnitude through an unsigned 64-bit integer, then put back sign, offset and scale. The
 * random helpers draw from a state of the calling thread, so seeding there changes what later
 * draws on that thread return.
 */
#include "kel-lib-utils/src/units/UnitProfile/rounding-math.h"

#include "kel-lib-funzioni/src/sample-decoders-internal.h"
#include "platform/clock.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <new>

namespace
{
// 2^64: scaled magnitudes at or above it do not fit the 64-bit integer they are rounded in.
constexpr double kTwoTo64 = 18446744073709551616.0;
// Enough multiplications by 10 to bring the smallest double above 10^10; more change nothing but
// the time a negative decimals count (taken as unsigned) would take.
constexpr uint32_t kMaxScalingSteps = 400;

// Indexed by a digit or decimal count, so 10 is the highest usable one: RoundSignificant returns
// the value for larger counts, RoundNDec lowers them to 10.
constexpr double kPowersOf10[] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

thread_local uint32_t tRandomState = 1;

// The significant-digit rules; `maxUp` bounds the multiplications by 10.
double RoundSignificant(double value, int cifre, uint32_t maxUp, int offset)
{
    if (cifre < 1 || cifre > 10 || !std::isfinite(value))
        return value;
    const double limit = kPowersOf10[cifre];
    const double s = value < 0 ? -1.0 : 1.0;
    double g = std::fabs(value);
    double h = 1.0;
    if (g > limit)
    {
        while (g > limit)
        {
            g *= 0.1;
            h *= 10.0;
        }
    }
    else
    {
        if (maxUp > kMaxScalingSteps)
            maxUp = kMaxScalingSteps;
        for (uint32_t i = 0; g < limit && i < maxUp; ++i)
        {
            g *= 10.0;
            h *= 0.1;
        }
    }
    // The scaling leaves g below 10^11, so the conversion cannot overflow.
    const auto n = static_cast<uint64_t>(g + 0.5);
    return (static_cast<double>(n) * s + offset) * h;
}

std::atomic<uint32_t>& TimeSeed()
{
    static std::atomic<uint32_t> seed{static_cast<uint32_t>(platform::CurrentTime())};
    return seed;
}
} // namespace

void SeedRandom15(uint32_t seed) { tRandomState = seed; }

int DrawRandom15()
{
    // The unsigned product wraps at 2^32, which the sequence relies on. From state 1 the new state
    // is 2745024, and its bits 16 to 30 give 41.
    tRandomState = tRandomState * 214013u + 2531011u;
    return static_cast<int>((tRandomState >> 16) & 0x7FFF);
}

double CArrotNDec::RoundNDec(double value, int ndec, int offset)
{
    const double s = value < 0 ? -1.0 : 1.0;
    // A negative count becomes a huge unsigned one and so ends up as 10 decimals.
    const uint32_t n = static_cast<uint32_t>(ndec) > 10 ? 10 : static_cast<uint32_t>(ndec);
    const double p = kPowersOf10[n];
    // Multiplying by the sign makes the truncation below work on the magnitude: -2.5 with 0
    // decimals becomes 3.0, then -3.
    const double scaled = p * value * s + 0.5;
    // Written as a negation so that not a number, which fails every comparison, is returned here
    // as well, before a conversion that would be undefined.
    if (!(scaled < kTwoTo64))
        return value;
    const auto whole = static_cast<uint64_t>(scaled);
    return (static_cast<double>(whole) * s + offset) / p;
}

double CArrotCifreSign::RoundCifre(double value, int cifre, int offset)
{
    // Zero never reaches the limit however often it is multiplied, so it would run through all the
    // scaling steps for nothing.
    if (value == 0)
        return value;
    return RoundSignificant(value, cifre, std::numeric_limits<uint32_t>::max(), offset);
}

double CArrotNDecCifreSign::RoundNDecCifre(double value, int ndec, int cifre, int offset)
{
    return RoundSignificant(value, cifre, static_cast<uint32_t>(ndec), offset);
}

double CArrotStepFisso::RoundStep(double value, int step, int offset)
{
    const auto st = static_cast<uint32_t>(step);
    const double magnitude = std::fabs(value);
    if (st == 0 || !(magnitude < kTwoTo64))
        return value;
    const double s = value < 0 ? -1.0 : 1.0;
    const auto m = static_cast<uint64_t>(magnitude);
    const uint64_t r = m % st;
    double rounded = static_cast<double>(m - r);
    // With a step of 1 half the step is 0, and without the first test an exact multiple would be
    // raised by one step.
    if (r != 0 && r >= st / 2)
        rounded += st;
    return rounded * s + offset;
}

IArrotMath* CreateArrotMath(int type, int ndec, int cifre, int step)
{
    switch (type)
    {
    case 1: return new (std::nothrow) CArrotNDec(ndec, type);
    case 2: return new (std::nothrow) CArrotCifreSign(cifre, type);
    case 3: return new (std::nothrow) CArrotNDecCifreSign(ndec, cifre, type);
    case 4: return new (std::nothrow) CArrotStepFisso(step, type);
    default: return new (std::nothrow) CArrotMath(type);
    }
}

double CMathOps::Mean(double a, double b) { return (a + b) * 0.5; }

bool CMathOps::LineThroughPoints(double x1, double y1, double x2, double y2, double& slope, double& intercept)
{
    const double dx = x2 - x1;
    if (dx == 0)
    {
        slope = 0;
        intercept = 0;
        return false;
    }
    slope = (y2 - y1) / dx;
    intercept = y1 - slope * x1;
    return true;
}

bool CMathOps::LineValue(double x, double& y, double slope, double intercept)
{
    // Skipping the product for a flat line gives the intercept even for an infinite x, where 0
    // times x would not be a number.
    y = slope == 0 ? intercept : x * slope + intercept;
    return true;
}

bool CMathOps::Interpolate(double x1, double y1, double x2, double y2, double x, double& y, double& slope,
                           double& intercept)
{
    if (!LineThroughPoints(x1, y1, x2, y2, slope, intercept))
    {
        y = 0;
        return false;
    }
    return LineValue(x, y, slope, intercept);
}

bool CMathOps::Proportion(double& result, double a, double b, double c)
{
    if (a == 0 || c == 0)
        return false;
    result = b / c * a;
    return true;
}

// The remainder of a negative odd number is -1, so MakeEven leaves such numbers alone too.
bool CMathOps::IsOdd(int32_t& a) { return a % 2 > 0; }

bool CMathOps::MakeEven(int32_t& a, bool down)
{
    if (!IsOdd(a))
        return false;
    a += down || a == std::numeric_limits<int32_t>::max() ? -1 : 1;
    return true;
}

double CMathOps::Percent(double a, double b) { return b == 0 ? 0.0 : a / b * 100.0; }

int32_t CMathOps::PerMille(int32_t a, int32_t b) { return sample_internal::SaturateToInt32(Percent(a, b) * 10.0); }

uint64_t CMathOps::PerMille(uint64_t a, uint64_t b)
{
    const double perMille = Percent(static_cast<double>(a), static_cast<double>(b)) * 10.0; // never negative
    return perMille >= kTwoTo64 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(perMille);
}

uint32_t CMathOps::RandomSeeded(uint32_t a, uint32_t b, int seed)
{
    SeedRandom15(static_cast<uint32_t>(seed));
    return Random(a, b);
}

uint32_t CMathOps::Random(uint32_t a, uint32_t b)
{
    const uint32_t lo = a < b ? a : b;
    const uint32_t hi = a < b ? b : a;
    const double r1 = DrawRandom15();
    const double r2 = DrawRandom15();
    // The two draws form one number of at most 32767 + 32767 x 32767 = 1073709056. The divisor is
    // one more, so the fraction stays below 1 and the upper bound is not reached.
    return lo + static_cast<uint32_t>((r2 + r1 * 32767.0) / 1073709057.0 * static_cast<double>(hi - lo));
}

uint32_t CMathOps::RandomTimeSeeded(uint32_t a, uint32_t b)
{
    std::atomic<uint32_t>& seed = TimeSeed();
    SeedRandom15(seed.load(std::memory_order_relaxed));
    // The first draw becomes the seed for the next call on whichever thread, and the result comes
    // from the draws after it.
    seed.store(static_cast<uint32_t>(DrawRandom15()), std::memory_order_relaxed);
    return Random(a, b);
}

IMathOps* CreateMathOps() { return new (std::nothrow) CMathOps(); }
