/*
 * Measures a KML track and turns the results into KML folders and coordinate texts.
 * UpdateKmlBoundingBox fills the box kept in the track, and ComputeKmlRouteChecks projects the
 * route around the centre of that box and stores angles, distances and flagged points in
 * track.checks. The functions that add check folders only read those results, so the checks must
 * have been computed before. The text functions at the end format names, centre, gates and routes,
 * with KmlNumberText and KmlCoordinateTuple setting one number format for them all.
 */
#include "kel-lib-tkk/src/track-formats/route-checks.h"

#include "kel-lib-tkk/src/track-formats/kml-document.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/projection.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// lowest() and not min(): for a double, min() is the smallest positive normal value, and negative
// coordinates would never exceed it.
constexpr double kLowest = std::numeric_limits<double>::lowest();
constexpr double kHighest = std::numeric_limits<double>::max();

xmlNodePtr Child(xmlNodePtr parent, const char* name, const std::string& content)
{
    return xml::AddContentElement(parent, name, content);
}

xmlNodePtr Element(xmlNodePtr parent, const char* name) { return xml::AddElement(parent, name); }

std::string Formatted(const char* format, double value)
{
    std::string text;
    FormatString(text, format, value);
    return text;
}

std::string CountText(size_t count) { return std::to_string(count); }

std::string StyleOf(const SKmlTrackData& track)
{
    std::string url;
    ColourStyleUrl(track.checks.colour, url);
    return url;
}

// A hidden folder whose "visibility" comes before its "name".
xmlNodePtr HiddenFolder(xmlNodePtr parent, const std::string& name)
{
    xmlNodePtr folder = Element(parent, "Folder");
    Child(folder, "visibility", "0");
    Child(folder, "name", name);
    Child(folder, "open", "0");
    return folder;
}

void AddPoint(xmlNodePtr placemark, const SKmlPoint& point)
{
    Child(Element(placemark, "Point"), "coordinates", KmlCoordinateTuple(point));
}

// A placemark of only a style and a point.
void AddStyledPoint(xmlNodePtr folder, const std::string& style, const SKmlPoint& point)
{
    xmlNodePtr placemark = Element(folder, "Placemark");
    Child(placemark, "styleUrl", style);
    AddPoint(placemark, point);
}

// The folder of a flagged-point list, when it has any; the sharp corners' placemarks are hidden
// one by one as well, their "visibility" before the style.
void AddFlaggedPointsFolder(xmlNodePtr parent, const SKmlTrackData& track, const std::vector<SKmlPoint>& points,
                            const char* title, bool hiddenPlacemarks)
{
    // No flagged points means no folder at all, not an empty one.
    if (points.empty())
        return;
    // The title comes with an open bracket, which is closed here behind the count: "Points With
    // Sharp Corners (" with three points ends in "(3)".
    xmlNodePtr folder = HiddenFolder(parent, title + CountText(points.size()) + ")");
    const std::string style = StyleOf(track);
    for (const SKmlPoint& p : points)
    {
        xmlNodePtr placemark = Element(folder, "Placemark");
        if (hiddenPlacemarks)
            Child(placemark, "visibility", "0");
        Child(placemark, "styleUrl", style);
        AddPoint(placemark, p);
    }
}

} // namespace

std::vector<SLatLonPoint> KmlPointsToPointRecords(const std::vector<SKmlPoint>& points)
{
    std::vector<SLatLonPoint> out;
    out.reserve(points.size());
    // The values are given by position, so their order has to follow the fields of SLatLonPoint.
    for (const SKmlPoint& p : points)
        out.push_back({p.latitude, p.longitude, p.altitude});
    return out;
}

std::vector<SKmlPoint> PointRecordsToKmlPoints(const std::vector<SLatLonPoint>& points)
{
    std::vector<SKmlPoint> out;
    out.reserve(points.size());
    for (const SLatLonPoint& p : points)
        out.push_back({p.lat, p.lon, p.z});
    return out;
}

