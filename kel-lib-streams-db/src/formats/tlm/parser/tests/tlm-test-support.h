#pragma once
// Helpers of the TLM parser tests: a session written by the fixture writer into a temporary
// folder and parsed there, and scoped switches of the process-wide converter options.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "kel-lib-streams-db/src/formats/ILmChannel.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"
#include "tests/support/temp-dir.h"
#include "tests/support/tlm/tlm-session-writer.h"

namespace tlmtest
{
// A session file and the parser over it, in a folder of its own.
struct ParsedSession
{
    testsupport::TempDir dir;
    std::unique_ptr<CParserKel_2Gv4> parser;
    SParseResult result;

    std::wstring FilePath() const { return dir.wstr() + L"session.tlm"; }
    std::wstring WorkFolder() const { return dir.wstr() + L"work"; }

    // Writes the bytes and builds the parser (not parsed yet).
    void Load(const testsupport::TlmBytes& bytes, IGestInfoWIP* progress = nullptr)
    {
        std::filesystem::create_directories(dir.path() / "work");
        dir.Write("session.tlm", std::string(bytes.begin(), bytes.end()));
        parser = std::make_unique<CParserKel_2Gv4>(progress, WorkFolder(), FilePath());
    }
    SParseResult& Parse(const testsupport::TlmBytes& bytes, IGestInfoWIP* progress = nullptr)
    {
        Load(bytes, progress);
        result = parser->ParsaFile();
        return result;
    }

    // Runs the walk alone, so that the working maps (converter objects, channel sets, piece
    // collections) can be looked at; false when the walk was stopped.
    bool Walk(const testsupport::TlmBytes& bytes)
    {
        Load(bytes);
        return WalkAtomTags(parser->GetFileStart(), static_cast<size_t>(parser->GetFileSize()), parser.get());
    }
    // After Walk: the converter object of a channel id.
    CCanaleTLM* Converter(uint16_t id) const { return parser->FindChannelConverter(id); }

    // The parsed channel of that name, or null.
    ILmChannel* Channel(const std::string& name) const
    {
        for (ILmChannel* c : parser->GetChannels())
            if (c != nullptr && c->GetName() == name)
                return c;
        return nullptr;
    }
    std::vector<std::string> ChannelNames() const
    {
        std::vector<std::string> names;
        for (ILmChannel* c : parser->GetChannels())
            if (c != nullptr)
                names.push_back(c->GetName());
        return names;
    }
};

// Every sample of a channel as {time us, value}.
inline std::vector<std::pair<uint64_t, double>> Samples(ILmChannel* channel)
{
    std::vector<std::pair<uint64_t, double>> out;
    if (channel == nullptr)
        return out;
    const int32_t n = static_cast<int32_t>(channel->GetNumSamples());
    std::vector<double> times(n), values(n);
    if (n == 0 || channel->GetSamples(times.data(), values.data(), n) != n)
        return out;
    for (int32_t i = 0; i < n; ++i)
        out.emplace_back(static_cast<uint64_t>(std::llround(times[i] * 1e6)), values[i]);
    return out;
}

// Sets converter switches for one scope and restores them after.
class ScopedOptions
{
public:
    ScopedOptions() : saved_(*GetConverterOptions()) {}
    ~ScopedOptions()
    {
        ConverterOptions* o = GetConverterOptions();
        o->statMisure = saved_.statMisure;
        o->statLap = saved_.statLap;
        o->statGps = saved_.statGps;
        o->gpsSamples = saved_.gpsSamples;
        o->gpsSamplesFull = saved_.gpsSamplesFull;
        o->statsWhenSamples = saved_.statsWhenSamples;
        o->filterSamples = saved_.filterSamples;
    }
    ConverterOptions* operator->() { return GetConverterOptions(); }

private:
    struct Saved
    {
        explicit Saved(const ConverterOptions& o)
            : statMisure(o.statMisure), statLap(o.statLap), statGps(o.statGps), gpsSamples(o.gpsSamples),
              gpsSamplesFull(o.gpsSamplesFull), statsWhenSamples(o.statsWhenSamples), filterSamples(o.filterSamples)
        {
        }
        bool statMisure, statLap, statGps, gpsSamples, gpsSamplesFull, statsWhenSamples, filterSamples;
    } saved_;
};

// Measure codes used by the tests: a plain number (no unit scaling), and the coordinates.
constexpr uint32_t kNumberCode = testsupport::TlmMeasureCode(11, 0, 0);
constexpr uint32_t kLatitudeCode = 756231;
constexpr uint32_t kPacketLapV3 = testsupport::TlmMeasureCode(26, 1, 3);
constexpr uint32_t kPacketLapV2 = testsupport::TlmMeasureCode(26, 1, 2);
constexpr uint32_t kPacketGps = testsupport::TlmMeasureCode(26, 3, 0);
constexpr uint32_t kPacketBestTime = testsupport::TlmMeasureCode(26, 10, 0);
} // namespace tlmtest
