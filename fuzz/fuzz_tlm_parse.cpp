// The TLM parse from memory: the input is the whole session file. Every channel, lap and GPS
// trace the parse produces is read back; part of the inputs also write the diagnostic outputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fuzz/fuzz-support.h"
#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "kel-lib-streams-db/src/formats/ILmChannel.h"
#include "kel-lib-streams-db/src/formats/ILmGpsTrace.h"
#include "kel-lib-streams-db/src/formats/SessionBytes.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"

namespace
{
std::string g_dir;
std::wstring g_work;

void ReadBack(CParserKel_2Gv4& parser)
{
    std::vector<double> times(64), values(64);
    for (ILmChannel* channel : parser.GetChannels())
    {
        if (channel == nullptr)
            continue;
        const int32_t n = static_cast<int32_t>(std::min<uint64_t>(channel->GetNumSamples(), 64));
        if (n > 0)
            channel->GetSamples(times.data(), values.data(), n);
        (void)channel->GetName().size();
    }
    for (const auto& [number, session] : parser.GetSessions())
        if (session != nullptr)
            (void)session->laps.size();
    std::set<std::string> names;
    parser.GetGpsTraceNames(names);
    for (const std::string& name : names)
        if (ILmGpsTrace* trace = parser.GetGpsTrace(name))
            (void)trace->GetLastSampleTime();
    (void)parser.GetDateTime();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = fuzzsupport::MakeFolder("tlm");
    g_work = std::filesystem::path(g_dir).wstring() + L"/";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size); // exactly `size` bytes: reads past them are caught
    // A quarter of the inputs (by their length) run with every report switch and a debug tag on:
    // the report, its statistics and GPS dumps and the debug-tag file are written into the fuzz
    // folder, which is emptied after each input.
    const bool report = size % 4 == 1;
    ConverterOptions& options = *GetConverterOptions();
    options.statMisure = options.statLap = options.statGps = report;
    options.gpsSamples = options.gpsSamplesFull = options.statsWhenSamples = report;
    {
        const std::wstring path = report ? g_work + L"fuzz.tlm" : L"fuzz.tlm";
        CParserKel_2Gv4 parser(nullptr, g_work, path, BorrowSessionBytes(bytes.data(), bytes.size()));
        if (report)
            parser.SetDebugTags({{"TLOG", ".tlog"}, {"XDBG", ".xdbg"}});
        if (parser.ParsaFile().ok)
            ReadBack(parser);
    }
    // Backing files a failed parse left behind.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(g_dir, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    return 0;
}
