#pragma once
// PLM sample-rate codes and the clamps of the small value descriptor.
#include <cstdint>
#include <span>

struct SPlmRateRow
{
    uint16_t code;
    uint16_t rateHz;
    uint16_t periodMs;
};

// Indexed by a channel's rate code (rows 13 and 14 hold codes 102 and 110).
extern const std::span<const SPlmRateRow> kPlmRateCodeTable;
// The same rates ordered by rising rate.
extern const std::span<const SPlmRateRow> kPlmRatesByFrequency;

// The rate of row `code` of the rate-code table; 0 and false for a code outside 0..14.
bool PlmRateHzByCode(int16_t code, uint16_t& rateHz);
// The rate of the first row of the by-frequency table with that code; 0 and false when none.
bool PlmRateHzByCodeSearch(int16_t code, uint16_t& rateHz);

// 1 and the first row of the rate-code table with that rate (period), else 0 and -1.
int FindRateIndexByHz(int32_t rateHz, int32_t& index);
int FindRateIndexByPeriod(int32_t periodMs, int32_t& index);
// The row with exactly that rate, else the last row below it (the first below 0): 1 with code and
// period; above 1000 Hz 0, code -1 and period 0.
int FindSupportedRate(int32_t rateHz, int32_t& code, int32_t& periodMs);

void ClampPlmFlagValue(int32_t& value);
void ClearPlmReservedValue(int32_t& value);
void ClampPlmLevelValue(int32_t& value);
void ClampPlmDescriptorType(int32_t& value);
