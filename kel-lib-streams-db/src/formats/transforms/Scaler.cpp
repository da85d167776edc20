/*
 * Corrects a float by a stored value, as an offset from 1010, a ratio to 1010 or a plain factor.
 */
#include "kel-lib-streams-db/src/formats/transforms/Scaler.h"

namespace
{
constexpr float kReference = 1010.0f;
}

// With value 1000, x drops by 10.
float CScalerDifference::Scale(float x) const { return x - (kReference - value_); }

std::string CScalerDifference::GetName() const { return "subtract"; }

float CScalerPercent1::Scale(float x) const { return value_ / kReference * x; }

std::string CScalerPercent1::GetName() const { return "percent"; }

float CScalerPercent2::Scale(float x) const { return x * value_; }

std::string CScalerPercent2::GetName() const { return "percent 2"; }
