// Writes the sample sessions of the demo: <stem>.tlm and the same session compressed as
// <stem>.tlz beside it (opening the compressed one then expands it into the open's work folder,
// since <stem>.tlm exists), and the PLM session <stem>-plm.plm with its raw GPS log
// <stem>-plm.wlm.
//   make-sample-session <output folder> [stem]
#include <cstdio>
#include <string>

#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-zip2/src/lz77.h"
#include "tools/plm-sample-session.h"
#include "tools/sample-session.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <output folder> [stem]\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '/')
        folder.push_back('/');
    const std::string stem = argc > 2 ? argv[2] : "sample";
    const std::string plain = folder + stem + ".tlm";
    const std::string compressed = folder + stem + ".tlz";
    samplesession::SOptions options;
    options.splits = true;
    if (!testsupport::TlmSessionWriter().Raw(samplesession::Build(options)).Save(plain))
    {
        std::fprintf(stderr, "cannot write %s\n", plain.c_str());
        return 1;
    }
    if (ILz77::EncodeFile(Utf8ToWString(plain), Utf8ToWString(compressed)) != 0)
    {
        std::fprintf(stderr, "cannot write %s\n", compressed.c_str());
        return 1;
    }
    const std::string plm = folder + stem + "-plm.plm";
    const std::string wlm = folder + stem + "-plm.wlm";
    for (const auto& [path, bytes] :
         {std::pair{plm, testsupport::WritePlm(plmsample::Build())}, std::pair{wlm, plmsample::Wlm()}})
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        const bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f == nullptr || std::fclose(f) != 0 || !ok)
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("%s\n%s\n%s\n%s\n", plain.c_str(), compressed.c_str(), plm.c_str(), wlm.c_str());
    return 0;
}
