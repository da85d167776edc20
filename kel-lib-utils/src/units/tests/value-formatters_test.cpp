/*
 * Checks the texts that the value formatters produce for distances, counts, samples, times of day
 * and lap times, and the validity and comparison rules of usage records. The formatters are shared
 * objects, reached by name or through getters, so the tables hold plain pointers and some tests
 * compare addresses. Much of the weight lies on the edges: missing values, saturation, truncation
 * and carries.
 */
#include "kel-lib-utils/src/units/UnitProfile/value-formatters.h"

#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"

#include <cfloat>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace
{
const double kNan = std::numeric_limits<double>::quiet_NaN();

// Narrows character by character, which is lossless only for ASCII. That is enough for the texts
// expected here.
std::string N(const std::wstring& w) { return std::string(w.begin(), w.end()); }
} // namespace

TEST(ValueFormatters, MissingValuesAndNotANumber)
{
    const CValueFormatter* all[] = {
        &kDistanceFormatter,         &kGlobalTimeFormatter,         &kNumberFormatter,
        GetSampleFormatter(0),       GetSampleFormatter(8),         GetLapTimeFormatter_s(false),
        GetLapTimeFormatter_s(true), GetLapTimeFormatter_ms(false), GetLapTimeFormatter_us(true),
    };
    // DBL_MAX with either sign marks a missing value and, like not-a-number, gives an empty text.
    for (const CValueFormatter* f : all)
        for (double v : {DBL_MAX, -DBL_MAX, kNan})
            EXPECT_EQ(N(f->Format(v)), "") << v;
    // The lap number has no missing-value test: the extremes saturate.
    EXPECT_EQ(N(kLapNumberFormatter.Format(DBL_MAX)), "2147483647");
    // The formatter subtracts one, so the result must be clamped at the lower limit and not wrap
    // to a positive number.
    EXPECT_EQ(N(kLapNumberFormatter.Format(-DBL_MAX)), "-2147483648");
    EXPECT_EQ(N(kLapNumberFormatter.Format(kNan)), "");
}

