/*
 * Checks the password rules by comparing complete sets of error and warning messages. Each ASCII
 * case goes through the byte form and the wide form, which must agree. A leading blank or a bad
 * length is an error, while missing character classes are only warnings. As the results are sets,
 * order does not matter and a repeated message is held once.
 */
#include "kel-lib-utils/src/app-utils/password-rules.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// No language file is loaded here, so every message is its key.
const std::wstring kBlank = L"Password cannot start with 'space' character.";
const std::wstring kDigit = L"Password should contain at least one numeric char.";
const std::wstring kUpper = L"Password should contain at least one upper case char.";
const std::wstring kLower = L"Password should contain at least one lower case char.";
const std::wstring kPunct = L"Password should contain at least one punctuation char.";

std::wstring LengthError(unsigned min, unsigned max)
{
    return L"Password length needs to be between " + std::to_wstring(min) + L" and " + std::to_wstring(max) +
           L" chars.";
}

using Messages = std::set<std::wstring>;
} // namespace

TEST(PasswordRules, MessageSets)
{
    struct Case
    {
        const char* what;
        std::string password; // ASCII, checked in both forms
        uint64_t min, max;
        // Decides the outcome for an empty password: if optional it gives no messages, if
        // mandatory it goes through the length and class rules.
        bool mandatory;
        // When digit, upper and lower case are all missing, the punctuation warning is left out:
        // the empty mandatory password lacks all four classes but gets three warnings.
        Messages errors, warnings;
    } cases[] = {
        {"empty, not mandatory", "", 8, 32, false, {}, {}},
        {"empty, mandatory", "", 8, 32, true, {LengthError(8, 32)}, {kDigit, kUpper, kLower}},
        {"empty, mandatory, no minimum", "", 0, 32, true, {}, {kDigit, kUpper, kLower}},
        {"lower case only", "abcdefgh", 8, 32, false, {}, {kDigit, kUpper, kPunct}},
        {"all classes", "aB3$efgh", 8, 32, true, {}, {}},
        {"leading tab", "\taB3$efgh", 8, 32, false, {kBlank}, {}},
        {"leading space", " aB3$efg", 8, 32, false, {kBlank}, {}},
        {"inner blank", "aB3 efgh", 8, 32, false, {}, {kPunct}},
        {"at the minimum", "aB3$efgh", 8, 8, false, {}, {}},
        {"at the maximum", "aB3$", 1, 4, false, {}, {}},
        {"one short", "aB3$efg", 8, 32, false, {LengthError(8, 32)}, {}},
        {"one long", "aB3$e", 1, 4, false, {LengthError(1, 4)}, {}},
        {"three weak counts leave punctuation out", "!!!!!!!!", 8, 32, false, {}, {kDigit, kUpper, kLower}},
        {"digits only", "12345678", 8, 32, false, {}, {kUpper, kLower, kPunct}},
        {"blank, short and weak", " ", 8, 32, false, {kBlank, LengthError(8, 32)}, {kDigit, kUpper, kLower}},
        {"minimum above maximum", "aB3$efgh", 9, 8, false, {LengthError(9, 8)}, {}},
    };
    for (const Case& c : cases)
    {
        const SPasswordCheck narrow = CheckPassword(c.password, c.min, c.max, c.mandatory);
        EXPECT_EQ(narrow.errors, c.errors) << c.what;
        EXPECT_EQ(narrow.warnings, c.warnings) << c.what;
        // Widening char by char is right only because the table holds ASCII.
        const SPasswordCheck wide =
            CheckPasswordW(std::wstring(c.password.begin(), c.password.end()), c.min, c.max, c.mandatory);
        EXPECT_EQ(wide.errors, c.errors) << c.what;
        EXPECT_EQ(wide.warnings, c.warnings) << c.what;
    }
}

TEST(PasswordRules, ClassesAreAsciiAndLengthsCountUtf16Units)
{
    // Letters outside ASCII are in no class, in either form.
    const SPasswordCheck accents = CheckPasswordW(L"\u00e9\u00c9\u0663\u00a1\u00a0abc", 1, 32, false);
    // Only "abc" counts, so lower case is the single class found.
    EXPECT_EQ(accents.warnings, (Messages{kDigit, kUpper, kPunct}));
    EXPECT_TRUE(accents.errors.empty());
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the \xa0 escape.
    const SPasswordCheck bytes = CheckPassword("\xc3\xa9\xc3\x89\xa0"
                                               "abc",
                                               1, 32, false);
    EXPECT_EQ(bytes.warnings, (Messages{kDigit, kUpper, kPunct}));
    // A no-break space is not a blank.
    EXPECT_TRUE(CheckPasswordW(L"\u00a0aB3$", 1, 32, false).errors.empty());

    // U+1F600 is two UTF-16 units; in UTF-8 bytes it is four.
    const std::wstring emoji = L"aB3$\U0001F600";
    // aB3$ counts 4 and the emoji 2, so 6 is accepted and 5 refused, even where one wchar_t holds
    // the whole emoji.
    EXPECT_TRUE(CheckPasswordW(emoji, 6, 6, false).errors.empty());
    EXPECT_EQ(CheckPasswordW(emoji, 5, 5, false).errors, (Messages{LengthError(5, 5)}));
    EXPECT_TRUE(CheckPassword("aB3$\xf0\x9f\x98\x80", 8, 8, false).errors.empty());
}

TEST(PasswordRules, LengthRuleAlone)
{
    SPasswordCheck r;
    // Both bounds are inclusive: 8 and 32 pass, 7 and 33 do not.
    CheckPasswordLength(8, 32, 8, r);
    CheckPasswordLength(8, 32, 32, r);
    EXPECT_TRUE(r.errors.empty());
    CheckPasswordLength(8, 32, 33, r);
    CheckPasswordLength(8, 32, 7, r); // the same message, held once
    EXPECT_EQ(r.errors, (Messages{LengthError(8, 32)}));
    // Bounds beyond 32 bits are shown as the largest 32-bit value, not cut to their low bits.
    SPasswordCheck big;
    // Cut to its low 32 bits, the minimum would be shown as 5.
    CheckPasswordLength(0x100000005ull, ~0ull, 3, big);
    EXPECT_EQ(big.errors, (Messages{LengthError(4294967295u, 4294967295u)}));
    EXPECT_TRUE(big.warnings.empty());
}
