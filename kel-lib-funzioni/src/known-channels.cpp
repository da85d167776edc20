/*
 * Holds the constant tables of known channels, looks rows up by measure code or identifier, builds
 * a short display name for a code and hashes channel descriptors. Both channel lookups walk the
 * six tables in one fixed order and take the first match, so the place of a row decides which of
 * several equal entries is seen. The short name starts from the same lookup and falls back on the
 * fields of the code. The identifier list stands apart and has its own two searches.
 */
#include "kel-lib-funzioni/src/known-channels.h"

#include <cstring>
#include <iterator>
#include <string_view>

namespace
{

// Names written into 32-character buffers keep at most 31 characters.
constexpr size_t kKnownNameLimit = 31;

// Closes each of the six channel tables. The searches compare it like any other row, so a lookup
// of kFidChannelTableEnd yields a row and not null, and a caller that loops over a table has to
// expect it.
constexpr SKnownChannel kEndRow = {kFidChannelTableEnd, "", 1.0f, -1, 1.0f, "", "", "", 41};

// Searched first, so these rows win over later ones with the same code or identifier. BRAKE_PRESS
// stands here with 0x20e and in the last table with 0x1820e: a search by identifier gives the
// 0x20e row, while a search by code finds either.
constexpr SKnownChannel kStandardChannelTable[] = {
    {0xf, "rpm", 1.0f, 0x0001, 1.0f, "rpm", "Engine RPM", "RPM_MOTORE", 0},             // RPM
    {0x10, "km/h", 10.0f, 0x0002, 1.0f, "Spd", "Speed", "REF_SPEED", 6},                // SPEED
    {0x61f, "#", 1.0f, 0x0003, 1.0f, "Gear", "Gear", "GEAR", 11},                       // GEAR, GEAR
    {0x1091, "C", 10.0f, 0x0004, 1.0f, "WatT", "Water Temp", "WATER_TEMP", 6},          // TEMPERATURE, WATER
    {0x30011, "C", 10.0f, 0x0005, 1.0f, "HeaT", "Head Temp", "HEAD_TEMP", 6},           // TEMPERATURE, ENGINE
    {0x40091, "C", 10.0f, 0x0006, 1.0f, "ExhT", "Exhaust Temp", "EXHAUST_TEMP", 6},     // TEMPERATURE, AIR, EXHAUST
    {0xb91, "C", 10.0f, 0x0007, 1.0f, "OilT", "Oil Temp", "OIL_TEMP", 6},               // TEMPERATURE, OIL
    {0xb8e, "bar", 100.0f, 0x0008, 1.0f, "OilP", "Oil Press", "OIL_PRESS", 6},          // PRESSURE, OIL
    {0x20e, "bar", 100.0f, 0x0009, 1.0f, "BrkP", "Brake Press", "BRAKE_PRESS", 6},      // PRESSURE, BRAKE_FLUID
    {0xe81, "%", 1.0f, 0x000A, 1.0f, "ThPS", "Throttle Pos", "THROTTLE_POS", 0},        // PERCENT, THROTTLE_LOAD
    {0x281, "%", 1.0f, 0x000B, 1.0f, "BkPS", "Brake Pos", "BRAKE_POS", 0},              // PERCENT, BRAKE_LOAD
    {0x301, "%", 1.0f, 0x000C, 1.0f, "ClPS", "Clutch Pos", "CLUTCH_POS", 0},            // PERCENT, CLUTCH_ENGAGEMENT
    {0xd84, "deg", 1.0f, 0x000D, 1.0f, "StPS", "Steering Pos", "STEER_POS", 0},         // ANGLE, STEERING
    {0x4091e, "lambda", 100.0f, 0x000E, 1.0f, "Lbda", "Lambda", "LAMBDA", 6},           // LAMBDA, LAMBDA, EXHAUST
    {0x1183, "g", 100.0f, 0x000F, 1.0f, "LatG", "Lateral Accel", "LATERAL_ACCEL", 6},   // ACCELERATION, Y
    {0x1103, "g", 100.0f, 0x0010, 1.0f, "LonG", "Inline Accel", "LONG_ACCEL", 6},       // ACCELERATION, X
    {0x581, "%", 1.0f, 0x0011, 1.0f, "FueL", "Fuel Level", "FUEL_LEVEL", 0},            // PERCENT, FUEL
    {0x195, "V", 10.0f, 0x0012, 1000.0f, "Batt", "Battery Voltage", "BATTERY", 6},      // VOLTAGE, BATTERY
    {0x1203, "g", 100.0f, 0x0013, 1.0f, "VerG", "Vertical Accel", "VERTICAL_ACCEL", 6}, // ACCELERATION, Z
    kEndRow,
};

// The lap rows 0x98b, 0x992, 0x130b and 0x1312 stand here and again in the lap table with the same
// values. Lookups stop at these, so a change to one copy has to be made in the other, or lookups
// and the lap table would disagree.
constexpr SKnownChannel kExtChannelTable[] = {
    {0x68a07, "deg7", 1.0f, 0xE001, 1.0f, "Lat", "Latitude", "FV_EXT_LATITUDE", 21},   // COORDINATE, LATITUDE, VEHICLE
    {0x68a87, "deg7", 1.0f, 0xE002, 1.0f, "Lon", "Longitude", "FV_EXT_LONGITUDE", 21}, // COORDINATE, LONGITUDE, VEHICLE
    {0x68107, "m", 1000.0f, 0xE003, 1.0f, "Alt", "Altitude", "HEIGHT", 6},             // COORDINATE, ALTITUDE, VEHICLE
    {0x69214, "m/s", 100.0f, 0xE004, 3.6f, "VerV", "Vert Velocity", "VEL_VERT", 6},    // VELOCITY, Z, VEHICLE
    {0x68684, "deg", 100000.0f, 0xE005, 1.0f, "Hd", "Heading", "HEADING", 6},          // ANGLE, HEADING, VEHICLE
    {0x80012, "#", 1.0f, 0xE007, 1.0f, "Time", "Time", "FV_EXT_TIME", 0},              // TIME, EVENT_RUN
    {0x80019, "#", 1.0f, 0xE008, 1.0f, "Date", "Date", "FV_EXT_DATE", 0},              // DATE, EVENT_RUN
    {0x1150b, "#", 1.0f, 0xE009, 1.0f, "Mclk", "Master Clock", "FV_MASTER_CLK", 0}, // NUMBER, MASTER_CLOCK, KELDEVICE
    {0x11586, "#", 1.0f, 0xE00A, 1.0f, "Msta", "Master Status", "FV_MASTER_STATUS", 0}, // CODE, STATUS, KELDEVICE
    {0x1586, "#", 1.0f, 0xE00B, 1.0f, "Lsta", "Local Status", "FV_LOCAL_STATUS", 0},    // CODE, STATUS
    {0x68b08, "km", 100000.0f, 0xE00C, 1000.0f, "LOdo", "Logging Odometer", "ODO_DISTANCE",
     6}, // DISTANCE, LOGGING_ODOMETER, VEHICLE
    {0x69608, "km", 100000.0f, 0xE012, 1000.0f, "TOdo", "Total Odometer", "FV_EXT_ODOMETRO",
     6}, // DISTANCE, TOTAL_ODOMETER, VEHICLE
    {0x69688, "km", 100000.0f, 0xE013, 1000.0f, "ROdo", "Resettable Odo", "FV_EXT_RESETODO",
     6},                                                                       // DISTANCE, RESETTABLE_ODOMETER, VEHICLE
    {0xa940b, "#", 1.0f, 0xE00F, 1.0f, "NSat", "Sat Number", "FG_NUM_SAT", 0}, // NUMBER, SATELLITE, GPS
    {0x98008, "m", 1.0f, 0xE010, 1.0f, "LMLD", "LML Distance", "FV_EXT_LML_DIST", 0},    // DISTANCE, TRACK
    {0x1392, "cs", 1.0f, 0xE011, 10.0f, "Prdc", "Predictive", "FV_EXT_PREDICTIVE", 0},   // TIME, PREDICTIVE
    {0x98b, "#", 1.0f, 0xF002, 1.0f, "LapN", "Lap Number", "LAP_NUM", 0},                // NUMBER, LAP
    {0x992, "cs", 1.0f, 0xF000, 10.0f, "LapT", "Lap Time", "LAP_TIME", 0},               // TIME, LAP
    {0x130b, "#", 1.0f, 0xF004, 1.0f, "BLpN", "Best Lap Number", "BEST_LAP_NUM", 0},     // NUMBER, BEST_LAP
    {0x1312, "cs", 1.0f, 0xF005, 10.0f, "BLpT", "Best Lap Time", "BEST_LAP_TIME", 0},    // TIME, BEST_LAP
    {0x1012, "cs", 0.01f, 0xB00F, 10.0f, "VRcT", "Video Rec Time", "VIDEO_REC_TIME", 6}, // TIME, VIDEORECORDING
    {0x1712, "#", 1.0f, -1, 1.0f, "RolT", "Rolling Time", "FG_RUNNING_LAP_TIME", 6},     // TIME, RUNNING_LAP
    kEndRow,
};

// The ECU and ECU_GPS rows are the plain lap codes plus 0x28000 or 0xb8000, as in 0x992 + 0x28000
// = 0x28992. They repeat the names and logger code of the plain row, so a lap time is named LapT
// whatever its source. An identifier search for LAP_TIME still returns 0x992, from the table
// before.
constexpr SKnownChannel kLapChannelTable[] = {
    {0x992, "cs", 1.0f, 0xF000, 10.0f, "LapT", "Lap Time", "LAP_TIME", 0},             // TIME, LAP
    {0x98b, "#", 1.0f, 0xF002, 1.0f, "LapN", "Lap Number", "LAP_NUM", 0},              // NUMBER, LAP
    {0x130b, "#", 1.0f, 0xF004, 1.0f, "BLpN", "Best Lap Number", "BEST_LAP_NUM", 0},   // NUMBER, BEST_LAP
    {0x1312, "cs", 1.0f, 0xF005, 10.0f, "BLpT", "Best Lap Time", "BEST_LAP_TIME", 0},  // TIME, BEST_LAP
    {0x2112, "cs", 1.0f, 0xF000, 10.0f, "LapT", "Lap Time", "LAP_TIME", 0},            // TIME, LAP_CAN
    {0x28992, "cs", 1.0f, 0xF000, 10.0f, "LapT", "Lap Time", "LAP_TIME", 0},           // TIME, LAP, ECU
    {0xb8992, "cs", 1.0f, 0xF000, 10.0f, "LapT", "Lap Time", "LAP_TIME", 0},           // TIME, LAP, ECU_GPS
    {0x210b, "#", 1.0f, 0xF002, 1.0f, "LapN", "Lap Number", "LAP_NUM", 0},             // NUMBER, LAP_CAN
    {0x2898b, "#", 1.0f, 0xF002, 1.0f, "LapN", "Lap Number", "LAP_NUM", 0},            // NUMBER, LAP, ECU
    {0xb898b, "#", 1.0f, 0xF002, 1.0f, "LapN", "Lap Number", "LAP_NUM", 0},            // NUMBER, LAP, ECU_GPS
    {0x2930b, "#", 1.0f, 0xF004, 1.0f, "BLpN", "Best Lap Number", "BEST_LAP_NUM", 0},  // NUMBER, BEST_LAP, ECU
    {0xb930b, "#", 1.0f, 0xF004, 1.0f, "BLpN", "Best Lap Number", "BEST_LAP_NUM", 0},  // NUMBER, BEST_LAP, ECU_GPS
    {0x29312, "cs", 1.0f, 0xF005, 10.0f, "BLpT", "Best Lap Time", "BEST_LAP_TIME", 0}, // TIME, BEST_LAP, ECU
    {0xb9312, "cs", 1.0f, 0xF005, 10.0f, "BLpT", "Best Lap Time", "BEST_LAP_TIME", 0}, // TIME, BEST_LAP, ECU_GPS
    kEndRow,
};

// Four codes share the identifier SYS_TIME_UNIX and logger code 0xA000; a search by identifier
// returns the first, 0xba512. Moving a row up would change the measure code that callers get for
// that text.
constexpr SKnownChannel kSystemTimeChannelTable[] = {
    {0xba512, "s", 1.0f, 0xA000, 1.0f, "SysT", "System Time (Unix)", "SYS_TIME_UNIX", 0}, // TIME, SYSTEM_TIME, ECU_GPS
    {0xba519, "Date", 1.0f, 0xA001, 1.0f, "Date", "Date (UTC)", "DATE_UTC", 0},           // DATE, SYSTEM_TIME, ECU_GPS
    {0xba527, "hhmmss", 1.0f, 0xA002, 1.0f, "Hour", "Hour (UTC)", "HOUR_UTC", 0},         // HOUR, SYSTEM_TIME, ECU_GPS
    {0xb9512, "s", 1.0f, 0xA000, 1.0f, "SysT", "System Time (Unix)", "SYS_TIME_UNIX", 0}, // TIME, MASTER_CLOCK, ECU_GPS
    {0x2950b, "s", 1.0f, 0xA000, 1.0f, "SysT", "System Time (Unix)", "SYS_TIME_UNIX", 0}, // NUMBER, MASTER_CLOCK, ECU
    {0xb950b, "s", 1.0f, 0xA000, 1.0f, "SysT", "System Time (Unix)", "SYS_TIME_UNIX",
     0}, // NUMBER, MASTER_CLOCK, ECU_GPS
    kEndRow,
};

// 0xb950b, 0xb9512 and 0xba512 also stand in the system time table, which is searched earlier, so
// a lookup by code gives their SysT rows and not the Mclk rows here. The identifier Master_Clock
// does lead here, to 0xb9512; it is in mixed case and has to be matched exactly.
constexpr SKnownChannel kPositionChannelTable[] = {
    {0x68a07, "deg7", 1.0f, 0xE001, 1.0f, "Lat", "Latitude", "FV_EXT_LATITUDE", 21},   // COORDINATE, LATITUDE, VEHICLE
    {0x68a87, "deg7", 1.0f, 0xE002, 1.0f, "Lon", "Longitude", "FV_EXT_LONGITUDE", 21}, // COORDINATE, LONGITUDE, VEHICLE
    {0x68107, "m", 1000.0f, 0xE003, 1.0f, "Alt", "Altitude", "HEIGHT", 6},             // COORDINATE, ALTITUDE, VEHICLE
    {0x1150b, "#", 1.0f, 0xE009, 1.0f, "Mclk", "Master Clock", "FV_MASTER_CLK", 0},  // NUMBER, MASTER_CLOCK, KELDEVICE
    {0xa940b, "#", 1.0f, 0xE00F, 1.0f, "NSat", "Sat Number", "FG_NUM_SAT", 0},       // NUMBER, SATELLITE, GPS
    {0x28a07, "deg7", 1.0f, 0xE001, 1.0f, "Lat", "Latitude", "FV_EXT_LATITUDE", 21}, // COORDINATE, LATITUDE, ECU
    {0xb8a07, "deg7", 1.0f, 0xE001, 1.0f, "Lat", "Latitude", "FV_EXT_LATITUDE", 21}, // COORDINATE, LATITUDE, ECU_GPS
    {0xa8a07, "deg7", 1.0f, 0xE001, 1.0f, "Lat", "Latitude", "FV_EXT_LATITUDE", 21}, // COORDINATE, LATITUDE, GPS
    {0x28a87, "deg7", 1.0f, 0xE002, 1.0f, "Lon", "Longitude", "FV_EXT_LONGITUDE", 21}, // COORDINATE, LONGITUDE, ECU
    {0xb8a87, "deg7", 1.0f, 0xE002, 1.0f, "Lon", "Longitude", "FV_EXT_LONGITUDE", 21}, // COORDINATE, LONGITUDE, ECU_GPS
    {0xa8a87, "deg7", 1.0f, 0xE002, 1.0f, "Lon", "Longitude", "FV_EXT_LONGITUDE", 21}, // COORDINATE, LONGITUDE, GPS
    {0x28107, "m", 1000.0f, 0xE003, 1.0f, "Alt", "Altitude", "HEIGHT", 6},             // COORDINATE, ALTITUDE, ECU
    {0xb8107, "m", 1000.0f, 0xE003, 1.0f, "Alt", "Altitude", "HEIGHT", 6},             // COORDINATE, ALTITUDE, ECU_GPS
    {0xa8107, "m", 1000.0f, 0xE003, 1.0f, "Alt", "Altitude", "HEIGHT", 6},             // COORDINATE, ALTITUDE, GPS
    {0xb950b, "#", 1.0f, 0xE009, 1.0f, "Mclk", "Master Clock", "FV_MASTER_CLK", 0},    // NUMBER, MASTER_CLOCK, ECU_GPS
    {0xb9512, "s", 1.0f, 0xE009, 1.0f, "Mclk", "Master Clock", "Master_Clock", 0},     // TIME, MASTER_CLOCK, ECU_GPS
    {0xba512, "s", 1.0f, 0xE009, 1.0f, "Mclk", "Master Clock", "Master_Clock", 0},     // TIME, SYSTEM_TIME, ECU_GPS
    {0x2940b, "#", 1.0f, 0xE00F, 1.0f, "NSat", "Sat Number", "FG_NUM_SAT", 0},         // NUMBER, SATELLITE, ECU
    {0xb940b, "#", 1.0f, 0xE00F, 1.0f, "NSat", "Sat Number", "FG_NUM_SAT", 0},         // NUMBER, SATELLITE, ECU_GPS
    kEndRow,
};

// Mostly further codes for channels already listed. The 0xe81 row equals the one in the standard
// table, so no lookup returns this copy; the other codes before the end row stand in no earlier
// table and are found here.
constexpr SKnownChannel kMiscChannelTable[] = {
    {0x1608, "km", 1.0f, -1, 1.0f, "Odo", "total", "ODO_DIST_TOTAL", 3},              // DISTANCE, TOTAL_ODOMETER
    {0x1688, "km", 1.0f, -1, 1.0f, "OdoN", "trip", "ODO_DIST_PARTIAL", 6},            // DISTANCE, RESETTABLE_ODOMETER
    {0x606, "#", 1.0f, 0x0003, 1.0f, "ClGr", "Calculated Gear", "CALC GEAR", 15},     // CODE, GEAR
    {0xc0061f, "#", 1.0f, 0x0003, 1.0f, "ClGr", "Calculated Gear", "CALC GEAR2", 15}, // GEAR, GEAR, number 1
    {0x1820e, "bar", 100.0f, 0x0009, 1.0f, "BrkP", "Brake Press", "BRAKE_PRESS", 6},  // PRESSURE, BRAKE_FLUID, BRAKE
    {0x91, "C", 10.0f, 0x0006, 1.0f, "ExhT", "Exhaust Temp", "EXHAUST_TEMP", 6},      // TEMPERATURE, AIR
    {0xe81, "%", 1.0f, 0x000A, 1.0f, "ThPS", "Throttle Pos", "THROTTLE_POS", 0},      // PERCENT, THROTTLE_LOAD
    {0x18281, "%", 1.0f, 0x000B, 1.0f, "BkPS", "Brake Pos", "BRAKE_POS", 0},          // PERCENT, BRAKE_LOAD, BRAKE
    {0x20301, "%", 1.0f, 0x000C, 1.0f, "ClPS", "Clutch Pos", "CLUTCH_POS", 0},    // PERCENT, CLUTCH_ENGAGEMENT, CLUTCH
    {0x49e, "lambda", 100.0f, 0x000E, 1.0f, "Lbda", "Lambda", "LAMBDA", 6},       // LAMBDA, ENGINE_OUTPUT
    {0x50d84, "deg", 1.0f, 0x000D, 1.0f, "StPS", "Steering Pos", "STEER_POS", 0}, // ANGLE, STEERING, STEERING
    {0x91e, "lambda", 100.0f, 0x000E, 1.0f, "Lbda", "Lambda", "LAMBDA", 6},       // LAMBDA, LAMBDA
    {0x4001e, "lambda", 100.0f, 0x000E, 1.0f, "Lbda", "Lambda", "LAMBDA", 6},     // LAMBDA, EXHAUST
    {0xc4001e, "lambda", 100.0f, 0x000E, 1.0f, "Lbda", "Lambda", "LAMBDA", 6},    // LAMBDA, EXHAUST, number 1
    kEndRow,
};

// These texts map to a measure code alone, without unit or scaling. Before the end row, only
// 0x1712 (Rolling Time) is also the code of a known channel, with the same identifier in both
// places.
constexpr SChannelIdentifier kChannelIdentifierTable[] = {
    {"Gear Box Temp", "FG_GEAR_BOX_TEMP", 0x48611},
    {"Admission Pedal", "FG_ADMISSION_PPS", 0x8c01},
    {"Admission AirTmp", "FG_ADMISSION_AIR_TEMP", 0x8091},
    {"Turbo Pressure", "FG_EXHAUST_TURBO_PRESS", 0x808e},
    {"Fuel Eng Press", "FG_ENGINE_FUEL_PRESS", 0x3058e},
    {"Fuel Adm Press", "FG_ADMISSION_FUEL_PRESS", 0x858e},
    {"Speed Wheel RL", "REF_SPEED_RL", 0x3070010},
    {"Speed Wheel RR", "REF_SPEED_RR", 0x2870010},
    {"Speed Wheel FL", "REF_SPEED_FL", 0x5070010},
    {"Speed Wheel FR", "REF_SPEED_FR", 0x4870010},
    {"Brake Balance", "BRAKE_BALANCE", 0x318281},
    {"Brake Press Fr", "BRAKE_PRESS_FRONT", 0x400020e},
    {"Brake Press Rr", "BRAKE_PRESS_REAR", 0x200020e},
    {"Gear Tip Up", "GEAR_PEDAL_SHIFT_UP", 0x1004860b},
    {"Gear Tip Down", "GEAR_PEDAL_SHIFT_DOWN", 0x804860b},
    {"Diff Map", "DIFFERENTIAL_MAP", 0x6000b},
    {"Gear Lever Pos", "GEAR_LEVER_POS", 0x60b},
    {"Rolling Time", "FG_RUNNING_LAP_TIME", 0x1712},
    {"DSG", "DSG", 0xc00606},
    {"Wheel drive", "WHEEL_DRIVE", 0x4b1886},
    {"", "", kFidChannelTableEnd},
};
// The row counts, end row included, are fixed: the searches walk exactly that many rows.
static_assert(std::size(kStandardChannelTable) == 20);
// A row added or removed stops the build until its count here is changed to match.
static_assert(std::size(kExtChannelTable) == 23);
static_assert(std::size(kLapChannelTable) == 15);
static_assert(std::size(kSystemTimeChannelTable) == 7);
static_assert(std::size(kPositionChannelTable) == 20);
static_assert(std::size(kMiscChannelTable) == 15);
static_assert(std::size(kChannelIdentifierTable) == 21);

// The channel lookups see only the tables listed here. Placing the position table before the
// system time table would turn 0xb9512 from SysT with code 0xA000 into Mclk with code 0xE009.
constexpr std::span<const SKnownChannel> kSearchOrder[] = {
    kStandardChannelTable,   kExtChannelTable,      kLapChannelTable,
    kSystemTimeChannelTable, kPositionChannelTable, kMiscChannelTable,
};

// Adds text at length and moves length on, so repeated calls build one string. Text past the limit
// is cut: with length 29, Temp adds only Te. The terminator then goes to index 31 at most, which
// is why the buffer needs 32 bytes.
void Append(char* buffer, size_t& length, const char* text)
{
    for (; *text != '\0' && length < kKnownNameLimit; ++text)
        buffer[length++] = *text;
    buffer[length] = '\0';
}

// Adds up the bytes of the record as it lies in memory, so unused bytes count too and have to be
// set alike for equal channels to hash alike. The order of the bytes makes no difference. A null
// pointer gives 0, the same as a record of zero bytes.
uint32_t SumHash(const SChannelDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(descriptor);
    uint32_t sum = 0;
    for (size_t i = 0; i < sizeof(SChannelDescriptor); ++i)
        sum += bytes[i];
    // 112 bytes of at most 255 sum to no more than 28560, so only the product wraps: a sum of 2
    // gives 1013904226.
    return sum * kDescriptorHashMultiplier;
}

uint32_t ScaleHash(uint32_t h, const SHashScaling* scaling)
{
    if (scaling == nullptr)
        return h;
    // Unsigned arithmetic lets addend be smaller than subtrahend: 0 - 5 + 7 wraps down, then back
    // up to 2. A total that is itself below zero stays a huge number, and the division works on
    // that.
    uint32_t x = scaling->addend - scaling->subtrahend + h;
    if (scaling->divisor != 0)
        x /= scaling->divisor;
    // With base 100, factors 2 and 3, divisor 10, addend 25, subtrahend 5 and h 7, x is 27, then 2
    // after the integer division, and the result is 100 + 2 x 3 x 2 = 112.
    return scaling->base + x * scaling->factor2 * scaling->factor1;
}

} // namespace

