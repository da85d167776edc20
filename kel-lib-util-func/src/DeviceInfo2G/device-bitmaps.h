#pragma once
// Pictures for devices with a display, converted from 32-bit pixels (0xAARRGGBB, top row first;
// alpha ignored) into BMP files of the device's format: 1 bit per pixel (a set bit is dark),
// 16-bit 1-5-5-5 or 16-bit 5-6-5. The files are stored bottom row first. Paths are UTF-8.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class iImage
{
public:
    iImage(int32_t width, int32_t height) : width_(width), height_(height) {}
    virtual ~iImage() = default;
    virtual void SetSize(int32_t width, int32_t height) = 0;
    // width × height pixels, top row first.
    virtual void SetPixels(const uint32_t* pixels) = 0;
    virtual bool GetFileBytes(std::vector<uint8_t>& bytes) = 0;
    virtual bool GetFileBytesWithHeader(std::vector<uint8_t>& bytes, const std::array<uint8_t, 70>& header);

    // A 32-bit BMP of exactly this image's size, bottom-up or top-down; false when the file
    // cannot be read, is of another kind or size, or is shorter than its pixels.
    bool LoadBmp32(const std::string& path);
    // False when the file cannot be made or any byte of it not written.
    bool SaveToFile(const std::string& path);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

protected:
    int32_t width_;
    int32_t height_;
};

class KelBmp2Col : public iImage
{
public:
    // A pageLayout other than 0 stores the plane in pages of 8 rows, a column byte each.
    KelBmp2Col(int32_t width, int32_t height, int32_t pageLayout, int32_t threshold);
    void SetSize(int32_t width, int32_t height) override;
    void SetPixels(const uint32_t* pixels) override;
    bool GetFileBytes(std::vector<uint8_t>& bytes) override;

    bool IsDark(uint32_t pixel) const;
    bool Bit(int32_t storageRow, int32_t column) const;
    int32_t PaddedWidth() const { return paddedWidth_; }
    int32_t PaddedHeight() const { return paddedHeight_; }

private:
    void GetRowBytes(std::vector<uint8_t>& bytes) const;
    void GetPageBytes(std::vector<uint8_t>& bytes) const;

    int32_t paddedWidth_ = 0;
    int32_t paddedHeight_ = 0;
    std::vector<bool> plane_;
    int32_t pageLayout_;
    int32_t threshold_;
};

// The two 16-bit formats; rows hold width + width mod rowAlignment pixels.
class KelBmp16 : public iImage
{
public:
    void SetSize(int32_t width, int32_t height) override;
    void SetPixels(const uint32_t* pixels) override;
    bool GetFileBytesWithHeader(std::vector<uint8_t>& bytes, const std::array<uint8_t, 70>& header) override;
    std::vector<uint16_t>& Words() { return words_; }
    int32_t RowLength() const { return width_ + static_cast<int32_t>(static_cast<uint32_t>(width_) % rowAlignment_); }
    virtual uint16_t PackPixel(uint32_t pixel) const = 0;

protected:
    // An alignment of 0 is taken as 2.
    KelBmp16(int32_t width, int32_t height, uint32_t rowAlignment);
    std::array<uint8_t, 70> Header(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) const;

private:
    std::vector<uint16_t> words_;
    uint32_t rowAlignment_;
};

class KelBmpRGB1555 : public KelBmp16
{
public:
    KelBmpRGB1555(int32_t width, int32_t height, uint32_t rowAlignment = 2) : KelBmp16(width, height, rowAlignment) {}
    bool GetFileBytes(std::vector<uint8_t>& bytes) override;
    uint16_t PackPixel(uint32_t pixel) const override;
};

class KelBmpRGB565 : public KelBmp16
{
public:
    KelBmpRGB565(int32_t width, int32_t height, uint32_t rowAlignment = 2) : KelBmp16(width, height, rowAlignment) {}
    bool GetFileBytes(std::vector<uint8_t>& bytes) override;
    uint16_t PackPixel(uint32_t pixel) const override;
};

// The threshold of a level byte: 1 for 255, else 255 - level.
int32_t ThresholdFromLevel(uint8_t level);
uint32_t GreyPixel(uint32_t pixel);

bool ConvertBmpFileTo2Col(int32_t width, int32_t height, const std::string& source, const std::string& target,
                          uint8_t level);
bool ConvertPixelsTo2Col(int32_t width, int32_t height, const uint32_t* pixels, const std::string& target,
                         uint8_t level);
bool ConvertBmpFileToRGB1555(int32_t width, int32_t height, const std::string& source, const std::string& target);
bool ConvertPixelsToRGB1555(int32_t width, int32_t height, const uint32_t* pixels, const std::string& target);
bool ConvertBmpFileToRGB565(int32_t width, int32_t height, const std::string& source, const std::string& target);
bool ConvertPixelsToRGB565(int32_t width, int32_t height, const uint32_t* pixels, const std::string& target);
// The pixels are turned grey in place first.
bool ConvertPixelsToGreyRGB565(int32_t width, int32_t height, uint32_t* pixels, const std::string& target);

// Fills the image's words, width per storage row without padding, from bytes in page layout:
// 0x0000 for a set bit, 0xFFFF for a clear one; stops at the first byte beyond them. The bytes
// are consumed.
void UnpackPageBytes(KelBmp16& image, std::vector<uint8_t>& bytes);
