/*
 * Checks whether a candidate route counts as following a master route within a tolerance, and how
 * the starting point of the comparison is found. Short routes are compared point by point; longer
 * ones are first aligned at a start and then walked along together. Since the verdict alone does
 * not show which way the walk took, the Check helper also captures the log, and the tests look for
 * its messages. The wording and number format of those messages are therefore part of what is
 * tested.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-compatibility.h"

#include "kel-lib-util-func/src/geometry/tests/test-helpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
Route Line(double x0, double y, double x1, double step)
{
    Route r;
    // The small slack keeps the end point when repeated additions overshoot x1 slightly. The step
    // must be positive, or the loop does not end.
    for (double x = x0; x <= x1 + 1e-9; x += step)
        r.push_back(SPto(x, y));
    return r;
}

// The log messages of one check, and its result.
struct SChecked
{
    bool compatible;
    std::vector<std::string> messages;
};

SChecked Check(const Route& master, const Route& candidate, double tolerance)
{
    SChecked c{false, {}};
    // The lambda stores the verdict in c while the log is being captured, so one call yields both.
    const std::vector<std::string> lines = geotest::LogLinesOf(
        [&] { c.compatible = IGeometryUtilities::CheckCompatibility(master, candidate, tolerance); });
    c.messages = geotest::MessagesOf(lines, "geometry-utilities.cpp@IGeometryUtilities::CheckCompatibility:", "[11:");
    return c;
}

// Compares whole messages, so a changed digit or bracket counts as not logged.
bool Logged(const SChecked& c, const std::string& message)
{
    for (const std::string& m : c.messages)
        if (m == message)
            return true;
    return false;
}
} // namespace

TEST(GeometryCompatibility, ShortRoutesComparePointByPoint)
{
    struct Case
    {
        const char* name;
        Route master, candidate;
        double tolerance;
        bool compatible;
    };
    // A distance equal to the tolerance still passes. These short routes need the same number of
    // points, and two empty ones are not compatible. With three points only the ends decide: the
    // middle one may be 50 m off at a tolerance of 1.
    const Case cases[] = {
        {"points 1 m apart, tolerance 2", {SPto(0, 0)}, {SPto(1, 0)}, 2, true},
        {"points 1 m apart, tolerance 1", {SPto(0, 0)}, {SPto(1, 0)}, 1, true},
        {"points 1 m apart, tolerance 0.5", {SPto(0, 0)}, {SPto(1, 0)}, 0.5, false},
        {"a point against two", {SPto(0, 0)}, {SPto(0, 0), SPto(5, 0)}, 2, false},
        {"empty", {}, {}, 2, false},
        {"two and two", {SPto(0, 0), SPto(10, 0)}, {SPto(1, 0), SPto(10, 1)}, 1.5, true},
        {"two and two, second apart", {SPto(0, 0), SPto(10, 0)}, {SPto(0, 0), SPto(10, 3)}, 1.5, false},
        {"two against three", {SPto(0, 0), SPto(10, 0)}, {SPto(0, 0), SPto(5, 0), SPto(10, 0)}, 1.5, false},
        {"three, middles far apart",
         {SPto(0, 0), SPto(5, 0), SPto(10, 0)},
         {SPto(0, 0), SPto(5, 50), SPto(10, 0)},
         1,
         true},
        {"three, ends apart", {SPto(0, 0), SPto(5, 0), SPto(10, 0)}, {SPto(0, 0), SPto(5, 0), SPto(10, 2)}, 1, false},
        {"three against four", {SPto(0, 0), SPto(5, 0), SPto(10, 0)}, Line(0, 0, 15, 5), 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IGeometryUtilities::CheckCompatibility(c.master, c.candidate, c.tolerance), c.compatible) << c.name;
}

TEST(GeometryCompatibility, CandidateBesideTheMaster)
{
    const Route master = Line(0, 0, 100, 10);
    // 6 m beside, starting before the master: far all the way, but in the master's direction.
    const SChecked beside = Check(master, Line(-20, 6, 100, 10), 3);
    EXPECT_TRUE(beside.compatible);
    EXPECT_TRUE(Logged(beside, "Current Master Route Vector [0]-[1]: (0.000000,0.000000) (10.000000,0.000000)"));
    EXPECT_TRUE(Logged(beside, "Current Candidate Point [1]: (-10.000000,6.000000)"));
    // The logged distance is squared: 6 m beside gives 36, against 3 * 3 = 9 for the tolerance.
    // The route still passes because the directions agree.
    EXPECT_TRUE(Logged(beside, "Current Point-Vector Distance : 36.000000"));
    EXPECT_TRUE(Logged(beside, "Angle Master Vector - Candidate Vector : 0.000000"));
    EXPECT_TRUE(Logged(beside, "ADVANCING MASTER"));
    EXPECT_TRUE(Logged(beside, std::string(92, '-')));
    EXPECT_FALSE(Logged(beside, "ADVANCING CANDIDATE"));

    // The master turns by 30 degrees while the candidate is still far from it.
    Route turning = Line(0, 0, 50, 10);
    for (int i = 1; i <= 5; ++i)
        turning.push_back(SPto(50 + 10 * i * std::cos(0.5235987755982988), 10 * i * std::sin(0.5235987755982988)));
    const SChecked turned = Check(turning, Line(-20, 6, 100, 10), 3);
    EXPECT_FALSE(turned.compatible);
    EXPECT_TRUE(Logged(turned, "Angle Master Vector - Candidate Vector : -30.000000"));
    // Index 5 is the corner (50, 0), where the first turned vector starts; the candidate is still
    // at index 1. Only the beginning of the message is compared, which leaves the distance after
    // it open.
    bool found = false;
    for (const std::string& m : turned.messages)
        found = found || m.rfind("TRACK IS NOT COMPATIBLE  - Master Idx[5] Canditate Idx[1] Distance[", 0) == 0;
    EXPECT_TRUE(found);

    // Side by side 10 m apart: neither crosses the gate across the other's start.
    const SChecked apart = Check(master, Line(0, 10, 100, 10), 20);
    // The tolerance does not widen the gate: 6 m beside was aligned at tolerance 3, but 10 m is
    // not at tolerance 20.
    EXPECT_FALSE(apart.compatible);
    EXPECT_TRUE(Logged(apart, "START VECTOR ALIGNMENT COULD NOT BE FOUND"));
}

TEST(GeometryCompatibility, MasterPointsLeftAfterTheWalk)
{
    const Route candidate = Line(0, 0, 50, 10);
    EXPECT_TRUE(IGeometryUtilities::CheckCompatibility(Line(0, 0, 100, 10), candidate, 3));
    // The master bends away after the candidate's end: its remaining points are checked against
    // the candidate's last vector.
    Route bending = candidate;
    // The heights leave the line y = 0 slowly. Point 6 at (60, 1) is within the tolerance of 3,
    // and point 7 at (70, 4) is the first beyond it, hence index 7 of 11 in the message.
    for (const double y : {1.0, 4.0, 9.0, 16.0, 25.0})
        bending.push_back(SPto(bending.back().x + 10, y));
    const SChecked c = Check(bending, candidate, 3);
    EXPECT_FALSE(c.compatible);
    EXPECT_TRUE(Logged(c, "TRACK IS NOT COMPATIBLE  - Master Idx[7/11] Canditate Idx[5/6]"));
}

TEST(GeometryCompatibility, AlignmentFromTheCandidatesStart)
{
    // The candidate starts halfway along the master: found by the gate across its own start, on
    // the master's segment 4 (whose end it is).
    const Route master = Line(0, 0, 100, 10);
    const Route candidate = Line(50, 0, 100, 10);
    size_t inA = 0, inB = 0;
    // The gate lies across the start of the first route, so the order of the arguments matters.
    // When the second route does not cross it, both indices are set to the route sizes, here 11
    // and 6; callers must check for that before indexing.
    IGeometryUtilities::FindStartAlignment(master, candidate, inA, inB);
    EXPECT_EQ(inA, master.size());
    EXPECT_EQ(inB, candidate.size());
    IGeometryUtilities::FindStartAlignment(candidate, master, inA, inB);
    EXPECT_EQ(inA, 0u);
    EXPECT_EQ(inB, 4u);
    const SChecked c = Check(master, candidate, 3);
    EXPECT_TRUE(c.compatible);
    EXPECT_TRUE(Logged(c, "ROTATING MASTER ROUTE BY 4")); // an open master is not rotated
    EXPECT_TRUE(Logged(c, "ADVANCING CANDIDATE"));
    // This value fits a walk from the master's first point: the candidate starts 50 m ahead of it,
    // and -50 * 10 along the vector (10, 0) is -500. From (40, 0) the product would be only -100.
    EXPECT_TRUE(Logged(c, "Scalar Point->Vector Start : -500.000000)"));

    // A closed lap from another corner crosses the gate across the master's start.
    const Route square = {SPto(0, 0), SPto(100, 0), SPto(100, 100), SPto(0, 100), SPto(0, 0)};
    const Route lap = {SPto(100, 100), SPto(0, 100), SPto(0, 0), SPto(100, 0), SPto(100, 100)};
    IGeometryUtilities::FindStartAlignment(square, lap, inA, inB);
    // Segment 1 of the lap runs down x = 0, along the gate itself; segment 2 leaves the corner (0,
    // 0) in the master's direction and is the one expected.
    EXPECT_EQ(inA, 0u);
    EXPECT_EQ(inB, 2u);
    EXPECT_TRUE(IGeometryUtilities::CheckCompatibility(square, lap, 3));
}
