/*
 * Checks text atom tags, whose lengths, versions and checksums are written as characters. Tags are
 * built in two ways, by the encoder class, which pads a short name with a blank, and by the header
 * and trailer writers, which leave a NUL there. They are then read by the decoder class, by the
 * search function and by the low-level parsers. The damage cases change one field of a good tag at
 * a time, at offsets counted from the layout of 18 header bytes, the counted part and 12 trailer
 * bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"

namespace
{
using Bytes = std::vector<uint8_t>;
Bytes Raw(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes Encode(const char* name, const std::string& payload, uint8_t version)
{
    CAtomTagEncoderTxt enc;
    Bytes out;
    EXPECT_TRUE(enc.Encode(out, name, Raw(payload), version));
    return out;
}

// A text tag as the CFF writer lays it out: the writers' packed names (NUL kept).
Bytes WriterTag(const char* name, const std::string& payload, uint8_t version)
{
    // The CR LF after the header belongs to the counted part, so both the length and the checksum
    // cover it.
    const Bytes counted = Raw("\r\n" + payload);
    Bytes out(18 + counted.size() + 12);
    EXPECT_EQ(WriteTxtAtomTagHeader(out.data(), name, static_cast<uint32_t>(counted.size()), version), 18);
    std::memcpy(out.data() + 18, counted.data(), counted.size());
    EXPECT_EQ(WriteTxtAtomTagTrailer(out.data() + 18 + counted.size(), name, counted.data(), counted.size()), 12);
    return out;
}
} // namespace

TEST(AtomTagTxt, EncodeAndDecodeGolden)
{
    const Bytes tag = Encode("RCR", "abc", '1');
    // The header is "<h", four name bytes, ten length digits, the version character and '>'. The
    // length 5 is CR LF plus "abc", and the checksum is 13 + 10 + 294 = 317.
    EXPECT_EQ(Str(tag), std::string("<hRCR 00000000051>\r\nabc<RCR 000317>\r\n", 37));

    CAtomTagDecoderTxt dec;
    SAtomTagInfo info;
    // The result is 18 + 5 + 12 = 35; the CR LF that ends the encoder's 37 bytes is not counted.
    EXPECT_EQ(dec.NextTag(tag.data(), tag.size(), info, 0), 35u);
    EXPECT_EQ(info.name, "RCR ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.payload), info.payloadLength), "abc");
    EXPECT_EQ(info.totalLength, 35u);
    EXPECT_EQ(info.version, 1);
    EXPECT_EQ(dec.GetHeaderSize(), 18u);
    EXPECT_EQ(dec.GetTrailerSize(), 12u);

    // The vector starts with one entry, so a size of 3 after two tags shows that DecodeAll
    // appends.
    std::vector<SAtomTagInfo> all(1);
    const Bytes two = [&] {
        Bytes b = tag;
        const Bytes t2 = Encode("VEH", "", '0');
        b.insert(b.end(), t2.begin(), t2.end());
        return b;
    }();
    dec.DecodeAll(two.data(), two.size(), all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].name, "VEH ");
    // The counted length of an empty tag is 2, and the decoder takes the CR LF off again.
    EXPECT_EQ(all[2].payloadLength, 0u);
}

TEST(AtomTagTxt, WritersKeepTheNulAndVersionsDecodeTwoWays)
{
    const Bytes tag = WriterTag("CFG", "k=v|\r\n", 'a');
    EXPECT_EQ(tag[5], 0);
    CAtomTagDecoderTxt dec;
    SAtomTagInfo info;
    Bytes padded = tag;
    padded.push_back('\r');
    padded.push_back('\n');
    ASSERT_EQ(dec.NextTag(padded.data(), padded.size(), info, 0), tag.size());
    EXPECT_EQ(info.name, "CFG");
    // The two readers treat the version character differently: the decoder class subtracts '0', so
    // 'a' gives 97 - 48 = 49, while FindTxtAtomTag below gives 0 for the same tag.
    EXPECT_EQ(info.version, 49); // 'a' - '0'

    uint32_t code = 0;
    const uint8_t* counted = nullptr;
    size_t countedLength = 0;
    uint8_t version = 99;
    EXPECT_EQ(FindTxtAtomTag(tag.data(), tag.size(), "CFG", &code, &counted, &countedLength, &version, 0),
              static_cast<int64_t>(tag.size()));
    EXPECT_EQ(code, PackTagName("CFG"));
    // The search returns a pointer into the caller's buffer, at the CR LF, so the length is 2 + 6
    // = 8. The decoder class instead starts the payload after the CR LF.
    EXPECT_EQ(counted, tag.data() + 18);
    EXPECT_EQ(countedLength, 8u);
    EXPECT_EQ(version, 0);

    // Absent name: -1 and every output zero.
    EXPECT_EQ(FindTxtAtomTag(tag.data(), tag.size(), "NOPE", &code, &counted, &countedLength, &version, 0), -1);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(counted, nullptr);
    EXPECT_EQ(countedLength, 0u);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(WriteTxtAtomTagHeader(nullptr, "CFG", 1, 'a'), -1);
    EXPECT_EQ(WriteTxtAtomTagTrailer(nullptr, "CFG", nullptr, 0), -1);
}

TEST(AtomTagTxt, DamagedTagsAreRejected)
{
    CAtomTagDecoderTxt dec;
    SAtomTagInfo info;
    auto rejects = [&](Bytes b, const char* what) {
        // The blanks give the decoder room after the tag, so a refusal is due to the damage and
        // not to the buffer ending there.
        b.resize(b.size() + 8, ' ');
        EXPECT_EQ(dec.NextTag(b.data(), b.size(), info, 0), 0u) << what;
    };
    // The counted part holds at least its CR LF, so lengths 0 and 1 cannot be true.
    Bytes zeros = Encode("RCR", "", '1');
    std::memcpy(zeros.data() + 6, "0000000000", 10);
    rejects(zeros, "length zero");
    Bytes one = Encode("RCR", "", '1');
    std::memcpy(one.data() + 6, "0000000001", 10);
    rejects(one, "length one");
    Bytes sum = Encode("RCR", "abc", '1');
    // The trailer starts at 18 + 5, and its offset 10 is the last checksum digit: 317 becomes 318.
    sum[18 + 5 + 10] = '8';
    rejects(sum, "checksum");
    // Mixed padding: header with a NUL, trailer with a blank.
    Bytes mixed = WriterTag("RCR", "abc", '1');
    // Offset 4 of the trailer is the fourth name byte, which must equal the one in the header.
    mixed[18 + 5 + 4] = ' ';
    rejects(mixed, "mixed padding");
    Bytes huge = Encode("RCR", "abc", '1');
    std::memcpy(huge.data() + 6, "9999999999", 10);
    rejects(huge, "length past the end");

    // Thirty bytes are a header and a trailer with nothing between them, two fewer than the
    // smallest tag needs.
    const Bytes shortBuf = Raw(std::string(30, '<'));
    EXPECT_EQ(dec.NextTag(shortBuf.data(), shortBuf.size(), info, 0), 0u);
    EXPECT_EQ(dec.NextTag(nullptr, 100, info, 0), 0u);
}

TEST(AtomTagTxt, QuickSearchLooksPastZeroBytesAndNotPastTheEnd)
{
    // The length 6 must be given, since a string built from the bare literal would end at its
    // first NUL.
    Bytes buf = Raw(std::string("\0\0junk", 6));
    const Bytes tag = WriterTag("CFG", "x", 'c');
    buf.insert(buf.end(), tag.begin(), tag.end());
    uint8_t version = 0;
    // A null name accepts any tag, and null outputs are skipped. The result is the offset of the
    // tag's end in the buffer, so the six leading bytes count too.
    EXPECT_EQ(FindTxtAtomTag(buf.data(), buf.size(), nullptr, nullptr, nullptr, nullptr, &version, 0),
              static_cast<int64_t>(buf.size()));
    EXPECT_EQ(version, 2);

    // A header cut by the end of the buffer, and a trailer cut by it: nothing, nothing read past.
    for (size_t cut : {size_t(17), size_t(tag.size() - 1)})
    {
        // A heap block of exactly the cut size lets a memory checker notice even one byte read
        // past the end.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[cut]);
        std::memcpy(exact.get(), tag.data(), cut);
        EXPECT_EQ(FindTxtAtomTag(exact.get(), cut, "CFG", nullptr, nullptr, nullptr, nullptr, 0), -1) << cut;
    }
}

TEST(AtomTagTxt, ParsersOfHeaderAndTrailer)
{
    const Bytes tag = Encode("RCR", "abc", '7');
    // The text header and trailer are turned into the binary layouts of 12 and 8 bytes, which is
    // why the binary length reader works on the result.
    uint8_t h[12], t[8];
    ParseTxtAtomTagHeader(h, tag.data());
    EXPECT_EQ(GetBinAtomTagLength(h), 5u);
    EXPECT_EQ(h[10], 7);
    EXPECT_EQ(h[11], 0x3E);
    ParseTxtAtomTagTrailer(t, tag.data() + 23);
    // The checksum is stored low byte first: 0x3D + 0x01 * 256 = 317.
    EXPECT_EQ(t[5] | t[6] << 8, 317);
    uint32_t v = 0;
    // The last argument selects the header (1) or the trailer (0). The result is the offset just
    // after the digits: 6 + 10 = 16 and 5 + 6 = 11.
    EXPECT_EQ(ParseTxtAtomTagNumber(&v, tag.data(), 1), 16);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(ParseTxtAtomTagNumber(&v, tag.data() + 23, 0), 11);
    EXPECT_EQ(v, 317u);
    EXPECT_EQ(AtomTagTxtHeaderSize(), 18u);
}
