// The S-record firmware loader on a file as a user may have received it: the image that covers the
// file's records (both alignments), and the load into an image fixed in advance, raw and with its
// header. Byte 0 chooses the fixed image (size and base) and the load's options; the other bytes
// are the file, read as it is and once more with every record's checksum made right, so that the
// mutations reach what the loader does with a record past its check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz-support.h"
#include "kel-lib-funzioni/src/conversion-helpers.h"
#include "kel-lib-util-func/src/DeviceInfo2G/mhx-2-bin/MHX2Bin.h"

namespace
{
std::string g_dir;

int HexValue(uint8_t c)
{
    const uint8_t v = HexDigitValue(static_cast<char>(c));
    return v == 0xFF ? -1 : v;
}

// Rewrites the last byte of each record whose count and bytes are hexadecimal as the ones'
// complement of the sum of its count, address and data bytes; true when any changed.
bool RepairChecksums(std::vector<uint8_t>& text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    bool changed = false;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const size_t length = end - start;
        uint8_t* line = text.data() + start;
        if (length >= 4 && line[0] == 'S' && HexValue(line[2]) >= 0 && HexValue(line[3]) >= 0)
        {
            const size_t count = static_cast<size_t>(HexValue(line[2]) * 16 + HexValue(line[3]));
            if (count >= 1 && length >= 4 + 2 * count)
            {
                uint32_t sum = static_cast<uint32_t>(count);
                bool hex = true;
                for (size_t i = 0; i + 1 < count && hex; ++i)
                {
                    const int hi = HexValue(line[4 + 2 * i]), lo = HexValue(line[5 + 2 * i]);
                    hex = hi >= 0 && lo >= 0;
                    sum += static_cast<uint32_t>(hi * 16 + lo);
                }
                if (hex)
                {
                    const uint8_t check = static_cast<uint8_t>(~sum);
                    uint8_t* at = line + 4 + 2 * (count - 1);
                    const uint8_t hi = static_cast<uint8_t>(kDigits[check >> 4]),
                                  lo = static_cast<uint8_t>(kDigits[check & 15]);
                    changed = changed || at[0] != hi || at[1] != lo;
                    at[0] = hi;
                    at[1] = lo;
                }
            }
        }
        start = end + 1;
    }
    return changed;
}

void Load(const std::wstring& path, uint8_t options)
{
    {
        const std::unique_ptr<IMHX2Bin> loader(CreateMhx2BinForFile(path));
        uint16_t checksum = 0;
        uint32_t start = 0, end = 0;
        if (loader->GetBinBuffPtrAndLen(checksum, start, end) != nullptr && end <= start)
            std::abort();
        if (loader->GetBinBuffPtrAndLen_Generic(checksum, start, end) != nullptr && end <= start)
            std::abort();
    }
    // A fixed image of up to 1 MiB at one of a few bases.
    static const int32_t kBases[] = {0, 0x100, 0x80000, 0x00FF0000};
    const uint32_t size = 16u << (options % 17);
    const std::unique_ptr<IMHX2Bin> image(CreateMhx2BinWithImage(size, kBases[(options / 17) % 4]));
    if (image != nullptr && image->GetImagePointer() != nullptr)
        image->LoadFileMhx(path, (options & 64) != 0, (options & 128) != 0 ? -1 : 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = fuzzsupport::MakeFolder("srec");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t options = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    const std::string path = g_dir + "/firmware.s19";
    if (fuzzsupport::WriteFile(path, bytes.data(), bytes.size()))
        Load(fuzzsupport::Wide(path), options);
    if (RepairChecksums(bytes) && fuzzsupport::WriteFile(path, bytes.data(), bytes.size()))
        Load(fuzzsupport::Wide(path), options);
    std::remove(path.c_str());
    return 0;
}
