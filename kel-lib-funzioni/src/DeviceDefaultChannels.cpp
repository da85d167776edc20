/*
 * Gives the channels of certain logger models a measure code, and sometimes a shorter name, looked
 * up by the name they already have. ApplyDeviceChannelDefaults reads the model code from the first
 * identity record, may change it for drag race sessions, and then chooses one of three tables.
 * ApplyTable does the lookup for one channel at a time. The change of the model code has to come
 * before the choice, because it decides which table is used.
 */
#include "kel-lib-funzioni/src/DeviceDefaultChannels.h"

#include <iterator>
#include <string>

#include "kel-lib-funzioni/src/measure-code.h"
#include "kel-lib-streams-db/src/formats/ILmChannel.h"
#include "kel-lib-streams-db/src/formats/Parser.h"
#include "kel-lib-streams-db/src/formats/SessionVocabularies.h"

namespace
{
// Codes combine a quantity with an optional object and position. The logger, head and exhaust
// temperatures share the low part 0x11 and differ above it (0x10011, 0x30011, 0x40091), and the
// step from X to Y to Z adds 0x80 each time.
constexpr FID kRpm = MakeFid(FID_PHI_RPM);
constexpr FID kSpeed = MakeFid(FID_PHI_SPEED);
constexpr FID kAccX = MakeFid(FID_PHI_ACCELERATION, FID_OBJ_X);
constexpr FID kAccY = MakeFid(FID_PHI_ACCELERATION, FID_OBJ_Y);
constexpr FID kAccZ = MakeFid(FID_PHI_ACCELERATION, FID_OBJ_Z);
constexpr FID kGyroX = MakeFid(FID_PHI_ANGLE_SEC_RATIO, FID_OBJ_X);
constexpr FID kGyroY = MakeFid(FID_PHI_ANGLE_SEC_RATIO, FID_OBJ_Y);
constexpr FID kGyroZ = MakeFid(FID_PHI_ANGLE_SEC_RATIO, FID_OBJ_Z);
constexpr FID kLoggerTemp = MakeFid(FID_PHI_TEMPERATURE, 0, FID_POS_KELDEVICE);
constexpr FID kBattery = MakeFid(FID_PHI_VOLTAGE, FID_OBJ_BATTERY, FID_POS_KELDEVICE);
constexpr FID kClutchUse = MakeFid(FID_PHI_PERCENT, FID_OBJ_CLUTCH_ENGAGEMENT, FID_POS_CLUTCH);
constexpr FID kClutchRatio = MakeFid(FID_PHI_NUMBER, FID_OBJ_RATIO, FID_POS_CLUTCH);
constexpr FID kShaftSpeed = MakeFid(FID_PHI_ANGLE_SEC_RATIO, FID_OBJ_SHAFT, FID_POS_CLUTCH);
constexpr FID kShaftPulses = MakeFid(FID_PHI_NUMBER, FID_OBJ_SHAFT, FID_POS_CLUTCH);
constexpr FID kHeadTemp = MakeFid(FID_PHI_TEMPERATURE, 0, FID_POS_ENGINE);
constexpr FID kExhaustTemp = MakeFid(FID_PHI_TEMPERATURE, FID_OBJ_AIR, FID_POS_EXHAUST);

// These pin the numeric values: if a constant or MakeFid changes, the build stops here and
// channels do not silently get other codes.
static_assert(kRpm == 15 && kSpeed == 16);
static_assert(kAccX == 0x1103 && kAccY == 0x1183 && kAccZ == 0x1203);
static_assert(kGyroX == 0x1105 && kGyroY == 0x1185 && kGyroZ == 0x1205);
static_assert(kLoggerTemp == 0x10011 && kBattery == 0x10195);
static_assert(kClutchUse == 0x20301 && kClutchRatio == 0x20C8B && kShaftSpeed == 0x21885 && kShaftPulses == 0x2188B);
static_assert(kHeadTemp == 0x30011 && kExhaustTemp == 0x40091);

// Names are distinct within each table, so the order of the rows does not affect the result.
struct SDefaultRow
{
    const char* name;
    FID code;
    const char* newName; // null: the name stays
};

// This family sets codes only and renames nothing. Here "TEMP1" is the exhaust and "TEMP2" the
// head, the reverse of "Temp1" and "Temp2" in kFamily433, so rows cannot be copied between the
// two.
constexpr SDefaultRow kFamily48[] = {
    {"RPM", kRpm, nullptr},          {"EGT", kExhaustTemp, nullptr},    {"TEMP1", kExhaustTemp, nullptr},
    {"SHAFT", kShaftSpeed, nullptr}, {"CHT", kHeadTemp, nullptr},       {"TEMP2", kHeadTemp, nullptr},
    {"Speed", kSpeed, nullptr},      {"CVT", kClutchRatio, nullptr},    {"Drive", kClutchUse, nullptr},
    {"Linear", kAccX, nullptr},      {"LoggerT", kLoggerTemp, nullptr}, {"Battery", kBattery, nullptr},
};

// None of the new names is itself a key in this table, so a channel that was renamed is not
// matched again by a second run.
constexpr SDefaultRow kFamily431[] = {
    {"RPM", kRpm, nullptr},
    {"Exhaust Temp", kExhaustTemp, "EGT"},
    {"Jackshaft", kShaftSpeed, "SHAFT"},
    {"Head Temp", kHeadTemp, "CHT"},
    {"Logger Temperature", kLoggerTemp, "LoggerT"},
    {"AccelerometerX", kAccX, nullptr},
    {"AccelerometerY", kAccY, nullptr},
    {"AccelerometerZ", kAccZ, nullptr},
    {"GyroX", kGyroX, nullptr},
    {"GyroY", kGyroY, nullptr},
    {"GyroZ", kGyroZ, nullptr},
    {"Int Batt Voltage", kBattery, "Battery"},
    {"Speed", kSpeed, nullptr},
    {"CVT", kClutchRatio, nullptr},
    {"Drive", kClutchUse, nullptr},
    {"Linear", kAccX, nullptr},
};

// Several sensor names lead to one short name here, three to "EGT" and three to "CHT", so this is
// the table where the duplicate rule matters.
constexpr SDefaultRow kFamily433[] = {
    {"RPM", kRpm, nullptr},
    {"Exhaust Temp", kExhaustTemp, "EGT"},
    {"Exhaust Temp2", kExhaustTemp, "EGT"},
    {"Temp2", kExhaustTemp, "EGT"},
    {"Jackshaft", kShaftSpeed, "SHAFT"},
    {"Jackshaft Pulses", kShaftPulses, nullptr},
    {"Head Temp", kHeadTemp, "CHT"},
    {"Head Temp1", kHeadTemp, "CHT"},
    {"Temp1", kHeadTemp, "CHT"},
    {"Logger Temperature", kLoggerTemp, "LoggerT"},
    {"AccelerometerX", kAccX, nullptr},
    {"AccelerometerY", kAccY, nullptr},
    {"AccelerometerZ", kAccZ, nullptr},
    {"GyroX", kGyroX, nullptr},
    {"GyroY", kGyroY, nullptr},
    {"GyroZ", kGyroZ, nullptr},
    {"Internal Voltage", kBattery, "Battery"},
    {"Internal Battery", kBattery, "Battery"},
    {"Speed", kSpeed, nullptr},
    {"CVT", kClutchRatio, nullptr},
    {"Drive", kClutchUse, nullptr},
    {"Linear", kAccX, nullptr},
};

// Taking the array by reference lets the compiler supply N, so the tables can differ in length
// without a count or an end marker.
template <size_t N>
void ApplyTable(const SDefaultRow (&table)[N], CParser* parser, ILmChannel* channel)
{
    if (channel == nullptr)
        return;
    const std::string name = channel->GetName();
    for (const SDefaultRow& row : table)
    {
        if (name != row.name)
            continue;
        channel->SetFpCode(row.code);
        if (row.newName != nullptr)
        {
            // Two sensors may map to one short name ("Exhaust Temp" and "Temp2" both to "EGT"):
            // the second gets " dup n" rather than sharing the name, which would join them.
            if (parser != nullptr)
                parser->RenameChannel(channel, row.newName);
            else
                channel->SetName(row.newName);
        }
        // At most one row is applied to a channel, and the new name is not looked up in turn.
        return;
    }
}
} // namespace

