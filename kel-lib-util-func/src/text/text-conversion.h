#pragma once
// Conversions between wide text and the narrow encodings met at the library's edges: the system
// code page ("ANSI": paths, texts for the C library), UTF-8 (XML, texts returned to the host) and
// Shift-JIS. Nothing here fails loudly: malformed input becomes U+FFFD (or the code page's default
// character), and a failed conversion gives the empty string.
#include <string>

std::wstring AnsiToWString(const std::string& text);
std::string AnsiToUtf8(const std::string& text);
std::string WStringToAnsi(const std::wstring& text);
std::string WStringToUtf8(const std::wstring& text);
std::string Utf8ToAnsi(const std::string& text);
std::wstring Utf8ToWString(const std::string& text);

// Reads the text up to its first NUL byte, strictly: any invalid sequence fails the conversion.
// The result ends in one NUL unit, which its length counts; a failure gives just that unit.
std::wstring ShiftJisToWString(const std::string& text);

std::wstring CopyWString(const std::wstring& text);
