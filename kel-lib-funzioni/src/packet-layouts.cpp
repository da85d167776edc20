// The packet layout tables: for every packet layout (DETTAGLI) and variant (SPEC), the values
// inside one packet with their measure code, byte offset, data type and own routines.
#include <iterator>

#include "kel-lib-funzioni/src/sample-decoders.h"

namespace
{

constexpr SPacketField kEndField = {
    kFidChannelTableEnd, 0, kSampleFormatPacketField, nullptr, nullptr, nullptr, "", ""};

// The GPS offsets are those of the receiver's navigation messages: the NAV-SOL payload starts 4
// bytes into the SPEC 0 packet and is the whole SPEC 1 packet; the NAV-PVT payload starts 8 bytes
// into the SPEC 2 packet.

// Lap packet, SPEC 0 and 2 (FID_SPEC_LAPTIME_KEL2G, FID_SPEC_LAPTIME_KEL2Gv2).
constexpr SPacketField kLapLayout2G[] = {
    {0x190b, 0, 5, nullptr, nullptr, nullptr, "nRun", "Run Number"},     // NUMBER, SESSION
    {0x178b, 1, 5, nullptr, nullptr, nullptr, "nSpl", "Split Number"},   // NUMBER, SPLIT
    {0x98b, 2, 4, nullptr, nullptr, nullptr, "LAP", "LAP"},              // NUMBER, LAP
    {0x992, 4, 12, nullptr, nullptr, nullptr, "LapT", "Lap Time"},       // TIME, LAP
    {0x1792, 8, 12, nullptr, nullptr, nullptr, "SplT", "Split Time"},    // TIME, SPLIT
    {0x1312, 12, 12, nullptr, nullptr, nullptr, "", ""},                 // TIME, BEST_LAP
    {0x1712, 16, 12, nullptr, nullptr, nullptr, "RunT", "Rolling Time"}, // TIME, RUNNING_LAP
    {0x2192, 16, 12, nullptr, nullptr, nullptr, "RTR", "Roll Sess T"},   // TIME, RUNNING_SESSION
    {0x0, 20, 12, nullptr, nullptr, nullptr, "", ""},                    // UNDEFINED
    {0x986, 24, 5, nullptr, nullptr, nullptr, "", ""},                   // CODE, LAP
    {0x1786, 24, 5, nullptr, nullptr, nullptr, "", ""},                  // CODE, SPLIT
    {0x1306, 24, 41, DecodeFlagAt2, nullptr, nullptr, "", ""},           // CODE, BEST_LAP
    {0x1806, 24, 41, DecodeBit17, nullptr, nullptr, "", ""},             // CODE, BEST_SPLIT
    kEndField,
};

// Lap packet, SPEC 1 (FID_SPEC_LAPTIME_KEL1G).
constexpr SPacketField kLapLayout1G[] = {
    {0x992, 0, 12, nullptr, nullptr, nullptr, "", ""},          // TIME, LAP
    {0x1792, 0, 12, nullptr, nullptr, nullptr, "", ""},         // TIME, SPLIT
    {0x98b, 4, 41, DecodeLow12Bits, nullptr, nullptr, "", ""},  // NUMBER, LAP
    {0x178b, 4, 41, DecodeHigh4Bits, nullptr, nullptr, "", ""}, // NUMBER, SPLIT
    {0x190b, 6, 5, nullptr, nullptr, nullptr, "", ""},          // NUMBER, SESSION
    {0x986, 7, 5, nullptr, nullptr, nullptr, "", ""},           // CODE, LAP
    {0x1786, 7, 5, nullptr, nullptr, nullptr, "", ""},          // CODE, SPLIT
    kEndField,
};

// Lap packet, SPEC 3 (FID_SPEC_LAPTIME_KEL2Gv3).
constexpr SPacketField kLapLayout2Gv3[] = {
    {0x190b, 0, 5, nullptr, nullptr, nullptr, "nRun", "Run Number"},        // NUMBER, SESSION
    {0x178b, 1, 5, nullptr, nullptr, nullptr, "nSpl", "Split Number"},      // NUMBER, SPLIT
    {0x98b, 2, 4, nullptr, nullptr, nullptr, "LAP", "LAP"},                 // NUMBER, LAP
    {0x992, 4, 12, nullptr, nullptr, FormatTimeAt0, "LapT", "Lap Time"},    // TIME, LAP
    {0x1792, 8, 12, nullptr, nullptr, FormatTimeAt0, "SplT", "Split Time"}, // TIME, SPLIT
    {0x986, 24, 5, nullptr, nullptr, nullptr, "", ""},                      // CODE, LAP
    {0x1786, 24, 5, nullptr, nullptr, nullptr, "", ""},                     // CODE, SPLIT
    {0x1306, 24, 41, DecodeFlagAt2, nullptr, nullptr, "", ""},              // CODE, BEST_LAP
    {0x1806, 24, 41, DecodeBit17, nullptr, nullptr, "", ""},                // CODE, BEST_SPLIT
    kEndField,
};

// GPS packet, SPEC 0 (FID_SPEC_GPS_KELNAVSOL; the packet is an SGpsRawSample).
constexpr SPacketField kGpsLayout0[] = {
    {0xa9512, 0, 3, nullptr, nullptr, nullptr, "", ""},                                      // TIME, MASTER_CLOCK, GPS
    {0xa9986, 14, 5, nullptr, nullptr, nullptr, "", ""},                                     // CODE, ACCURACY, GPS
    {0xa998c, 0, 41, DecodeNavSolPosAccuracy, nullptr, nullptr, "PAccu", "GPS PosAccuracy"}, // POSITION, ACCURACY, GPS
    {0xa9994, 0, 41, DecodeNavSolSpeedAccuracy, nullptr, nullptr, "SAccu",
     "GPS SpdAccuracy"},                                                                  // VELOCITY, ACCURACY, GPS
    {0xa940b, 51, 5, nullptr, nullptr, nullptr, "nSV", "Sats Number"},                    // NUMBER, SATELLITE, GPS
    {0xa8010, 0, 41, DecodeNavSolSpeed, nullptr, nullptr, "Spd", "GPS Speed"},            // SPEED, GPS
    {0xa8a07, 0, 41, DecodeEcefLatitude, nullptr, FormatEcefLatitude, "Lat", "Latitude"}, // COORDINATE, LATITUDE, GPS
    {0xa8a87, 0, 41, DecodeEcefLongitude, nullptr, FormatEcefLongitude, "Lon",
     "Longitude"},                                                                    // COORDINATE, LONGITUDE, GPS
    {0xa8107, 0, 41, DecodeEcefHeight, nullptr, FormatEcefHeight, "Alt", "Altitude"}, // COORDINATE, ALTITUDE, GPS
    kEndField,
};

// GPS packet, SPEC 1 (FID_SPEC_GPS_UBXNAVSOL; the packet is a 52-byte receiver navigation solution).
constexpr SPacketField kGpsLayout1[] = {
    {0xa9986, 10, 5, nullptr, nullptr, nullptr, "", ""}, // CODE, ACCURACY, GPS
    // The receiver gives the accuracies in cm and cm/s; their unit rows are based on mm and m/s.
    {0xa998c, 24, 3, DecodeReceiverPosAccuracy, nullptr, FormatFloatSample, "", ""},   // POSITION, ACCURACY, GPS
    {0xa9994, 40, 3, DecodeReceiverSpeedAccuracy, nullptr, FormatFloatSample, "", ""}, // VELOCITY, ACCURACY, GPS
    {0xa940b, 47, 5, nullptr, nullptr, nullptr, "", ""},                               // NUMBER, SATELLITE, GPS
    {0xa8010, 0, 41, DecodeEcefSpeed, nullptr, nullptr, "", ""},                       // SPEED, GPS
    kEndField,
};

// GPS packet, SPEC 2 (FID_SPEC_GPS_KELNAVPVT).
constexpr SPacketField kGpsLayout2[] = {
    {0xa9512, 4, 3, nullptr, nullptr, nullptr, "", ""},                                   // TIME, MASTER_CLOCK, GPS
    {0xa9986, 28, 5, nullptr, nullptr, nullptr, "", ""},                                  // CODE, ACCURACY, GPS
    {0xa940b, 31, 5, nullptr, nullptr, nullptr, "nSV", "Sats Number"},                    // NUMBER, SATELLITE, GPS
    {0xa8a87, 32, 41, DecodeDeg7, nullptr, FormatDeg7Longitude, "Lon", "Longitude"},      // COORDINATE, LONGITUDE, GPS
    {0xa8a07, 36, 41, DecodeDeg7, nullptr, FormatDeg7Latitude, "Lat", "Latitude"},        // COORDINATE, LATITUDE, GPS
    {0xa8107, 44, 41, DecodeMillimetres, nullptr, FormatMillimetres, "Alt", "Altitude"},  // COORDINATE, ALTITUDE, GPS
    {0xa998c, 0, 41, DecodePvtPosAccuracy, nullptr, nullptr, "PAccu", "GPS PosAccuracy"}, // POSITION, ACCURACY, GPS
    {0xa9994, 0, 41, DecodePvtSpeedAccuracy, nullptr, nullptr, "SAccu", "GPS SpdAccuracy"}, // VELOCITY, ACCURACY, GPS
    {0xa8010, 0, 41, DecodePvtSpeed, nullptr, nullptr, "Spd", "GPS Speed"},                 // SPEED, GPS
    kEndField,
};

// GPS packet, SPEC 3 (FID_SPEC_GPS_KEL_POSITION).
constexpr SPacketField kGpsLayout3[] = {
    {0xa9512, 4, 3, nullptr, nullptr, nullptr, "", ""},            // TIME, MASTER_CLOCK, GPS
    {0xa9512, 4, 3, nullptr, nullptr, nullptr, "", ""},            // TIME, MASTER_CLOCK, GPS
    {0xab192, 0, 3, nullptr, nullptr, nullptr, "ITOW", "ITOW"},    // TIME, WEEK, GPS
    {0xab18b, 4, 4, nullptr, nullptr, nullptr, "Week", "WeekNum"}, // NUMBER, WEEK, GPS
    kEndField,
};

// GPS packet, SPEC 4 (FID_SPEC_GPS_KEL_VELOCITY).
constexpr SPacketField kGpsLayout4[] = {
    {0xa9512, 4, 3, nullptr, nullptr, nullptr, "", ""},            // TIME, MASTER_CLOCK, GPS
    {0xab192, 0, 3, nullptr, nullptr, nullptr, "ITOW", "ITOW"},    // TIME, WEEK, GPS
    {0xab18b, 4, 4, nullptr, nullptr, nullptr, "Week", "WeekNum"}, // NUMBER, WEEK, GPS
    kEndField,
};

// GPS packet, SPEC 5 (FID_SPEC_GPS_KEL_TIME).
constexpr SPacketField kGpsLayout5[] = {
    {0xab192, 0, 3, nullptr, nullptr, nullptr, "ITOW", "ITOW"},    // TIME, WEEK, GPS
    {0xab18b, 4, 4, nullptr, nullptr, nullptr, "Week", "WeekNum"}, // NUMBER, WEEK, GPS
    kEndField,
};

// GPS packet, SPEC 6 (FID_SPEC_GPS_KEL_QUALITY).
constexpr SPacketField kGpsLayout6[] = {
    {0xa9512, 4, 3, nullptr, nullptr, nullptr, "", ""},  // TIME, MASTER_CLOCK, GPS
    {0xa9986, 10, 5, nullptr, nullptr, nullptr, "", ""}, // CODE, ACCURACY, GPS
    // The receiver gives the accuracies in cm and cm/s; their unit rows are based on mm and m/s.
    {0xa998c, 24, 3, DecodeReceiverPosAccuracy, nullptr, FormatFloatSample, "", ""},   // POSITION, ACCURACY, GPS
    {0xa9994, 40, 3, DecodeReceiverSpeedAccuracy, nullptr, FormatFloatSample, "", ""}, // VELOCITY, ACCURACY, GPS
    {0xa940b, 47, 5, nullptr, nullptr, nullptr, "", ""},                               // NUMBER, SATELLITE, GPS
    {0xa8010, 0, 41, DecodeEcefSpeed, nullptr, nullptr, "", ""},                       // SPEED, GPS
    kEndField,
};

// GPS packet, SPEC 7 (FID_SPEC_GPS_KEL_HOURS).
constexpr SPacketField kGpsLayout7[] = {
    {0xab00b, 0, 5, nullptr, nullptr, nullptr, "Hour", "GPSHour"},      // NUMBER, HOUR, GPS
    {0xab08b, 1, 5, nullptr, nullptr, nullptr, "Min", "GPSMinute"},     // NUMBER, MINUTE, GPS
    {0xab10b, 2, 5, nullptr, nullptr, nullptr, "Sec", "GPSSecond"},     // NUMBER, SECOND, GPS
    {0xab20b, 3, 5, nullptr, nullptr, nullptr, "CCSec", "GPSccSecond"}, // NUMBER, CCSECOND, GPS
    kEndField,
};

// GPS packet, SPEC 8 (FID_SPEC_GPS_KEL_DATE).
constexpr SPacketField kGpsLayout8[] = {
    {0xaaf8b, 0, 5, nullptr, nullptr, nullptr, "Day", "GPSDay"},     // NUMBER, DAY, GPS
    {0xaaf0b, 1, 5, nullptr, nullptr, nullptr, "Month", "GPSMonth"}, // NUMBER, MONTH, GPS
    {0xaae8b, 2, 4, nullptr, nullptr, nullptr, "Year", "GPSYear"},   // NUMBER, YEAR, GPS
    kEndField,
};

// Camera measures packet, DETTAGLI 4, any SPEC.
constexpr SPacketField kCameraMeasuresLayout[] = {
    {0xf, 0, 0, nullptr, nullptr, nullptr, "", ""},    // RPM
    {0xe81, 4, 0, nullptr, nullptr, nullptr, "", ""},  // PERCENT, THROTTLE_LOAD
    {0x20e, 8, 6, nullptr, nullptr, nullptr, "", ""},  // PRESSURE, BRAKE_FLUID
    {0xd84, 12, 0, nullptr, nullptr, nullptr, "", ""}, // ANGLE, STEERING
    {0x61f, 16, 0, nullptr, nullptr, nullptr, "", ""}, // GEAR, GEAR
    kEndField,
};

// Total odometer packet, DETTAGLI 5, any SPEC.
constexpr SPacketField kTotalOdometerLayout[] = {
    {0x1612, 0, 41, nullptr, nullptr, FormatOdometerTime, "OdT", "OdoTot Time"}, // TIME, TOTAL_ODOMETER
    {0x1608, 4, 3, nullptr, nullptr, nullptr, "OdD", "Odometer"},                // DISTANCE, TOTAL_ODOMETER
    {0x1512, 8, 3, nullptr, nullptr, nullptr, "", ""},                           // TIME, MASTER_CLOCK
    kEndField,
};

// Trip odometer packet, DETTAGLI 6, any SPEC.
constexpr SPacketField kTripOdometerLayout[] = {
    {0x1692, 0, 41, nullptr, nullptr, FormatOdometerTime, "odT", "Odo Time"}, // TIME, RESETTABLE_ODOMETER
    {0x1688, 4, 3, nullptr, nullptr, nullptr, "odD", "Odo Dist"},             // DISTANCE, RESETTABLE_ODOMETER
    {0x1512, 8, 3, nullptr, nullptr, nullptr, "", ""},                        // TIME, MASTER_CLOCK
    kEndField,
};

// Timing-system lap packet, DETTAGLI 7, any SPEC.
constexpr SPacketField kRaceTimingLapLayout[] = {
    {0x9a08b, 0, 41, DecodeRaceTimingPosition, nullptr, FormatRaceTimingPosition, "",
     ""},                                                                                // NUMBER, STANDING_POS, TRACK
    {0x99d12, 0, 41, DecodeRaceTimingLapTime, nullptr, FormatRaceTimingLapTime, "", ""}, // TIME, LAP_UNLINKED, TRACK
    {0x99d0b, 5, 41, DecodeRaceTimingLapCount, nullptr, nullptr, "", ""},                // NUMBER, LAP_UNLINKED, TRACK
    {0x99d86, 0, 41, DecodeNothing, nullptr, FormatRaceTimingToGo, "", ""},              // CODE, TO_GO, TRACK
    kEndField,
};

// Timing-system gap packet, DETTAGLI 8, any SPEC.
constexpr SPacketField kRaceTimingGapLayout[] = {
    {0x99e06, 0, 41, DecodeNothing, nullptr, FormatRaceTimingGapFirst, "", ""}, // CODE, DIFFERENZA_VS_FIRST, TRACK
    {0x99e86, 0, 41, DecodeNothing, nullptr, FormatRaceTimingGapFront, "", ""}, // CODE, DIFFERENZA_VS_FRONT, TRACK
    {0x99f06, 0, 41, DecodeNothing, nullptr, FormatRaceTimingGapRear, "", ""},  // CODE, DIFFERENZA_VS_REAR, TRACK
    kEndField,
};

// Timing-system personal packet, DETTAGLI 9, any SPEC.
constexpr SPacketField kRaceTimingPersonalLayout[] = {
    {0x99f86, 0, 41, DecodeNothing, nullptr, FormatRaceTimingPrevDiff, "", ""}, // CODE, DIFFERENZA_VS_ME_PREV, TRACK
    {0x9a006, 0, 41, DecodeNothing, nullptr, FormatRaceTimingBestDiff, "", ""}, // CODE, DIFFERENZA_VS_ME_BEST, TRACK
    kEndField,
};

// Best-time packet, DETTAGLI 10, any SPEC.
constexpr SPacketField kBestTimeLayout[] = {
    {0x1312, 0, 12, nullptr, nullptr, nullptr, "", ""}, // TIME, BEST_LAP
    {0x130b, 4, 3, nullptr, nullptr, nullptr, "", ""},  // NUMBER, BEST_LAP
    kEndField,
};

// Rolling-time packet, DETTAGLI 11, any SPEC.
constexpr SPacketField kRollingTimeLayout[] = {
    {0x1712, 0, 12, nullptr, nullptr, FormatTimeAt0, "LRlT", "Roll LapTime"},  // TIME, RUNNING_LAP
    {0x2192, 4, 12, nullptr, nullptr, FormatTimeAt0, "SRlT", "Roll SessTime"}, // TIME, RUNNING_SESSION
    kEndField,
};

// Layouts that only the facade's name maps read.
constexpr SPacketField kGpsAccelerationLayout[] = {
    {0xa9183, 0, 41, nullptr, nullptr, nullptr, "LatA", "GPSLatAcc"},    // ACCELERATION, Y, GPS
    {0xa9103, 0, 41, nullptr, nullptr, nullptr, "LinA", "GPSInLineAcc"}, // ACCELERATION, X, GPS
    kEndField,
};
constexpr SPacketField kLuminosityLayout[] = {
    {0x11a21, 0, 20, nullptr, nullptr, nullptr, "Luma", "Luminosity"}, // BRIGHTNESS, CUSTOM, KELDEVICE
    kEndField,
};
constexpr SPacketField kSafeIgnitionLayout[] = {
    {0xb, 0, 20, nullptr, nullptr, nullptr, "SIgn", "SafeIgnition"}, // NUMBER
    kEndField,
};

template <size_t N>
constexpr bool EndsWithEndField(const SPacketField (&table)[N])
{
    for (size_t i = 0; i + 1 < N; ++i)
    {
        if (FidPhi(table[i].fid) == kFidPhiEndRow)
            return false;
    }
    return table[N - 1].fid == kFidChannelTableEnd;
}
static_assert(EndsWithEndField(kLapLayout2G) && std::size(kLapLayout2G) == 14);
static_assert(EndsWithEndField(kLapLayout1G) && std::size(kLapLayout1G) == 8);
static_assert(EndsWithEndField(kLapLayout2Gv3) && std::size(kLapLayout2Gv3) == 10);
static_assert(EndsWithEndField(kGpsLayout0) && std::size(kGpsLayout0) == 10);
static_assert(EndsWithEndField(kGpsLayout1) && std::size(kGpsLayout1) == 6);
static_assert(EndsWithEndField(kGpsLayout2) && std::size(kGpsLayout2) == 10);
static_assert(EndsWithEndField(kGpsLayout3) && std::size(kGpsLayout3) == 5);
static_assert(EndsWithEndField(kGpsLayout4) && std::size(kGpsLayout4) == 4);
static_assert(EndsWithEndField(kGpsLayout5) && std::size(kGpsLayout5) == 3);
static_assert(EndsWithEndField(kGpsLayout6) && std::size(kGpsLayout6) == 7);
static_assert(EndsWithEndField(kGpsLayout7) && std::size(kGpsLayout7) == 5);
static_assert(EndsWithEndField(kGpsLayout8) && std::size(kGpsLayout8) == 4);
static_assert(EndsWithEndField(kCameraMeasuresLayout) && std::size(kCameraMeasuresLayout) == 6);
static_assert(EndsWithEndField(kTotalOdometerLayout) && std::size(kTotalOdometerLayout) == 4);
static_assert(EndsWithEndField(kTripOdometerLayout) && std::size(kTripOdometerLayout) == 4);
static_assert(EndsWithEndField(kRaceTimingLapLayout) && std::size(kRaceTimingLapLayout) == 5);
static_assert(EndsWithEndField(kRaceTimingGapLayout) && std::size(kRaceTimingGapLayout) == 4);
static_assert(EndsWithEndField(kRaceTimingPersonalLayout) && std::size(kRaceTimingPersonalLayout) == 3);
static_assert(EndsWithEndField(kBestTimeLayout) && std::size(kBestTimeLayout) == 3);
static_assert(EndsWithEndField(kRollingTimeLayout) && std::size(kRollingTimeLayout) == 3);

constexpr const SPacketField* kGpsLayouts[] = {kGpsLayout0, kGpsLayout1, kGpsLayout2, kGpsLayout3, kGpsLayout4,
                                               kGpsLayout5, kGpsLayout6, kGpsLayout7, kGpsLayout8};

// A walk over a layout stops at its end field, and in any case after 257 fields.
constexpr int kMaxLayoutFields = 257;

} // namespace

