/*
 * Looks up a trace by name in the map and makes one when there is none, so later records under
 * that name reach the same trace whatever version they carry.
 */
#include "kel-lib-streams-db/src/formats/gps/GpsTraces.h"

#include <memory>
#include <new>

#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

ILmGpsTrace* FindOrMakeGpsTrace(LmGpsTraceMap& traces, const std::string& name, uint8_t version,
                                const uint8_t* fileStart)
{
    auto found = traces.find(name);
    if (found != traces.end())
        return found->second;

    std::unique_ptr<CGPSSamples> trace;
    if (version == 1)
        trace.reset(new (std::nothrow) CNavSolSamples(fileStart));
    else if (version == 100)
        trace.reset(new (std::nothrow) CNavSolSamplesDouble(fileStart));
    if (trace == nullptr)
        return nullptr;
    trace->SetName(Utf8ToWString(name));
    // The slot goes in as null first, so if the insertion throws, trace still owns the object and
    // frees it.
    auto [entry, inserted] = traces.emplace(name, nullptr);
    if (!inserted)
        return nullptr;
    entry->second = trace.release();
    return entry->second;
}