// Computes the box once and keeps it in the track. Any centre coordinate other than 0 counts as
// already computed, and that value is returned at once. After a change of the route the old box
// therefore stays until the centre is set back to zeros.
double UpdateKmlBoundingBox(SKmlTrackData& track)
{
    // "Not exactly 0" on purpose: a NaN keeps the box too.
    for (const double value : {track.boxCentre.latitude, track.boxCentre.longitude, track.boxCentre.altitude})
        if (!(value == 0))
            return value;
    // The limits start out swapped, so the first point replaces all four of them.
    double maxLat = kLowest, maxLon = kLowest, minLat = kHighest, minLon = kHighest;
    // Gate points stand in only for an empty route and never widen the box of a route.
    const std::vector<SKmlPoint>& points = track.route.empty() ? track.gatePoints : track.route;
    for (const SKmlPoint& p : points)
    {
        maxLat = std::max(maxLat, p.latitude);
        maxLon = std::max(maxLon, p.longitude);
        minLat = std::min(minLat, p.latitude);
        minLon = std::min(minLon, p.longitude);
    }
    // With points (45, 9) and (46, 11) the maximum is (46, 11), the minimum (45, 9) and the centre
    // (45.5, 10). Without points the maximum lies below the minimum, so the corners mean something
    // only when there are points.
    track.boxMaximum = {maxLat, maxLon, 0.0};
    track.boxMinimum = {minLat, minLon, 0.0};
    // Without points the extremes cancel: the centre stays (0, 0, 0) and the next call looks again.
    track.boxCentre = {(minLat + maxLat) * 0.5, (minLon + maxLon) * 0.5, 0.0};
    return track.boxCentre.longitude;
}

// The pointer leads into the track itself, so it is valid only as long as the track is and shows
// later changes of the box. The same holds for the two functions below.
const SKmlPoint* KmlBoxMaximum(SKmlTrackData& track)
{
    UpdateKmlBoundingBox(track);
    return &track.boxMaximum;
}

const SKmlPoint* KmlBoxMinimum(SKmlTrackData& track)
{
    UpdateKmlBoundingBox(track);
    return &track.boxMinimum;
}

const SKmlPoint* KmlBoxCentre(SKmlTrackData& track)
{
    UpdateKmlBoundingBox(track);
    return &track.boxCentre;
}

// Points nearer than minDistance to their successor and corners turning by more than maxAngle
// degrees are collected, and the summary values are written to track.checks. The smoothed route is
// left alone.
void ComputeKmlRouteChecks(SKmlTrackData& track, double minDistance, double maxAngle)
{
    SKmlTrackCheckData& c = track.checks;
    // Cleared before the early return, so that a second call adds nothing to old results and a
    // short route leaves zeros and empty lists.
    c.sharpCornerPoints.clear();
    c.closeNeighbourPoints.clear();
    c.totalTurnAngle = c.closureAngle = c.firstLastDistance = c.maxTurnAngle = c.minPointDistance = 0.0;

    const std::vector<SKmlPoint>& route = track.route;
    // A turn takes two segments, so there is nothing to check below three points.
    if (route.size() <= 2)
        return;
    std::vector<SPto> local;
    // The centre is used as it stands and is not computed here, so the box should be updated
    // first. A centre still at zeros would put the origin of the projection at (0, 0).
    ProjectPointRecordsToLocal({track.boxCentre.latitude, track.boxCentre.longitude}, KmlPointsToPointRecords(route),
                               local);

    // Starting values for the running maximum and minimum. Three points give at least two lengths
    // and one angle to compare with them.
    c.maxTurnAngle = kLowest;
    c.minPointDistance = kHighest;
    std::vector<SSegment> segments;
    segments.reserve(local.size() - 1);
    for (size_t i = 0; i + 1 < local.size(); ++i)
    {
        segments.emplace_back(local[i], local[i + 1]);
        const double h = std::sqrt(segments.back().GetSquaredLength());
        // Flags the first point of the short segment. A distance of exactly minDistance is not
        // flagged.
        if (h < minDistance)
            c.closeNeighbourPoints.push_back(route[i]);
        c.minPointDistance = std::min(c.minPointDistance, h);
    }
    for (size_t j = 0; j + 1 < segments.size(); ++j)
    {
        // Segments j and j + 1 meet at point j + 1, which is the one to flag. The size of the
        // angle decides that, while the total is summed with signs, so that left and right turns
        // cancel out.
        const double t = segments[j].AngleTo(segments[j + 1]);
        if (std::fabs(t) > maxAngle)
            c.sharpCornerPoints.push_back(route[j + 1]);
        c.maxTurnAngle = std::max(c.maxTurnAngle, t);
        c.totalTurnAngle += t;
    }
    // A route that winds once and closes smoothly turns by a whole turn in all.
    const double rest = std::fmod(std::fabs(c.totalTurnAngle), 360.0);
    // Gives the distance to the nearest whole turn: a total of -350 leaves 350 and then 10, and
    // 725 leaves 5. The turn at the joint is not in the total, so a closed square of five points
    // sums to 270 and yields 90.
    c.closureAngle = std::fabs(std::min(rest, std::fabs(rest - 360.0)));
    c.firstLastDistance = SSegment(local.front(), local.back()).GetLength();
}

