#pragma once
// The edits that reach over several parts of a track, which the object and its loaders both make:
// the laps split again at the gates and the selected one measured, a gate added or moved, and the
// checks run over the whole track.
#include "kel-lib-tkk/src/tkk/attributi-pista/track-checks.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/track-identity.h"

#include <cstdint>
#include <memory>

class CFileTkk;

class CTrackEdits
{
public:
    CTrackEdits(CTrackIdentity& identity, CTrackOutline& outline, CTrackLaps& laps, CTrackGates& gates,
                CTrackChecks& checks, const std::unique_ptr<CFileTkk>& file)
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

private:
    CTrackIdentity& identity_;
    CTrackOutline& outline_;
    CTrackLaps& laps_;
    CTrackGates& gates_;
    CTrackChecks& checks_;
    const std::unique_ptr<CFileTkk>& file_;
};