std::span<const SKnownChannel> GetStandardChannelTable() { return kStandardChannelTable; }
std::span<const SKnownChannel> GetExtChannelTable() { return kExtChannelTable; }
std::span<const SKnownChannel> GetLapChannelTable() { return kLapChannelTable; }
std::span<const SKnownChannel> GetSystemTimeChannelTable() { return kSystemTimeChannelTable; }
std::span<const SKnownChannel> GetPositionChannelTable() { return kPositionChannelTable; }
std::span<const SKnownChannel> GetMiscChannelTable() { return kMiscChannelTable; }
std::span<const SChannelIdentifier> GetChannelIdentifierTable() { return kChannelIdentifierTable; }

// The pointer leads into a static table, so callers may keep it but must not free it.
const SKnownChannel* FindKnownChannel(FID code)
{
    for (const auto& table : kSearchOrder)
    {
        for (const SKnownChannel& row : table)
        {
            if (row.fid == code)
                return &row;
        }
    }
    return nullptr;
}

const SKnownChannel* FindKnownChannelByIdentifier(const char* identifier)
{
    if (identifier == nullptr)
        return nullptr;
    for (const auto& table : kSearchOrder)
    {
        for (const SKnownChannel& row : table)
        {
            if (std::strcmp(row.identifier, identifier) == 0)
                return &row;
        }
    }
    return nullptr;
}

