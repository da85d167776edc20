#pragma once
// Texts holding each kind of character an XML document cannot hold, between characters it can
// (markup characters, a tab, non-ASCII), with the text a saved and reopened document gives back:
// every such character, and every maximal sequence that is no UTF-8, one U+FFFD, the rest as it
// was. Every writer of XML text is tried with all of them.
#include <cstddef>
#include <string>
#include <vector>

namespace testsupport
{
struct SUnfitWideText
{
    const char* what;
    std::wstring text;
    std::wstring stored;
};

struct SUnfitUtf8Text
{
    const char* what;
    std::string text;
    std::string stored;
};

// Around every unfit part; a writer whose format cannot keep a tab or a markup character is no
// writer of XML text.
inline const std::wstring kFitWide = L"\t&<>\"' \u00E9\U0001F600";
inline const std::string kFitUtf8 = "\t&<>\"' \xC3\xA9\xF0\x9F\x98\x80";

// The unfit part between fit ones, and the same with `count` replacements in its place.
template <class Case, class Text>
Case Around(const char* what, const Text& fit, const Text& replacement, const Text& unfit, size_t count)
{
    Text stored;
    for (size_t i = 0; i < count; ++i)
        stored += replacement;
    return Case{what, fit + unfit + fit, fit + stored + fit};
}

inline std::vector<SUnfitWideText> UnfitWideTexts()
{
    const auto around = [](const char* what, const std::wstring& unfit, size_t count) {
        return Around<SUnfitWideText>(what, kFitWide, std::wstring(L"\uFFFD"), unfit, count);
    };
    return {
        around("C0 controls", L"\x01\x08\x0B\x0C\x1B\x1F", 6),
        around("NUL", std::wstring(1, L'\0'), 1),
        around("U+FFFE and U+FFFF", L"\xFFFE\xFFFF", 2),
        around("lone high surrogate", std::wstring(1, static_cast<wchar_t>(0xD800)), 1),
        around("lone low surrogate", std::wstring(1, static_cast<wchar_t>(0xDFFF)), 1),
        around("reversed pair", std::wstring{static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0xD800)}, 2),
    };
}

inline std::vector<SUnfitUtf8Text> UnfitUtf8Texts()
{
    const auto around = [](const char* what, const std::string& unfit, size_t count) {
        return Around<SUnfitUtf8Text>(what, kFitUtf8, std::string("\xEF\xBF\xBD"), unfit, count);
    };
    return {
        around("C0 controls", "\x01\x08\x0B\x0C\x1B\x1F", 6),
        around("NUL", std::string(1, '\0'), 1),
        around("U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", 2),
        around("encoded surrogate", "\xED\xA0\x80", 3),
        around("byte that begins nothing", "\xFF", 1),
        around("cut sequence", "\xC3", 1),
        around("overlong form", "\xC0\x80", 2),
    };
}
} // namespace testsupport
