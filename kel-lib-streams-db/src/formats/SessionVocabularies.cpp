/*
 * Translates the session model's small codes to display texts and back, and fills drag-run sheets
 * with placeholder texts. Apart from a switch for channel sources, constant tables drive the
 * translation: sparse codes are searched row by row, while dense ones index an array directly, so
 * there the position is the code. The list and tree builders read the same tables, which keeps
 * them in step with the lookups. The sheet functions share one bounded field writer.
 */
#include "kel-lib-streams-db/src/formats/SessionVocabularies.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/format-string.h"

namespace
{
struct SChannelTypeRow
{
    uint32_t code;
    const wchar_t* text;
};

// The codes jump from 18 to 101 and then to 65000, so rows are searched by code and not indexed.
constexpr SChannelTypeRow kChannelTypes[] = {
    {kTIPO_CH_INVALID, L"Invalid"},
    {kTIPO_CH_ANALOGICO, L"Analog"},
    {kTIPO_CH_DIGITALE, L"Digital"},
    {kTIPO_CH_ECU, L"ECU"},
    {kTIPO_CH_MATH, L"MATH"},
    {kTIPO_CH_GPS, L"GPS"},
    {kTIPO_CH_LAPTIME, L"LapTime"},
    {kTIPO_CH_ROLLTIME, L"Rolling Time"},
    {kTIPO_CH_GEAR, L"Gear"},
    {kTIPO_CH_CAN1, L"CAN1 Input"},
    {kTIPO_CH_CAN2, L"CAN2 Input"},
    {kTIPO_CH_CAN_CUST, L"CAN Custom"},
    {kTIPO_CH_KLINE, L"K-Line"},
    {kTIPO_CH_RS232, L"RS232"},
    {kTIPO_CH_DIG_BISTATO, L"Bi-State"},
    {kTIPO_CH_CAMERA_STREAM, L"Camera Stream"},
    {kTIPO_CH_CANStreamChannels, L"CAN Stream"},
    {kTIPO_CH_BLUETOOTH, L"Bluetooth"},
    {kTIPO_CH_GPS_CALCULATED, L"GPS Generated"},
    {kTIPO_CH_CAN1_OUTPUT, L"CAN1 Output"},
    {kTIPO_CH_CAN2_OUTPUT, L"CAN2 Output"},
    {kTIPO_CH_TN3_GENERIC, L"TN3"},
    {kTIPO_CH_TN3_MATH_CHAN_KEL_OK, L"TN3 Math1"},
    {kTIPO_CH_TN3_MATH_CHAN_USER_OK, L"TN3 Math2"},
    {kTIPO_CH_TN3_MATH_CHAN_KEL_ERR, L"TN3 Math3"},
    {kTIPO_CH_TN3_MATH_CHAN_USER_ERR, L"TN3 Math4"},
};

// The three texts of a mode differ in more than width: code 9000 has the tag "drag", the name
// "Dragster" and the short name "Drag". A text must therefore go back through the reverse lookup
// for its own column.
struct SRaceModeRow
{
    int32_t code;
    const char* tag;
    const wchar_t* name;
    const wchar_t* shortName;
};

// Row 0 is code 0; the rows after it, in order, are the race-mode sequence.
constexpr SRaceModeRow kRaceModes[] = {
    {0, "All Race Modes", L"All Race Modes", L"Unk"},
    {1000, "performance", L"Performance", L"Perf"},
    {1001, "0-60 mph", L"0-60 mph", L"P0-60"},
    {1002, "60-0 mph", L"60-0 mph", L"P60-0"},
    {1003, "1/8 mi", L"1/8 mi", L"P0660"},
    {1004, "1/4 mi", L"1/4 mi", L"P1320"},
    {1005, "0-100 kmh", L"0-100 kmh", L"P0-100"},
    {1006, "0-160 kmh", L"0-160 kmh", L"P0-160"},
    {1007, "100 m", L"100 m", L"P100"},
    {1008, "150 m", L"150 m", L"P150"},
    {1009, "400 m", L"400 m", L"P400"},
    {1010, "1000 m", L"1000 m", L"P1000"},
    {1011, "201 m", L"201 m", L"P0201"},
    {1012, "402 m", L"402 m", L"P0402"},
    {1013, "500 m", L"500 m", L"P0500"},
    {2000, "speed", L"Speed", L"Spd"},
    {3000, "regularity", L"Regularity", L"Reg"},
    {4000, "oval", L"Oval", L"Oval"},
    {5000, "boat", L"Boat", L"Boat"},
    {6000, "boat oval", L"Boat Oval", L"BtOv"},
    {7000, "boat pin to pin", L"Boat Pin 2 Pin", L"BP2P"},
    {8000, "trophy", L"Trophy", L"Trph"},
    {9000, "drag", L"Dragster", L"Drag"},
    {9001, "drag 0330 ft", L"Dragster 330'", L"D0330"},
    {9002, "drag 0660 ft", L"Dragster 1/8th", L"D0660"},
    {9003, "drag 1320 ft", L"Dragster 1/4th", L"D1320"},
    {9004, "drag 0500 ft", L"Dragster 500'", L"D0500"},
    {9005, "drag 0150 m", L"Dragster 150m", L"D0150"},
    {10000, "bench", L"Bench", L"Bnch"},
    {11000, "rally", L"Rally", L"Rall"},
    {12000, "hillclimb", L"Hillclimb", L"HilC"},
    {13000, "autocross", L"Autocross", L"AutX"},
    {14000, "drift", L"Drifting", L"Drif"},
    {15000, "oem-long-run", L"OEM Long Run", L"OEM"},
};
// Row 0 plus the 33 modes that ListRaceModes hands out; adding a row stops the build until this
// count is updated.
static_assert(std::size(kRaceModes) == 34);

struct SVehicleTypeRow
{
    int32_t code;
    const wchar_t* name;
    const wchar_t* shortName;
};

// Row 0 is code 0; the rows after it are the vehicle-type sequence (1 to 6 the dragsters).
constexpr SVehicleTypeRow kVehicleTypes[] = {
    {0, L"All Vehicle Types", L"Uns"},     {1, L"Junior Dragster", L"JrDr"},  {2, L"Full Scale Dragster", L"FsDr"},
    {3, L"Dragster Snow Mobile", L"SnmD"}, {4, L"Dragster Scooter", L"SctD"}, {5, L"Dragster Bike", L"BikD"},
    {6, L"Dragster Boat", L"BoaD"},        {1000, L"Kart", L"KrtG"},          {1001, L"Touring Car", L"TCaG"},
    {1002, L"Formula Car", L"FCaG"},       {1003, L"Bike", L"BikG"},          {1004, L"Boat", L"BoaG"},
    {1005, L"Snow Mobile", L"SnmG"},
};

// The position is the session type's code, so an insertion or a reordering would rename the types
// after it; new entries belong at the end. The trailing space in "Test " is part of the text.
constexpr const char* kSessionTypes[] = {
    "Generic testing", "Qualifying testing",
    "Warm-up",         "Race",
    "Heat Race",       "1st Race",
    "2nd Race",        "Superpole",
    "Pre-final",       "Final",
    "1st Final",       "2nd Final",
    "Practice 1",      "Practice 2",
    "Practice 3",      "Practice 4",
    "Qualifying 1",    "Qualifying 2",
    "Qualifying 3",    "Qualifying 4",
    "Top-Six",         "Test ",
    "Test 1",          "Test 2",
    "Test 3",          "Test 4",
    "Test 5",          "Test 6",
    "Qualifying",      "3rd Race",
    "3rd Final",       "Heat",
    "Heat 1",          "Heat 2",
    "Heat 3",          "Engine Test",
    "Outing",          "Track Outing",
    "A-Main",          "B-Feature",
    "Hot Laps",        "Dyno",
};
static_assert(std::size(kSessionTypes) == 42);

// In these three tables the position is the code in both directions: "Elimination Run" is 2,
// "Night" is 3 and "Right" is 1.
constexpr const wchar_t* kDragRunTypes[] = {L"Time Trial", L"Qualifying Run", L"Elimination Run"};
constexpr const wchar_t* kWeathers[] = {L"Sunny", L"Partly Cloudy", L"Cloudy", L"Night"};
constexpr const wchar_t* kLanes[] = {L"Left", L"Right"};

// Index 0 is unused: the groups count from 1.
constexpr const char* kChannelGroups[] = {
    "",        "Racer",   "Engine",      "Kynematics", "Dynamics",    "Vehicle", "WheelLF", "WheelLR",
    "WheelRF", "WheelRR", "Environment", "SimMachine", "Coordinates", "Timing",  "Sim",
};
static_assert(std::size(kChannelGroups) == 15);

// Linear search for the first row with the code, null when there is none. Both sides are widened
// to 64 bits so that the unsigned channel codes and the signed mode codes share one comparison:
// 0xFFFFFFFF stays 4294967295 and cannot equal a signed -1.
template <class Row>
const Row* FindByCode(const Row* begin, const Row* end, int64_t code)
{
    const Row* row = std::find_if(begin, end, [code](const Row& r) { return static_cast<int64_t>(r.code) == code; });
    return row == end ? nullptr : row;
}

// N is deduced from the table, so the bound follows when a table grows. For the two lanes, codes 0
// and 1 give a name, and -1 or 2 gives the empty text.
template <size_t N>
std::wstring NameAt(const wchar_t* const (&table)[N], int32_t code)
{
    return code >= 0 && static_cast<size_t>(code) < N ? std::wstring(table[code]) : std::wstring();
}

// The inverse of NameAt: the position found is the code NameAt takes. A miss has to be -1 because
// 0 is a real code in these tables.
template <size_t N>
int32_t IndexOf(const wchar_t* const (&table)[N], const std::wstring& name)
{
    for (size_t i = 0; i < N; ++i)
    {
        if (name == table[i])
            return static_cast<int32_t>(i);
    }
    return -1;
}

const SRaceModeRow* RaceModeRow(int32_t code) { return FindByCode(std::begin(kRaceModes), std::end(kRaceModes), code); }

const SVehicleTypeRow* VehicleTypeRow(int32_t code)
{
    return FindByCode(std::begin(kVehicleTypes), std::end(kVehicleTypes), code);
}

// Offsets and sizes of the text fields of a drag-run sheet. A comment is written with a limit of
// 250 bytes, but never past the start of the field that follows it.
constexpr size_t kCommentLimit = 250;
// The size counts the terminating zero, so the longest text is one byte shorter than the field.
struct SSheetField
{
    size_t offset;
    size_t size;
};
// Covers bytes 64 to 103, up to the start of the general comments at 104.
constexpr SSheetField kRunNameField{64, 40};
// Ends at 354, well before the next field listed here at 653, so the 250-byte limit is what bounds
// it.
constexpr SSheetField kGeneralCommentsField{104, kCommentLimit};
// The distance to the weather comments at 803 is 150 bytes, less than the general limit, which
// leaves 149 bytes of text and the terminator.
constexpr SSheetField kPerformanceCommentsField{653, 803 - 653};
constexpr SSheetField kWeatherCommentsField{803, 953 - 803};
constexpr SSheetField kReadingsCommentsField{953, 1103 - 953};
constexpr SSheetField kSettingsCommentsField{1103, 1257 - 1103};

// Writes the text and one zero byte; what lies behind the terminator in the field stays as it was.
// A 200-byte text for a 150-byte field is cut to 149 bytes, with the zero in the field's last
// byte.
void WriteField(uint8_t* sheet, const SSheetField& field, const std::string& text)
{
    if (sheet == nullptr)
        return;
    const size_t length = std::min(text.size(), field.size - 1);
    std::memcpy(sheet + field.offset, text.data(), length);
    sheet[field.offset + length] = 0;
}
} // namespace

