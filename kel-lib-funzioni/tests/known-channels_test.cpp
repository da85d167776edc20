/*
 * These tests pin down the tables of known channels and the functions that search them. First come
 * the table sizes, the end rows and a choice of transcribed rows, then the order in which the
 * lookups walk the tables, where the first match wins. The rest checks the short names, which come
 * from a table row or are put together from the bit fields of the channel code, and the hash over
 * the bytes of a channel descriptor.
 */
#include "kel-lib-funzioni/src/known-channels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

TEST(KnownChannels, TableSizesAndEndRows)
{
    // The order must match the sizes below, since both arrays are walked with one index.
    const std::span<const SKnownChannel> tables[] = {GetStandardChannelTable(), GetExtChannelTable(),
                                                     GetLapChannelTable(),      GetSystemTimeChannelTable(),
                                                     GetPositionChannelTable(), GetMiscChannelTable()};
    // Each size includes the end row, so the first table has 19 channels and one end row.
    const size_t sizes[] = {20, 23, 15, 7, 20, 15};
    for (size_t t = 0; t < std::size(tables); ++t)
    {
        // An assertion that stops the test, because the lines below read the last row of the
        // table.
        ASSERT_EQ(tables[t].size(), sizes[t]) << t;
        const SKnownChannel& end = tables[t].back();
        EXPECT_EQ(end.fid, kFidChannelTableEnd) << t;
        EXPECT_STREQ(end.identifier, "") << t;
        EXPECT_EQ(end.scale, 1.0f);
        EXPECT_EQ(end.code, -1);
        EXPECT_EQ(end.factor, 1.0f);
        EXPECT_EQ(end.dataType, 41);
        // Leaves out the last row. No ordinary row may share the FidPhi value of the end row, and
        // short names are limited to four characters.
        for (size_t i = 0; i + 1 < tables[t].size(); ++i)
        {
            EXPECT_NE(FidPhi(tables[t][i].fid), kFidPhiEndRow) << t << ":" << i;
            EXPECT_LE(std::strlen(tables[t][i].shortName), 4u) << tables[t][i].shortName;
        }
    }
    EXPECT_EQ(GetChannelIdentifierTable().size(), 21u);
    EXPECT_EQ(GetChannelIdentifierTable().back().fid, kFidChannelTableEnd);
}

// Rows that a slip in transcribing the tables would change.
TEST(KnownChannels, TranscribedRows)
{
    // The fields stand in the order of the initialisers below; type is compared with the dataType
    // of the row.
    struct Case
    {
        FID fid;
        const char* unit;
        float scale;
        int32_t code;
        float factor;
        const char* shortName;
        const char* longName;
        const char* identifier;
        int32_t type;
    } cases[] = {
        {0xf, "rpm", 1, 0x0001, 1, "rpm", "Engine RPM", "RPM_MOTORE", 0},
        {0x10, "km/h", 10, 0x0002, 1, "Spd", "Speed", "REF_SPEED", 6},
        {0x61f, "#", 1, 0x0003, 1, "Gear", "Gear", "GEAR", 11},
        {0x195, "V", 10, 0x0012, 1000, "Batt", "Battery Voltage", "BATTERY", 6},
        {0x1203, "g", 100, 0x0013, 1, "VerG", "Vertical Accel", "VERTICAL_ACCEL", 6},
        {0x69214, "m/s", 100, 0xE004, 3.6f, "VerV", "Vert Velocity", "VEL_VERT", 6},
        {0x68684, "deg", 100000, 0xE005, 1, "Hd", "Heading", "HEADING", 6},
        {0x1012, "cs", 0.01f, 0xB00F, 10, "VRcT", "Video Rec Time", "VIDEO_REC_TIME", 6},
        {0x1712, "#", 1, -1, 1, "RolT", "Rolling Time", "FG_RUNNING_LAP_TIME", 6},
        {0x2112, "cs", 1, 0xF000, 10, "LapT", "Lap Time", "LAP_TIME", 0},
        {0xb9312, "cs", 1, 0xF005, 10, "BLpT", "Best Lap Time", "BEST_LAP_TIME", 0},
        {0xba527, "hhmmss", 1, 0xA002, 1, "Hour", "Hour (UTC)", "HOUR_UTC", 0},
        {0x2950b, "s", 1, 0xA000, 1, "SysT", "System Time (Unix)", "SYS_TIME_UNIX", 0},
        {0x28107, "m", 1000, 0xE003, 1, "Alt", "Altitude", "HEIGHT", 6},
        {0xb940b, "#", 1, 0xE00F, 1, "NSat", "Sat Number", "FG_NUM_SAT", 0},
        {0x1608, "km", 1, -1, 1, "Odo", "total", "ODO_DIST_TOTAL", 3},
        {0xc0061f, "#", 1, 0x0003, 1, "ClGr", "Calculated Gear", "CALC GEAR2", 15},
        {0xc4001e, "lambda", 100, 0x000E, 1, "Lbda", "Lambda", "LAMBDA", 6},
    };
    for (const Case& tc : cases)
    {
        // The lookup returns the first row with this code across all tables, so for a code listed
        // in several tables just that row is compared.
        const SKnownChannel* row = FindKnownChannel(tc.fid);
        // Stops the test for a missing row, as the comparisons below would dereference a null
        // pointer.
        ASSERT_NE(row, nullptr) << std::hex << tc.fid;
        EXPECT_STREQ(row->unit, tc.unit) << std::hex << tc.fid;
        // Exact comparison works for values such as 0.01f and 3.6f because both sides hold the
        // same float literal.
        EXPECT_EQ(row->scale, tc.scale) << std::hex << tc.fid;
        EXPECT_EQ(row->code, tc.code) << std::hex << tc.fid;
        EXPECT_EQ(row->factor, tc.factor) << std::hex << tc.fid;
        EXPECT_STREQ(row->shortName, tc.shortName) << std::hex << tc.fid;
        EXPECT_STREQ(row->longName, tc.longName) << std::hex << tc.fid;
        EXPECT_STREQ(row->identifier, tc.identifier) << std::hex << tc.fid;
        EXPECT_EQ(row->dataType, tc.type) << std::hex << tc.fid;
    }
    // The Master_Clock rows of the position table differ from the FV_MASTER_CLK rows.
    EXPECT_STREQ(GetPositionChannelTable()[15].identifier, "Master_Clock");
    EXPECT_EQ(GetPositionChannelTable()[15].fid, 0xb9512u);
    // Rows are addressed by fixed index, so inserting a row above them means adjusting these
    // numbers.
    EXPECT_STREQ(GetChannelIdentifierTable()[13].identifier, "GEAR_PEDAL_SHIFT_UP");
    EXPECT_EQ(GetChannelIdentifierTable()[13].fid, 0x1004860bu);
}

