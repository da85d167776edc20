// Binary atom-tag decoders and the header and trailer writers.
#include <cstring>
#include <new>

#include "kel-lib-atom-tag/src/atom-tag-detail.h"
#include "kel-lib-atom-tag/src/iAtomTagEnc.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace atomtag_detail;

namespace
{
// Name tests of the scanners. Each is given the 4 name bytes of a header or a trailer.
struct AnyName
{
    // No header is turned down by name here, so a candidate with any name goes on to the fit test
    // and the trailer decides.
    bool Header(const uint8_t*) const { return true; }
    bool Trailer(const uint8_t* header, const uint8_t* trailer) const
    {
        // The name starts at offset 2 in a header, after two mark bytes, but at offset 1 in a
        // trailer, after one.
        return NameBytesMatch(header + 2, trailer + 1);
    }
};

struct TextName
{
    // Borrowed, not copied: the text must stay alive for as long as the scan runs.
    const char* text;
    bool Header(const uint8_t* h) const { return NameMatchesText(h + 2, text); }
    bool Trailer(const uint8_t*, const uint8_t* t) const { return NameMatchesText(t + 1, text); }
};

// Compares the name as one 32-bit number, so all 4 bytes count, the NUL padding of a short name
// included.
struct CodeName
{
    uint32_t code;
    bool Header(const uint8_t* h) const { return ReadLE32(h + 2) == code; }
    bool Trailer(const uint8_t*, const uint8_t* t) const { return ReadLE32(t + 1) == code; }
};

// The header name is one of the list, and so is the trailer name (not compared with the header).
struct ListName
{
    // A reference, so the packed list must outlive the scan. The callers hold it in a local
    // variable for that reason.
    const std::vector<uint32_t>& codes;
    bool In(uint32_t v) const
    {
        // An empty list matches no tag at all.
        for (uint32_t c : codes)
            if (c == v)
                return true;
        return false;
    }
    bool Header(const uint8_t* h) const { return In(ReadLE32(h + 2)); }
    bool Trailer(const uint8_t*, const uint8_t* t) const { return In(ReadLE32(t + 1)); }
};

// A listed name as its first 4 bytes, NUL padded.
std::vector<uint32_t> PackNames(const std::vector<std::string>& names)
{
    std::vector<uint32_t> codes;
    codes.reserve(names.size());
    for (const std::string& s : names)
    {
        uint8_t b[4] = {0, 0, 0, 0};
        // Copies at most 4 bytes, so longer names that share their first 4 bytes become the same
        // code. "AB" gives the bytes 41 42 00 00, read as 0x00004241.
        std::memcpy(b, s.data(), s.size() < 4 ? s.size() : 4);
        codes.push_back(ReadLE32(b));
    }
    return codes;
}

// Validity of a tag at offset a (the caller guarantees a + 20 <= n): header and name, fit,
// trailer and name, checksum when asked. The fit test is made in 64 bits, so no length field
// can make the trailer lie outside the buffer.
template <class Names>
inline bool TagAt(const uint8_t* buf, size_t n, size_t a, const Names& names, bool verify, uint32_t& length)
{
    const uint8_t* h = buf + a;
    if (!IsHeader(h) || !names.Header(h))
        return false;
    const uint32_t len = ReadLE32(h + 6);
    // With 30 bytes left, a length of 10 fits and 11 does not. In 32 bits a length of 0xFFFFFFF0
    // plus 20 would wrap to 4 and pass.
    if (static_cast<uint64_t>(len) + kFrame > static_cast<uint64_t>(n - a))
        return false;
    const uint8_t* t = h + kHeader + len;
    if (!IsTrailer(t) || !names.Trailer(h, t))
        return false;
    // Comes last because it reads the whole payload, and only after the fit test has shown that
    // the payload lies inside the buffer.
    if (verify && AtomTagChecksum(h + kHeader, len) != ReadLE16(t + 5))
        return false;
    // Set only for a valid tag; a refused candidate leaves the caller's value alone.
    length = len;
    return true;
}

// First offset >= start at which a valid tag begins (a tag is tried at a when a + 20 <= n);
// n when none. Positions are skipped quickly up to the next '<'.
template <class Names>
size_t ScanFrom(const uint8_t* buf, size_t n, size_t start, const Names& names, bool verify, uint32_t& length)
{
    // The size test also keeps the subtraction below from wrapping to a huge offset.
    if (buf == nullptr || n < kFrame)
        return n;
    const size_t last = n - kFrame; // last offset a tag can start at
    size_t a = start;
    while (a <= last)
    {
        // The count takes in the offset `last` itself, where a tag with an empty payload can still
        // end exactly at the end of the buffer.
        const void* p = std::memchr(buf + a, kOpen, last - a + 1);
        if (p == nullptr)
            return n;
        a = static_cast<size_t>(static_cast<const uint8_t*>(p) - buf);
        if (TagAt(buf, n, a, names, verify, length))
            return a;
        // Moves one byte only, as the length field of a refused candidate proves nothing and a
        // real tag may begin inside the span it claims.
        ++a;
    }
    return n;
}

// The start and payload pointers lead into the scanned buffer, so the record is usable only while
// that buffer lives and stays unchanged.
void FillInfo(SAtomTagInfo& info, const uint8_t* h, uint32_t len)
{
    // The walk reuses one record for several tags, so the name of the tag before must go first.
    info.name.clear();
    for (int i = 2; i < 6 && h[i] != 0; ++i)
        info.name.push_back(static_cast<char>(h[i]));
    info.start = h;
    info.payload = h + kHeader;
    info.payloadLength = len;
    // Widened before adding, since a length near the 32-bit limit plus the frame does not fit in
    // 32 bits.
    info.totalLength = static_cast<uint64_t>(len) + kFrame;
    info.version = h[10];
}

// Appends each valid tag in buffer order, with the checksum always checked. The container is not
// cleared, so earlier entries stay in front.
template <class Names, class Container>
void DecodeAll(const uint8_t* buf, size_t n, const Names& names, Container& out)
{
    size_t a = 0;
    uint32_t len = 0;
    for (;;)
    {
        const size_t at = ScanFrom(buf, n, a, names, true, len);
        if (at >= n)
            return;
        SAtomTagInfo info;
        FillInfo(info, buf + at, len);
        out.push_back(info);
        // Goes on behind the trailer, so tags nested in a payload are not reported on their own. A
        // tag that ends the buffer puts the offset at n, and the next scan then finds nothing.
        a = at + kFrame + len;
    }
}

// The advance of the walk after ParseDataRecords answered `c` at offset a: at least 1, at most
// to the end of the buffer.
inline size_t Advance(int64_t c, size_t a, size_t n)
{
    // Zero and negative answers still move one byte, or the walk would never end. The callers deal
    // with -1 before they get here.
    if (c < 1)
        return a + 1;
    const uint64_t rest = n - a;
    // Compares with what is left rather than adding first, so a huge answer cannot overflow. At
    // offset 10 of 100, an answer of 5 gives 15 and one of 200 gives 100.
    return static_cast<uint64_t>(c) >= rest ? n : a + static_cast<size_t>(c);
}
} // namespace

