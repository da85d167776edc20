#pragma once
// The fields of the raw navigation records beyond those the geodesy code names, read and written
// at their byte offsets (little-endian records).
#include "kel-lib-streams-db/src/formats/gps-sample.h"
#include "kel-lib-util-func/src/text/byte-order.h"

#include <concepts>
#include <cstdint>

namespace gps_fields
{
template <class V, class R>
V Get(const R& record, size_t offset)
{
    return ReadLE<V>(reinterpret_cast<const unsigned char*>(&record) + offset);
}
template <class V, class R>
void Set(R& record, size_t offset, V v)
{
    WriteLE(reinterpret_cast<unsigned char*>(&record) + offset, v);
}
} // namespace gps_fields

// Both record kinds: ITOW (ms) at 4, week at 12, fix flags at 15.
template <class R>
concept GpsNavRecord = std::same_as<R, SGpsRawSample> || std::same_as<R, SGpsRawSampleDouble>;

template <GpsNavRecord R>
uint32_t GpsItow(const R& s)
{
    return gps_fields::Get<uint32_t>(s, 4);
}
template <GpsNavRecord R>
void SetGpsItow(R& s, uint32_t v)
{
    gps_fields::Set(s, 4, v);
}
template <GpsNavRecord R>
int16_t GpsWeek(const R& s)
{
    return gps_fields::Get<int16_t>(s, 12);
}
template <GpsNavRecord R>
void SetGpsWeek(R& s, int16_t v)
{
    gps_fields::Set(s, 12, v);
}
template <GpsNavRecord R>
uint8_t GpsFixFlags(const R& s)
{
    return gps_fields::Get<uint8_t>(s, 15);
}
template <GpsNavRecord R>
void SetGpsFixFlags(R& s, uint8_t v)
{
    gps_fields::Set(s, 15, v);
}

// SGpsRawSample only: position dilution of precision at 48, reserved byte at 50, firmware
// diagnostic word at 52.
inline uint16_t GpsPdop(const SGpsRawSample& s) { return gps_fields::Get<uint16_t>(s, 48); }
inline void SetGpsPdop(SGpsRawSample& s, uint16_t v) { gps_fields::Set(s, 48, v); }
inline uint8_t GpsReserved(const SGpsRawSample& s) { return gps_fields::Get<uint8_t>(s, 50); }
inline void SetGpsReserved(SGpsRawSample& s, uint8_t v) { gps_fields::Set(s, 50, v); }
inline uint32_t GpsDiagnostic(const SGpsRawSample& s) { return gps_fields::Get<uint32_t>(s, 52); }
inline void SetGpsDiagnostic(SGpsRawSample& s, uint32_t v) { gps_fields::Set(s, 52, v); }
