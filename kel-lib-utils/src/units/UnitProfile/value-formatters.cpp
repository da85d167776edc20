/*
 * Turns one number into display text for samples, distances, counts, lap times and times of day. A
 * caller takes a shared constant instance, directly or through a getter, and calls Format. Format
 * first gives empty text for values that stand for nothing, then scales or truncates where needed
 * and leaves the digits to shared text routines. No instance changes after it is built, so calls
 * may come in any order.
 */
#include "kel-lib-utils/src/units/UnitProfile/value-formatters.h"

#include "kel-lib-funzioni/src/lap-time-texts.h"
#include "kel-lib-funzioni/src/sample-decoders-internal.h"
#include "kel-lib-util-func/src/text/date-texts.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-util-func/src/text/number-text.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

constinit const CValueFormatterDistance kDistanceFormatter;
constinit const CValueFormatterGlobalTime kGlobalTimeFormatter;
constinit const CValueFormatterLapNumber kLapNumberFormatter;
constinit const CValueFormatterNumber kNumberFormatter;

namespace
{
// The index is the number of decimals, and GetSampleFormatter relies on that: the order and its
// limit of 8 must stay in step.
constinit const CValueFormatterSample kSampleFormatters[] = {
    CValueFormatterSample(0), CValueFormatterSample(1), CValueFormatterSample(2),
    CValueFormatterSample(3), CValueFormatterSample(4), CValueFormatterSample(5),
    CValueFormatterSample(6), CValueFormatterSample(7), CValueFormatterSample(8),
};
constinit const CValueFormatterLapTime_s kLapTimeS[] = {CValueFormatterLapTime_s(3), CValueFormatterLapTime_s(4)};
constinit const CValueFormatterLapTime_ms kLapTimeMs[] = {CValueFormatterLapTime_ms(3), CValueFormatterLapTime_ms(4)};
constinit const CValueFormatterLapTime_us kLapTimeUs[] = {CValueFormatterLapTime_us(3), CValueFormatterLapTime_us(4)};

// NaN needs its own test because it compares equal to nothing; infinities are not caught here.
bool IsMissing(double v) { return v == DBL_MAX || v == -DBL_MAX || std::isnan(v); }

// The value truncated toward zero and moved by `delta`, as a 32-bit count.
std::wstring CountText(double value, double delta)
{
    // The sum is made in double and saturated afterwards, so a value near the 32-bit limit cannot
    // wrap. With delta 1, 2.9 gives 3 and -2.9 gives -1.
    return IntToWString(sample_internal::SaturateToInt32(std::trunc(value) + delta));
}
} // namespace

std::wstring CValueFormatter::Format(const void*, const double& value) const { return Format(value); }

std::wstring CValueFormatterSample::Format(const double& value) const
{
    return IsMissing(value) ? std::wstring() : DoubleToWStringPrec(value, decimals, true);
}

std::wstring CValueFormatterDistance::Format(const double& value) const
{
    std::wstring text;
    if (!IsMissing(value))
        GetUserUnitsOfMeasureMgr()->FormatDistance(text, value);
    return text;
}

std::wstring CValueFormatterNumber::Format(const double& value) const
{
    return IsMissing(value) ? std::wstring() : CountText(value, 1);
}

std::wstring CValueFormatterLapNumber::Format(const double& value) const
{
    // Only NaN is stopped here: DBL_MAX goes on and saturates to 2147483647.
    return std::isnan(value) ? std::wstring() : CountText(value, -1);
}

std::wstring CValueFormatterLapTime::Format(const double& value) const
{
    std::wstring text;
    if (IsMissing(value))
        return text;
    // The threshold is in the formatter's own unit.
    int64_t us = 0;
    // Truncation goes toward zero, so half a microsecond is first added away from zero: 1.0625 ms
    // becomes 1062.5, then 1063, and -1.0625 ms gives -1063. Values within 0.00001 of zero stay 0.
    if (value > 0.00001)
        us = sample_internal::SaturateToInt64(std::trunc(value * usPerUnit + 0.5));
    else if (value < -0.00001)
        us = sample_internal::SaturateToInt64(std::trunc(value * usPerUnit - 0.5));
    return FormatSignedLapTime(text, us, fractionDigits);
}

std::wstring CValueFormatterGlobalTime::Format(const double& value) const
{
    return IsMissing(value) ? std::wstring() : SecondsToTimeText(value);
}

const CValueFormatterSample* GetSampleFormatter(uint32_t decimals)
{
    return &kSampleFormatters[decimals <= 8 ? decimals : 0];
}

const CValueFormatterLapTime_s* GetLapTimeFormatter_s(bool fourDigits) { return &kLapTimeS[fourDigits ? 1 : 0]; }
const CValueFormatterLapTime_ms* GetLapTimeFormatter_ms(bool fourDigits) { return &kLapTimeMs[fourDigits ? 1 : 0]; }
const CValueFormatterLapTime_us* GetLapTimeFormatter_us(bool fourDigits) { return &kLapTimeUs[fourDigits ? 1 : 0]; }

std::string SUsageStatsRecord::GetNumbersText() const
{
    std::string text;
    FormatString(text, "%u-%u", number1, number2);
    return text;
}

bool SUsageStatsRecord::IsSame(const SUsageStatsRecord& other) const
{
    // The other five texts are not compared, so records that differ only in those count as the
    // same.
    return number1 == other.number1 && number2 == other.number2 && text3 == other.text3;
}
