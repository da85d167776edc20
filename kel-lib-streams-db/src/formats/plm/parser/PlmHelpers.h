#pragma once
// Small helpers of the PLM file object and its drag runs: interpolation of rows and float vectors,
// searches over time-ordered vectors, the ET-prediction file path, and number conversions.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

class CPLM;

// Float samples an open may hold at most (1 GiB): derived counts of calculated rows and of the
// distance table can outgrow the file by the ratio of the rates, so they are bounded apart from
// the file's size.
constexpr uint64_t kPlmMaxFloatSamples = uint64_t{1} << 28;

// A row's value at t ms from the start of a lap, linear between its two samples around it
// (indices held at the last sample); 0 below two samples.
float InterpolatePlmChannelAt(const CPLM& file, int row, int lap, uint32_t t);
// Equally spaced samples at t ms; 0 below two samples or without a period.
float InterpolateFloatVector(const float* v, uint32_t count, int32_t periodMs, uint32_t t);

// a's integer part plus its fraction times b, kept below b by 10^-c.
float DecimalToSexagesimal(float a, float b, int c);
inline float DecimalToSexagesimal(float a, int c) { return DecimalToSexagesimal(a, 0.6f, c); }
uint32_t MicrosecondsToMilliseconds(uint64_t us);
double MicrosecondsToSeconds(uint64_t us);

// folder + name + ".etp", nothing inserted between them.
std::wstring MakeEtpFilePath(const std::wstring& folder, const std::wstring& name);
// Appends what follows "ch=" (any case) at the start of a line, as written.
void CollectChLines(const std::vector<std::string>& lines, std::vector<std::string>& out);
// The period of a rate code; 32000 and false for a code outside the table.
bool PeriodOfRateCode(int16_t code, int16_t& periodMs);

struct STimeValuePair
{
    uint64_t time; // us
    uint32_t value;
};
// The leading fields of a processed GPS position record.
struct STimeGpsTime
{
    uint64_t time;    // us on the session axis
    uint64_t gpsTime; // ms
};
// Searches over time-ordered vectors; a last index of 0 stands for count - 1, and a bad range
// writes 0.
void ValueAtTimeRounded(const STimeValuePair* pairs, uint32_t count, uint64_t time, uint32_t& value);
void TimeAtValue(const STimeValuePair* pairs, uint32_t count, uint32_t value, uint64_t& time, uint32_t first,
                 uint32_t last);
void TimeAtGpsTime(const STimeGpsTime* records, uint32_t count, uint64_t gpsTime, uint64_t& time, uint32_t first,
                   uint32_t last);

// Empties the list and fills it with the names of the folder's files ("*.*"); answers 1.
int ListAllFiles(std::vector<std::wstring>& out, const std::wstring& folder);

// Bits 0 and 4 of a flag byte.
constexpr bool FlagBit0(uint8_t flags) { return (flags & 0x01u) != 0; }
constexpr bool FlagBit4(uint8_t flags) { return (flags & 0x10u) != 0; }

// The smallest float that valueOf answers for the objects of a map; the largest float for an
// empty map, so that it never wins a comparison against a real value.
template <class Map, class ValueOf>
float SmallestValueOf(const Map& map, ValueOf valueOf)
{
    float low = std::numeric_limits<float>::max();
    for (const auto& entry : map)
        low = std::min(low, static_cast<float>(valueOf(entry.second)));
    return low;
}

// The first non-empty text among the entries of a map, in key order; else an empty text.
template <class Map>
typename Map::mapped_type FirstNonEmptyText(const Map& map)
{
    for (const auto& entry : map)
        if (!entry.second.empty())
            return entry.second;
    return {};
}

// The record held inside an owned object; without the object, a default record that outlives
// every caller, so the answer is always a valid reference.
template <class Record, class Owner>
const Record& HeldRecordOrDefault(const Owner* owner, Record Owner::*record)
{
    static const Record kDefault{};
    return owner ? owner->*record : kDefault;
}
