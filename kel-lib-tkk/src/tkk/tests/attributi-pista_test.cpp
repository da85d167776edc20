/*
 * Checks the track attributes object: its starting values, texts, length, width, laps, timed zones
 * and the points of its attached file. Probe plants an outline, boundaries or a length directly,
 * after which a compute or format method runs and its result is read. The first test goes through
 * the factory instead and writes to the process-wide last-track record that new objects start
 * from, so a guard object must be built before the first write.
 */
#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"
#include "kel-lib-tkk/src/tkk/tests/attributi-pista-probe.h"
#include "kel-lib-tkk/src/track-formats/track-codes.h"

#include <gtest/gtest.h>
#include <memory>

using attributitest::Probe;

namespace
{
// The last-track information is process-wide: each test that changes it puts it back.
class LastTrackInfo
{
public:
    LastTrackInfo()
    {
        ITrackLastInfo* info = GetTrackLastInfo();
        minLat_ = info->GetLatMin();
        maxLat_ = info->GetLatMax();
        minLon_ = info->GetLonMin();
        maxLon_ = info->GetLonMax();
        info->GetNationCodes(nation_, sub_);
    }
    // Runs on the early return of a failed ASSERT too, so a later test in the same process still
    // finds the starting values.
    ~LastTrackInfo()
    {
        ITrackLastInfo* info = GetTrackLastInfo();
        info->SetLatMin(minLat_);
        info->SetLatMax(maxLat_);
        info->SetLonMin(minLon_);
        info->SetLonMax(maxLon_);
        info->SetNationCodes(nation_, sub_);
    }

private:
    double minLat_, maxLat_, minLon_, maxLon_;
    std::wstring nation_, sub_;
};
} // namespace

TEST(AttributiPista, ConstructionAndReset)
{
    LastTrackInfo keep;
    ITrackLastInfo* info = GetTrackLastInfo();
    info->SetLatMin(44.0);
    info->SetLatMax(46.0);
    info->SetLonMin(8.0);
    info->SetLonMax(10.0);
    // These codes reach a new object when it is given a name: the unnamed one below stays without
    // codes, while the named one takes US and CA. The limits reach the unnamed one as well.
    info->SetNationCodes(L"US", L"CA");

    std::unique_ptr<IAttributiPista> unnamed(IAttributiPista::createMe(true, L"", L""));
    EXPECT_TRUE(unnamed->GetLongName().empty());
    EXPECT_TRUE(unnamed->GetShortName().empty());
    EXPECT_TRUE(unnamed->GetNationCode().empty());
    EXPECT_TRUE(unnamed->GetSubNationCode().empty());
    // The largest 32-bit value stands for no selection, because lap 0 is a real lap.
    EXPECT_EQ(unnamed->GetSelectedLap(), 4294967295u);
    EXPECT_FALSE(unnamed->IsLapSelected());
    ASSERT_EQ(unnamed->GetGates().size(), 1u);
    EXPECT_EQ(unnamed->GetGates()[0].latitude, 0.0);
    EXPECT_EQ(unnamed->GetGates()[0].longitude, 0.0);
    EXPECT_EQ(unnamed->GetGateGroupKind(), 4u);
    EXPECT_EQ(unnamed->GetTrackType(), 1u);
    EXPECT_EQ(unnamed->GetSurface(), 1u);
    EXPECT_EQ(unnamed->GetTrackTypeName(), TrackTypeDisplayName(1, false));
    EXPECT_EQ(unnamed->GetMinLatitude(), 44.0);
    EXPECT_EQ(unnamed->GetMaxLongitude(), 10.0);
    double lat = 0, lon = 0;
    // The position is the middle of the inherited limits: (44 + 46) / 2 = 45 and (8 + 10) / 2 = 9.
    unnamed->GetCurrentPosition(lat, lon);
    EXPECT_EQ(lat, 45.0);
    EXPECT_EQ(lon, 9.0);
    EXPECT_FALSE(unnamed->IsModified());
    EXPECT_EQ(unnamed->GetFirstMessage(), L"Start/Finish line is not initialized");
    EXPECT_FALSE(unnamed->AreChecksPassed());
    EXPECT_EQ(unnamed->GetTkkFile(), nullptr);
    EXPECT_EQ(unnamed->GetTkkFileSize(), 0u);
    EXPECT_EQ(unnamed->GetVariantKey(), 0u);

    std::unique_ptr<IAttributiPista> named(IAttributiPista::createMe(true, L"", L"Laguna"));
    EXPECT_EQ(named->GetLongName(), L"Laguna");
    EXPECT_EQ(named->GetShortName(), L"Laguna");
    EXPECT_EQ(named->GetNationCode(), L"US");
    EXPECT_EQ(named->GetSubNationCode(), L"CA");
    EXPECT_FALSE(named->GetNationName().empty());

    // Reset empties the names, codes and gates but keeps what is not an attribute of the track.
    named->SetComment(L"c");
    named->SetPlotAngle(10);
    named->Reset();
    EXPECT_TRUE(named->GetLongName().empty());
    EXPECT_TRUE(named->GetComment().empty());
    EXPECT_TRUE(named->GetNationCode().empty());
    EXPECT_EQ(named->GetGates().size(), 1u);
    EXPECT_FALSE(named->IsModified());
}