TEST(ValueFormatters, CountsSamplesAndTimes)
{
    // The number formatter truncates towards zero and adds one: 4.7 gives 4 + 1 = 5 and -2.5 gives
    // -2 + 1 = -1. The lap formatter subtracts one, so 3 gives 2. Both saturate at the 32-bit
    // limits. The clock time keeps only the seconds within a day: 1709647629 leaves 50829, which
    // is 14:07:09, and the fraction is dropped. A value too large to convert shows midnight.
    struct Case
    {
        const CValueFormatter* formatter;
        double value;
        const char* text;
    } cases[] = {
        {&kNumberFormatter, 4.7, "5"},
        {&kNumberFormatter, 0.0, "1"},
        {&kNumberFormatter, -2.5, "-1"},
        {&kNumberFormatter, 9.99, "10"},
        {&kNumberFormatter, 3e9, "2147483647"},
        {&kNumberFormatter, 2147483647.0, "2147483647"},
        {&kNumberFormatter, -3e9, "-2147483648"},
        {&kLapNumberFormatter, 3.0, "2"},
        {&kLapNumberFormatter, 1.0, "0"},
        {&kLapNumberFormatter, 0.0, "-1"},
        {&kLapNumberFormatter, -2147483648.0, "-2147483648"},
        {&kLapNumberFormatter, 1e30, "2147483647"},
        {GetSampleFormatter(2), 3.14159, "3.14"},
        {GetSampleFormatter(0), 3.14159, "3"},
        {GetSampleFormatter(8), 0.5, "0.50000000"},
        {GetSampleFormatter(1), -0.25, "-0.2"},
        {&kGlobalTimeFormatter, 1709647629.9, "14:07:09"},
        {&kGlobalTimeFormatter, 50783.0, "14:06:23"},
        {&kGlobalTimeFormatter, 1e300, "00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(N(c.formatter->Format(c.value)), c.text) << c.value;
    // The context is not read.
    int context = 0;
    EXPECT_EQ(N(kNumberFormatter.Format(&context, 4.7)), "5");
    EXPECT_EQ(N(GetSampleFormatter(3)->Format(nullptr, 1.0)), "1.000");
}

TEST(ValueFormatters, SampleFormatterChoice)
{
    // More than 8 decimals selects the formatter without decimals, not the one with 8.
    EXPECT_EQ(GetSampleFormatter(9), GetSampleFormatter(0));
    EXPECT_EQ(GetSampleFormatter(4000000000u), GetSampleFormatter(0));
    for (uint32_t d = 0; d <= 8; ++d)
    {
        EXPECT_EQ(GetSampleFormatter(d), GetSampleFormatter(d)) << d;
        const std::wstring text = GetSampleFormatter(d)->Format(1.0);
        // Without decimals the text is "1". Otherwise it is one digit, the point and d decimals,
        // so d = 3 gives "1.000" with 5 characters.
        EXPECT_EQ(text.size(), d == 0 ? 1u : d + 2) << d;
        for (uint32_t e = 0; e < d; ++e)
            EXPECT_NE(GetSampleFormatter(d), GetSampleFormatter(e));
    }
}

TEST(ValueFormatters, LapTimesInTheirOwnUnits)
{
    // The flag selects four decimals instead of three. Rounding carries into the seconds, so
    // 83.9996 s shows 1:24.000. From an hour on the fraction is dropped: 3725 s is 1 h, 2 min and
    // 5 s. The saturated case is the largest signed 64-bit count of microseconds, about
    // 9223372036854 s, or 2562047788 h and 54 s.
    struct Case
    {
        const CValueFormatter* formatter;
        double value;
        const char* text;
    } cases[] = {
        {GetLapTimeFormatter_s(false), 83.456, "1:23.456"},
        {GetLapTimeFormatter_s(true), 83.456, "1:23.4560"},
        {GetLapTimeFormatter_ms(false), 83456.789, "1:23.457"},
        {GetLapTimeFormatter_us(true), 83456789.0, "1:23.4568"},
        {GetLapTimeFormatter_s(false), -0.5, "-0:00.500"},
        {GetLapTimeFormatter_s(false), 3725.0, "1:02:05"},
        {GetLapTimeFormatter_s(false), 83.9996, "1:24.000"},
        // The zero threshold is in the formatter's own unit.
        {GetLapTimeFormatter_s(false), 0.000009, "-:--.---"},
        {GetLapTimeFormatter_ms(false), 0.000009, "-:--.---"},
        {GetLapTimeFormatter_us(true), 0.000009, "-:--.----"},
        {GetLapTimeFormatter_us(false), -0.000009, "-:--.---"},
        {GetLapTimeFormatter_s(false), 0.00002, "0:00.000"},
        {GetLapTimeFormatter_us(false), 0.00002, "-:--.---"}, // 0.5 + 0.00002 us truncates to 0
        // Beyond 64-bit microseconds: saturated.
        {GetLapTimeFormatter_s(false), 1e300, "2562047788:00:54"},
        {GetLapTimeFormatter_s(false), -1e300, "-2562047788:00:54"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(N(c.formatter->Format(c.value)), c.text) << c.value;
    EXPECT_NE(GetLapTimeFormatter_ms(true), GetLapTimeFormatter_ms(false));
    EXPECT_EQ(GetLapTimeFormatter_ms(true), GetLapTimeFormatter_ms(true));
}

TEST(ValueFormatters, DistanceInTheUsersFormat)
{
    std::wstring want;
    GetUserUnitsOfMeasureMgr()->FormatDistance(want, 1234.5678);
    // Rules out a pass in which both texts are merely empty.
    EXPECT_FALSE(want.empty());
    // Compared with the process-wide manager and not with a fixed text, since the result depends
    // on the unit and decimals in its profile.
    EXPECT_EQ(kDistanceFormatter.Format(1234.5678), want);
}

TEST(ValueFormatters, UsageRecords)
{
    const SUsageStatsRecord empty;
    EXPECT_FALSE(empty.IsValid());
    // A zero second number makes a record invalid, though its number text can still be built, as
    // the 4294967295-0 case shows.
    EXPECT_FALSE(SUsageStatsRecord(1, 0).IsValid());
    EXPECT_TRUE(SUsageStatsRecord(12, 3456).IsValid());
    EXPECT_EQ(SUsageStatsRecord(12, 3456).GetNumbersText(), "12-3456");
    EXPECT_EQ(SUsageStatsRecord(4294967295u, 0).GetNumbersText(), "4294967295-0");

    // Identity rests on the two numbers and the third text. Record b differs in its other texts
    // and still matches, c fails by the case of one letter, and d by its second number.
    const SUsageStatsRecord a(L"a1", L"a2", 1, 2, L"same", L"a4", L"a5", L"a6");
    const SUsageStatsRecord b(L"b1", L"b2", 1, 2, L"same", L"b4", L"b5", L"b6");
    const SUsageStatsRecord c(L"a1", L"a2", 1, 2, L"samE", L"a4", L"a5", L"a6");
    const SUsageStatsRecord d(L"a1", L"a2", 1, 3, L"same", L"a4", L"a5", L"a6");
    EXPECT_TRUE(a.IsSame(b));
    EXPECT_FALSE(a.IsSame(c));
    EXPECT_FALSE(a.IsSame(d));
    EXPECT_EQ(N(b.text5), "b5");
}