std::wstring ChannelTypeName(uint32_t code)
{
    const SChannelTypeRow* row = FindByCode(std::begin(kChannelTypes), std::end(kChannelTypes), code);
    return row != nullptr ? std::wstring(row->text) : std::wstring();
}

std::wstring ChannelSourceName(uint32_t code)
{
    // The codes are single bits, but they are compared as whole values: 3, which is 1 and 2
    // together, matches no case.
    switch (code)
    {
    case 1: return L"GPS";
    case 2: return L"Device";
    case 4: return L"Math";
    case 8: return L"Movie";
    case 16: return L"Software";
    default: return std::wstring();
    }
}

std::string RaceModeTag(int32_t code)
{
    const SRaceModeRow* row = RaceModeRow(code);
    return row != nullptr ? std::string(row->tag) : std::string();
}

std::wstring RaceModeName(int32_t code)
{
    const SRaceModeRow* row = RaceModeRow(code);
    return row != nullptr ? std::wstring(row->name) : std::wstring();
}

std::wstring RaceModeShortName(int32_t code)
{
    const SRaceModeRow* row = RaceModeRow(code);
    return row != nullptr ? std::wstring(row->shortName) : std::wstring();
}

// Starts at row 1, so the text of code 0 is not accepted as a tag. An unknown tag and the real tag
// "speed" both give 2000, so a caller cannot tell them apart from the result.
int32_t RaceModeFromTag(const std::string& tag)
{
    for (auto row = std::begin(kRaceModes) + 1; row != std::end(kRaceModes); ++row)
    {
        if (tag == row->tag)
            return row->code;
    }
    return 2000;
}

