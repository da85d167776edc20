/*
 * Packs a second, two flags and a random value into one number, either a 64-bit key or a smaller
 * value written as base-36 text, and takes them apart again. Both layouts share one 31-bit date,
 * which PackFields builds and FieldsOf splits, so a change to its bits must be made in both. New
 * values come from CTrackKeyGenerator, which draws again under its lock when a value is already in
 * its set; each form has a process-wide generator of its own.
 */
#include "kel-lib-tkk/src/track-formats/track-keys.h"

#include "kel-lib-util-func/src/text/calendar-time.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "platform/clock.h"
#include "platform/random.h"

#include <mutex>

namespace
{
constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr uint64_t kKeyTimeBits = 0xFFFFull; // the random part of a key
constexpr uint64_t kTextTimeBits = 0xFFull;  // the random part of a key text value
constexpr uint32_t kRetryMilliseconds = 25;

struct Fields
{
    uint32_t second, minute, hour, day, month, year;
};

Fields FieldsOf(PackedDate d)
{
    return {d & 0x3Fu, (d >> 6) & 0x3Fu, (d >> 12) & 0x1Fu, (d >> 17) & 0x1Fu, (d >> 22) & 0xFu, (d >> 26) & 0x1Fu};
}

PackedDate PackFields(const std::tm& t)
{
    const auto u = [](int v) { return static_cast<uint32_t>(v); };
    // Year 2015 is tm_year 115, and 115 + 13 = 128 is a multiple of 32, so it packs as 0. For 2026
    // this gives (126 + 13) & 31 = 11, and SetFields returns 11 + 115 = 126. A year outside 2015
    // to 2046 comes back shifted by a multiple of 32.
    return (u(t.tm_sec) & 0x3Fu) | (u(t.tm_min) & 0x3Fu) << 6 | (u(t.tm_hour) & 0x1Fu) << 12 |
           (u(t.tm_mday - 1) & 0x1Fu) << 17 | (u(t.tm_mon) & 0xFu) << 22 | (u(t.tm_year + 13) & 0x1Fu) << 26;
}

void SetFields(PackedDate d, std::tm& t)
{
    const Fields f = FieldsOf(d);
    t.tm_sec = static_cast<int>(f.second);
    t.tm_min = static_cast<int>(f.minute);
    t.tm_hour = static_cast<int>(f.hour);
    t.tm_mday = static_cast<int>(f.day) + 1;
    t.tm_mon = static_cast<int>(f.month);
    t.tm_year = static_cast<int>(f.year) + 115;
}

// The order of the six fields, year first; negative, zero or positive.
int CompareFields(PackedDate a, PackedDate b)
{
    const Fields x = FieldsOf(a), y = FieldsOf(b);
    const uint32_t xs[] = {x.year, x.month, x.day, x.hour, x.minute, x.second};
    const uint32_t ys[] = {y.year, y.month, y.day, y.hour, y.minute, y.second};
    for (int i = 0; i < 6; ++i)
        if (xs[i] != ys[i])
            return xs[i] < ys[i] ? -1 : 1;
    return 0;
}
} // namespace

TrackKey PackTrackKey(uint8_t firstFlag, uint8_t secondFlag, const std::tm& time, uint16_t value)
{
    // Any nonzero first flag clears bit 47 and unpacks as 1, while the second flag keeps only its
    // lowest bit, so 2 is stored as 0.
    return static_cast<uint64_t>(value) | static_cast<uint64_t>(PackFields(time)) << 16 |
           static_cast<uint64_t>(firstFlag == 0) << 47 | static_cast<uint64_t>(secondFlag & 1u) << 48;
}

void UnpackTrackKey(TrackKey key, uint8_t& firstFlag, uint8_t& secondFlag, std::tm& time)
{
    firstFlag = ((key >> 47) & 1u) == 0 ? 1 : 0;
    secondFlag = static_cast<uint8_t>((key >> 48) & 1u);
    SetFields(static_cast<PackedDate>((key >> 16) & kPackedDateFields), time);
}

uint64_t PackTrackKeyText(uint8_t firstFlag, uint8_t secondFlag, const std::tm& time, uint8_t value)
{
    return static_cast<uint64_t>(value) | static_cast<uint64_t>(PackFields(time)) << 8 |
           static_cast<uint64_t>(secondFlag & 1u) << 39 | static_cast<uint64_t>(firstFlag == 0) << 40;
}

void UnpackTrackKeyText(uint64_t value, uint8_t& firstFlag, uint8_t& secondFlag, std::tm& time)
{
    firstFlag = ((value >> 40) & 1u) == 0 ? 1 : 0;
    secondFlag = static_cast<uint8_t>((value >> 39) & 1u);
    SetFields(static_cast<PackedDate>((value >> 8) & kPackedDateFields), time);
}

void EncodeBase36Key(uint64_t value, char out[9])
{
    // Filling from the right pads with leading zeros: 37 gives "00000011". Eight digits hold
    // values below 36^8, about 2.8e12, which covers the 41 bits of a key text (about 2.2e12); the
    // higher digits of a larger value would be dropped.
    for (int i = 7; i >= 0; --i)
    {
        out[i] = kDigits[value % 36];
        value /= 36;
    }
    out[8] = '\0';
}

