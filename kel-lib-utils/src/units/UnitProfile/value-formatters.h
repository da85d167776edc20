#pragma once
// Value formatters: small immutable objects that turn one value into the text shown for it.
// +DBL_MAX and -DBL_MAX mean "no value" and give the empty text (except from the lap-number
// formatter), and so does a value that is not a number. Values beyond the range of the integer a
// formatter counts in saturate at its limits.
//
// The shared instances are constant-initialised, so they exist before any code runs, and never
// change; any thread may use them.
#include <cstdint>
#include <string>

class CValueFormatter
{
public:
    virtual ~CValueFormatter() = default;
    virtual std::wstring Format(const double& value) const = 0;
    // The same text; no formatter reads the context.
    std::wstring Format(const void* context, const double& value) const;
};

// `decimals` digits after the point.
class CValueFormatterSample final : public CValueFormatter
{
public:
    constexpr explicit CValueFormatterSample(int32_t decimals) : decimals(decimals) {}
    using CValueFormatter::Format;
    std::wstring Format(const double& value) const override;

private:
    int32_t decimals;
};

// The value as it is, in the user's distance format (the units manager).
class CValueFormatterDistance final : public CValueFormatter
{
public:
    using CValueFormatter::Format;
    std::wstring Format(const double& value) const override;
};

// The value truncated toward zero, plus one.
class CValueFormatterNumber final : public CValueFormatter
{
public:
    using CValueFormatter::Format;
    std::wstring Format(const double& value) const override;
};

// The value truncated toward zero, minus one; +DBL_MAX and -DBL_MAX are numbers to it.
class CValueFormatterLapNumber final : public CValueFormatter
{
public:
    using CValueFormatter::Format;
    std::wstring Format(const double& value) const override;
};

// A lap time held in seconds, milliseconds or microseconds, with 3 or 4 fraction digits.
class CValueFormatterLapTime : public CValueFormatter
{
public:
    using CValueFormatter::Format;
    std::wstring Format(const double& value) const override;

protected:
    constexpr CValueFormatterLapTime(uint64_t fractionDigits, double usPerUnit)
        : fractionDigits(fractionDigits), usPerUnit(usPerUnit)
    {
    }

private:
    uint64_t fractionDigits;
    double usPerUnit;
};

class CValueFormatterLapTime_s final : public CValueFormatterLapTime
{
public:
    constexpr explicit CValueFormatterLapTime_s(uint64_t fractionDigits) : CValueFormatterLapTime(fractionDigits, 1e6)
    {
    }
};

class CValueFormatterLapTime_ms final : public CValueFormatterLapTime
{
public:
    constexpr explicit CValueFormatterLapTime_ms(uint64_t fractionDigits) : CValueFormatterLapTime(fractionDigits, 1e3)
    {
    }
};

class CValueFormatterLapTime_us final : public CValueFormatterLapTime
{
public:
    constexpr explicit CValueFormatterLapTime_us(uint64_t fractionDigits) : CValueFormatterLapTime(fractionDigits, 1.0)
    {
    }
};

// Seconds since 1970 UTC as the time of day ("14:03:07").
class CValueFormatterGlobalTime final : public CValueFormatter
{
public:
    using CValueFormatter::Format;
    std::wstring Format(const double& value) const override;
};

// The shared instances without a getter.
extern const CValueFormatterDistance kDistanceFormatter;
extern const CValueFormatterGlobalTime kGlobalTimeFormatter;
extern const CValueFormatterLapNumber kLapNumberFormatter;
extern const CValueFormatterNumber kNumberFormatter;

// 1 to 8 decimals; 0 and every count above 8 give the one with 0 decimals.
const CValueFormatterSample* GetSampleFormatter(uint32_t decimals);
// 4 fraction digits when the flag is set, else 3.
const CValueFormatterLapTime_s* GetLapTimeFormatter_s(bool fourDigits);
const CValueFormatterLapTime_ms* GetLapTimeFormatter_ms(bool fourDigits);
const CValueFormatterLapTime_us* GetLapTimeFormatter_us(bool fourDigits);

class IIOTUsageStats;

struct SUsageStatsRecord
{
    SUsageStatsRecord() = default;
    SUsageStatsRecord(uint32_t number1, uint32_t number2) : number1(number1), number2(number2) {}
    SUsageStatsRecord(const std::wstring& text1, const std::wstring& text2, uint32_t number1, uint32_t number2,
                      const std::wstring& text3, const std::wstring& text4, const std::wstring& text5,
                      const std::wstring& text6)
        : text1(text1), text2(text2), number1(number1), number2(number2), text3(text3), text4(text4), text5(text5),
          text6(text6)
    {
    }
    // "12-3456"
    std::string GetNumbersText() const;
    // Equal numbers and equal text3.
    bool IsSame(const SUsageStatsRecord& other) const;
    // Both numbers nonzero.
    bool IsValid() const { return number1 != 0 && number2 != 0; }

    std::wstring text1;
    std::wstring text2;
    uint32_t number1 = 0;
    uint32_t number2 = 0;
    std::wstring text3;
    std::wstring text4;
    std::wstring text5;
    std::wstring text6;
};

// A sink of usage records; nothing implements it yet.
class IIOTUsageStats
{
public:
    virtual ~IIOTUsageStats() = default;
    virtual bool AddUsage(const SUsageStatsRecord& record) = 0;
    virtual bool SendUsage() = 0;
};
