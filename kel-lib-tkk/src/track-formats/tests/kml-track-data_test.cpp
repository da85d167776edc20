/*
 * Fixes which parts of a track record travel with it in a copy, an exchange or an assignment and
 * which stay behind or start anew, along with the defaults of a new record and the order by guid.
 * Source gives a record filled with values unlike the defaults, and the tests hand it to each
 * operation and look at both sides afterwards. The three operations differ in what they carry, so
 * a new field needs a decision for each of them.
 */
#include "kel-lib-tkk/src/track-formats/kml-track-data.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// The values differ from those of a new record, colour 6 against 1 for example, so a lost field is
// noticed. Only the address of master is stored, so it must outlive the use of the result.
SKmlTrackData Source(SKmlTrackData* master)
{
    SKmlTrackData s;
    s.route = {{45, 9, 0}, {45.1, 9.1, 0}};
    s.gatePoints = {{45.05, 9.05, 0}};
    s.pointAccuracies = {{0, 3}, {0, 4}};
    s.description.guid = L"g";
    s.description.data_ultima_modifica = L"2024";
    s.checks.maxTurnAngle = 12.5;
    s.checks.reserved2 = 7;
    s.checks.sharpCornerPoints = {{1, 1, 0}};
    s.checks.closeNeighbourPoints = {{2, 2, 0}, {3, 3, 0}};
    s.checks.smoothedRoute = {{4, 4, 0}};
    s.checks.master = master;
    s.checks.clusterType = 3;
    s.checks.colour = 6;
    s.keyedValues["k"] = {1, 2, 3};
    s.spareRoute = {{5, 5, 0}};
    s.boxCentre = {45.05, 9.05, 0};
    return s;
}

// Coordinates are compared exactly, which suits values that were copied and not computed. The form
// of std::equal with both ends gives false for lists of different length.
bool Same(const std::vector<SKmlPoint>& a, const std::vector<SKmlPoint>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SKmlPoint& p, const SKmlPoint& q) {
        return p.latitude == q.latitude && p.longitude == q.longitude && p.altitude == q.altitude;
    });
}
} // namespace

TEST(KmlTrackData, NewRecord)
{
    const SKmlTrackData r;
    EXPECT_EQ(r.checks.colour, 1);
    EXPECT_EQ(r.checks.clusterType, 0);
    EXPECT_EQ(r.checks.clusterRole, 0);
    EXPECT_EQ(r.checks.master, nullptr);
    EXPECT_EQ(r.checks.anchor, nullptr);
    EXPECT_TRUE(IsZeroPoint(r.boxCentre));

    // A used record starts again from nothing, whatever stays with a record in an assignment.
    SKmlTrackData used = Source(nullptr);
    // Initialising goes further than an assignment: it also empties the parts an assignment leaves
    // alone, such as the modification text, the accuracies and the spare route.
    InitKmlTrackData(used);
    EXPECT_TRUE(used.route.empty());
    EXPECT_TRUE(used.checks.smoothedRoute.empty());
    EXPECT_EQ(used.checks.colour, 1);
    EXPECT_EQ(used.description.guid, L"");
    EXPECT_EQ(used.description.data_ultima_modifica, L"");
    EXPECT_TRUE(used.keyedValues.empty());
    EXPECT_TRUE(used.spareRoute.empty());
    EXPECT_TRUE(used.pointAccuracies.empty());
    EXPECT_TRUE(IsZeroPoint(used.boxCentre));
}

