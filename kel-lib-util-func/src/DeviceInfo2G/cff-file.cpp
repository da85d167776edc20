/*
 * Writes and reads texts of "key=value|" lines grouped in nested tagged atoms. The writer appends
 * items to one growing block; OpenAtom leaves room for a header and CloseAtom fills it in once the
 * payload's length is known, so atoms close innermost first and CloseAll comes last to hand out
 * the block. The reader borrows the caller's text and scans it anew for each key through
 * FindCffKey, without regard to atoms, then converts the value found. The free Format functions
 * write the same lines into a caller's buffer, from the same format strings as the writer.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/cff-file.h"

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "kel-lib-funzioni/src/printf-engine.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
constexpr uint8_t kAtomVersion = 97; // 'a' in the text form
constexpr const char* kIntItem = "%s=%d|\r\n";
constexpr const char* kUIntItem = "%s=%u|\r\n";
constexpr const char* kHexItem = "%s=0x%X|\r\n";
constexpr const char* kTextItem = "%s=%s|\r\n";

// The formatter takes an int for its room; a larger room is never needed for one item.
int32_t Room(uint64_t room) { return room > INT32_MAX ? INT32_MAX : static_cast<int32_t>(room); }

uint32_t FormatWhole(char* destination, size_t room, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32_t length = FormatIntoBufferV(destination, Room(room), format, args);
    va_end(args);
    // A length equal to the room leaves no place for the terminator, so it counts as cut; a cut
    // item is emptied and reported as 0 rather than left half written.
    if (length >= 0 && static_cast<uint64_t>(length) < room)
        return static_cast<uint32_t>(length);
    if (destination != nullptr && room > 0)
        destination[0] = '\0';
    return 0;
}

// The range A to z also takes in the six characters between Z and a, the underscore among them.
// FindCffKey uses this to refuse a key that is only the tail of a longer one: "MODE" does not
// match in "SUBMODE=3".
bool IsWordByte(unsigned char c) { return (c >= '0' && c <= '9') || c == '=' || (c >= 'A' && c <= 'z'); }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Leading blanks, a sign, then digits up to the first other character; wraps like the machine
// integer it ends in.
uint64_t DecimalValue(const char* text, size_t length)
{
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Negating in unsigned arithmetic is defined for each value: "-5" gives 2^64 - 5, which
    // GetTyped narrows back to -5.
    return negative ? 0 - value : value;
}

// The length of the longest start of `text` (at most `limit` bytes) that ends between two
// UTF-8 characters.
size_t WholeUtf8(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    size_t cut = limit;
    // text[cut] is the first byte left out; while it is a continuation byte, the cut would split a
    // character. For an "a" followed by a two-byte character and a limit of 2, the cut moves from
    // 2 to 1 and only "a" is kept.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}
} // namespace

// ---- item texts -----------------------------------------------------------------------------

std::string CffFloatText(float value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "+INF" : "-INF";
    const double magnitude = std::fabs(static_cast<double>(value));
    char text[32];
    if (magnitude >= 2147483648.0)
    {
        // The shortest text that reads back as the same float; well inside the reader's 30.
        const auto r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::scientific);
        return std::string(text, r.ptr);
    }
    const auto whole = static_cast<int32_t>(magnitude);
    // Decimals are cut off, not rounded, so the fraction stays below 1000000 and needs no carry
    // into the whole part: 2.75 gives 2 and 750000.
    const auto decimals = static_cast<int32_t>((magnitude - whole) * 1000000.0);
    // The sign is written apart because a whole part of 0 cannot carry it: -0.5 becomes
    // "-0.500000". Negative zero is written without one.
    FormatIntoBuffer(text, sizeof text, "%s%d.%06d", std::signbit(value) && value != 0 ? "-" : "", whole, decimals);
    return text;
}

uint32_t FormatCffInt(char* destination, size_t room, const char* key, int32_t value)
{
    return FormatWhole(destination, room, kIntItem, key, value);
}

uint32_t FormatCffUInt(char* destination, size_t room, const char* key, uint32_t value)
{
    return FormatWhole(destination, room, kUIntItem, key, value);
}

uint32_t FormatCffHex(char* destination, size_t room, const char* key, uint32_t value)
{
    return FormatWhole(destination, room, kHexItem, key, value);
}

uint32_t FormatCffString(char* destination, size_t room, const char* key, const char* value)
{
    return FormatWhole(destination, room, kTextItem, key, value);
}

uint32_t FormatCffFloat(char* destination, size_t room, const char* key, float value)
{
    return FormatWhole(destination, room, kTextItem, key, CffFloatText(value).c_str());
}

uint32_t CffHeaderRoom(size_t room) { return room >= AtomTagTxtHeaderSize() ? AtomTagTxtHeaderSize() : 0; }

// ---- writer ---------------------------------------------------------------------------------

ICffFileWriter* CreateCffFileWriter(bool binary) { return new (std::nothrow) CCffFileWriter(binary); }

// Resize reports failure only by its result, which is not looked at here; the other methods take a
// capacity of 0 as a writer without a block and write nothing.
CCffFileWriter::CCffFileWriter(bool binary) : binary_(binary) { Resize(kFirstCapacity); }

bool CCffFileWriter::Resize(uint64_t capacity)
{
    if (capacity > SIZE_MAX)
        return false;
    // The old block is kept until the new one is allocated and filled, so a failure loses nothing.
    // The capacity must not be below used_, or the copy would overrun the new block.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
    if (!block)
        return false;
    if (used_ > 0)
        std::memcpy(block.get(), buffer_.get(), static_cast<size_t>(used_));
    std::memset(block.get() + used_, 0, static_cast<size_t>(capacity - used_));
    buffer_ = std::move(block);
    capacity_ = capacity;
    return true;
}

bool CCffFileWriter::Reserve(uint64_t needed)
{
    // Doubling 0 would never reach the size needed.
    if (capacity_ == 0)
        return false;
    uint64_t capacity = capacity_;
    while (capacity - used_ < needed)
    {
        if (capacity > UINT64_MAX / 2)
            return false;
        capacity *= 2;
    }
    return capacity == capacity_ || Resize(capacity);
}

void CCffFileWriter::Grow()
{
    // Run after each write so that the next one finds room: 512 bytes used of 1024 double the
    // block to 2048. OpenAtom and WriteRaw depend on it, as they do not call Reserve. A failure is
    // ignored because the old block stays usable.
    if (capacity_ > 0 && used_ >= capacity_ / 2 && capacity_ <= UINT64_MAX / 2)
        Resize(capacity_ * 2);
}

uint32_t CCffFileWriter::WriteItem(const char* format, ...)
{
    uint32_t written = 0;
    if (capacity_ > 0 && depth_ < kMaxOpenAtoms)
    {
        va_list args;
        va_start(args, format);
        for (;;)
        {
            // Worked out anew on each pass, since Reserve may have moved the block.
            char* at = reinterpret_cast<char*>(buffer_.get() + used_);
            const uint64_t room = capacity_ - used_;
            va_list attempt;
            va_copy(attempt, args);
            const int32_t length = FormatIntoBufferV(at, Room(room), format, attempt);
            va_end(attempt);
            // The formatter leaves a cut text and its terminator behind: clear them again, so
            // that nothing but items stands in the block.
            if (length >= 0 && static_cast<uint64_t>(length) < room)
            {
                written = static_cast<uint32_t>(length);
                used_ += written;
                buffer_[used_] = 0;
                break;
            }
            std::memset(at, 0, static_cast<size_t>(std::min<uint64_t>(room, static_cast<uint64_t>(length) + 1)));
            // The key's and the value's text come with their length; a failed or oversized
            // format is given up rather than retried without end.
            if (length < 0 || !Reserve(static_cast<uint64_t>(length) + 1))
                break;
        }
        va_end(args);
    }
    Grow();
    return written;
}

uint32_t CCffFileWriter::WriteInt(const char* key, int32_t value) { return WriteItem(kIntItem, key, value); }
uint32_t CCffFileWriter::WriteUInt(const char* key, uint32_t value) { return WriteItem(kUIntItem, key, value); }
uint32_t CCffFileWriter::WriteHex(const char* key, uint32_t value) { return WriteItem(kHexItem, key, value); }
uint32_t CCffFileWriter::WriteString(const char* key, const char* value) { return WriteItem(kTextItem, key, value); }

uint32_t CCffFileWriter::WriteWString(const char* key, const std::wstring& value)
{
    const std::string text = WStringToUtf8(value);
    return WriteItem(kTextItem, key, text.c_str());
}

uint32_t CCffFileWriter::WriteFloat(const char* key, float value)
{
    const std::string text = CffFloatText(value);
    return WriteItem(kTextItem, key, text.c_str());
}

uint32_t CCffFileWriter::WriteRaw(const void* bytes, uint32_t count)
{
    uint32_t written = 0;
    // The bytes are taken whole or not at all; room is not made for them first, as WriteItem does,
    // and at least one byte must stay free after them.
    if (bytes != nullptr && count > 0 && capacity_ - used_ > count)
    {
        std::memcpy(buffer_.get() + used_, bytes, count);
        used_ += count;
        written = count;
    }
    Grow();
    return written;
}

bool CCffFileWriter::OpenAtom(const char* tag)
{
    const uint64_t header = binary_ ? AtomTagBinHeaderSize() : AtomTagTxtHeaderSize();
    bool opened = false;
    if (tag != nullptr && depth_ < kMaxOpenAtoms - 1 && capacity_ - used_ >= header + 2)
    {
        OpenAtomEntry& e = atoms_[++depth_];
        e.tag = PackTagName(tag);
        e.headerAt = used_;
        // The header's bytes are left unwritten until CloseAtom, when the payload's length is
        // known. Positions are kept as offsets because the block may move while the atom is open.
        used_ += header;
        if (!binary_)
        {
            buffer_[used_++] = '\r';
            buffer_[used_++] = '\n';
        }
        // In the text form the payload starts after the line break, so the break is not counted in
        // its length.
        e.payloadAt = used_;
        opened = true;
    }
    Grow();
    return opened;
}

uint64_t CCffFileWriter::CloseAtom()
{
    uint64_t result = 0;
    const uint64_t trailer = binary_ ? 8 : 12;
    // An inner atom lies whole inside the payload of the atom around it.
    if (depth_ >= 0 && Reserve(trailer))
    {
        const OpenAtomEntry& e = atoms_[depth_];
        const uint64_t payload = used_ - e.payloadAt;
        if (payload <= UINT32_MAX)
        {
            uint8_t* base = buffer_.get();
            const auto length = static_cast<uint32_t>(payload);
            if (binary_)
            {
                WriteBinAtomTagHeader(base + e.headerAt, e.tag, length, kAtomVersion);
                WriteBinAtomTagTrailer(base + used_, e.tag, base + e.payloadAt, length);
            }
            else
            {
                WriteTxtAtomTagHeader(base + e.headerAt, e.tag, length, kAtomVersion);
                WriteTxtAtomTagTrailer(base + used_, e.tag, base + e.payloadAt, length);
            }
            used_ += trailer;
            --depth_;
            result = used_;
        }
    }
    Grow();
    return result;
}

const uint8_t* CCffFileWriter::CloseAll(uint64_t& length)
{
    // CloseAtom gives 0 on failure and leaves the atom open, so without the second test a lasting
    // failure would loop for ever.
    while (depth_ >= 0 && CloseAtom() != 0)
    {
    }
    // This comes before the pointer is taken because it may replace the block; for the same reason
    // a later write can make the returned pointer invalid.
    Grow();
    length = used_;
    return capacity_ > 0 ? buffer_.get() : nullptr;
}

// ---- reader ---------------------------------------------------------------------------------

ICffFileReader* CreateCffFileReader(const char* text, size_t length)
{
    return new (std::nothrow) CCffFileReader(text, length);
}

bool FindCffKey(const char* text, size_t length, const char* key, size_t limit, const char*& value, size_t& valueLength)
{
    value = nullptr;
    valueLength = 0;
    if (text == nullptr || key == nullptr)
        return false;
    // A zero byte ends the text even when the caller's length goes past it, as with a buffer only
    // partly filled.
    if (const void* nul = std::memchr(text, 0, length))
        length = static_cast<size_t>(static_cast<const char*>(nul) - text);
    const size_t keyLength = std::strlen(key);
    if (keyLength >= length)
        return false;
    // The first match wins whatever atom it stands in, so a key repeated in a later atom is not
    // reached.
    for (size_t at = 0; at + keyLength < length; ++at)
    {
        if (std::memcmp(text + at, key, keyLength) != 0 || text[at + keyLength] != '=')
            continue;
        if (at > 0 && IsWordByte(static_cast<unsigned char>(text[at - 1])))
            continue;
        const char* v = text + at + keyLength + 1;
        const size_t most = std::min(limit, static_cast<size_t>(text + length - v));
        size_t n = 0;
        // A value ends at its bar, at a control byte such as the carriage return, or at the limit.
        // The cast keeps UTF-8 bytes above 127 from counting as negative and ending it early.
        while (n < most && v[n] != '|' && static_cast<unsigned char>(v[n]) >= 32)
            ++n;
        // Points into the caller's text and has no terminator, so it is only usable together with
        // valueLength.
        value = v;
        valueLength = n;
        return true;
    }
    return false;
}

void CCffFileReader::Init(const char* text, size_t length)
{
    text_ = text;
    length_ = text ? length : 0;
}

void CCffFileReader::ListAtoms(std::list<std::string>& names)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text_);
    size_t from = 0;
    for (;;)
    {
        uint32_t packed = 0;
        const uint8_t* payload = nullptr;
        size_t payloadLength = 0;
        if (FindTxtAtomTag(bytes, length_, nullptr, &packed, &payload, &payloadLength, nullptr, from) < 0)
            return;
        std::string name;
        // The tag's first character is in the lowest byte, and a zero byte ends a shorter name.
        for (int i = 0; i < 4 && (packed >> (8 * i) & 0xFF) != 0; ++i)
            name.push_back(static_cast<char>(packed >> (8 * i) & 0xFF));
        names.push_back(name);
        // On from the header, so that atoms inside this one are listed too.
        from = static_cast<size_t>(payload - bytes);
    }
}

bool CCffFileReader::GetInteger(const char* key, uint64_t& out, int hexDigits)
{
    const char* v = nullptr;
    size_t n = 0;
    if (!FindCffKey(text_, length_, key, kCffNumberLimit, v, n))
        return false;
    if (const void* x = std::memchr(v, 'x', n))
    {
        size_t i = static_cast<size_t>(static_cast<const char*>(x) - v) + 1;
        uint64_t value = 0;
        int digits = 0;
        // At most hexDigits digits are taken: with 8, "0x123456789" gives 0x12345678.
        for (; i < n && digits < hexDigits && HexDigit(v[i]) >= 0; ++i, ++digits)
            value = value << 4 | static_cast<uint64_t>(HexDigit(v[i]));
        if (digits > 0)
            out = value;
        return true;
    }
    out = DecimalValue(v, n);
    return true;
}

// A missing hexadecimal digit leaves the default, so the default is the start value.
template <typename T>
bool CCffFileReader::GetTyped(const char* key, T& out, T fallback, int hexDigits)
{
    uint64_t v = static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(fallback));
    const bool found = GetInteger(key, v, hexDigits);
    // The narrowing keeps the low bits and does not check the range, so 70000 read as an int16_t
    // becomes 70000 - 65536 = 4464.
    out = found ? static_cast<T>(v) : fallback;
    return found;
}

bool CCffFileReader::GetInt32(const char* key, int32_t& out, int32_t fallback)
{
    return GetTyped(key, out, fallback, 8);
}
bool CCffFileReader::GetUInt32(const char* key, uint32_t& out, uint32_t fallback)
{
    return GetTyped(key, out, fallback, 8);
}
bool CCffFileReader::GetInt16(const char* key, int16_t& out, int16_t fallback)
{
    return GetTyped(key, out, fallback, 8);
}
bool CCffFileReader::GetUInt16(const char* key, uint16_t& out, uint16_t fallback)
{
    return GetTyped(key, out, fallback, 8);
}
bool CCffFileReader::GetInt8(const char* key, int8_t& out, int8_t fallback) { return GetTyped(key, out, fallback, 8); }
bool CCffFileReader::GetUInt8(const char* key, uint8_t& out, uint8_t fallback)
{
    return GetTyped(key, out, fallback, 8);
}
bool CCffFileReader::GetInt64(const char* key, int64_t& out, int32_t fallback)
{
    return GetTyped(key, out, static_cast<int64_t>(fallback), 16);
}

bool CCffFileReader::GetFloat(const char* key, float& out, float fallback)
{
    const char* v = nullptr;
    size_t n = 0;
    if (!FindCffKey(text_, length_, key, kCffNumberLimit, v, n))
    {
        out = fallback;
        return false;
    }
    // The conversion of the C library, without its locale's decimal separator: leading blanks
    // and a sign, the longest number after them, 0 when there is none.
    size_t i = 0;
    while (i < n && (v[i] == ' ' || v[i] == '\t'))
        ++i;
    // std::from_chars accepts a minus but no plus, so the "+INF" that CffFloatText writes needs
    // this step.
    if (i < n && v[i] == '+')
        ++i;
    double value = 0;
    if (std::from_chars(v + i, v + n, value).ec != std::errc())
        value = 0;
    out = static_cast<float>(value);
    return true;
}

bool CCffFileReader::GetString(const char* key, std::string& out, const std::string& fallback)
{
    const char* v = nullptr;
    size_t n = 0;
    if (!FindCffKey(text_, length_, key, kCffTextLimit, v, n))
    {
        out = fallback.substr(0, kCffTextLimit);
        return false;
    }
    out.assign(v, n);
    return true;
}

bool CCffFileReader::GetWString(const char* key, std::wstring& out, const std::wstring& fallback)
{
    // A few bytes past the limit show whether the limit falls inside a character.
    const char* v = nullptr;
    size_t n = 0;
    const bool found = FindCffKey(text_, length_, key, kCffTextLimit + 3, v, n);
    const std::string text = found ? std::string(v, n) : WStringToUtf8(fallback);
    // With a three-byte character starting one byte before the limit, the extra bytes show a
    // continuation byte at the limit, and the cut goes back to before the character. The fallback
    // passes through the same cut.
    out = Utf8ToWString(text.substr(0, WholeUtf8(text, kCffTextLimit)));
    return found;
}
