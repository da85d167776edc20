#pragma once
// Lap records of a TLM session and the lap trace: one text line per handled lap or split record,
// kept with the record's master-clock time in the lap statistics, for the report and for the GPS
// dump that marks laps.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/ChannelStats.h"

// Version 3 (20 bytes) as stored, little-endian.
struct SLapRecordV3
{
    uint8_t session;
    uint8_t split;     // 0: end of a lap
    uint16_t lap;      // as recorded
    int32_t lapTime;   // ms
    int32_t splitTime; // ms from the lap start to this (or the last) split line
    uint8_t source1;   // lap source
    uint8_t source2;
    uint8_t unused14[2];
    uint32_t time; // master clock, ms
};
static_assert(sizeof(SLapRecordV3) == 20);

// Version 2 (32 bytes); the 28-byte form of a "LAP" tag of another version lacks the time.
struct SLapRecordV2
{
    uint8_t session;
    uint8_t split;
    uint16_t lap;
    int32_t lapTime;
    int32_t splitTime;
    uint8_t unused12[12];
    uint8_t source1;
    uint8_t source2;
    uint8_t unused26[2];
    uint32_t time;
};
static_assert(sizeof(SLapRecordV2) == 32);

constexpr size_t kLapRecordV3Size = sizeof(SLapRecordV3);
constexpr size_t kLapRecordV2Size = sizeof(SLapRecordV2);
constexpr size_t kLapRecordV2ShortSize = 28;

// Copies a record out of a byte buffer of at least its size (the 28-byte form: time 0).
SLapRecordV3 ReadLapRecordV3(const uint8_t* bytes);
SLapRecordV2 ReadLapRecordV2(const uint8_t* bytes);
SLapRecordV2 ReadLapRecordV2Short(const uint8_t* bytes);

// " label          t (m:ss:mmm)"; divisions truncate toward zero.
void WriteLapTimeField(std::ostream& out, const char* label, int32_t timeMs);

// One lap-trace line of a handled lap or split record; consecutive equal lines are kept once,
// the master clock always.
void TraceLapRecordV3(SStatLap& stats, uint64_t fileOffset, uint32_t masterClockMs, const SLapRecordV3& record,
                      bool error);
void TraceLapRecordV2(SStatLap& stats, uint64_t fileOffset, uint32_t masterClockMs, const SLapRecordV2& record,
                      bool error);
