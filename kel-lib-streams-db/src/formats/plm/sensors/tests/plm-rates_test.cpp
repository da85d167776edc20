/*
 * Pins down the sample rate tables by their results: rate from code, index from rate or period,
 * and the nearest supported rate for a request. Outputs are preset to values that cannot be right,
 * which proves that a failed lookup overwrites them too. The descriptor clamps at the end work in
 * place on a single value.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmRates.h"

#include <gtest/gtest.h>

TEST(PlmRates, RateByCode)
{
    struct
    {
        int16_t code;
        bool found;
        // The two lookups disagree on purpose in this table: 13 is a valid row with 10 Hz, but no
        // entry carries 13 as its code. A rate of 0 does not mean failure, since code 10 is found
        // with 0 Hz; only the return value tells.
        uint16_t hz;
    } byRow[] = {{8, true, 1000}, {9, true, 5},   {10, true, 0},   {13, true, 10}, {14, true, 0},
                 {0, true, 1},    {15, false, 0}, {102, false, 0}, {-1, false, 0}},
      byCode[] = {{11, true, 4},  {10, true, 0},   {12, true, 8},   {0, true, 1},  {13, false, 0},
                  {14, false, 0}, {102, false, 0}, {110, false, 0}, {-1, false, 0}};
    for (const auto& c : byRow)
    {
        uint16_t hz = 77;
        EXPECT_EQ(PlmRateHzByCode(c.code, hz), c.found) << c.code;
        EXPECT_EQ(hz, c.hz) << c.code;
    }
    for (const auto& c : byCode)
    {
        uint16_t hz = 77;
        EXPECT_EQ(PlmRateHzByCodeSearch(c.code, hz), c.found) << c.code;
        EXPECT_EQ(hz, c.hz) << c.code;
    }
}

TEST(PlmRates, RateLookups)
{
    struct
    {
        int (*find)(int32_t, int32_t&);
        int32_t wanted;
        // Index 10 is the entry with 0 Hz and a period of 32000, so that period is stored and not
        // computed as 1000 / hz.
        int result, index;
    } lookups[] = {
        {FindRateIndexByHz, 10, 1, 2},         {FindRateIndexByHz, 0, 1, 10},       {FindRateIndexByHz, 3, 0, -1},
        {FindRateIndexByPeriod, 32000, 1, 10}, {FindRateIndexByPeriod, 125, 1, 12}, {FindRateIndexByPeriod, 7, 0, -1},
    };
    for (const auto& c : lookups)
    {
        int32_t index = 5;
        EXPECT_EQ(c.find(c.wanted, index), c.result) << c.wanted;
        EXPECT_EQ(index, c.index) << c.wanted;
    }

    struct
    {
        int32_t hz;
        // A request is lowered to the next supported rate: 300 gives period 5 (200 Hz) and 999
        // gives period 2 (500 Hz). Zero and negative requests take the 0 Hz entry, and above 1000
        // nothing matches. Codes do not follow the rate: 8 is 1000 Hz, 9 is 5 Hz and 11 is 4 Hz.
        int result, code, period;
    } supported[] = {{300, 1, 6, 5},  {1, 1, 0, 1000},  {0, 1, 10, 32000}, {-5, 1, 10, 32000}, {2000, 0, -1, 0},
                     {1000, 1, 8, 1}, {1001, 0, -1, 0}, {4, 1, 11, 250},   {7, 1, 9, 200},     {999, 1, 7, 2}};
    for (const auto& c : supported)
    {
        int32_t code = 77, period = 77;
        EXPECT_EQ(FindSupportedRate(c.hz, code, period), c.result) << c.hz;
        EXPECT_EQ(code, c.code) << c.hz;
        EXPECT_EQ(period, c.period) << c.hz;
    }
}

TEST(PlmRates, DescriptorClamps)
{
    struct
    {
        void (*clamp)(int32_t&);
        // Accepted ranges are 0 to 4 for the type, 0 to 3 for the level and 0 to 1 for the flag;
        // the reserved value becomes 0 whatever it was.
        int32_t in, out;
    } cases[] = {
        {ClampPlmDescriptorType, 7, 4}, {ClampPlmDescriptorType, -3, 0}, {ClampPlmDescriptorType, 2, 2},
        {ClampPlmLevelValue, 4, 3},     {ClampPlmLevelValue, -1, 0},     {ClampPlmLevelValue, 3, 3},
        {ClampPlmFlagValue, 2, 1},      {ClampPlmFlagValue, -2, 0},      {ClampPlmFlagValue, 1, 1},
        {ClearPlmReservedValue, -5, 0}, {ClearPlmReservedValue, 0, 0},   {ClearPlmReservedValue, 9, 0},
    };
    for (const auto& c : cases)
    {
        int32_t value = c.in;
        c.clamp(value);
        EXPECT_EQ(value, c.out) << c.in;
    }
}