// Gives null when the memory cannot be had; the caller owns the object.
IAtomTagDecoderBin* IAtomTagDecoderBin::createMe() { return new (std::nothrow) CAtomTagDecoder(); }

// The sum of all bytes, cut to its low 16 bits. 300 bytes of 255 add up to 76500, which gives
// 10964. The order of the bytes has no effect, so swapped bytes go unnoticed.
uint16_t AtomTagChecksum(const uint8_t* p, size_t n)
{
    if (p == nullptr)
        return 0;
    uint64_t sum = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // psadbw against zero sums 8 bytes into each 64-bit lane; four accumulators keep the loads busy.
    const __m128i zero = _mm_setzero_si128();
    __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    // For 100 bytes this loop takes 64, the next one 32 in two steps, and the byte loop at the end
    // the last 4.
    for (; i + 64 <= n; i += 64)
    {
        s0 = _mm_add_epi64(s0, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero));
        s1 = _mm_add_epi64(s1, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)), zero));
        s2 = _mm_add_epi64(s2, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32)), zero));
        s3 = _mm_add_epi64(s3, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48)), zero));
    }
    for (; i + 16 <= n; i += 16)
        s0 = _mm_add_epi64(s0, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero));
    const __m128i s = _mm_add_epi64(_mm_add_epi64(s0, s1), _mm_add_epi64(s2, s3));
    // Each register holds two 64-bit partial sums; the low and the high one are added to get the
    // total.
    sum = static_cast<uint64_t>(_mm_cvtsi128_si64(s)) +
          static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
#else
    for (; i + 8 <= n; i += 8)
        sum += static_cast<uint32_t>(p[i]) + p[i + 1] + p[i + 2] + p[i + 3] + p[i + 4] + p[i + 5] + p[i + 6] + p[i + 7];
#endif
    for (; i < n; ++i)
        sum += p[i];
    return static_cast<uint16_t>(sum);
}