// The three entry points share one signature so that ApplyDeviceChannelDefaults can hold the
// chosen one in a function pointer.
void ApplyChannelDefaults48(CParser* parser, ILmChannel* channel) { ApplyTable(kFamily48, parser, channel); }

void ApplyChannelDefaults431(CParser* parser, ILmChannel* channel) { ApplyTable(kFamily431, parser, channel); }

void ApplyChannelDefaults433(CParser* parser, ILmChannel* channel) { ApplyTable(kFamily433, parser, channel); }

// Works in two steps on the same record: in a drag race mode 430, 432 and 435 become 431, 433 and
// 436, then the resulting code selects the table. So a 432 gets the kFamily433 defaults in a drag
// session, and in other sessions it falls to the default case and its channels stay unchanged. The
// new code is written into the identity record and remains there.
void CParser::ApplyDeviceChannelDefaults()
{
    SLmIdentRecord* ident = GetFirstLoggerIdent();
    if (ident == nullptr)
        return;
    // The six drag tags are exactly the tags of the race modes 9000 to 9005.
    if (currentSession_ != nullptr && IsDragRaceMode(RaceModeFromTag(currentSession_->raceMode)))
    {
        switch (GetIdentDeviceCode(*ident))
        {
        case 430: SetIdentDeviceCode(*ident, 431); break;
        case 432: SetIdentDeviceCode(*ident, 433); break;
        case 435: SetIdentDeviceCode(*ident, 436); break;
        default: break;
        }
    }

    void (*apply)(CParser*, ILmChannel*) = nullptr;
    // The code is read again here because the switch above may just have changed it.
    switch (GetIdentDeviceCode(*ident))
    {
    case 48:
    case 59:
    case 60:
    case 20001: apply = ApplyChannelDefaults48; break;
    case 431: apply = ApplyChannelDefaults431; break;
    case 433:
    case 436: apply = ApplyChannelDefaults433; break;
    // A model without a table ends here, so apply is not null when the loop starts.
    default: return;
    }
    // Channel order matters for names: of two channels mapped to "EGT" the first gets the plain
    // name. Renaming runs while this loop walks channels_, so it may change a channel but should
    // not alter the container.
    for (ILmChannel* channel : channels_)
        apply(this, channel);
}
