#pragma once
// Code pages and character properties that do not depend on the process locale.
// Code pages carry their Windows numbers (932 Shift-JIS, 1252 Western European, 65001 UTF-8).
#include <string>
#include <string_view>

namespace platform
{
inline constexpr unsigned kCodePageUtf8 = 65001;

// The system's narrow code page: the encoding of paths and of texts handed to the C library.
unsigned SystemCodePage();

// Narrow text of the system, such as a path the host hands over, as wide text. On Windows it is in
// the active code page and read strictly: false, leaving `out` empty, when it holds a sequence
// that code page does not define. Elsewhere it is UTF-8, read as fs::FromSystemPath reads it (a
// byte that is not UTF-8 keeps its identity), so the conversion never fails.
bool SystemTextToWide(std::string_view text, std::wstring& out);

// Converts narrow text of `codePage` to wide text. Strict: an invalid
// or incomplete sequence fails the conversion; otherwise each one becomes U+FFFD. Returns false,
// leaving `out` empty, when the code page is not available or a strict conversion fails.
bool CodePageToWide(unsigned codePage, std::string_view text, bool strict, std::wstring& out);

// Converts wide text to `codePage`. Strict: a character the code page cannot hold fails the
// conversion; otherwise it becomes '?'.
bool WideToCodePage(unsigned codePage, std::wstring_view text, bool strict, std::string& out);

// Unicode simple case mapping of one character; a character without a mapping comes back as it is.
wchar_t UnicodeToLower(wchar_t c);
wchar_t UnicodeToUpper(wchar_t c);

// Unicode white space.
bool UnicodeIsSpace(wchar_t c);

// Printable in the sense of the wide character classes: a letter, a digit, punctuation or a blank.
bool UnicodeIsPrintable(wchar_t c);
} // namespace platform
