#pragma once
// 32-bit BMP files for the conversion tests, written here byte by byte so that the reader under
// test is not also the writer of its input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A 32-bit BMP of the picture: bottom row first for a positive height, top row first otherwise.
inline std::string Bmp32(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, bool topDown,
                         uint16_t bits = 32, size_t cut = 0)
{
    std::string b(54, '\0');
    auto put = [&b](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(topDown ? -height : height), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    for (int32_t row = 0; row < height; ++row)
    {
        const int32_t y = topDown ? row : height - 1 - row;
        for (int32_t x = 0; x < width; ++x)
        {
            const uint32_t p = pixels[static_cast<size_t>(y * width + x)];
            b.append({static_cast<char>(p), static_cast<char>(p >> 8), static_cast<char>(p >> 16),
                      static_cast<char>(p >> 24)});
        }
    }
    put(2, static_cast<uint32_t>(b.size()), 4);
    b.resize(b.size() - cut);
    return b;
}
