// Text atom tags: decimal length and checksum, one tag per line group.
#include <cstring>
#include <new>

#include "kel-lib-atom-tag/src/atom-tag-detail.h"
#include "kel-lib-atom-tag/src/iAtomTagEnc.h"

using namespace atomtag_detail;

namespace
{
// Writes and reads tags whose length and checksum are decimal digits: an 18-byte header, then CR
// LF and the payload, then a 12-byte trailer. Encode appends a whole tag to a vector, while the
// WriteTxt functions fill just a header or a trailer in memory the caller provides. NextTag
// accepts a tag only if its length, repeated name and checksum agree, and DecodeAll repeats it
// from each returned offset. FindTxtAtomTag works differently: it locates a tag by its name bytes
// and consults neither number. Results of both searches point into the caller's buffer, which must
// outlive them.
constexpr size_t kTxtHeader = 18;
constexpr size_t kTxtTrailer = 12;
constexpr size_t kTxtFrame = kTxtHeader + kTxtTrailer;

// Right-aligned decimal digits of v in dst[0..width), padded with '0'.
void PutDigits(uint8_t* dst, size_t width, uint64_t v)
{
    // Filling from the right pads short values, so 42 in width 6 gives "000042"; a value too long
    // for the field would lose its leading digits.
    for (size_t i = width; i-- > 0;)
    {
        dst[i] = static_cast<uint8_t>('0' + v % 10);
        v /= 10;
    }
}

// First occurrence of `pat` (m bytes) in [from, end); null when none. Zero bytes are data.
const uint8_t* Find(const uint8_t* from, const uint8_t* end, const uint8_t* pat, size_t m)
{
    if (m == 0 || from >= end || static_cast<size_t>(end - from) < m)
        return nullptr;
    // The last position where the whole pattern still fits. The size test above keeps this
    // subtraction inside the range.
    const uint8_t* last = end - m;
    while (from <= last)
    {
        const void* p = std::memchr(from, pat[0], static_cast<size_t>(last - from) + 1);
        if (p == nullptr)
            return nullptr;
        const uint8_t* c = static_cast<const uint8_t*>(p);
        if (std::memcmp(c, pat, m) == 0)
            return c;
        from = c + 1;
    }
    return nullptr;
}
} // namespace

int WriteTxtAtomTagHeader(uint8_t* destination, uint32_t packedName, uint32_t length, uint8_t version)
{
    if (destination == nullptr)
        return -1;
    destination[0] = kOpen;
    destination[1] = kMagic;
    WriteLE32(destination + 2, packedName);
    // Ten digits hold every 32-bit value. The length is written as given, so for NextTag it must
    // already count the CR LF: a 5-byte payload needs 7, written "0000000007".
    PutDigits(destination + 6, 10, length);
    destination[16] = version;
    destination[17] = kClose;
    return static_cast<int>(kTxtHeader);
}

int WriteTxtAtomTagHeader(uint8_t* destination, const char* name, uint32_t length, uint8_t version)
{
    return WriteTxtAtomTagHeader(destination, PackTagName(name), length, version);
}

int WriteTxtAtomTagTrailer(uint8_t* destination, uint32_t packedName, const uint8_t* counted, size_t count)
{
    if (destination == nullptr)
        return -1;
    destination[0] = kOpen;
    WriteLE32(destination + 1, packedName);
    // `counted` must span everything between header and trailer, CR LF included, because NextTag
    // sums exactly those bytes.
    PutDigits(destination + 5, 6, AtomTagChecksum(counted, count));
    destination[11] = kClose;
    return static_cast<int>(kTxtTrailer);
}

int WriteTxtAtomTagTrailer(uint8_t* destination, const char* name, const uint8_t* counted, size_t count)
{
    return WriteTxtAtomTagTrailer(destination, PackTagName(name), counted, count);
}

// Reads the length of a text header (kind 1) or the checksum of a text trailer (kind 0), and
// returns the index where reading stopped. A null text gives the value 0 and the index 6.
int ParseTxtAtomTagNumber(uint32_t* value, const uint8_t* text, int kind)
{
    uint32_t v = 0;
    // Header digits start at index 6. Trailer digits start at 5, but a 16-bit checksum has at most
    // five digits, so the skipped first of the six is '0'.
    int i = 6;
    if (text != nullptr)
    {
        // Kind 1 stops by index 16 and looks one byte ahead for '>', which leaves the version byte
        // unread and returns its index. Kind 0 tests the current byte and normally stops at the
        // '>' at index 11.
        const int limit = kind * 4 + 12;
        // The digits are not checked: a damaged field gives a wrong number, which the fit and
        // checksum tests then reject.
        while (i < limit && text[kind + i] != kClose)
        {
            v = v * 10 + static_cast<uint32_t>(text[i] - '0');
            ++i;
        }
    }
    if (value != nullptr)
        *value = v;
    return i;
}

