/*
 * Picks a round tick step for a chart axis and lays the first and last tick on whole multiples of
 * it. Both makers start from the given range without a step, search for one when the caller passes
 * 0, and set ticks only for a step above the threshold. From 3 to 40 with a count of 5 the step is
 * 5: ticks run 5 to 40 inside, 0 to 40 around.
 */
#include "kel-lib-utils/src/units/UnitProfile/axis-scale.h"

#include <cmath>

namespace
{
constexpr double kNoStep = 1e-10;

// How many whole times the step fits, compared in double: no integer conversion to overflow.
bool Fits(double range, double step, int count) { return std::trunc(range / step) >= count; }

SAxisScale Unset(double min, double max)
{
    SAxisScale scale;
    scale.min = min;
    scale.max = max;
    return scale;
}
} // namespace

int SAxisScale::GetDecimals() const
{
    if (step >= 1 || step == 0 || std::isnan(step))
        return 0;
    // A step of 0.02 has a logarithm near -1.7 and gives 2; a negative step has none and gives 0.
    const double digits = std::ceil(std::fabs(std::log10(step)));
    return std::isfinite(digits) ? static_cast<int>(digits) : 0;
}

double FindNiceStep(double range, int count)
{
    double c = 1e10;
    for (;;)
    {
        if (Fits(range, c, count))
            return c;
        if (Fits(range, c * 0.5, count))
            return c * 0.5;
        if (Fits(range, c * 0.2, count))
            return c * 0.2;
        c = c / 10;
        // A range that is not a number fits no step, so only this bound ends the search.
        if (!(c > kNoStep))
            return c;
    }
}

SAxisScale MakeAxisScaleInside(double min, double max, double step, int count)
{
    SAxisScale scale = Unset(min, max);
    if (step == 0)
        step = FindNiceStep(max - min, count);
    if (step > kNoStep)
    {
        scale.step = step;
        scale.firstTick = std::ceil(min / step) * step;
        scale.lastTick = std::floor(max / step) * step;
    }
    return scale;
}

SAxisScale MakeAxisScaleAround(double min, double max, double step, int count)
{
    if (min == max)
    {
        min -= 1;
        max += 1;
    }
    SAxisScale scale = Unset(min, max);
    if (step == 0)
        step = FindNiceStep(max - min, count);
    if (step > kNoStep)
    {
        scale.min = scale.firstTick = std::floor(min / step) * step;
        scale.max = scale.lastTick = std::ceil(max / step) * step;
        scale.step = step;
    }
    return scale;
}
