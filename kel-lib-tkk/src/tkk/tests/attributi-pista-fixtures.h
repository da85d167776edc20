#pragma once
// Tracks for the tests of the track attributes: an ellipse round a fixed place (the circuit the
// recorded laps of the GPX fixture drive), positions by their offset from that place, and TKK
// files made by the track file object.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"
#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"
#include "tests/support/gpx-fixture.h"
#include "tests/support/temp-dir.h"

namespace trackfixtures
{
constexpr double kLat = 45.62, kLon = 9.28;
constexpr double kEast = 450, kNorth = 220; // semi-axes, metres
constexpr double kPerimeter = 2167;         // of the ellipse, metres
constexpr double kLapSeconds = 80;
constexpr std::time_t kStart = 1714557600; // 2024-05-01 10:00 UTC

// Saving a track changes the process-wide last-track information, which new tracks start from:
// each test of the track attributes leaves it as it found it.
class TrackTest : public ::testing::Test
{
protected:
    TrackTest()
    {
        const ITrackLastInfo* last = GetTrackLastInfo();
        area_ = {last->GetLatMin(), last->GetLatMax(), last->GetLonMin(), last->GetLonMax()};
        last->GetNationCodes(nation_, subNation_);
    }
    ~TrackTest() override
    {
        ITrackLastInfo* last = GetTrackLastInfo();
        last->SetLatMin(area_[0]);
        last->SetLatMax(area_[1]);
        last->SetLonMin(area_[2]);
        last->SetLonMax(area_[3]);
        last->SetNationCodes(nation_, subNation_);
    }

private:
    std::array<double, 4> area_{};
    std::wstring nation_, subNation_;
};

// A track in metric units, without a file or a name.
inline std::unique_ptr<IAttributiPista> NewTrack()
{
    return std::unique_ptr<IAttributiPista>(IAttributiPista::createMe(true, L"", L""));
}

inline SLatLon At(double east, double north)
{
    const testsupport::GpxPoint p = testsupport::OffsetPosition(kLat, kLon, east, north);
    return {p.latitude, p.longitude};
}

// Once round the ellipse from its east end, anticlockwise, ending where it began.
inline std::vector<SLatLon> Ellipse(size_t n)
{
    std::vector<SLatLon> out;
    for (size_t i = 0; i <= n; ++i)
    {
        const double a = 2 * std::numbers::pi * static_cast<double>(i % n) / static_cast<double>(n);
        out.push_back(At(kEast * std::cos(a), kNorth * std::sin(a)));
    }
    return out;
}

// A recording of `laps` laps at 10 Hz in two segments, as a recorder writes them after a pause.
inline std::string RecordedLapsGpx(double laps, double latitude = kLat)
{
    const auto points =
        testsupport::RecordedEllipseLaps(latitude, kLon, kEast, kNorth, kLapSeconds, 10, kLapSeconds * laps);
    const auto half = points.begin() + static_cast<std::ptrdiff_t>(points.size() / 2);
    return testsupport::MakeGpx11({{points.begin(), half}, {half, points.end()}}, "Sunday practice", kStart);
}

// A new track with the GPX text loaded, written first into the folder as `name`; null when the
// load failed.
inline std::unique_ptr<IAttributiPista> LoadedGpx(const testsupport::TempDir& dir, const std::string& name,
                                                  const std::string& gpx)
{
    auto track = NewTrack();
    std::wstring message;
    if (!track->LoadGPXFile(dir.Write(name, gpx).wstring(), false, message))
        track.reset();
    return track;
}

// The largest distance from a point of `a` to the nearest point of `b`.
inline double LargestGap(const std::vector<SLatLon>& a, const std::vector<SLatLon>& b)
{
    double worst = 0;
    for (const SLatLon& p : a)
    {
        double best = std::numeric_limits<double>::max();
        for (const SLatLon& q : b)
            best = std::min(best, p.DistanceTo(q));
        worst = std::max(worst, best);
    }
    return worst;
}

inline bool SameOutline(const std::vector<SLatLon>& a, const std::vector<SLatLon>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SLatLon& p, const SLatLon& q) {
        return p.latitude == q.latitude && p.longitude == q.longitude;
    });
}

inline int32_t Units(double degrees) { return static_cast<int32_t>(std::lround(degrees * 1e7)); }

struct STkkContent
{
    std::vector<SLatLon> route;
    std::vector<SLatLon> gates; // into group 4, the current one
    uint8_t firstKeyFlag = 0;   // set: an original track
    float length = 0;           // 0: the route's
    std::string logo{};         // the logo image's bytes, none when empty
};

// The file's path, or empty when it could not be written.
inline std::wstring WriteTkk(const testsupport::TempDir& dir, const STkkContent& content)
{
    CFileTkk file(content.firstKeyFlag, 0, false);
    std::vector<SRoutePoint> points(content.route.size());
    for (size_t i = 0; i < content.route.size(); ++i)
    {
        points[i].Set<int32_t, SRoutePoint::kLatitude>(Units(content.route[i].latitude));
        points[i].Set<int32_t, SRoutePoint::kLongitude>(Units(content.route[i].longitude));
    }
    file.SetTagDatiPuntiTracciato(points);
    STagInfoVarianteTKK_fw variant = file.GetTagInfoVariante();
    variant.Set<uint8_t, STagInfoVarianteTKK_fw::kGateKind>(4);
    for (size_t i = 0; i < content.gates.size(); ++i)
    {
        uint8_t entry[kGateEntrySize];
        WriteGateEntry(entry, {Units(content.gates[i].latitude), Units(content.gates[i].longitude), 0, 20});
        SetGateEntry(variant.GateBlock(), static_cast<int32_t>(i), entry, 4);
    }
    file.SetTagInfoVariante(L"Ellipse circuit", L"Ellipse", variant);
    file.SetCitta(L"Ellipse town");
    if (content.length > 0)
        file.SetTrackLengthValue(content.length);
    if (!content.logo.empty())
    {
        dir.Write("logo.png", content.logo);
        file.SetTrackLogo(dir.wstr() + L"logo.png");
    }
    const std::wstring key = file.SalvaFileInPath(dir.wstr(), L"");
    return key.empty() ? std::wstring() : dir.wstr() + key + L".tkk";
}
} // namespace trackfixtures