// Zero can stand for not found because no row before the end row has code 0.
FID FindChannelIdentifierFid(const char* identifier)
{
    if (identifier == nullptr)
        return 0;
    for (const SChannelIdentifier& row : kChannelIdentifierTable)
    {
        // The list ends at a code with the end-row phi and object 102. The test comes before the
        // comparison, so such a row is never returned as a match.
        if (FidPhi(row.fid) == kFidPhiEndRow && FidObj(row.fid) == 102)
            break;
        if (std::strcmp(row.identifier, identifier) == 0)
            return row.fid;
    }
    return 0;
}

const char* FindChannelIdentifierName(FID code)
{
    for (const SChannelIdentifier& row : kChannelIdentifierTable)
    {
        if (FidPhi(row.fid) == kFidPhiEndRow && FidObj(row.fid) == 102)
            break;
        if (row.fid == code)
            return row.longName;
    }
    return nullptr;
}

// A row found in the known tables decides the whole name, as WatT for 0x1091. Otherwise texts are
// joined in a fixed order: phi, then the object or the package fields, then in/out, then either
// the number or the left/right, front/rear and up/down texts. Different codes can end in the same
// name once the 31 characters are used up, so the result does not identify a code.
void GetKnownChannelShortName(FID code, char* buffer)
{
    if (buffer == nullptr)
        return;
    // Clears all 32 bytes, so the buffer holds an empty string even if nothing is appended, and no
    // old characters stay behind the name.
    std::memset(buffer, 0, kKnownNameLimit + 1);
    size_t length = 0;
    if (const SKnownChannel* row = FindKnownChannel(code))
    {
        Append(buffer, length, row->shortName);
        return;
    }
    const uint32_t phi = FidPhi(code);
    // A phi beyond the text table adds nothing, and the remaining fields are still tried.
    if (phi < std::size(kFidPhiEnumerators))
        Append(buffer, length, kFidPhiEnumerators[phi].text);
    // A package code is named by its details and position, and its object text is left out.
    if (phi == FID_PHI_PACKAGE)
    {
        if (FidDettagli(code) < std::size(kFidDettagliEnumerators))
            Append(buffer, length, kFidDettagliEnumerators[FidDettagli(code)].text);
        if (FidSpec(code) < std::size(kFidPosEnumerators))
            Append(buffer, length, kFidPosEnumerators[FidSpec(code)].text);
    }
    else if (FidObj(code) < std::size(kFidObjEnumerators))
    {
        Append(buffer, length, kFidObjEnumerators[FidObj(code)].text);
    }
    Append(buffer, length, kFidInOutEnumerators[FidInOut(code)].text);
    if (FidIsNumbered(code))
    {
        char number[4];
        const unsigned n = FidNumber(code);
        // No leading zero is written: 7 gives the single digit 7, and 12 gives 1 and then 2. Two
        // places serve n up to 99; a wider number field would need more digits and a larger array.
        number[0] = n >= 10 ? static_cast<char>('0' + n / 10) : static_cast<char>('0' + n);
        number[1] = n >= 10 ? static_cast<char>('0' + n % 10) : '\0';
        number[2] = '\0';
        Append(buffer, length, number);
    }
    else
    {
        Append(buffer, length, kFidLeftRightEnumerators[FidLeftRight(code)].text);
        Append(buffer, length, kFidFrontRearEnumerators[FidFrontRear(code)].text);
        Append(buffer, length, kFidUpDownEnumerators[FidUpDown(code)].text);
    }
}

uint32_t HashChannelDescriptor(const SChannelDescriptor* descriptor, const SHashScaling* scaling)
{
    // A null descriptor counts as hash 0 and is still scaled.
    return ScaleHash(SumHash(descriptor), scaling);
}

uint32_t HashListedDescriptor(const SChannelDescriptor* list, uint64_t count, uint64_t index,
                              const SHashScaling* scaling)
{
    // The null and range tests come before list + index is formed, so no element outside the list
    // is read. Without scaling, an index equal to count gives 0.
    return ScaleHash(list != nullptr && index < count ? SumHash(list + index) : 0, scaling);
}
