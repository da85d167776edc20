#include "kel-lib-streams-db/src/formats/tlm/parser/TlmGpsBinding.h"

#include "kel-lib-streams-db/src/formats/gps-sample.h"
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"

bool TlmAddRawGpsSample(ILmGpsTrace* trace, uint64_t time, const uint8_t* sample)
{
    // The trace notes where each sample lies in the file, so it gets the sample in place (the
    // record is packed: any address will do).
    auto* samples = dynamic_cast<CGPSSamples*>(trace);
    return samples != nullptr && samples->AddRawSample(time, reinterpret_cast<const SGpsRawSample*>(sample));
}

bool TlmGpsTraceHasSamples(ILmGpsTrace* trace)
{
    auto* samples = dynamic_cast<CGPSSamples*>(trace);
    return samples != nullptr && samples->HasSamples();
}

void TlmSetGpsTraceRate(ILmGpsTrace* trace, float hz)
{
    if (auto* samples = dynamic_cast<CGPSSamples*>(trace))
        samples->SetSampleRate(hz);
}
