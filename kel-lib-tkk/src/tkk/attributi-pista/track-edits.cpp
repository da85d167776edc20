#include "kel-lib-tkk/src/tkk/attributi-pista/track-edits.h"

#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"

bool CTrackEdits::RunChecks()
{
    checks_.Run(identity_, file_.get());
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
    if (added)
    {
        RunChecks();
        identity_.MarkModified();
    }
    return true;
}

int32_t CTrackEdits::SetGate(uint64_t index, double latitude, double longitude, bool runChecks)
{
    if (index >= gates_.GetGates().size())
        return -2;
    const SLatLon position{latitude, longitude};
    if (gates_.IsTakenByAnotherGate(index, position))
        return -1;
    gates_.PlaceGate(index, position);
    const bool open = outline_.IsOpenCircuit();
    if (!outline_.HasOutline())
        gates_.UpdateExtentFromGate(position, true);
    else if (outline_.IsRecorded() && ((!open && index == 0) || (open && index == 1)))
        SplitLaps();
    if (runChecks)
        RunChecks();
    identity_.MarkModified();
    return 0;
}
