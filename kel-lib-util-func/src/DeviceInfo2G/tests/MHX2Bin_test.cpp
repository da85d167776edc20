/*
 * Writes small Motorola S-record files into a temporary directory, turns them into flat images
 * through IMHX2Bin and compares bytes, ranges, checksums and log text. Record and Join build the
 * input, and Load runs one conversion and copies the image out. Two ways of use are covered: an
 * object made for a file yields an image sized by its records, while an object made with an image
 * has a file loaded into that. Failing input shows as a null pointer or false with the reason in
 * the log, so those tests hold a LogCapture around the call and search what Finish returns.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/mhx-2-bin/MHX2Bin.h"

#include "kel-lib-funzioni/src/checksums.h"
#include "platform/fs.h"
#include "tests/support/log-capture.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace
{
// One record line: S, type, count, address of the type's width, data, checksum.
std::string Record(int type, uint32_t address, const std::vector<uint8_t>& data, bool lower = false)
{
    // The address has to fit the width chosen here, because the width given to printf is a
    // minimum: a larger address would print extra digits and shift the rest of the record.
    const int addressBytes = type == 0 || type == 1 || type == 9 ? 2 : type == 2 || type == 8 ? 3 : 4;
    // The count covers address, data and the checksum byte itself: an S1 record with 4 data bytes
    // has 2 + 4 + 1 = 7. Data must keep it within 255, as %02X would print a third digit beyond
    // that.
    const unsigned count = static_cast<unsigned>(addressBytes + data.size() + 1);
    // The longest prefix is S, the type digit, two count digits and eight address digits, 12
    // characters and the NUL.
    char part[16];
    std::snprintf(part, sizeof part, lower ? "S%d%02x%0*x" : "S%d%02X%0*X", type, count, 2 * addressBytes, address);
    std::string line = part;
    unsigned sum = count;
    for (int i = 0; i < addressBytes; ++i)
        sum += address >> (8 * i) & 0xFF;
    for (uint8_t b : data)
    {
        std::snprintf(part, sizeof part, lower ? "%02x" : "%02X", b);
        line += part;
        sum += b;
    }
    // The checksum is the ones' complement of the low byte of the sum over count, address and
    // data. An S9 record with address 0 sums to 3, which gives FC, as in the literal S9030000FC
    // used below.
    std::snprintf(part, sizeof part, lower ? "%02x" : "%02X", ~sum & 0xFF);
    return line + part;
}

// The last line gets its line end as well.
std::string Join(const std::vector<std::string>& lines, const char* end = "\n")
{
    std::string text;
    for (const std::string& l : lines)
        text += l + end;
    return text;
}

// The range is half open: end is the address one past the last byte, so end - start is the image
// size.
struct Image
{
    const uint8_t* bytes = nullptr;
    uint16_t checksum = 0;
    uint32_t start = 0;
    uint32_t end = 0;
};

// Runs one conversion with a fresh object. The returned bytes live in a static buffer shared by
// the calls, so they hold until the next Load that succeeds; a test that needs two images must
// finish with the first before it asks for the second.
Image Load(const std::wstring& path, bool generic)
{
    std::unique_ptr<IMHX2Bin> m(CreateMhx2BinForFile(path));
    Image image;
    image.bytes = generic ? m->GetBinBuffPtrAndLen_Generic(image.checksum, image.start, image.end)
                          : m->GetBinBuffPtrAndLen(image.checksum, image.start, image.end);
    // Copied out while the object holds the image.
    static std::vector<uint8_t> kept;
    // A failed conversion keeps its null pointer, which is what the failure tests look for.
    if (image.bytes != nullptr)
    {
        kept.assign(image.bytes, image.bytes + (image.end - image.start));
        image.bytes = kept.data();
    }
    return image;
}

// The same file gives two images. The plain one reaches down to address 0 and fills 0x1234 bytes
// with 0xFF ahead of the data, the generic one starts at the record itself. The S0 header's data
// must show up in neither.
TEST(MHX2Bin, OneS1RecordInBothAlignments)
{
    testsupport::TempDir dir;
    const auto path =
        dir.Write("fw.s19", Join({Record(0, 0, {'h', 'd', 'r'}), Record(1, 0x1234, {1, 2, 3, 4}), "S9030000FC"}))
            .wstring();
    const Image plain = Load(path, false);
    ASSERT_NE(plain.bytes, nullptr);
    EXPECT_EQ(plain.start, 0u);
    EXPECT_EQ(plain.end, 0x1238u);
    std::vector<uint8_t> expected(0x1238, 0xFF);
    for (int i = 0; i < 4; ++i)
        expected[0x1234 + i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(std::vector<uint8_t>(plain.bytes, plain.bytes + 0x1238), expected);
    // The plain checksum runs over the filler too, hence the sum over the whole expected image.
    EXPECT_EQ(plain.checksum, ChecksumSum16(expected.data(), expected.size()));

    const Image generic = Load(path, true);
    ASSERT_NE(generic.bytes, nullptr);
    EXPECT_EQ(generic.start, 0x1234u);
    EXPECT_EQ(generic.end, 0x1238u);
    // The sum takes little-endian 16-bit words: 01 02 counts as 0x0201 and 03 04 as 0x0403,
    // together 0x0604.
    EXPECT_EQ(generic.checksum, 0x0201 + 0x0403);
}

// Expected starts differ by alignment, while the end is the same in both: highest record address
// plus its data length, such as 0x0A1234 + 2 = 0x0A1236. The records are given out of address
// order on purpose of the check, so the start must come from the lowest one, not from the first.
TEST(MHX2Bin, S2AndS3FilesAlign)
{
    testsupport::TempDir dir;
    const struct
    {
        std::string text;
        uint32_t plainStart, genericStart, end;
    } cases[] = {
        // The first S2 record's page sets the mask; the lower record of the same page aligns to it.
        {Join({Record(2, 0x0A1234, {0xAA, 0xBB}), Record(2, 0x0A0010, {0xCC}), "S804000000FB"}), 0x080000, 0x0A0000,
         0x0A1236},
        {Join({Record(3, 0x08123456, {1, 2, 3}), Record(3, 0x08123400, {9}), "S70500000000FA"}), 0x08100000, 0x08123400,
         0x08123459},
        // Lower-case digits, CR LF line ends, an unchecked first character and blank lines.
        {Join({"", "x" + Record(3, 0x20, {5, 6}, true).substr(1), Record(1, 0x10, {7}, true), ""}, "\r\n"), 0, 0x10,
         0x22},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const auto path = dir.Write("f" + std::to_string(n++), c.text).wstring();
        const Image plain = Load(path, false);
        ASSERT_NE(plain.bytes, nullptr) << c.text;
        EXPECT_EQ(plain.start, c.plainStart) << c.text;
        EXPECT_EQ(plain.end, c.end) << c.text;
        const Image generic = Load(path, true);
        ASSERT_NE(generic.bytes, nullptr) << c.text;
        EXPECT_EQ(generic.start, c.genericStart) << c.text;
        EXPECT_EQ(generic.end, c.end) << c.text;
    }
    // The third case again, whose generic image starts at 0x10: index 0 is address 0x10, index
    // 0x10 is address 0x20, and the gap between the two records reads 0xFF.
    const Image last = Load(dir.wstr() + L"f2", true);
    EXPECT_EQ(last.bytes[0], 7);
    EXPECT_EQ(last.bytes[0x10], 5);
    EXPECT_EQ(last.bytes[0x11], 6);
    EXPECT_EQ(last.bytes[1], 0xFF);
}

// A malformed line must fail the whole conversion, even though a good record precedes it. That
// good record also makes the reported line number 2 in each case.
TEST(MHX2Bin, HostileFilesFail)
{
    testsupport::TempDir dir;
    const struct
    {
        std::string line;
        const char* message;
    } cases[] = {
        {Record(4, 0, {1}), "Unknown S record Type"},
        {Record(5, 0, {}), "Unknown S record Type"},
        {"S", "Not valid Hex code in SRecord"},
        {"S1", "Not valid Hex code in SRecord"},
        {"S10512", "Not valid Hex code in SRecord"},                         // the line ends inside the address
        {"S1021234", "Not valid Hex code in SRecord"},                       // a count below address and checksum
        {"S108123401020304", "Not valid Hex code in SRecord"},               // fewer data bytes than counted
        {"S1051234G1FF", "Not valid Hex code in SRecord"},                   // a bad digit in the data
        {"S1Z51234", "Not valid Hex code in SRecord"},                       // a bad digit in the count
        {Record(3, 0xFFFFFFFE, {1, 2, 3}), "Not valid Hex code in SRecord"}, // wraps past 4 GiB
        {Record(3, 0xFFFFFFFC, {1, 2, 3, 4}), "Not valid Hex code in SRecord"},
        {"S10512340102B", "Not valid Hex code in SRecord"}, // an odd digit count: the checksum cut
        {"S1051234010200", "SRecord checksum does not match its bytes"},
        {"S9030000FD", "SRecord checksum does not match its bytes"}, // a terminator is a record too
        {Record(1, 0x1234, {1, 2}) + "0", "SRecord longer than its count"},
        {Record(0, 0, {'h'}) + " x", "SRecord longer than its count"},
    };
    // Gives each case a file name of its own; the expected message is matched up to the "h" that
    // the names share.
    int n = 0;
    for (const auto& c : cases)
    {
        const auto path = dir.Write("h" + std::to_string(n++), Join({Record(1, 0x100, {1}), c.line})).wstring();
        testsupport::LogCapture log;
        EXPECT_EQ(Load(path, false).bytes, nullptr) << c.line;
        const std::string text = log.Finish();
        EXPECT_NE(text.find(std::string("Exception caught ") + c.message + " at line 2 of " + dir.str() + "h"),
                  std::string::npos)
            << c.line << text;
        EXPECT_NE(text.find("CMHX2Bin::GetBinBuffPtrAndLen"), std::string::npos) << text;
        // The record interpreter's name is logged for an unknown type and must be absent for the
        // other errors, so this compares two booleans rather than just searching.
        EXPECT_EQ(text.find("CMHX2Bin::InterpretaSRecord") != std::string::npos,
                  std::string(c.message) == "Unknown S record Type")
            << text;
    }
    // The largest legal record ends at the last address.
    const auto top = dir.Write("top", Join({Record(3, 0xFFFFFFFB, {1, 2, 3, 4})})).wstring();
    // 0xFFFFFFFB + 4 = 0xFFFFFFFF still fits the 32-bit exclusive end. One address higher, as in
    // the 0xFFFFFFFC case above, the end would wrap to 0.
    const Image image = Load(top, true);
    ASSERT_NE(image.bytes, nullptr);
    EXPECT_EQ(image.end, 0xFFFFFFFFu);
    EXPECT_EQ(image.bytes[3], 4);
}

// Written by GNU objcopy (-I binary -O srec --change-addresses 0x08000000) from the 40 bytes 7i + 3.
const char* const kObjcopyFile = "S00B00006677332E7372656309\n"
                                 "S31508000000030A11181F262D343B424950575E656C6A\n"
                                 "S31508000010737A81888F969DA4ABB2B9C0C7CED5DC5A\n"
                                 "S30D08000020E3EAF1F8FF060D14EE\n"
                                 "S70508000000F2\n";

// Input that Record did not produce guards against the helper and the loader sharing one mistake.
// Each damage below is a small edit to a single line, and both alignments as well as the load into
// a prepared image must refuse it with the same reason.
TEST(MHX2Bin, AFileOfAnotherToolLoadsAndEveryDamageToItFails)
{
    testsupport::TempDir dir;
    std::vector<uint8_t> expected;
    // The cast wraps at 256: i = 37 gives 262, stored as 6, which is the 06 after FF in the fourth
    // line of the text.
    for (int i = 0; i < 40; ++i)
        expected.push_back(static_cast<uint8_t>(7 * i + 3));
    std::string text = kObjcopyFile;
    // Blanks after a record are no damage.
    text.insert(text.find("EE\n") + 2, " \t");
    // 0x08000000 already lies on the plain alignment's boundary, so both forms give the same 40
    // bytes, 0x08000000 to 0x08000028.
    for (const bool generic : {false, true})
    {
        const Image image = Load(dir.Write("fw.srec", text).wstring(), generic);
        ASSERT_NE(image.bytes, nullptr);
        EXPECT_EQ(image.start, 0x08000000u);
        EXPECT_EQ(image.end, 0x08000028u);
        EXPECT_EQ(std::vector<uint8_t>(image.bytes, image.bytes + 40), expected);
    }
    const struct
    {
        std::string from, to;
        int line;
        const char* message;
    } cases[] = {
        {"3B4249", "3B4349", 2, "SRecord checksum does not match its bytes"}, // one data bit flipped
        {"656309\n", "65630A\n", 1, "SRecord checksum does not match its bytes"},
        {"F2\n", "F3\n", 5, "SRecord checksum does not match its bytes"},
        {"S3150800001", "S3140800001", 3, "SRecord longer than its count"}, // the count byte damaged
        {"0D14EE", "0D1EE", 4, "Not valid Hex code in SRecord"},            // a digit lost
        {"0D14EE", "0D14EE0", 4, "SRecord longer than its count"},          // a digit more
    };
    for (const auto& c : cases)
    {
        std::string damaged = kObjcopyFile;
        damaged.replace(damaged.find(c.from), c.from.size(), c.to);
        const auto path = dir.Write("bad.srec", damaged).wstring();
        for (const bool generic : {false, true})
        {
            testsupport::LogCapture log;
            EXPECT_EQ(Load(path, generic).bytes, nullptr) << c.to;
            const std::string logged = log.Finish();
            EXPECT_NE(logged.find(std::string("Exception caught ") + c.message + " at line " + std::to_string(c.line) +
                                  " of " + dir.str() + "bad.srec"),
                      std::string::npos)
                << c.to << logged;
        }
        // Into a prepared image too.
        std::unique_ptr<IMHX2Bin> m(CreateMhx2BinWithImage(0x40, 0x08000000));
        testsupport::LogCapture log;
        EXPECT_FALSE(m->LoadFileMhx(path, true, -1)) << c.to;
        // LoadFileMhx logs "Exception caught: " with a colon, the conversions above without one,
        // so the two search texts are not interchangeable.
        EXPECT_NE(log.Finish().find(std::string("Exception caught: ") + c.message), std::string::npos) << c.to;
    }
}

// The size comes from the address range, not from the amount of data, so a tiny file can ask for a
// huge image. The null image pointer shows that none was kept after the refusal.
TEST(MHX2Bin, AnImagePastTheLargestIsRefusedBeforeItIsAllocated)
{
    testsupport::TempDir dir;
    // A hundred bytes asking for 4 GiB.
    const auto sparse =
        dir.Write("sparse.srec", Join({Record(3, 0, {1, 2, 3, 4}), Record(3, 0xFFFFFF00, {1, 2, 3, 4})})).wstring();
    for (const bool generic : {false, true})
    {
        std::unique_ptr<IMHX2Bin> m(CreateMhx2BinForFile(sparse));
        uint16_t sum = 0;
        uint32_t start = 0, end = 0;
        testsupport::LogCapture log;
        EXPECT_EQ(generic ? m->GetBinBuffPtrAndLen_Generic(sum, start, end) : m->GetBinBuffPtrAndLen(sum, start, end),
                  nullptr);
        EXPECT_EQ(m->GetImagePointer(), nullptr);
        const std::string text = log.Finish();
        // 0xFFFFFF00 plus 4 data bytes ends at 0xFFFFFF04, and from start 0 that is 4294967044
        // bytes.
        EXPECT_NE(text.find("SRecord image too large: 4294967044 bytes from 0x00000000 to 0xFFFFFF04, more than " +
                            std::to_string(kMaxMhxImageBytes) + " (" + dir.str() + "sparse.srec)"),
                  std::string::npos)
            << text;
    }
    // The bound holds after the alignment: the aligned image is one byte past it, the unaligned
    // one exactly at it.
    const auto edge =
        dir.Write("edge.srec", Join({Record(3, 0x80001, {1}), Record(3, 0x80000 + kMaxMhxImageBytes, {2})})).wstring();
    // The plain start falls back from 0x80001 to 0x80000, while the end is 0x80000 +
    // kMaxMhxImageBytes + 1; that makes the size one too many.
    std::unique_ptr<IMHX2Bin> plain(CreateMhx2BinForFile(edge));
    uint16_t sum = 0;
    uint32_t start = 0, end = 0;
    EXPECT_EQ(plain->GetBinBuffPtrAndLen(sum, start, end), nullptr);
    EXPECT_EQ(plain->GetImagePointer(), nullptr);
    std::unique_ptr<IMHX2Bin> generic(CreateMhx2BinForFile(edge));
    const uint8_t* image = generic->GetBinBuffPtrAndLen_Generic(sum, start, end);
    ASSERT_NE(image, nullptr);
    // Starting at 0x80001 the range is exactly the limit, which is still accepted: the bound is
    // inclusive.
    EXPECT_EQ(end - start, kMaxMhxImageBytes);
    EXPECT_EQ(image[0], 1);
    EXPECT_EQ(image[kMaxMhxImageBytes - 1], 2);
}

// The file size has a limit of its own, separate from the image size, and both entry points must
// apply it. Growing the file by one byte past the limit is enough to trigger it.
TEST(MHX2Bin, AFilePastTheLargestIsNotRead)
{
    testsupport::TempDir dir;
    const auto path = dir.Write("huge.srec", Join({Record(1, 0, {1})}));
    std::filesystem::resize_file(path, static_cast<uintmax_t>(kMaxMhxFileBytes) + 1); // sparse: no disk used
    std::unique_ptr<IMHX2Bin> forFile(CreateMhx2BinForFile(path.wstring()));
    std::unique_ptr<IMHX2Bin> withImage(CreateMhx2BinWithImage(16, 0));
    uint16_t sum = 0;
    uint32_t start = 0, end = 0;
    testsupport::LogCapture log;
    EXPECT_EQ(forFile->GetBinBuffPtrAndLen(sum, start, end), nullptr);
    EXPECT_FALSE(withImage->LoadFileMhx(path.wstring(), true, -1));
    const std::string text = log.Finish();
    // The size message is searched for once, so the two method names are what proves that both
    // calls logged their failure.
    EXPECT_NE(text.find("CMHX2Bin::GetBinBuffPtrAndLen"), std::string::npos) << text;
    EXPECT_NE(text.find("CMHX2Bin::LoadFileMhx"), std::string::npos) << text;
    EXPECT_NE(text.find("SRecord file too large: " + std::to_string(kMaxMhxFileBytes + 1) + " bytes"),
              std::string::npos)
        << text;
}

// Which calls are allowed depends on how the object was made: one with a prepared image has no
// file to convert, and one made for a file has no image to load into.
TEST(MHX2Bin, MissingFilesAndWrongObjects)
{
    testsupport::TempDir dir;
    const auto path = dir.Write("fw.s19", Join({Record(1, 0, {1, 2})})).wstring();
    testsupport::LogCapture log;
    EXPECT_EQ(Load(dir.wstr() + L"none.s19", false).bytes, nullptr);
    // A directory in place of a file fails as well.
    EXPECT_EQ(Load(dir.wstr(), false).bytes, nullptr);
    std::unique_ptr<IMHX2Bin> withImage(CreateMhx2BinWithImage(16, 0));
    uint16_t sum = 0;
    uint32_t start = 0, end = 0;
    EXPECT_EQ(withImage->GetBinBuffPtrAndLen(sum, start, end), nullptr);
    std::unique_ptr<IMHX2Bin> forFile(CreateMhx2BinForFile(path));
    EXPECT_FALSE(forFile->LoadFileMhx(path, true, -1));
    // The refused LoadFileMhx before this must leave the object usable, so its first conversion
    // still succeeds.
    ASSERT_NE(forFile->GetBinBuffPtrAndLen(sum, start, end), nullptr);
    EXPECT_EQ(forFile->GetBinBuffPtrAndLen(sum, start, end), nullptr); // the image is made once
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Cannot find file " + dir.str() + "none.s19"), std::string::npos) << text;
    EXPECT_NE(text.find("[11:error]"), std::string::npos) << text;
    size_t wrong = 0;
    for (size_t at = text.find("Wrong software function call"); at != std::string::npos;
         at = text.find("Wrong software function call", at + 1))
        ++wrong;
    // One from the object with an image, one from LoadFileMhx on the object for a file, and one
    // from the second conversion.
    EXPECT_EQ(wrong, 3u);
    EXPECT_NE(text.find("CMHX2Bin::LoadFileMhx"), std::string::npos) << text;
}

// With true as second argument the image holds just the records and filler; with false the first
// 16 bytes also receive a header of word count, checksum and file time. The raw image then serves
// as reference for the header's checksum, since both hold the same bytes from offset 0x10 on.
TEST(MHX2Bin, LoadIntoAPreparedImage)
{
    testsupport::TempDir dir;
    const auto path =
        dir.Write("fw.s28", Join({Record(2, 0x010020, {0x11, 0x22, 0x33}), Record(2, 0x010030, {0x44})})).wstring();
    // The header carries the file's modification time, so it is pinned to make the expected bytes
    // fixed.
    ASSERT_TRUE(platform::fs::SetLastWriteTime(path, 1772874300)); // 7 March 2026, 09:05 UTC

    std::unique_ptr<IMHX2Bin> raw(CreateMhx2BinWithImage(0x40, 0x010000));
    ASSERT_TRUE(raw->LoadFileMhx(path, true, -1));
    const uint8_t* r = raw->GetImagePointer();
    EXPECT_EQ(r[0], 0xFF);
    EXPECT_EQ(r[0x20], 0x11);
    EXPECT_EQ(r[0x30], 0x44);

    std::unique_ptr<IMHX2Bin> stamped(CreateMhx2BinWithImage(0x40, 0x010000));
    ASSERT_TRUE(stamped->LoadFileMhx(path, false, -1));
    const uint8_t* s = stamped->GetImagePointer();
    // Words from 0x10020 to 0x10032 (the end rounded up to even).
    EXPECT_EQ(s[0] | s[1] << 8 | s[2] << 16 | s[3] << 24, 9);
    EXPECT_EQ(s[4] | s[5] << 8, ChecksumSum16(r + 0x20, 0x12));
    // Four zero bytes, then the time in BCD: hour, minute, day, month and the year in two bytes,
    // high part first.
    EXPECT_EQ(std::vector<uint8_t>(s + 6, s + 16),
              (std::vector<uint8_t>{0, 0, 0, 0, 0x09, 0x05, 0x07, 0x03, 0x20, 0x26}));

    // A start offset of 16 sums from just past the header.
    std::unique_ptr<IMHX2Bin> offset(CreateMhx2BinWithImage(0x40, 0x010000));
    ASSERT_TRUE(offset->LoadFileMhx(path, false, 16));
    const uint8_t* o = offset->GetImagePointer();
    // The end stays at 0x32, so the count grows to 17 words and the checksum covers 0x22 bytes,
    // filler from 0x10 to 0x1F included.
    EXPECT_EQ(o[0] | o[1] << 8, (0x32 - 0x10) / 2);
    EXPECT_EQ(o[4] | o[5] << 8, ChecksumSum16(r + 0x10, 0x22));
}

// The image spans 0x1000 up to but not including 0x1040. The cases lie one byte below it, run one
// byte over its end (0x103E + 3 = 0x1041), and start far above it. A good first record does not
// save the load.
TEST(MHX2Bin, RecordsOutsideThePreparedImageFailTheLoad)
{
    testsupport::TempDir dir;
    const struct
    {
        std::string record;
    } cases[] = {{Record(1, 0x0FFF, {1})}, {Record(1, 0x103E, {1, 2, 3})}, {Record(3, 0xFFFFFFF0, {1})}};
    for (const auto& c : cases)
    {
        const auto path = dir.Write("o.s19", Join({Record(1, 0x1000, {1}), c.record})).wstring();
        std::unique_ptr<IMHX2Bin> m(CreateMhx2BinWithImage(0x40, 0x1000));
        testsupport::LogCapture log;
        EXPECT_FALSE(m->LoadFileMhx(path, false, -1)) << c.record;
        EXPECT_NE(log.Finish().find("Exception caught: SRecord outside the image at line 2 of " + dir.str() + "o.s19"),
                  std::string::npos);
    }
    // The last byte of the image is inside.
    const auto path = dir.Write("edge.s19", Join({Record(1, 0x103E, {1, 2})})).wstring();
    std::unique_ptr<IMHX2Bin> m(CreateMhx2BinWithImage(0x40, 0x1000));
    EXPECT_TRUE(m->LoadFileMhx(path, true, -1));
    // 0x103E + 2 ends exactly at 0x1040, so the second byte lands in the last place, offset 0x3F.
    EXPECT_EQ(m->GetImagePointer()[0x3F], 2);
}

TEST(MHX2Bin, ConversionHelpers)
{
    EXPECT_EQ(ToBcd(26), 0x26);
    // Two decimal digits fit a byte, so the century is dropped.
    EXPECT_EQ(ToBcd(2026), 0x26);
    EXPECT_EQ(ToBcd(9), 0x09);
    CMHX2Bin m(L"");
    uint32_t v = 0;
    EXPECT_TRUE(m.Hex2Dec("fF09", 4, v));
    EXPECT_EQ(v, 0xFF09u);
    EXPECT_FALSE(m.Hex2Dec("1g", 2, v));
    testsupport::LogCapture log;
    // More than eight digits is logged but still returns true, and the value keeps its low 32
    // bits: the leading 1 is lost.
    EXPECT_TRUE(m.Hex2Dec("123456789", 9, v));
    EXPECT_EQ(v, 0x23456789u);
    EXPECT_NE(log.Finish().find("len = 9 -->error"), std::string::npos);
    std::unique_ptr<IMHX2Bin> reset(CreateMhx2BinWithImage(4, 0));
    // The reset replaces size and base together: the 4-byte image becomes 8 bytes, filled with
    // 0xFF.
    ASSERT_TRUE(reset->ResetImage(8, 0x100));
    EXPECT_EQ(std::vector<uint8_t>(reset->GetImagePointer(), reset->GetImagePointer() + 8),
              std::vector<uint8_t>(8, 0xFF));
}
} // namespace
