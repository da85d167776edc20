#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"

#include "kel-lib-tkk/src/tkk/tests/tkk-fixtures.h"
#include "tests/support/log-capture.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tkkfix;

namespace
{
const std::tm kDate = Tm(2021, 3, 4, 5, 6, 7);

SGateEntry GateAt(int32_t latitude, int32_t longitude, int32_t altitude)
{
    SGateEntry e;
    e.latitude = latitude;
    e.longitude = longitude;
    e.altitude = altitude;
    return e;
}

void SetGate(CFileTkk& tkk, int32_t index, const SGateEntry& e)
{
    uint8_t bytes[kGateEntrySize];
    WriteGateEntry(bytes, e);
    tkk.SetLineeSplitLLH(index, bytes, kCurrentGateKind);
}
} // namespace

TEST(FileTkkOperations, LongAndShortNamesFitTheirFields)
{
    CFileTkk tkk(1, 0, false);
    EXPECT_TRUE(tkk.SetNomeLungo(std::wstring(256, L'n')));
    EXPECT_EQ(tkk.GetNomeLungo(), std::wstring(256, L'n'));
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(tkk.SetNomeLungo(std::wstring(257, L'x')));
        EXPECT_NE(log.Finish().find("is too long"), std::string::npos);
    }
    EXPECT_EQ(tkk.GetNomeLungo(), std::wstring(256, L'n'));
    // 200 characters of two bytes each do not fit in 256 bytes: the field stays empty.
    EXPECT_TRUE(tkk.SetNomeLungo(std::wstring(200, L'é')));
    EXPECT_EQ(tkk.GetNomeLungo(), L"");

    const V v = Variant("", kDate);
    EXPECT_TRUE(tkk.SetTagInfoVariante(L"Long", std::wstring(28, L's'), v));
    EXPECT_EQ(tkk.GetNomeCorto(), std::wstring(28, L's'));
    EXPECT_TRUE(tkk.SetTagInfoVariante(L"Long", std::wstring(29, L's'), v));
    EXPECT_EQ(tkk.GetNomeCorto(), L"");
    EXPECT_EQ(tkk.GetNomeLungo(), L"Long");
}

TEST(FileTkkOperations, SetTagInfoVarianteFillsTheKeyAndTheKind)
{
    // Without the first key flag the gate kind becomes 4; a record without key gets a new one.
    for (uint8_t first : {0, 1})
    {
        SCOPED_TRACE(first);
        CFileTkk tkk(first, 0, false);
        V v = Variant("S", kDate);
        v.Set<uint64_t, V::kTrackKey>(0);
        ASSERT_TRUE(tkk.SetTagInfoVariante(L"L", L"S", v));
        EXPECT_EQ(tkk.GetCurrentGateGroupKind(), first ? 1 : 4);
        EXPECT_NE(tkk.GetVariantKey(), 0u);
        EXPECT_TRUE(tkk.IsModified());
    }
    CFileTkk tkk(1, 0, false);
    V v = Variant("S", kDate);
    v.Set<uint64_t, V::kTrackKey>(1234);
    tkk.SetTagInfoVariante(L"L", L"S", v);
    EXPECT_EQ(tkk.GetVariantKey(), 1234u);
    // A new variant key with the first flag cleared has bit 47 set.
    const TrackKey key = tkk.NewVariantKey(true);
    EXPECT_FALSE(tkk.GetKeyFirstFlag());
    EXPECT_NE(key & (1ull << 47), 0u);
    EXPECT_EQ(tkk.GetVariantKey(), key);
}

