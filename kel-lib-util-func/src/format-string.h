#pragma once
// printf-style formatting into strings, with the legacy width rule: in a wide format %s/%c take
// wide arguments and %S/%C narrow ones; in a narrow format the reverse. %hs/%ls are explicit.
#include <cstdarg>
#include <cstddef>
#include <string>

void FormatString(std::string& target, const char* format, ...);
void FormatWString(std::wstring& target, const wchar_t* format, ...);
void FormatStringV(std::string& target, const char* format, va_list args);
void FormatWStringV(std::wstring& target, const wchar_t* format, va_list args);
// Formats into a fixed buffer of `capacity` units, truncating; always terminates when capacity > 0.
// Returns the number of units stored (without the terminator).
size_t FormatWBufferV(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args);