void ParseTxtAtomTagHeader(uint8_t* binaryHeader, const uint8_t* textHeader)
{
    if (binaryHeader == nullptr || textHeader == nullptr)
        return;
    // This brings over '<', 'h' and the name. The text digits copied into bytes 6 to 11 are all
    // overwritten below by the binary length, version and '>'.
    std::memcpy(binaryHeader, textHeader, kHeader);
    uint32_t length = 0;
    const int stop = ParseTxtAtomTagNumber(&length, textHeader, 1);
    WriteLE32(binaryHeader + 6, length);
    binaryHeader[10] = static_cast<uint8_t>(textHeader[stop] - '0');
    binaryHeader[11] = kClose;
}

void ParseTxtAtomTagTrailer(uint8_t* binaryTrailer, const uint8_t* textTrailer)
{
    if (binaryTrailer == nullptr || textTrailer == nullptr)
        return;
    // Only '<' and the name survive from this copy; the checksum and '>' replace bytes 5 to 7.
    std::memcpy(binaryTrailer, textTrailer, kTrailer);
    uint32_t sum = 0;
    ParseTxtAtomTagNumber(&sum, textTrailer, 0);
    WriteLE16(binaryTrailer + 5, static_cast<uint16_t>(sum));
    binaryTrailer[7] = kClose;
}

int64_t FindTxtAtomTag(const uint8_t* buffer, size_t length, const char* name, uint32_t* packedName,
                       const uint8_t** counted, size_t* countedLength, uint8_t* version, size_t start)
{
    // Outputs are reset before the first return, so a failed search leaves no values from an
    // earlier call.
    if (packedName != nullptr)
        *packedName = 0;
    if (counted != nullptr)
        *counted = nullptr;
    if (countedLength != nullptr)
        *countedLength = 0;
    if (version != nullptr)
        *version = 0;
    if (buffer == nullptr || length < kTxtHeader)
        return -1;

    uint8_t want[4] = {0, 0, 0, 0};
    const bool anyName = name == nullptr || name[0] == 0;
    if (!anyName)
        WriteLE32(want, PackTagName(name));

    // A candidate header is read whole (18 bytes), so it must lie inside the buffer.
    static const uint8_t kStart[2] = {kOpen, kMagic};
    const uint8_t* const end = buffer + length;
    const uint8_t* from = buffer + (start < length ? start : length);
    const uint8_t* h = nullptr;
    for (;;)
    {
        // Shortening the range by 16 bytes makes a two-byte match imply that all 18 header bytes
        // are readable, including c[17].
        const uint8_t* c = Find(from, end - (kTxtHeader - 2), kStart, 2);
        if (c == nullptr)
            return -1;
        if (c[17] == kClose && (anyName || std::memcmp(c + 2, want, 4) == 0))
        {
            h = c;
            break;
        }
        // A rejected candidate is skipped whole, so a "<h" within its 18 bytes is not tried.
        from = c + kTxtHeader;
        if (from >= end)
            return -1;
    }

    // The trailer is recognised by '<' and the name bytes up to their first NUL, as they stand in
    // the header found, so this also works when any name was accepted.
    uint8_t pattern[5] = {kOpen, 0, 0, 0, 0};
    size_t m = 1;
    while (m < 5 && h[m + 1] != 0)
    {
        pattern[m] = h[m + 1];
        ++m;
    }
    // The first match decides: if it has no room for 12 bytes or no '>' at its end, the search
    // fails and does not look for a later one.
    const uint8_t* t = Find(h + kTxtHeader, end, pattern, m);
    if (t == nullptr || static_cast<size_t>(end - t) < kTxtTrailer || t[11] != kClose)
        return -1;

    if (packedName != nullptr)
        *packedName = ReadLE32(h + 2);
    if (counted != nullptr)
        *counted = h + kTxtHeader;
    if (countedLength != nullptr)
        *countedLength = static_cast<size_t>(t - (h + kTxtHeader));
    if (version != nullptr)
        *version = static_cast<uint8_t>(h[16] - 'a');
    // The offset is counted from `buffer`, not from `start`, and lies just past the trailer,
    // before any CR LF that follows it.
    return static_cast<int64_t>((t - buffer) + kTxtTrailer);
}

IAtomTagEncoderTxt* IAtomTagEncoderTxt::createMe() { return new (std::nothrow) CAtomTagEncoderTxt(); }

CAtomTagEncoderTxt::CAtomTagEncoderTxt() : header_(kTxtHeader, '\0'), trailer_(kTxtTrailer, '\0') {}

