/*
 * Frees the lap and split trees of a session, derives its lap summary, and decodes fields of the
 * small fixed-layout records. The summary is computed from the lap map as it stands, so
 * UpdateLapSummary has to run again after laps change; DeleteLaps leaves the summary fields as
 * they were.
 */
#include "kel-lib-streams-db/src/formats/SessionRecords.h"

#include <cstring>
#include <limits>

#include "kel-lib-util-func/src/text/byte-order.h"

const std::string& EmptySessionText()
{
    static const std::string empty;
    return empty;
}

std::tm ZeroCalendarTime()
{
    std::tm record{};
    return record;
}

SLmLap::~SLmLap()
{
    for (auto& entry : splits)
    {
        delete entry.second;
        entry.second = nullptr;
    }
    splits.clear();
}

SLmSession::SLmSession() : dateTime(ZeroCalendarTime()) {}

SLmSession::~SLmSession() { DeleteLaps(); }

void SLmSession::DeleteLaps()
{
    for (auto& entry : laps)
    {
        delete entry.second;
        entry.second = nullptr;
    }
    laps.clear();
}

void SLmSession::UpdateLapSummary()
{
    lapCount = static_cast<int32_t>(laps.size());
    bestLap = -1;
    bestLapDuration = std::numeric_limits<uint64_t>::max();
    uint64_t first = 0;
    uint64_t last = 0;
    // After the super parser's shift the first lap starts at 0, so a zero start is a real start:
    // the flag, not the value, says whether it was taken.
    bool firstTaken = false;
    for (const auto& [key, lap] : laps)
    {
        if (lap == nullptr)
            continue;
        if (!firstTaken)
        {
            first = lap->start;
            firstTaken = true;
        }
        // A lap counts as complete only when its duration and its end are both non-zero. With laps
        // 0 (0 to 60, duration 60) and 1 (60 to 118, duration 58) and an incomplete lap 2 whose
        // split runs from 118 to 130, bestLap is 1 and duration is 130.
        if (lap->duration != 0 && lap->end != 0)
        {
            // Strictly less keeps the earlier of two equally fast laps.
            if (lap->duration < bestLapDuration)
            {
                bestLap = key;
                bestLapDuration = lap->duration;
            }
            last = lap->end;
        }
        else
        {
            for (const auto& entry : lap->splits)
            {
                const SLmSplit* split = entry.second;
                if (split != nullptr && split->end != 0 && split->start >= last)
                    last = split->end;
            }
        }
    }
    duration = last >= first ? last - first : 0;
}

float SOdoRecord::Reading() const
{
    if ((flags & kFlagFloat) != 0)
    {
        float value;
        // Copying the bytes reads the bits without an aliasing-breaking pointer cast: 0x3F800000
        // with bit 5 set gives 1.0.
        std::memcpy(&value, &reading, sizeof value);
        return value;
    }
    return static_cast<float>(reading);
}

uint32_t GetIdentDeviceCode(const SLmIdentRecord& record) { return ReadLE32(record.data() + 8); }

void SetIdentDeviceCode(SLmIdentRecord& record, uint32_t code) { WriteLE32(record.data() + 8, code); }

uint32_t GetIdentSerialNumber(const SLmIdentRecord& record) { return ReadLE32(record.data() + 12); }
