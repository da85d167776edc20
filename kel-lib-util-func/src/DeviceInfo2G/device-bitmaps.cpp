/*
 * Converts 32-bit pixels, taken from memory or from a BMP file, into BMP files of 1 or 16 bits per
 * pixel. An image is sized first; LoadBmp32 or the caller then passes pixels, top row first, to
 * SetPixels, which converts them and stores the rows bottom up, as BMP files do. SaveToFile asks
 * the image for its complete file bytes and replaces the target with them. SetSize discards the
 * stored picture, so pixels must be set after it. The free functions wrap this sequence for one
 * picture, and UnpackPageBytes fills a 16-bit image directly from 1-bit page data.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-bitmaps.h"

#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "platform/fs.h"

#include <cstring>

namespace
{
// 14 bytes of file header, 40 of info header and two palette entries of 4 bytes.
constexpr size_t kBmp1HeaderSize = 62;
// 14 bytes of file header and 56 of info header, whose last 16 bytes are the four channel masks.
constexpr size_t kBmp16HeaderSize = 70;

// Negative sides become 0 before the conversion to size_t, which would turn them into huge counts.
size_t Side(int32_t side) { return side > 0 ? static_cast<size_t>(side) : 0; }

// 32 stays 32 and 33 becomes 64; 0 stays 0.
int32_t RoundUpTo32(int32_t side) { return side % 32 == 0 ? side : (side / 32 + 1) * 32; }

void Put16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(const std::string& bytes, size_t at) { return ReadLE32(bytes.data() + at); }

// The fields both headers share: signature, sizes, offset, header size, sides, planes, depth,
// compression and resolution.
void PutCommonHeader(uint8_t* h, uint64_t imageSize, uint32_t headerSize, uint32_t infoSize, int32_t width,
                     int32_t height, uint16_t bitsPerPixel, uint32_t compression, uint32_t resolution)
{
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, static_cast<uint32_t>(imageSize + headerSize));
    Put32(h + 10, headerSize);
    Put32(h + 14, infoSize);
    Put32(h + 18, static_cast<uint32_t>(width));
    Put32(h + 22, static_cast<uint32_t>(height));
    Put16(h + 26, 1);
    Put16(h + 28, bitsPerPixel);
    Put32(h + 30, compression);
    Put32(h + 34, static_cast<uint32_t>(imageSize));
    Put32(h + 38, resolution);
    Put32(h + 42, resolution);
}

uint8_t Red(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 16); }
uint8_t Green(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 8); }
uint8_t Blue(uint32_t pixel) { return static_cast<uint8_t>(pixel); }

template <typename Image>
bool ConvertFile(Image image, const std::string& source, const std::string& target)
{
    // The target is not touched when the source cannot be loaded.
    return image.LoadBmp32(source) && image.SaveToFile(target);
}

template <typename Image>
bool ConvertPixels(Image image, const uint32_t* pixels, const std::string& target)
{
    // SetPixels ignores null, so without this test a blank picture would be saved and reported as
    // a success.
    if (pixels == nullptr)
        return false;
    image.SetPixels(pixels);
    return image.SaveToFile(target);
}
} // namespace

// The fallback for image types that do not take a separate 70-byte header; KelBmp16 provides a
// working one.
bool iImage::GetFileBytesWithHeader(std::vector<uint8_t>&, const std::array<uint8_t, 70>&) { return false; }

bool iImage::LoadBmp32(const std::string& path)
{
    // Read-only: a picture the caller may not change still converts.
    std::string bytes;
    // 30 bytes reach just past the colour depth at 28, the furthest header field read below.
    if (platform::fs::ReadRegularFile(Utf8ToWString(path), bytes) != platform::SysError::None || bytes.size() < 30)
        return false;
    if (bytes[0] != 'B' || bytes[1] != 'M' || ReadLE16(bytes.data() + 28) != 32)
        return false;
    const int32_t width = static_cast<int32_t>(Get32(bytes, 18));
    const int32_t height = static_cast<int32_t>(Get32(bytes, 22));
    // A negative height stores the top row first.
    const bool topDown = height < 0 && height != INT32_MIN && -height == height_;
    // The picture must have exactly the size given to the image; nothing is scaled or cropped.
    if (width != width_ || (height != height_ && !topDown) || width_ <= 0 || height_ <= 0)
        return false;
    const size_t rowPixels = Side(width_);
    const size_t rows = Side(height_);
    const uint64_t offset = Get32(bytes, 10);
    const uint64_t pixelBytes = 4ull * rowPixels * rows;
    // Subtracting after the first test avoids an overflow that adding offset and size could cause.
    // Rows of 32-bit pixels are always a multiple of 4 bytes, so there is no row padding to count.
    if (offset > bytes.size() || bytes.size() - offset < pixelBytes)
        return false;
    std::vector<uint32_t> pixels(rowPixels * rows);
    for (size_t row = 0; row < rows; ++row)
    {
        // In a bottom-up file of 3 rows, the top row 0 comes from file row 2.
        const size_t fileRow = topDown ? row : rows - 1 - row;
        std::memcpy(&pixels[row * rowPixels], bytes.data() + offset + 4 * fileRow * rowPixels, 4 * rowPixels);
    }
    for (uint32_t& pixel : pixels)
        pixel = FromLE(pixel);
    SetPixels(pixels.data());
    return true;
}

bool iImage::SaveToFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    // The bytes are complete before the file is touched, so a failure here leaves the target as it
    // was.
    if (!GetFileBytes(bytes))
        return false;
    return !path.empty() && platform::fs::ReplaceFileContents(platform::fs::ToSystemPath(Utf8ToWString(path)),
                                                              bytes.data(), bytes.size());
}

KelBmp2Col::KelBmp2Col(int32_t width, int32_t height, int32_t pageLayout, int32_t threshold)
    : iImage(width, height), pageLayout_(pageLayout), threshold_(threshold)
{
    SetSize(width, height);
}

void KelBmp2Col::SetSize(int32_t width, int32_t height)
{
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    // At 1 bit per pixel, 32 columns fill the 4 bytes to which BMP rows are aligned. The padded
    // height lets GetPageBytes read whole groups of 8 rows.
    paddedWidth_ = RoundUpTo32(width_);
    paddedHeight_ = RoundUpTo32(height_);
    plane_.assign(Side(paddedWidth_) * Side(paddedHeight_), false);
}

bool KelBmp2Col::IsDark(uint32_t pixel) const
{
    // The weights add up to 220, so white gives 255 and black 0. Pure red gives 66 * 255 / 220 =
    // 76 and is dark for thresholds from 77 up.
    const int32_t brightness = (66 * Red(pixel) + 129 * Green(pixel) + 25 * Blue(pixel)) / 220;
    return brightness < threshold_;
}

// Storage row 0 is the bottom row of the picture.
bool KelBmp2Col::Bit(int32_t storageRow, int32_t column) const
{
    return plane_[Side(storageRow) * Side(paddedWidth_) + Side(column)];
}

void KelBmp2Col::SetPixels(const uint32_t* pixels)
{
    if (pixels == nullptr)
        return;
    size_t bit = 0;
    // Only height_ rows are written; the padding rows after them keep the false that SetSize gave
    // them.
    for (int32_t row = height_ - 1; row >= 0; --row)
    {
        const uint32_t* source = pixels + Side(row) * Side(width_);
        for (int32_t column = 0; column < width_; ++column)
            plane_[bit++] = IsDark(source[column]);
        for (int32_t column = width_; column < paddedWidth_; ++column)
            plane_[bit++] = false;
    }
}

void KelBmp2Col::GetRowBytes(std::vector<uint8_t>& bytes) const
{
    // Both padded sides are multiples of 32, so bit + k stays inside the plane. The leftmost pixel
    // goes to the highest bit: a dark pixel followed by seven light ones gives 0x80.
    for (size_t bit = 0; bit < plane_.size(); bit += 8)
    {
        uint8_t byte = 0;
        for (size_t k = 0; k < 8; ++k)
            byte = static_cast<uint8_t>(byte << 1 | (plane_[bit + k] ? 1 : 0));
        bytes.push_back(byte);
    }
}

void KelBmp2Col::GetPageBytes(std::vector<uint8_t>& bytes) const
{
    // Each byte is a vertical strip of 8 storage rows with the lowest row in bit 0: rows 0 and 2
    // dark give 0x05. With a height of 12, the second page also reads rows 12 to 15, which are
    // padding and give 0 bits.
    for (int32_t page = 0; page < height_; page += 8)
        for (int32_t column = 0; column < width_; ++column)
        {
            uint8_t byte = 0;
            for (int32_t k = 0; k < 8; ++k)
                if (Bit(page + k, column))
                    byte = static_cast<uint8_t>(byte | 1 << k);
            bytes.push_back(byte);
        }
}

bool KelBmp2Col::GetFileBytes(std::vector<uint8_t>& bytes)
{
    bytes.assign(kBmp1HeaderSize, 0);
    uint8_t* h = bytes.data();
    PutCommonHeader(h, plane_.size() / 8, kBmp1HeaderSize, 40, width_, height_, 1, 0, 74);
    // Palette: entry 0 white, entry 1 black.
    h[54] = h[55] = h[56] = 0xFF;
    if (pageLayout_ == 0)
        GetRowBytes(bytes);
    else
        GetPageBytes(bytes);
    return true;
}

KelBmp16::KelBmp16(int32_t width, int32_t height, uint32_t rowAlignment)
    : iImage(width, height), rowAlignment_(rowAlignment == 0 ? 2 : rowAlignment)
{
    // The row alignment has to be set by now, as the buffer is sized from RowLength.
    SetSize(width, height);
}

void KelBmp16::SetSize(int32_t width, int32_t height)
{
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    words_.assign(Side(RowLength()) * Side(height_), 0);
}

void KelBmp16::SetPixels(const uint32_t* pixels)
{
    if (pixels == nullptr)
        return;
    size_t word = 0;
    for (int32_t row = height_ - 1; row >= 0; --row)
    {
        const uint32_t* source = pixels + Side(row) * Side(width_);
        for (int32_t column = 0; column < width_; ++column)
            words_[word++] = PackPixel(source[column]);
        // The filler words bring every row to RowLength, so the next row starts where the buffer's
        // layout expects it.
        for (int32_t column = width_; column < RowLength(); ++column)
            words_[word++] = 0;
    }
}

std::array<uint8_t, 70> KelBmp16::Header(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) const
{
    std::array<uint8_t, 70> h{};
    // Compression 3 tells readers to take the channels from the masks that follow. The stated
    // width is the row length, so filler columns count as part of the picture.
    PutCommonHeader(h.data(), 2ull * words_.size(), kBmp16HeaderSize, 56, RowLength(), height_, 16, 3, 72);
    Put32(&h[54], red);
    Put32(&h[58], green);
    Put32(&h[62], blue);
    Put32(&h[66], alpha);
    return h;
}

bool KelBmpRGB1555::GetFileBytes(std::vector<uint8_t>& bytes)
{
    return GetFileBytesWithHeader(bytes, Header(0x7C00, 0x03E0, 0x001F, 0x8000));
}

bool KelBmpRGB565::GetFileBytes(std::vector<uint8_t>& bytes)
{
    return GetFileBytesWithHeader(bytes, Header(0xF800, 0x07E0, 0x001F, 0));
}

bool KelBmp16::GetFileBytesWithHeader(std::vector<uint8_t>& bytes, const std::array<uint8_t, 70>& header)
{
    bytes.assign(header.begin(), header.end());
    bytes.reserve(header.size() + 2 * words_.size());
    for (const uint16_t word : words_)
    {
        // The low byte goes first whatever the byte order of the host.
        bytes.push_back(static_cast<uint8_t>(word));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return true;
}

uint16_t KelBmpRGB1555::PackPixel(uint32_t pixel) const
{
    // The top bit is always set, so each pixel is opaque under the alpha mask 0x8000; the source's
    // own alpha is ignored. Pure red becomes 0x8000 | 31 << 10 = 0xFC00.
    return static_cast<uint16_t>(0x8000 | (Red(pixel) >> 3) << 10 | (Green(pixel) >> 3) << 5 | Blue(pixel) >> 3);
}

uint16_t KelBmpRGB565::PackPixel(uint32_t pixel) const
{
    // Green keeps 6 bits and the others 5: pure green gives 63 << 5 = 0x07E0.
    return static_cast<uint16_t>((Red(pixel) >> 3) << 11 | (Green(pixel) >> 2) << 5 | Blue(pixel) >> 3);
}

// A higher level gives fewer dark pixels: 0 gives 255, where only full brightness stays light.
// Level 255 would give 0, which no brightness is below, so 1 is used and black remains dark.
int32_t ThresholdFromLevel(uint8_t level) { return level == 255 ? 1 : 255 - level; }

uint32_t GreyPixel(uint32_t pixel)
{
    // The weights add up to 1000, so white stays 255. Pure red gives 76245 / 1000 = 76, and the
    // top byte is carried over unchanged.
    const uint32_t grey = (299 * Red(pixel) + 587 * Green(pixel) + 114 * Blue(pixel)) / 1000;
    return (pixel & 0xFF000000u) | grey << 16 | grey << 8 | grey;
}

bool ConvertBmpFileTo2Col(int32_t width, int32_t height, const std::string& source, const std::string& target,
                          uint8_t level)
{
    return ConvertFile(KelBmp2Col(width, height, 0, ThresholdFromLevel(level)), source, target);
}

bool ConvertPixelsTo2Col(int32_t width, int32_t height, const uint32_t* pixels, const std::string& target,
                         uint8_t level)
{
    return ConvertPixels(KelBmp2Col(width, height, 0, ThresholdFromLevel(level)), pixels, target);
}

bool ConvertBmpFileToRGB1555(int32_t width, int32_t height, const std::string& source, const std::string& target)
{
    return ConvertFile(KelBmpRGB1555(width, height), source, target);
}

bool ConvertPixelsToRGB1555(int32_t width, int32_t height, const uint32_t* pixels, const std::string& target)
{
    return ConvertPixels(KelBmpRGB1555(width, height), pixels, target);
}

bool ConvertBmpFileToRGB565(int32_t width, int32_t height, const std::string& source, const std::string& target)
{
    return ConvertFile(KelBmpRGB565(width, height), source, target);
}

bool ConvertPixelsToRGB565(int32_t width, int32_t height, const uint32_t* pixels, const std::string& target)
{
    return ConvertPixels(KelBmpRGB565(width, height), pixels, target);
}

bool ConvertPixelsToGreyRGB565(int32_t width, int32_t height, uint32_t* pixels, const std::string& target)
{
    // The caller's pixels are overwritten with their grey values. A null pointer skips the loop
    // and makes the call below return false.
    if (pixels != nullptr)
        for (size_t i = 0; i < Side(width) * Side(height); ++i)
            pixels[i] = GreyPixel(pixels[i]);
    return ConvertPixelsToRGB565(width, height, pixels, target);
}

void UnpackPageBytes(KelBmp16& image, std::vector<uint8_t>& bytes)
{
    std::vector<uint16_t>& words = image.Words();
    const size_t width = Side(image.Width());
    size_t word = 0;
    for (size_t k = 0; k < Side(image.Height()); ++k)
        for (size_t column = 0; column < width; ++column, ++word)
        {
            // Eight rows share one run of width bytes: with width 100, row 10 and column 5 use bit
            // 2 of byte 105.
            const size_t index = k / 8 * width + column;
            if (index >= bytes.size() || word >= words.size())
            {
                // Raising k ends the outer loop along with the inner one; words not reached keep
                // their earlier values.
                k = Side(image.Height());
                break;
            }
            words[word] = (bytes[index] & (1u << (k % 8))) != 0 ? 0x0000 : 0xFFFF;
        }
    // The swap releases the memory as well as emptying the caller's vector, which clear alone need
    // not do.
    std::vector<uint8_t>().swap(bytes);
}
