// The fuzzers' seed corpora:
//   <folder>/sessions  small sessions of the sample writers in several shapes: TLM sessions, PLM
//                      sessions of every version, version-500 sessions carrying a generated logger
//                      memory image (old and new layout, a frame with a wrong sum, a lap group
//                      cut at the decoder's window end), a chunked session with a second header
//                      of another version, and PLM sessions with a WLM or GPK
//                      sibling in the open target's split form (the open, parse and atom-tag
//                      targets)
//   <folder>/zlib      the same sessions compressed by the codec (the codec target)
//   <folder>/format    format texts of the kinds the program uses, each after one byte that sets
//                      the size of the fixed buffer (the formatting target)
//   <folder>/track-formats, track-files, track-loaders, device-files, srec, zip, app-files
//                      files of the components' writers, each after the byte that picks its
//                      reader (component-seeds.h)
//   make-fuzz-seeds <folder>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/component-seeds.h"
#include "kel-lib-zip2/src/lz77.h"
#include "tests/support/plm/plm-memory-image.h"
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
// Version-500 sessions whose samples are decoded from the memory image they carry.
bool WriteVersion500Seeds(const std::string& folder)
{
    using testsupport::MemoryDataWriter;
    using testsupport::MemoryImageSpec;
    MemoryImageSpec spec;
    spec.channels.resize(3);
    spec.channels[0].number = 0;
    spec.channels[1].number = 3;
    spec.channels[2].number = 5;
    spec.channels[2].rateCode = 10; // no record
    spec.sequence = {0, 24, 3, 250};
    auto write = [&](const char* name, const MemoryImageSpec& s, const MemoryDataWriter& data) {
        const std::vector<testsupport::PlmLapSpec> laps = {{1000, 0, 1, 1}, {750, 0, 2, 1}};
        return WriteBytes(folder + "sessions/" + name, testsupport::WritePlm(Version500Session(s, data, laps)));
    };

    MemoryImageSpec old = spec;
    old.firmware = {0, 1, 2, 0};
    old.oldLapTimes = {1000, 4000};
    MemoryDataWriter oldData(old);
    oldData.Frames(4);
    oldData.Frame({7, 8}, true);
    oldData.LapEnd(1);
    oldData.Skip();
    oldData.Frames(3, 40);
    oldData.Erased(3);
    oldData.LapEnd(3);
    oldData.Frames(2);

    MemoryDataWriter newData(spec);
    newData.Frames(5);
    newData.LapGroup(1, 1, 2000, 0, 2);
    newData.Frame({9, 0xFFFF});
    newData.LapGroup(14, 1, 500, 0, 1, 2); // a split time
    newData.Frame({5, 6}, true);
    newData.Frames(3, 70);

    // Three-word frames up to 4 bytes before the first MiB ends: the lap group's third word
    // opens the next window.
    MemoryDataWriter cutData(spec);
    while (cutData.Size() + 6 <= 0x100000)
        cutData.Frame({0x0101, 0x0202});
    cutData.LapGroup(1, 1, 174761250, 0, 4);
    cutData.Frames(2);
    return write("plm-500-old.plm", old, oldData) && write("plm-500-new.plm", spec, newData) &&
           write("plm-500-cut.plm", spec, cutData);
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
    if (!WriteVersion500Seeds(folder))
        return 1;
    small.version = 700;
    // A chunked session whose header in the first chunk names the oldest layout, its sums sound.
    testsupport::PlmImage second = testsupport::LayoutPlm(plmsample::Build(small));
    testsupport::PlmPut16(second.header, 2, 100);
    if (!WriteBytes(folder + "sessions/plm-700-second-header.plm", testsupport::SerializePlm(second)))
        return 1;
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
    return WriteComponentSeeds(folder) ? 0 : 1;
}
