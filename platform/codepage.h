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

// Converts narrow text of `codePage` to wide text (one unit per code point). Strict: an invalid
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