const SPacketField* SelectDecoderTable(int dettagli, int spec)
{
    switch (dettagli)
    {
    case FID_DETTAGLI_LAPTIME:
        switch (spec)
        {
        case FID_SPEC_LAPTIME_KEL2G:
        case FID_SPEC_LAPTIME_KEL2Gv2: return kLapLayout2G;
        case FID_SPEC_LAPTIME_KEL1G: return kLapLayout1G;
        case FID_SPEC_LAPTIME_KEL2Gv3: return kLapLayout2Gv3;
        default: return nullptr;
        }
    case FID_DETTAGLI_GPS:
        return spec >= 0 && spec < static_cast<int>(std::size(kGpsLayouts)) ? kGpsLayouts[spec] : nullptr;
    case FID_DETTAGLI_MISURE_CAMERA_BASE: return kCameraMeasuresLayout;
    case FID_DETTAGLI_TOTAL_ODOMETER: return kTotalOdometerLayout;
    case FID_DETTAGLI_RESETTABLE_ODOMETER: return kTripOdometerLayout;
    case FID_DETTAGLI_RACE_TIMING_LAPTIME: return kRaceTimingLapLayout;
    case FID_DETTAGLI_RACE_TIMING_GAP: return kRaceTimingGapLayout;
    case FID_DETTAGLI_RACE_TIMING_PERSONAL: return kRaceTimingPersonalLayout;
    case FID_DETTAGLI_BEST_TIME: return kBestTimeLayout;
    case FID_DETTAGLI_ROLL_TIME: return kRollingTimeLayout;
    default: return nullptr;
    }
}

const SPacketField* GetGpsAccelerationLayout() { return kGpsAccelerationLayout; }

const SPacketField* GetLuminosityLayout() { return kLuminosityLayout; }

const SPacketField* GetSafeIgnitionLayout() { return kSafeIgnitionLayout; }

int FindFidInPacket(int dettagli, int spec, FID pattern, int* fid)
{
    const SPacketField* table = SelectDecoderTable(dettagli, spec);
    if (table == nullptr)
        return 0;
    for (int i = 0; i < kMaxLayoutFields && FidPhi(table[i].fid) != kFidPhiEndRow; ++i)
    {
        if (MatchFid(pattern, table[i].fid, 1))
        {
            if (fid != nullptr)
                *fid = static_cast<int>(table[i].fid);
            return 1;
        }
    }
    return 0;
}

int IsFidInPacket(int dettagli, int spec, FID pattern) { return FindFidInPacket(dettagli, spec, pattern, nullptr); }
