/*
 * Pins down how a measurement code packs its fields into one 32-bit FID, how two codes are matched
 * and how a code turns into names. The expected values are worked numbers, and the same few codes
 * return in the composing, matching and describing cases, so a change in the bit layout shows up
 * in several places at once. Cases sit in local tables run by a loop, with a trace or a hex
 * message that names the failing row. The tests share no state and need no order.
 */
#include "kel-lib-funzioni/src/measure-code.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace
{

// Other code finds a row by using an enumerator as the index, so row n must carry id n. Checking
// the size together with rows from the middle and the end reveals an inserted or dropped row,
// because such a change shifts the ids after it.
TEST(MeasureCode, EnumeratorTablesHoldTheirRows)
{
    struct Case
    {
        const SFidEnumerator* table;
        size_t size;
        size_t expectedSize;
        int index;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {kFidPhiEnumerators, std::size(kFidPhiEnumerators), 48, 0, "FID_PHI_UNDEFINED", ""},
        {kFidPhiEnumerators, std::size(kFidPhiEnumerators), 48, 20, "FID_PHI_VELOCITY", "Speed (Velocity)"},
        {kFidPhiEnumerators, std::size(kFidPhiEnumerators), 48, 47, "FID_PHI_DAMPER_FORCE_RATE", "Damper Force"},
        {kFidObjEnumerators, std::size(kFidObjEnumerators), 102, 55, "FID_OBJ_PREDICTIVE_VS_BEST_DIFF", "+- Run BestT"},
        {kFidObjEnumerators, std::size(kFidObjEnumerators), 102, 58, "FID_OBJ_LAP_UNLINKED", "Lap Unliked"},
        {kFidObjEnumerators, std::size(kFidObjEnumerators), 102, 93, "FID_OBJ_YEAR", "Tear"},
        {kFidObjEnumerators, std::size(kFidObjEnumerators), 102, 101, "FID_OBJ_GPS_UTC_TIME", "GPS UTC Time"},
        {kFidPosEnumerators, std::size(kFidPosEnumerators), 27, 5, "FID_POS_ECU", "ECU (Deprecated)"},
        {kFidPosEnumerators, std::size(kFidPosEnumerators), 27, 23, "FID_POS_ECU_GPS", "ECU GPS Camera"},
        {kFidPosEnumerators, std::size(kFidPosEnumerators), 27, 26, "FID_POS_ECU_30", "ECU"},
        {kFidDettagliEnumerators, std::size(kFidDettagliEnumerators), 12, 4, "FID_DETTAGLI_MISURE_CAMERA_BASE",
         "Mis Camera"},
        {kFidDettagliEnumerators, std::size(kFidDettagliEnumerators), 12, 11, "FID_DETTAGLI_ROLL_TIME", "rolT"},
        {kFidSpecGpsEnumerators, std::size(kFidSpecGpsEnumerators), 9, 8, "FID_SPEC_GPS_KEL_DATE", "Kel_date"},
        {kFidSpecLapTimeEnumerators, std::size(kFidSpecLapTimeEnumerators), 4, 3, "FID_SPEC_LAPTIME_KEL2Gv3", "2G3"},
        {kFidSpecMisCameraEnumerators, std::size(kFidSpecMisCameraEnumerators), 1, 0, "FID_SPEC_MIS_CAMERA_BASE",
         "base"},
        {kFidSpecOdoEnumerators, std::size(kFidSpecOdoEnumerators), 1, 0, "FID_SPEC_ODO_BASE", "base"},
        {kFidSpecRaceTimingEnumerators, std::size(kFidSpecRaceTimingEnumerators), 6, 5,
         "FID_SPEC_RACE_TIMING_PERSONAL_CLASS", "Personal Class"},
        {kFidInOutEnumerators, std::size(kFidInOutEnumerators), 4, 3, "FID_INOUT_CENTER", "Middle"},
        {kFidLeftRightEnumerators, std::size(kFidLeftRightEnumerators), 4, 2, "FID_LEFTRIGHT_LEFT", "Left"},
        {kFidFrontRearEnumerators, std::size(kFidFrontRearEnumerators), 4, 3, "FID_FRONTREAR_CENTER", "xCenter"},
        {kFidUpDownEnumerators, std::size(kFidUpDownEnumerators), 4, 3, "FID_UPDOWN_CENTER", "zCenter"},
    };
    for (const Case& c : cases)
    {
        // Names the row in the failure output, since the four checks below would otherwise look
        // alike for all the tables.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size, c.expectedSize);
        EXPECT_EQ(c.table[c.index].id, c.index);
        EXPECT_STREQ(c.table[c.index].name, c.name);
        EXPECT_STREQ(c.table[c.index].text, c.text);
    }
    // Checked at compile time: these enumerators are parts of stored codes, so a new value in the
    // middle of an enumeration would change the meaning of existing numbers.
    static_assert(FID_PHI_PACKAGE == 26 && FID_OBJ_GPS_UTC_TIME == 101 && FID_POS_ECU_30 == 26);
    static_assert(FID_DETTAGLI_GPS == 3 && FID_SPEC_GPS_KELNAVPVT == 2 && FID_UPDOWN_DOWN == 1);
}

TEST(MeasureCode, ComposesTheWorkedCodes)
{
    // PHI fills bits 0-6 and OBJ starts at bit 7, so PHI 17 with OBJ 33 gives 33 * 128 + 17 = 4241
    // = 0x1091.
    EXPECT_EQ(MakeFid(FID_PHI_TEMPERATURE, FID_OBJ_WATER), 0x1091u);
    // POS 14 starts at bit 15 (0x70000), LEFTRIGHT 2 at bit 23 (0x1000000) and FRONTREAR 1 at bit
    // 25 (0x2000000); with PHI 16 the sum is 0x3070010.
    EXPECT_EQ(MakeFid(FID_PHI_SPEED, 0, FID_POS_WHEEL, 0, FID_LEFTRIGHT_LEFT, FID_FRONTREAR_REAR), 0x3070010u);
    // Bit 22 (0x400000) marks a numbered code, and its number starts at bit 23, where an
    // unnumbered code keeps LEFTRIGHT. Number 1 therefore adds 0x800000, and the flag decides how
    // those upper bits are to be read.
    EXPECT_EQ(MakeNumberedFid(FID_PHI_CODE, FID_OBJ_GEAR, 0, 0, 1), 0xc00606u);
    const FID wheel = 0x3070010;
    EXPECT_EQ(FidPhi(wheel), 16u);
    EXPECT_EQ(FidPos(wheel), 14u);
    EXPECT_EQ(FidLeftRight(wheel), 2u);
    EXPECT_EQ(FidFrontRear(wheel), 1u);
    EXPECT_FALSE(FidIsNumbered(wheel));
    EXPECT_TRUE(FidIsNumbered(0xc00606));
    EXPECT_EQ(FidNumber(0xc00606), 1u);
    // The end markers use indexes one past the last PHI (47), OBJ (101) and POS (26), so they
    // cannot equal a code built from the enumerator tables.
    EXPECT_EQ(kFidUnitTableEnd, MakeFid(48, 102));
    EXPECT_EQ(kFidChannelTableEnd, MakeFid(48, 102, 27));
}

// A field that is 0 in the pattern means "do not care", so the arguments are not interchangeable:
// 0x10 matches 0x3070010, but the reverse fails in a full comparison.
TEST(MeasureCode, MatchFidComparesTheFieldsThePatternSets)
{
    struct Case
    {
        FID pattern;
        FID code;
        // Nonzero also compares the details above POS: INOUT, the sides, and the numbered flag
        // with its number.
        int full;
        int expected;
    };
    // Packet codes (PHI 26) use the bits from 15 upward as SPEC, which reaches past the five POS
    // bits. In the last row SPEC 16 and SPEC 32 differ even without the full comparison, although
    // bit 20 would be an ignored detail in an ordinary code.
    const Case cases[] = {
        {0, 0, 0, 0}, // a zero pattern never matches
        {0, 0x3070010, 1, 0},
        {0x10, 0x3070010, 0, 1}, // only the quantity is specified
        {0x10, 0x3070010, 1, 1},
        {0x3070010, 0x10, 1, 0},    // the code lacks the pattern's position
        {0x3070010, 0x70010, 0, 1}, // side bits are not compared unless full
        {0x3070010, 0x70010, 1, 0},
        {0x3070010, 0x3070010, 1, 1},
        {0x70010, 0x3070010, 1, 1}, // pattern POS only
        {0x68010, 0x70010, 0, 0},   // other POS
        {0x70000, 0x70091, 0, 1},   // OBJ 0 and POS set: any object at that position
        {0x70000, 0x68091, 0, 0},
        {0x1091, 0x1011, 0, 0},     // other OBJ
        {0x1091, 0x1092, 0, 0},     // other PHI
        {0x100010, 0x200010, 1, 0}, // INOUT differs
        {0x100010, 0x200010, 0, 1},
        {0xc00606, 0x800606, 1, 0}, // numbered pattern, code without the flag
        {0xc00606, 0xc00606, 1, 1},
        {0x1400606, 0xc00606, 1, 0}, // other number
        {0x10, 0xE0000010, 1, 1},    // reserved bits are never compared
        {0x11a, 0x8011a, 0, 1},      // packet: DETTAGLI set, SPEC free
        {0x8011a, 0x10011a, 0, 0},   // packet: SPEC differs
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MatchFid(c.pattern, c.code, c.full), c.expected)
            << std::hex << "pattern 0x" << c.pattern << " code 0x" << c.code << " full " << c.full;
    }
}

