/*
 * Checks the bitmap writers byte by byte: small pictures go in as 32-bit pixels, top row first,
 * and the finished file bytes are compared with offsets and values worked out by hand. The early
 * tests build an image, call SetPixels and then GetFileBytes, so header, row order and packing are
 * seen without touching the disk. The later ones run the Convert functions on files in a temporary
 * folder and compare results between pixel and file sources, or expect false. U32 and U16 read the
 * little-endian header fields and do not check the length, so the tests assert the size first.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-bitmaps.h"

#include "kel-lib-util-func/src/DeviceInfo2G/tests/bmp32-fixture.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// Reads four bytes, lowest first; the vector must hold at least at + 4 bytes. Each byte is widened
// before its shift, so a top byte of 0x80 or more does not run into the sign bit of an int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | static_cast<uint32_t>(b[at + 1]) << 8; }

// TempDir hands file contents back as a string, while GetFileBytes fills a byte vector; this makes
// the two comparable.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A picture where every pixel differs: rows and columns cannot be swapped unnoticed.
std::vector<uint32_t> Picture(int32_t width, int32_t height)
{
    // Pixels are stored by row from the top, so (x, y) is at y * width + x. Red depends on the
    // column alone and green on the row alone; pixel (1, 1) is 0xFF253516, from 37, 53 and 22.
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels.push_back(0xFF000000u | static_cast<uint32_t>(x * 37 % 256) << 16 |
                             static_cast<uint32_t>(y * 53 % 256) << 8 | static_cast<uint32_t>((x + y) * 11 % 256));
    return pixels;
}

TEST(DeviceBitmaps, OneBitHeaderAndRows)
{
    // White has brightness 255 and level 0 gives threshold 255. Dark means strictly below the
    // threshold, so white stays light even at this highest value. The two dark pixels differ in
    // alpha, 0xFF and 0, and must both count as dark.
    std::vector<uint32_t> pixels(100 * 50, 0xFFFFFFFFu);
    pixels[0] = 0xFF000000u;   // top left dark
    pixels[49 * 100 + 99] = 0; // bottom right dark
    KelBmp2Col image(100, 50, 0, ThresholdFromLevel(0));
    EXPECT_EQ(image.PaddedWidth(), 128);
    EXPECT_EQ(image.PaddedHeight(), 64);
    image.SetPixels(pixels.data());
    std::vector<uint8_t> b;
    ASSERT_TRUE(image.GetFileBytes(b));
    // 62 header bytes (14 + 40 + 8 for two palette entries) plus 64 rows of 128 / 8 = 16 bytes
    // make 62 + 1024 = 1086.
    ASSERT_EQ(b.size(), 1086u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // Pairs of offset and value. Width and height at 18 and 22 stay at the real 100 and 50, while
    // the image size at 34 counts the padded 128 x 64 area. Palette entry 0 at 54 is white and
    // entry 1 at 58 is black, so a set bit is a dark pixel.
    const std::pair<size_t, uint32_t> fields32[] = {{2, 1086}, {6, 0},  {10, 62},         {14, 40}, {18, 100},
                                                    {22, 50},  {30, 0}, {34, 1024},       {38, 74}, {42, 74},
                                                    {46, 0},   {50, 0}, {54, 0x00FFFFFF}, {58, 0}};
    for (const auto& [at, value] : fields32)
        EXPECT_EQ(U32(b, at), value) << "offset " << at;
    EXPECT_EQ(U16(b, 26), 1u);
    EXPECT_EQ(U16(b, 28), 1u);
    // Storage row 0 is the bottom row: its last pixel is bit 99 (byte 12, bit 4 from the top).
    EXPECT_EQ(b[62 + 12], 0x10);
    EXPECT_EQ(b[62 + 49 * 16], 0x80) << "the top row is storage row 49";
    // The picture fills storage rows 0 to 49; the 14 padding rows up to 64 come last in the file
    // and must stay clear.
    for (size_t i = 62 + 50 * 16; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0) << "rows above the picture";
}

// With 1 as the third argument a byte holds eight rows of one column, lowest row in bit 0. Ten
// rows need two pages of three bytes, six in total: the bottom pixel sets byte 1 to 1, and storage
// row 9, column 2 sets byte 3 + 2 = 5 to 1 << 1 = 2.
TEST(DeviceBitmaps, PageLayout)
{
    std::vector<uint32_t> pixels(3 * 10, 0xFFFFFFFFu);
    pixels[9 * 3 + 1] = 0; // bottom row, column 1: storage row 0
    pixels[0 * 3 + 2] = 0; // top row, column 2: storage row 9 (page 1, bit 1)
    KelBmp2Col image(3, 10, 1, 255);
    image.SetPixels(pixels.data());
    std::vector<uint8_t> b;
    ASSERT_TRUE(image.GetFileBytes(b));
    // The size field says 128, from the padded 32 x 32 area, although six bytes of page data
    // follow the header.
    EXPECT_EQ(U32(b, 34), 32u * 32 / 8) << "sizes as for the row layout";
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 62, b.end()), (std::vector<uint8_t>{0, 1, 0, 0, 0, 2}));
}

TEST(DeviceBitmaps, ThresholdBrightnessAndPacking)
{
    // The threshold is 255 minus the level, but not below 1: at 0 nothing could be darker than it,
    // so even black would come out light.
    EXPECT_EQ(ThresholdFromLevel(255), 1);
    EXPECT_EQ(ThresholdFromLevel(0), 255);
    EXPECT_EQ(ThresholdFromLevel(100), 155);
    const uint32_t green = 0xFF00FF00u;
    // Pure green has brightness 149, which is 0x95 in the grey pixel below. Thresholds 149 and 150
    // on either side of it pin down the strict comparison.
    KelBmp2Col at149(1, 1, 0, 149), at150(1, 1, 0, 150), level255(1, 1, 0, ThresholdFromLevel(255));
    EXPECT_FALSE(at149.IsDark(green)) << "brightness 149";
    EXPECT_TRUE(at150.IsDark(green));
    EXPECT_TRUE(level255.IsDark(0xFF000000u));
    EXPECT_FALSE(level255.IsDark(0x00010101u));
    // Full green fills five bits in RGB1555 (31 << 5 = 0x03E0) and six in RGB565 (63 << 5 =
    // 0x07E0). RGB1555 also sets its top bit whatever the source alpha is, so a zero pixel packs
    // to 0x8000.
    EXPECT_EQ(KelBmpRGB1555(1, 1).PackPixel(green), 0x83E0);
    EXPECT_EQ(KelBmpRGB565(1, 1).PackPixel(green), 0x07E0);
    EXPECT_EQ(KelBmpRGB565(1, 1).PackPixel(0x12FFFFFFu), 0xFFFF) << "alpha ignored";
    EXPECT_EQ(KelBmpRGB1555(1, 1).PackPixel(0), 0x8000);
    EXPECT_EQ(GreyPixel(green), 0xFF959595u);
}

TEST(DeviceBitmaps, SixteenBitHeadersAndPaddedRows)
{
    const struct
    {
        bool rgb565;
        // Order is red, green, blue, alpha, as the header stores them from offset 54; RGB565 has
        // no alpha bits, hence the 0.
        uint32_t masks[4];
    } formats[] = {{false, {0x7C00, 0x03E0, 0x001F, 0x8000}}, {true, {0xF800, 0x07E0, 0x001F, 0}}};
    // The odd width forces a padding word: 33 pixels become rows of 34 words, or 68 bytes.
    const std::vector<uint32_t> pixels = Picture(33, 2);
    for (const auto& f : formats)
    {
        std::unique_ptr<KelBmp16> image;
        if (f.rgb565)
            image = std::make_unique<KelBmpRGB565>(33, 2);
        else
            image = std::make_unique<KelBmpRGB1555>(33, 2);
        EXPECT_EQ(image->RowLength(), 34);
        image->SetPixels(pixels.data());
        std::vector<uint8_t> b;
        ASSERT_TRUE(image->GetFileBytes(b));
        // 70 header bytes are 14 + 56, the longer info header having room for the four masks.
        // Unlike the one-bit format, the width field at 18 holds the padded 34.
        ASSERT_EQ(b.size(), 70u + 2 * 34 * 2);
        const std::pair<size_t, uint32_t> fields32[] = {
            {2, 70 + 136},    {6, 0},           {10, 70},         {14, 56},        {18, 34}, {22, 2},
            {30, 3},          {34, 136},        {38, 72},         {42, 72},        {46, 0},  {50, 0},
            {54, f.masks[0]}, {58, f.masks[1]}, {62, f.masks[2]}, {66, f.masks[3]}};
        for (const auto& [at, value] : fields32)
            EXPECT_EQ(U32(b, at), value) << "offset " << at << (f.rgb565 ? " 565" : " 1555");
        EXPECT_EQ(U16(b, 26), 1u);
        EXPECT_EQ(U16(b, 28), 16u);
        // pixels[33] is the first pixel of the second, lower row. Its 33 words end at 70 + 66,
        // where the padding word sits, and the top row starts at 70 + 68.
        EXPECT_EQ(U16(b, 70), image->PackPixel(pixels[33])) << "the bottom row first";
        EXPECT_EQ(U16(b, 70 + 66), 0u) << "padding word";
        EXPECT_EQ(U16(b, 70 + 68), image->PackPixel(pixels[0]));
    }
    // 5 + 5 % 4 = 6, so the result is not rounded up to a multiple of 4; callers must take the row
    // length from RowLength.
    KelBmpRGB565 odd(5, 1, 4);
    EXPECT_EQ(odd.RowLength(), 6) << "width + width mod alignment";
    KelBmpRGB565 zero(5, 1, 0);
    EXPECT_EQ(zero.RowLength(), 6) << "an alignment of 0 is taken as 2";
}

TEST(DeviceBitmaps, FileAndPixelsGiveTheSameBytes)
{
    const testsupport::TempDir dir;
    const int32_t width = 7, height = 5;
    std::vector<uint32_t> pixels = Picture(width, height);
    const std::string bottomUp = dir.Write("up.bmp", Bmp32(pixels, width, height, false)).string();
    const std::string topDown = dir.Write("down.bmp", Bmp32(pixels, width, height, true)).string();
    // Leaves the source with read permission only, so a converter that opened it for writing too
    // would fail for an ordinary user.
    std::filesystem::permissions(bottomUp, std::filesystem::perms::owner_read, std::filesystem::perm_options::replace);

    const auto out = [&dir](const char* name) { return dir.str() + name; };
    // These three outputs are the reference for both source files below. Threshold 128 must match
    // the one used there, or the two-colour files would differ.
    ASSERT_TRUE(ConvertPixelsTo2Col(width, height, pixels.data(), out("p2.bmp"), 128));
    ASSERT_TRUE(ConvertPixelsToRGB1555(width, height, pixels.data(), out("p1555.bmp")));
    ASSERT_TRUE(ConvertPixelsToRGB565(width, height, pixels.data(), out("p565.bmp")));
    for (const std::string& source : {bottomUp, topDown})
    {
        ASSERT_TRUE(ConvertBmpFileTo2Col(width, height, source, out("f2.bmp"), 128)) << source;
        ASSERT_TRUE(ConvertBmpFileToRGB1555(width, height, source, out("f1555.bmp")));
        ASSERT_TRUE(ConvertBmpFileToRGB565(width, height, source, out("f565.bmp")));
        EXPECT_EQ(dir.Read("f2.bmp"), dir.Read("p2.bmp")) << source;
        EXPECT_EQ(dir.Read("f1555.bmp"), dir.Read("p1555.bmp")) << source;
        EXPECT_EQ(dir.Read("f565.bmp"), dir.Read("p565.bmp")) << source;
    }
    EXPECT_EQ(dir.Read("p2.bmp").size(), 62u + 32 * 32 / 8);

    // The grey conversion overwrites the caller's pixels, so it works on a copy and the original
    // stays available for the check of pixel 3. The file must then equal a plain RGB565 image made
    // from the changed buffer.
    std::vector<uint32_t> grey = pixels;
    ASSERT_TRUE(ConvertPixelsToGreyRGB565(width, height, grey.data(), out("grey.bmp")));
    EXPECT_EQ(grey[3], GreyPixel(pixels[3]));
    KelBmpRGB565 expected(width, height);
    expected.SetPixels(grey.data());
    std::vector<uint8_t> bytes;
    expected.GetFileBytes(bytes);
    EXPECT_EQ(Bytes(dir.Read("grey.bmp")), bytes);
}

TEST(DeviceBitmaps, RefusedSourcesWriteNoTarget)
{
    const testsupport::TempDir dir;
    const std::vector<uint32_t> pixels = Picture(4, 3);
    // Each source breaks one condition for a 4 x 3 picture of 32 bits. The pixels take 4 * 3 * 4 =
    // 48 bytes, so cutting 48 leaves the header alone.
    const struct
    {
        const char* what;
        std::string bytes;
    } sources[] = {
        {"24-bit", Bmp32(pixels, 4, 3, false, 24)},
        {"other width", Bmp32(Picture(5, 3), 5, 3, false)},
        {"other height", Bmp32(Picture(4, 2), 4, 2, false)},
        {"one byte short", Bmp32(pixels, 4, 3, false, 32, 1)},
        {"header only", Bmp32(pixels, 4, 3, false, 32, 48)},
        {"not BM", "XY" + Bmp32(pixels, 4, 3, false).substr(2)},
        {"empty", ""},
        {"tiny", "BM"},
    };
    for (const auto& s : sources)
    {
        const std::string source = dir.Write("source.bmp", s.bytes).string();
        EXPECT_FALSE(ConvertBmpFileToRGB565(4, 3, source, dir.str() + "out.bmp")) << s.what;
        // Returning false is not enough: a refused source must not leave an empty or partial
        // target behind.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.bmp")) << s.what;
    }
    EXPECT_FALSE(ConvertBmpFileTo2Col(4, 3, dir.str() + "missing.bmp", dir.str() + "out.bmp", 0));
    EXPECT_FALSE(ConvertPixelsToRGB1555(4, 3, pixels.data(), dir.str() + "no/folder.bmp"));
    EXPECT_FALSE(ConvertPixelsToRGB1555(4, 3, nullptr, dir.str() + "out.bmp"));
}

// /dev/full on Linux can be opened but fails on writing with a full-disk error. With buffered
// output that error may show up only at the flush, so success must not be decided before then.
TEST(DeviceBitmaps, WriteErrorsAreReported)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no device that refuses writes here";
    const std::vector<uint32_t> pixels = Picture(4, 3);
    EXPECT_FALSE(ConvertPixelsToRGB565(4, 3, pixels.data(), "/dev/full"));
}

TEST(DeviceBitmaps, UnpackPageBytesStopsAtTheEndOfTheBytes)
{
    KelBmpRGB565 image(3, 10);
    // A marker value that unpacking never produces, since it writes 0x0000 for a set bit and
    // 0xFFFF for a clear one; words still holding it were not touched.
    std::fill(image.Words().begin(), image.Words().end(), 0x1234);
    std::vector<uint8_t> bytes{0x01, 0x02, 0xFF, 0x80};
    // Four bytes cover page 0 for three columns and only column 0 of page 1. The vector is emptied
    // by the call, so a caller who needs the bytes later must keep a copy.
    UnpackPageBytes(image, bytes);
    EXPECT_TRUE(bytes.empty());
    const std::vector<uint16_t>& w = image.Words();
    // Storage row 0: bit 0 of bytes 0..2.
    EXPECT_EQ((std::vector<uint16_t>(w.begin(), w.begin() + 3)), (std::vector<uint16_t>{0x0000, 0xFFFF, 0x0000}));
    // Row 1: bit 1 of bytes 0..2.
    EXPECT_EQ((std::vector<uint16_t>(w.begin() + 3, w.begin() + 6)), (std::vector<uint16_t>{0xFFFF, 0x0000, 0x0000}));
    // Row 8 is page 1: byte 3 alone is there; column 1 of row 8 lies beyond the bytes.
    EXPECT_EQ(w[24], 0xFFFF);
    // Rows are three words apart here, so row 8 starts at 8 * 3 = 24. Bit 0 of 0x80 is clear,
    // which makes word 24 white, while word 25 would need a fifth byte.
    EXPECT_EQ(w[25], 0x1234);
    EXPECT_EQ(w.back(), 0x1234);
}
} // namespace
