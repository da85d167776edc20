#pragma once
// The built-in formulas of the raw-to-physical conversion: which computation each formula id
// uses. Shared by the converter and its constant tables.
#include <cstdint>
#include <span>

enum class EFormula : uint8_t
{
    Fallback,
    Pulse,
    WheelSpeed,
    Table5,
    Linear7,
    TwoSlopes8,
    Accel,
    AccelInverted,
    Lambda12,
    Line5V,
    Line50V,
    Line500V,
    ScaledP1,
    Ratio30,
    Pitot38,
    Gyro42,
    Reference45,
    Poly52,
    Poly53,
    Poly55,
    Poly58,
    Poly59,
    Poly60,
    Poly61,
    Unsigned67,
    Volt68,
    Reference75,
    Volt76,
    Rpm77,
    FixedTable,
    MilliVoltPoly,
    Gear90,
    Signed91,
    Tenth,
    GearHysteresis,
    Unsigned337,
    Unsigned998,
    Custom999,
};

struct SFormulaRow
{
    int32_t formula;
    EFormula computation;
};

// Sorted by formula id.
extern const std::span<const SFormulaRow> kFormulaRows;

// The computation of the formula id; false (and Fallback) when it has none.
bool FindFormula(int32_t formula, EFormula& computation);
