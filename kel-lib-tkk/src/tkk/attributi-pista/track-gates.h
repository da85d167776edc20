#pragma once
// The start/finish and split gates: their positions (the first is the start/finish, or the start
// on an open circuit, then the finish), their names, the gate lines across the outline, the
// automatic gates and the start candidate of a recorded outline.
#include "kel-lib-tkk/src/tkk/attributi-pista/track-laps.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CTrackGates
{
public:
    static constexpr size_t kMaxGates = 6;

    CTrackGates(CTrackOutline& outline, CTrackLaps& laps) : outline_(outline), laps_(laps) {}

    const std::vector<SLatLon>& GetGates() const { return gates_; }
    void SetGates(std::vector<SLatLon> gates) { gates_ = std::move(gates); }
    // The gate at `index`, which exists.
    void PlaceGate(uint64_t index, const SLatLon& position) { gates_[index] = position; }
    void GetGateName(std::wstring& out, uint64_t index) const;
    void GetGateShortName(std::wstring& out, uint64_t index) const;
    void SetGateGroupKind(uint32_t kind) { gateGroupKindToWrite_ = kind; }
    uint32_t GetGateGroupKind() const { return gateGroupKindRead_; }
    // The kind of the group read from a file, and the kind a writer stores the gates as.
    void SetGateGroupKindRead(uint32_t kind) { gateGroupKindRead_ = kind; }
    uint32_t GetGateGroupKindToWrite() const { return gateGroupKindToWrite_; }
    bool IsExtentFromGates() const { return extentFromGates_ != 0; }
    // Whether the last gates of both lie within `limit` metres of each other.
    bool IsLastGateNear(const std::vector<SLatLon>& other, double limit) const;

    // An open circuit has a start and a finish; a closed one drops the finish again while no
    // later gate is placed.
    void SetOpenCircuit(bool open);
    // Another gate than `index` at exactly this position.
    bool IsTakenByAnotherGate(uint64_t index, const SLatLon& position) const;
    // Gate `index` after the others: false beyond the last gate or with a gap; `added` when the
    // gate was not there yet.
    bool AppendGate(uint64_t index, double latitude, double longitude, bool& added);
    // False for the start/finish and beyond the last gate.
    bool RemoveGate(uint64_t index);

    // The lines of `width` metres across the outline at each gate.
    void GetGateLines(std::vector<SSegment>& out, double width) const;
    SSegment& MakeGateAt(SSegment& out, const SPto& point, double width) const;
    const std::vector<SSegment>& GetAnchorGates(uint64_t count, double width);
    void GetAnchorGatePoints(uint64_t count, double width, std::vector<std::vector<SLatLon>>& out);
    // Where a recorded outline starts to run over itself again; false with (0, 0).
    bool FindStartCandidate(SLatLon& out) const;
    // The outline becomes the selected lap alone, simplified, with the gates moved onto it.
    void KeepSelectedLap();

    // No outline, no lap and one start/finish that is not placed; the gate group kinds as new.
    void ResetGates(double minLatitude, double minLongitude, double maxLatitude, double maxLongitude);
    // Runs the extent update of a gate position while there is no outline; `exemptZero` leaves a
    // coordinate of 0 out of the range test.
    void UpdateExtentFromGate(const SLatLon& position, bool exemptZero);

private:
    CTrackOutline& outline_;
    CTrackLaps& laps_;
    std::vector<SLatLon> gates_;
    uint8_t extentFromGates_ = 0;
    uint32_t gateGroupKindRead_ = 4;
    uint32_t gateGroupKindToWrite_ = 4;
    std::vector<SSegment> anchorGates_;
    // The outline the automatic gate lines were built for.
    Route anchorGatesOutline_;
};
