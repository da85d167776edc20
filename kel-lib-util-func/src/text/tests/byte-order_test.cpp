/*
 * Pins down how integers and floats are read from and written to stored bytes, whatever the byte
 * order of the host. The read tests share one unaligned byte run, and the write test stores the
 * same values and compares them with that run.
 */
#include "kel-lib-util-func/src/text/byte-order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// Stored bytes, least significant first, one byte in front so that every read is unaligned.
constexpr uint8_t kBytes[] = {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
const uint8_t* const kAt = kBytes + 1;

TEST(ByteOrder, ReadsLeastSignificantByteFirstAtAnyAlignment)
{
    EXPECT_EQ(ReadLE16(kAt), 0x0201u);
    EXPECT_EQ(ReadLE32(kAt), 0x04030201u);
    EXPECT_EQ(ReadLE64(kAt), 0x8807060504030201ull);
    EXPECT_EQ(ReadLE<uint8_t>(kAt), 0x01u);
}

TEST(ByteOrder, BigEndianReadsTakeTheMostSignificantByteFirst)
{
    EXPECT_EQ(ReadBE<uint16_t>(kAt), 0x0102u);
    EXPECT_EQ(ReadBE<uint32_t>(kAt), 0x01020304u);
    // 0x88 lands in the lowest byte here; widened as a signed value it would set the 56 bits above
    // it.
    EXPECT_EQ(ReadBE<uint64_t>(kAt), 0x0102030405060788ull);
    EXPECT_EQ(ReadBE<uint8_t>(kAt), 0x01u);
    const uint8_t minus2[] = {0xFF, 0xFE};
    EXPECT_EQ(ReadBE<int16_t>(minus2), -2);
}

TEST(ByteOrder, SignedFormsTakeTheTopBitAsSign)
{
    // 0xFE followed by 0xFF bytes is -2 at widths of 8, 16, 32 and 64 bits, so one array serves
    // the four reads.
    const uint8_t minus2[] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ReadLE16s(minus2), -2);
    EXPECT_EQ(ReadLE32s(minus2), -2);
    EXPECT_EQ(ReadLE64s(minus2), -2);
    EXPECT_EQ(ReadLE<int8_t>(minus2), -2);
    const uint8_t reserved[] = {0xFD, 0xCF};
    EXPECT_EQ(ReadLE16s(reserved), static_cast<int16_t>(0xCFFD));
}

TEST(ByteOrder, FloatsAreTheirStoredBitPatterns)
{
    const uint8_t one[] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(ReadLEFloat(one), 1.0f);
    const uint8_t minusTwo[] = {0, 0, 0, 0, 0, 0, 0x00, 0xC0};
    EXPECT_EQ(ReadLEDouble(minusTwo), -2.0);
    const uint8_t nan[] = {0x00, 0x00, 0xC0, 0x7F};
    // A NaN compares unequal even to itself, so equality cannot be used here.
    EXPECT_TRUE(std::isnan(ReadLEFloat(nan)));
}

TEST(ByteOrder, WritesReadBackAndLayTheBytesOutLittleEndian)
{
    uint8_t out[9] = {};
    WriteLE64(out + 1, 0x8807060504030201ull);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[1 + i], kAt[i]) << "byte " << i;
    // Overwrites the low half only; out[5] must still hold 0x05 from the 64-bit write.
    WriteLE32(out + 1, 0xA1B2C3D4u);
    EXPECT_EQ(out[1], 0xD4u);
    EXPECT_EQ(out[4], 0xA1u);
    EXPECT_EQ(out[5], 0x05u) << "a 32-bit write stays within its 4 bytes";
    WriteLE16(out + 1, 0xBEEF);
    EXPECT_EQ(ReadLE16(out + 1), 0xBEEFu);
    // The argument's type sets the width: 8 bytes for this double, 4 for the int32_t below.
    WriteLE(out, -1.5);
    EXPECT_EQ(ReadLEDouble(out), -1.5);
    WriteLE(out, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(ReadLE32s(out), std::numeric_limits<int32_t>::min());
}

// A run copied in host order becomes the stored values through FromLE.
TEST(ByteOrder, FromLEMatchesReadLE)
{
    uint32_t host;
    std::memcpy(&host, kAt, sizeof host);
    EXPECT_EQ(FromLE(host), ReadLE32(kAt));
    // On a little-endian host the comparison above holds without a swap, so the swap is checked
    // separately at compile time.
    static_assert(byte_order_detail::SwapBytes<uint32_t>(0x01020304u) == 0x04030201u);
    static_assert(byte_order_detail::SwapBytes<uint16_t>(0xCFFD) == 0xFDCF);
}
} // namespace