// With row 0 skipped, a result of 0 means that no listed mode matched; "Unk", the short name of
// code 0, also ends there.
int32_t RaceModeFromShortName(const std::wstring& name)
{
    for (auto row = std::begin(kRaceModes) + 1; row != std::end(kRaceModes); ++row)
    {
        if (name == row->shortName)
            return row->code;
    }
    return 0;
}

// Matches the display column only: "Speed" gives 2000, while the tag "speed" gives 0.
int32_t RaceModeFromName(const std::wstring& name)
{
    for (auto row = std::begin(kRaceModes) + 1; row != std::end(kRaceModes); ++row)
    {
        if (name == row->name)
            return row->code;
    }
    return 0;
}

bool IsDragRaceMode(int32_t code) { return code >= 9000 && code <= 9006; }

std::wstring VehicleTypeName(int32_t code)
{
    const SVehicleTypeRow* row = VehicleTypeRow(code);
    return row != nullptr ? std::wstring(row->name) : std::wstring();
}

std::wstring VehicleTypeShortName(int32_t code)
{
    const SVehicleTypeRow* row = VehicleTypeRow(code);
    return row != nullptr ? std::wstring(row->shortName) : std::wstring();
}

// The last letter decides between similar types: "BoaD" is the dragster boat, 6, and "BoaG" the
// plain boat, 1004.
int32_t VehicleTypeFromShortName(const std::wstring& name)
{
    for (auto row = std::begin(kVehicleTypes) + 1; row != std::end(kVehicleTypes); ++row)
    {
        if (name == row->shortName)
            return row->code;
    }
    return 0;
}

