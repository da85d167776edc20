#pragma once
// What a PLM channel shows and how the units manager keys it: the FID measure code from the
// channel's sensor id, unit text and name, and the unit text and format of a channel row.
#include "kel-lib-funzioni/src/measure-code.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CSensori;

// The channel's measure code (PHI, OBJ and POS only). 1 when the code is settled; otherwise 0
// and a log record of the fields found.
int GetPlmChannelFid(FID& out, int32_t sensorId, const std::wstring& unitText, const std::wstring& name);

// The unit text and format of row `index` of `channelCount` rows (name narrow, in the system code
// page); the empty text for any other index.
std::wstring& GetPlmChannelUnit(const CSensori& sensori, std::wstring& out, int32_t index, size_t channelCount,
                                const std::string& name, const uint8_t* sensorField, int32_t sensorId);
std::wstring& GetPlmChannelFormat(const CSensori& sensori, std::wstring& out, int32_t index, size_t channelCount,
                                  const std::string& name, const uint8_t* sensorField, int32_t sensorId);

// The low 5 bits of the filter word as a signed number, -16..15.
int32_t GetPlmSmoothingPasses(uint32_t filterWord);
// Empty when the flag word is not 0, else the expression (UTF-8) widened.
std::wstring GetPlmExpressionText(int32_t notExpressionWord, const std::string& expression);
