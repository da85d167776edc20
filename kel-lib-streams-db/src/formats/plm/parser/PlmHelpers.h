#pragma once
// Small helpers of the PLM file object and its drag runs: interpolation of rows and float vectors,
// searches over time-ordered vectors, the ET-prediction file path, and number conversions.
#include <cstdint>
#include <string>
#include <vector>

class CPLM;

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