// The text begins with the code in decimal, then lists the fields in bit order. Fields that are 0
// are left out in ordinary codes, while a packet code shows its SPEC even when it is 0.
TEST(MeasureCode, DescribeFidErrorsNamesEveryField)
{
    struct Case
    {
        FID code;
        const wchar_t* text;
    };
    // An index past its table gives "err" for that field and the description goes on, as with OBJ
    // 102 and POS 27. A bad PHI ends the text. For packets the valid SPEC range depends on
    // DETTAGLI: 3 is the last one for LAPTIME and 8 the last one for GPS.
    const Case cases[] = {
        {0x1091, L"4241; FID_PHI_TEMPERATURE, FID_OBJ_WATER"},
        {0x3070010, L"50790416; FID_PHI_SPEED, FID_POS_WHEEL, FID_LEFTRIGHT_LEFT, FID_FRONTREAR_REAR"},
        {0xc00606, L"12584454; FID_PHI_CODE, FID_OBJ_GEAR, (num = 1)"},
        {0x11a, L"282; FID_PHI_PACKAGE, FID_DETTAGLI_DATETIME, SPE err"},
        {64, L"64; PHI err"},
        {0, L"0; FID_PHI_UNDEFINED"},
        {MakeFid(26, 3, 8), L"262554; FID_PHI_PACKAGE, FID_DETTAGLI_GPS, FID_SPEC_GPS_KEL_DATE"},
        {MakeFid(26, 3, 9), L"295322; FID_PHI_PACKAGE, FID_DETTAGLI_GPS, SPE err"},
        {MakeFid(26, 1, 3), L"98458; FID_PHI_PACKAGE, FID_DETTAGLI_LAPTIME, FID_SPEC_LAPTIME_KEL2Gv3"},
        {MakeFid(26, 1, 4), L"131226; FID_PHI_PACKAGE, FID_DETTAGLI_LAPTIME, SPE err"},
        {MakeFid(26, 4, 0), L"538; FID_PHI_PACKAGE, FID_DETTAGLI_MISURE_CAMERA_BASE, "
                            L"FID_SPEC_MIS_CAMERA_BASE"},
        {MakeFid(26, 6, 1), L"33562; FID_PHI_PACKAGE, FID_DETTAGLI_RESETTABLE_ODOMETER, SPE err"},
        {MakeFid(26, 9, 5), L"165018; FID_PHI_PACKAGE, FID_DETTAGLI_RACE_TIMING_PERSONAL, "
                            L"FID_SPEC_RACE_TIMING_PERSONAL_CLASS"},
        {MakeFid(26, 12, 0), L"1562; FID_PHI_PACKAGE, DET err, SPE err"},
        {MakeFid(17, 102, 27), L"897809; FID_PHI_TEMPERATURE, OBJ err, POS err"},
        {MakeFid(17, 0, 26, 3, 3, 3, 3),
         L"532480017; FID_PHI_TEMPERATURE, FID_POS_ECU_30, FID_INOUT_CENTER, FID_LEFTRIGHT_CENTER, "
         L"FID_FRONTREAR_CENTER, FID_UPDOWN_CENTER"},
        {0x20000011, L"536870929; FID_PHI_TEMPERATURE, (dummy != 0)"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DescribeFidErrors(c.code), c.text) << std::hex << "code 0x" << c.code;
    }
}

// The getters take a plain int, so both ends need a bound: -1 and one past the last row give an
// empty string instead of a read outside the table.
TEST(MeasureCode, NameGettersStayInsideTheirTables)
{
    EXPECT_EQ(GetQuantityName(47), L"Damper Force");
    EXPECT_EQ(GetQuantityName(16), L"Speed");
    EXPECT_EQ(GetQuantityName(48), L"");
    EXPECT_EQ(GetQuantityName(-1), L"");
    EXPECT_EQ(GetMeasuredObjectName(93), L"Tear");
    EXPECT_EQ(GetMeasuredObjectName(101), L"GPS UTC Time");
    EXPECT_EQ(GetMeasuredObjectName(102), L"");
    EXPECT_EQ(GetMeasuredObjectName(0), L"");
    EXPECT_EQ(GetPositionName(26), L"ECU");
    EXPECT_EQ(GetPositionName(27), L"");
    EXPECT_EQ(GetPositionName(-5), L"");
}

} // namespace
