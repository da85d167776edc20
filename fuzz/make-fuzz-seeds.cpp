// The fuzzers' seed corpora:
//   <folder>/sessions  small sessions of the sample writers in several shapes: TLM sessions, PLM
//                      sessions of every version, and PLM sessions with a WLM or GPK sibling in
//                      the open target's split form (the open, parse and atom-tag targets)
//   <folder>/zlib      the same sessions compressed by the codec (the codec target)
//   <folder>/format    format texts of the kinds the program uses, each after one byte that sets
//                      the size of the fixed buffer (the formatting target)
//   make-fuzz-seeds <folder>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kel-lib-zip2/src/lz77.h"
#include "tools/plm-sample-session.h"
#include "tools/sample-session.h"

namespace
{
bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return WriteText(path, std::string(bytes.begin(), bytes.end()));
}

// The open target's split form: the sibling's kind (0 WLM, 1 GPK), the PLM part's length (u32
// little-endian), the PLM part, the sibling.
std::vector<uint8_t> SplitSeed(uint8_t kind, const std::vector<uint8_t>& plm, const std::vector<uint8_t>& sibling)
{
    std::vector<uint8_t> out{kind};
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(plm.size() >> (8 * i)));
    out.insert(out.end(), plm.begin(), plm.end());
    out.insert(out.end(), sibling.begin(), sibling.end());
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string folder = std::string(argv[1]) + "/";
    for (const char* sub : {"sessions", "zlib", "format"})
        std::filesystem::create_directories(folder + sub);
    struct Seed
    {
        const char* name;
        samplesession::SOptions options;
    };
    samplesession::SOptions base;
    base.laps = 2;
    base.lapMs = 1000;
    Seed seeds[] = {{"two-laps", base}, {"splits", base}, {"gps20", base}, {"bare", base}, {"no-laps", base}};
    seeds[1].options.splits = true;
    seeds[1].options.lapMs = 1500;
    seeds[2].options.gpsHz = 20;
    seeds[3].options.texts = false;
    seeds[3].options.idents = false;
    seeds[3].options.dateTime = false;
    seeds[3].options.gpsHz = 0;
    seeds[4].options.laps = 0;
    for (const Seed& s : seeds)
    {
        const std::string session = folder + "sessions/" + s.name + ".tlm";
        if (!testsupport::TlmSessionWriter().Raw(samplesession::Build(s.options)).Save(session))
            return 1;
        const std::string packed = folder + "zlib/" + s.name + ".tlz";
        if (ILz77::EncodeFile(std::filesystem::path(session).wstring(), std::filesystem::path(packed).wstring()) != 0)
            return 1;
    }
    plmsample::SOptions small;
    small.seconds = 4;
    small.laps = 2;
    for (uint16_t version : {100, 200, 320, 400, 450, 451, 500, 550, 600, 700})
    {
        small.version = version;
        if (!WriteBytes(folder + "sessions/plm-" + std::to_string(version) + ".plm",
                        testsupport::WritePlm(plmsample::Build(small))))
            return 1;
    }
    small.version = 700;
    const std::vector<uint8_t> plm = testsupport::WritePlm(plmsample::Build(small));
    if (!WriteBytes(folder + "sessions/plm-wlm.pair", SplitSeed(0, plm, plmsample::Wlm(small))) ||
        !WriteBytes(folder + "sessions/plm-gpk.pair", SplitSeed(1, plm, plmsample::Gpk(small))))
        return 1;
    const char* formats[] = {
        "Zero length file %s",
        "Can't alloc memory for %d/%d channel(s)",
        "%.7lf\xC2\xB0 N",
        "%-12.3s|%ls|%+08.2f|%lld|%p|%%|%5c",
        "%d %hs %.3e %ls %I64d %p %*d %Lg",
        "%#x %o %u %X %ld %lu %zd %jd %td",
        "%S %C %hc %lc %ws %wc",
        "%*.*f %-*s %.*ls",
        "%g %G %a %A %E",
    };
    for (size_t n = 0; n < std::size(formats); ++n)
    {
        const std::string capacity(1, static_cast<char>(n * 7));
        if (!WriteText(folder + "format/" + std::to_string(n), capacity + formats[n]))
            return 1;
    }
    return 0;
}
