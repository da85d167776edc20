#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

#include "kel-lib-tkk/src/tkk/tests/attributi-pista-probe.h"

#include <cmath>
#include <gtest/gtest.h>

using attributitest::Probe;
using attributitest::RectangleLaps;

namespace
{
// A 400 x 200 m rectangle, one lap, a point every 10 m.
const Route kRectangle = RectangleLaps(400, 200, 1, 10);

void ExpectNear(const SPto& p, double x, double y, double tolerance = 1e-6)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}
} // namespace

TEST(AttributiPistaGates, AddSetAndDelete)
{
    Probe p;
    p.Install(kRectangle);
    const SLatLon a = p.At(-100, -100), b = p.At(200, 0), c = p.At(0, 100);
    EXPECT_FALSE(p.AddGate(6, a.latitude, a.longitude));
    EXPECT_TRUE(p.AddGate(0, a.latitude, a.longitude));
    EXPECT_EQ(p.GetGates().size(), 1u);
    // Beyond the next free index: no gap is made.
    EXPECT_FALSE(p.AddGate(2, a.latitude, a.longitude));
    EXPECT_TRUE(p.AddGate(1, b.latitude, b.longitude));
    EXPECT_TRUE(p.AddGate(2, c.latitude, c.longitude));
    ASSERT_EQ(p.GetGates().size(), 3u);
    // An index already in the list changes nothing.
    EXPECT_TRUE(p.AddGate(1, a.latitude, a.longitude));
    EXPECT_EQ(p.GetGates()[1].latitude, b.latitude);

    EXPECT_EQ(p.SetGate(0, a.latitude, a.longitude, true), 0);
    EXPECT_EQ(p.SetGate(3, a.latitude, a.longitude, true), -2);
    EXPECT_EQ(p.SetGate(1, a.latitude, a.longitude, true), -1);
    EXPECT_EQ(p.GetGates()[1].latitude, b.latitude);
    // The same gate may be set to where it already is.
    EXPECT_EQ(p.SetGate(1, b.latitude, b.longitude, true), 0);

    EXPECT_EQ(p.DeleteGate(0), 3u);
    EXPECT_EQ(p.DeleteGate(3), 3u);
    EXPECT_EQ(p.DeleteGate(1), 2u);
    EXPECT_EQ(p.GetGates()[1].latitude, c.latitude);

    // The current position becomes a gate, once.
    double d = 0;
    ASSERT_TRUE(p.SetPositionNear(b.latitude, b.longitude, d));
    EXPECT_EQ(p.SetGateAtCurrentPosition(2), -2);
    EXPECT_EQ(p.SetGateAtCurrentPosition(1), 0);
    EXPECT_EQ(p.SetGateAtCurrentPosition(0), -1);
}

