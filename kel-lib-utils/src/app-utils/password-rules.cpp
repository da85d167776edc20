/*
 * Judges a candidate password through one template shared by the narrow and wide entry points, so
 * both forms meet the same rules. Errors and warnings are gathered as translated texts in one
 * result, which is returned by value. The length test stands apart because it can also be called
 * alone; it only adds to the result it is given and clears nothing.
 */
#include "kel-lib-utils/src/app-utils/password-rules.h"

#include "kel-lib-gettext-2/src/Engine.h"
#include "kel-lib-util-func/src/text/format-string.h"

#include <algorithm>
#include <limits>

namespace
{
// ASCII classes on code values, so that neither the process locale nor the runtime's tables for
// wide characters can change the verdict.
bool IsBlank(uint32_t c) { return c == ' ' || c == '\t'; }
bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }
bool IsUpper(uint32_t c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(uint32_t c) { return c >= 'a' && c <= 'z'; }
bool IsPunct(uint32_t c) { return c > ' ' && c < 0x7F && !IsDigit(c) && !IsUpper(c) && !IsLower(c); }

// Going through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9 becomes 233,
// not 0xFFFFFFE9.
uint32_t CodeOf(char c) { return static_cast<unsigned char>(c); }
uint32_t CodeOf(wchar_t c) { return static_cast<uint32_t>(c); }

uint64_t Utf16Length(const std::string& text) { return text.size(); }
uint64_t Utf16Length(const std::wstring& text)
{
    uint64_t n = 0;
    // Where wchar_t has 16 bits, a character above U+FFFF already takes two elements of one unit
    // each; where it has 32, its single element counts two. Both give the same total.
    for (wchar_t c : text)
        n += CodeOf(c) > 0xFFFF ? 2 : 1;
    return n;
}

void Add(std::set<std::wstring>& messages, const wchar_t* key) { messages.insert(gettext(key)); }

template <typename Text>
SPasswordCheck Check(const Text& password, uint64_t minLength, uint64_t maxLength, bool mandatory)
{
    SPasswordCheck result;
    if (password.empty() && !mandatory)
        return result;
    // A mandatory empty password gets this far, so the first character may be read only after the
    // empty test. A leading tab is refused too.
    if (!password.empty() && IsBlank(CodeOf(password[0])))
        Add(result.errors, L"Password cannot start with 'space' character.");
    CheckPasswordLength(minLength, maxLength, Utf16Length(password), result);

    const auto any = [&password](bool (*is)(uint32_t)) {
        return std::any_of(password.begin(), password.end(), [is](auto c) { return is(CodeOf(c)); });
    };
    // These three checks must run before the punctuation check, which reads the number of
    // warnings. An empty mandatory password collects all three and is not asked for punctuation.
    if (!any(IsDigit))
        Add(result.warnings, L"Password should contain at least one numeric char.");
    if (!any(IsUpper))
        Add(result.warnings, L"Password should contain at least one upper case char.");
    if (!any(IsLower))
        Add(result.warnings, L"Password should contain at least one lower case char.");
    // Punctuation is asked for only of a password that is not already weak on every other count.
    if (result.warnings.size() < 3 && !any(IsPunct))
        Add(result.warnings, L"Password should contain at least one punctuation char.");
    return result;
}
} // namespace

SPasswordCheck CheckPassword(const std::string& password, uint64_t minLength, uint64_t maxLength, bool mandatory)
{
    return Check(password, minLength, maxLength, mandatory);
}

SPasswordCheck CheckPasswordW(const std::wstring& password, uint64_t minLength, uint64_t maxLength, bool mandatory)
{
    return Check(password, minLength, maxLength, mandatory);
}

void CheckPasswordLength(uint64_t minLength, uint64_t maxLength, uint64_t length, SPasswordCheck& result)
{
    // Both bounds are allowed lengths. If the minimum exceeds the maximum, no length passes.
    if (length >= minLength && length <= maxLength)
        return;
    // The message shows 32-bit bounds: a larger one is shown as the largest it can show.
    const auto shown = [](uint64_t bound) {
        // Without the limit the cast would keep only the low 32 bits, and a bound of 4294967296
        // would be shown as 0.
        return static_cast<unsigned>(std::min<uint64_t>(bound, std::numeric_limits<uint32_t>::max()));
    };
    std::wstring text;
    FormatWString(text, gettext(L"Password length needs to be between %u and %u chars."), shown(minLength),
                  shown(maxLength));
    result.errors.insert(text);
}
