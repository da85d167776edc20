/*
 * Pins the pure conversions of the PLM format to hand-worked results: version texts, rate codes,
 * byte sums, field access and stored lengths. No file object is built; the functions take plain
 * numbers or a small byte buffer, so each test stands alone. The inputs sit mostly on limits, such
 * as an unknown code, a full text field or a table end exactly on a slot boundary.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kel-lib-streams-db/src/formats/plm/parser/PlmFormat.h"

namespace
{
TEST(PlmFormat, PackedVersionText)
{
    const struct
    {
        uint32_t word;
        const wchar_t* text;
    } cases[] = {
        {0x00215050, L"2.15.05"},
        {0x00215051, L"2.15.05G"},
        {0x00215059, L"2.15.05O"},
        {0x0021505A, L"2.15.05A"},
        {0x0021505F, L"2.15.05F"},
        {0x0AB0CD00, L"a.0c.d0"},
        // A major part above 15 keeps only its first hexadecimal digit.
        {0x02100000, L"2.00.00"},
    };
    // The last hexadecimal digit picks the suffix: 0 gives none, 1 to 9 give G to O, and A to F
    // give themselves.
    for (const auto& c : cases)
        EXPECT_EQ(plm::PackedVersionText(c.word), c.text) << std::hex << c.word;
}

TEST(PlmFormat, LoggerVersionTextIsThreeHexPairs)
{
    EXPECT_EQ(plm::LoggerVersionText(0x41, 0x0a, 0xff), L"41.0a.ff");
    EXPECT_EQ(plm::LoggerVersionText(0, 0, 0), L"00.00.00");
}

TEST(PlmFormat, RateCodes)
{
    const struct
    {
        int16_t code;
        int16_t hz, ms;
    } cases[] = {{0, 1, 1000},  {2, 10, 100},   {8, 1000, 1},   {9, 5, 200},    {10, 0, 32000},
                 {13, 10, 100}, {14, 0, 32000}, {15, 0, 32000}, {-1, 0, 32000}, {1000, 0, 32000}};
    // A code without a rate yields 0 Hz with a period of 32000 ms, so a divisor taken from the
    // rate must be checked first.
    for (const auto& c : cases)
    {
        const plm::SPlmRateCode r = plm::RateOf(c.code);
        EXPECT_EQ(r.rateHz, c.hz) << c.code;
        EXPECT_EQ(r.periodMs, c.ms) << c.code;
    }
}

TEST(PlmFormat, ChunkByteSumAddsUnsignedBytesAndWraps)
{
    const uint8_t bytes[] = {0xFF, 0x01, 0x80};
    EXPECT_EQ(plm::ChunkByteSum(bytes, 3), 0x180u);
    EXPECT_EQ(plm::ChunkByteSum(nullptr, 10), 0u);
    // The third argument is the sum to continue from: 0xFFFFFFFF + 0xFF wraps to 0xFE.
    EXPECT_EQ(plm::ChunkByteSum(bytes, 1, 0xFFFFFFFFu), 0xFEu);
}

TEST(PlmFormat, FieldTextStaysWithinItsField)
{
    uint8_t rec[24];
    std::memset(rec, 'x', sizeof rec);
    EXPECT_EQ(plm::FieldText(rec, 2, 20), std::string(20, 'x'));
    rec[5] = 0;
    EXPECT_EQ(plm::FieldText(rec, 2, 20), "xxx");
    plm::PutFieldText(rec, 0, 4, "abcdef");
    EXPECT_EQ(plm::FieldText(rec, 0, 4), "abcd");
    // The shorter text must clear the rest of the field, or the old "cd" would still be read.
    plm::PutFieldText(rec, 0, 4, "ab");
    EXPECT_EQ(rec[2], 0);
    EXPECT_EQ(rec[3], 0);
}

TEST(PlmFormat, FieldAccessorsReadOddOffsetsLittleEndian)
{
    uint8_t rec[8] = {};
    plm::Put<uint32_t>(rec, 1, 0x11223344u);
    EXPECT_EQ(rec[1], 0x44);
    EXPECT_EQ(rec[4], 0x11);
    EXPECT_EQ(plm::Get<uint32_t>(rec, 1), 0x11223344u);
    plm::Put<float>(rec, 3, 1.5f);
    EXPECT_EQ(plm::Get<float>(rec, 3), 1.5f);
}

TEST(PlmFormat, Version550FirstSlotIsTheFirstMultipleOf64KiBAtOrAboveTheTables)
{
    // E = 2048 + 1024 n + 256 m.
    EXPECT_EQ(plm::Version550SlotStart(1, 1), 65536u);
    EXPECT_EQ(plm::Version550SlotStart(62, 0), 65536u); // E = 65536 exactly
    // E is 2048 + 63488 + 256 = 65792, just past one slot, so it rounds up to two.
    EXPECT_EQ(plm::Version550SlotStart(62, 1), 131072u);
}

TEST(PlmFormat, StoredLengthByLayout)
{
    EXPECT_EQ(plm::StoredLengthOf(451, 2, 3, 0, 0, 100, 0), 100u + 668 * 2 + 134 * 3 + 510);
    EXPECT_EQ(plm::StoredLengthOf(600, 2, 3, 1, 4, 100, 0), 100u + 4128 + 96 * 4 + 1056 * 2 + 288 * 3 + 2272);
    EXPECT_EQ(plm::StoredLengthOf(550, 1, 1, 0, 0, 0, 7), 7u + 196608);
    EXPECT_EQ(plm::StoredLengthOf(500, 1, 1, 0, 0, 0, 7), 7u + 65536);
}
} // namespace
