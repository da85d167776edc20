#include "kel-lib-streams-db/src/formats/tlm/parser/TlmGpsTags.h"

#include <cstddef>

#include "kel-lib-streams-db/src/formats/gps-sample.h"
#include "kel-lib-streams-db/src/formats/gps/GpsTraces.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmGpsBinding.h"
#include "kel-lib-util-func/src/text/byte-order.h"

bool ApplyGpsTag(LmGpsTraceMap& traces, const SAtomTagInfo& tag, const uint8_t* fileStart, uint64_t& masterClock,
                 uint32_t& sampleTimeMs)
{
    ILmGpsTrace* trace = FindOrMakeGpsTrace(traces, tag.name, tag.version, fileStart);
    if (trace == nullptr || tag.version != 1 || tag.payload == nullptr || tag.payloadLength != sizeof(SGpsRawSample))
        return false;

    // A "GPS" sample is offered in place, so that the trace can note where it lies in the file;
    // a "BPS" one is the inverse of the payload.
    const uint8_t* sample = tag.payload;
    uint8_t inverted[sizeof(SGpsRawSample)];
    if (tag.name == "BPS" || tag.name == "BPS1")
    {
        for (size_t i = 0; i < sizeof(inverted); ++i)
            inverted[i] = static_cast<uint8_t>(~tag.payload[i]);
        sample = inverted;
    }
    const uint32_t timeMs = ReadLE32(sample);
    if (TlmAddRawGpsSample(trace, masterClock, sample))
    {
        const uint64_t time = uint64_t{timeMs} * 1000;
        if (time > masterClock)
            masterClock = time;
    }
    sampleTimeMs = timeMs;
    return true;
}
