#pragma once
// The checks of the gates against each other and against the outline, and the messages of the
// last run of the checks.
#include "kel-lib-tkk/src/tkk/attributi-pista/track-gates.h"

#include <cstdint>
#include <string>
#include <vector>

// The message of two gates too close (or too far) from each other.
std::wstring& GatePairMessage(std::wstring& out, uint64_t first, uint64_t second, bool tooClose);

class CTrackChecks : public CTrackGates
{
public:
    bool CheckPointNearTrack(const SLatLon& position, uint64_t index, std::wstring* message) const;
    bool CheckGateNearTrack(uint64_t index, std::wstring* message) const;
    bool CheckGatesNearOutline(std::wstring& text) const;
    bool IsGateNearTrack(uint64_t index) const;
    const std::wstring& GetFirstMessage() const;
    const std::vector<std::wstring>& GetMessages() const { return messages_; }

protected:
    // The messages start again with those of the gates: not placed, too close to another, far
    // from the outline of a closed circuit.
    void CheckGates();
    void AddMessage(const std::wstring& message) { messages_.push_back(message); }
    // The far gates of the last run, in index order.
    const std::vector<uint32_t>& GetFarGates() const { return farGates_; }

private:
    std::vector<uint32_t> farGates_;
    std::vector<std::wstring> messages_;
};
