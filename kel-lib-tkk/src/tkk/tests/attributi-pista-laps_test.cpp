#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

#include "kel-lib-tkk/src/tkk/tests/attributi-pista-probe.h"

#include <cmath>
#include <gtest/gtest.h>

using attributitest::Probe;
using attributitest::RectangleLaps;

namespace
{
void ExpectNear(const SPto& p, double x, double y, double tolerance = 1e-3)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}

// Three laps of a 400 x 200 m rectangle with a point every 10 m, the start/finish on the bottom
// side at x = -95 (between two points, so each pass inserts a crossing point).
struct ClosedRecording
{
    Probe p;
    Route route = RectangleLaps(400, 200, 3, 10);

    ClosedRecording()
    {
        // Start past the gate on the first lap and stop past it after the third, so the recording
        // passes it three times.
        route.erase(route.begin(), route.begin() + 12);
        for (int x = -190; x <= -50; x += 10)
            route.emplace_back(x, -100);
        p.Install(route, false, true);
        p.SetGates({p.At(-95, -100)});
    }
};
} // namespace

TEST(AttributiPistaLaps, ClosedCircuitLapsAtTheStartFinish)
{
    ClosedRecording r;
    const size_t before = r.p.GetLocalOutline().size();
    ASSERT_TRUE(r.p.SplitLaps());
    const std::vector<uint64_t>& b = r.p.GetLapBoundaries();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0], 0u);
    // Each crossing is a new outline point at the gate; the last point survives the split.
    EXPECT_EQ(r.p.GetLocalOutline().size(), before + 3);
    for (size_t k = 1; k < 4; ++k)
        ExpectNear(r.p.GetLocalOutline()[b[k]], -95, -100);
    ExpectNear(r.p.GetLocalOutline().back(), r.route.back().x, r.route.back().y);
    EXPECT_EQ(r.p.GetOutline().size(), r.p.GetLocalOutline().size());
    EXPECT_EQ(r.p.GetSelectedLap(), 1u);
    EXPECT_NEAR(r.p.GetTrackLength(), 1200.0, 1e-3);

    std::vector<SLatLon> lap;
    r.p.GetLapPoints(1, lap);
    EXPECT_EQ(lap.size(), b[2] - b[1] + 1);
    std::vector<SLatLon> boundaries;
    EXPECT_EQ(r.p.GetLapBoundaryPoints(boundaries).size(), 4u);

    // Splitting again (the start/finish set once more) finds the same crossings and adds nothing.
    const Route once = r.p.GetLocalOutline();
    ASSERT_EQ(r.p.SetGate(0, r.p.GetGates()[0].latitude, r.p.GetGates()[0].longitude, true), 0);
    EXPECT_EQ(r.p.GetLocalOutline().size(), once.size());
    EXPECT_EQ(r.p.GetLapBoundaries(), b);

    // Stepping through the laps.
    EXPECT_TRUE(r.p.SelectNextLap());
    EXPECT_EQ(r.p.GetSelectedLap(), 2u);
    EXPECT_TRUE(r.p.SelectNextLap());
    EXPECT_EQ(r.p.GetSelectedLap(), 3u);
    EXPECT_FALSE(r.p.SelectNextLap());
    r.p.SelectLap(0);
    EXPECT_FALSE(r.p.SelectPreviousLap());
    r.p.SelectLap(99);
    EXPECT_EQ(r.p.GetSelectedLap(), 3u);
}

TEST(AttributiPistaLaps, OpenCircuitOddLaps)
{
    // Three runs along a 1 km stretch, each back to the beginning by a detour 300 m to the north.
    Route route;
    for (int run = 0; run < 3; ++run)
    {
        for (int x = -600; x <= 600; x += 20)
            route.emplace_back(x, 0);
        for (int x = 600; x > -600; x -= 100)
            route.emplace_back(x, 300);
    }
    Probe p;
    p.Install(route, true, true);
    p.SetGates({p.At(-495, 0), p.At(495, 0)});
    ASSERT_TRUE(p.SplitLaps());
    const std::vector<uint64_t>& b = p.GetLapBoundaries();
    ASSERT_EQ(b.size(), 7u);
    EXPECT_EQ(p.GetSelectedLap(), 1u);
    EXPECT_NEAR(p.GetTrackLength(), 980.0, 1e-3);

    // A lap of an open circuit runs from the start gate to the finish gate.
    std::vector<SLatLon> lap;
    p.GetLapPoints(1, lap);
    ASSERT_GE(lap.size(), 2u);
    ExpectNear(p.Local(lap.front()), -495, 0);
    ExpectNear(p.Local(lap.back()), 495, 0);

    EXPECT_TRUE(p.SelectNextLap());
    EXPECT_EQ(p.GetSelectedLap(), 3u);
    EXPECT_TRUE(p.SelectNextLap());
    EXPECT_EQ(p.GetSelectedLap(), 5u);
    EXPECT_FALSE(p.SelectNextLap());
    EXPECT_TRUE(p.SelectPreviousLap());
    EXPECT_TRUE(p.SelectPreviousLap());
    EXPECT_EQ(p.GetSelectedLap(), 1u);
    EXPECT_FALSE(p.SelectPreviousLap());

    // Without a finish there are no laps.
    p.SetGates({p.At(-495, 0), SLatLon()});
    EXPECT_EQ(p.SplitOpenLaps(p.GetGates()[0], p.GetGates()[1]), 0u);
    EXPECT_FALSE(p.SplitLaps());
    EXPECT_FALSE(p.IsLapSelected());
}