// Because whole texts are compared, "Boat" finds 1004 and is not caught by the earlier row
// "Dragster Boat".
int32_t VehicleTypeFromName(const std::wstring& name)
{
    for (auto row = std::begin(kVehicleTypes) + 1; row != std::end(kVehicleTypes); ++row)
    {
        if (name == row->name)
            return row->code;
    }
    return 0;
}

std::string SessionTypeName(const CParser*, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < std::size(kSessionTypes) ? std::string(kSessionTypes[index])
                                                                               : std::string();
}

std::wstring DragRunTypeName(int32_t code) { return NameAt(kDragRunTypes, code); }

std::wstring WeatherName(int32_t code) { return NameAt(kWeathers, code); }

std::wstring LaneName(int32_t code) { return NameAt(kLanes, code); }

int32_t DragRunTypeFromName(const std::wstring& name) { return IndexOf(kDragRunTypes, name); }

int32_t WeatherFromName(const std::wstring& name) { return IndexOf(kWeathers, name); }

int32_t LaneFromName(const std::wstring& name) { return IndexOf(kLanes, name); }

// The lower bound of 1 keeps the placeholder at index 0 out of reach; code 1 is "Racer" and 14 is
// "Sim".
std::string ChannelGroupName(int32_t code)
{
    return code >= 1 && static_cast<size_t>(code) < std::size(kChannelGroups) ? std::string(kChannelGroups[code])
                                                                              : std::string();
}

// Equal positions in the two vectors belong to the same mode, but a position is not a code:
// position 0 is code 1000 and position 1 is code 1001. RaceModeFromName turns a chosen name back
// into its code.
void ListRaceModes(std::vector<std::wstring>& names, std::vector<std::wstring>& shortNames)
{
    names.clear();
    shortNames.clear();
    for (auto row = std::begin(kRaceModes) + 1; row != std::end(kRaceModes); ++row)
    {
        names.emplace_back(row->name);
        shortNames.emplace_back(row->shortName);
    }
}

