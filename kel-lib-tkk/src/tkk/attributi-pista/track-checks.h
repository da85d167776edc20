#pragma once
// The checks of the gates against each other and against the outline, of the place of an original
// track against its file and of the nation codes, and the messages of the last run of the checks.
#include "kel-lib-tkk/src/tkk/attributi-pista/track-gates.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/track-identity.h"

#include <cstdint>
#include <string>
#include <vector>

// The message of two gates too close (or too far) from each other.
std::wstring& GatePairMessage(std::wstring& out, uint64_t first, uint64_t second, bool tooClose);

class CFileTkk;

class CTrackChecks
{
public:
    CTrackChecks(const CTrackOutline& outline, const CTrackGates& gates);

    // The messages start again: those of the gates, then of an original track moved away from
    // the centre of its file, then of nation codes that name none.
    void Run(const CTrackIdentity& identity, const CFileTkk* file);
    // Whether an outline around `centre` may replace the outline of an original track.
    bool CheckNewPosition(const SLatLon& centre, const CTrackIdentity& identity, std::wstring& message) const;
    bool CheckPointNearTrack(const SLatLon& position, uint64_t index, std::wstring* message) const;
    bool CheckGateNearTrack(uint64_t index, std::wstring* message) const;
    bool CheckGatesNearOutline(std::wstring& text) const;
    bool IsGateNearTrack(uint64_t index) const;
    const std::wstring& GetFirstMessage() const;
    const std::vector<std::wstring>& GetMessages() const { return messages_; }

private:
    // The messages start again with those of the gates: not placed, too close to another, far
    // from the outline of a closed circuit.
    void CheckGates();
    // Whether `centre` lies farther from the origin than an original track may be moved: farther
    // than a fixed distance and than the diagonal of the extent; `distance` how far.
    bool IsMovedAway(const SLatLon& centre, double& distance) const;

    const CTrackOutline& outline_;
    const CTrackGates& gates_;
    std::wstring positionMessage_;
    std::vector<uint32_t> farGates_;
    std::vector<std::wstring> messages_;
};
