#pragma once
// Helpers shared by the sample decoders and text formatters.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace sample_internal
{

// Little-endian value at any alignment.
template <class T>
inline T Load(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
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
