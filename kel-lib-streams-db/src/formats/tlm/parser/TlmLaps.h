#pragma once
// Lap and split records of a TLM session turned into the laps and splits of the parser's
// sessions, numbered by the parse's own lap counter.
#include <cstddef>
#include <cstdint>

#include "kel-lib-streams-db/src/formats/ChannelStats.h"
#include "kel-lib-streams-db/src/formats/Parser.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/LapTrace.h"

// What the lap handling reads and changes of one parse, lent by the parser for one call.
struct STlmLapState
{
    CParser& parser;
    SStatLap& stats;
    uint8_t& currentSession;
    uint16_t& lapCounter;
    uint64_t masterClock;     // us
    const uint8_t* fileStart; // the loaded file, for the offsets the statistics keep
    uint64_t fileSize;
};

// Offset of a position inside the loaded file; 0 for a position outside it (a rebuilt record).
uint64_t TlmFileOffset(const STlmLapState& state, const uint8_t* position);

// One lap record; `position` is where it lies (for the statistics), `a` its time in ms (0: none).
void HandleTlmLapRecord(STlmLapState& state, const uint8_t* position, uint32_t a, const SLapRecordV3& record);
void HandleTlmLapRecord(STlmLapState& state, const uint8_t* position, uint32_t a, const SLapRecordV2& record);

// The timeline line of an applied "LAP" tag.
struct STlmLapLine
{
    bool due = false;
    uint32_t timeMs = 0;
    uint8_t session = 0;
    uint16_t lap = 0;
    uint8_t split = 0;
};

// A "LAP" tag payload of version 3 (20 bytes) or 2 (32 bytes); a payload of another length goes
// to the bad-length list.
STlmLapLine HandleTlmLapTag(STlmLapState& state, const uint8_t* payload, uint64_t length, uint8_t version);

// Removes `lap` from whichever session holds it (the lap that a failed record made) and forgets
// it as the last lap added.
void DropTlmLap(CParser& parser, SLmLap* lap);
