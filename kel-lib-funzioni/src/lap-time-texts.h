#pragma once
// Lap times, split times and time differences as clock-like texts: "1:23.457" below one hour,
// "1:02:05" from one hour on (no fraction), dashes for a time of 0. Each function replaces the
// content of `out` and returns it.
#include <cstdint>
#include <string>

// decimals 4 and 5 give four and five fraction digits, every other value three. The fraction is
// rounded half up; one that rounds to a full second carries into the seconds, minutes and hours.
std::wstring& FormatLapTime(std::wstring& out, uint64_t us, uint64_t decimals);
// "-" and the magnitude for a negative time.
std::wstring& FormatSignedLapTime(std::wstring& out, int64_t us, uint64_t decimals);
// Milliseconds, always three fraction digits.
std::wstring& FormatLapTimeMs(std::wstring& out, int32_t ms);
// name, " - ", then the text of FormatLapTimeMs.
std::wstring& FormatNamedLapTime(std::wstring& out, const std::wstring& name, int32_t ms);