// Puts the first character in the lowest byte, the order in which ReadLE32 reads a name from a
// tag: "GPS" gives 0x00535047. Null and the empty name both give 0.
uint32_t PackTagName(const char* name)
{
    if (name == nullptr)
        return 0;
    uint32_t v = 0;
    // Stops at the NUL, so a short name is not read past its end. The cast to uint8_t keeps
    // characters from 0x80 up from spreading sign bits over the other bytes.
    for (int i = 0; i < 4 && name[i] != 0; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(name[i])) << (8 * i);
    return v;
}

// Returns the offset just behind the tag found, ready to be the next start. A tag at offset 5 with
// 8 payload bytes gives 33. As a tag takes at least 20 bytes, 0 can only mean none, and info is
// then unchanged.
size_t ScanBinAtomTag(const uint8_t* buffer, size_t length, SAtomTagInfo& info, size_t start)
{
    uint32_t len = 0;
    const size_t at = ScanFrom(buffer, length, start, AnyName{}, true, len);
    if (at >= length)
        return 0;
    FillInfo(info, buffer + at, len);
    return at + kFrame + len;
}

void DecodeAtomTags(const uint8_t* buffer, size_t length, std::vector<SAtomTagInfo>& tags)
{
    DecodeAll(buffer, length, AnyName{}, tags);
}

void DecodeAtomTagsToList(const uint8_t* buffer, size_t length, std::list<SAtomTagInfo>& tags)
{
    DecodeAll(buffer, length, AnyName{}, tags);
}

// Offers every position to the helper, either as a valid tag or as other data. False means that
// the helper stopped the walk; a null helper or buffer counts as a finished one.
bool WalkAtomTags(const uint8_t* buffer, size_t length, IExternalHelper* helper)
{
    if (helper == nullptr || buffer == nullptr)
        return true;
    const AnyName any;
    SAtomTagInfo info;
    size_t a = 0;
    while (a < length)
    {
        uint32_t len = 0;
        // TagAt reads a header without testing for room, so the remaining size must be tested
        // first. The last 19 bytes of a buffer therefore go to the helper as data.
        if (length - a >= kFrame && TagAt(buffer, length, a, any, true, len))
        {
            FillInfo(info, buffer + a, len);
            if (!helper->FoundTag(info))
                return false;
            a += kFrame + len;
        }
        else
        {
            // The answer is the number of bytes the helper used from offset a, or -1 to stop.
            const int64_t c = helper->ParseDataRecords(buffer, length, a);
            if (c == -1)
                return false;
            a = Advance(c, a, length);
        }
    }
    return true;
}

// Like WalkAtomTags, but returns after the first tag with the offset behind it, which serves as
// the next start. The result is -1 when the helper stops and 0 when the end comes without a tag.
int64_t WalkNextAtomTag(const uint8_t* buffer, size_t length, size_t start, IExternalHelper* helper)
{
    if (helper == nullptr || buffer == nullptr)
        return 0;
    const AnyName any;
    size_t a = start;
    while (a < length)
    {
        uint32_t len = 0;
        if (length - a >= kFrame && TagAt(buffer, length, a, any, true, len))
        {
            SAtomTagInfo info;
            FillInfo(info, buffer + a, len);
            if (!helper->FoundTag(info))
                return -1;
            return static_cast<int64_t>(a + kFrame + len);
        }
        const int64_t c = helper->ParseDataRecords(buffer, length, a);
        if (c == -1)
            return -1;
        a = Advance(c, a, length);
    }
    return 0;
}

size_t FindAtomTag(const uint8_t* buffer, size_t length, const std::vector<std::string>& names, SAtomTagInfo& info,
                   size_t start)
{
    // Packed once before the scan, and kept in a local because ListName only refers to it.
    const std::vector<uint32_t> codes = PackNames(names);
    uint32_t len = 0;
    const size_t at = ScanFrom(buffer, length, start, ListName{codes}, true, len);
    if (at >= length)
        return 0;
    FillInfo(info, buffer + at, len);
    return at + kFrame + len;
}

void DecodeNamedAtomTags(const uint8_t* buffer, size_t length, const std::vector<std::string>& names,
                         std::vector<SAtomTagInfo>& tags)
{
    const std::vector<uint32_t> codes = PackNames(names);
    DecodeAll(buffer, length, ListName{codes}, tags);
}

