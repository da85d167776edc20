/*
 * Pins the 64-byte identity record down to its exact bytes, together with the checksum, validity,
 * version and serial number functions that work on it. A record is initialised first, then its
 * fields are set, and the checksum is computed and stored last, because changing a summed field
 * makes the stored value stale. Version texts travel the other way as well: they are parsed into
 * four bytes, stored in the record and formatted again. Tables of small cases cover the limits of
 * each function.
 */
#include "kel-lib-util-func/src/identity/identity-record.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Copies the raw memory of the record, so comparisons cover the reserved bytes too and depend on
// the byte order in memory.
std::vector<uint8_t> BytesOf(const SIdentityRecord& record)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof(record));
}

SVersionBytes V(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return SVersionBytes{a, b, c, d}; }

bool Same(SVersionBytes a, SVersionBytes b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
} // namespace

TEST(IdentityRecord, FreshRecordGoldenBytes)
{
    SIdentityRecord record;
    // Filled with a non-zero pattern so that a byte the initialisation fails to write shows up
    // against the expected zeros.
    std::memset(&record, 0xAB, sizeof(record));
    EXPECT_EQ(&InitIdentityRecord(record), &record);
    std::vector<uint8_t> expected(64, 0);
    expected[0] = 0x69;
    expected[1] = 0x64;
    expected[2] = 0x6E;
    // Byte 3 is the record version and byte 4 the low byte of the payload length: 64 bytes less
    // the 8-byte header are 56. The checksum stays 0 because the whole payload is zero.
    expected[3] = 1;
    expected[4] = 56;
    EXPECT_EQ(BytesOf(record), expected);
    EXPECT_TRUE(IsIdentityRecordValid(record));
    EXPECT_EQ(GetIdentityChecksum(record), 0);
    EXPECT_EQ(GetIdentityRecordVersion(record), 1);

    SIdentityRecord other;
    std::memset(&other, 0x11, sizeof(other));
    ResetIdentityRecord(other);
    EXPECT_EQ(BytesOf(other), expected);
}

// The way a reader builds a record of its own from a session header.
TEST(IdentityRecord, BuiltRecordGoldenBytesAndChecksum)
{
    SIdentityRecord record;
    InitIdentityRecord(record);
    record.deviceCode = 0x01020304;
    record.serialNumber = 0xFFFFFFFE;
    // Zeroed first because ParseVersionText leaves its output untouched when it cannot read the
    // text.
    SVersionBytes firmware{};
    ParseVersionText(L"12.34.56b", firmware);
    SetIdentityFirmwareVersion(record, firmware);
    EXPECT_FALSE(IsIdentityRecordValid(record)) << "checksum not yet updated";
    SetIdentityChecksum(record, ComputeIdentityChecksum(record));
    EXPECT_TRUE(IsIdentityRecordValid(record));

    std::vector<uint8_t> expected(64, 0);
    // Numbers lie low byte first, so 0x01020304 appears as 4, 3, 2, 1. Bytes 6 and 7 hold the
    // checksum and are filled in after the copy below, which would otherwise overwrite them with
    // zeros.
    const uint8_t head[] = {0x69, 0x64, 0x6E, 1,    56, 0, 0, 0, 4,  3,  2,  1,
                            0xFE, 0xFF, 0xFF, 0xFF, 0,  0, 0, 0, 12, 34, 56, 'b'};
    std::memcpy(expected.data(), head, sizeof(head));
    // The sum is 1229, or 0x04CD, stored as 0xCD in byte 6 and 0x04 in byte 7. Header bytes are
    // not summed, so storing the checksum does not change it.
    const unsigned sum = 4 + 3 + 2 + 1 + 0xFE + 3 * 0xFF + 12 + 34 + 56 + 'b';
    expected[6] = static_cast<uint8_t>(sum & 0xFF);
    expected[7] = static_cast<uint8_t>(sum >> 8);
    EXPECT_EQ(BytesOf(record), expected);
    EXPECT_EQ(GetIdentityChecksum(record), sum);

    EXPECT_EQ(GetIdentityDeviceCode(record), 0x01020304u);
    EXPECT_EQ(GetIdentitySerialNumber(record), 0xFFFFFFFEu);
    EXPECT_TRUE(Same(GetIdentityFirmwareVersion(record), V(12, 34, 56, 'b')));
    EXPECT_TRUE(Same(GetIdentityRecoveryVersion(record), V(0, 0, 0, 0)));
    EXPECT_TRUE(Same(GetIdentityHardwareVersion(record), V(0, 0, 0, 0)));
    EXPECT_EQ(FormatIdentityFirmwareVersion(record), L"12.34.56b");
    EXPECT_EQ(FormatIdentityRecoveryVersion(record), L"00.00.00");

    SIdentityRecord copy;
    EXPECT_EQ(&CopyIdentityRecord(copy, record), &copy);
    EXPECT_EQ(BytesOf(copy), expected);
}

