#pragma once
// The scale of a chart axis: a round step (1, 2 or 5 times a power of ten) with the first and
// last tick, inside the given range or with the range widened to whole steps.
#include <cfloat>

struct SAxisScale
{
    double max = DBL_MAX;
    double min = -DBL_MAX;
    double lastTick = 0; // a whole multiple of step
    double firstTick = 0;
    double step = 0; // 0: no step
    // Decimals the tick labels need: 0 from a step of 1 on, and for a step of 0 or not a number.
    int GetDecimals() const;
};

// The largest of 1e10, 5e9, 2e9, 1e9, 5e8 ... that fits at least `count` whole times into the
// range; about 1e-11 when none down to about 2e-11 does.
double FindNiceStep(double range, int count);
// step 0 has one found; a step of 1e-10 or less leaves ticks and step 0.
SAxisScale MakeAxisScaleInside(double min, double max, double step, int count);
SAxisScale MakeAxisScaleAround(double min, double max, double step, int count);