TEST(AttributiPista, FormatLength)
{
    struct Case
    {
        bool metric;
        float metres;
        const wchar_t* text;
    };
    // The unit is chosen before rounding: 999.6 is below 1000, so it stays in metres and then
    // rounds to 1000 m instead of turning into 1.00 km. In feet and miles, 1610 / 1609.344 is
    // about 1.0004 and shows as 1.00 mi. Zero and negative lengths give an empty text.
    const Case cases[] = {
        {true, 0.0f, L""},
        {true, -5.0f, L""},
        {true, 999.4f, L"999 m"},
        {true, 999.6f, L"1000 m"},
        {true, 1000.0f, L"1.00 km"},
        {true, 12345.0f, L"12.35 km"},
        {false, 0.0f, L""},
        {false, 100.0f, L"328 ft"},
        // 0.9999996 mile in single precision: still feet.
        {false, 1609.344f, L"5280 ft"},
        {false, 1610.0f, L"1.00 mi"},
    };
    Probe metric(true), imperial(false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.metres);
        EXPECT_EQ((c.metric ? metric : imperial).FormatLength(c.metres), c.text);
    }
}

TEST(AttributiPista, LengthTextAndUnits)
{
    Probe p(true);
    p.SetLength(1500.0f);
    p.UpdateLengthText();
    EXPECT_EQ(p.GetLengthText(), L"1.50 km");
    std::wstring out;
    // 1500 m is about 4921.26 ft and less than a mile, so it stays in feet. The text comes back
    // both as the result and through the argument.
    EXPECT_EQ(p.SetMetricUnits(out, false), L"4921 ft");
    EXPECT_EQ(out, L"4921 ft");
    EXPECT_TRUE(p.IsCustomLength());
    // A standard length (1/10 mile) names itself whatever the measured length.
    ASSERT_TRUE(IsStandardLengthCode(1609344));
    p.SetStandardLength(1609344);
    EXPECT_EQ(p.GetLengthText(), StandardLengthName(1609344));
    EXPECT_FALSE(p.IsCustomLength());
    EXPECT_TRUE(p.IsModified());
    // A code that is not a standard one falls back to the measured length.
    p.SetStandardLength(12345);
    // The imperial choice made above still holds, hence feet and not 1.50 km.
    EXPECT_EQ(p.GetLengthText(), L"4921 ft");
}

// The first GetTrackWidth call fixes the width, so type and length must be set before it. A type 1
// track of 800 m gets 20 and keeps it after the length grows to 3800 m and after a Reset, although
// a new object of 2000 m would get 40.
TEST(AttributiPista, TrackWidthIsComputedOnce)
{
    struct Case
    {
        uint32_t type;
        float length;
        double width;
    };
    const Case cases[] = {{1, 800, 20}, {1, 1000, 30}, {1, 1500, 35}, {1, 2000, 40}, {3, 500, 40}, {10, 5000, 40}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        Probe p;
        p.SetTrackType(c.type);
        p.SetLength(c.length);
        EXPECT_DOUBLE_EQ(p.GetTrackWidth(), c.width);
        p.SetLength(c.length + 3000);
        p.Reset();
        EXPECT_DOUBLE_EQ(p.GetTrackWidth(), c.width);
    }
}