TEST(IdentityRecord, ChecksumSumsBytesAsUnsigned)
{
    SIdentityRecord record;
    InitIdentityRecord(record);
    // Fills everything after the 8-byte header. Read as unsigned, the 56 bytes add up to 14280;
    // signed bytes would each count as -1.
    std::memset(reinterpret_cast<uint8_t*>(&record) + 8, 0xFF, 56);
    EXPECT_EQ(ComputeIdentityChecksum(record), static_cast<uint16_t>(56 * 255));
    SetIdentityChecksum(record, ComputeIdentityChecksum(record));
    EXPECT_TRUE(IsIdentityRecordValid(record));
}

TEST(IdentityRecord, Validity)
{
    struct Case
    {
        const char* name;
        void (*change)(SIdentityRecord&);
        bool valid;
    };
    // Each change starts from a fresh record whose payload and checksum are zero. Flag 0x02
    // switches off the checksum comparison, while 0x01 is summed like any payload byte and so no
    // longer matches the stored 0. Version and length lie outside the sum, and a wrong value in
    // either is refused even though the checksum still agrees.
    const Case cases[] = {
        {"payload byte changed", [](SIdentityRecord& r) { r.reserved30[5] = 1; }, false},
        {"serial changed", [](SIdentityRecord& r) { r.serialNumber = 7; }, false},
        {"no-check flag set", [](SIdentityRecord& r) { r.flags |= 0x02; }, true},
        {"no-check flag, other bytes and any checksum",
         [](SIdentityRecord& r) {
             r.flags = 0x02;
             r.deviceCode = 99;
             r.checksum = 0x1234;
         },
         true},
        {"other flag bit", [](SIdentityRecord& r) { r.flags = 0x01; }, false},
        {"checksum right, version 2", [](SIdentityRecord& r) { r.recordVersion = 2; }, false},
        {"checksum right, length 55", [](SIdentityRecord& r) { r.payloadLength = 55; }, false},
        {"wrong tag", [](SIdentityRecord& r) { r.tag[2] = 'N'; }, false},
        {"wrong tag start", [](SIdentityRecord& r) { r.tag[0] = 'x'; }, false},
        {"changed and re-summed",
         [](SIdentityRecord& r) {
             r.deviceCode = 0x12345678;
             r.checksum = ComputeIdentityChecksum(r);
         },
         true},
    };
    for (const Case& c : cases)
    {
        SIdentityRecord record;
        InitIdentityRecord(record);
        c.change(record);
        EXPECT_EQ(IsIdentityRecordValid(record), c.valid) << c.name;
    }
}

TEST(IdentityRecord, ChecksumNeverRunsPastTheRecord)
{
    // A stored length larger than the record must not make the sum read beyond its 64 bytes.
    struct Padded
    {
        SIdentityRecord record;
        uint8_t after[64];
    } padded;
    InitIdentityRecord(padded.record);
    // These bytes follow the record directly, so reading even one of them would add 255 to the
    // expected 0.
    std::memset(padded.after, 0xFF, sizeof(padded.after));
    padded.record.payloadLength = 0xFFFF;
    EXPECT_EQ(ComputeIdentityChecksum(padded.record), 0);
    // Four payload bytes cover only the device code, 0x0101, whose bytes add up to 2; the serial
    // number's 5 starts at the next byte and would make it 7.
    padded.record.payloadLength = 4;
    padded.record.serialNumber = 5;
    padded.record.deviceCode = 0x0101;
    EXPECT_EQ(ComputeIdentityChecksum(padded.record), 2) << "sums only the first 4 payload bytes";
}

