#pragma once
// Readers and writers of the little-endian values stored formats hold (and a reader of the few
// big-endian ones), at any alignment: the one home of raw byte loads, whose checked reads in order
// are ByteCursor's (byte-cursor.h). Each is one plain load or store, the bytes swapped where the
// host's order is not the stored one.
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace byte_order_detail
{
template <class T>
concept StoredScalar = std::is_arithmetic_v<T> && !std::same_as<T, bool> &&
                       (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

// The unsigned integer of the same size as T, which carries its bytes.
template <class T>
using BitsOf = std::conditional_t<
    sizeof(T) == 1, uint8_t,
    std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

template <class U>
constexpr U SwapBytes(U v)
{
    U out = 0;
    for (size_t i = 0; i < sizeof(U); ++i)
    {
        out = static_cast<U>(out << 8 | (v & 0xFFu));
        v = static_cast<U>(v >> 8);
    }
    return out;
}

template <class U>
constexpr U FromLittle(U v)
{
    if constexpr (std::endian::native == std::endian::little || sizeof(U) == 1)
        return v;
    else
        return SwapBytes(v);
}
} // namespace byte_order_detail

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "mixed-endian hosts are not supported");

// The value of type T stored little-endian at p.
template <byte_order_detail::StoredScalar T>
inline T ReadLE(const void* p)
{
    using U = byte_order_detail::BitsOf<T>;
    U bits;
    std::memcpy(&bits, p, sizeof bits);
    return std::bit_cast<T>(byte_order_detail::FromLittle(bits));
}

// The value of type T stored big-endian at p, as a few formats keep a field.
template <byte_order_detail::StoredScalar T>
inline T ReadBE(const void* p)
{
    using U = byte_order_detail::BitsOf<T>;
    U bits;
    std::memcpy(&bits, p, sizeof bits);
    if constexpr (std::endian::native == std::endian::little && sizeof(U) > 1)
        bits = byte_order_detail::SwapBytes(bits);
    return std::bit_cast<T>(bits);
}

// Stores v little-endian at p.
template <byte_order_detail::StoredScalar T>
inline void WriteLE(void* p, T v)
{
    using U = byte_order_detail::BitsOf<T>;
    const U bits = byte_order_detail::FromLittle(std::bit_cast<U>(v));
    std::memcpy(p, &bits, sizeof bits);
}

// A little-endian value of the host's byte order, as decode loops that copy whole runs get it.
template <byte_order_detail::StoredScalar T>
constexpr T FromLE(T v)
{
    using U = byte_order_detail::BitsOf<T>;
    return std::bit_cast<T>(byte_order_detail::FromLittle(std::bit_cast<U>(v)));
}

inline uint16_t ReadLE16(const void* p) { return ReadLE<uint16_t>(p); }
inline uint32_t ReadLE32(const void* p) { return ReadLE<uint32_t>(p); }
inline uint64_t ReadLE64(const void* p) { return ReadLE<uint64_t>(p); }
inline int16_t ReadLE16s(const void* p) { return ReadLE<int16_t>(p); }
inline int32_t ReadLE32s(const void* p) { return ReadLE<int32_t>(p); }
inline int64_t ReadLE64s(const void* p) { return ReadLE<int64_t>(p); }
inline float ReadLEFloat(const void* p) { return ReadLE<float>(p); }
inline double ReadLEDouble(const void* p) { return ReadLE<double>(p); }

inline void WriteLE16(void* p, uint16_t v) { WriteLE(p, v); }
inline void WriteLE32(void* p, uint32_t v) { WriteLE(p, v); }
inline void WriteLE64(void* p, uint64_t v) { WriteLE(p, v); }

// A stored record copied whole into a struct laid out exactly as stored, where field reads would
// only restate the layout: right on a little-endian host only, so the build refuses any other.
template <class T>
requires std::is_trivially_copyable_v<T>
inline T CopyStoredRecord(const void* p)
{
    static_assert(std::endian::native == std::endian::little, "whole stored records are copied in host order");
    T record;
    std::memcpy(&record, p, sizeof record);
    return record;
}
