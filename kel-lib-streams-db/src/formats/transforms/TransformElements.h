#pragma once
// How the derivative, integral and filter transforms move between an element type and double.
// Integer results are truncated toward zero: a byte keeps the low 8 bits of the signed 32-bit
// value, an unsigned 64-bit value below 2^63 is the signed conversion (a negative value is its
// two's-complement pattern, so adding it subtracts) and from 2^63 up the unsigned one. NaN gives 0
// and values beyond the conversion's range saturate first, where a plain cast would be undefined.
#include "kel-lib-streams-db/src/formats/DataStreamSample.h"

#include <cstdint>
#include <limits>
#include <type_traits>

namespace transform_detail
{
inline int32_t TruncToInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483648.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483649.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

inline uint64_t TruncToWrappedU64(double v)
{
    if (v >= datastream_detail::kTwo63)
    {
        if (v >= datastream_detail::kTwo64)
            return std::numeric_limits<uint64_t>::max();
        return static_cast<uint64_t>(static_cast<int64_t>(v - datastream_detail::kTwo63)) | (uint64_t{1} << 63);
    }
    return static_cast<uint64_t>(datastream_detail::TruncToInt64(v));
}

// A double result as the element type.
template <DataStreamElement T>
T ToElement(double v)
{
    if constexpr (std::is_same_v<T, unsigned char>)
        return static_cast<unsigned char>(static_cast<uint32_t>(TruncToInt32(v)) & 0xFFu);
    else if constexpr (std::is_same_v<T, uint64_t>)
        return TruncToWrappedU64(v);
    else
        return static_cast<T>(v);
}

// a + b and a - b formed in the element's arithmetic (bytes as signed 32-bit integers, unsigned
// 64-bit values modulo 2^64), then widened to double.
template <DataStreamElement T>
double PairSum(T a, T b)
{
    if constexpr (std::is_same_v<T, unsigned char>)
        return static_cast<double>(int32_t{a} + int32_t{b});
    else
        return static_cast<double>(static_cast<T>(a + b));
}
template <DataStreamElement T>
double PairDifference(T a, T b)
{
    if constexpr (std::is_same_v<T, unsigned char>)
        return static_cast<double>(int32_t{a} - int32_t{b});
    else
        return static_cast<double>(static_cast<T>(a - b));
}

// acc + term in the element's arithmetic: bytes modulo 256, unsigned 64-bit modulo 2^64.
template <DataStreamElement T>
T AddElement(T acc, T term)
{
    return static_cast<T>(acc + term);
}
} // namespace transform_detail
