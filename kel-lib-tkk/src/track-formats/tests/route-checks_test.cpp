/*
 * Checks the figures derived from a track's route (turns, distances, corners, close neighbours and
 * bounding box), the texts made from them and the folders that present them. Some tests compute
 * the checks from a small route with known geometry; others set the results by hand to reach exact
 * limits and number formats. Folders are written into a scratch document and compared as compact
 * trees, so the order of elements counts too.
 */
#include "kel-lib-tkk/src/track-formats/route-checks.h"

#include "kel-lib-tkk/src/track-formats/tests/kml-tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kmltree::Children;
using kmltree::LatLon;
using kmltree::Scratch;
using kmltree::Square;

namespace
{
// Brings a route to the state the writers expect: the centre is stored in the record first, then
// the checks are computed with the same two limits the other tests use.
SKmlTrackData Checked(std::vector<SKmlPoint> route)
{
    SKmlTrackData track;
    track.route = std::move(route);
    KmlBoxCentre(track);
    ComputeKmlRouteChecks(track, 1.0, 10.0);
    return track;
}

// Pairs can be compared and printed as a whole; the altitude is left out.
std::vector<std::pair<double, double>> LatLons(const std::vector<SKmlPoint>& points)
{
    std::vector<std::pair<double, double>> out;
    for (const SKmlPoint& p : points)
        out.emplace_back(p.latitude, p.longitude);
    return out;
}

// The track's checks written as the folder writers call them.
std::vector<std::string> CheckFolders(SKmlTrackData& track)
{
    // A check without a finding adds no folder, so the returned list shows which checks had
    // something to report.
    Scratch s;
    AddFirstLastCheckFolder(s.parent(), track);
    AddClosureCheckFolder(s.parent(), track);
    AddSharpCornersFolder(s.parent(), track);
    AddCloseNeighboursFolder(s.parent(), track);
    return Children(s.parent());
}
} // namespace

TEST(RouteChecks, SquareDrawnBothWays)
{
    struct Case
    {
        bool counterClockwise;
        double total, max;
    };
    // Five points make four segments and three inner vertices, so the total is 3 x 90 = 270. Left
    // turns count as positive and right turns as negative, and the largest turn keeps its sign.
    for (const Case c : {Case{true, 270, 90}, Case{false, -270, -90}})
    {
        SCOPED_TRACE(c.counterClockwise ? "counter-clockwise" : "clockwise");
        const std::vector<SKmlPoint> route = Square(c.counterClockwise);
        const SKmlTrackData t = Checked(route);
        EXPECT_NEAR(t.checks.totalTurnAngle, c.total, 1e-9);
        EXPECT_NEAR(t.checks.maxTurnAngle, c.max, 1e-9);
        // The last segment runs at right angles to the first: the joint is not a vertex.
        EXPECT_NEAR(t.checks.closureAngle, 90, 1e-9);
        EXPECT_EQ(t.checks.firstLastDistance, 0);
        // A side of 0.001 degrees of latitude is about 111.2 m. The other sides are longer in
        // degrees, as 0.0014142 times the cosine of 45 degrees is again about 0.001.
        EXPECT_NEAR(t.checks.minPointDistance, 111.2, 0.2);
        EXPECT_EQ(LatLons(t.checks.sharpCornerPoints), LatLons({route[1], route[2], route[3]}));
        EXPECT_TRUE(t.checks.closeNeighbourPoints.empty());
    }
}

TEST(RouteChecks, OnlyRoutesOfThreePointsOrMoreAreChecked)
{
    // The points are about 0.8 m apart, yet a route of two points must give no findings.
    SKmlTrackData two = Checked({LatLon(45, 9), LatLon(45, 9.00001)});
    // A planted finding stands for the result of an earlier run on the same record.
    two.checks.sharpCornerPoints.push_back(LatLon(1, 1));
    ComputeKmlRouteChecks(two, 1.0, 10.0);
    EXPECT_TRUE(two.checks.sharpCornerPoints.empty()) << "old findings are cleared";
    EXPECT_TRUE(two.checks.closeNeighbourPoints.empty()) << "a short segment is not looked at";
    EXPECT_EQ(two.checks.maxTurnAngle, 0);
    EXPECT_EQ(two.checks.minPointDistance, 0);
    EXPECT_EQ(two.checks.firstLastDistance, 0);

    // Two segments, one turn: east, then north-east.
    const SKmlTrackData three = Checked({LatLon(45, 9), LatLon(45, 9.001), LatLon(45.0007, 9.002)});
    // With a single turn, the largest and the total are the same value.
    EXPECT_NEAR(three.checks.maxTurnAngle, three.checks.totalTurnAngle, 1e-12);
    // The second segment climbs 0.0007 degrees while going east 0.001 degrees, which at this
    // latitude is worth about 0.0007, so the turn is close to 45 degrees.
    EXPECT_GT(three.checks.maxTurnAngle, 40);
    EXPECT_LT(three.checks.maxTurnAngle, 50);
    EXPECT_EQ(three.checks.sharpCornerPoints.size(), 1u);
    EXPECT_GT(three.checks.firstLastDistance, 150);
}

