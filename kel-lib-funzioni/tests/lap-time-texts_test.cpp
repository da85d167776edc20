/*
 * These tests compare lap times given in microseconds or milliseconds with the exact text the
 * formatters should produce. Each formatter fills a wide string supplied by the caller and also
 * returns the text; N narrows it for comparison with plain literals. The tables concentrate on the
 * points where the form changes: zero, rounding carries, one hour, and the limits of the integer
 * types.
 */
#include "kel-lib-funzioni/src/lap-time-texts.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace
{
// Copies character by character, which is enough because the texts here are plain ASCII.
std::string N(const std::wstring& w) { return std::string(w.begin(), w.end()); }
} // namespace

TEST(LapTimeTexts, MicrosecondsByDecimals)
{
    // 83456789 us is 1 min 23.456789 s, rounded to 23.457 with three decimals. Counts other than
    // 3, 4 and 5 are treated as 3.
    struct Case
    {
        // Zero means no time and gives dashes. A time of 10 us is not zero, so it prints digits
        // even when they all round to 0.
        uint64_t us;
        // Whether a time reaches an hour is decided after rounding: 3599999500 us becomes 1:00:00
        // with three decimals, while 3599999994 us with five stays at 59:59.99999.
        uint64_t decimals;
        const char* text;
    } cases[] = {
        {83456789, 3, "1:23.457"},
        {83456789, 4, "1:23.4568"},
        {83456789, 5, "1:23.45679"},
        {0, 3, "-:--.---"},
        {0, 4, "-:--.----"},
        {0, 5, "-:--.-----"},
        {0, 6, "-:--.---"},
        {10, 3, "0:00.000"},
        {10, 4, "0:00.0000"},
        {10, 5, "0:00.00001"},
        {3600000000ULL, 3, "1:00:00"},
        {3725000000ULL, 4, "1:02:05"},
        {3599999000ULL, 3, "59:59.999"},
        {83456789, 0, "1:23.457"},
        {83456789, 6, "1:23.457"},
        {83456789, static_cast<uint64_t>(-1), "1:23.457"},
        // A fraction that rounds to a full second carries into the seconds, minutes and hours.
        {83999500, 3, "1:24.000"},
        {83999499, 3, "1:23.999"},
        {83999950, 4, "1:24.0000"},
        {83999995, 5, "1:24.00000"},
        {59999500, 3, "1:00.000"},
        {3599999500ULL, 3, "1:00:00"},
        {3599999994ULL, 5, "59:59.99999"},
        {3599999995ULL, 5, "1:00:00"},
        // From one hour on the seconds are cut, not rounded.
        {3600999999ULL, 3, "1:00:00"},
        {std::numeric_limits<uint64_t>::max(), 3, "5124095576:01:49"},
    };
    for (const auto& c : cases)
    {
        // The old content must be replaced, not extended.
        std::wstring out = L"old";
        EXPECT_EQ(N(FormatLapTime(out, c.us, c.decimals)), c.text) << c.us << " / " << c.decimals;
        EXPECT_EQ(N(out), c.text);
    }
}

TEST(LapTimeTexts, SignedMicroseconds)
{
    struct Case
    {
        // The sign goes in front of the formatted magnitude. The magnitude of the smallest int64_t
        // has no positive int64_t counterpart, so it must be handled as unsigned.
        int64_t us;
        uint64_t decimals;
        const char* text;
    } cases[] = {
        {-500000, 3, "-0:00.500"},
        {500000, 3, "0:00.500"},
        {-83456789, 4, "-1:23.4568"},
        {-3725000000LL, 3, "-1:02:05"},
        {0, 5, "-:--.-----"},
        {std::numeric_limits<int64_t>::min(), 3, "-2562047788:00:54"},
        {std::numeric_limits<int64_t>::max(), 3, "2562047788:00:54"},
    };
    for (const auto& c : cases)
    {
        std::wstring out;
        EXPECT_EQ(N(FormatSignedLapTime(out, c.us, c.decimals)), c.text) << c.us;
    }
}

TEST(LapTimeTexts, Milliseconds)
{
    struct Case
    {
        // 61005 ms is 1 min 1.005 s, with no rounding needed. From an hour on the milliseconds are
        // cut, so 3725999 gives 1:02:05.
        int32_t ms;
        const char* text;
    } cases[] = {
        {61005, "1:01.005"},
        {-61005, "-1:01.005"},
        {0, "-:--.---"},
        {999, "0:00.999"},
        {3600000, "1:00:00"},
        {3725999, "1:02:05"},
        {std::numeric_limits<int32_t>::max(), "596:31:23"},
        {std::numeric_limits<int32_t>::min(), "-596:31:23"},
    };
    for (const auto& c : cases)
    {
        std::wstring out = L"old";
        EXPECT_EQ(N(FormatLapTimeMs(out, c.ms)), c.text) << c.ms;
    }
    // One string serves both calls, so the second must also clear what the first left in it.
    std::wstring out = L"old";
    EXPECT_EQ(N(FormatNamedLapTime(out, L"Best", 61005)), "Best - 1:01.005");
    // A time of zero still gives the dashes, so the separator is followed directly by the
    // placeholder's own leading dash.
    EXPECT_EQ(N(FormatNamedLapTime(out, L"", 0)), " - -:--.---");
}