void DecodeNamedAtomTagsToList(const uint8_t* buffer, size_t length, const std::vector<std::string>& names,
                               std::list<SAtomTagInfo>& tags)
{
    const std::vector<uint32_t> codes = PackNames(names);
    DecodeAll(buffer, length, ListName{codes}, tags);
}

// Copies the payload out, so the result does not depend on the buffer afterwards. The buffer must
// not lie in the payload vector itself, which is cleared before the scan. When no tag is found the
// payload is left empty and the version unchanged.
size_t FindAtomTagPayload(const uint8_t* buffer, size_t length, const char* name, std::vector<uint8_t>& payload,
                          uint8_t* version, size_t start)
{
    if (buffer == nullptr)
        return 0;
    payload.clear();
    uint32_t len = 0;
    // Without a name the trailer must repeat the header's name, as in every tag written.
    const size_t at = name != nullptr ? ScanFrom(buffer, length, start, TextName{name}, true, len)
                                      : ScanFrom(buffer, length, start, AnyName{}, true, len);
    if (at >= length)
        return 0;
    const uint8_t* h = buffer + at;
    payload.assign(h + kHeader, h + kHeader + len);
    if (version != nullptr)
        *version = h[10];
    return at + kFrame + len;
}

// Does not search: the tag must begin at the first byte and its payload must have exactly the
// expected length, though more data may follow. Nothing is written to the destination or the
// version until every check has passed.
bool ReadBinAtomTag(const uint8_t* buffer, size_t size, const char* name, uint8_t* destination, size_t expectedLength,
                    uint8_t* version)
{
    if (buffer == nullptr || size < kFrame)
        return false;
    if (!IsHeader(buffer) || (name != nullptr && !NameMatchesText(buffer + 2, name)))
        return false;
    const uint32_t len = ReadLE32(buffer + 6);
    // Equality with the 32-bit field comes first, so the sum after it cannot wrap whatever length
    // the caller asks for.
    if (len != expectedLength || static_cast<uint64_t>(expectedLength) + kFrame > size)
        return false;
    const uint8_t* t = buffer + kHeader + len;
    if (!IsTrailer(t))
        return false;
    if (name != nullptr ? !NameMatchesText(t + 1, name) : !NameBytesMatch(buffer + 2, t + 1))
        return false;
    if (AtomTagChecksum(buffer + kHeader, len) != ReadLE16(t + 5))
        return false;
    // A tag without payload needs no destination, so null is accepted for it; otherwise null makes
    // the read fail.
    if (len != 0)
    {
        if (destination == nullptr)
            return false;
        std::memcpy(destination, buffer + kHeader, len);
    }
    if (version != nullptr)
        *version = buffer[10];
    return true;
}

namespace
{
// Every output pointer may be null. Without a match the payload, length and version are reset, but
// the packed name keeps its old value. The payload is a pointer into the buffer, not a copy.
template <class Names>
size_t FindBin(const uint8_t* buffer, size_t length, const Names& names, uint32_t* packedName, const uint8_t** payload,
               uint32_t* payloadLength, uint8_t* version, size_t start, int verify)
{
    uint32_t len = 0;
    // With verify at 0, a tag whose checksum is wrong is returned like any other; frame, fit and
    // names are still tested.
    const size_t at = ScanFrom(buffer, length, start, names, verify != 0, len);
    if (at >= length)
    {
        if (payload != nullptr)
            *payload = nullptr;
        if (payloadLength != nullptr)
            *payloadLength = 0;
        if (version != nullptr)
            *version = 0;
        return 0;
    }
    const uint8_t* h = buffer + at;
    if (packedName != nullptr)
        *packedName = ReadLE32(h + 2);
    if (payload != nullptr)
        *payload = h + kHeader;
    if (payloadLength != nullptr)
        *payloadLength = len;
    if (version != nullptr)
        *version = h[10];
    return at + kFrame + len;
}

// Any name; the trailer carries all 4 bytes of the header's name.
struct SameCode
{
    bool Header(const uint8_t*) const { return true; }
    bool Trailer(const uint8_t* h, const uint8_t* t) const { return ReadLE32(h + 2) == ReadLE32(t + 1); }
};
} // namespace

size_t FindNextBinAtomTag(const uint8_t* buffer, size_t length, uint32_t* packedName, const uint8_t** payload,
                          uint32_t* payloadLength, uint8_t* version, size_t start, int verifyChecksum)
{
    return FindBin(buffer, length, SameCode{}, packedName, payload, payloadLength, version, start, verifyChecksum);
}

