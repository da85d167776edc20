#pragma once
// What the GPS-tag tests read of a GPS trace.
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/gps-sample.h"

class ILmGpsTrace;

namespace tlmtest
{
struct SGpsTracePeek
{
    bool floatTrace = false; // a trace of float samples
    std::wstring name;
    std::vector<SGpsRawSample> accepted;
    std::vector<SGpsRawSample> received;
};
SGpsTracePeek PeekGpsTrace(ILmGpsTrace* trace);
} // namespace tlmtest