// Appends one tag to `out` and leaves `out` unchanged when the payload is too long. The header and
// trailer are built in members, so one encoder must not run two calls at once.
bool CAtomTagEncoderTxt::Encode(std::vector<uint8_t>& out, const char* name, const std::vector<uint8_t>& payload,
                                uint8_t version)
{
    // The counted part (CR LF and payload) must fit the 32-bit length of the binary form.
    if (payload.size() > UINT32_MAX - 2)
        return false;
    const size_t counted = payload.size() + 2;
    const uint32_t code = PackTagName(name);
    uint8_t nameBytes[4];
    WriteLE32(nameBytes, code);
    // Zero bytes of the name become spaces, and header and trailer share the result because
    // NextTag compares all four bytes.
    for (uint8_t& b : nameBytes)
        if (b == 0)
            b = ' ';

    header_[0] = static_cast<char>(kOpen);
    header_[1] = static_cast<char>(kMagic);
    std::memcpy(&header_[2], nameBytes, 4);
    PutDigits(reinterpret_cast<uint8_t*>(&header_[6]), 10, counted);
    header_[16] = static_cast<char>(version);
    header_[17] = static_cast<char>(kClose);

    static const uint8_t kCrLf[2] = {0x0D, 0x0A};
    // CR and LF are added by hand, which relies on the checksum being a byte sum modulo 65536:
    // 65530 + 13 + 10 wraps to 17, written "000017".
    const uint32_t sum = (AtomTagChecksum(payload.data(), payload.size()) + 0x0D + 0x0A) & 0xFFFF;
    trailer_[0] = static_cast<char>(kOpen);
    std::memcpy(&trailer_[1], nameBytes, 4);
    PutDigits(reinterpret_cast<uint8_t*>(&trailer_[5]), 6, sum);
    trailer_[11] = static_cast<char>(kClose);

    // A non-empty payload that is `out` itself must be copied before the resize, which changes its
    // size and may move its bytes.
    const bool aliased = !out.empty() && !payload.empty() && &payload == &out;
    const std::vector<uint8_t> copy = aliased ? payload : std::vector<uint8_t>();
    const std::vector<uint8_t>& src = aliased ? copy : payload;

    const size_t s = out.size();
    // A 5-byte payload adds 39 bytes: 7 counted, 30 of frame and the closing CR LF, which neither
    // the length nor the checksum covers.
    out.resize(s + counted + kTxtFrame + 2);
    uint8_t* p = out.data() + s;
    std::memcpy(p, header_.data(), kTxtHeader);
    p += kTxtHeader;
    std::memcpy(p, kCrLf, 2);
    p += 2;
    if (!src.empty())
        std::memcpy(p, src.data(), src.size());
    p += src.size();
    std::memcpy(p, trailer_.data(), kTxtTrailer);
    p += kTxtTrailer;
    std::memcpy(p, kCrLf, 2);
    return true;
}

IAtomTagDecoderTxt* IAtomTagDecoderTxt::createMe() { return new (std::nothrow) CAtomTagDecoderTxt(); }

// Returns the offset just past the next valid tag at or after `start`, or 0 when there is none.
// `info` is written only on success.
size_t CAtomTagDecoderTxt::NextTag(const uint8_t* buffer, size_t length, SAtomTagInfo& info, size_t start)
{
    if (buffer == nullptr || length <= kTxtFrame)
        return 0;
    const size_t limit = length - kTxtFrame; // offsets strictly below
    size_t a = start;
    while (a < limit)
    {
        const void* p = std::memchr(buffer + a, kOpen, limit - a);
        if (p == nullptr)
            return 0;
        a = static_cast<size_t>(static_cast<const uint8_t*>(p) - buffer);
        const uint8_t* h = buffer + a;
        if (h[1] == kMagic)
        {
            uint8_t bin[kHeader];
            ParseTxtAtomTagHeader(bin, h);
            const uint32_t len = ReadLE32(bin + 6);
            // A length below 2 could not hold the CR LF and would make payloadLength wrap. The
            // 64-bit sum cannot overflow, and the fit test must come before the trailer is read.
            if (len >= 2 && static_cast<uint64_t>(len) + kTxtFrame <= length - a)
            {
                const uint8_t* t = h + kTxtHeader + len;
                uint32_t sum = 0;
                ParseTxtAtomTagNumber(&sum, t, 0);
                if (t[0] == kOpen && std::memcmp(t + 1, h + 2, 4) == 0 && AtomTagChecksum(h + kTxtHeader, len) == sum)
                {
                    info.name.clear();
                    for (int i = 2; i < 6 && h[i] != 0; ++i)
                        info.name.push_back(static_cast<char>(h[i]));
                    info.start = h;
                    info.payload = h + kTxtHeader + 2;
                    info.payloadLength = len - 2;
                    info.totalLength = static_cast<uint64_t>(len) + kTxtFrame;
                    info.version = bin[10];
                    return a + len + kTxtFrame;
                }
            }
        }
        // After a failed candidate the scan moves on by one byte, so an intact tag inside a
        // damaged one is still found.
        ++a;
    }
    return 0;
}

void CAtomTagDecoderTxt::DecodeAll(const uint8_t* buffer, size_t length, std::vector<SAtomTagInfo>& tags)
{
    size_t a = 0;
    for (;;)
    {
        SAtomTagInfo info;
        const size_t next = NextTag(buffer, length, info, a);
        if (next == 0)
            return;
        tags.push_back(info);
        // Each offset is larger than the last, so the loop ends. Tags are added after those
        // already in the vector.
        a = next;
    }
}
