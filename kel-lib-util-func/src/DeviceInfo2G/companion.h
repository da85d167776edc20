#pragma once
// The companion record: a fixed 88-byte description of a block of data (its length, a checksum of
// a chosen width, a value and the device codes the data may carry in a marker block), stored in a
// ".cmp" file beside the data's file. Little-endian, laid out as it is written.
#include <cstdint>
#include <string>
#include <vector>

struct SCompanionRecord
{
    char tag[3];     // "cmp"
    uint8_t version; // 1
    uint32_t reserved0;
    uint32_t markerValue;  // from the marker block, 0 without one
    uint32_t length;       // bytes the checksum covers
    uint16_t checksumType; // 1 byte sum, 2 sum of 16-bit words, 3 sum of 32-bit words
    uint16_t reserved1;
    uint32_t checksum;
    uint16_t deviceCodes[32];
};
static_assert(sizeof(SCompanionRecord) == 88, "the record is stored byte for byte");

// "CmpMagi" and a zero byte, then a 32-bit value and up to 32 16-bit device codes ended by 0.
constexpr char kCompanionMarker[8] = {'C', 'm', 'p', 'M', 'a', 'g', 'i', '\0'};
// The device codes of data without a marker block.
constexpr uint16_t kCompanionDefaultCodes[3] = {410, 420, 430};

class ICompanion
{
public:
    virtual ~ICompanion() = default;
    virtual bool ParseVector(const std::vector<uint8_t>& data) = 0;
    // Fills the record from the data; false (marker results kept, checksum and length not) for a
    // checksum type other than 1, 2 or 3.
    virtual bool ParseBuffer(const void* data, uint32_t count) = 0;
    virtual const SCompanionRecord* GetRecordPointer() const = 0;
    // Writes the record to the data path with its file name's extension replaced by ".cmp" (added
    // when it has none); false when the file cannot be written whole.
    virtual bool WriteBeside(const std::wstring& dataPath) = 0;
    // Null until WriteBeside has chosen a path.
    virtual const std::wstring* GetCompanionPath() const = 0;
    virtual const void* GetRecord(uint32_t& size) const = 0;
};

// The low 16 bits of `checksumType` are stored.
ICompanion* CreateCompanion(int32_t checksumType);

// The companion path of a data path: the file name's last extension replaced by ".cmp".
std::wstring CompanionPathFor(const std::wstring& dataPath);
