#pragma once
// Division of a route into straights, left turns and right turns by curvature, and the division
// into six even parts.
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"

#include <cstdint>
#include <vector>

// The turn at an inner vertex, in degrees per metre (positive left), with the parts of the two
// segments that belong to the vertex.
struct SCurvatureSample
{
    double value = 0.0;
    SSegment firstHalf;
    SSegment secondHalf;
};

struct SRouteSection
{
    static constexpr int32_t kStraight = 0;
    static constexpr int32_t kLeft = 1;
    static constexpr int32_t kRight = 2;

    int32_t kind = kStraight;
    double length = 0.0; // both halves of every sample, metres
    std::vector<SCurvatureSample> samples;

    void Append(const SCurvatureSample& sample);
    // Cuts the section at half its length; both halves take its kind.
    static void SplitInHalves(const SRouteSection& section, SRouteSection& first, SRouteSection& second);
};

// One point and one kind per section: where each section ends on an open route; where each begins
// on a closed one, followed by the end of the last section (without a kind). Routes of fewer than
// two segments leave the outputs as they are.
void SplitRouteIntoSections(const Route& route, double routeLength, std::vector<SPto>& points,
                            std::vector<int32_t>& kinds);
// The start (without a kind), the midpoints of six equal parts and the end, with the kinds
// 0, 1, 2, 0, 1, 2, 0.
void SplitRouteEvenly(const Route& route, std::vector<SPto>& points, std::vector<int32_t>& kinds);