TEST(RouteChecks, RepeatedPointsAreCloseNeighboursAndTurnDueEast)
{
    // Heading north with a doubled point in the middle and another at the end.
    const std::vector<SKmlPoint> route = {LatLon(45, 9),     LatLon(45.001, 9), LatLon(45.001, 9),
                                          LatLon(45.002, 9), LatLon(45.003, 9), LatLon(45.003, 9)};
    const SKmlTrackData t = Checked(route);
    EXPECT_EQ(LatLons(t.checks.closeNeighbourPoints), LatLons({route[1], route[4]}))
        << "the first of each pair; the last point is never one";
    EXPECT_EQ(t.checks.minPointDistance, 0);
    // The zero-length segments point east: turning into them and out of them is sharp.
    EXPECT_EQ(LatLons(t.checks.sharpCornerPoints), LatLons({route[1], route[2], route[4]}));
    EXPECT_NEAR(t.checks.maxTurnAngle, 90, 1e-9);
    // The headings are north, east, north, north, east. This gives turns of -90, +90, 0 and -90 at
    // points 1 to 4, which add up to -90.
    EXPECT_NEAR(t.checks.totalTurnAngle, -90, 1e-9);
}

TEST(RouteChecks, BoundingBoxIsComputedOnceFromRouteOrGatePoints)
{
    SKmlTrackData t;
    t.route = {LatLon(45, 9), LatLon(46, 11), LatLon(44, 10)};
    t.gatePoints = {LatLon(50, 20)};
    // The route decides the box and the gate point at 50, 20 is ignored. The call that computes
    // the box gives 10 here, the longitude of the centre: (9 + 11) / 2.
    EXPECT_EQ(UpdateKmlBoundingBox(t), 10.0);
    // The extremes are taken for latitude and longitude apart, so the minimum 44, 9 is not a point
    // of the route.
    EXPECT_EQ(LatLons({*KmlBoxMaximum(t), *KmlBoxMinimum(t), *KmlBoxCentre(t)}),
              LatLons({LatLon(46, 11), LatLon(44, 9), LatLon(45, 10)}));
    // With the route gone, a new computation would use the gate point. The result 45 shows that
    // the stored centre is kept instead.
    t.route.clear();
    EXPECT_EQ(UpdateKmlBoundingBox(t), 45.0) << "kept: the first value of the centre that is not 0";

    SKmlTrackData gatesOnly;
    // Without a route the box comes from the gate points: (10 + 12) / 2 = 11 and (20 + 22) / 2 =
    // 21.
    gatesOnly.gatePoints = {LatLon(10, 20), LatLon(12, 22)};
    EXPECT_EQ(LatLons({*KmlBoxCentre(gatesOnly)}), LatLons({LatLon(11, 21)}));

    SKmlTrackData empty;
    const double lowest = std::numeric_limits<double>::lowest(), highest = std::numeric_limits<double>::max();
    // With no point to widen it, the box keeps its starting values, the maximum at the lowest
    // double and the minimum at the highest, and the centre stays at zero.
    EXPECT_EQ(UpdateKmlBoundingBox(empty), 0.0);
    EXPECT_EQ(LatLons({empty.boxMaximum, empty.boxMinimum, empty.boxCentre}),
              LatLons({LatLon(lowest, lowest), LatLon(highest, highest), LatLon(0, 0)}));
    empty.route = {LatLon(1, 2)};
    EXPECT_EQ(LatLons({*KmlBoxCentre(empty)}), LatLons({LatLon(1, 2)})) << "an all-zero centre is computed again";

    SKmlTrackData nan;
    nan.route = {LatLon(1, 2)};
    // A NaN compares unequal to 0, so a NaN altitude alone makes the centre look computed. The
    // longitude then stays 0 instead of becoming 2.
    nan.boxCentre.altitude = std::nan("");
    EXPECT_TRUE(std::isnan(UpdateKmlBoundingBox(nan)));
    EXPECT_EQ(nan.boxCentre.longitude, 0) << "a NaN counts as a box already computed";
}

