/*
 * Checks MD5 digests against fixed values, both through the one-call Md5Hex and through CMd5 fed
 * step by step. Lengths around the 64-byte block and different splits between Update calls
 * exercise the padding and the carrying over of partial blocks. HexDigest stays empty until
 * Finalize, after which the state is fixed until Init.
 */
#include "kel-lib-utils/src/app-utils/md5.h"

#include <gtest/gtest.h>
#include <sstream>

namespace
{
// Bytes that differ from position to position, so that a misplaced word shows.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    // The values run 3, 10, 17 and wrap after 255 to 6. As 7 is odd, they repeat only after 256
    // bytes, longer than the inputs used here.
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
}

// Exactly 15625 blocks of 64 bytes, so the padding takes a block of its own.
const std::string kMillionA(1000000, 'a');
const char* const kMillionADigest = "7707d6ae4e027c70eea2a935c2296f21";
} // namespace

TEST(Md5, Rfc1321TestSuite)
{
    const struct
    {
        const char* message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Md5Hex(c.message), c.digest) << '"' << c.message << '"';
        std::ostringstream out;
        // An object built from a text is already final, so it can be streamed at once.
        out << CMd5(c.message);
        EXPECT_EQ(out.str(), c.digest);
    }
    EXPECT_EQ(Md5Hex(kMillionA), kMillionADigest);
}

TEST(Md5, PaddingEdges)
{
    // 55 bytes leave room for the length in the same block, 56 do not; 64 fill a block exactly.
    const struct
    {
        // Padding adds a marker byte and an 8-byte length: 55 + 1 + 8 = 64. 119 and 120 test the
        // same edge one block later.
        size_t length;
        const char* digest;
    } cases[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b"},  {56, "46c9907fc908ee68b1e7b8e71286a518"},
        {57, "1c805dd236c35cab25fcb1bc73802c51"},  {63, "a62f6d59e837867693f042f5b8f5a236"},
        {64, "7160b8fb5e9e4023d549c3971fbaeead"},  {65, "70bd662e7aefbda85a0f7244167b7897"},
        {119, "e84905d4214f4d1ca56c2cdcc152b143"}, {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
        {128, "10b2da1a82f16d99a81a7203fe9f02cb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Md5Hex(Pattern(c.length)), c.digest) << c.length << " bytes";
    // Embedded zero bytes are message bytes.
    EXPECT_EQ(Md5Hex(std::string(1, '\0')), "93b885adfe0da089cdf634904fd59f71");
}

TEST(Md5, FedInPieces)
{
    for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u, 4096u, 999999u})
    {
        CMd5 md5;
        for (size_t done = 0; done < kMillionA.size(); done += piece)
        {
            // The last piece may be shorter: in threes, 333333 full pieces leave 1 byte.
            const size_t n = std::min(piece, kMillionA.size() - done);
            md5.Update(kMillionA.data() + done, static_cast<uint32_t>(n));
        }
        EXPECT_EQ(md5.HexDigest(), "") << piece; // not final yet
        // A null pointer with length 0 must leave the message as it is.
        md5.Update(static_cast<const char*>(nullptr), 0);
        md5.Finalize();
        EXPECT_EQ(md5.HexDigest(), kMillionADigest) << "pieces of " << piece;
    }
}

TEST(Md5, FinalStateIsKept)
{
    CMd5 md5;
    md5.Update("abc", 3);
    md5.Finalize();
    // A second Finalize must not pad again, and the Update after it must be ignored.
    md5.Finalize();
    EXPECT_EQ(md5.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
    md5.Update("more", 4);
    md5.Finalize();
    EXPECT_EQ(md5.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
    // Init starts a new message.
    md5.Init();
    EXPECT_EQ(md5.HexDigest(), "");
    md5.Update("a", 1);
    md5.Finalize();
    EXPECT_EQ(md5.HexDigest(), "0cc175b9c0f1b6a831c399e269772661");
    // Without Finalize the result is empty text, not the digest of an empty message.
    EXPECT_EQ(CMd5().HexDigest(), "");
}
