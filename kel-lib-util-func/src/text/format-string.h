#pragma once
// printf-style formatting into strings: one engine for narrow and wide formats.
//
// Width rule of the legacy Microsoft runtime: in a wide format %s/%c take wide arguments and
// %S/%C narrow ones; in a narrow format the reverse. %hs/%hc are always narrow, %ls/%lc/%ws/%wc
// always wide. Narrow texts are UTF-8 and are converted when they meet the other width (invalid
// sequences become U+FFFD); widths and precisions count units of the output, except that the
// precision of a narrow text argument counts the bytes read from it.
// Numbers come out as in the classic "C" locale whatever the process locale is. A `long` is 32
// bits (%ld, %lu, %lx read an int32_t); 64-bit integers use %lld, %I64d, %zd, %jd or %td.
// %p writes the address as 16 upper-case hexadecimal digits.
//
// %n is refused. A format the engine refuses (%n, an unknown conversion, a positional argument, a
// length modifier that does not fit the conversion, a '%' at the end) reads no argument from the
// faulty conversion on: the text formatted up to it is followed by the rest of the format as it
// stands. The engine cannot see how many arguments a caller passed; a format that does not come
// from the program's own source (a translation, a text read from a file) must be checked with
// FormatArgsMatch against the format it stands in for before it is used.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Replace the target's content with the formatted text; a null format leaves the target as it was.
void FormatString(std::string& target, const char* format, ...);
void FormatWString(std::wstring& target, const wchar_t* format, ...);
void FormatStringV(std::string& target, const char* format, va_list args);
void FormatWStringV(std::wstring& target, const wchar_t* format, va_list args);

// Formats into a fixed buffer of `capacity` units, truncating; always terminates when capacity > 0.
// Returns the number of units stored (without the terminator). Needs no heap memory, except for a
// long double conversion of more than 1,500 characters.
size_t FormatWBufferV(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args);

// What a format reads from its argument list, one entry per argument in order ('*' widths and
// precisions included). Integer and character arguments of up to 32 bits are all Int32.
enum class FormatArg : uint8_t
{
    Int32,
    Int64,
    Double,
    LongDouble,
    NarrowText,
    WideText,
    Pointer,
};

// Fills `args` with the arguments `format` reads; false when the engine refuses the format.
bool GetFormatArgs(std::string_view format, std::vector<FormatArg>& args);
bool GetFormatArgs(std::wstring_view format, std::vector<FormatArg>& args);

// True when the engine accepts both formats and `candidate` reads the same kinds of argument in
// the same order as `reference`, so that it can be passed the arguments meant for `reference`.
bool FormatArgsMatch(std::string_view candidate, std::string_view reference);
bool FormatArgsMatch(std::wstring_view candidate, std::wstring_view reference);

// "45.5000000° N" / "7.2500000° W": seven decimals, a degree sign, a blank and the hemisphere.
void FormatLatitude(std::wstring& target, double degrees);
void FormatLongitude(std::wstring& target, double degrees);
