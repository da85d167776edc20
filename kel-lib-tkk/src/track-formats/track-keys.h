#pragma once
// Compact identities of track variants and their dates: the 31-bit packed date, the 64-bit track
// key and the 8-character base-36 key text, with the generators that hand out new ones.
#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <string>

#include "platform/lock.h"

// Second at bit 0 (6 bits), minute at 6 (6), hour at 12 (5), day - 1 at 17 (5), month at 22 (4),
// year - 2015 modulo 32 at 26 (5). Bit 31 is carried along by packing and dropped by copies.
using PackedDate = uint32_t;
// Random value at bit 0 (16 bits), the packed date at 16 (31), the inverted first flag at 47, the
// second flag at 48.
using TrackKey = uint64_t;

constexpr PackedDate kPackedDateFields = 0x7FFFFFFFu;

TrackKey PackTrackKey(uint8_t firstFlag, uint8_t secondFlag, const std::tm& time, uint16_t value);
// Sets the six date-time fields of the record and leaves the others alone.
void UnpackTrackKey(TrackKey key, uint8_t& firstFlag, uint8_t& secondFlag, std::tm& time);
// The 41-bit value of a key text: random value at bit 0 (8 bits), the packed date at 8 (31), the
// second flag at 39, the inverted first flag at 40 (the flags in the opposite order of a key).
uint64_t PackTrackKeyText(uint8_t firstFlag, uint8_t secondFlag, const std::tm& time, uint8_t value);
void UnpackTrackKeyText(uint64_t value, uint8_t& firstFlag, uint8_t& secondFlag, std::tm& time);

// Eight lower-case base-36 digits, most significant first, and a terminating zero byte.
void EncodeBase36Key(uint64_t value, char out[9]);
// Adds the value of the 8 digits to the accumulator; false at the first character that is not a
// digit, with the part already decoded added.
bool DecodeBase36Key(const char* text, uint64_t& accumulator);
// True when the first 8 characters decode; the rest (".tkk") is ignored.
bool ParseTrackKeyText(const std::wstring& text, std::tm& time, bool& firstFlag, bool& secondFlag);

// New keys of the current second, never twice the same within the process.
TrackKey NewTrackKey(uint8_t firstFlag, uint8_t secondFlag);
std::wstring NewTrackKeyText(uint8_t firstFlag, uint8_t secondFlag);

bool TrackKeyFirstFlag(TrackKey key);
bool TrackKeyFirstFlagInverse(TrackKey key);
inline void CopyTrackKey(TrackKey& destination, const TrackKey& source) { destination = source; }
inline bool KeyFlagSet(uint8_t flag) { return flag != 0; }
inline bool KeyFlagClear(uint8_t flag) { return flag == 0; }

// Replaces the six fields and keeps bit 31.
void PackDate(PackedDate& date, const std::tm& time);
// Clears the whole record, then sets the six fields.
void UnpackDate(PackedDate date, std::tm& time);
inline void InitPackedDate(PackedDate& date) { date = 0; }
inline void CopyPackedDate(PackedDate& destination, PackedDate source) { destination = source & kPackedDateFields; }
// The six fields only, year first; the year as stored, so in calendar order for 2015 to 2046.
bool PackedDateEquals(PackedDate a, PackedDate b);
bool PackedDateDiffers(PackedDate a, PackedDate b);
bool PackedDateIsEarlier(PackedDate a, PackedDate b);
bool PackedDateIsNotLater(PackedDate a, PackedDate b);
bool PackedDateIsLater(PackedDate a, PackedDate b);
bool PackedDateIsNotEarlier(PackedDate a, PackedDate b);

// Where a generator takes the time, its random values and its waits: the system's by default,
// others in tests that need the same second or the same value twice.
struct SKeySources
{
    std::function<void(std::tm&)> utcNow;
    std::function<int32_t()> random; // 0 to 32767
    std::function<void(uint32_t)> sleepMilliseconds;

    static SKeySources System();
};

// Hands out keys (or key text values) of the current second, none twice: a value already given
// in this second is drawn again after 25 ms. Keeps the values of one second and flag pair only.
class CTrackKeyGenerator
{
public:
    enum class Form
    {
        Key,
        Text,
    };
    CTrackKeyGenerator(Form form, SKeySources sources);
    CTrackKeyGenerator(const CTrackKeyGenerator&) = delete;
    CTrackKeyGenerator& operator=(const CTrackKeyGenerator&) = delete;

    // A TrackKey, or the value of a key text, by the generator's form.
    uint64_t Next(uint8_t firstFlag, uint8_t secondFlag);

private:
    Form form_;
    SKeySources sources_;
    platform::Lock lock_;
    uint64_t second_ = 0;
    std::set<uint64_t> given_;
};
