/*
 * Fills one fixed-size record from a block of data and writes it to a file beside the data's own.
 * ParseVector hands its bytes to ParseBuffer, which looks for the marker block first and then
 * computes length and checksum over the same bytes. The record is a member, so the pointers handed
 * out show the state after the latest parse and last as long as the object. WriteBeside stores
 * whatever the record holds at that moment, so parsing comes first.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/companion.h"

#include "kel-lib-funzioni/src/checksums.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "platform/path-separators.h"

#include <cstring>
#include <new>

namespace
{
class CCompanion : public ICompanion
{
public:
    explicit CCompanion(int32_t checksumType) : record_()
    {
        std::memcpy(record_.tag, "cmp", 3);
        record_.version = 1;
        record_.checksumType = static_cast<uint16_t>(checksumType);
    }

    bool ParseVector(const std::vector<uint8_t>& data) override
    {
        // A count the record's 32-bit length cannot hold is not described at all.
        if (data.size() > UINT32_MAX)
            return false;
        return ParseBuffer(data.data(), static_cast<uint32_t>(data.size()));
    }

    bool ParseBuffer(const void* data, uint32_t count) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // A null pointer counts as empty data: the marker search makes no pass and the default
        // codes are used.
        if (bytes == nullptr)
            count = 0;
        ReadMarker(bytes, count);
        switch (record_.checksumType)
        {
        case 1: record_.length = count; break;
        // Only whole words are summed: 7 bytes give a length of 6 here and 4 for type 3.
        case 2: record_.length = count & ~1u; break;
        case 3: record_.length = count & ~3u; break;
        default: return false;
        }
        record_.checksum = ChecksumByType(bytes, record_.length, record_.checksumType);
        return true;
    }

    const SCompanionRecord* GetRecordPointer() const override { return &record_; }

    bool WriteBeside(const std::wstring& dataPath) override
    {
        // The path is kept before the write, so GetCompanionPath returns it even when the write
        // fails.
        path_ = CompanionPathFor(dataPath);
        return IFileSystem::WriteFileAsBinary(path_, &record_, sizeof record_);
    }

    const std::wstring* GetCompanionPath() const override { return path_.empty() ? nullptr : &path_; }

    const void* GetRecord(uint32_t& size) const override
    {
        size = sizeof record_;
        return &record_;
    }

private:
    void ReadMarker(const uint8_t* bytes, uint32_t count)
    {
        const uint8_t* marker = nullptr;
        // The first test keeps the unsigned subtraction from wrapping below 8 bytes; with exactly
        // 8, only offset 0 is tried.
        for (uint32_t at = 0; count >= sizeof kCompanionMarker && at <= count - sizeof kCompanionMarker; ++at)
            if (std::memcmp(bytes + at, kCompanionMarker, sizeof kCompanionMarker) == 0)
            {
                marker = bytes + at;
                break;
            }
        if (marker == nullptr)
        {
            std::memcpy(record_.deviceCodes, kCompanionDefaultCodes, sizeof kCompanionDefaultCodes);
            record_.deviceCodes[3] = 0;
            return;
        }
        // A block cut by the end of the data gives what lies inside it.
        const size_t left = count - static_cast<size_t>(marker - bytes);
        record_.markerValue = left >= 12 ? ReadLE32(marker + 8) : 0;
        size_t at = 12;
        for (uint16_t& slot : record_.deviceCodes)
        {
            // With 17 bytes left, codes are read at 12 and 14 and the lone byte at 16 is ignored.
            if (at + 2 > left)
                break;
            const uint16_t value = ReadLE16(marker + at);
            if (value == 0)
                break;
            slot = value;
            at += 2;
        }
    }

    SCompanionRecord record_;
    std::wstring path_;
};
} // namespace

// Null when the allocation fails; otherwise the caller owns the object.
ICompanion* CreateCompanion(int32_t checksumType) { return new (std::nothrow) CCompanion(checksumType); }

std::wstring CompanionPathFor(const std::wstring& dataPath)
{
    // Only the file name's dot: one in a folder name is not an extension.
    const size_t name = platform::FindLastPathSeparator(dataPath);
    // dir.v1/data becomes dir.v1/data.cmp, and dir/a.b.bin becomes dir/a.b.cmp.
    const size_t dot = dataPath.rfind(L'.');
    const bool hasExtension = dot != std::wstring::npos && (name == std::wstring::npos || dot > name);
    return (hasExtension ? dataPath.substr(0, dot) : dataPath) + L".cmp";
}