// Route, gate points, accuracies, check results and guid are copied. The modification text, the
// keyed values, the spare route and the box centre come out empty or zero.
TEST(KmlTrackData, CopyRestartsTheBoxAndDropsUnusedParts)
{
    SKmlTrackData master;
    const SKmlTrackData source = Source(&master);
    for (const SKmlTrackData& copy : {SKmlTrackData(source), SKmlTrackData(SKmlTrackData(source))})
    {
        EXPECT_TRUE(Same(copy.route, source.route));
        EXPECT_TRUE(Same(copy.gatePoints, source.gatePoints));
        EXPECT_EQ(copy.pointAccuracies.size(), 2u);
        EXPECT_EQ(copy.pointAccuracies[1].accuracy, 4u);
        EXPECT_EQ(copy.checks.maxTurnAngle, 12.5);
        EXPECT_EQ(copy.checks.reserved2, 7);
        EXPECT_TRUE(Same(copy.checks.sharpCornerPoints, source.checks.sharpCornerPoints));
        EXPECT_TRUE(Same(copy.checks.closeNeighbourPoints, source.checks.closeNeighbourPoints));
        EXPECT_TRUE(Same(copy.checks.smoothedRoute, source.checks.smoothedRoute));
        // The link to the master is copied as an address, so the copy points to the same record as
        // its source.
        EXPECT_EQ(copy.checks.master, &master);
        EXPECT_EQ(copy.checks.clusterType, 3);
        EXPECT_EQ(copy.checks.colour, 6);
        EXPECT_EQ(copy.description.guid, L"g");
        EXPECT_EQ(copy.description.data_ultima_modifica, L"");
        EXPECT_TRUE(copy.keyedValues.empty());
        EXPECT_TRUE(copy.spareRoute.empty());
        // A zero centre makes the next bounding box update compute the box again from the copy's
        // own points.
        EXPECT_TRUE(IsZeroPoint(copy.boxCentre));
    }
}

TEST(KmlTrackData, ExchangeAndAssignLeaveEachRecordItsOwn)
{
    // The two records start with different values in the parts that must stay, so it shows whether
    // one was swapped: accuracies number 2 against 1, and the modification texts are "2024" and
    // "b".
    SKmlTrackData a = Source(nullptr), b;
    b.description.data_ultima_modifica = L"b";
    b.pointAccuracies = {{0, 9}};
    b.boxCentre = {1, 1, 0};
    // Route, checks and guid change sides, while the modification text, accuracies, box centre and
    // keyed values remain where they were.
    ExchangeKmlTrackData(a, b);
    EXPECT_EQ(b.route.size(), 2u);
    EXPECT_EQ(b.checks.colour, 6);
    EXPECT_EQ(b.description.guid, L"g");
    EXPECT_TRUE(a.route.empty());
    EXPECT_EQ(a.description.data_ultima_modifica, L"2024");
    EXPECT_EQ(b.description.data_ultima_modifica, L"b");
    EXPECT_EQ(a.pointAccuracies.size(), 2u);
    EXPECT_EQ(b.pointAccuracies.size(), 1u);
    EXPECT_EQ(b.boxCentre.latitude, 1);
    EXPECT_EQ(a.keyedValues.size(), 1u);

    SKmlTrackData target;
    target.description.data_ultima_modifica = L"t";
    target.spareRoute = {{8, 8, 0}};
    AssignKmlTrackData(target, Source(nullptr));
    EXPECT_EQ(target.route.size(), 2u);
    EXPECT_EQ(target.description.data_ultima_modifica, L"t");
    EXPECT_EQ(target.spareRoute.size(), 1u);
    // The source has two accuracies, yet the target keeps its own empty list; a copy-constructed
    // record would have taken them.
    EXPECT_TRUE(target.pointAccuracies.empty());
}

// Guids compare character by character and case counts: "9" (57) comes before "A" (65), and "A"
// before "a" (97). Length decides only when one guid is the beginning of the other, so "9z"
// precedes the shorter "A", and "ab" precedes "abc".
TEST(KmlTrackData, GuidOrder)
{
    auto with = [](const wchar_t* guid) {
        SKmlTrackData r;
        r.description.guid = guid;
        return r;
    };
    const SKmlTrackData digit = with(L"9z"), upper = with(L"A"), lower = with(L"a"), prefix = with(L"ab"),
                        longer = with(L"abc");
    EXPECT_TRUE(KmlTrackDataLessByGuid(digit, upper));
    EXPECT_TRUE(KmlTrackDataLessByGuid(upper, lower));
    EXPECT_TRUE(KmlTrackDataLessByGuid(prefix, longer));
    EXPECT_FALSE(KmlTrackDataLessByGuid(longer, prefix));
    // Equal guids must give false, since the standard sorting functions and ordered containers
    // require a strict order.
    EXPECT_FALSE(KmlTrackDataLessByGuid(lower, lower));
}
