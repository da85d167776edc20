/*
 * Turns S-record text into a byte image held by one object, working in one of two modes. An object
 * made for a file measures the image from the records and then fills it, while an object made with
 * an image has a fixed size and base into which files are loaded. Both modes send each line
 * through EachRecord, which parks it in line_ so that InterpretaSRecord can check it and
 * RecordBytes can then decode its data from that same member. Failures travel as a text in error
 * plus a line number in failedLine_, and the public entry points log them.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/mhx-2-bin/MHX2Bin.h"

#include "kel-lib-funzioni/src/checksums.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "logging/log.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

namespace
{
// Narrow literals, hence %S in the wide log formats; error may point at them for as long as it
// likes, since they live as long as the program.
constexpr const char* kBadHex = "Not valid Hex code in SRecord";
constexpr const char* kUnknownType = "Unknown S record Type";
constexpr const char* kOutsideImage = "SRecord outside the image";
constexpr const char* kBadChecksum = "SRecord checksum does not match its bytes";
constexpr const char* kTooLong = "SRecord longer than its count";

// Values of the hexadecimal digits, -1 for every other byte.
struct HexTable
{
    int8_t value[256];
    constexpr HexTable() : value()
    {
        // Every byte value gets an entry, so a lookup by unsigned char needs no range check.
        for (int c = 0; c < 256; ++c)
            value[c] = -1;
        for (int c = 0; c < 10; ++c)
            value['0' + c] = static_cast<int8_t>(c);
        for (int c = 0; c < 6; ++c)
        {
            value['A' + c] = static_cast<int8_t>(10 + c);
            value['a' + c] = static_cast<int8_t>(10 + c);
        }
    }
};
constexpr HexTable kHex;

// The byte that two hexadecimal digits write, -1 when either is not one.
int HexPair(const unsigned char* digits)
{
    const int high = kHex.value[digits[0]];
    const int low = kHex.value[digits[1]];
    // -1 has all bits set, so the OR is negative as soon as one digit is bad. For "3F" it is 3 <<
    // 4 | 15 = 63.
    return (high | low) < 0 ? -1 : high << 4 | low;
}

// The file's date as the header stores it, or false with the failure logged.
bool FileDate(const char* function, const std::wstring& path, std::tm& date)
{
    platform::fs::FileStat stat{};
    if (!IFileSystem::get_file_stat(path, stat) || IFileSystem::get_file_state(path) != 0)
    {
        LogMessage(klog::kUtilFunc, klog::kError, function, L"Cannot find file %s", path.c_str());
        return false;
    }
    if (IFileSystem::GetLastWriteTime(path, date) != 0)
    {
        LogMessage(klog::kUtilFunc, klog::kError, function, L"Cannot convert file time (%s)", path.c_str());
        return false;
    }
    return true;
}

bool ReadLines(const char* function, const std::wstring& path, std::vector<std::string>& lines)
{
    platform::fs::FileStat stat{};
    // The size is tested before any text is loaded. When the stat itself fails, the read below is
    // still tried and reports its own failure.
    if (IFileSystem::get_file_stat(path, stat) && stat.size > kMaxMhxFileBytes)
    {
        LogMessage(klog::kUtilFunc, klog::kError, function, L"SRecord file too large: %lld bytes, more than %lld (%s)",
                   static_cast<long long>(stat.size), static_cast<long long>(kMaxMhxFileBytes), path.c_str());
        return false;
    }
    if (IFileSystem::LeggiFileAsTextLines(path, lines))
        return true;
    LogMessage(klog::kUtilFunc, klog::kError, function, L"Cannot open file %s", path.c_str());
    return false;
}
} // namespace

uint8_t ToBcd(uint32_t value)
{
    value %= 100;
    // 59 becomes 5 << 4 | 9 = 0x59; 123 is first cut to 23 and gives 0x23.
    return static_cast<uint8_t>((value / 10) << 4 | (value % 10));
}

// Only the path is stored here; the file is first opened when an image is asked for.
IMHX2Bin* CreateMhx2BinForFile(const std::wstring& path) { return new (std::nothrow) CMHX2Bin(path); }

// The object is returned even when its image could not be allocated; GetImagePointer is then null
// and LoadFileMhx refuses to run.
IMHX2Bin* CreateMhx2BinWithImage(uint32_t size, int32_t base)
{
    auto* made = new (std::nothrow) CMHX2Bin(std::wstring());
    if (made != nullptr)
        made->ResetImage(size, static_cast<uint32_t>(base));
    return made;
}

// Keeps a block that is already large enough, and replaces the old one only after the new one
// exists, so a refusal leaves the image as it was. Size 0 still takes one byte, because a non-null
// image_ is what marks an object as having an image.
bool CMHX2Bin::Allocate(uint32_t size)
{
    if (image_ && allocated_ >= size)
        return true;
    // The largest image asks for 4 GiB: a refusal is an answer, not an exception.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    if (!block)
        return false;
    image_ = std::move(block);
    allocated_ = size;
    return true;
}

bool CMHX2Bin::Prepare(uint32_t size, uint32_t base)
{
    if (!Allocate(size))
        return false;
    // Addresses that no record covers keep this 0xFF, and they count in the checksum too.
    std::memset(image_.get(), 0xFF, size);
    imageSize_ = size;
    imageBase_ = base;
    return true;
}

bool CMHX2Bin::ResetImage(uint32_t size, uint32_t base)
{
    if (Prepare(size, base))
        return true;
    LogMessage(klog::kUtilFunc, klog::kError, "CMHX2Bin::ResetImage",
               L"There's not enough memory to perform conversion %u", size);
    return false;
}

template <class OnData>
bool CMHX2Bin::EachRecord(std::vector<std::string>& lines, OnData&& onData)
{
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::string& text = lines[i];
        if (text.empty())
            continue;
        // The line is lent to the interpreter, not copied.
        line_.swap(text);
        uint32_t count = 0, address = 0;
        const int kind = InterpretaSRecord(count, address);
        // Header and termination records (0, 7, 8, 9) are checked by the interpreter but never
        // reach onData. A negative kind stops the scan with error already set.
        const bool ok = kind >= 0 && (kind < 1 || kind > 3 || onData(count, address));
        // Swapped back before the result is looked at, so the caller's lines are intact after a
        // failure as well.
        line_.swap(text);
        if (!ok)
        {
            failedLine_ = i + 1;
            return false;
        }
    }
    return true;
}

bool CMHX2Bin::Hex2Dec(const char* text, int count, uint32_t& value)
{
    if (count > 8)
        LogMessage(klog::kUtilFunc, klog::kError, "CMHX2Bin::Hex2Dec", L"len = %d -->error", count);
    uint32_t v = 0;
    for (int i = 0; i < count; ++i)
    {
        const int8_t d = kHex.value[static_cast<unsigned char>(text[i])];
        if (d < 0)
            return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    // Written only after all digits were accepted; on failure the caller's value is untouched.
    value = v;
    return true;
}

// Works on line_ and moves nothing into the image. For "S1050010AABB85" the count byte is 5 and
// framing is 3 (two address bytes and the checksum), which leaves 2 data bytes at address 0x0010.
// The bytes 05+00+10+AA+BB+85 add up to 0x1FF, whose low byte is the required 0xFF.
int CMHX2Bin::InterpretaSRecord(uint32_t& count, uint32_t& address)
{
    count = 0;
    address = 0;
    // Preset so that the plain -1 returns below already carry a reason; the other failures
    // overwrite it, and success clears it.
    error = kBadHex;
    if (line_.size() < 2)
        return -1;
    const char type = line_[1];
    if (type < '0' || type > '9' || (type > '3' && type < '7'))
    {
        LogMessage(klog::kUtilFunc, klog::kError, "CMHX2Bin::InterpretaSRecord", L"%S", kUnknownType);
        error = kUnknownType;
        return -1;
    }
    const int kind = type - '0';
    const bool data = kind >= 1 && kind <= 3;
    // Address bytes: 2 for S0, S1 and S9, 3 for S2 and S8, 4 for S3 and S7; the count covers
    // them, the data bytes and the checksum.
    const int addressBytes = data ? kind + 1 : kind == 0 ? 2 : 11 - kind;
    // A total below this would make the later total - framing wrap to a huge data count.
    const auto framing = static_cast<uint32_t>(addressBytes + 1);
    uint32_t total = 0;
    // The terminator stops a digit run at the end of a short line.
    if (line_.size() < static_cast<size_t>(4 + 2 * addressBytes) || !Hex2Dec(line_.data() + 2, 2, total) ||
        !Hex2Dec(line_.data() + 4, 2 * addressBytes, address) || total < framing)
        return -1;
    // The first 4 characters are the record mark, the type and the two count digits, which the
    // count itself does not include.
    const size_t recordEnd = 4 + 2 * static_cast<size_t>(total);
    if (line_.size() < recordEnd)
        return -1;
    // Blanks may trail a record; a digit more or less than the count says is a damaged line.
    if (line_.find_first_not_of(" \t\r\v\f", recordEnd) != std::string::npos)
    {
        error = kTooLong;
        return -1;
    }
    // The checksum byte makes the low byte of the sum of count, address, data and itself 0xFF.
    const auto* text = reinterpret_cast<const unsigned char*>(line_.data() + 2);
    unsigned sum = 0;
    // Runs to total inclusive because text begins at the count byte, which belongs to the sum but
    // not to the count.
    for (uint32_t i = 0; i <= total; ++i)
    {
        const int byte = HexPair(text + 2 * i);
        if (byte < 0)
            return -1;
        sum += static_cast<unsigned>(byte);
    }
    if ((sum & 0xFF) != 0xFF)
    {
        error = kBadChecksum;
        return -1;
    }
    // Types 7 to 9 hold no image data, so their address is dropped and count stays 0.
    if (kind > 3)
    {
        address = 0;
        error = nullptr;
        return kind;
    }
    count = total - framing;
    // The end address is 32 bits too: a record may not reach 4 GiB.
    if (data && static_cast<uint64_t>(address) + count > UINT32_MAX)
        return -1;
    // The first S2 record fixes the page, and a mask once set can no longer equal 0xFFFFFFFF.
    // Address 0x123456 gives the mask 0xFF120000, which turns that address into the page start
    // 0x120000. It is set before onData runs, so the record that defines the mask is already
    // aligned by it.
    if (kind == 2 && s2PageMask_ == 0xFFFFFFFF)
        s2PageMask_ = 0xFF000000u | (address & 0x00FF0000u);
    error = nullptr;
    return kind;
}

// Needs line_ to hold a record of type 1 to 3 that InterpretaSRecord accepted, with the count it
// returned. Bytes decoded before a failure stay in the output.
bool CMHX2Bin::RecordBytes(uint32_t count, uint8_t* out)
{
    // Skips mark, type, count and address: data begins at character 8 for S1, 10 for S2 and 12 for
    // S3.
    const size_t first = static_cast<size_t>(2 * (line_[1] - '0') + 6);
    if (line_.size() < first + 2 * static_cast<size_t>(count))
    {
        error = kBadHex;
        return false;
    }
    const auto* text = reinterpret_cast<const unsigned char*>(line_.data() + first);
    for (uint32_t i = 0; i < count; ++i)
    {
        const int byte = HexPair(text + 2 * i);
        if (byte < 0)
        {
            error = kBadHex;
            return false;
        }
        out[i] = static_cast<uint8_t>(byte);
    }
    return true;
}

const uint8_t* CMHX2Bin::GetBinBuffPtrAndLen(uint16_t& checksum, uint32_t& start, uint32_t& end)
{
    return BuildImage("CMHX2Bin::GetBinBuffPtrAndLen", false, checksum, start, end);
}

const uint8_t* CMHX2Bin::GetBinBuffPtrAndLen_Generic(uint16_t& checksum, uint32_t& start, uint32_t& end)
{
    return BuildImage("CMHX2Bin::GetBinBuffPtrAndLen_Generic", true, checksum, start, end);
}

// Reads the file twice: the first pass only finds the address range, the second copies the bytes.
// The returned pointer belongs to the object.
const uint8_t* CMHX2Bin::BuildImage(const char* function, bool generic, uint16_t& checksum, uint32_t& start,
                                    uint32_t& end)
{
    checksum = 0;
    end = 0;
    start = 0xFFFFFFFF;
    std::tm date{};
    std::vector<std::string> lines;
    // A wrong call whatever the file: an object made with an image has no file to read.
    if (image_)
    {
        LogMessage(klog::kUtilFunc, klog::kError, function, L"Wrong software function call");
        return nullptr;
    }
    if (!FileDate(function, path_, date) || !ReadLines(function, path_, lines))
        return nullptr;
    const auto failed = [&] {
        LogMessage(klog::kUtilFunc, klog::kError, function, L"Exception caught %S at line %zu of %s", error,
                   failedLine_, path_.c_str());
        return nullptr;
    };
    if (!EachRecord(lines, [&](uint32_t count, uint32_t address) {
            // Cannot wrap, since InterpretaSRecord refuses a record whose end passes 32 bits.
            end = std::max(end, address + count);
            // The fixed mask clears the low 19 bits: 0x08091234 becomes 0x08080000. The generic
            // mask leaves addresses unaligned until an S2 record has been seen.
            if (address < start)
                start = address & (generic ? s2PageMask_ : 0xFFF80000u);
            return true;
        }))
        return failed();
    // Without data records start is still 0xFFFFFFFF and end 0, which ends here with null and no
    // log entry.
    if (start >= end)
        return nullptr;
    // Refused before anything is allocated.
    if (end - start > kMaxMhxImageBytes)
    {
        LogMessage(klog::kUtilFunc, klog::kError, function,
                   L"SRecord image too large: %u bytes from 0x%08X to 0x%08X, more than %u (%s)", end - start, start,
                   end, kMaxMhxImageBytes, path_.c_str());
        return nullptr;
    }
    if (!Prepare(end - start, start))
    {
        LogMessage(klog::kUtilFunc, klog::kError, function, L"There's not enough memory to perform conversion %u",
                   end - start);
        return nullptr;
    }
    if (!ReadLines(function, path_, lines))
        return nullptr;
    // The file is read again and may have changed since: every record must still fit.
    if (!EachRecord(lines, [&](uint32_t count, uint32_t address) {
            if (address < start || static_cast<uint64_t>(address - start) + count > imageSize_)
            {
                error = kOutsideImage;
                return false;
            }
            return RecordBytes(count, image_.get() + (address - start));
        }))
        return failed();
    checksum = ChecksumSum16(image_.get(), imageSize_);
    return image_.get();
}

// Does not refill the image first, so bytes from earlier loads remain wherever this file has no
// record. A load that fails midway leaves the records before the failing line in place.
bool CMHX2Bin::LoadFileMhx(const std::wstring& path, bool raw, int32_t startOffset)
{
    const char* function = "CMHX2Bin::LoadFileMhx";
    std::tm date{};
    std::vector<std::string> lines;
    if (!image_)
    {
        LogMessage(klog::kUtilFunc, klog::kError, function, L"Wrong software function call");
        return false;
    }
    if (!FileDate(function, path, date) || !ReadLines(function, path, lines))
        return false;
    uint32_t lowest = 0xFFFFFFFF;
    uint64_t highest = 0;
    const bool loaded = EachRecord(lines, [&](uint32_t count, uint32_t address) {
        // Every byte of the record inside the image, or the load fails.
        const uint32_t offset = address - imageBase_;
        if (address < imageBase_ || static_cast<uint64_t>(offset) + count > imageSize_)
        {
            error = kOutsideImage;
            return false;
        }
        if (!RecordBytes(count, image_.get() + offset))
            return false;
        lowest = std::min(lowest, address);
        highest = std::max<uint64_t>(highest, static_cast<uint64_t>(address) + count);
        return true;
    });
    if (!loaded)
    {
        LogMessage(klog::kUtilFunc, klog::kError, function, L"Exception caught: %S at line %zu of %s", error,
                   failedLine_, path.c_str());
        return false;
    }
    if (raw)
        return true;
    // The offset counts from the image base, not from the first record.
    if (startOffset != -1)
        lowest = static_cast<uint32_t>(startOffset) + imageBase_;
    // The range must consist of whole 16-bit words: an end of 0x1003 becomes 0x1004, so from
    // 0x1000 there are 2 words.
    highest += highest & 1;
    // Words inside the image only; none when the range is empty or turned round.
    uint16_t sum = 0;
    const uint64_t from = static_cast<uint32_t>(lowest - imageBase_);
    // Rounding up can step one byte past an image of odd size, hence the limit.
    const uint64_t to = std::min<uint64_t>(highest - imageBase_, imageSize_);
    // An end below the base wraps in the 64-bit subtraction above, and the second condition
    // discards it. The sum is taken before the header is copied in, so it covers the bytes as
    // loaded.
    if (from < to && highest >= imageBase_)
        sum = ChecksumSum16(image_.get() + from, static_cast<size_t>(to - from));
    uint8_t header[16] = {};
    // A file without data records gives 0 words when no offset is passed: 0 - 0xFFFFFFFF wraps to
    // 1, and half of that is 0.
    const auto words = static_cast<uint32_t>((static_cast<uint32_t>(highest) - lowest) / 2);
    // Low byte first, as for the sum below: 0x00012345 is stored as 45 23 01 00. Bytes 6 to 9 of
    // the header stay zero.
    for (int i = 0; i < 4; ++i)
        header[i] = static_cast<uint8_t>(words >> (8 * i));
    header[4] = static_cast<uint8_t>(sum);
    header[5] = static_cast<uint8_t>(sum >> 8);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions; the year is split over two
    // BCD bytes, 1999 giving 0x19 and 0x99.
    const uint32_t year = static_cast<uint32_t>(date.tm_year + 1900);
    header[10] = ToBcd(static_cast<uint32_t>(date.tm_hour));
    header[11] = ToBcd(static_cast<uint32_t>(date.tm_min));
    header[12] = ToBcd(static_cast<uint32_t>(date.tm_mday));
    header[13] = ToBcd(static_cast<uint32_t>(date.tm_mon + 1));
    header[14] = ToBcd(year / 100);
    header[15] = ToBcd(year % 100);
    // An image shorter than 16 bytes receives only the part of the header that fits.
    std::memcpy(image_.get(), header, std::min<uint32_t>(16, imageSize_));
    return true;
}
