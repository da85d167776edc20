#pragma once
// The laps of a recorded outline: the outline indices where each lap starts, the selected lap and
// what is measured on a lap (nearest points, the direction at a gate, the points of a lap).
#include "kel-lib-tkk/src/tkk/attributi-pista/track-outline.h"

#include <cstdint>
#include <utility>
#include <vector>

class CTrackLaps
{
public:
    explicit CTrackLaps(CTrackOutline& outline) : outline_(outline) {}

    // The selected lap when none is: 2^32 - 1 held in a 64-bit field, not all ones.
    static constexpr uint64_t kNoLap = 4294967295u;

    bool IsLapSelected() const { return selectedLap_ != kNoLap; }
    uint64_t GetSelectedLap() const { return selectedLap_; }
    const std::vector<uint64_t>& GetLapBoundaries() const { return lapBoundaries_; }
    // The outline range of the selected lap; the whole outline without a lap or with fewer than
    // three boundaries.
    uint64_t LapStartIndex() const;
    uint64_t LapEndIndex() const;
    // The same, but the boundaries of a selected lap apply as soon as they exist.
    uint64_t LapStartIndexSelected() const;
    uint64_t LapEndIndexSelected() const;

    // No outline and no laps.
    void ClearOutline();
    // No laps on the outline as it is.
    void ClearLaps();
    void SetBoundaries(std::vector<uint64_t> boundaries) { lapBoundaries_ = std::move(boundaries); }
    // The tests' way in, with a lap selected.
    void SetBoundaries(std::vector<uint64_t> boundaries, uint64_t selected);
    // The laps found again from the gates: the start/finish of a closed circuit, or the start and
    // finish of an open one, where the first lap is chosen when none fitting is; false without any.
    // `measure`: the selected lap is to be measured.
    bool SplitAtGates(const std::vector<SLatLon>& gates, bool& chosen, bool& measure);
    uint64_t SplitOpenLaps(const SLatLon& start, const SLatLon& finish);
    uint64_t SplitClosedLaps(const SLatLon& position);
    // Selects `lap`, or the last one; false without two boundaries.
    bool ChooseLap(uint64_t lap);
    // One lap back or on (two on an open circuit, whose laps alternate with the way back); false
    // where there is none. `moved`: the selection changed.
    bool StepLap(bool forward, bool& moved);

    bool GateLineAt(const SLatLon& position, SSegment& out) const;
    // The points of `lap`; on an open circuit cut at the start and finish gates.
    void GetLapPoints(uint64_t lap, const std::vector<SLatLon>& gates, std::vector<SLatLon>& out) const;
    std::vector<SLatLon>& GetLapBoundaryPoints(std::vector<SLatLon>& out) const;
    double NearestPointOnLap(double latitude, double longitude, SPto& foot) const;
    double NearestOutlinePoint(double latitude, double longitude, SLatLon& out) const;
    double NearestPlotSegment(uint64_t& i, uint64_t& j, double& fraction, const STrackPlot& plot, double x,
                              double y) const;
    // The current position moved onto the selected lap near the given one (onto the given one
    // without an outline); false when the lap is too far.
    bool MovePositionNear(double latitude, double longitude, double& distance);
    // The current position moved to the outline point nearest to a plot point; false when none is near.
    bool MovePositionToPlot(int32_t x, int32_t y, const STrackPlot& plot);

private:
    CTrackOutline& outline_;
    std::vector<uint64_t> lapBoundaries_;
    uint64_t selectedLap_ = kNoLap;
};
