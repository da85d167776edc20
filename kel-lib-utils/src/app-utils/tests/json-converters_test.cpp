/*
 * Checks the JSON conversion of a latitude/longitude pair and of std::tm in both directions.
 * Values travel either through the converter functions called by name or through nlohmann's own
 * conversion and get, so both ways in are covered. Failures are compared by the library's numeric
 * exception id, and the targets are inspected afterwards because a failed read keeps the members
 * stored before it.
 */
#include "kel-lib-utils/src/app-utils/json-converters.h"

#include "kel-lib-util-func/src/text/tests/tm-test-support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace
{
// The library's error id, or 0 when the call did not throw one.
template <typename F>
int ErrorId(F&& f)
{
    // An exception of another type passes through here, and the test framework reports it as a
    // failure.
    try
    {
        f();
    }
    catch (const json::exception& e)
    {
        return e.id;
    }
    return 0;
}

std::tm SampleTime()
{
    std::tm t = tmtest::Tm(2021, 3, 5, 7, 4, 9, -1);
    // 5 March 2021 is a Friday, hence 5; tm_yday counts from 0, so 31 + 28 + 4 = 63.
    t.tm_wday = 5;
    t.tm_yday = 63;
    return t;
}

// std::tm has no equality operator, so its nine standard members are compared as an array;
// platform-specific extras stay out.
std::array<int, 9> Fields(const std::tm& t)
{
    return {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
}
} // namespace

TEST(JsonConverters, PositionTextAndRoundTrip)
{
    EXPECT_EQ(LatLonToJsonText(SLatLon{45, 9}), "{\n \"la\": 45.0,\n \"lo\": 9.0\n}");
    EXPECT_EQ(LatLonToJsonText(SLatLon{-33.8688197, 151.2092955}), "{\n \"la\": -33.8688197,\n \"lo\": 151.2092955\n}");

    const SLatLon p{45.123456789012345, -0.1};
    const json value = p; // the customisation points, by argument-dependent lookup
    EXPECT_TRUE(value["la"].is_number_float());
    const SLatLon back = json::parse(value.dump()).get<SLatLon>();
    EXPECT_EQ(back.latitude, p.latitude);
    EXPECT_EQ(back.longitude, p.longitude);

    // Integer and unsigned numbers read as the doubles of those numbers.
    SLatLon q;
    // The longitude is 2^64 - 1, which no double holds exactly; both it and the literal below
    // round to 2^64.
    LatLonFromJson(json::parse(R"({"la": 45, "lo": 18446744073709551615})"), q);
    EXPECT_EQ(q.latitude, 45.0);
    EXPECT_EQ(q.longitude, 18446744073709551615.0);
}

TEST(JsonConverters, PositionErrorsAreTheLibrarys)
{
    SLatLon p{1, 2};
    // The latitude is stored before the missing longitude is noticed.
    EXPECT_EQ(ErrorId([&] { LatLonFromJson(json::parse(R"({"la": 7})"), p); }), 403);
    EXPECT_EQ(p.latitude, 7.0);
    EXPECT_EQ(p.longitude, 2.0);
    try
    {
        LatLonFromJson(json::parse(R"({"la": 7})"), p);
        ADD_FAILURE() << "a missing longitude was accepted";
    }
    catch (const json::out_of_range& e)
    {
        EXPECT_NE(std::string(e.what()).find("'lo'"), std::string::npos) << e.what();
    }
    // 304 marks a value that is not an object, 302 a member of the wrong type and 403 an absent
    // key.
    const struct
    {
        const char* text;
        int id;
    } cases[] = {
        {"[1, 2]", 304},
        {"45", 304},
        {"null", 304},
        {R"({"la": "45", "lo": 9})", 302},
        {R"({"la": true, "lo": 9})", 302},
        {R"({"la": 45, "lo": null})", 302},
        {R"({"lo": 9})", 403},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorId([&] { json::parse(c.text).get<SLatLon>(); }), c.id) << c.text;
}

TEST(JsonConverters, CalendarTimeRoundTripAndKeyOrder)
{
    const std::tm t = SampleTime();
    json value;
    TimeToJson(value, t);
    // json keeps object keys sorted, so the text is alphabetical whatever order the members were
    // written in.
    EXPECT_EQ(value.dump(), R"({"hour":7,"isdst":-1,"mday":5,"min":4,"mon":2,"sec":9,"wday":5,"yday":63,"year":121})");
    std::tm back{};
    TimeFromJson(value, back);
    EXPECT_EQ(Fields(back), Fields(t));
    EXPECT_EQ(Fields(json(t).get<std::tm>()), Fields(t));
}

TEST(JsonConverters, CalendarTimeMembersReadAsInt)
{
    json value = SampleTime();
    // Fractions are cut towards zero, so -5.9 gives -5 and 2147483647.9 still fits an int.
    const struct
    {
        json member;
        int want;
    } cases[] = {
        {5.9, 5}, {-5.9, -5}, {true, 1}, {false, 0}, {json(2147483647.9), 2147483647}, {json(7u), 7},
    };
    for (const auto& c : cases)
    {
        value["mday"] = c.member;
        EXPECT_EQ(value.get<std::tm>().tm_mday, c.want) << c.member.dump();
    }

    // 302 is for members that are not numbers, 406 for numbers without an int value: -2147483649.0
    // is one below the smallest int.
    const struct
    {
        json member;
        int id;
    } errors[] = {
        {"5", 302}, {nullptr, 302}, {json::array({5}), 302}, {1e300, 406}, {-2147483649.0, 406}, {NAN, 406},
    };
    for (const auto& c : errors)
    {
        value["mday"] = c.member;
        std::tm out{};
        EXPECT_EQ(ErrorId([&] { TimeFromJson(value, out); }), c.id) << c.member.dump();
        // Members before the failing one are stored.
        EXPECT_EQ(out.tm_hour, 7) << c.member.dump();
        // The sample month is 2, so 0 shows that reading stopped at mday, before mon.
        EXPECT_EQ(out.tm_mon, 0) << c.member.dump();
    }

    json missing = SampleTime();
    missing.erase("isdst");
    std::tm out{};
    EXPECT_EQ(ErrorId([&] { TimeFromJson(missing, out); }), 403);
    // yday has arrived although isdst is absent, so isdst is read after it.
    EXPECT_EQ(out.tm_yday, 63);
    EXPECT_EQ(ErrorId([&] { TimeFromJson(json::array(), out); }), 304);
}