TEST(RouteChecks, CoordinateTexts)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Numbers have ten significant digits without trailing zeros: 45.6123456789 is rounded to
    // 45.61234568. Very small and very large values switch to exponent form.
    for (const Case c : {Case{45.6123456789, "45.61234568"}, Case{45.5, "45.5"}, Case{0.00001, "1e-05"},
                         Case{-9.25, "-9.25"}, Case{1234567890123.0, "1.23456789e+12"}, Case{0, "0"}})
        EXPECT_EQ(KmlNumberText(c.value), c.text) << c.value;

    SKmlTrackData t;
    // An empty route still gives its two newlines, while a missing gate gives an empty text; the
    // writers tell the two apart when they decide on a Point element.
    EXPECT_EQ(KmlRouteCoordinatesText(t), "\n\n");
    EXPECT_EQ(KmlFirstGateCoordinatesText(t), "");
    t.route = {LatLon(45.5, 9.25), LatLon(45.75, 9.5)};
    t.checks.smoothedRoute = {LatLon(1, 2)};
    EXPECT_EQ(KmlRouteCoordinatesText(t), "\n9.25,45.5,0 9.5,45.75,0 \n");
    EXPECT_EQ(KmlSmoothedRouteCoordinatesText(t), "\n2,1,0 \n");
    EXPECT_EQ(KmlCentreCoordinatesText(t), "") << "no gate point, no centre tuple";
    // The single centre values do not depend on a gate: (45.5 + 45.75) / 2 = 45.625 and (9.25 +
    // 9.5) / 2 = 9.375.
    EXPECT_EQ(KmlCentreLatitudeText(t), "45.625");
    EXPECT_EQ(KmlCentreLongitudeText(t), "9.375");

    t.gatePoints = {LatLon(45.5, 9.25), LatLon(45.6, 9.3), LatLon(45.7, 9.4)};
    // A gate point makes the centre tuple appear, but the values are still those of the route; the
    // gates alone would give 9.325, 45.6.
    EXPECT_EQ(KmlCentreCoordinatesText(t), "9.375,45.625,0");
    EXPECT_EQ(KmlFirstGateCoordinatesText(t), "9.25,45.5,0");
    EXPECT_EQ(KmlFurtherGateCoordinatesTexts(t), (std::vector<std::string>{"9.3,45.6,0", "9.4,45.7,0"}));
}

TEST(RouteChecks, DescriptionTextsInUtf8)
{
    SKmlTrackData t;
    t.description.guid = L"{g}";
    t.description.nome_corto = L"N\u00fcrburg";
    t.description.nome_lungo = L"L";
    t.description.sottonazione = L"S";
    t.description.nazione = L"N";
    t.description.continente = L"C";
    EXPECT_EQ(KmlGuidText(t), L"{g}");
    EXPECT_EQ(KmlGuidUtf8(t), "{g}");
    EXPECT_EQ(KmlShortNameUtf8(t), "N\xc3\xbcrburg");
    EXPECT_EQ(KmlLongNameUtf8(t) + KmlSubNationUtf8(t) + KmlNationUtf8(t) + KmlContinentUtf8(t), "LSNC");
    EXPECT_EQ(KmlEmptyText(), "");
    // XML 1.0 does not allow the control character 1. It is replaced by U+FFFD, which is the bytes
    // EF BF BD in UTF-8.
    t.description.nazione = L"I\x01";
    EXPECT_EQ(KmlNationUtf8(t), "I\xef\xbf\xbd") << "no character a document cannot hold";
}

TEST(RouteCheckFolders, SquareShowsItsCornersAndItsClosure)
{
    SKmlTrackData t = Checked(Square(true));
    const std::string s = "styleUrl=#verde";
    const std::string sw = "Point{coordinates=9,45,0}", se = "Point{coordinates=9.0014142,45,0}",
                      ne = "Point{coordinates=9.0014142,45.001,0}", nw = "Point{coordinates=9,45.001,0}";
    // The closure folder shows the two segments that meet at the joint: first and second point,
    // then last and second to last. The south-west corner therefore appears twice. The corners
    // folder marks the three inner vertices, and its placemarks are hidden one by one.
    EXPECT_EQ(
        CheckFolders(t),
        (std::vector<std::string>{
            "Folder{visibility=0 name=Route Closure Angle too High (90 degrees) open=0 Placemark{" + s + " " + sw +
                "} Placemark{" + s + " " + se + "} Placemark{" + s + " " + sw + "} Placemark{" + s + " " + nw + "}}",
            "Folder{visibility=0 name=Points With Sharp Corners (3) open=0 Placemark{visibility=0 " + s + " " + se +
                "} Placemark{visibility=0 " + s + " " + ne + "} Placemark{visibility=0 " + s + " " + nw + "}}",
        }));
}

