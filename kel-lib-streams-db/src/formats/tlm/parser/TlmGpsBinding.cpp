#include "kel-lib-streams-db/src/formats/tlm/parser/TlmGpsBinding.h"

#include "kel-lib-streams-db/src/formats/ILmGpsTrace.h"
#include "kel-lib-streams-db/src/formats/gps-sample.h"

bool TlmAddRawGpsSample(ILmGpsTrace* trace, uint64_t time, const uint8_t* sample)
{
    // The trace notes where each sample lies in the file, so it gets the sample in place (the
    // record is packed: any address will do).
    return trace != nullptr && trace->AddRawSample(time, reinterpret_cast<const SGpsRawSample*>(sample));
}

bool TlmGpsTraceHasSamples(ILmGpsTrace* trace) { return trace != nullptr && trace->HasSamples(); }

void TlmSetGpsTraceRate(ILmGpsTrace* trace, float hz)
{
    if (trace != nullptr)
        trace->SetSampleRate(hz);
}
