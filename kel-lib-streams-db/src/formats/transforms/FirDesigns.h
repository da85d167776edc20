#pragma once
// The fixed linear-phase low-pass designs of the FIR filter transform. Each design reaches one
// process-wide symmetric coefficient table, scaled once to a sum of 1 before any design object
// exists. The names give the pass and stop bands on an axis whose upper end, 5, is half the
// sampling rate.
#include "kel-lib-streams-db/src/formats/transforms/ChannelTransform.h"

#include <vector>

class CFiniteImpulseResponseParameters : public CChannelTransformParams
{
public:
    virtual const std::vector<double>& GetCoefficients() const = 0;
};

// 155 taps.
class FIR_PASS_0_TO_1_STOP_1_5_TO_5 : public CFiniteImpulseResponseParameters
{
public:
    FIR_PASS_0_TO_1_STOP_1_5_TO_5();
    const std::vector<double>& GetCoefficients() const override;
    // The table before its scaling.
    static std::vector<double> AsBuilt();
};

// 89 taps.
class FIR_PASS_0_TO_2_STOP_2_2_TO_5 : public CFiniteImpulseResponseParameters
{
public:
    FIR_PASS_0_TO_2_STOP_2_2_TO_5();
    const std::vector<double>& GetCoefficients() const override;
    static std::vector<double> AsBuilt();
};

// 45 taps.
class FIR_PASS_0_TO_3_STOP_3_5_TO_5 : public CFiniteImpulseResponseParameters
{
public:
    FIR_PASS_0_TO_3_STOP_3_5_TO_5();
    const std::vector<double>& GetCoefficients() const override;
    static std::vector<double> AsBuilt();
};
