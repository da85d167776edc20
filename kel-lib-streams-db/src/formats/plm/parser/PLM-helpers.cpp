/*
 * Answers lookups on a session's channel and lap records and sets up the zero-filled distance
 * table. The row searches give -1 when nothing matches, while the lap counts give 0 for a missing
 * record, the same value as for a lap too short to hold one step.
 */
#include <new>
#include <stdexcept>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"

namespace
{
constexpr int16_t kSpeedKind = 3;
}

int CPLM::FindReferenceTemperatureRow() const
{
    for (int row = 0; row < PhysicalCount(); ++row)
    {
        const uint8_t* record = ChannelRecord(row);
        const int16_t sensor = record ? plm::Get<int16_t>(record, plm::chan::kSensorId) : 0;
        if (sensor == 45 || sensor == 75)
            return row;
    }
    return -1;
}

int16_t CPLM::GetSpeedChannelIndex() const
{
    // Reads the record unchecked, so both uses below test ChannelRecord first. A selected speed
    // row wins over an earlier one, and the search ends at the first row without a record.
    auto isSpeed = [&](int row) { return plm::Get<int16_t>(ChannelRecord(row), plm::chan::kKind) == kSpeedKind; };
    const int selected = ReferenceRow();
    if (selected >= 0 && selected < RowCount() && ChannelRecord(selected) && isSpeed(selected))
        return static_cast<int16_t>(selected);
    for (int row = 0; row < RowCount() && ChannelRecord(row); ++row)
        if (isSpeed(row))
            return static_cast<int16_t>(row);
    return -1;
}

int CPLM::AllocDistanceTable(uint32_t count)
{
    FreeDistanceTable();
    try
    {
        // Either exception below becomes a 0 result; a count of 0 succeeds with an empty table.
        distance_.assign(count, 0.0f);
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
    catch (const std::length_error&)
    {
        return 0;
    }
    return 1;
}

uint32_t CPLM::GetLapSampleCount(int row, int lap) const
{
    const SPlmChannelHeader* header = ChannelHeader(row);
    const uint8_t* record = LapRecord(lap);
    if (!header || !record || header->periodMs <= 0)
        return 0;
    // The division drops a started period: a time of 1005 at a period of 10 gives 100 samples.
    return plm::Get<uint32_t>(record, plm::lap::kTime) / static_cast<uint32_t>(header->periodMs);
}

uint32_t CPLM::GetLapDistanceSteps(int lap) const
{
    const uint8_t* record = LapRecord(lap);
    return record ? plm::Get<uint32_t>(record, plm::lap::kTime) / 100 : 0;
}
