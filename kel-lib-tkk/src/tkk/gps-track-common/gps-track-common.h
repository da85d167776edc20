#pragma once
// Data shared by the GPS-track code: the display texts of surfaces, track types, standard lengths
// and track sources, keyed by code, and the times at which a recorded trace passes a point or
// crosses a gate line.
#include "kel-lib-streams-db/src/formats/gps-sample.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using CodeNames = std::map<int32_t, std::wstring>;

// Read-only after it is built: any number of threads may read the maps at once.
class IGpsTracksDatiComuni
{
public:
    virtual ~IGpsTracksDatiComuni() = default;
    virtual const CodeNames& GetSurfaceNames() const = 0;
    virtual const CodeNames& GetTrackTypeNames() const = 0;
    virtual const CodeNames& GetOvalLengthNames() const = 0;
    virtual const CodeNames& GetDragStripLengthNames() const = 0;
    virtual const CodeNames& GetSourceNames() const = 0;
};

// Every code that has a text, the surface and type names translated into the language active
// when the object is built (they are not refreshed later).
class CGpsTracksDatiComuni final : public IGpsTracksDatiComuni
{
public:
    CGpsTracksDatiComuni();
    const CodeNames& GetSurfaceNames() const override { return surfaces_; }
    const CodeNames& GetTrackTypeNames() const override { return trackTypes_; }
    const CodeNames& GetOvalLengthNames() const override { return ovalLengths_; }
    const CodeNames& GetDragStripLengthNames() const override { return dragStripLengths_; }
    const CodeNames& GetSourceNames() const override { return sources_; }

private:
    CodeNames surfaces_, trackTypes_, ovalLengths_, dragStripLengths_, sources_;
};

// The one process-wide object, built on the first call from whichever thread makes it.
const IGpsTracksDatiComuni& GetGpsTracksDatiComuni();

// Passage times in microseconds, appended to `times`. A route comes with one time per point, at
// the same index; points beyond the shorter of the two lists are not used. Times are expected not
// to decrease; where a pair does, the interpolated time still lies between the two.

// The trace's samples with a fix, projected around the first sample's position, passing the point.
void PassageTimesAtPoint(const std::vector<SGpsRawSample>& samples, double latitude, double longitude,
                         std::vector<uint64_t>& times);
// Each passage along the route's direction at its nearest approach to the point, once at least
// 100 square metres of summed squared segment lengths lie behind the start or the last passage.
void PassageTimesOnRoute(const Route& route, const std::vector<uint64_t>& routeTimes, const SPto& point,
                         std::vector<uint64_t>& times);
// Each crossing of the gate more than 5 s (as an unsigned difference) after the last one kept.
void GateCrossingTimes(const Route& route, const std::vector<uint64_t>& routeTimes, const SSegment& gate,
                       std::vector<uint64_t>& times);
// The first crossing from the segment at startIndex on; 0 when there is none.
void FirstGateCrossingTime(const Route& route, const std::vector<uint64_t>& routeTimes, const SSegment& gate,
                           uint64_t startIndex, uint64_t& time);
