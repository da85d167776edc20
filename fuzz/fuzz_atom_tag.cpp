// The atom-tag walk over arbitrary bytes: every tag the walker reports must lie inside the
// buffer, and a hook that skips one byte at a time must bring the walk to its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"

namespace
{
class CCheckingHelper : public IExternalHelper
{
public:
    CCheckingHelper(const uint8_t* data, size_t size) : begin_(data), end_(data + size) {}

    bool FoundTag(const SAtomTagInfo& tag) override
    {
        if (tag.start < begin_ || tag.totalLength > static_cast<uint64_t>(end_ - tag.start))
            std::abort();
        if (tag.payloadLength > 0 && (tag.payload < begin_ || tag.payloadLength > end_ - tag.payload))
            std::abort();
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < tag.payloadLength; ++i)
            sum = static_cast<uint8_t>(sum + tag.payload[i]);
        return true;
    }
    int64_t ParseDataRecords(const uint8_t*, size_t length, size_t offset) override
    {
        if (offset >= length)
            std::abort();
        return 1;
    }

private:
    const uint8_t* begin_;
    const uint8_t* end_;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly `size` bytes, so that a read past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    CCheckingHelper helper(bytes.data(), bytes.size());
    WalkAtomTags(bytes.data(), bytes.size(), &helper);
    std::vector<SAtomTagInfo> tags;
    DecodeAtomTags(bytes.data(), bytes.size(), tags);
    return 0;
}
