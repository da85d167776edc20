#pragma once
// A sensor database and converter over a units manager of its own (its profile in a temporary
// folder), with the user's unit systems chosen per test.
#include "kel-lib-streams-db/src/formats/plm/sensors/DBSensori.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"
#include "kel-lib-utils/src/units/UnitProfile/UnitProfile.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"
#include "kel-lib-utils/src/units/tests/units-test-support.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace plmtest
{
struct Sensors
{
    Sensors() : profile(*tree.folders), units(profile), sensori(&units, &database) {}
    // Metric (0) or imperial (1) for each system.
    void Systems(int distance, int speed, int temperature, int pressure)
    {
        units.SetDistanceSystem(distance);
        units.SetSpeedSystem(speed);
        units.SetTemperatureSystem(temperature);
        units.SetPressureSystem(pressure);
    }

    unitstest::Tree tree;
    CUnitProfile profile;
    CUserUnitsOfMeasureMgr units;
    CDBSensori database;
    CSensori sensori;
};

using Field = std::array<uint8_t, kSensorFieldSize>;

// The text form: code (4 characters), decimals (1), unit (up to 3; none when empty).
inline Field TextField(const char* code, const char* decimals, const char* unit = "")
{
    Field f{};
    f[0] = 9;
    std::memcpy(&f[1], code, std::min<size_t>(std::strlen(code), 4));
    std::memcpy(&f[5], decimals, std::min<size_t>(std::strlen(decimals), 1));
    std::memcpy(&f[6], unit, std::min<size_t>(std::strlen(unit), 3));
    return f;
}

// The binary form: 12-bit code, 4-bit decimals, unit byte.
inline Field BinaryField(uint32_t code, uint32_t decimals, uint8_t unit = 0)
{
    Field f{};
    f[0] = 11;
    const uint32_t word = (code & 0xFFFu) | (decimals & 0xFu) << 12;
    f[1] = static_cast<uint8_t>(word);
    f[2] = static_cast<uint8_t>(word >> 8);
    f[9] = unit;
    return f;
}

// A field that does not decode: its bytes are a unit text.
inline Field TextBytes(const std::string& text)
{
    Field f{};
    std::memcpy(f.data(), text.data(), std::min(text.size(), f.size()));
    return f;
}
} // namespace plmtest
