#pragma once
// The small coded attributes of the session model and their texts: channel types and sources,
// race modes, vehicle types, session types, the drag-run sheet codes, channel groups and the
// default texts of a drag-run sheet. Every table is fixed here; nothing holds state.
//
// Name functions give an empty text for a code outside their table. Reverse lookups compare the
// whole text exactly (case-sensitive).
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CParser;

// Channel type codes (the value a channel's type operation stores).
enum : uint32_t
{
    kTIPO_CH_INVALID = 0,
    kTIPO_CH_ANALOGICO = 1,
    kTIPO_CH_DIGITALE = 2,
    kTIPO_CH_ECU = 3,
    kTIPO_CH_MATH = 4,
    kTIPO_CH_GPS = 5,
    kTIPO_CH_LAPTIME = 6,
    kTIPO_CH_ROLLTIME = 7,
    kTIPO_CH_GEAR = 8,
    kTIPO_CH_CAN1 = 9,
    kTIPO_CH_CAN2 = 10,
    kTIPO_CH_CAN_CUST = 11,
    kTIPO_CH_KLINE = 12,
    kTIPO_CH_RS232 = 13,
    kTIPO_CH_DIG_BISTATO = 14,
    kTIPO_CH_CAMERA_STREAM = 15, // the stream of the on-board camera
    kTIPO_CH_CANStreamChannels = 16,
    kTIPO_CH_BLUETOOTH = 17,
    kTIPO_CH_GPS_CALCULATED = 18,
    kTIPO_CH_CAN1_OUTPUT = 101,
    kTIPO_CH_CAN2_OUTPUT = 102,
    kTIPO_CH_TN3_GENERIC = 65000,
    kTIPO_CH_TN3_MATH_CHAN_KEL_OK = 65001,
    kTIPO_CH_TN3_MATH_CHAN_USER_OK = 65002,
    kTIPO_CH_TN3_MATH_CHAN_KEL_ERR = 65003,
    kTIPO_CH_TN3_MATH_CHAN_USER_ERR = 65004,
};

std::wstring ChannelTypeName(uint32_t code);
// 1 GPS, 2 Device, 4 Math, 8 Movie, 16 Software; combinations give the empty text.
std::wstring ChannelSourceName(uint32_t code);

// Race modes: the narrow tag stored in sessions, the display name and the short name.
std::string RaceModeTag(int32_t code);
std::wstring RaceModeName(int32_t code);
std::wstring RaceModeShortName(int32_t code);
// 2000 ("speed") for a text that is no tag, the tag of code 0 included.
int32_t RaceModeFromTag(const std::string& tag);
// The first code of the race-mode sequence (0 excluded) with that text; 0 when none.
int32_t RaceModeFromShortName(const std::wstring& name);
int32_t RaceModeFromName(const std::wstring& name);
// Codes 9000 to 9006.
bool IsDragRaceMode(int32_t code);

std::wstring VehicleTypeName(int32_t code);
std::wstring VehicleTypeShortName(int32_t code);
// The first code of the vehicle-type sequence (0 excluded) with that text; 0 when none.
int32_t VehicleTypeFromShortName(const std::wstring& name);
int32_t VehicleTypeFromName(const std::wstring& name);

// Index 0 to 41; the parser is not used.
std::string SessionTypeName(const CParser* parser, int32_t index);

std::wstring DragRunTypeName(int32_t code);
std::wstring WeatherName(int32_t code);
std::wstring LaneName(int32_t code);
// -1 when no name is equal.
int32_t DragRunTypeFromName(const std::wstring& name);
int32_t WeatherFromName(const std::wstring& name);
int32_t LaneFromName(const std::wstring& name);

// Code 1 to 14.
std::string ChannelGroupName(int32_t code);

// Both vectors emptied, then the display and short names of the race-mode sequence (33 each).
void ListRaceModes(std::vector<std::wstring>& names, std::vector<std::wstring>& shortNames);
// The same over the vehicle-type sequence (12 each).
void ListVehicleTypes(std::vector<std::wstring>& names, std::vector<std::wstring>& shortNames);

using CodeAndName = std::pair<int32_t, std::wstring>;
using RaceModeTree = std::map<CodeAndName, std::vector<CodeAndName>>;
// One entry per race-mode family; performance and drag hold their distances.
void BuildRaceModeTree(RaceModeTree& tree);
// The drag family only.
void BuildDragRaceModeTree(RaceModeTree& tree);
// The dragster vehicle types for the drag race modes 9000 to 9005; empty otherwise.
void VehicleTypesForRaceMode(int32_t raceMode, std::vector<CodeAndName>& types);

// Default texts of a 4096-byte drag-run sheet, each written into its own field (terminated, cut
// to the field): the run name "Run <run number>" (the 16-bit number at the sheet's start), the
// general comments and the comments of the readings, settings, time-slip (performance) and
// weather sections. A null sheet is ignored.
inline constexpr size_t kRunSheetSize = 4096;
void SetDefaultRunName(uint8_t* sheet);
void SetDefaultRunComments(uint8_t* sheet);
void SetDefaultReadingsComments(uint8_t* sheet);
void SetDefaultSettingsComments(uint8_t* sheet);
void SetDefaultTimeSlipComments(uint8_t* sheet);
void SetDefaultWeatherComments(uint8_t* sheet);