TEST(AttributiPista, ShortNameWithRegion)
{
    struct Case
    {
        const wchar_t* shortName;
        const wchar_t* nation;
        const wchar_t* sub;
        const wchar_t* text;
    };
    // The sub-nation code is added to a US name that does not contain it yet. The letters count
    // wherever they stand, so CAnyon is taken to contain CA already and stays as it is. The
    // Italian code MI is not added.
    const Case cases[] = {
        {L"Laguna", L"US", L"CA", L"Laguna CA"}, {L"Laguna CA", L"US", L"CA", L"Laguna CA"},
        {L"CAnyon", L"US", L"CA", L"CAnyon"},    {L"Laguna", L"US", L"", L"Laguna"},
        {L"Monza", L"IT", L"MI", L"Monza"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Probe p;
        p.SetShortName(c.shortName);
        p.SetNationAndSubNation(c.nation, c.sub);
        std::wstring out;
        p.GetShortNameWithRegion(out);
        EXPECT_EQ(out, c.text);
    }
}

TEST(AttributiPista, TimedZonesAndDragLine)
{
    Probe p;
    SZotsHeader empty{};
    SZotsHeader header{};
    header.SetText<SZotsHeader::kText1, 64>("zone");
    SZotsItem item{};
    item.Set<int32_t, SZotsItem::kValue>(7);
    // An all-zero header is refused even when an item comes with it, and nothing is stored.
    EXPECT_FALSE(p.SetZots(empty, {item}));
    // The failed read must leave the text in this header, because the next call passes it on and
    // an empty one would be refused.
    EXPECT_FALSE(p.GetZotsHeader(header));
    ASSERT_TRUE(p.SetZots(header, {item, item}));
    // A refusal keeps the zones stored before: the read below still gets the first header.
    EXPECT_FALSE(p.SetZots(empty, {}));
    SZotsHeader read{};
    ASSERT_TRUE(p.GetZotsHeader(read));
    EXPECT_EQ(read.bytes, header.bytes);

    Probe copy;
    EXPECT_TRUE(copy.CopyZotsFrom(p));
    std::vector<SZotsItem> items;
    ASSERT_TRUE(copy.GetZotsItems(items));
    EXPECT_EQ(items.size(), 2u);
    Probe none;
    EXPECT_FALSE(copy.CopyZotsFrom(none));
    // The failed read also empties the vector, which held two items until here.
    EXPECT_FALSE(none.GetZotsItems(items));
    EXPECT_TRUE(items.empty());

    SDragLine line{};
    EXPECT_FALSE(p.GetDragLine(line));
    EXPECT_FALSE(p.SetDragLine(line));
}

TEST(AttributiPista, LengthOfSelectedLap)
{
    Probe p;
    // Four 100 m sides.
    p.Install({SPto(0, 0), SPto(100, 0), SPto(100, 100), SPto(0, 100), SPto(0, 0)});
    p.ComputeLength();
    EXPECT_FLOAT_EQ(p.GetTrackLength(), 400.0f);

    struct Case
    {
        const char* name;
        std::vector<uint64_t> boundaries;
        uint64_t selected;
        float length;
    };
    // The outline has points 0 to 4, the last one repeating the first. Boundaries 0, 1, 3 make lap
    // 1 run from point 1 to point 3, two sides or 200 m. With 0, 2 lap 1 has no closing boundary
    // and runs on to point 4. An end past point 4, or a start on it, gives 0.
    const Case cases[] = {
        // With a lap selected its boundaries count even when there are fewer than three.
        {"two boundaries, lap 0", {0, 2}, 0, 200.0f},      {"two boundaries, lap 1: to the end", {0, 2}, 1, 200.0f},
        {"three boundaries, lap 1", {0, 1, 3}, 1, 200.0f}, {"end beyond the outline", {0, 1, 9}, 1, 0.0f},
        {"start at the end", {0, 4, 4}, 1, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        p.SetBoundaries(c.boundaries, c.selected);
        // Planted again for each case so that its loss shows: a lap without length sets the
        // standard length to 0 as well.
        p.SetStandardLength(3);
        p.ComputeLength();
        EXPECT_FLOAT_EQ(p.GetTrackLength(), c.length);
        if (c.length == 0.0f)
        {
            EXPECT_EQ(p.GetStandardLength(), 0u);
        }
    }
    // LapRange proper needs three boundaries and lowers a start beyond the outline.
    p.SetBoundaries({0, 2}, 0);
    // Two boundaries are too few here, so the range is the whole outline, although ComputeLength
    // took the same pair as half of it.
    EXPECT_EQ(p.LapStartIndex(), 0u);
    EXPECT_EQ(p.LapEndIndex(), 4u);
    p.SetBoundaries({0, 9, 12}, 1);
    // The start 9 is lowered to the last point, 4, but the end stays 12 and the selected start
    // stays 9. A caller must check those two against the outline before using them as an index.
    EXPECT_EQ(p.LapStartIndex(), 4u);
    EXPECT_EQ(p.LapEndIndex(), 12u);
    EXPECT_EQ(p.LapStartIndexSelected(), 9u);
}

TEST(AttributiPista, EachObjectGivesItsOwnFilesPoints)
{
    Probe a, b;
    EXPECT_TRUE(a.GetTkkPoints().empty());
    a.AttachFileWithRoute({{45.1, 9.1}, {45.2, 9.2}});
    b.AttachFileWithRoute({{-33.5, 151.25}});
    ASSERT_EQ(a.GetTkkPoints().size(), 2u);
    ASSERT_EQ(b.GetTkkPoints().size(), 1u);
    EXPECT_DOUBLE_EQ(a.GetTkkPoints()[1].lat, 45.2);
    // The probe gives point i an altitude of 1000 * (i + 1), so the second point is stored as 2000
    // and reads back as 2.
    EXPECT_DOUBLE_EQ(a.GetTkkPoints()[1].z, 2.0);
    EXPECT_DOUBLE_EQ(b.GetTkkPoints()[0].lat, -33.5);
    EXPECT_DOUBLE_EQ(b.GetTkkPoints()[0].lon, 151.25);
    // Another file attached later is the one read.
    a.AttachFileWithRoute({{1.0, 2.0}});
    ASSERT_EQ(a.GetTkkPoints().size(), 1u);
    EXPECT_DOUBLE_EQ(a.GetTkkPoints()[0].lat, 1.0);
    a.Reset();
    EXPECT_TRUE(a.GetTkkPoints().empty());
}

TEST(AttributiPista, PlotAngleAndModifiedFlag)
{
    Probe p;
    EXPECT_FALSE(p.IsModified());
    // The result is the angle being replaced, which is why setting 30 below still gives 0. Setting
    // the angle already held is not a change and leaves the flag down.
    EXPECT_EQ(p.SetPlotAngle(0), 0.0f);
    EXPECT_FALSE(p.IsModified());
    EXPECT_EQ(p.SetPlotAngle(30), 0.0f);
    EXPECT_TRUE(p.IsModified());
    // Unlike SetPlotAngle, this returns the new angle, moved by 5 in either direction.
    EXPECT_EQ(p.RotatePlot(true), 35.0f);
    EXPECT_EQ(p.RotatePlot(false), 30.0f);

    p.SetWebSiteCheck(false, L"unreachable");
    p.SetWebSite(L"");
    p.SetLogoPath(L"/x/logo.png");
    EXPECT_EQ(p.GetLogoPath(), L"/x/logo.png");
    p.ClearLogoPath();
    EXPECT_TRUE(p.GetLogoPath().empty());
}

TEST(AttributiPista, TrackTypeSwitchesTheCircuitKind)
{
    Probe p;
    // An open circuit has two gates and a closed one has a single gate, so changing the type must
    // resize the gate list both ways.
    p.SetTrackType(9);
    EXPECT_TRUE(p.IsOpenCircuit());
    EXPECT_EQ(p.GetGates().size(), 2u);
    EXPECT_EQ(p.GetTrackTypeName(), TrackTypeDisplayName(9, false));
    p.SetTrackType(1);
    EXPECT_FALSE(p.IsOpenCircuit());
    EXPECT_EQ(p.GetGates().size(), 1u);
}

TEST(AttributiPista, Helpers)
{
    struct Case
    {
        double value;
        const wchar_t* ten;
        const wchar_t* eleven;
    };
    // The helpers count significant digits, not decimals: 45.123456789012 keeps eight digits after
    // the point for ten in all, and nine for eleven. Trailing zeros are dropped, and a very small
    // value takes the exponent form.
    const Case cases[] = {
        {1.0 / 3, L"0.3333333333", L"0.33333333333"},
        {45.123456789012, L"45.12345679", L"45.123456789"},
        {2.5, L"2.5", L"2.5"},
        {1e-12, L"1e-12", L"1e-12"},
    };
    for (const Case& c : cases)
    {
        std::wstring ten, eleven;
        FormatDouble10(c.value, ten);
        FormatDouble11(c.value, eleven);
        EXPECT_EQ(ten, c.ten);
        EXPECT_EQ(eleven, c.eleven);
    }
    std::tm time{};
    // std::tm counts years from 1900 and months from 0, so this is 14 July 2021.
    time.tm_year = 2021 - 1900;
    time.tm_mon = 6;
    time.tm_mday = 14;
    time.tm_hour = 8;
    time.tm_min = 30;
    time.tm_sec = 5;
    PackedDate packed = 0;
    PackDate(packed, time);
    std::tm back{};
    ASSERT_TRUE(PackedDateToTm(packed, back));
    EXPECT_EQ(back.tm_year, time.tm_year);
    EXPECT_EQ(back.tm_mday, 14);
    EXPECT_EQ(back.tm_sec, 5);
    PackedDate now = 0;
    NowAsPackedDate(now);
    ASSERT_TRUE(PackedDateToTm(now, back));
    EXPECT_GE(back.tm_year, 2015 - 1900);
}
