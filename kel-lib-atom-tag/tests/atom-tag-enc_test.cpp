/*
 * Checks the writers of binary atom tags against one fixed byte sequence. The free functions and
 * the encoder object are fed the payload "abc", and their output is compared byte for byte or
 * decoded again with DecodeAtomTags. The refusal cases also check that the output is left as it
 * was, so a caller can go on using its buffer after a failure. The factory test goes through the
 * log file, because a refused encoder type shows up both as a null pointer and as a logged line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "logging/log-setup.h"
#include "logging/log.h"
#include "tests/support/temp-dir.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Twelve header bytes: "<h", the name padded with a NUL to four, the length 3 in four bytes with
// the low byte first, the version 0 and '>'. Then the payload and eight trailer bytes: '<', the
// name, a two-byte checksum and '>'. The checksum is the sum of the payload bytes, 97 + 98 + 99 =
// 294 = 0x0126, stored as 26 01. In all 12 + 3 + 8 = 23.
const Bytes kRcrAbc = {0x3C, 0x68, 0x52, 0x43, 0x52, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x3E,
                       0x61, 0x62, 0x63, 0x3C, 0x52, 0x43, 0x52, 0x00, 0x26, 0x01, 0x3E};
const uint8_t* Abc() { return reinterpret_cast<const uint8_t*>("abc"); }
} // namespace

TEST(AtomTagEnc, FreeFunctionsWriteTheGoldenTag)
{
    // The two leading bytes show that appending keeps what the vector already holds.
    Bytes out = {9, 9};
    EXPECT_TRUE(AppendBinAtomTag(out, "RCR", Abc(), 3, 0));
    EXPECT_EQ(Bytes(out.begin() + 2, out.end()), kRcrAbc);
    EXPECT_EQ(out[0], 9);

    // Encoding, unlike appending, replaces the contents: none of the hundred old bytes may remain
    // after the 23 new ones.
    Bytes hundred(100, 7);
    EXPECT_TRUE(EncodeBinAtomTag(hundred, PackTagName("RCR"), Abc(), 3, 0));
    EXPECT_EQ(hundred, kRcrAbc);

    // A payload inside the vector itself is read before the vector grows.
    Bytes self = {'a', 'b', 'c'};
    EXPECT_TRUE(AppendBinAtomTag(self, "RCR", self.data(), 3, 0));
    EXPECT_EQ(Bytes(self.begin() + 3, self.end()), kRcrAbc);
    Bytes inPlace = {'a', 'b', 'c'};
    // Here the payload lies in the very vector that is being replaced, so it has to be used before
    // its bytes are overwritten or freed.
    EXPECT_TRUE(EncodeBinAtomTag(inPlace, PackTagName("RCR"), inPlace.data(), 3, 0));
    EXPECT_EQ(inPlace, kRcrAbc);
}

TEST(AtomTagEnc, WriteBinAtomTagWritesAWholeTagOrNothing)
{
    // 23 is the exact fit and 22 is one byte short; 12 has room for the header alone and 11 not
    // even for that.
    struct Case
    {
        size_t capacity;
        size_t result;
    } cases[] = {{23, 23}, {40, 23}, {22, 0}, {12, 0}, {11, 0}, {0, 0}};
    for (const Case& c : cases)
    {
        // The buffer really has 40 bytes whatever capacity is claimed, and the 0xAA fill makes any
        // stray write visible.
        Bytes dest(40, 0xAA);
        EXPECT_EQ(WriteBinAtomTag(dest.data(), c.capacity, "RCR", Abc(), 3, 0), c.result) << c.capacity;
        if (c.result != 0)
            EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 23), kRcrAbc);
        else
            EXPECT_EQ(dest, Bytes(40, 0xAA)) << "partial tag written, capacity " << c.capacity;
    }
    EXPECT_EQ(WriteBinAtomTag(nullptr, 100, "RCR", Abc(), 3, 0), 0u);
}

TEST(AtomTagEnc, PayloadsTheLengthFieldCannotHoldAreRefused)
{
    // The length is checked before a byte is read, so a short real buffer is safe here.
    const size_t tooLong = size_t(1) << 32;
    Bytes out = {1, 2, 3};
    EXPECT_FALSE(AppendBinAtomTag(out, "RCR", Abc(), tooLong, 0));
    EXPECT_FALSE(EncodeBinAtomTag(out, PackTagName("RCR"), Abc(), tooLong, 0));
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
    Bytes dest(64, 0);
    // With SIZE_MAX as capacity, lack of room cannot be the reason for the 0; only the payload
    // length can.
    EXPECT_EQ(WriteBinAtomTag(dest.data(), SIZE_MAX, "RCR", Abc(), tooLong, 0), 0u);
    EXPECT_EQ(dest, Bytes(64, 0));
    EXPECT_FALSE(AppendBinAtomTag(out, "RCR", nullptr, 3, 0));

    CBinAtomTagEnc enc;
    EXPECT_FALSE(enc.AddTag("RCR", Abc(), tooLong, 0));
    EXPECT_EQ(enc.GetSize(), 0u);
}

TEST(AtomTagEnc, EncoderNestsAndCloses)
{
    std::unique_ptr<IAtomTagEnc> enc(IAtomTagEnc::createMe(0));
    ASSERT_NE(enc, nullptr);
    EXPECT_FALSE(enc->CloseTag());

    enc->OpenTag("RCR", 1);
    EXPECT_TRUE(enc->CloseTag());
    // An empty tag is 20 bytes: length 0, version 1 and a checksum of 0, since there is nothing to
    // sum.
    const Bytes emptyRcr = {0x3C, 0x68, 'R', 'C', 'R', 0, 0, 0, 0, 0, 1, 0x3E, 0x3C, 'R', 'C', 'R', 0, 0, 0, 0x3E};
    EXPECT_EQ(enc->GetBuffer(), emptyRcr);

    enc->Clear();
    EXPECT_EQ(enc->GetSize(), 0u);
    // "CNF" holds a "CHS" tag and "IN", and "IN" holds another "CHS" and three raw bytes. Each
    // "CHS" takes 23 bytes, "IN" 12 + 23 + 3 + 8 = 46 and "CNF" 12 + 23 + 46 + 8 = 89.
    enc->OpenTag("CNF", 2);
    enc->AddTag("CHS", std::string("one"), 0);
    enc->OpenTag("IN", 0);
    enc->AddTag("CHS", Bytes{'t', 'w', 'o'}, 0);
    enc->AddRaw(Abc(), 3);
    enc->CloseAllTags();
    EXPECT_FALSE(enc->CloseTag());

    const Bytes& buf = enc->GetBuffer();
    std::vector<SAtomTagInfo> outer;
    DecodeAtomTags(buf.data(), buf.size(), outer);
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0].name, "CNF");
    EXPECT_EQ(outer[0].version, 2);
    // The total equals the whole buffer only if closing "CNF" counted all that was nested in it.
    EXPECT_EQ(outer[0].totalLength, buf.size());

    std::vector<SAtomTagInfo> inner;
    DecodeAtomTags(outer[0].payload, outer[0].payloadLength, inner);
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner[0].name, "CHS");
    EXPECT_EQ(inner[1].name, "IN");
    std::vector<SAtomTagInfo> innermost;
    DecodeAtomTags(inner[1].payload, inner[1].payloadLength, innermost);
    ASSERT_EQ(innermost.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(innermost[0].payload), 3), "two");
    // The raw bytes sit after the inner tag, inside "IN".
    EXPECT_EQ(std::memcmp(inner[1].payload + innermost[0].totalLength, "abc", 3), 0);

    // Raw bytes taken from the encoder's own buffer.
    enc->Clear();
    enc->AddRaw(Abc(), 3);
    // Growing the buffer may move its storage, which would leave the source pointer dangling, so
    // the encoder has to cope with its own bytes as input.
    enc->AddRaw(enc->GetBuffer().data(), 3);
    EXPECT_EQ(enc->GetBuffer(), (Bytes{'a', 'b', 'c', 'a', 'b', 'c'}));
}

TEST(AtomTagEnc, Factories)
{
    testsupport::TempDir logDir;
    logDir.Write("log-options.txt", "[GLOBAL]\r\nwarn 1\r\n");
    SetLogFilePath((logDir.str() + "enc.log").c_str());
    EXPECT_EQ(IAtomTagEnc::createMe(1), nullptr);
    // The file is read after the shutdown, so the result does not depend on when the logger writes
    // its text out.
    ShutdownLogger();
    SetLogFilePath("");
    const std::string text = testsupport::ReadFileBytes(logDir.path() / "enc.log");
    EXPECT_NE(text.find("Atom tag encoder type <1> not implemented"), std::string::npos) << text;

    EXPECT_EQ(IAtomTagEnc::createMe(-3), nullptr);
    std::unique_ptr<IAtomTagEncoderBin> bin(IAtomTagEncoderBin::createMe());
    EXPECT_NE(bin, nullptr);
    std::unique_ptr<IAtomTagDecoderBin> dec(IAtomTagDecoderBin::createMe());
    EXPECT_NE(dec, nullptr);
}
