/*
 * Turns a position and a std::tm into JSON objects and back, key by key. The from_json and to_json
 * overloads only forward to the named functions, so both ways of calling give the same result. The
 * std::tm conversions share one table of keys and member pointers, which keeps reading and writing
 * in step.
 */
#include "kel-lib-utils/src/app-utils/json-converters.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

namespace
{
// Reading follows this order: with "mday" missing, sec, min and hour are already overwritten when
// at() throws.
constexpr std::array<std::pair<const char*, int std::tm::*>, 9> kTimeMembers = {{
    {"sec", &std::tm::tm_sec},
    {"min", &std::tm::tm_min},
    {"hour", &std::tm::tm_hour},
    {"mday", &std::tm::tm_mday},
    {"mon", &std::tm::tm_mon},
    {"year", &std::tm::tm_year},
    {"wday", &std::tm::tm_wday},
    {"yday", &std::tm::tm_yday},
    {"isdst", &std::tm::tm_isdst},
}};

int ReadInt(const nlohmann::json& member, const char* key)
{
    // The library converts a floating number with a plain cast, undefined beyond int's range.
    if (member.is_number_float())
    {
        const double v = member.get<double>();
        // The bounds lie one beyond int's range because the cast truncates: 2147483647.9 still
        // becomes 2147483647. The negated form also refuses NaN, for which both comparisons are
        // false.
        if (!(v > -2147483649.0 && v < 2147483648.0))
            throw nlohmann::json::out_of_range::create(
                406, std::string("number overflow reading key '") + key + "' as int", &member);
    }
    return member.get<int>();
}
} // namespace

void LatLonFromJson(const nlohmann::json& value, SLatLon& position)
{
    position.latitude = value.at("la").get<double>();
    position.longitude = value.at("lo").get<double>();
}

void LatLonToJson(nlohmann::json& value, const SLatLon& position)
{
    value = nlohmann::json{{"la", position.latitude}, {"lo", position.longitude}};
}

std::string LatLonToJsonText(const SLatLon& position)
{
    nlohmann::json value;
    LatLonToJson(value, position);
    return value.dump(1, ' ', false, nlohmann::json::error_handler_t::strict);
}

void TimeFromJson(const nlohmann::json& value, std::tm& time)
{
    for (const auto& [key, member] : kTimeMembers)
        time.*member = ReadInt(value.at(key), key);
}

void TimeToJson(nlohmann::json& value, const std::tm& time)
{
    // Starting from a new object drops whatever value held before.
    value = nlohmann::json::object();
    for (const auto& [key, member] : kTimeMembers)
        value[key] = time.*member;
}

void from_json(const nlohmann::json& value, SLatLon& position) { LatLonFromJson(value, position); }

void to_json(nlohmann::json& value, const SLatLon& position) { LatLonToJson(value, position); }

void from_json(const nlohmann::json& value, std::tm& time) { TimeFromJson(value, time); }

void to_json(nlohmann::json& value, const std::tm& time) { TimeToJson(value, time); }
