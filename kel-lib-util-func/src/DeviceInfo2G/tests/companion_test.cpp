/*
 * Checks the companion record made for a block of data: a fixed record of 88 bytes with a length,
 * a checksum, and a value and device codes taken from a marker inside the data. Marker and Join
 * build input with the marker at a chosen place, and Codes reads the stored list back. The type
 * given to CreateCompanion selects the checksum; parsing fills the record, and WriteBeside stores
 * it next to the data file under the extension .cmp.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/companion.h"

#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// Lays out what the parser looks for: the 8 marker bytes, the value in 4 bytes and each code in 2,
// low byte first. The code 0x0102 becomes 02 01.
std::vector<uint8_t> Marker(uint32_t value, std::vector<uint16_t> codes)
{
    std::vector<uint8_t> b(kCompanionMarker, kCompanionMarker + 8);
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(value >> (8 * i)));
    for (uint16_t c : codes)
    {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    return b;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two pointers select the range constructor of vector. n must not exceed 32, the number of codes
// the record has room for.
std::vector<uint16_t> Codes(const SCompanionRecord& r, size_t n) { return {r.deviceCodes, r.deviceCodes + n}; }

TEST(Companion, FreshRecordLayout)
{
    std::unique_ptr<ICompanion> c(CreateCompanion(0x10002));
    uint32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(c->GetRecord(size));
    // 24 bytes of header and 32 codes of 2 bytes make 88. This is also the layout of the stored
    // file, so moving a field changes the format.
    EXPECT_EQ(size, 88u);
    EXPECT_EQ(std::memcmp(bytes, "cmp\x01", 4), 0);
    // Of the type 0x10002 the 16-bit field keeps only the low half, 2.
    EXPECT_EQ(bytes[16], 2);
    EXPECT_EQ(bytes[17], 0);
    EXPECT_EQ(c->GetCompanionPath(), nullptr);
    EXPECT_EQ(offsetof(SCompanionRecord, deviceCodes), 24u);
    EXPECT_EQ(offsetof(SCompanionRecord, checksum), 20u);
}

TEST(Companion, ChecksumKinds)
{
    // Seven bytes, so that wider units leave a rest. Type 2 adds three 16-bit words and drops the
    // last byte: 0xFEFF + 0x0201 + 0x0403 is 0x10503, kept as 0x0503. Type 3 takes one 32-bit word
    // and drops three bytes. The stored length counts only the bytes used.
    const std::vector<uint8_t> data = {0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04, 0x05};
    const struct
    {
        int32_t type;
        uint32_t length;
        uint32_t checksum;
    } cases[] = {
        {1, 7, 0xFF + 0xFE + 1 + 2 + 3 + 4 + 5},
        {2, 6, (0xFEFF + 0x0201 + 0x0403) & 0xFFFF},
        {3, 4, 0x0201FEFF},
    };
    for (const auto& k : cases)
    {
        std::unique_ptr<ICompanion> c(CreateCompanion(k.type));
        ASSERT_TRUE(c->ParseVector(data)) << k.type;
        const SCompanionRecord& r = *c->GetRecordPointer();
        EXPECT_EQ(r.length, k.length) << k.type;
        EXPECT_EQ(r.checksum, k.checksum) << k.type;
        // Without a marker in the data the record gets these three default codes.
        EXPECT_EQ(Codes(r, 4), (std::vector<uint16_t>{410, 420, 430, 0}));
    }
    // A byte sum wraps at 16 bits.
    std::unique_ptr<ICompanion> c(CreateCompanion(1));
    ASSERT_TRUE(c->ParseVector(std::vector<uint8_t>(300, 0xFF)));
    // 300 * 255 is 76500, and less 65536 that leaves 10964.
    EXPECT_EQ(c->GetRecordPointer()->checksum, (300u * 0xFF) & 0xFFFF);

    std::unique_ptr<ICompanion> bad(CreateCompanion(4));
    EXPECT_FALSE(bad->ParseVector(Marker(5, {12})));
    EXPECT_EQ(bad->GetRecordPointer()->markerValue, 5u); // the search ran first
    EXPECT_EQ(bad->GetRecordPointer()->length, 0u);

    std::unique_ptr<ICompanion> empty(CreateCompanion(2));
    EXPECT_TRUE(empty->ParseBuffer(nullptr, 0));
    EXPECT_EQ(empty->GetRecordPointer()->checksum, 0u);
    EXPECT_EQ(Codes(*empty->GetRecordPointer(), 3), (std::vector<uint16_t>{410, 420, 430}));
}

TEST(Companion, MarkerPositions)
{
    {
        std::unique_ptr<ICompanion> c(CreateCompanion(1));
        // The marker starts at an odd offset, so the search goes byte by byte. A code of 0 ends
        // the list, and the 56 behind it is not stored.
        ASSERT_TRUE(c->ParseVector(Join({1, 2, 3}, Marker(5, {12, 34, 0, 56}))));
        EXPECT_EQ(c->GetRecordPointer()->markerValue, 5u);
        EXPECT_EQ(Codes(*c->GetRecordPointer(), 4), (std::vector<uint16_t>{12, 34, 0, 0}));
    }
    {
        std::vector<uint16_t> forty(40);
        for (size_t i = 0; i < forty.size(); ++i)
            forty[i] = static_cast<uint16_t>(i + 1);
        std::unique_ptr<ICompanion> c(CreateCompanion(3));
        ASSERT_TRUE(c->ParseVector(Marker(9, forty)));
        // Of the 40 codes the first 32 are kept; the others must not run past the end of the
        // record.
        EXPECT_EQ(c->GetRecordPointer()->deviceCodes[31], 32);
    }
    // Cut by the end of the data: a marker in the last 8 bytes has no value, one with half a
    // code keeps only the whole codes; one cut before its end is no marker.
    const std::vector<uint8_t> full = Join({7, 7}, Marker(0x11223344, {0x0102, 0x0304}));
    // A marker that is found replaces the default codes even when none follow it, hence {0, 0}
    // from 2 + 8 on. Three of the four value bytes count as no value.
    const struct
    {
        size_t length;
        uint32_t value;
        std::vector<uint16_t> codes;
    } cases[] = {
        {2 + 7, 0, {410, 420, 430, 0}},
        {2 + 8, 0, {0, 0}},
        {2 + 11, 0, {0, 0}},
        {2 + 12, 0x11223344, {0, 0}},
        {2 + 15, 0x11223344, {0x0102, 0}},
        {2 + 16, 0x11223344, {0x0102, 0x0304}},
    };
    for (const auto& k : cases)
    {
        std::unique_ptr<ICompanion> c(CreateCompanion(1));
        ASSERT_TRUE(c->ParseVector(std::vector<uint8_t>(full.begin(), full.begin() + k.length)));
        EXPECT_EQ(c->GetRecordPointer()->markerValue, k.value) << k.length;
        EXPECT_EQ(Codes(*c->GetRecordPointer(), k.codes.size()), k.codes) << k.length;
    }
}

TEST(Companion, PathBesideTheData)
{
    // Only a dot after the last separator starts an extension, and both slashes separate. In
    // fw.tar.gz just the last part is exchanged.
    const struct
    {
        const wchar_t* data;
        const wchar_t* companion;
    } cases[] = {
        {L"/a/fw.bin", L"/a/fw.cmp"},        {L"/a/fw", L"/a/fw.cmp"},
        {L"/a.b/fw", L"/a.b/fw.cmp"},        {L"C:\\x.y\\fw", L"C:\\x.y\\fw.cmp"},
        {L"/a/fw.tar.gz", L"/a/fw.tar.cmp"}, {L"fw.s19", L"fw.cmp"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(CompanionPathFor(k.data), k.companion) << k.data;
}

TEST(Companion, WriteBesideStoresTheRecord)
{
    testsupport::TempDir dir;
    std::unique_ptr<ICompanion> c(CreateCompanion(1));
    ASSERT_TRUE(c->ParseVector({1, 2, 3}));
    ASSERT_TRUE(c->WriteBeside(dir.wstr() + L"image.bin"));
    ASSERT_NE(c->GetCompanionPath(), nullptr);
    EXPECT_EQ(*c->GetCompanionPath(), dir.wstr() + L"image.cmp");
    const std::string stored = dir.Read("image.cmp");
    ASSERT_EQ(stored.size(), 88u);
    EXPECT_EQ(std::memcmp(stored.data(), c->GetRecordPointer(), 88), 0);

    EXPECT_FALSE(c->WriteBeside(dir.wstr() + L"missing/image.bin"));
    // The path is set before the write is tried, so after a failure it names the file that could
    // not be written.
    EXPECT_EQ(*c->GetCompanionPath(), dir.wstr() + L"missing/image.cmp");
}
} // namespace