TEST(FileTkkOperations, RoutesAboveTheLimitAreDecimated)
{
    const struct
    {
        size_t given, kept;
    } cases[] = {{1, 1}, {8000, 8000}, {8001, 4001}, {24000, 6000}, {24001, 6001}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.given);
        CFileTkk tkk(1, 0, false);
        std::vector<SRoutePoint> points;
        for (size_t i = 0; i < c.given; ++i)
            points.push_back(Point(450000000 + static_cast<int32_t>(i), 90000000, static_cast<int32_t>(i)));
        tkk.SetTagDatiPuntiTracciato(points);
        const auto& kept = tkk.GetTagDatiPuntiTracciato();
        ASSERT_EQ(kept.size(), c.kept);
        const size_t step = c.given > 8000 ? c.given / 8000 + 1 : 1;
        EXPECT_EQ((kept.back().Get<int32_t, SRoutePoint::kAltitude>()), static_cast<int32_t>((c.kept - 1) * step));
    }
    // An empty route changes nothing.
    CFileTkk tkk(1, 0, false);
    tkk.SetTagDatiPuntiTracciato({});
    EXPECT_FALSE(tkk.IsModified());
}

TEST(FileTkkOperations, TrackLengthIsTheSumOfTheRouteLegs)
{
    CFileTkk tkk(1, 0, false);
    // Three points 0.001 degree of latitude apart: about 111.2 m a leg.
    tkk.SetTagDatiPuntiTracciato({Point(450000000, 90000000), Point(450010000, 90000000), Point(450020000, 90000000)});
    EXPECT_NEAR(tkk.GetTrackLengthValue(), 2 * 111.2, 0.5);
    tkk.SetTagDatiPuntiTracciato({Point(450000000, 90000000)});
    EXPECT_EQ(tkk.GetTrackLengthValue(), 0.0f);
    EXPECT_EQ(tkk.GetTrackLength(), 0);
}

TEST(FileTkkOperations, BoundingBoxCountsGatesWhenTheRouteIsShort)
{
    CFileTkk tkk(1, 0, false);
    tkk.SetTagDatiPuntiTracciato({Point(10, 10), Point(20, 20), Point(30, 30)});
    SetGate(tkk, 0, GateAt(450000000, 90000000, 2000));
    SetGate(tkk, 1, GateAt(450100000, 90200000, 4000));
    double latMin, lonMin, latMax, lonMax;
    tkk.GetBoundingBox(latMin, lonMin, latMax, lonMax);
    EXPECT_DOUBLE_EQ(latMin, 45.0);
    EXPECT_DOUBLE_EQ(lonMin, 9.0);
    EXPECT_DOUBLE_EQ(latMax, 45.01);
    EXPECT_DOUBLE_EQ(lonMax, 9.02);
    EXPECT_DOUBLE_EQ(tkk.GetCentre().altitude, 3.0);
    // The reference point moved to the centre, rounded to the nearest unit.
    const auto& v = tkk.GetTagInfoVariante();
    EXPECT_EQ((v.Get<int32_t, V::kLatitude>()), 450050000);
    EXPECT_EQ((v.Get<int32_t, V::kLongitude>()), 90100000);
    EXPECT_EQ((v.Get<int32_t, V::kAltitude>()), 3000);

    // With four points the route counts and the gates do not.
    tkk.SetTagDatiPuntiTracciato(Square(-330000000, -700000000, 1));
    tkk.GetBoundingBox(latMin, lonMin, latMax, lonMax);
    EXPECT_NEAR(latMin, -33.0009, 1e-9);
    EXPECT_NEAR(lonMax, -69.9991, 1e-9);
    EXPECT_EQ((v.Get<int32_t, V::kLatitude>()), -330000000);
    EXPECT_EQ((v.Get<int32_t, V::kLongitude>()), -700000000);

    tkk.ClearGateEntry(0, kCurrentGateKind);
    EXPECT_TRUE(IsGateEntryEmpty(tkk.GetGateEntry(0, kCurrentGateKind)));
}