TEST(AttributiPistaLaps, StepsWithoutLaps)
{
    Probe p;
    p.Install(RectangleLaps(400, 200, 1, 10));
    EXPECT_FALSE(p.SelectNextLap());
    // With no lap selected, the previous lap is the last boundary.
    p.SetBoundaries({0, 10, 20}, CAttributiPista::kNoLap);
    EXPECT_FALSE(p.SelectNextLap());
    EXPECT_TRUE(p.SelectPreviousLap());
    EXPECT_EQ(p.GetSelectedLap(), 2u);
}

TEST(AttributiPistaLaps, KeepSelectedLap)
{
    ClosedRecording r;
    const Route before = r.p.GetLocalOutline();
    r.p.KeepSelectedLap();
    EXPECT_EQ(r.p.GetLocalOutline().size(), before.size());

    ASSERT_TRUE(r.p.SplitLaps());
    r.p.KeepSelectedLap();
    EXPECT_FALSE(r.p.IsLapSelected());
    EXPECT_TRUE(r.p.GetLapBoundaries().empty());
    const Route& kept = r.p.GetLocalOutline();
    ASSERT_GE(kept.size(), 4u);
    EXPECT_LT(kept.size(), before.size() / 2);
    EXPECT_EQ(r.p.GetOutline().size(), kept.size());
    // The lap restarts where it comes nearest to the start/finish, which moves there.
    const SPto gate(-95, -100);
    for (const SPto& q : kept)
        EXPECT_LE(kept.front().DistanceTo(gate), q.DistanceTo(gate) + 1e-6);
    EXPECT_EQ(r.p.GetGates()[0].latitude, r.p.GetOutline().front().latitude);
    EXPECT_EQ(r.p.GetGates()[0].longitude, r.p.GetOutline().front().longitude);
    // Nothing of the other laps is left: the lap's length, not three.
    double length = 0;
    for (size_t i = 0; i + 1 < kept.size(); ++i)
        length += kept[i].DistanceTo(kept[i + 1]);
    EXPECT_GT(length, 1000.0);
    EXPECT_LT(length, 1400.0);
}

TEST(AttributiPistaLaps, PositionNearTheLap)
{
    Probe p;
    p.Install(RectangleLaps(400, 200, 1, 10));
    double d = -1;
    EXPECT_FALSE(p.SetPositionNear(p.At(-50, -40).latitude, p.At(-50, -40).longitude, d));
    EXPECT_NEAR(d, 60.0, 1e-3);
    ASSERT_TRUE(p.SetPositionNear(p.At(-50, -130).latitude, p.At(-50, -130).longitude, d));
    EXPECT_NEAR(d, 30.0, 1e-3);
    SLatLon current;
    ExpectNear(p.Local(p.CopyCurrentPosition(current)), -50, -100);

    SLatLon foot;
    EXPECT_NEAR(p.NearestOutlinePoint(p.At(205, 10).latitude, p.At(205, 10).longitude, foot), 5.0, 1e-3);
    ExpectNear(p.Local(foot), 200, 10);

    // Without an outline the position is taken as it is.
    Probe empty;
    ASSERT_TRUE(empty.SetPositionNear(12.5, 7.25, d));
    double lat = 0, lon = 0;
    empty.GetCurrentPosition(lat, lon);
    EXPECT_EQ(lat, 12.5);
    EXPECT_EQ(lon, 7.25);
}

TEST(AttributiPistaLaps, DistancesFollowTheOutline)
{
    Probe p;
    p.Install({SPto(0, 0), SPto(100, 0), SPto(200, 0)});
    EXPECT_NEAR(p.RouteDistanceOf(SPto(40, 3)), 40.0, 1e-6);
    SPto at;
    ExpectNear(p.PointAtDistance(at, 150), 150, 0);
    // Another outline of the same number of points: the distances are those of the new one.
    p.Install({SPto(0, 0), SPto(10, 0), SPto(20, 0)});
    EXPECT_NEAR(p.RouteDistanceOf(SPto(4, 1)), 4.0, 1e-6);
    ExpectNear(p.PointAtDistance(at, 15), 15, 0);
    ASSERT_EQ(p.GetRouteDistances().size(), 3u);
    EXPECT_DOUBLE_EQ(p.GetRouteDistances().back(), 20.0);
    // Scaled to the track's length once it has one.
    p.SetLength(40);
    EXPECT_DOUBLE_EQ(p.GetRouteDistances().back(), 40.0);
}