TEST(RouteCheckFolders, FirstLastAndCloseNeighbours)
{
    SKmlTrackData t;
    // The results below are set by hand and do not follow from this route, so the test sees the
    // writers alone.
    t.route = {LatLon(45, 9), LatLon(45, 9.00001), LatLon(45.5, 9.5)};
    t.checks.firstLastDistance = 0.0004;
    t.checks.closeNeighbourPoints = {t.route[0]};
    // Colour 2 selects the "#rosso" style, for the check placemarks as well.
    t.checks.colour = 2;
    EXPECT_EQ(CheckFolders(t),
              (std::vector<std::string>{
                  "Folder{name=First And Last Points DO NOT MATCH (0.0004 meters) visibility=0 open=0 "
                  "Placemark{name=FIRST styleUrl=#rosso visibility=0 Point{gx:drawOrder=1 coordinates=9,45,0}} "
                  "Placemark{name=LAST styleUrl=#rosso visibility=0 Point{gx:drawOrder=1 coordinates=9.5,45.5,0}}}",
                  "Folder{visibility=0 name=Points with Close Neighbours (1) open=0 "
                  "Placemark{styleUrl=#rosso Point{coordinates=9,45,0}}}",
              }));

    // No tolerance at the ends, but nothing to show without a route.
    t.route.clear();
    // The distance is still 0.0004, so the empty route alone keeps the first-and-last folder away.
    t.checks.closeNeighbourPoints.clear();
    EXPECT_TRUE(CheckFolders(t).empty());
}

TEST(RouteCheckFolders, NumbersInFolderNamesAndTheClosureLimit)
{
    struct Case
    {
        double distance, closure;
        std::vector<std::string> names;
    };
    // Distances are shown with four significant digits, so 12345.6 becomes 1.235e+04, and angles
    // with six. The closure folder needs more than 15 degrees: exactly 15 gives none, while
    // 15.000001 gives one whose name still reads 15. A distance of 0 gives no first-and-last
    // folder.
    const Case cases[] = {
        {12.3456, 15, {"First And Last Points DO NOT MATCH (12.35 meters)"}},
        {1234.4,
         15.000001,
         {"First And Last Points DO NOT MATCH (1234 meters)", "Route Closure Angle too High (15 degrees)"}},
        {12345.6,
         23.456789,
         {"First And Last Points DO NOT MATCH (1.235e+04 meters)", "Route Closure Angle too High (23.4568 degrees)"}},
        {0, 180, {"Route Closure Angle too High (180 degrees)"}},
    };
    for (const Case& c : cases)
    {
        SKmlTrackData t;
        t.route = {LatLon(45, 9), LatLon(45.1, 9), LatLon(45.1, 9.1)};
        t.checks.firstLastDistance = c.distance;
        t.checks.closureAngle = c.closure;
        // A new document for each case keeps the folders of earlier cases out of the list.
        Scratch s;
        AddFirstLastCheckFolder(s.parent(), t);
        AddClosureCheckFolder(s.parent(), t);
        std::vector<std::string> names;
        // Just the direct children of each folder are looked at, so the names of the placemarks
        // inside are not collected. xmlNodeGetContent returns a copy that must be freed, which is
        // why it is handed to xml::String.
        for (xmlNodePtr folder = s.parent()->children; folder != nullptr; folder = folder->next)
            for (xmlNodePtr child = folder->children; child != nullptr; child = child->next)
                if (std::string(xml::FromXml(child->name)) == "name")
                    names.push_back(xml::FromXml(xml::String(xmlNodeGetContent(child)).get()));
        EXPECT_EQ(names, c.names) << c.distance << " m, " << c.closure << " degrees";
    }
}

TEST(RouteCheckFolders, RoutePointsWithAccuraciesWhereThereAreAny)
{
    SKmlTrackData t;
    t.route = {LatLon(45, 9), LatLon(45.5, 9.5), LatLon(46, 10)};
    // There are two accuracies for three points, so the last placemark has no accuracy element.
    // The value 4000000000 does not fit a signed 32-bit number and must be printed as unsigned.
    // The first number of each pair does not appear in the output.
    t.pointAccuracies = {{7, 120}, {7, 4000000000u}};
    t.checks.colour = 0;
    Scratch s;
    AddRoutePointsFolder(s.parent(), t);
    // Placemarks are named by their index from 0, while the folder name gives the count.
    EXPECT_EQ(Children(s.parent()),
              (std::vector<std::string>{
                  "Folder{visibility=0 name=Route Points (3) open=0 "
                  "Placemark{name=0 styleUrl visibility=0 accuracy=120 Point{coordinates=9,45,0}} "
                  "Placemark{name=1 styleUrl visibility=0 accuracy=4000000000 Point{coordinates=9.5,45.5,0}} "
                  "Placemark{name=2 styleUrl visibility=0 Point{coordinates=10,46,0}}}"}))
        << "colour 0 leaves the style reference empty, and the element is still written";

    // Unlike the check folders, this one is written even when there is nothing to list.
    SKmlTrackData empty;
    Scratch e;
    AddRoutePointsFolder(e.parent(), empty);
    EXPECT_EQ(Children(e.parent()), (std::vector<std::string>{"Folder{visibility=0 name=Route Points (0) open=0}"}));
}