void AddRoutePointsFolder(xmlNodePtr parent, SKmlTrackData& track)
{
    xmlNodePtr folder = HiddenFolder(parent, "Route Points (" + CountText(track.route.size()) + ")");
    const std::string style = StyleOf(track);
    for (size_t i = 0; i < track.route.size(); ++i)
    {
        xmlNodePtr placemark = Element(folder, "Placemark");
        // Names count from 0, so they equal the indexes of the route.
        Child(placemark, "name", CountText(i));
        Child(placemark, "styleUrl", style);
        Child(placemark, "visibility", "0");
        // The list of accuracies may be shorter than the route; points beyond its end get no
        // accuracy element.
        if (i < track.pointAccuracies.size())
            Child(placemark, "accuracy", std::to_string(track.pointAccuracies[i].accuracy));
        AddPoint(placemark, track.route[i]);
    }
}

void AddFirstLastCheckFolder(xmlNodePtr parent, SKmlTrackData& track)
{
    // The distance is exactly 0 when the ends coincide and also when the checks had too few
    // points, and neither case needs a folder.
    if (track.route.empty() || track.checks.firstLastDistance == 0)
        return;
    xmlNodePtr folder = AddKmlFolder(
        parent, "First And Last Points DO NOT MATCH (" + Formatted("%.4g", track.checks.firstLastDistance) + " meters)",
        "0", "0", "");
    const std::string style = StyleOf(track);
    AddPointPlacemark(folder, KmlCoordinateTuple(track.route.front()), style, "FIRST", "1", "0", "");
    AddPointPlacemark(folder, KmlCoordinateTuple(track.route.back()), style, "LAST", "1", "0", "");
}

void AddClosureCheckFolder(xmlNodePtr parent, SKmlTrackData& track)
{
    // Written as a negated comparison so that a NaN angle adds no folder either. An angle equal to
    // the limit still passes.
    if (!(track.checks.closureAngle > kKmlClosureAngleLimit))
        return;
    xmlNodePtr folder = HiddenFolder(parent, "Route Closure Angle too High (" +
                                                 Formatted("%.6g", track.checks.closureAngle) + " degrees)");
    const std::vector<SKmlPoint>& route = track.route;
    // The angle is a stored result and the route may be shorter by now. The accesses to the second
    // and the last but one point need two points, and without them the folder stays empty.
    if (route.size() < 2)
        return;
    // Both ends and their neighbours, so that the gap or kink at the joint shows.
    const std::string style = StyleOf(track);
    // With exactly three points the middle one is neighbour to both ends and is added twice.
    for (const SKmlPoint* p : {&route[0], &route[1], &route[route.size() - 1], &route[route.size() - 2]})
        AddStyledPoint(folder, style, *p);
}

