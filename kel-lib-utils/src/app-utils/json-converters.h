#pragma once
// JSON forms of a position and of a calendar time, member by member, as nlohmann-json's
// customisation points (to_json and from_json, found by argument-dependent lookup, so that
// json(position) and value.get<std::tm>() work). Nothing is checked beyond what the library's
// value access checks: its exceptions (a value that is not an object, a missing key, a member
// that is not a number) reach the caller unchanged, after the members before have been stored.
//
// Position: {"la": latitude, "lo": longitude} in degrees. Calendar time: the nine members of tm
// as stored (month 0-11, years since 1900): "sec", "min", "hour", "mday", "mon", "year", "wday",
// "yday", "isdst".
#include "kel-lib-funzioni/src/geodesy.h"

#include <ctime>
#include <nlohmann/json_fwd.hpp>
#include <string>

// Integer, unsigned and floating numbers are taken; booleans are refused.
void LatLonFromJson(const nlohmann::json& value, SLatLon& position);
void LatLonToJson(nlohmann::json& value, const SLatLon& position);
// The object indented by one blank per level, one member a line:
// "{\n \"la\": 45.0,\n \"lo\": 9.0\n}".
std::string LatLonToJsonText(const SLatLon& position);

// Each member is read as an int: integers as they are, floating numbers truncated, booleans as 1
// or 0. A floating number outside the range of int is refused with the library's out-of-range
// error 406.
void TimeFromJson(const nlohmann::json& value, std::tm& time);
void TimeToJson(nlohmann::json& value, const std::tm& time);

void from_json(const nlohmann::json& value, SLatLon& position);
void to_json(nlohmann::json& value, const SLatLon& position);
void from_json(const nlohmann::json& value, std::tm& time);
void to_json(nlohmann::json& value, const std::tm& time);
