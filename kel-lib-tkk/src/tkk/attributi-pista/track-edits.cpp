/*
 * Carries a change of one part of a track through to the others. A moved gate is first refused or
 * placed, then the laps or the extent follow, then the checks run if wanted, and last the track is
 * marked modified. Splitting the laps can in turn mark the track and measure the selected lap
 * again.
 */
#include "kel-lib-tkk/src/tkk/attributi-pista/track-edits.h"

bool CTrackEdits::RunChecks()
{
    // The result is always true; what the checks found is read from their messages.
    checks_.Run(identity_, file_.Get());
    return true;
}

void CTrackEdits::ComputeLength()
{
    identity_.MeasureLength(outline_.GetLocalOutline(), laps_.LapStartIndexSelected(), laps_.LapEndIndexSelected());
}

bool CTrackEdits::SplitLaps()
{
    bool chosen = false, measure = false;
    if (!laps_.SplitAtGates(gates_.GetGates(), chosen, measure))
        return false;
    if (chosen)
        identity_.MarkModified();
    if (measure)
        ComputeLength();
    return true;
}

bool CTrackEdits::AddGate(uint64_t index, double latitude, double longitude)
{
    bool added = false;
    if (!gates_.AppendGate(index, latitude, longitude, added))
        return false;
    // The call can succeed without adding a gate, and then nothing is checked or marked.
    if (added)
    {
        RunChecks();
        identity_.MarkModified();
    }
    return true;
}

template <typename Follow>
int32_t CTrackEdits::MoveGate(uint64_t index, const SLatLon& position, bool runChecks, Follow follow)
{
    if (index >= gates_.GetGates().size())
        return -2;
    if (gates_.IsTakenByAnotherGate(index, position))
        return -1;
    // The gate is placed before the follow-up, which splits at the stored gates, and the checks
    // come after both so that they see the final state.
    gates_.PlaceGate(index, position);
    follow();
    if (runChecks)
        RunChecks();
    identity_.MarkModified();
    return 0;
}

int32_t CTrackEdits::SetGate(uint64_t index, double latitude, double longitude, bool runChecks)
{
    const SLatLon position{latitude, longitude};
    return MoveGate(index, position, runChecks, [&] {
        const bool open = outline_.IsOpenCircuit();
        // The gate that ends a lap triggers the split: the start/finish on a closed circuit, gate
        // 1 on an open one.
        if (!outline_.HasOutline())
            gates_.UpdateExtentFromGate(position, true);
        else if (outline_.IsRecorded() && ((!open && index == 0) || (open && index == 1)))
            SplitLaps();
    });
}

int32_t CTrackEdits::SetGateAtCurrentPosition(uint64_t index)
{
    const SLatLon position = outline_.GetPosition();
    return MoveGate(index, position, true, [&] {
        const std::vector<SLatLon>& gates = gates_.GetGates();
        if (outline_.IsOpenCircuit())
        {
            // An open lap needs both ends, so nothing is split until gates 0 and 1 are both
            // placed.
            if (gates.size() >= 2 && index <= 1 && CTrackOutline::IsPlaced(gates[0]) &&
                CTrackOutline::IsPlaced(gates[1]))
                SplitLaps();
        }
        else if ((laps_.IsLapSelected() || outline_.IsRecorded()) && outline_.HasOutline() && index == 0)
            SplitLaps();
        if (!outline_.HasOutline())
            gates_.UpdateExtentFromGate(position, false);
    });
}
