#pragma once
// Lean routes from dense ones: keep the points where the route leaves a sleeve along its recent
// direction, then round the kept corners again with centripetal Catmull-Rom points.
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"

namespace IGeometryUtilities
{
// Simplify in the adaptive mode, then SmoothRoute; inputs too short for a pass go through as they
// are. The output is replaced.
void SimplifyRoute(const Route& in, Route& out);
// Half-width 0: chosen per step from the turning angle (a right turn never widens the sleeve).
// Repeated points are dropped first. The output is replaced.
void Simplify(double halfWidth, const Route& in, Route& out);
// One Catmull-Rom point per 20 degrees of turning at a segment's two ends; on an open route none
// on its first and last segments. The output is replaced.
void SmoothRoute(const Route& in, Route& out);
} // namespace IGeometryUtilities