// Positions and codes part here too: position 5 is code 6, while position 6 is code 1000. A
// selection has to go back through VehicleTypeFromName or VehicleTypeFromShortName.
void ListVehicleTypes(std::vector<std::wstring>& names, std::vector<std::wstring>& shortNames)
{
    names.clear();
    shortNames.clear();
    for (auto row = std::begin(kVehicleTypes) + 1; row != std::end(kVehicleTypes); ++row)
    {
        names.emplace_back(row->name);
        shortNames.emplace_back(row->shortName);
    }
}

namespace
{
// A code without a row still gives a pair, with an empty name.
CodeAndName RaceModePair(int32_t code) { return CodeAndName(code, RaceModeName(code)); }

// Both ends are included and each code between them gets an entry, so the range must have no gaps
// in the table: 1001 to 1013 gives 13 pairs.
std::vector<CodeAndName> RaceModeRange(int32_t first, int32_t last)
{
    std::vector<CodeAndName> pairs;
    for (int32_t code = first; code <= last; ++code)
        pairs.push_back(RaceModePair(code));
    return pairs;
}
} // namespace

// The map orders its keys by code first, so the order of insertion does not matter: 9000 is
// inserted early but comes after 8000 when iterating. The name is part of the key, so a lookup
// needs the same code and text, as RaceModePair builds them.
void BuildRaceModeTree(RaceModeTree& tree)
{
    tree.clear();
    tree.emplace(RaceModePair(1000), RaceModeRange(1001, 1013));
    tree.emplace(RaceModePair(9000), RaceModeRange(9001, 9005));
    // Families without sub-modes get an empty list, so that they still appear as entries. A new
    // family in the table has to be added here by hand.
    for (int32_t code : {2000, 3000, 4000, 5000, 6000, 7000, 8000, 10000, 11000, 12000, 13000, 14000, 15000})
        tree.emplace(RaceModePair(code), std::vector<CodeAndName>());
}

void BuildDragRaceModeTree(RaceModeTree& tree)
{
    tree.clear();
    tree.emplace(RaceModePair(9000), RaceModeRange(9001, 9005));
}

// The output is emptied before the range is tested, so a mode outside it leaves no types from an
// earlier call. Within the range the list is the same for each mode: codes 1 to 6, without the
// types from 1000 up.
void VehicleTypesForRaceMode(int32_t raceMode, std::vector<CodeAndName>& types)
{
    types.clear();
    if (raceMode < 9000 || raceMode > 9005)
        return;
    for (int32_t code = 1; code <= 6; ++code)
        types.emplace_back(code, VehicleTypeName(code));
}

void SetDefaultRunName(uint8_t* sheet)
{
    // WriteField has its own null test, but the run number is read from the sheet before that
    // call.
    if (sheet == nullptr)
        return;
    // The number is held as a signed 16-bit value: 5 gives "Run 5", and a stored -1 gives "Run
    // -1".
    const int16_t runNumber = ReadLE16s(sheet);
    std::string text;
    FormatString(text, "Run %d", static_cast<int>(runNumber));
    WriteField(sheet, kRunNameField, text);
}

// Replaces whatever comment the field holds. The text has 30 bytes, so it ends with a zero at
// offset 134. As in the functions below, the null test is left to WriteField.
void SetDefaultRunComments(uint8_t* sheet)
{
    WriteField(sheet, kGeneralCommentsField, "Insert here your run comments.");
}

void SetDefaultReadingsComments(uint8_t* sheet)
{
    WriteField(sheet, kReadingsCommentsField, "Insert here your run readings comments.");
}

void SetDefaultSettingsComments(uint8_t* sheet)
{
    WriteField(sheet, kSettingsCommentsField, "Insert here your run settings comments.");
}

// The time-slip text goes into the performance field at 653; the sheet has no separate time-slip
// field here.
void SetDefaultTimeSlipComments(uint8_t* sheet)
{
    WriteField(sheet, kPerformanceCommentsField, "Insert here your time slip comments.");
}

void SetDefaultWeatherComments(uint8_t* sheet)
{
    WriteField(sheet, kWeatherCommentsField, "Insert here your weather information comments.");
}
