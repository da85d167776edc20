#pragma once
// Measures along routes: cumulative distances, the point at a distance and the distance of a
// point, the restart of a closed route, and the curves used to round corners.
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"

#include <vector>

// One entry per route point: 0, then the running plane length; scaled so that the last entry is
// total when total > 0 and the route has a length. A route of fewer than 2 points: empty.
void ComputeRouteDistances(const Route& route, double total, std::vector<double>& table);
// The table is rebuilt (unscaled) when its size differs from the route's. (0, 0) for a route of
// fewer than 2 points; the first point for a NaN distance; the last point at or beyond the end.
SPto PointAtRouteDistance(const Route& route, std::vector<double>& table, double distance);
// The distance along the route of the point's nearest placement within 15 m, or -1.
double RouteDistanceOfPoint(const Route& route, std::vector<double>& table, const SPto& point);
// Restarts a closed route at the place nearest to the point (a vertex or a projection on a side).
void RotateClosedRouteToPoint(Route& route, const SPto& point);

double CatmullRomKnotStep(double t, const SPto& p, const SPto& q);
// Centripetal Catmull-Rom point between p1 (fraction 0) and p2 (fraction 1).
SPto CatmullRomPoint(const SPto& p0, const SPto& p1, const SPto& p2, const SPto& p3, double fraction);
// Quadratic Bezier from p1 to p2 whose control point is where the lines p0-p1 and p2-p3 meet.
SPto CornerCurvePoint(const SPto& p0, const SPto& p1, const SPto& p2, const SPto& p3, double parameter);
