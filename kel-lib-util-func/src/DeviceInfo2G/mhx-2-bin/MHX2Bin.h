#pragma once
// Device firmware in S-record text files turned into a binary image in memory: an image that
// covers exactly the file's data records (its start aligned down to 512 KiB, or to the page of
// the first S2 record), or an image of a size and base fixed in advance, optionally stamped with
// a 16-byte header of word count, checksum and the file's date. Failures are logged (module 11,
// level 3) and answered with null or false.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The largest image an S-record file may ask for. The devices' firmware lives in the flash of a
// microcontroller, a few MiB at most; 64 MiB holds any of them with its 512 KiB alignment and
// room to spare, while two sparse records of a hostile file cannot ask for gigabytes.
constexpr uint32_t kMaxMhxImageBytes = uint32_t(64) << 20;
// The largest S-record file read: tools write about three characters of text per image byte
// (16 data bytes on a line of 46), so the text of the largest image fits four times over.
constexpr int64_t kMaxMhxFileBytes = int64_t(4) * kMaxMhxImageBytes;

class IMHX2Bin
{
public:
    virtual ~IMHX2Bin() = default;
    // Loads the file into the prepared image; without `raw` the header is written over the first
    // 16 bytes, summing from `startOffset` (-1: from the lowest record address).
    virtual bool LoadFileMhx(const std::wstring& path, bool raw, int32_t startOffset) = 0;
    // The image of the object's file, the image's 16-bit word sum, its first address and the one
    // past its last byte; null when the file cannot be read or holds no data.
    virtual const uint8_t* GetBinBuffPtrAndLen(uint16_t& checksum, uint32_t& start, uint32_t& end) = 0;
    virtual const uint8_t* GetBinBuffPtrAndLen_Generic(uint16_t& checksum, uint32_t& start, uint32_t& end) = 0;
    virtual uint8_t* GetImagePointer() = 0;
    // `size` bytes of 0xFF at `base`; false (image unchanged) when they cannot be allocated.
    virtual bool ResetImage(uint32_t size, uint32_t base) = 0;
};

// Null when the object cannot be allocated.
IMHX2Bin* CreateMhx2BinForFile(const std::wstring& path);
IMHX2Bin* CreateMhx2BinWithImage(uint32_t size, int32_t base);

// The value modulo 100 as two BCD digits.
uint8_t ToBcd(uint32_t value);

class CMHX2Bin : public IMHX2Bin
{
public:
    explicit CMHX2Bin(const std::wstring& path) : path_(path) {}
    CMHX2Bin(const CMHX2Bin&) = delete;
    CMHX2Bin& operator=(const CMHX2Bin&) = delete;

    bool LoadFileMhx(const std::wstring& path, bool raw, int32_t startOffset) override;
    const uint8_t* GetBinBuffPtrAndLen(uint16_t& checksum, uint32_t& start, uint32_t& end) override;
    const uint8_t* GetBinBuffPtrAndLen_Generic(uint16_t& checksum, uint32_t& start, uint32_t& end) override;
    uint8_t* GetImagePointer() override { return image_.get(); }
    bool ResetImage(uint32_t size, uint32_t base) override;

    uint32_t ImageSize() const { return imageSize_; }
    uint32_t ImageBase() const { return imageBase_; }
    uint32_t S2PageMask() const { return s2PageMask_; }

    // `count` hexadecimal characters; false on any other character. More than 8 is logged and
    // still converted (the value wraps).
    bool Hex2Dec(const char* text, int count, uint32_t& value);
    // Interprets `line`: the record type (0 to 9), its data-byte count and address; -1 with the
    // failure in `error` for a bad digit, a short line, a count too small for its address and
    // checksum, characters past the record's end other than blanks, a checksum that disagrees
    // with the record's bytes, an address range past 4 GiB or an unknown type.
    int InterpretaSRecord(uint32_t& count, uint32_t& address);
    // The record's data bytes into `out`; false on a bad digit or a short line.
    bool RecordBytes(uint32_t count, uint8_t* out);

    // Set by a failed InterpretaSRecord or RecordBytes.
    const char* error = nullptr;

private:
    const uint8_t* BuildImage(const char* function, bool generic, uint16_t& checksum, uint32_t& start, uint32_t& end);
    bool Allocate(uint32_t size);
    bool Prepare(uint32_t size, uint32_t base);
    // Each data record (types 1 to 3) of the lines to `onData` (count, address); false with
    // `error` and `failedLine_` set at the first line that fails or that `onData` refuses.
    template <class OnData>
    bool EachRecord(std::vector<std::string>& lines, OnData&& onData);

    std::wstring path_;
    std::string line_;
    std::unique_ptr<uint8_t[]> image_;
    uint32_t imageSize_ = 0;
    uint32_t imageBase_ = 0;
    uint32_t s2PageMask_ = 0xFFFFFFFF;
    uint32_t allocated_ = 0;
    // Counted from 1.
    size_t failedLine_ = 0;
};
