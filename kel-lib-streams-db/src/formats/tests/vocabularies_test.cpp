/*
 * Checks fixed tables that turn numeric codes into names and back, and the writers that put
 * default texts into a raw run sheet buffer. The first three tests walk arrays of cases that
 * include the gaps and edges of the code ranges, so the answer for an unknown code or name is
 * pinned as firmly as a hit. The list and tree test hands in containers that already hold entries,
 * because the builders must replace old content and not add to it. The run sheet test fills the
 * buffer with a marker byte first, so that a write past the end of a text shows up.
 */
#include "kel-lib-streams-db/src/formats/SessionVocabularies.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Codes without a name give an empty string, not a placeholder. The cases probe just past a block
// (18 is named, 19 is not) and inside gaps (source 3). Code 0 has no common meaning: it is named
// for types, race modes and vehicles but empty for sources.
TEST(Vocabularies, NameFunctions)
{
    struct Case
    {
        // Printed when the comparison fails, since the values alone would not tell which function
        // and code were asked.
        const char* label;
        std::wstring got;
        std::wstring expected;
    };
    const Case cases[] = {
        {"type 0", ChannelTypeName(0), L"Invalid"},
        {"type 14", ChannelTypeName(14), L"Bi-State"},
        {"type 15", ChannelTypeName(15), L"Camera Stream"},
        {"type 18", ChannelTypeName(18), L"GPS Generated"},
        {"type 102", ChannelTypeName(102), L"CAN2 Output"},
        {"type 65004", ChannelTypeName(65004), L"TN3 Math4"},
        {"type 19", ChannelTypeName(19), L""},
        {"type 65005", ChannelTypeName(65005), L""},
        {"source 1", ChannelSourceName(1), L"GPS"},
        {"source 16", ChannelSourceName(16), L"Software"},
        {"source 3", ChannelSourceName(3), L""},
        {"source 0", ChannelSourceName(0), L""},
        {"race mode 0", RaceModeName(0), L"All Race Modes"},
        {"race mode 7000", RaceModeName(7000), L"Boat Pin 2 Pin"},
        {"race mode 9001", RaceModeName(9001), L"Dragster 330'"},
        {"race mode 9006", RaceModeName(9006), L""},
        {"short 0", RaceModeShortName(0), L"Unk"},
        {"short 1003", RaceModeShortName(1003), L"P0660"},
        {"short 15000", RaceModeShortName(15000), L"OEM"},
        {"vehicle 0", VehicleTypeName(0), L"All Vehicle Types"},
        {"vehicle 6", VehicleTypeName(6), L"Dragster Boat"},
        {"vehicle 1005", VehicleTypeName(1005), L"Snow Mobile"},
        {"vehicle 7", VehicleTypeName(7), L""},
        {"vehicle short 1000", VehicleTypeShortName(1000), L"KrtG"},
        {"run type 2", DragRunTypeName(2), L"Elimination Run"},
        {"run type 3", DragRunTypeName(3), L""},
        {"weather 3", WeatherName(3), L"Night"},
        {"weather -1", WeatherName(-1), L""},
        {"lane 1", LaneName(1), L"Right"},
        {"lane 2", LaneName(2), L""},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports all the wrong entries.
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.label;
}

// The trailing blank of session 21 is part of the expected text, so trimming the table would fail
// here. Groups start at 1: both 0 and 15 give an empty string.
TEST(Vocabularies, NarrowNameFunctions)
{
    struct Case
    {
        const char* label;
        std::string got;
        std::string expected;
    };
    const Case cases[] = {
        {"tag 0", RaceModeTag(0), "All Race Modes"},
        {"tag 9005", RaceModeTag(9005), "drag 0150 m"},
        {"tag 15000", RaceModeTag(15000), "oem-long-run"},
        {"tag 1", RaceModeTag(1), ""},
        {"session 0", SessionTypeName(nullptr, 0), "Generic testing"},
        {"session 21 keeps its blank", SessionTypeName(nullptr, 21), "Test "},
        {"session 41", SessionTypeName(nullptr, 41), "Dyno"},
        {"session 42", SessionTypeName(nullptr, 42), ""},
        {"session -1", SessionTypeName(nullptr, -1), ""},
        {"group 3", ChannelGroupName(3), "Kynematics"},
        {"group 14", ChannelGroupName(14), "Sim"},
        {"group 0", ChannelGroupName(0), ""},
        {"group 15", ChannelGroupName(15), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.label;
}

// Matching is exact in case and blanks, and each lookup has its own answer for a miss: 2000 for
// tags, 0 for vehicle names, -1 for weather and lanes. Tags do not round-trip for code 0:
// RaceModeTag(0) gives "All Race Modes", but looking that tag up gives 2000, while the same text
// as a name gives 0.
TEST(Vocabularies, ReverseLookups)
{
    struct Case
    {
        const char* label;
        int32_t got;
        int32_t expected;
    };
    const Case cases[] = {
        {"tag drag 0660 ft", RaceModeFromTag("drag 0660 ft"), 9002},
        {"tag oval", RaceModeFromTag("oval"), 4000},
        {"tag Drag", RaceModeFromTag("Drag"), 2000},
        {"tag doubled blank", RaceModeFromTag("drag  0660 ft"), 2000},
        {"tag of code 0", RaceModeFromTag("All Race Modes"), 2000},
        {"tag empty", RaceModeFromTag(""), 2000},
        {"short Unk", RaceModeFromShortName(L"Unk"), 0},
        {"short D0150", RaceModeFromShortName(L"D0150"), 9005},
        {"short Perf", RaceModeFromShortName(L"Perf"), 1000},
        {"name Dragster 1/4th", RaceModeFromName(L"Dragster 1/4th"), 9003},
        {"name All Race Modes", RaceModeFromName(L"All Race Modes"), 0},
        {"vehicle Boat", VehicleTypeFromName(L"Boat"), 1004},
        {"vehicle Dragster Boat", VehicleTypeFromName(L"Dragster Boat"), 6},
        {"vehicle boat", VehicleTypeFromName(L"boat"), 0},
        {"vehicle short Uns", VehicleTypeFromShortName(L"Uns"), 0},
        {"vehicle short SnmG", VehicleTypeFromShortName(L"SnmG"), 1005},
        {"run type", DragRunTypeFromName(L"Qualifying Run"), 1},
        {"weather Sunny", WeatherFromName(L"Sunny"), 0},
        {"weather sunny", WeatherFromName(L"sunny"), -1},
        {"lane Left", LaneFromName(L"Left"), 0},
        {"lane Middle", LaneFromName(L"Middle"), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.label;

    // The drag range is 9000 to 9006 inclusive. 9006 belongs to it although RaceModeName has no
    // text for it, so the test for a drag mode cannot be replaced by a name lookup.
    for (int32_t code : {8999, 9007, 2000, 0})
        EXPECT_FALSE(IsDragRaceMode(code)) << code;
    for (int32_t code : {9000, 9005, 9006})
        EXPECT_TRUE(IsDragRaceMode(code)) << code;
}

TEST(Vocabularies, ListsAndTrees)
{
    // The two vectors start with different lengths, so a function that appended would miss the
    // expected 33 in both.
    std::vector<std::wstring> names{L"old"}, shorts{L"old", L"old"};
    ListRaceModes(names, shorts);
    // ASSERT stops the test here on a wrong size, because the lines below index up to element 32.
    ASSERT_EQ(names.size(), 33u);
    ASSERT_EQ(shorts.size(), 33u);
    EXPECT_EQ(names[0], L"Performance");
    EXPECT_EQ(names[1], L"0-60 mph");
    EXPECT_EQ(names[31], L"Drifting");
    EXPECT_EQ(names[32], L"OEM Long Run");
    EXPECT_EQ(shorts[0], L"Perf");
    EXPECT_EQ(shorts[32], L"OEM");
    // Every listed name finds its code back.
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(RaceModeFromName(names[i]), RaceModeFromShortName(shorts[i])) << i;

    // Reuses the vectors with their 33 race modes; a size of 12 proves they were replaced. Index 6
    // holds the short name of code 1000, so six entries come before it.
    ListVehicleTypes(names, shorts);
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names[0], L"Junior Dragster");
    EXPECT_EQ(names[11], L"Snow Mobile");
    EXPECT_EQ(shorts[6], L"KrtG");

    RaceModeTree tree;
    // A leftover key would raise the count below from 15 to 16.
    tree[{1, L"stale"}] = {};
    BuildRaceModeTree(tree);
    ASSERT_EQ(tree.size(), 15u);
    EXPECT_EQ(tree.begin()->first, CodeAndName(1000, L"Performance"));
    // Keys pair code and name, so at() throws unless both match. The 15 top entries, 13 under
    // Performance and 5 under Dragster add up to 33, the length of the list above.
    EXPECT_EQ(tree.at({1000, L"Performance"}).size(), 13u);
    EXPECT_EQ(tree.at({1000, L"Performance"}).back(), CodeAndName(1013, L"500 m"));
    EXPECT_EQ(tree.at({9000, L"Dragster"}).size(), 5u);
    // A mode without variants still has its own key, with an empty list.
    EXPECT_TRUE(tree.at({15000, L"OEM Long Run"}).empty());
    // The tree still holds 15 entries here, so a size of 1 shows that this builder clears it too.
    BuildDragRaceModeTree(tree);
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree.begin()->second.front(), CodeAndName(9001, L"Dragster 330'"));

    std::vector<CodeAndName> types{{7, L"x"}};
    VehicleTypesForRaceMode(9005, types);
    ASSERT_EQ(types.size(), 6u);
    EXPECT_EQ(types[0], CodeAndName(1, L"Junior Dragster"));
    // The vector enters the loop with six types, so the first pass proves that a mode without
    // types empties it. 9006 gives none even though IsDragRaceMode accepts it.
    for (int32_t mode : {9006, 1000, 8999})
    {
        VehicleTypesForRaceMode(mode, types);
        EXPECT_TRUE(types.empty()) << mode;
    }
}

// Reads up to the first zero byte, so the sheet must hold one at or after the offset. A text
// written without its terminator would run on into the filler and fail the comparison.
std::string FieldText(const std::array<uint8_t, kRunSheetSize>& sheet, size_t offset)
{
    return std::string(reinterpret_cast<const char*>(sheet.data() + offset));
}

TEST(Vocabularies, RunSheetDefaults)
{
    std::array<uint8_t, kRunSheetSize> sheet;
    // A non-zero filler makes both a missing terminator and a stray write visible; zeros would
    // hide them.
    sheet.fill(0xEE);
    sheet[0] = 0x2A; // run number 42
    sheet[1] = 0x00;
    SetDefaultRunName(sheet.data());
    SetDefaultRunComments(sheet.data());
    SetDefaultReadingsComments(sheet.data());
    SetDefaultSettingsComments(sheet.data());
    SetDefaultTimeSlipComments(sheet.data());
    SetDefaultWeatherComments(sheet.data());
    EXPECT_EQ(FieldText(sheet, 64), "Run 42");
    EXPECT_EQ(FieldText(sheet, 104), "Insert here your run comments.");
    EXPECT_EQ(FieldText(sheet, 653), "Insert here your time slip comments.");
    EXPECT_EQ(FieldText(sheet, 803), "Insert here your weather information comments.");
    EXPECT_EQ(FieldText(sheet, 953), "Insert here your run readings comments.");
    EXPECT_EQ(FieldText(sheet, 1103), "Insert here your run settings comments.");
    // Only the texts and their terminators are written.
    EXPECT_EQ(sheet[2], 0xEE);
    // "Run 42" takes bytes 64 to 69 and its terminator byte 70, so 71 is the first byte that must
    // keep the filler.
    EXPECT_EQ(sheet[64 + 7], 0xEE);
    // The run comment ends with its terminator at 104 + 30 = 134, so a writer that padded the
    // field with zeros up to here would be caught.
    EXPECT_EQ(sheet[506], 0xEE);

    // The number is read as signed 16 bits: 0xFFFF must print as -1, not 65535.
    sheet[0] = 0xFF; // run number -1
    sheet[1] = 0xFF;
    SetDefaultRunName(sheet.data());
    EXPECT_EQ(FieldText(sheet, 64), "Run -1");
    SetDefaultRunName(nullptr); // ignored
}
} // namespace
