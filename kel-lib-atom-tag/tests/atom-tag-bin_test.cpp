/*
 * Checks the binary tag decoders, encoders and buffer walk against hand-laid bytes, computed
 * offsets and random input. Tag builds single tags with the encoder, Cat and Raw join them with
 * loose bytes, and the resulting buffer goes to a search or to a walk. For walks, Recorder notes
 * the callbacks by offset, so a test can compare the exact order in which the buffer was consumed.
 * Decoded records point into the test's buffer, which therefore has to outlive them. The last two
 * tests cover bounds: small random buffers in tight allocations, and one buffer larger than 4 GiB.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "tests/support/test-system.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Encodes one tag through AppendBinAtomTag, so most tests here take the encoder as given; the
// comparison with kRcrAbc is what ties its output to fixed bytes.
Bytes Tag(const char* name, const std::string& payload, uint8_t version = 0)
{
    Bytes out;
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and would
    // not compile in a function that returns Bytes.
    EXPECT_TRUE(AppendBinAtomTag(out, name, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), version));
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A string literal converted to std::string ends at its first NUL, so input with zero bytes is
// given as a Bytes list instead.
Bytes Raw(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Tag "RCR", version 0, payload "abc", spelled out byte by byte so that it does not depend on the
// encoder. The length 3 is stored as 03 00 00 00, and the checksum 97 + 98 + 99 = 294 = 0x0126 as
// 26 01.
const Bytes kRcrAbc = {0x3C, 0x68, 0x52, 0x43, 0x52, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x3E,
                       0x61, 0x62, 0x63, 0x3C, 0x52, 0x43, 0x52, 0x00, 0x26, 0x01, 0x3E};

// Records what the walk hands out: tags by name and offset, and every offset offered to the
// record hook, which skips `skip` bytes per call (or stops at `stopAt`).
struct Recorder : IExternalHelper
{
    std::vector<std::pair<std::string, size_t>> tags;
    std::vector<size_t> records;
    // Must be set to the walked buffer before the walk: FoundTag subtracts it to get offsets, and
    // ParseDataRecords checks that it receives the same pointer.
    const uint8_t* base = nullptr;
    int64_t skip = 1;
    // The default can't match, since an offset is below the buffer length and so below SIZE_MAX.
    size_t stopAt = SIZE_MAX;
    bool stopOnTag = false;

    bool FoundTag(const SAtomTagInfo& t) override
    {
        tags.emplace_back(t.name, static_cast<size_t>(t.start - base));
        return !stopOnTag;
    }
    int64_t ParseDataRecords(const uint8_t* buffer, size_t length, size_t offset) override
    {
        EXPECT_EQ(buffer, base);
        EXPECT_LT(offset, length);
        records.push_back(offset);
        // The stopping offset is recorded before -1 is returned, so it is the last entry in
        // records.
        return offset == stopAt ? -1 : skip;
    }
};
} // namespace

TEST(AtomTagBin, GoldenBytesChecksumAndName)
{
    EXPECT_EQ(Tag("RCR", "abc"), kRcrAbc);
    EXPECT_EQ(AtomTagChecksum(reinterpret_cast<const uint8_t*>("abc"), 3), 294);
    EXPECT_EQ(AtomTagChecksum(nullptr, 10), 0);
    // The first character lands in the lowest byte: 'R' 0x52, 'C' 0x43, 'R' 0x52, and the missing
    // fourth character leaves 0x00 on top.
    EXPECT_EQ(PackTagName("RCR"), 0x00524352u);
    EXPECT_EQ(PackTagName("iHW "), 0x20574869u);
    EXPECT_EQ(PackTagName("TOOLONG"), PackTagName("TOOL"));
    EXPECT_EQ(PackTagName(nullptr), 0u);

    SAtomTagInfo info;
    ASSERT_EQ(ScanBinAtomTag(kRcrAbc.data(), kRcrAbc.size(), info, 0), 23u);
    EXPECT_EQ(info.name, "RCR");
    EXPECT_EQ(info.start, kRcrAbc.data());
    EXPECT_EQ(info.payload, kRcrAbc.data() + 12);
    EXPECT_EQ(info.payloadLength, 3u);
    EXPECT_EQ(info.totalLength, 23u);
    EXPECT_EQ(info.version, 0);
}

// Compares the checksum with a plain byte loop at 16 start offsets. Lengths grow by 7, which is
// odd, so they run through every remainder modulo 16 and would expose mistakes in leftover bytes
// after block-wise summing.
TEST(AtomTagBin, ChecksumMatchesByteSumForEveryLengthAndAlignment)
{
    std::mt19937 rng(7);
    Bytes data(300);
    for (auto& b : data)
        b = static_cast<uint8_t>(rng());
    for (size_t off = 0; off < 16; ++off)
        for (size_t len = 0; off + len <= data.size(); len += 7)
        {
            uint32_t sum = 0;
            for (size_t i = 0; i < len; ++i)
                sum += data[off + i];
            ASSERT_EQ(AtomTagChecksum(data.data() + off, len), static_cast<uint16_t>(sum)) << off << "/" << len;
        }
    const Bytes ff(100000, 0xFF); // sum wraps many times
    // 100,000 * 255 = 25,500,000, which leaves 6,496 modulo 65,536.
    EXPECT_EQ(AtomTagChecksum(ff.data(), ff.size()), static_cast<uint16_t>(100000u * 255u));
}

TEST(AtomTagBin, TagEndingExactlyAtTheBufferEndIsFound)
{
    // An empty payload gives the smallest possible tag, 12 header bytes plus 8 trailer bytes, so a
    // bound that is off by one would miss it.
    const Bytes empty = Tag("RCR", "");
    ASSERT_EQ(empty.size(), 20u);
    SAtomTagInfo info;
    EXPECT_EQ(ScanBinAtomTag(empty.data(), empty.size(), info, 0), 20u);

    const Bytes tail = Cat({Raw("xyz"), Tag("LAP", "12")});
    std::vector<SAtomTagInfo> tags;
    DecodeAtomTags(tail.data(), tail.size(), tags);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].name, "LAP");

    uint32_t code = 0;
    EXPECT_EQ(FindNextBinAtomTag(empty.data(), empty.size(), &code, nullptr, nullptr, nullptr, 0, 1), 20u);
    EXPECT_EQ(code, PackTagName("RCR"));
    // Starts at 9 so that the 0 expected below proves the version was really stored. The null
    // destination is acceptable here because zero payload bytes are expected.
    uint8_t version = 9;
    EXPECT_TRUE(ReadBinAtomTag(empty.data(), empty.size(), "RCR", nullptr, 0, &version));
    EXPECT_EQ(version, 0);

    // One byte short: nothing.
    EXPECT_EQ(ScanBinAtomTag(empty.data(), empty.size() - 1, info, 0), 0u);
    EXPECT_EQ(ScanBinAtomTag(nullptr, 100, info, 0), 0u);
}

TEST(AtomTagBin, ScanSkipsDamagedTagsAndFindsTagsInsideThem)
{
    const Bytes inner = Tag("GPS", "pos");
    Bytes outer = Tag("CNF", std::string(inner.begin(), inner.end()));
    // The second byte from the end is the high byte of the checksum, so the stored sum is off by
    // 256 while the names and brackets stay valid.
    outer[outer.size() - 2] ^= 0x01; // wrong checksum
    const Bytes buf = Cat({outer, Tag("LAP", "1")});

    std::vector<SAtomTagInfo> tags;
    tags.push_back(SAtomTagInfo{}); // kept
    DecodeAtomTags(buf.data(), buf.size(), tags);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[1].name, "GPS");
    // After the outer tag fails, the scan goes on one byte further instead of jumping over the
    // claimed length. That is how it meets the inner tag at offset 12, directly behind the outer
    // header.
    EXPECT_EQ(tags[1].start, buf.data() + 12);
    EXPECT_EQ(tags[2].name, "LAP");

    std::list<SAtomTagInfo> list;
    DecodeAtomTagsToList(buf.data(), buf.size(), list);
    EXPECT_EQ(list.size(), 2u);
}

TEST(AtomTagBin, LengthFieldNearFourGigabytesIsInvalid)
{
    Bytes buf = Cat({Tag("RCR", "abc"), Raw("padding-padding")});
    // Little-endian F0 FF FF FF is 0xFFFFFFF0. Adding the 20 bytes of framing in 32 bits would
    // wrap to 4 and seem to fit this 38-byte buffer; 64-bit arithmetic keeps it far too large.
    buf[6] = 0xF0;
    buf[7] = buf[8] = buf[9] = 0xFF;
    SAtomTagInfo info;
    EXPECT_EQ(ScanBinAtomTag(buf.data(), buf.size(), info, 0), 0u);
    // Checksum testing is off here, so the refusal has to come from the length itself.
    EXPECT_EQ(FindNextBinAtomTag(buf.data(), buf.size(), nullptr, nullptr, nullptr, nullptr, 0, 0), 0u);
    // The view returns the raw field without judging it; a caller has to compare it with the
    // buffer.
    EXPECT_EQ(GetBinAtomTagLength(buf.data()), 0xFFFFFFF0u);
}

TEST(AtomTagBin, NameComparisonsOfScanAndFindNext)
{
    // Header "AB\0X", trailer "AB\0Y": equal up to the NUL for the scan, not for FindNext.
    Bytes buf = Tag("AB", "q");
    buf[5] = 'X';
    // The payload is one byte, so the trailer starts at 13 and its name fills 14 to 17; this
    // changes the last name byte.
    buf[12 + 1 + 4] = 'Y';
    SAtomTagInfo info;
    EXPECT_EQ(ScanBinAtomTag(buf.data(), buf.size(), info, 0), buf.size());
    EXPECT_EQ(info.name, "AB");
    EXPECT_EQ(FindNextBinAtomTag(buf.data(), buf.size(), nullptr, nullptr, nullptr, nullptr, 0, 1), 0u);

    // A trailer that names another tag is no tag, even for the any-name payload search.
    Bytes other = Tag("ABCD", "q");
    other[12 + 1 + 1] = 'Z';
    // Filled beforehand to show that a failed search also empties the payload.
    Bytes payload{1, 2};
    EXPECT_EQ(FindAtomTagPayload(other.data(), other.size(), nullptr, payload, nullptr, 0), 0u);
    EXPECT_TRUE(payload.empty());
}

TEST(AtomTagBin, NamedSearches)
{
    const Bytes buf = Cat({Raw("...."), Tag("GPS", "g"), Tag("LAP", "lap", 3), Tag("CNF", "c")});
    SAtomTagInfo info;
    // Buffer order decides, not the order of the names: LAP at offset 25 is returned although CNF
    // is listed first. The result, 48, is where the next call resumes.
    const size_t next = FindAtomTag(buf.data(), buf.size(), {"CNF", "LAP"}, info, 0);
    EXPECT_EQ(info.name, "LAP");
    EXPECT_EQ(info.version, 3);
    EXPECT_EQ(FindAtomTag(buf.data(), buf.size(), {"CNF", "LAP"}, info, next), buf.size());
    EXPECT_EQ(info.name, "CNF");
    std::vector<SAtomTagInfo> named;
    DecodeNamedAtomTags(buf.data(), buf.size(), {"GPS", "CNF"}, named);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].name, "GPS");
    EXPECT_EQ(named[1].name, "CNF");
    std::list<SAtomTagInfo> longer; // a listed name counts by its first 4 bytes: "CNFX" is not "CNF"
    DecodeNamedAtomTagsToList(buf.data(), buf.size(), {"CNFX"}, longer);
    EXPECT_TRUE(longer.empty());

    Bytes payload;
    uint8_t version = 0;
    EXPECT_GT(FindAtomTagPayload(buf.data(), buf.size(), "LAP", payload, &version, 0), 0u);
    EXPECT_EQ(payload, Raw("lap"));
    EXPECT_EQ(version, 3);
    EXPECT_EQ(FindAtomTagPayload(buf.data(), buf.size(), "NOPE", payload, &version, 0), 0u);

    const uint8_t* p = nullptr;
    uint32_t len = 0;
    EXPECT_GT(FindBinAtomTagByName(buf.data(), buf.size(), "CNF", &p, &len, &version, 0, 1), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), len), "c");
    // p and len still hold the CNF result from the call above, so the checks below show that a
    // failed search resets them.
    EXPECT_EQ(FindBinAtomTagByCode(buf.data(), buf.size(), PackTagName("XYZ"), &p, &len, &version, 0, 1), 0u);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(len, 0u);

    Bytes dest(3);
    // Offset 25 is the 4 dots plus the 21-byte GPS tag. ReadBinAtomTag does not search, so the tag
    // has to begin exactly at the pointer.
    EXPECT_TRUE(ReadBinAtomTag(buf.data() + 25, buf.size() - 25, "LAP", dest.data(), 3, &version));
    EXPECT_EQ(dest, Raw("lap"));
    EXPECT_FALSE(ReadBinAtomTag(buf.data() + 25, buf.size() - 25, "LAP", dest.data(), 4, &version));
    EXPECT_FALSE(ReadBinAtomTag(buf.data() + 25, buf.size() - 25, "GPS", dest.data(), 3, &version));
}

TEST(AtomTagBin, HeaderSearchLooksPastZeroBytesAndStaysInside)
{
    // The lone '<' followed by 0 is a false start that the search has to pass before it reaches
    // the real header at offset 5.
    Bytes buf = Cat({Bytes{0, 0, 0, '<', 0}, Tag("RCR", "abc", 5)});
    uint32_t code = 0, len = 0;
    uint8_t version = 0;
    EXPECT_EQ(FindBinAtomTagHeader(buf.data(), buf.size(), &code, &len, &version), 1);
    EXPECT_EQ(code, PackTagName("RCR"));
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(version, 5);

    // A "<h" whose byte 11 would lie past the end is no candidate (and is not read).
    const Bytes cut(kRcrAbc.begin(), kRcrAbc.begin() + 11);
    EXPECT_EQ(FindBinAtomTagHeader(cut.data(), cut.size(), &code, &len, &version), 0);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(len, 0u);
}

TEST(AtomTagBin, WalkHandsEveryByteOutsideTagsToTheRecordHook)
{
    // data, tag, data, damaged tag, tag ending exactly at the end... then also 20 trailing bytes.
    Bytes damaged = Tag("BAD", "zz");
    damaged.back() = 0; // trailer byte 7
    // Layout: "ab" at 0, RCR at 2 to 24, "c" at 25, the damaged tag at 26 to 47, END at 48 to 67.
    const Bytes buf = Cat({Raw("ab"), Tag("RCR", "abc"), Raw("c"), damaged, Tag("END", "")});
    Recorder r;
    r.base = buf.data();
    EXPECT_TRUE(WalkAtomTags(buf.data(), buf.size(), &r));
    ASSERT_EQ(r.tags.size(), 2u);
    EXPECT_EQ(r.tags[0], std::make_pair(std::string("RCR"), size_t(2)));
    EXPECT_EQ(r.tags[1], std::make_pair(std::string("END"), buf.size() - 20));
    std::vector<size_t> expected = {0, 1, 25};
    // With its closing '>' gone, the damaged tag is ordinary data, so each of its 22 bytes is
    // offered to the hook in turn.
    for (size_t i = 0; i < damaged.size(); ++i)
        expected.push_back(26 + i);
    EXPECT_EQ(r.records, expected);

    // The last 20 bytes are sample records: every one reaches the hook.
    const Bytes tail = Cat({Tag("RCR", "abc"), Bytes(20, '(')});
    Recorder t;
    t.base = tail.data();
    EXPECT_TRUE(WalkAtomTags(tail.data(), tail.size(), &t));
    EXPECT_EQ(t.records.size(), 20u);
    EXPECT_EQ(t.records.front(), 23u);
    EXPECT_EQ(t.records.back(), 42u);

    // Short buffers too; a null buffer or helper calls nothing.
    Recorder s;
    s.base = kRcrAbc.data();
    EXPECT_TRUE(WalkAtomTags(kRcrAbc.data(), 5, &s));
    EXPECT_EQ(s.records, (std::vector<size_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(WalkAtomTags(nullptr, 5, &s));
    EXPECT_TRUE(WalkAtomTags(kRcrAbc.data(), 5, nullptr));
}

TEST(AtomTagBin, WalkAdvanceStopAndSingleSteps)
{
    const Bytes buf = Cat({Raw("0123456789"), Tag("RCR", "abc"), Raw("xy")});
    Recorder big; // one call consumes the whole run; an advance past the end ends the walk
    big.base = buf.data();
    // The advance is taken without looking for tags in between, so the RCR tag at offset 10 is
    // jumped over along with the data.
    big.skip = 1000;
    EXPECT_TRUE(WalkAtomTags(buf.data(), buf.size(), &big));
    EXPECT_EQ(big.records, (std::vector<size_t>{0}));
    EXPECT_TRUE(big.tags.empty());

    Recorder zero; // an advance below 1 still moves on
    zero.base = buf.data();
    zero.skip = 0;
    EXPECT_TRUE(WalkAtomTags(buf.data(), buf.size(), &zero));
    // 10 digits before the tag and 2 letters after it; the 23 tag bytes never reach the hook.
    EXPECT_EQ(zero.records.size(), 12u);
    EXPECT_EQ(zero.tags.size(), 1u);

    Recorder stop;
    stop.base = buf.data();
    stop.stopAt = 3;
    EXPECT_FALSE(WalkAtomTags(buf.data(), buf.size(), &stop));
    EXPECT_EQ(stop.records.back(), 3u);

    Recorder onTag;
    onTag.base = buf.data();
    onTag.stopOnTag = true;
    EXPECT_FALSE(WalkAtomTags(buf.data(), buf.size(), &onTag));
    EXPECT_EQ(WalkNextAtomTag(buf.data(), buf.size(), 0, &onTag), -1);

    Recorder step;
    step.base = buf.data();
    // One step covers the leading data as well as the tag: the hook gets offsets 0 to 9, then the
    // tag ends at 10 + 23 = 33. The second step finds only "xy" and reports the end with 0.
    EXPECT_EQ(WalkNextAtomTag(buf.data(), buf.size(), 0, &step), 33);
    EXPECT_EQ(WalkNextAtomTag(buf.data(), buf.size(), 33, &step), 0);
    EXPECT_EQ(step.records.back(), 34u);
    EXPECT_EQ(WalkNextAtomTag(nullptr, 10, 0, &step), 0);
}

TEST(AtomTagBin, ViewsAndWriters)
{
    uint32_t code = 0;
    EXPECT_EQ(GetBinAtomTagCode(kRcrAbc.data(), &code), 1);
    EXPECT_EQ(code, PackTagName("RCR"));
    // One byte further on, the view starts with 'h' instead of "<h", so no code is given.
    EXPECT_EQ(GetBinAtomTagCode(kRcrAbc.data() + 1, &code), 0);
    Bytes name;
    GetBinAtomTagNameBytes(kRcrAbc.data(), name);
    EXPECT_EQ(name, (Bytes{'R', 'C', 'R', 0}));

    Bytes out(23);
    EXPECT_EQ(WriteBinAtomTagHeader(out.data(), "RCR", 3, 0), 12);
    // The payload has to be in place before the trailer is written, because the trailer's checksum
    // is summed from these bytes.
    std::memcpy(out.data() + 12, "abc", 3);
    EXPECT_EQ(WriteBinAtomTagTrailer(out.data() + 15, PackTagName("RCR"), out.data() + 12, 3), 8);
    EXPECT_EQ(out, kRcrAbc);
    EXPECT_EQ(WriteBinAtomTagHeader(nullptr, "RCR", 3, 0), -1);
    EXPECT_EQ(WriteBinAtomTagTrailer(nullptr, "RCR", out.data(), 3), -1);
    EXPECT_EQ(AtomTagBinHeaderSize(), 12u);
    EXPECT_EQ(AtomTagBinTrailerSize(), 8u);
}

// Random bytes sprinkled with tag fragments and lying length fields, each in an allocation of
// its exact size: under the address sanitizer any read past the end fails the test.
TEST(AtomTagBin, NoDecoderReadsOutsideItsBuffer)
{
    // The fixed seed makes std::mt19937 repeat the same sequence, so a failing round can be
    // reproduced.
    std::mt19937 rng(12345);
    const Bytes good = Tag("RCR", "abcdef");
    for (int round = 0; round < 400; ++round)
    {
        const size_t n = rng() % 90;
        Bytes buf(n);
        for (auto& b : buf)
            b = static_cast<uint8_t>(rng() % 4 == 0 ? "<h>\0"[rng() % 4] : rng());
        if (n >= good.size() && rng() % 2)
            std::memcpy(buf.data() + rng() % (n - good.size() + 1), good.data(), good.size());
        if (n > 12 && rng() % 2)
        {
            // Keeps at + 11 at or below n - 1, so the planted header lies wholly inside the
            // buffer; for n = 13, at is 0 or 1.
            const size_t at = rng() % (n - 11);
            buf[at] = '<';
            buf[at + 1] = 'h';
            buf[at + 11] = '>';
            // Roughly a third of the lengths span the whole 32-bit range; the others stay below 80
            // and can look plausible for buffers of up to 89 bytes.
            const uint32_t len = static_cast<uint32_t>(rng() % 3 == 0 ? rng() : rng() % 80);
            std::memcpy(buf.data() + at + 6, &len, 4);
        }
        std::unique_ptr<uint8_t[]> exact(new uint8_t[n == 0 ? 1 : n]);
        // An empty vector's data() may be null, and memcpy must not be given a null pointer even
        // for zero bytes.
        if (n != 0)
            std::memcpy(exact.get(), buf.data(), n);
        const uint8_t* p = exact.get();

        SAtomTagInfo info;
        std::vector<SAtomTagInfo> tags;
        DecodeAtomTags(p, n, tags);
        for (const SAtomTagInfo& t : tags)
            ASSERT_LE(t.start + t.totalLength, p + n);
        DecodeNamedAtomTags(p, n, {"RCR", "h"}, tags);
        Bytes payload;
        FindAtomTagPayload(p, n, "RCR", payload, nullptr, 0);
        FindNextBinAtomTag(p, n, nullptr, nullptr, nullptr, nullptr, 0, 0);
        FindBinAtomTagHeader(p, n, nullptr, nullptr, nullptr);
        Bytes dest(80);
        // The expected length is at most 79, so a successful read fits the 80-byte destination.
        ReadBinAtomTag(p, n, nullptr, dest.data(), rng() % 80, nullptr);
        Recorder r;
        r.base = p;
        WalkAtomTags(p, n, &r);
        std::unique_ptr<IAtomTagDecoderTxt> txt(IAtomTagDecoderTxt::createMe());
        txt->DecodeAll(p, n, tags);
        FindTxtAtomTag(p, n, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        FindTxtAtomTag(p, n, "RCR", nullptr, nullptr, nullptr, nullptr, 0);
    }
}

// A buffer of more than 4 GiB (reserved, never touched but for one page) is addressed whole: the
// walk reaches a tag past the 4 GiB mark and a search starts there.
TEST(AtomTagBin, BuffersOfFourGigabytesAndMore)
{
    const size_t n = (size_t(1) << 32) + 4096;
    const testsupport::PageBytes area(n, false);
    if (area.data() == nullptr)
        GTEST_SKIP() << "cannot reserve 4 GiB of address space";
    uint8_t* buf = area.data();
    // Cut to 32 bits this offset would be 100, so a narrowed offset anywhere on the way would show
    // up as a wrong position.
    const size_t at = (size_t(1) << 32) + 100;
    std::memcpy(buf + at, kRcrAbc.data(), kRcrAbc.size());

    // Crosses the buffer in a few calls instead of billions: before the tag the hook returns the
    // distance to it, after the tag the distance to the end.
    struct Skipper : IExternalHelper
    {
        size_t to = 0;
        std::vector<size_t> found;
        const uint8_t* base = nullptr;
        bool FoundTag(const SAtomTagInfo& t) override
        {
            found.push_back(static_cast<size_t>(t.start - base));
            return true;
        }
        int64_t ParseDataRecords(const uint8_t*, size_t length, size_t offset) override
        {
            return offset < to ? static_cast<int64_t>(to - offset) : static_cast<int64_t>(length - offset);
        }
    } s;
    s.to = at;
    s.base = buf;
    EXPECT_TRUE(WalkAtomTags(buf, n, &s));
    EXPECT_EQ(s.found, (std::vector<size_t>{at}));

    const uint8_t* payload = nullptr;
    uint32_t len = 0;
    // The start value itself needs 33 bits; truncated it would be 0. Only 100 bytes lie between it
    // and the tag, so the search stays short.
    EXPECT_EQ(FindNextBinAtomTag(buf, n, nullptr, &payload, &len, nullptr, size_t(1) << 32, 1), at + 23);
    EXPECT_EQ(payload, buf + at + 12);
}
