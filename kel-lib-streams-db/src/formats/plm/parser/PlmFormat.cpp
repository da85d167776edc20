/*
 * Converts between raw PLM record bytes and usable values: fixed-width texts, checksums, rates,
 * version texts and layout sizes. The functions keep no state, and those taking a record expect
 * the caller to supply one that covers the whole field.
 */
#include "kel-lib-streams-db/src/formats/plm/parser/PlmFormat.h"

#include <cstring>

#include "kel-lib-streams-db/src/formats/plm/sensors/PlmRates.h"

namespace plm
{
std::string FieldText(const uint8_t* record, size_t offset, size_t width)
{
    const char* p = reinterpret_cast<const char*>(record + offset);
    const void* nul = std::memchr(p, 0, width);
    return std::string(p, nul ? static_cast<const char*>(nul) - p : width);
}

void PutFieldText(uint8_t* record, size_t offset, size_t width, const std::string& text)
{
    // Zeroing first removes the tail of a longer old text; a text that fills the width gets no
    // NUL, which FieldText accepts.
    std::memset(record + offset, 0, width);
    std::memcpy(record + offset, text.data(), text.size() < width ? text.size() : width);
}

uint32_t ChunkByteSum(const uint8_t* data, size_t length, uint32_t start)
{
    // Passing an earlier sum as start continues it over several pieces, and a null piece leaves it
    // unchanged.
    if (!data)
        return start;
    uint32_t sum = start;
    for (size_t i = 0; i < length; ++i)
        sum += data[i];
    return sum;
}

SPlmRateCode RateOf(int16_t rateCode)
{
    // A negative code turns into a large one (-1 becomes 65535), so the single upper bound check
    // catches it too.
    const uint16_t code = static_cast<uint16_t>(rateCode);
    if (code >= kPlmRateCodeTable.size())
        return {0, 32000};
    return {static_cast<int16_t>(kPlmRateCodeTable[code].rateHz),
            static_cast<int16_t>(kPlmRateCodeTable[code].periodMs)};
}

uint64_t Version550SlotStart(int64_t rows, int64_t laps)
{
    const uint64_t e = TwoBlockTablesEnd(static_cast<uint64_t>(rows), static_cast<uint64_t>(laps));
    // Rounds up to a slot boundary: 65536 stays as it is, 65537 becomes 131072.
    return ((e - 1) & ~uint64_t{0xFFFF}) + kSlotSize;
}

std::wstring PackedVersionText(uint32_t word)
{
    // For example, 0x00512341 splits into 5, 0x12, 0x34 and release 1, giving "5.12.34G".
    static const wchar_t kHex[] = L"0123456789abcdef";
    const uint32_t major = (word >> 20) & 0xFF, minor = (word >> 12) & 0xFF, patch = (word >> 4) & 0xFF;
    const uint32_t release = word & 0xF;
    std::wstring text;
    // One character for the major part: a value above 15 keeps only its first digit.
    text += kHex[major > 15 ? major >> 4 : major];
    text += L'.';
    text += kHex[minor >> 4];
    text += kHex[minor & 0xF];
    text += L'.';
    text += kHex[patch >> 4];
    text += kHex[patch & 0xF];
    // Releases 1 to 9 become G to O and 10 to 15 become A to F; 0 adds no letter.
    if (release >= 1 && release <= 9)
        text += static_cast<wchar_t>(L'G' + release - 1);
    else if (release >= 10)
        text += static_cast<wchar_t>(L'A' + release - 10);
    return text;
}

std::wstring LoggerVersionText(uint8_t first, uint8_t second, uint8_t third)
{
    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring text;
    for (uint8_t b : {first, second, third})
    {
        if (!text.empty())
            text += L'.';
        text += kHex[b >> 4];
        text += kHex[b & 0xF];
    }
    return text;
}

uint64_t StoredLengthOf(uint16_t version, uint64_t n, uint64_t m, uint64_t s, uint64_t q, uint64_t rawBytes,
                        uint64_t trailing)
{
    // Each repeated record counts with its 32-byte chunk header, so a row takes 668 + 356 + 32 =
    // 1056 bytes.
    if (version >= 600)
        return rawBytes + 4128 * s + 96 * q + 1056 * n + 288 * m + 2272;
    // In 256-byte units a row takes 4, a lap 1 and the leading blocks 8, the same total as
    // TwoBlockTablesEnd, here rounded down to 64 KiB.
    const uint64_t tables = ((4 * n + m + 8) * 256) & ~uint64_t{0xFFFF};
    if (version >= 550)
        return trailing + tables + 0x30000;
    if (version >= 500)
        return trailing + tables + 0x10000;
    return rawBytes + 668 * n + 134 * m + 510;
}
} // namespace plm
