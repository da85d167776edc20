#pragma once
// Where the lap converters hand their records: the lap handling of the parse. The converters know
// only this, not the parser that implements it.
#include <cstdint>

class ILapSink
{
public:
    // A lap record found at `position` with its logger time `a` (ms): `record` holds 32 bytes
    // (version 2; 28 with a = 0) or 20 bytes (version 3).
    virtual void GestioneLap2GV2(const uint8_t* position, uint32_t a, const uint8_t* record) = 0;
    virtual void GestioneLap2GV3(const uint8_t* position, uint32_t a, const uint8_t* record) = 0;
    // The lap-event line of the timeline.
    virtual void AddLapLine(uint32_t timeMs, uint8_t session, uint16_t lap, uint8_t split) = 0;

protected:
    ~ILapSink() = default;
};
