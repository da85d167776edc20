/*
 * Exercises ByteCursor's bounds rules on a fixed ten-byte buffer. One test opens a fresh cursor
 * per table row and compares Fits, Take and Position; the other drives a single cursor through
 * typed reads, so its expected values depend on the order of the calls.
 */
#include "kel-lib-util-func/src/text/byte-cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace
{
constexpr uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
constexpr uint64_t kSize = sizeof kBytes;
// Adding 1 to this wraps to 0, so a check of position plus length against the size would wrongly
// accept the rows that use it.
constexpr uint64_t kHuge = std::numeric_limits<uint64_t>::max();

// From a start, the take of a length: whether it is given and where the cursor is afterwards.
TEST(ByteCursor, TakesOnlyWhatFollowsAndEndsOnAShortTake)
{
    struct Case
    {
        uint64_t at, length;
        bool given;
        uint64_t after;
    };
    // A position past the end holds nothing, not even 0 bytes; a position plus a length does not
    // wrap round.
    const Case cases[] = {
        {0, 0, true, 0},          {0, kSize, true, kSize},  {0, kSize + 1, false, kSize}, {3, 7, true, kSize},
        {3, 8, false, kSize},     {kSize, 0, true, kSize},  {kSize, 1, false, kSize},     {kSize + 1, 0, false, kSize},
        {1, kHuge, false, kSize}, {kHuge, 1, false, kSize},
    };
    for (const Case& c : cases)
    {
        ByteCursor cursor(kBytes, c.at);
        // Asked before Take, which moves the cursor even when it fails.
        EXPECT_EQ(cursor.Fits(c.length), c.given) << c.at << "+" << c.length;
        const uint8_t* p = cursor.Take(c.length);
        EXPECT_EQ(p != nullptr, c.given) << c.at << "+" << c.length;
        if (p)
        {
            EXPECT_EQ(p, kBytes + c.at);
        }
        EXPECT_EQ(cursor.Position(), c.after) << c.at << "+" << c.length;
    }
}

TEST(ByteCursor, ReadsLittleEndianValuesInOrderUntilOneDoesNotFit)
{
    ByteCursor c(kBytes);
    uint8_t b = 0;
    uint16_t h = 0;
    int32_t w = 0;
    EXPECT_TRUE(c.Read(b));
    EXPECT_TRUE(c.Read(h));
    EXPECT_TRUE(c.Read(w));
    EXPECT_EQ(b, 0x01u);
    EXPECT_EQ(h, 0x0302u);
    EXPECT_EQ(w, 0x07060504);
    // 1 + 2 + 4 bytes are consumed, leaving 3 of 10, too few for the 8-byte read below.
    EXPECT_EQ(c.Remaining(), 3u);
    uint64_t q = 42;
    EXPECT_FALSE(c.Read(q));
    EXPECT_EQ(q, 42u) << "a value that does not fit is not written";
    EXPECT_TRUE(c.AtEnd());
    EXPECT_EQ(c.Remaining(), 0u);

    // Seek makes the cursor usable again after the failed read.
    c.Seek(2);
    EXPECT_TRUE(c.Skip(4));
    double d = 0;
    EXPECT_FALSE(c.Read(d)) << "4 bytes left";
    c.Seek(kHuge);
    EXPECT_EQ(c.Remaining(), 0u);
    EXPECT_FALSE(c.Fits(0));
}
} // namespace
