// The zlib codec in memory: each input is expanded as a stream (a failure must leave no partial
// output and give one of the codec's results), and compressed and expanded again, which must give
// the input back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kel-lib-zip2/src/lz77.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly `size` bytes, so that a read past the end is caught.
    const std::vector<uint8_t> input(data, data + size);
    std::vector<uint8_t> out;
    switch (ILz77::Decode(input.data(), input.size(), out))
    {
    case ILz77::kOk: break;
    case ILz77::kDataError:
    case ILz77::kTruncated:
        if (!out.empty())
            std::abort();
        break;
    default: std::abort(); // memory is bounded here, and no file is involved
    }

    std::vector<uint8_t> packed;
    if (ILz77::Encode(input.data(), input.size(), packed) != ILz77::kOk)
        std::abort();
    if (ILz77::Decode(packed.data(), packed.size(), out) != ILz77::kOk || out != input)
        std::abort();
    return 0;
}