TEST(IdentityRecord, FirmwareNewerThan)
{
    struct Case
    {
        SVersionBytes stored;
        SVersionBytes other;
        bool newer;
    };
    // The first differing byte decides: 1.2.3 is older than 1.3.0 although its third byte is
    // larger. Equal versions are not newer, and 0xFF is compared as plain 255 here, although
    // FormatVersionBytes treats it as absent.
    const Case cases[] = {
        {V(1, 2, 3, 'a'), V(1, 2, 3, 'a'), false}, {V(1, 2, 3, 'b'), V(1, 2, 3, 'a'), true},
        {V(1, 2, 3, 0), V(1, 3, 0, 0), false},     {V(2, 0, 0, 0), V(1, 99, 99, 'z'), true},
        {V(0xFF, 0, 0, 0), V(200, 0, 0, 0), true}, {V(1, 2, 3, 0), V(1, 2, 4, 0), false},
        {V(1, 2, 5, 0), V(1, 2, 4, 0xFF), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SIdentityRecord record;
        InitIdentityRecord(record);
        SetIdentityFirmwareVersion(record, cases[i].stored);
        EXPECT_EQ(IsFirmwareNewerThan(record, cases[i].other), cases[i].newer) << "case " << i;
    }
}

TEST(IdentityRecord, FormatVersionBytes)
{
    struct Case
    {
        SVersionBytes version;
        const wchar_t* text;
    };
    // Numbers are padded to at least two digits. An absent (0xFF) first or second number becomes
    // two dashes, an absent third one leaves nothing after its dot, and four absent bytes give an
    // empty text. The last byte is shown only when it is a letter; the character just after Z is
    // dropped.
    const Case cases[] = {
        {V(1, 2, 3, 'a'), L"01.02.03a"},
        {V(1, 2, 0xFF, 0), L"01.02."},
        {V(0xFF, 5, 6, 0), L"--.05.06"},
        {V(0, 0, 0, 0), L"00.00.00"},
        {V(0xFF, 0xFF, 0xFF, 0xFF), L""},
        {V(0xFF, 0xFF, 0xFF, 'a'), L"--.--.a"},
        {V(12, 100, 255 - 1, 'Z'), L"12.100.254Z"},
        {V(1, 2, 3, '1'), L"01.02.03"},
        {V(1, 2, 3, 0xFF), L"01.02.03"},
        {V(1, 2, 3, '['), L"01.02.03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatVersionBytes(c.version), c.text) << c.text;
}

TEST(IdentityRecord, ParseVersionText)
{
    struct Case
    {
        const wchar_t* text;
        SVersionBytes expected;
    };
    // Start values that differ from the parsed ones reveal which bytes were left alone.
    const SVersionBytes start = V(9, 9, 9, 'q');
    // Fewer than eight characters, or anything but a dot at positions 2 and 5, change nothing.
    // Exactly nine characters also set the last byte, letter or not; with eight or ten it keeps
    // its old value. In the case starting with a, 10 * 49 is 490, of which the low 8 bits are 234.
    const Case cases[] = {
        {L"12.34.56", V(12, 34, 56, 'q')},
        {L"12.34.56b", V(12, 34, 56, 'b')},
        {L"12.34.567", V(12, 34, 56, '7')},
        {L"1.23.45A", start},
        {L"12.34.56ab", V(12, 34, 56, 'q')},
        {L"12.34.5", start},
        {L"12-34.56", start},
        {L"12.34-56", start},
        {L"", start},
        // Not checked to be digits: low 8 bits of the arithmetic.
        {L"a0.00.00", V(static_cast<uint8_t>(10 * ('a' - '0')), 0, 0, 'q')},
    };
    for (const Case& c : cases)
    {
        SVersionBytes v = start;
        ParseVersionText(c.text, v);
        EXPECT_TRUE(Same(v, c.expected)) << c.text;
    }
}

TEST(IdentityRecord, UnparsableFirmwareTextLeavesZeroVersion)
{
    SIdentityRecord record;
    InitIdentityRecord(record);
    SVersionBytes firmware{};
    // The text has only seven characters, so nothing is written and the version stays zero; the
    // payload sum is then 0 and the record is valid.
    ParseVersionText(L"garbage", firmware);
    SetIdentityFirmwareVersion(record, firmware);
    SetIdentityChecksum(record, ComputeIdentityChecksum(record));
    EXPECT_TRUE(Same(GetIdentityFirmwareVersion(record), V(0, 0, 0, 0)));
    EXPECT_TRUE(IsIdentityRecordValid(record));
}

TEST(IdentityRecord, SerialNumberText)
{
    SIdentityRecord record;
    InitIdentityRecord(record);
    EXPECT_EQ(FormatIdentitySerialNumber(record), L"0");
    // The largest 32-bit value would print as -1 if it were treated as signed.
    record.serialNumber = 4294967295u;
    EXPECT_EQ(FormatIdentitySerialNumber(record), L"4294967295");
    record.serialNumber = 1000000;
    EXPECT_EQ(FormatIdentitySerialNumber(record), L"1000000");
}
