/*
 * Runs one operation of a named GPS trace over a session by handing ForEachTrace a lambda, so the
 * session-wide functions share one skipping rule and one visiting order, that of GetSubParsers().
 * Results gather in the caller's outputs across files. The clock rebase differs: it takes a single
 * parser and reaches its traces whatever their names.
 */
#include "kel-lib-streams-db/src/formats/gps/GpsSession.h"

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-streams-db/src/formats/Parser.h"
#include "kel-lib-streams-db/src/formats/SuperParser.h"

namespace
{
template <class F>
void ForEachTrace(CSuperParser& session, const std::string& name, F&& f)
{
    for (const auto& [key, entry] : session.GetSubParsers())
    {
        if (entry == nullptr || entry->parser == nullptr)
            continue;
        if (ILmGpsTrace* trace = entry->parser->GetGpsTrace(name))
            f(*trace, *entry);
    }
}
} // namespace

void GetGpsReferencePoint(CSuperParser& session, const std::string& name, SGpsPositionBlock& out)
{
    out = SGpsPositionBlock{};
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    int n = 0;
    ForEachTrace(session, name, [&](ILmGpsTrace& trace, const SSubParserEntry&) {
        const SGpsPositionBlock* p = trace.GetReferencePoint();
        // A trace without a reference point stays out of n too, so it cannot pull the mean towards
        // the origin.
        if (p == nullptr)
            return;
        x += p->x;
        y += p->y;
        z += p->z;
        ++n;
    });
    if (n == 0)
        return;
    // Each file weighs the same, however many fixes it holds. Averaging X, Y, Z avoids the
    // longitude wrap: 179 and -179 degrees would average to 0.
    out.x = x / n;
    out.y = y / n;
    out.z = z / n;
    EcefToLatLonHeight(out.x, out.y, out.z, out.latitude, out.longitude, out.height);
}

void CopyValidGpsSamples(CSuperParser& session, const std::string& name, std::vector<SGpsRawSample>& out)
{
    // Unlike GetGpsDerivedSamples, this does not empty out first.
    ForEachTrace(session, name, [&](ILmGpsTrace& trace, const SSubParserEntry&) { trace.CopyValidSamples(out); });
}

void GetGpsDerivedSamples(CSuperParser& session, const std::string& name, std::vector<SGpsDerivedSample>& out)
{
    out.clear();
    ForEachTrace(session, name, [&](ILmGpsTrace& trace, const SSubParserEntry&) { trace.GetDerivedSamples(out); });
}

void ResampleGpsChannels(CSuperParser& session, const std::string& name, uint64_t periodUs,
                         std::vector<SGpsChannelData<float>>& floats, std::vector<SGpsChannelData<double>>& doubles,
                         std::vector<uint64_t>& axis)
{
    // The lists grow from file to file, so CGPSSamples counts its fill-up per call. It takes
    // offset and span both 0 as the trace's own time range.
    ForEachTrace(session, name, [&](ILmGpsTrace& trace, const SSubParserEntry& entry) {
        trace.ResampleChannels(periodUs, entry.offset, entry.offset + entry.span, floats, doubles, axis);
    });
}

int64_t RebuildGpsTimeFromMasterclock(CParser& parser, uint32_t refMclk, int16_t refWeek, uint32_t refItow)
{
    for (const auto& [name, trace] : parser.GetGpsTraces())
    {
        if (trace != nullptr)
            trace->RebaseWeekAndItow(refMclk, refWeek, refItow);
    }
    return 0;
}
