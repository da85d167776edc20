/*
 * Checks case-blind searching of narrow and wide text, path searching that also treats both
 * slashes as equal, and the character comparers beneath them. Mixed case and mixed separators in
 * the inputs show which rule each function applies.
 */
#include "kel-lib-util-func/src/files/path-compare.h"

#include <gtest/gtest.h>

TEST(PathCompare, FindWithoutCase)
{
    std::locale loc = std::locale::classic();
    EXPECT_EQ(my_find(std::wstring(L"xabc"), std::wstring(L"ABC"), loc), 1u);
    EXPECT_EQ(my_find(std::string("xabc"), std::string("ABC"), loc), 1u);
    // The plain search ignores case but keeps the two separators distinct.
    EXPECT_EQ(my_find(std::wstring(L"A\\B"), std::wstring(L"a/b"), loc), std::wstring::npos);
    EXPECT_EQ(my_find(std::wstring(L"ab"), std::wstring(L"abc"), loc), std::wstring::npos);
    // An empty piece is found at 0 in non-empty text, yet in empty text it counts as not found.
    EXPECT_EQ(my_find(std::wstring(L"abc"), std::wstring(L""), loc), 0u);
    EXPECT_EQ(my_find(std::wstring(L""), std::wstring(L""), loc), std::wstring::npos);
}

TEST(PathCompare, FindPathPieceWithEitherSeparator)
{
    std::locale loc;
    EXPECT_EQ(my_find_xPath(std::wstring(L"C:\\Apps\\TEMP\\x\\"), std::wstring(L"/temp/"), loc), 7u);
    EXPECT_EQ(my_find_xPath(std::string("C:\\Apps\\TEMP\\x\\"), std::string("/temp/"), loc), 7u);
    // "/temp" matches here, but the closing separator meets 'o', so a longer folder name is no
    // hit.
    EXPECT_EQ(my_find_xPath(std::wstring(L"/a/temporary/"), std::wstring(L"/temp/"), loc), std::wstring::npos);
    EXPECT_EQ(my_find_xPath(std::wstring(L"/te"), std::wstring(L"/temp/"), loc), std::wstring::npos);
}

TEST(PathCompare, EndsWith)
{
    // The second row has the piece twice, so a check of the first hit alone would fail; the last
    // has text shorter than the piece.
    struct Case
    {
        const wchar_t* text;
        const wchar_t* piece;
        bool result;
    } cases[] = {
        {L"C:/x/User/", L"/user/", true}, {L"C:/user/x/user/", L"/user/", true},
        {L"C:/x/user", L"/user/", false}, {L"C:\\x\\TN3\\", L"/TN3/", true},
        {L"/tn3/", L"/TN3/", true},       {L"ser/", L"/user/", false},
    };
    for (auto& c : cases)
    {
        EXPECT_EQ(my_ends_with_xPath(std::wstring(c.text), std::wstring(c.piece)), c.result) << c.text;
        // Copying unit by unit narrows correctly because the table holds ASCII text.
        std::string n(c.text, c.text + wcslen(c.text)), p(c.piece, c.piece + wcslen(c.piece));
        EXPECT_EQ(my_ends_with_xPath(n, p), c.result) << n;
    }
}

TEST(PathCompare, ComparersFollowTheirRules)
{
    std::locale loc = std::locale::classic();
    my_equal<wchar_t> plain(loc);
    my_equal_xPath<wchar_t> path(loc);
    const my_equal<wchar_t>& asBase = path;
    EXPECT_TRUE(plain(L'a', L'A'));
    EXPECT_FALSE(plain(L'\\', L'/'));
    EXPECT_TRUE(asBase(L'\\', L'/')); // the override is reached through the base
    EXPECT_TRUE(path(L'Q', L'q'));
    EXPECT_EQ(NormalizePathChar('\\'), '/');
    EXPECT_EQ(NormalizePathWChar(L'Z'), L'z');
    EXPECT_EQ(NormalizePathWChar(L'\u00C4'), L'\u00C4');
}
