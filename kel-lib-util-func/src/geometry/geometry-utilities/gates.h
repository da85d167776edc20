#pragma once
// Gates across routes: anchor vectors spread evenly along a route with a gate on each, and the
// searches for the route segment that crosses a gate or matches a reference segment.
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"

#include <cstdint>
#include <vector>

namespace IGeometryUtilities
{
// n anchor vectors at route distances L, 2L, ... nL with L = length / (n + 1); none for a route
// of fewer than 2 points, of length 0, or n = 0.
void PickAnchorVectors(const Route& route, uint64_t n, std::vector<SSegment>& anchors);
// One gate of width w per anchor vector, in route order.
void BuildGatesFromAnchors(const Route& route, uint64_t n, double w, std::vector<SSegment>& gates);
// The first segment from startIndex that crosses the gate (SSegment::CrossesGate).
bool SearchCrossingGate(const Route& route, uint64_t startIndex, const SSegment& gate, SPto& point, uint64_t& index);
// 1 when a segment from startIndex places the reference's start (SSegment::ClassifyPointAgainst).
int SearchMatchingSegment(const Route& route, uint64_t startIndex, const SSegment& reference, SPto& point,
                          uint64_t& index);
} // namespace IGeometryUtilities
