// The fuzzer's seed corpus: small sessions of the sample writer in several shapes.
//   make-fuzz-seeds <folder>
#include <string>

#include "tools/sample-session.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string folder = std::string(argv[1]) + "/";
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
        if (!testsupport::TlmSessionWriter().Raw(samplesession::Build(s.options)).Save(folder + s.name + ".tlm"))
            return 1;
    return 0;
}