void AddSharpCornersFolder(xmlNodePtr parent, SKmlTrackData& track)
{
    AddFlaggedPointsFolder(parent, track, track.checks.sharpCornerPoints, "Points With Sharp Corners (", true);
}

void AddCloseNeighboursFolder(xmlNodePtr parent, SKmlTrackData& track)
{
    AddFlaggedPointsFolder(parent, track, track.checks.closeNeighbourPoints, "Points with Close Neighbours (", false);
}

std::wstring KmlGuidText(const SKmlTrackData& track) { return track.description.guid; }
std::string KmlGuidUtf8(const SKmlTrackData& track) { return xml::SafeText(track.description.guid); }
std::string KmlShortNameUtf8(const SKmlTrackData& track) { return xml::SafeText(track.description.nome_corto); }
std::string KmlLongNameUtf8(const SKmlTrackData& track) { return xml::SafeText(track.description.nome_lungo); }
std::string KmlSubNationUtf8(const SKmlTrackData& track) { return xml::SafeText(track.description.sottonazione); }
std::string KmlNationUtf8(const SKmlTrackData& track) { return xml::SafeText(track.description.nazione); }
std::string KmlContinentUtf8(const SKmlTrackData& track) { return xml::SafeText(track.description.continente); }
std::string KmlEmptyText() { return std::string(); }

// Takes the track as non-const, because asking for the centre may first have to compute the box.
std::string KmlCentreLatitudeText(SKmlTrackData& track) { return KmlNumberText(KmlBoxCentre(track)->latitude); }
std::string KmlCentreLongitudeText(SKmlTrackData& track) { return KmlNumberText(KmlBoxCentre(track)->longitude); }

std::string KmlCentreCoordinatesText(SKmlTrackData& track)
{
    // The centre is fetched before the gate test, so the box is updated even when the result is
    // empty.
    const SKmlPoint& centre = *KmlBoxCentre(track);
    // Gate points decide whether there is a text at all, although the centre comes from the route
    // when there is one.
    return track.gatePoints.empty() ? std::string() : KmlCoordinateTuple(centre);
}

std::string KmlFirstGateCoordinatesText(const SKmlTrackData& track)
{
    return track.gatePoints.empty() ? std::string() : KmlCoordinateTuple(track.gatePoints.front());
}

std::vector<std::string> KmlFurtherGateCoordinatesTexts(const SKmlTrackData& track)
{
    std::vector<std::string> out;
    // Starts at 1, since the first gate has its own function above. With no gate or only one the
    // result is empty.
    for (size_t i = 1; i < track.gatePoints.size(); ++i)
        out.push_back(KmlCoordinateTuple(track.gatePoints[i]));
    return out;
}

std::string KmlRouteCoordinatesText(const SKmlTrackData& track) { return KmlCoordinateList(track.route); }
std::string KmlSmoothedRouteCoordinatesText(const SKmlTrackData& track)
{
    return KmlCoordinateList(track.checks.smoothedRoute);
}

std::string KmlNumberText(double value) { return Formatted("%.10g", value); }

std::string KmlCoordinateTuple(const SKmlPoint& point)
{
    // Longitude goes first, as KML wants it, and the altitude is written as 0 whatever the point
    // holds: latitude 45.621, longitude 9.281 and altitude 300 give "9.281,45.621,0".
    return KmlNumberText(point.longitude) + "," + KmlNumberText(point.latitude) + ",0";
}

std::string KmlCoordinateList(const std::vector<SKmlPoint>& points)
{
    // Each tuple is followed by a blank, the last one too, so the list can be split at blanks. An
    // empty list gives just the two line feeds.
    std::string out = "\n";
    for (const SKmlPoint& p : points)
        out += KmlCoordinateTuple(p) + " ";
    out += "\n";
    return out;
}
