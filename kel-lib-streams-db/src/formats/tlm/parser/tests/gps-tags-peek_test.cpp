// No tests here: the views of the GPS traces that the GPS-tag tests read. The trace classes are
// seen from this file only, apart from the parser's headers.
#include "kel-lib-streams-db/src/formats/tlm/parser/tests/gps-tags-peek.h"

#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"

namespace tlmtest
{
SGpsTracePeek PeekGpsTrace(ILmGpsTrace* trace)
{
    SGpsTracePeek peek;
    auto* samples = dynamic_cast<CNavSolSamples*>(trace);
    if (samples == nullptr)
        return peek;
    peek.floatTrace = true;
    peek.name = samples->GetName();
    peek.accepted = samples->GetAcceptedSamples();
    peek.received = samples->GetReceivedSamples();
    return peek;
}
} // namespace tlmtest
