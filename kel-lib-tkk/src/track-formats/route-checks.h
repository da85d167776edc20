#pragma once
// What a KML track's outline is checked for before it joins a track database, and how the
// findings are shown: the bounding box around which the outline is projected, the check values
// (close neighbours, sharp corners, closure), the hidden check folders a viewer shows under the
// track's folder, and the coordinate and name texts every KML writer of a track uses.
//
// Numbers in coordinate texts have 10 significant digits in %g form; a tuple is
// "longitude,latitude,0", a list is a line feed, each tuple followed by a blank, and a line feed.
#include "kel-lib-tkk/src/track-formats/kml-track-data.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/projection.h"

#include <libxml/tree.h>

#include <string>
#include <vector>

// The box is a cache: computed from the route (or the gate points when the route is empty) only
// while boxCentre is all zero, then kept, also when the points change later. Returns the centre's
// longitude, or, when the box is kept, the first value of boxCentre that is not exactly 0.
double UpdateKmlBoundingBox(SKmlTrackData& track);

// A KML outline as the projections' point records and back (altitude as z).
std::vector<SLatLonPoint> KmlPointsToPointRecords(const std::vector<SKmlPoint>& points);
std::vector<SKmlPoint> PointRecordsToKmlPoints(const std::vector<SLatLonPoint>& points);
const SKmlPoint* KmlBoxMaximum(SKmlTrackData& track);
const SKmlPoint* KmlBoxMinimum(SKmlTrackData& track);
const SKmlPoint* KmlBoxCentre(SKmlTrackData& track);

// Recomputes the five check values and both flagged lists, projecting the route around boxCentre
// as it stands (the callers compute the box first). Routes of 2 points or fewer are not checked.
// A segment shorter than minDistance (metres) flags its first point as a close neighbour; a turn
// wider than maxAngle (degrees) flags its vertex as a sharp corner.
void ComputeKmlRouteChecks(SKmlTrackData& track, double minDistance, double maxAngle);

// The check folders, each appended as a hidden "Folder" under the parent (the track's folder);
// all but the first are written only when there is something to show.
void AddRoutePointsFolder(xmlNodePtr parent, SKmlTrackData& track);
void AddFirstLastCheckFolder(xmlNodePtr parent, SKmlTrackData& track);
// Above this closure angle (degrees) a route counts as not closing smoothly.
constexpr double kKmlClosureAngleLimit = 15.0;
void AddClosureCheckFolder(xmlNodePtr parent, SKmlTrackData& track);
void AddSharpCornersFolder(xmlNodePtr parent, SKmlTrackData& track);
void AddCloseNeighboursFolder(xmlNodePtr parent, SKmlTrackData& track);

// Description texts of the track, in UTF-8 but for the guid's wide copy. The UTF-8 texts are
// those a document holds (xml::SafeText), so that a lookup by one finds what was written.
std::wstring KmlGuidText(const SKmlTrackData& track);
std::string KmlGuidUtf8(const SKmlTrackData& track);
std::string KmlShortNameUtf8(const SKmlTrackData& track);
std::string KmlLongNameUtf8(const SKmlTrackData& track);
std::string KmlSubNationUtf8(const SKmlTrackData& track);
std::string KmlNationUtf8(const SKmlTrackData& track);
std::string KmlContinentUtf8(const SKmlTrackData& track);
std::string KmlEmptyText();

// The centre after UpdateKmlBoundingBox; its tuple is empty for a track without gate points.
std::string KmlCentreLatitudeText(SKmlTrackData& track);
std::string KmlCentreLongitudeText(SKmlTrackData& track);
std::string KmlCentreCoordinatesText(SKmlTrackData& track);
// Empty when there is no gate point.
std::string KmlFirstGateCoordinatesText(const SKmlTrackData& track);
// One tuple per gate point after the first.
std::vector<std::string> KmlFurtherGateCoordinatesTexts(const SKmlTrackData& track);
std::string KmlRouteCoordinatesText(const SKmlTrackData& track);
std::string KmlSmoothedRouteCoordinatesText(const SKmlTrackData& track);

// The number and tuple forms above, for writers of other point lists.
std::string KmlNumberText(double value);
std::string KmlCoordinateTuple(const SKmlPoint& point);
std::string KmlCoordinateList(const std::vector<SKmlPoint>& points);
