/*
 * Checks the tables that link numeric codes to track types, surfaces and sources, and the choice
 * of a standard length for a measured one. The length tests go from metres and a country to a
 * code, then to the code's name and to the fields of a variant record.
 */
#include "kel-lib-tkk/src/track-formats/track-codes.h"

#include "kel-lib-gettext-2/src/Engine.h"

#include <gtest/gtest.h>

#include <cmath>

// Parsing is exact in case and blanks. An unknown type gives 13 and an unknown surface 17.
TEST(TrackCodes, ShortTextsParseExactly)
{
    const struct
    {
        const wchar_t* text;
        int32_t type;
    } types[] = {{L"race", 1}, {L"mx", 8}, {L"drift", 12}, {L"Race", 13}, {L"race ", 13}, {L"", 13}};
    for (const auto& c : types)
        EXPECT_EQ(ParseTrackType(c.text), c.type) << std::wstring(c.text).size();
    EXPECT_EQ(TrackTypeToText(10), L"roval");
    EXPECT_EQ(TrackTypeToText(4), L"");
    EXPECT_EQ(TrackTypeToText(13), L"");
    EXPECT_EQ(ParseSurfaceType(L"combo"), 16);
    EXPECT_EQ(ParseSurfaceType(L"Paved"), 17);
    EXPECT_EQ(SurfaceTypeToText(3), L"");
    EXPECT_EQ(TrackSourceName(2), L"Mag");
    EXPECT_EQ(TrackSourceName(0), L"Usr");
}

TEST(TrackCodes, DisplayNamesAndCircuitKinds)
{
    EXPECT_EQ(TrackTypeDisplayName(5, true), gettext(L"Drag Strip"));
    // Type 4 has no name of its own: the flag decides between an empty text and a fallback name.
    EXPECT_EQ(TrackTypeDisplayName(4, true), L"");
    EXPECT_EQ(TrackTypeDisplayName(4, false), gettext(L"Race Track"));
    EXPECT_EQ(SurfaceDisplayName(3, false), gettext(L"Paved"));
    EXPECT_EQ(SurfaceDisplayName(3, true), L"");
    EXPECT_EQ(SurfaceDisplayName(4, true), gettext(L"Ice"));
    // The range runs past the named types on purpose: -1, 13 and 14 count as closed circuits,
    // while 12 is neither kind.
    for (int32_t t = -1; t <= 14; ++t)
    {
        const bool pointToPoint = t == 5 || t == 6 || t == 7 || t == 9;
        EXPECT_EQ(IsPointToPointType(t), pointToPoint) << t;
        EXPECT_EQ(IsClosedCircuitType(t), !pointToPoint && t != 12) << t;
    }
}

TEST(TrackCodes, NearestStandardLength)
{
    // Type 3 gets a standard length for US, CA and MX, written in capitals; "us" and "IT" give 0.
    const struct
    {
        int32_t type;
        double metres;
        const wchar_t* country;
        int32_t code;
    } cases[] = {
        {5, 402.0, L"IT", 4023361},
        {5, 50.0, L"IT", 0},        // custom at 50.0 beats 330 ft at 50.584
        {5, 251.0, L"IT", 2011680}, // 49.832 against 53.8
        {5, 0.0, L"IT", 0},
        {5, std::nan(""), L"IT", 0},
        {5, 2e6, L"IT", 0}, // every distance a million metres or more
        {3, 400.0, L"US", 4023361},
        {3, 400.0, L"us", 0},
        {3, 400.0, L"IT", 0},
        {3, 1207.0, L"CA", 12070083},
        {3, 10000.0, L"MX", 40233612},
        {3, 30.0, L"US", 0},
        {1, 4000.0, L"US", 0},
        {12, 4000.0, L"US", 0},
        {4, 402.0, L"US", 1234},
        {14, 402.0, L"US", 1234},
        {0, 402.0, L"US", 1234},
    };
    for (const auto& c : cases)
    {
        // Starts at 1234 to tell a type that stores 0 (1 and 12) from one that leaves the code
        // untouched (0, 4 and 14).
        int32_t code = 1234;
        StandardLengthForType(c.type, c.metres, c.country, code);
        EXPECT_EQ(code, c.code) << "type " << c.type << ", " << c.metres << " m";
    }
    // Exactly between 1/8 mi and 1/7 mi of the oval set: the smaller code.
    EXPECT_EQ(NearestOvalLength((201.168 + 229.9063) / 2), 2011680);
    // Custom counts as length 0, so the limit lies halfway to the shortest oval length of 80.4672
    // m, at 40.2336 m.
    EXPECT_EQ(NearestOvalLength(40.0), 0);
    EXPECT_EQ(NearestOvalLength(40.5), 804672);
}

TEST(TrackCodes, LengthNamesAndStoredLengths)
{
    EXPECT_EQ(StandardLengthName(0), L"custom");
    // One above the known code 804672: names need an exact match.
    EXPECT_EQ(StandardLengthName(804673), L"custom");
    EXPECT_EQ(StandardLengthName(11040103), L"0.686 mi");
    EXPECT_TRUE(IsOvalLengthCountry(L"MX"));
    EXPECT_FALSE(IsOvalLengthCountry(L"MEX"));

    STagInfoVarianteTKK_fw v;
    InitTagVarianteInfo(v);
    // 1234 is no known code and is stored as 0, though the length given with it is kept.
    const int32_t unknown = 1234, known = 4023361;
    const float length = 500.0f;
    SetStandardLength(v, &unknown, &length);
    EXPECT_EQ((v.Get<int32_t, STagInfoVarianteTKK_fw::kLengthCode>()), 0);
    EXPECT_EQ((v.Get<float, STagInfoVarianteTKK_fw::kLength>()), 500.0f);
    // A null length stores 0, replacing the 500 of the call before.
    SetStandardLength(v, &known, nullptr);
    EXPECT_EQ((v.Get<int32_t, STagInfoVarianteTKK_fw::kLengthCode>()), known);
    EXPECT_EQ((v.Get<float, STagInfoVarianteTKK_fw::kLength>()), 0.0f);
}