TEST(KnownChannels, SearchOrder)
{
    // The lap time is first found in the external table, not in the lap table.
    const SKnownChannel* lapTime = FindKnownChannel(0x992);
    ASSERT_NE(lapTime, nullptr);
    // The two bounds show which table the row lies in; comparing the contents could not tell it
    // from a row with the same code in the lap table.
    EXPECT_GE(lapTime, GetExtChannelTable().data());
    EXPECT_LT(lapTime, GetExtChannelTable().data() + GetExtChannelTable().size());
    const SKnownChannel* canLap = FindKnownChannel(0x2112);
    ASSERT_NE(canLap, nullptr);
    EXPECT_EQ(canLap, &GetLapChannelTable()[4]);
    // A code found in no table gives a null pointer, not an end row.
    EXPECT_EQ(FindKnownChannel(0x12345), nullptr);
    // The end rows take part in the walk.
    EXPECT_EQ(FindKnownChannel(kFidChannelTableEnd), &GetStandardChannelTable().back());

    // The identifier LAMBDA also belongs to code 0xc4001e, as the transcribed rows show. The
    // search must return the row that comes first in the walk, 0x4091e.
    const SKnownChannel* lambda = FindKnownChannelByIdentifier("LAMBDA");
    ASSERT_NE(lambda, nullptr);
    EXPECT_EQ(lambda->fid, 0x4091eu);
    EXPECT_EQ(FindKnownChannelByIdentifier(""), &GetStandardChannelTable().back());
    // Identifiers are compared with regard to case.
    EXPECT_EQ(FindKnownChannelByIdentifier("lambda"), nullptr);
    EXPECT_EQ(FindKnownChannelByIdentifier(nullptr), nullptr);

    // This search covers the separate identifier table and returns a code, with 0 for a name that
    // is not found or a null pointer.
    EXPECT_EQ(FindChannelIdentifierFid("DSG"), 0xc00606u);
    EXPECT_EQ(FindChannelIdentifierFid("XYZ"), 0u);
    EXPECT_EQ(FindChannelIdentifierFid(""), 0u);
    EXPECT_EQ(FindChannelIdentifierFid(nullptr), 0u);
    EXPECT_STREQ(FindChannelIdentifierName(0x3070010), "Speed Wheel RL");
    // Code 0x10 has a row in the channel tables but none in the identifier table, so the two
    // lookups do not stand in for each other.
    EXPECT_EQ(FindChannelIdentifierName(0x10), nullptr);
}