TEST(AttributiPistaGates, NamesAndLabels)
{
    struct Case
    {
        bool open;
        uint64_t index;
        const wchar_t* name;
        const wchar_t* label;
    };
    const Case cases[] = {
        {false, 0, L"Start/Finish", L"SF"},
        {false, 1, L"Split 1", L"1"},
        {false, 2, L"Split 2", L"2"},
        {false, 5, L"Split 5", L"5"},
        {false, 6, L"", L"6"},
        {true, 0, L"Start", L"S"},
        {true, 1, L"Finish", L"F"},
        {true, 2, L"Split 1", L"1"},
        {true, 5, L"Split 4", L"4"},
        {true, 6, L"", L"5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        Probe p;
        p.SetOpenCircuit(c.open);
        std::wstring name, label;
        p.GetGateName(name, c.index);
        p.GetGateShortName(label, c.index);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(label, c.label);
        EXPECT_EQ(GateShortLabel(c.open, c.index), c.label);
    }
}

TEST(AttributiPistaGates, CircuitKindAddsAndDropsTheFinish)
{
    Probe p;
    p.SetOpenCircuit(true);
    ASSERT_EQ(p.GetGates().size(), 2u);
    EXPECT_EQ(p.GetGates()[1].latitude, 0.0);
    EXPECT_TRUE(p.IsModified());

    p.SetGates({{45, 9}, {}, {}});
    p.SetOpenCircuit(false);
    EXPECT_EQ(p.GetGates().size(), 2u);
    // A placed gate after the first keeps the list as it is.
    p.SetGates({{45, 9}, {}, {45.001, 9}});
    p.SetOpenCircuit(false);
    EXPECT_EQ(p.GetGates().size(), 3u);
}

TEST(AttributiPistaGates, WithoutOutlineTheExtentFollowsTheGates)
{
    Probe p;
    const double minLat = p.GetMinLatitude();
    // Inside the current extent: nothing moves.
    const double insideLat = (p.GetMinLatitude() + p.GetMaxLatitude()) / 2;
    const double insideLon = (p.GetMinLongitude() + p.GetMaxLongitude()) / 2;
    p.SetGate(0, insideLat, insideLon, true);
    EXPECT_FALSE(p.IsExtentFromGates());
    EXPECT_EQ(p.GetMinLatitude(), minLat);

    ASSERT_TRUE(p.AddGate(1, 45.0, 9.0));
    EXPECT_TRUE(p.IsExtentFromGates());
    EXPECT_DOUBLE_EQ(p.GetMinLatitude(), std::min(insideLat, 45.0));
    EXPECT_DOUBLE_EQ(p.GetMaxLatitude(), std::max(insideLat, 45.0));
    EXPECT_DOUBLE_EQ(p.GetOrigin().latitude, (insideLat + 45.0) / 2);
    EXPECT_DOUBLE_EQ(p.GetOrigin().longitude, (insideLon + 9.0) / 2);

    // A latitude of 0 is not tested against the range, except for the current position.
    Probe q;
    q.SetGate(0, 0.0, q.GetMinLongitude(), true);
    EXPECT_FALSE(q.IsExtentFromGates());
    Probe r;
    double d = 0;
    ASSERT_TRUE(r.SetPositionNear(0.0, r.GetMinLongitude(), d));
    EXPECT_EQ(r.SetGateAtCurrentPosition(0), 0);
    EXPECT_TRUE(r.IsExtentFromGates());
    EXPECT_EQ(r.GetMinLatitude(), 0.0);
    EXPECT_EQ(r.GetMaxLatitude(), 0.0);
}

TEST(AttributiPistaGates, GateLines)
{
    Probe p;
    p.Install(kRectangle);
    p.SetLength(1200);
    const double width = p.GetTrackWidth();
    EXPECT_DOUBLE_EQ(width, 32.0);
    // On the bottom side, 3 m inside; on the right side; one far away.
    p.SetGates({p.At(-95, -97), p.At(203, 5), p.At(0, 0)});
    std::vector<SSegment> lines;
    p.GetGateLines(lines);
    ASSERT_EQ(lines.size(), 2u);
    // Across the route segment that holds the gate, through that segment's start.
    ExpectNear(lines[0].start, -100, -100 - width / 2, 1e-3);
    ExpectNear(lines[0].end, -100, -100 + width / 2, 1e-3);
    ExpectNear(lines[1].start, 200 + width / 2, 0, 1e-3);

    SSegment direction(SPto(1, 1), SPto(2, 2));
    EXPECT_TRUE(p.GateLineAt(p.At(-95, -95), direction));
    ExpectNear(direction.start, -95, -100, 1e-3);
    ExpectNear(direction.end, -90, -100, 1e-3);
    EXPECT_FALSE(p.GateLineAtPoint(p.At(-95, -116), direction));
    EXPECT_TRUE(p.GateLineAtPoint(p.At(-95, -114), direction));

    SSegment gate;
    p.MakeGateAt(gate, SPto(50, -99), 10);
    ExpectNear(gate.start, 50, -105);
    ExpectNear(gate.end, 50, -95);
}

TEST(AttributiPistaGates, AnchorGatesFollowTheOutline)
{
    Probe p;
    p.Install(kRectangle);
    const std::vector<SSegment> first = p.GetAnchorGates(3);
    ASSERT_EQ(first.size(), 3u);
    std::vector<std::vector<SLatLon>> points;
    p.GetAnchorGatePoints(3, points);
    ASSERT_EQ(points.size(), 3u);
    ASSERT_EQ(points[0].size(), 2u);
    const SPto end = p.Local(points[0][1]);
    ExpectNear(end, first[0].end.x, first[0].end.y, 1e-3);

    // The same count on another outline gives that outline's gates, not the kept ones.
    p.Install(RectangleLaps(200, 100, 1, 10));
    const std::vector<SSegment>& second = p.GetAnchorGates(3);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_TRUE(second[0].Differs(first[0]));
}

TEST(AttributiPistaGates, StartCandidateOfARecordedOutline)
{
    Probe p;
    // A lead-in from the pits, then two laps of the rectangle: the outline runs over itself again
    // from the start of the second lap.
    Route recorded = {SPto(-300, -160), SPto(-250, -130)};
    const Route laps = RectangleLaps(400, 200, 2, 10, 1.0);
    recorded.insert(recorded.end(), laps.begin(), laps.end());
    p.Install(recorded);
    SLatLon candidate;
    ASSERT_TRUE(p.FindStartCandidate(candidate));
    // The last match wins: a point of the second lap, on the outline.
    const SPto c = p.Local(candidate);
    bool onOutline = false;
    for (size_t i = 2 + laps.size() / 2; i < recorded.size(); ++i)
        onOutline = onOutline || (std::fabs(recorded[i].x - c.x) < 1e-6 && std::fabs(recorded[i].y - c.y) < 1e-6);
    EXPECT_TRUE(onOutline) << c.x << ", " << c.y;

    // One lap only: nothing runs over itself.
    p.Install({SPto(0, 0), SPto(100, 0), SPto(200, 0), SPto(300, 0), SPto(400, 0)});
    EXPECT_FALSE(p.FindStartCandidate(candidate));
    EXPECT_EQ(candidate.latitude, 0.0);
}
