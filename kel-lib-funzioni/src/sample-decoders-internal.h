#pragma once
// Helpers shared by the sample decoders and text formatters.
#include <cmath>
#include <cstdint>
#include <limits>

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-funzioni/src/sample-decoders.h"
#include "kel-lib-util-func/src/text/byte-order.h"

namespace sample_internal
{

// Reserved raw values: the three states share their low 16 bits between the 16- and 32-bit types.
constexpr uint32_t ReservedStatus16(uint16_t raw)
{
    switch (raw)
    {
    case 0xCFFD: return kSampleStatusInvalid;
    case 0xCFFE: return kSampleStatusNoData;
    case 0xCFFF: return kSampleStatusOverflow;
    default: return 0;
    }
}
constexpr uint32_t ReservedStatus32(uint32_t raw)
{
    return (raw >> 16) == 0xFFFFu ? ReservedStatus16(static_cast<uint16_t>(raw)) : 0;
}

// The 32-bit word `index` of a packed value.
inline uint32_t Word(const uint8_t* p, int index) { return ReadLE<uint32_t>(p + 4 * index); }
// Bits first to last (inclusive) of a word, at bit 0.
inline uint32_t Bits(uint32_t word, int first, int last) { return (word >> first) & ((1u << (last - first + 1)) - 1u); }

// The earth-centred position (cm) at bytes 16 to 27 of a navigation value, as latitude,
// longitude and height.
inline void EcefToGeodeticAt(const uint8_t* value, double out[3])
{
    SEcefPositionCm position;
    position.x = ReadLE<int32_t>(value + 16);
    position.y = ReadLE<int32_t>(value + 20);
    position.z = ReadLE<int32_t>(value + 24);
    position.ToGeodetic(out);
}

// Truncation toward zero saturated to the target range; NaN gives 0.
inline int32_t SaturateToInt32(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}
inline int64_t SaturateToInt64(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (x <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

} // namespace sample_internal