size_t FindBinAtomTagByCode(const uint8_t* buffer, size_t length, uint32_t packedName, const uint8_t** payload,
                            uint32_t* payloadLength, uint8_t* version, size_t start, int verifyChecksum)
{
    return FindBin(buffer, length, CodeName{packedName}, nullptr, payload, payloadLength, version, start,
                   verifyChecksum);
}

// A null name is packed to 0 and so looks for a tag whose name is four zero bytes. It does not
// mean any name, as it does in FindAtomTagPayload.
size_t FindBinAtomTagByName(const uint8_t* buffer, size_t length, const char* name, const uint8_t** payload,
                            uint32_t* payloadLength, uint8_t* version, size_t start, int verifyChecksum)
{
    return FindBinAtomTagByCode(buffer, length, PackTagName(name), payload, payloadLength, version, start,
                                verifyChecksum);
}

// Looks for a header alone and tests neither trailer, fit nor checksum. The length reported may
// therefore exceed the data that follows, and the caller must check it before using it.
int FindBinAtomTagHeader(const uint8_t* buffer, size_t length, uint32_t* packedName, uint32_t* payloadLength,
                         uint8_t* version)
{
    if (packedName != nullptr)
        *packedName = 0;
    if (payloadLength != nullptr)
        *payloadLength = 0;
    if (version != nullptr)
        *version = 0;
    if (buffer == nullptr)
        return 0;
    // Binary data holds zero bytes anywhere: the search is bounded by the length only, and a
    // candidate counts only when its 12 header bytes lie inside the buffer.
    size_t a = 0;
    while (a + kHeader <= length)
    {
        // Searches only offsets where a whole header fits. With 40 bytes and a at 10 that is 19
        // offsets, 10 to 28, the last header filling bytes 28 to 39.
        const void* p = std::memchr(buffer + a, kOpen, length - kHeader + 1 - a);
        if (p == nullptr)
            return 0;
        a = static_cast<size_t>(static_cast<const uint8_t*>(p) - buffer);
        const uint8_t* h = buffer + a;
        if (h[1] != kMagic)
        {
            ++a;
            continue;
        }
        if (h[11] == kClose)
        {
            if (packedName != nullptr)
                *packedName = ReadLE32(h + 2);
            if (payloadLength != nullptr)
                *payloadLength = ReadLE32(h + 6);
            if (version != nullptr)
                *version = h[10];
            return 1;
        }
        a += kHeader;
    }
    return 0;
}

// Reads the field without checking the marks, so the caller must already know that a header stands
// here, with at least 10 readable bytes.
uint32_t GetBinAtomTagLength(const uint8_t* header) { return header != nullptr ? ReadLE32(header + 6) : 0; }

int GetBinAtomTagCode(const uint8_t* header, uint32_t* packedName)
{
    if (header == nullptr || !IsHeader(header))
        return 0;
    if (packedName != nullptr)
        *packedName = ReadLE32(header + 2);
    return 1;
}

// Gives all 4 bytes, the padding zeros of a short name included; a null header gives an empty
// vector.
void GetBinAtomTagNameBytes(const uint8_t* header, std::vector<uint8_t>& nameBytes)
{
    if (header == nullptr)
    {
        nameBytes.clear();
        return;
    }
    nameBytes.assign(header + 2, header + 6);
}

// Returns the 12 bytes written, so that the caller can step on to the payload, or -1 for a null
// destination. The destination must have room for them, as no size is passed.
int WriteBinAtomTagHeader(uint8_t* destination, uint32_t packedName, uint32_t payloadLength, uint8_t version)
{
    if (destination == nullptr)
        return -1;
    MakeBinAtomTagHeader(destination, packedName, payloadLength, version);
    return static_cast<int>(kHeader);
}

int WriteBinAtomTagHeader(uint8_t* destination, const char* name, uint32_t payloadLength, uint8_t version)
{
    return WriteBinAtomTagHeader(destination, PackTagName(name), payloadLength, version);
}

// The checksum is taken from the payload now, so the payload must be final before this call. The
// name must be the one given to the header, or the decoders that compare the two will refuse the
// tag.
int WriteBinAtomTagTrailer(uint8_t* destination, uint32_t packedName, const uint8_t* payload, size_t payloadLength)
{
    if (destination == nullptr)
        return -1;
    MakeBinAtomTagTrailer(destination, packedName, AtomTagChecksum(payload, payloadLength));
    return static_cast<int>(kTrailer);
}

int WriteBinAtomTagTrailer(uint8_t* destination, const char* name, const uint8_t* payload, size_t payloadLength)
{
    return WriteBinAtomTagTrailer(destination, PackTagName(name), payload, payloadLength);
}
