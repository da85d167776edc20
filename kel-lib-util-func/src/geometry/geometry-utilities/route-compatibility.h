#pragma once
// Whether a candidate route follows a master route within a tolerance: the test of whether two
// outlines are the same track.
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"

#include <cstddef>

namespace IGeometryUtilities
{
// The master is not modified; a closed master is walked from where the candidate starts.
bool CheckCompatibility(const Route& master, const Route& candidate, double tolerance);
// Where a and b start to correspond: b's segment crossing the 15 m gate across a's start (index 0
// in a), or both 0 when b starts and ends near a's start in a's direction. An index equal to its
// route's size means not found.
void FindStartAlignment(const Route& a, const Route& b, size_t& indexInA, size_t& indexInB);
} // namespace IGeometryUtilities
