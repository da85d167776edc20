// The time lookups of a measure object.
#include <algorithm>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMMisura.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmHelpers.h"

int16_t CPLMMisura::GetPeriodMs() const { return channelHeader_ ? channelHeader_->periodMs : 0; }

float CPLMMisura::HeldValueAtTime(uint32_t t) const
{
    // The owner may have reloaded the row since this object was made: its samples are read anew.
    const float* v = owner_->RowFloats(row_);
    const uint32_t n = owner_->RowSampleCount(row_);
    const int16_t p = GetPeriodMs();
    if (!v || n < 2 || p <= 0)
        return 0.0f;
    return v[std::min(t / static_cast<uint32_t>(p), n - 1)];
}

float CPLMMisura::ValueAtTime(uint32_t t) const
{
    if (calibrationRecord_ && calibrationRecord_[plm::cal::kStepped] != 0)
        return HeldValueAtTime(t);
    return InterpolateFloatVector(owner_->RowFloats(row_), owner_->RowSampleCount(row_), GetPeriodMs(), t);
}
