#pragma once
// The edits that reach over several parts of a track, which the object and its loaders both make:
// the laps split again at the gates and the selected one measured, a gate added or moved, and the
// checks run over the whole track.
#include "kel-lib-tkk/src/tkk/attributi-pista/track-checks.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/track-file.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/track-identity.h"

#include <cstdint>

class CTrackEdits
{
public:
    CTrackEdits(CTrackIdentity& identity, CTrackOutline& outline, CTrackLaps& laps, CTrackGates& gates,
                CTrackChecks& checks, const CTrackFile& file)
        : identity_(identity), outline_(outline), laps_(laps), gates_(gates), checks_(checks), file_(file)
    {
    }

    bool RunChecks();
    // The plane length of the selected lap and the standard length it suggests.
    void ComputeLength();
    bool SplitLaps();
    // Gate `index` after the others; false beyond the last gate or with a gap.
    bool AddGate(uint64_t index, double latitude, double longitude);
    // 0, or -2 for a gate that does not exist and -1 for a position another gate has.
    int32_t SetGate(uint64_t index, double latitude, double longitude, bool runChecks);
    // The same for the current position, with the checks run.
    int32_t SetGateAtCurrentPosition(uint64_t index);

private:
    // Gate `index` moved to `position`, then `follow` (the laps or the extent brought up to date),
    // the checks when asked, and the track marked modified; the refusals of SetGate.
    template <typename Follow>
    int32_t MoveGate(uint64_t index, const SLatLon& position, bool runChecks, Follow follow);

    CTrackIdentity& identity_;
    CTrackOutline& outline_;
    CTrackLaps& laps_;
    CTrackGates& gates_;
    CTrackChecks& checks_;
    const CTrackFile& file_;
};
