/*
 * Translates between PLM rate codes, rates in Hz and periods in milliseconds, and limits small
 * descriptor values to their ranges. One table is indexed directly by code, the other is sorted by
 * rate for the search of the nearest lower rate. Both orders are relied on by the functions, so a
 * new row has to keep them.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmRates.h"

namespace
{
// Rows 0 to 12 must stand at the position of their own code, because PlmRateHzByCode uses the code
// as an index. Rate times period is 1000 except for rate 0, which carries 32000.
constexpr SPlmRateRow kRateCodeData[] = {
    {0, 1, 1000}, {1, 2, 500}, {2, 10, 100},   {3, 20, 50},  {4, 50, 20},  {5, 100, 10},   {6, 200, 5},     {7, 500, 2},
    {8, 1000, 1}, {9, 5, 200}, {10, 0, 32000}, {11, 4, 250}, {12, 8, 125}, {102, 10, 100}, {110, 0, 32000},
};

constexpr SPlmRateRow kRatesByFrequencyData[] = {
    {10, 0, 32000}, {0, 1, 1000}, {1, 2, 500},  {11, 4, 250}, {9, 5, 200}, {12, 8, 125}, {2, 10, 100},
    {3, 20, 50},    {4, 50, 20},  {5, 100, 10}, {6, 200, 5},  {7, 500, 2}, {8, 1000, 1},
};

template <class Field>
int FindRateIndex(int32_t wanted, int32_t& index, Field field)
{
    for (size_t i = 0; i < kPlmRateCodeTable.size(); ++i)
    {
        // The first match wins: 10 Hz gives row 2, not row 13.
        if (field(kPlmRateCodeTable[i]) == wanted)
        {
            index = static_cast<int32_t>(i);
            return 1;
        }
    }
    index = -1;
    return 0;
}

void Clamp(int32_t& value, int32_t low, int32_t high)
{
    if (value < low)
    {
        value = low;
    }
    else if (value > high)
    {
        value = high;
    }
}
} // namespace

const std::span<const SPlmRateRow> kPlmRateCodeTable{kRateCodeData};
const std::span<const SPlmRateRow> kPlmRatesByFrequency{kRatesByFrequencyData};

bool PlmRateHzByCode(int16_t code, uint16_t& rateHz)
{
    // A negative code becomes a large row number and fails the range test: -1 turns into 65535.
    const auto row = static_cast<uint16_t>(code);
    if (row < kPlmRateCodeTable.size())
    {
        rateHz = kPlmRateCodeTable[row].rateHz;
        return true;
    }
    rateHz = 0;
    return false;
}

bool PlmRateHzByCodeSearch(int16_t code, uint16_t& rateHz)
{
    for (const SPlmRateRow& row : kPlmRatesByFrequency)
    {
        // Compares codes, not positions: 13 finds nothing here, while PlmRateHzByCode returns 10
        // Hz from row 13.
        if (row.code == static_cast<uint16_t>(code))
        {
            rateHz = row.rateHz;
            return true;
        }
    }
    rateHz = 0;
    return false;
}

int FindRateIndexByHz(int32_t rateHz, int32_t& index)
{
    return FindRateIndex(rateHz, index, [](const SPlmRateRow& row) { return int32_t{row.rateHz}; });
}

int FindRateIndexByPeriod(int32_t periodMs, int32_t& index)
{
    return FindRateIndex(periodMs, index, [](const SPlmRateRow& row) { return int32_t{row.periodMs}; });
}

int FindSupportedRate(int32_t rateHz, int32_t& code, int32_t& periodMs)
{
    if (rateHz > 1000)
    {
        code = -1;
        periodMs = 0;
        return 0;
    }
    // Starting at the 0 Hz row gives a negative rate a result too.
    const SPlmRateRow* chosen = &kPlmRatesByFrequency.front();
    for (const SPlmRateRow& row : kPlmRatesByFrequency)
    {
        // Stopping here relies on the rising order: 150 passes 100 Hz, stops at 200, and returns
        // code 5 with period 10.
        if (row.rateHz > rateHz)
        {
            break;
        }
        chosen = &row;
    }
    code = chosen->code;
    periodMs = chosen->periodMs;
    return 1;
}

void ClampPlmFlagValue(int32_t& value) { Clamp(value, 0, 1); }

void ClearPlmReservedValue(int32_t& value)
{
    if (value != 0)
    {
        value = 0;
    }
}

void ClampPlmLevelValue(int32_t& value) { Clamp(value, 0, 3); }

void ClampPlmDescriptorType(int32_t& value) { Clamp(value, 0, 4); }