bool DecodeBase36Key(const char* text, uint64_t& accumulator)
{
    uint64_t weight = 1;
    for (int i = 0; i < 8; ++i, weight *= 36)
    {
        // Read from the last digit, so the weight grows by 36 a step: "0000001a" adds 10 and then
        // 36, 46 in all. Upper-case letters are refused.
        const char c = text[7 - i];
        uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'z')
            digit = static_cast<uint64_t>(c - 'a') + 10;
        else
            return false;
        accumulator += digit * weight;
    }
    return true;
}

bool ParseTrackKeyText(const std::wstring& text, std::tm& time, bool& firstFlag, bool& secondFlag)
{
    if (text.size() < 8)
        return false;
    // DecodeBase36Key reads 8 bytes without looking for an end, hence the second length check on
    // the converted text. On failure the time and the flags are left as they were.
    const std::string narrow = WStringToUtf8(text);
    if (narrow.size() < 8)
        return false;
    uint64_t value = 0;
    if (!DecodeBase36Key(narrow.c_str(), value))
        return false;
    uint8_t first = 0, second = 0;
    UnpackTrackKeyText(value, first, second, time);
    firstFlag = first != 0;
    secondFlag = second != 0;
    return true;
}

bool TrackKeyFirstFlag(TrackKey key) { return ((key >> 47) & 1u) == 0; }
bool TrackKeyFirstFlagInverse(TrackKey key) { return ((key >> 47) & 1u) != 0; }

void PackDate(PackedDate& date, const std::tm& time) { date = (date & ~kPackedDateFields) | PackFields(time); }

void UnpackDate(PackedDate date, std::tm& time)
{
    time = std::tm{};
    SetFields(date, time);
}

bool PackedDateEquals(PackedDate a, PackedDate b) { return CompareFields(a, b) == 0; }
bool PackedDateDiffers(PackedDate a, PackedDate b) { return CompareFields(a, b) != 0; }
bool PackedDateIsEarlier(PackedDate a, PackedDate b) { return CompareFields(a, b) < 0; }
bool PackedDateIsNotLater(PackedDate a, PackedDate b) { return CompareFields(a, b) <= 0; }
bool PackedDateIsLater(PackedDate a, PackedDate b) { return CompareFields(a, b) > 0; }
bool PackedDateIsNotEarlier(PackedDate a, PackedDate b) { return CompareFields(a, b) >= 0; }

SKeySources SKeySources::System()
{
    // The platform's generator, seeded from the system's entropy: the C library's generator runs
    // from the same default seed in every process (two saves in one second would share a name).
    return {[](std::tm& t) { GetUtcTimeTm(t); }, [] { return platform::RandomValue15(); },
            [](uint32_t ms) { platform::SleepMilliseconds(ms); }};
}

CTrackKeyGenerator::CTrackKeyGenerator(Form form, SKeySources sources) : form_(form), sources_(std::move(sources)) {}

uint64_t CTrackKeyGenerator::Next(uint8_t firstFlag, uint8_t secondFlag)
{
    // Held through the waits below too, so other callers of this generator wait with the one that
    // is drawing again.
    const std::lock_guard<platform::Lock> guard(lock_);
    for (;;)
    {
        std::tm now{};
        sources_.utcNow(now);
        const int32_t drawn = sources_.random();
        uint64_t value, masked;
        if (form_ == Form::Key)
        {
            value = PackTrackKey(firstFlag, secondFlag, now, static_cast<uint16_t>(drawn));
            masked = value & ~kKeyTimeBits;
        }
        else
        {
            value = PackTrackKeyText(firstFlag, secondFlag, now, static_cast<uint8_t>(drawn & 0xFF));
            masked = value & ~kTextTimeBits;
        }
        // With the random bits masked off, the second and the flags are left; when they differ
        // from the last call's, the values collected so far are dropped, which keeps the set
        // small.
        if (masked != second_)
        {
            second_ = masked;
            given_.clear();
        }
        else if (given_.count(value) != 0)
        {
            // The clock is read again after the wait. The text form has only 256 random values, so
            // once all of them are in the set for this second and flag pair, the loop goes round
            // until the second changes.
            sources_.sleepMilliseconds(kRetryMilliseconds);
            continue;
        }
        given_.insert(value);
        return value;
    }
}

TrackKey NewTrackKey(uint8_t firstFlag, uint8_t secondFlag)
{
    static CTrackKeyGenerator keys(CTrackKeyGenerator::Form::Key, SKeySources::System());
    return keys.Next(firstFlag, secondFlag);
}

std::wstring NewTrackKeyText(uint8_t firstFlag, uint8_t secondFlag)
{
    static CTrackKeyGenerator texts(CTrackKeyGenerator::Form::Text, SKeySources::System());
    char text[9];
    EncodeBase36Key(texts.Next(firstFlag, secondFlag), text);
    return Utf8ToWString(text);
}