TEST(FileTkkOperations, DragLineZotsAndValidity)
{
    testsupport::TempDir dir;
    // A drag strip whose file holds a drag line.
    Atoms a;
    V strip = Variant("Drag", kDate);
    strip.Set<int32_t, V::kTrackType>(5);
    a.Add("Ptkk", Bytes(Header())).Add("Vnfo", Bytes(strip)).Add("V_sw", LongName("L")).Add("Vidx", Index());
    a.Add("Dlne", std::vector<uint8_t>(8, 1));
    CFileTkk withLine(dir.Write("165e5qne.tkk", a.str()).wstring(), false, false, false);
    SDragLine line;
    line.bytes.fill(9);
    EXPECT_TRUE(withLine.SetDragLine(line));
    SDragLine back;
    ASSERT_TRUE(withLine.GetDragLine(back));
    EXPECT_EQ(back.bytes, line.bytes);
    EXPECT_EQ(withLine.GetDlneAtomOffset(), 1088);
    EXPECT_EQ(withLine.GetDlneAtomSize(), 28);

    // A drag strip without a drag line, and a circuit: no drag line to set.
    CFileTkk circuit(1, 0, false);
    EXPECT_FALSE(circuit.SetDragLine(line));
    EXPECT_FALSE(circuit.GetDragLine(back));
    circuit.SetTrackTypeCircuitKey(5);
    EXPECT_FALSE(circuit.SetDragLine(line));

    SZotsHeader empty;
    InitZotsHeader(empty);
    EXPECT_FALSE(circuit.SetZotsHeader(empty));
    SZotsHeader header = empty;
    SetZotsHeaderText(header, 1, "zone");
    EXPECT_TRUE(circuit.SetZotsHeader(header));
    EXPECT_FALSE(circuit.SetZotsItems({}));
    EXPECT_TRUE(circuit.SetZotsItems(std::vector<SZotsItem>(3)));
    EXPECT_EQ(circuit.GetZotsAtomSize(), 20 + 228 + 36);

    // A file read well whose gate kind is 0 is not valid.
    V noKind = Variant("K", kDate);
    noKind.Set<uint8_t, V::kGateKind>(0);
    Atoms b;
    b.Add("Ptkk", Bytes(Header())).Add("Vnfo", Bytes(noKind)).Add("V_sw", LongName("L")).Add("Vidx", Index());
    CFileTkk kindless(dir.Write("165e5qne.tkk", b.str()).wstring(), false, false, false);
    EXPECT_FALSE(kindless.IsValid());
}

TEST(FileTkkOperations, TrackLogoFromAnImageFile)
{
    testsupport::TempDir dir;
    dir.Write("logo.png", std::string(30, 'p'));
    CFileTkk tkk(1, 0, false);
    tkk.SetTrackLogo(dir.wstr() + L"logo.png");
    std::wstring path;
    tkk.GetTrackLogo(path);
    EXPECT_EQ(path, L"logo.png");
    EXPECT_EQ(tkk.GetLogoBytes().size(), 30u);
    {
        // That bare name is no place to write the logo to: not the working folder either.
        testsupport::TempDir work;
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(work.path());
        tkk.WriteLogoFile();
        const bool written = std::filesystem::exists(work.path() / "logo.png");
        std::filesystem::current_path(before);
        EXPECT_FALSE(written);
    }
    // A bare name drops the bytes and keeps the name; a path of either separator is read.
    tkk.SetTrackLogo(L"other.png");
    EXPECT_TRUE(tkk.GetLogoBytes().empty());
    std::wstring backslashed = dir.wstr() + L"logo.png";
    backslashed[backslashed.size() - 9] = L'\\';
    tkk.SetTrackLogo(backslashed);
    EXPECT_EQ(tkk.GetLogoBytes().size(), 30u);
    tkk.GetTrackLogo(path);
    EXPECT_EQ(path, L"logo.png");
    // A file that cannot be read drops both.
    {
        testsupport::LogCapture log;
        tkk.SetTrackLogo(dir.wstr() + L"missing.png");
        EXPECT_NE(log.Finish().find("CFileTkk::SaveTrackFileLogoBuffer"), std::string::npos);
    }
    EXPECT_TRUE(tkk.GetLogoBytes().empty());
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(tkk.SaveTrackFileLogoBuffer(bytes, dir.wstr() + L"logo.png"));
    EXPECT_EQ(bytes.size(), 30u);
    // Without an icon path there are no logo file names.
    tkk.GetLogoFileNames(path, 64, 64);
    EXPECT_EQ(path, L"");
}
