#pragma once
// The fields of the raw navigation records beyond those the geodesy code names, read and written
// at their byte offsets (little-endian records, little-endian host).
#include "kel-lib-funzioni/src/gps-sample.h"

#include <cstdint>
#include <cstring>

namespace gps_fields
{
template <class V, class R>
V Get(const R& record, size_t offset)
{
    V v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&record) + offset, sizeof v);
    return v;
}
template <class V, class R>
void Set(R& record, size_t offset, V v)
{
    std::memcpy(reinterpret_cast<unsigned char*>(&record) + offset, &v, sizeof v);
}
} // namespace gps_fields

// SGpsRawSample: ITOW (ms) at 4, week at 12, fix flags at 15, position dilution of precision at 48,
// reserved byte at 50, firmware diagnostic word at 52.
inline uint32_t GpsItow(const SGpsRawSample& s) { return gps_fields::Get<uint32_t>(s, 4); }
inline void SetGpsItow(SGpsRawSample& s, uint32_t v) { gps_fields::Set(s, 4, v); }
inline int16_t GpsWeek(const SGpsRawSample& s) { return gps_fields::Get<int16_t>(s, 12); }
inline void SetGpsWeek(SGpsRawSample& s, int16_t v) { gps_fields::Set(s, 12, v); }
inline uint8_t GpsFixFlags(const SGpsRawSample& s) { return gps_fields::Get<uint8_t>(s, 15); }
inline void SetGpsFixFlags(SGpsRawSample& s, uint8_t v) { gps_fields::Set(s, 15, v); }
inline uint16_t GpsPdop(const SGpsRawSample& s) { return gps_fields::Get<uint16_t>(s, 48); }
inline void SetGpsPdop(SGpsRawSample& s, uint16_t v) { gps_fields::Set(s, 48, v); }
inline uint8_t GpsReserved(const SGpsRawSample& s) { return gps_fields::Get<uint8_t>(s, 50); }
inline void SetGpsReserved(SGpsRawSample& s, uint8_t v) { gps_fields::Set(s, 50, v); }
inline uint32_t GpsDiagnostic(const SGpsRawSample& s) { return gps_fields::Get<uint32_t>(s, 52); }
inline void SetGpsDiagnostic(SGpsRawSample& s, uint32_t v) { gps_fields::Set(s, 52, v); }

// SGpsRawSampleDouble: ITOW at 4, week at 12, fix flags at 15.
inline uint32_t GpsItow(const SGpsRawSampleDouble& s) { return gps_fields::Get<uint32_t>(s, 4); }
inline void SetGpsItow(SGpsRawSampleDouble& s, uint32_t v) { gps_fields::Set(s, 4, v); }
inline int16_t GpsWeek(const SGpsRawSampleDouble& s) { return gps_fields::Get<int16_t>(s, 12); }
inline void SetGpsWeek(SGpsRawSampleDouble& s, int16_t v) { gps_fields::Set(s, 12, v); }
inline uint8_t GpsFixFlags(const SGpsRawSampleDouble& s) { return gps_fields::Get<uint8_t>(s, 15); }
inline void SetGpsFixFlags(SGpsRawSampleDouble& s, uint8_t v) { gps_fields::Set(s, 15, v); }
