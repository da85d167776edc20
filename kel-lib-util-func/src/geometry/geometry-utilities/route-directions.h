#pragma once
// Directions and gates on a route at the positions nearest to free points, and the division of a
// route into pieces at such positions.
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"

#include <cstdint>
#include <vector>

// A unit segment along the route from the point's nearest route position (within 15 m), or the
// zero segment; a route of 2 points or fewer gives the zero segment.
void RouteDirectionAtPoint(SSegment& out, const Route& route, const SPto& point, uint64_t startIndex);
// The route segment (route[i], route[i + 1]) that holds the point's nearest route position (within
// 15 m), searched from the start index; an open route also offers the segment from its last point
// back to its first. The zero segment when the point finds none or the route has fewer than 2 points.
void FindRouteCrossingSegment(SSegment& out, const Route& route, const SPto& point, uint64_t startIndex);
// RouteDirectionAtPoint at PointAtRouteDistance(route, table, distance), from index 0.
void RouteDirectionAtDistance(SSegment& out, const Route& route, std::vector<double>& table, double distance);
// One direction per point; empty when any point finds no route position.
void RouteDirectionsAtPoints(const Route& route, const std::vector<SPto>& points, std::vector<SSegment>& out);
// Pieces from one matched point to the next, the first from the route's start, the last to its
// end; true when there are as many pieces as points.
bool SplitRouteAtPoints(const Route& route, const std::vector<SPto>& points, std::vector<Route>& pieces);