TEST(KnownChannels, ShortNames)
{
    // A code with a row takes the row's short name. Otherwise the texts of its bit fields are
    // joined: 0x1011 is 17 plus 32 << 7, which gives Temperature and Videorecording.
    struct Case
    {
        FID code;
        const char* expected;
    } cases[] = {
        {0x10, "Spd"},
        {0x1a, "Packet"},
        {0x1091, "WatT"},
        {0x1011, "TemperatureVideorecording"},      // no row: PHI and OBJ texts
        {0x3070011, "TemperatureLeftRear"},         // positions are not named
        {0x1a | 3 << 7 | 21 << 15, "PacketGPSGPS"}, // DETTAGLI text, then the POS text at SPEC
        {0xc00611, "TemperatureGear1"},             // numbered
        {0x5000611, "TemperatureGearLeftFront"},
        {0x101b | 1u << 20 | 1u << 22 | 42u << 23, "CurrentVideorecordingOut42"},
        {0x30, ""}, // PHI 48 has no text
    };
    for (const Case& tc : cases)
    {
        // The size the function expects: 31 characters and the terminator.
        char buffer[32];
        // Filled with a visible character so that the terminator has to come from the function,
        // including for a code without any text.
        std::memset(buffer, 'x', sizeof(buffer));
        GetKnownChannelShortName(tc.code, buffer);
        EXPECT_STREQ(buffer, tc.expected) << std::hex << tc.code;
    }
    // At most 31 characters.
    char buffer[40];
    // This buffer is larger than 32, so a name that runs too long stays inside it and shows up in
    // the length check.
    std::memset(buffer, 'x', sizeof(buffer));
    GetKnownChannelShortName(0x1b | 60u << 7 | 1u << 20 | 1u << 23 | 2u << 25 | 3u << 27, buffer);
    EXPECT_EQ(std::strlen(buffer), 31u);
    // The parts Current, Diff from First, Out and Right take 30 characters, which leaves room for
    // one letter of the next part. The name is cut in the middle of a word.
    EXPECT_EQ(std::string(buffer), std::string("CurrentDiff from FirstOutRightF"));
    // A null buffer must be accepted; there is nothing to compare, the call just has to return.
    GetKnownChannelShortName(0x10, nullptr);
}

TEST(KnownChannels, DescriptorHash)
{
    SChannelDescriptor d;
    std::memset(&d, 0, sizeof(d));
    EXPECT_EQ(HashChannelDescriptor(&d, nullptr), 0u);
    // Byte 111 is the last of the 112, so a sum that stopped early would miss it. Byte 0 below
    // checks the other end.
    reinterpret_cast<uint8_t*>(&d)[111] = 1;
    EXPECT_EQ(HashChannelDescriptor(&d, nullptr), kDescriptorHashMultiplier);
    reinterpret_cast<uint8_t*>(&d)[0] = 1;
    // The byte sum is 2. The cast cuts the product to 32 bits, as the hash wraps in the same way.
    EXPECT_EQ(HashChannelDescriptor(&d, nullptr), static_cast<uint32_t>(2u * kDescriptorHashMultiplier));
    // All 112 bytes as unsigned: 112 x 255.
    std::memset(&d, 0xFF, sizeof(d));
    // The byte sum is 28560. Read as signed, each byte would count as -1 instead.
    EXPECT_EQ(HashChannelDescriptor(&d, nullptr), static_cast<uint32_t>(112u * 255u * kDescriptorHashMultiplier));

    const SHashScaling scaling = {1000, 3, 2, 10, 5, 25};
    // 1000 + ((25 - 5 + 0) / 10) x 2 x 3
    std::memset(&d, 0, sizeof(d));
    EXPECT_EQ(HashChannelDescriptor(&d, &scaling), 1012u);
    // The fourth value is the divisor. When it is 0 the division must not take place, and the
    // result is the first value alone.
    const SHashScaling noDivisor = {1, 1, 1, 0, 0, 0};
    EXPECT_EQ(HashChannelDescriptor(&d, &noDivisor), 1u);

    // The list holds a zero descriptor and one whose bytes add up to 2, so the result tells which
    // entry was hashed.
    SChannelDescriptor list[2];
    std::memset(list, 0, sizeof(list));
    reinterpret_cast<uint8_t*>(&list[1])[3] = 2;
    EXPECT_EQ(HashListedDescriptor(list, 2, 1, nullptr), static_cast<uint32_t>(2u * kDescriptorHashMultiplier));
    // An index equal to the count is outside the list. It gives the result of an all-zero
    // descriptor, 0 without scaling and 1012 with it, and the same holds for a null list.
    EXPECT_EQ(HashListedDescriptor(list, 2, 2, nullptr), 0u);
    EXPECT_EQ(HashListedDescriptor(list, 2, 2, &scaling), 1012u);
    EXPECT_EQ(HashListedDescriptor(nullptr, 0, 0, &scaling), 1012u);
}

} // namespace