TEST(AttributiPistaLaps, PlotMappingAndPositionsFromThePlot)
{
    Probe p;
    // Twice as wide as high: 200 x 100 m.
    p.Install({SPto(-100, -50), SPto(100, -50), SPto(100, 50), SPto(-100, 50), SPto(-100, -50)});
    p.SetGates({p.At(-100, 0), SLatLon(), p.At(100, 0)});
    STrackPlot plot;
    p.MapToPlot(0, 100, 0, 100, plot);
    ASSERT_EQ(plot.points.size(), 5u);
    // The x scale (0.5) wins and the outline is centred vertically: 25 units above and below.
    ExpectNear(plot.points[0], 0, 75);
    ExpectNear(plot.points[1], 100, 75);
    ExpectNear(plot.points[2], 100, 25);
    EXPECT_DOUBLE_EQ(plot.minX, 0);
    EXPECT_DOUBLE_EQ(plot.maxX, 100);
    EXPECT_DOUBLE_EQ(plot.minY, 25);
    EXPECT_DOUBLE_EQ(plot.maxY, 75);
    ASSERT_EQ(plot.labels.size(), 2u);
    EXPECT_EQ(plot.labels[0].text, L"SF");
    EXPECT_EQ(plot.labels[1].text, L"1");
    ExpectNear(plot.labels[1].position, 100, 50);

    struct Case
    {
        const char* name;
        int x, y;
        bool taken;
        SPto position; // metres
    };
    const Case cases[] = {
        {"on the bottom side", 30, 78, true, SPto(-40, -50)},
        // The right side is vertical on the plot: the fraction is taken along y.
        {"on the vertical side", 103, 40, true, SPto(100, 20)},
        {"11 units off", 50, 89, false, SPto()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SLatLon before;
        p.CopyCurrentPosition(before);
        EXPECT_EQ(p.SetPositionFromPlot(c.x, c.y, plot), c.taken);
        SLatLon now;
        p.CopyCurrentPosition(now);
        if (!c.taken)
        {
            EXPECT_EQ(now.latitude, before.latitude);
            continue;
        }
        ASSERT_FALSE(std::isnan(now.latitude));
        ExpectNear(p.Local(now), c.position.x, c.position.y, 1e-2);
        STrackPlot again;
        p.MapToPlot(0, 100, 0, 100, again);
        EXPECT_NEAR(again.positionX, 50 + c.position.x / 2, 1e-2);
        EXPECT_NEAR(again.positionY, 50 - c.position.y / 2, 1e-2);
    }

    uint64_t i = 0, j = 0;
    double fraction = -1;
    STrackPlot flat;
    flat.points = {SWeightedPto(10, 10, 0, 0), SWeightedPto(10, 10, 0, 0), SWeightedPto(10, 10, 0, 0)};
    p.Install({SPto(0, 0), SPto(0, 0), SPto(0, 0)});
    p.NearestPlotSegment(i, j, fraction, flat, 10, 10);
    EXPECT_EQ(fraction, 0.0);
    // Without extent the outline is drawn as one point in the middle of the rectangle.
    p.MapToPlot(0, 100, 0, 200, flat);
    ExpectNear(flat.points[2], 100, 50);
}

TEST(AttributiPistaLaps, BoundariesBeyondTheOutlineReadNothingOutside)
{
    for (bool open : {false, true})
    {
        SCOPED_TRACE(open);
        Probe p;
        p.Install({SPto(0, 0), SPto(100, 0), SPto(100, 100), SPto(0, 100), SPto(0, 0)}, open);
        p.SetGates({p.At(50, 0), p.At(50, 100)});
        p.SetBoundaries({0, 50, 99}, 1);
        std::vector<SLatLon> lap;
        p.GetLapPoints(1, lap);
        EXPECT_TRUE(lap.empty());
        p.GetLapPoints(7, lap);
        EXPECT_TRUE(lap.empty());
        EXPECT_TRUE(p.GetLapBoundaryPoints(lap).size() == 1u);
        SSegment direction;
        p.GateLineAt(p.At(50, 1), direction);
        STrackPlot plot;
        p.MapToPlot(0, 100, 0, 100, plot);
        EXPECT_FALSE(p.SetPositionFromPlot(50, 50, plot));
        p.ComputeLength();
        EXPECT_EQ(p.GetTrackLength(), 0.0f);
        p.KeepSelectedLap();
        EXPECT_EQ(p.GetOutline().size(), p.GetLocalOutline().size());
    }
}
