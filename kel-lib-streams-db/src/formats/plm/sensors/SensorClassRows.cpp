/*
 * Finds the table row of a sensor id by a linear scan, with sensor 70 as the fallback; one of the
 * lookups first rewrites two ids in the caller's variable.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/SensorClassRows.h"

namespace
{
const SPhysToRawRow* RowOfId(int16_t sensorId)
{
    for (const SPhysToRawRow& row : SensorClassTable)
        if (row.sensorId == sensorId)
            return &row;
    return nullptr;
}
} // namespace

const SPhysToRawRow* SensorClassRowOf(int16_t sensorId)
{
    const SPhysToRawRow* row = RowOfId(sensorId);
    return row ? row : RowOfId(70);
}

const SPhysToRawRow* FindSensorClassRow(int16_t& sensorId)
{
    if (sensorId == 54)
        sensorId = 82;
    else if (sensorId == 56)
        sensorId = 84;
    return SensorClassRowOf(sensorId);
}
