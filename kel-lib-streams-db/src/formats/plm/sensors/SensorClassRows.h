#pragma once
// Lookups in the sensor-class table of the physical-to-raw conversion, and a byte reversal of
// 24-bit values.
#include <cstdint>

#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"

// The first row of the sensor id, else the row of sensor 70 (null only without one).
const SPhysToRawRow* SensorClassRowOf(int16_t sensorId);
// As SensorClassRowOf, after rewriting the ids 54 to 82 and 56 to 84 in the argument.
const SPhysToRawRow* FindSensorClassRow(int16_t& sensorId);

// Bytes 3, 2 and 1 of the value as bytes 0, 1 and 2 of the result; byte 0 is dropped.
constexpr uint32_t ReverseHighBytes24(uint32_t value)
{
    return ((value >> 24) & 0xFFu) | (((value >> 16) & 0xFFu) << 8) | (((value >> 8) & 0xFFu) << 16);
}
