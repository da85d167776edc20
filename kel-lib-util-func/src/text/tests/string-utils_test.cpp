/*
 * Covers the small text helpers: case changes, removing and trimming characters, splitting, path
 * separators, UTF-16 units and a row and column calculation. Many come as a narrow and a wide
 * form, and the narrow ones work on single bytes, so a UTF-8 character is never seen as a whole.
 * Some return a new string while others change their argument, and splitting appends to the
 * caller's vector. The cases concentrate on the edges: empty input, input made up only of
 * removable characters, and positions past the end.
 */
#include "kel-lib-util-func/src/text/string-utils.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(StringUtils, CaseFolding)
{
    std::wstring w = L"\u00C4BC-xY\u0411";
    ToLowerWString(w);
    EXPECT_EQ(w, L"\u00C4bc-xy\u0411"); // only ASCII letters change
    w = L"\u00C4\u0411Z";
    ToLowerWStringLocale(w);
    EXPECT_EQ(w, L"\u00C4\u0431z"); // below 256 the ASCII rule, above it Unicode
    ToUpperWStringLocale(w);
    EXPECT_EQ(w, L"\u00C4\u0411Z");
    // Neither letter is ASCII, so the plain form changes nothing. The locale form maps the sigma
    // but still leaves é alone, because it lies below 256.
    w = L"\u03C3\u00E9";
    ToUpperWString(w);
    EXPECT_EQ(w, L"\u03C3\u00E9");
    ToUpperWStringLocale(w);
    EXPECT_EQ(w, L"\u03A3\u00E9");
    EXPECT_EQ(ToLowerWCharLocale(L'\u4E00'), L'\u4E00'); // no mapping: unchanged

    // The last two bytes are a UTF-8 Ä. Both narrow forms must leave them alone, since changing
    // either byte would damage the character.
    std::string n = "AbC\xC3\x84";
    ToLowerString(n);
    EXPECT_EQ(n, "abc\xC3\x84");
    ToUpperStringLocale(n);
    EXPECT_EQ(n, "ABC\xC3\x84");

    // ToLowerChar only returns the changed character, whereas the InPlace forms also write it back
    // to their argument.
    const char c = 'Q';
    EXPECT_EQ(ToLowerChar(c), 'q');
    EXPECT_EQ(c, 'Q');
    char d = 'q';
    EXPECT_EQ(UpperCharInPlace(d), 'Q');
    EXPECT_EQ(d, 'Q');
    wchar_t e = L'\u0416';
    EXPECT_EQ(LowerWCharInPlace(e), L'\u0416');
    EXPECT_EQ(LowerWCharInPlaceLocale(e), L'\u0436');
    EXPECT_EQ(e, L'\u0436');
}

TEST(StringUtils, RemovingCharacters)
{
    EXPECT_EQ(RemoveChar("a-b-c", '-'), "abc");
    EXPECT_EQ(RemoveChar("", '-'), "");
    EXPECT_EQ(RemoveWChar(L"--x--", L'-'), L"x");
    EXPECT_EQ(RemoveWhiteSpace(" a\tb\nc\vd\fe\rf "), "abcdef");
    // The wide form also knows Unicode blanks, here the ideographic space and the em space.
    EXPECT_EQ(RemoveWhiteSpaceW(L" a\tb\u3000c\u2003d\n"), L"abcd");

    // The literal is split because the c would otherwise be read as part of the hex escape. The
    // narrow form drops both bytes of é along with the control characters.
    std::string p = "a\tb\n\x7F\x01"
                    "c\xC3\xA9";
    RemoveNonPrintable(p);
    EXPECT_EQ(p, "abc");
    // Wide text keeps é and the ideograph, but loses the control character U+009F and the line
    // separator U+2028.
    std::wstring q = L"a\u0001b\n\u00E9 \u4E00!\x9F\u2028";
    RemoveNonPrintableW(q);
    EXPECT_EQ(q, L"ab\u00E9 \u4E00!");
}

TEST(StringUtils, Splitting)
{
    struct Case
    {
        std::string text;
        std::string separator;
        std::vector<std::string> fields;
    };
    // A separator at the end opens no further field, while one at the start or two in a row give
    // an empty field. A lone "," therefore yields one empty field and not two.
    const Case cases[] = {
        {"a,b", ",", {"a", "b"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {"a,b,", ",", {"a", "b"}},
        {",", ",", {""}},
        {"abc", ",", {"abc"}},
        {"a::b", "::", {"a", "b"}},
        {"a:b", "::", {"a:b"}},
        {"", ",", {}},
        {"", "", {}},
        {"abc", "", {"abc"}}, // an empty separator must not hang
    };
    for (const Case& c : cases)
    {
        // The entry put in beforehand must survive, as the fields are added after it.
        std::vector<std::string> fields = {"kept"};
        SplitString(c.text, c.separator, fields);
        std::vector<std::string> want = {"kept"};
        want.insert(want.end(), c.fields.begin(), c.fields.end());
        EXPECT_EQ(fields, want) << "'" << c.text << "' at '" << c.separator << "'";
    }
    std::vector<std::wstring> w;
    SplitWString(L"x;y;", L";", w);
    EXPECT_EQ(w, (std::vector<std::wstring>{L"x", L"y"}));
    SplitWString(L"", L"", w);
    SplitWString(L"z", L"", w);
    EXPECT_EQ(w, (std::vector<std::wstring>{L"x", L"y", L"z"}));
}

TEST(StringUtils, Trimming)
{
    EXPECT_EQ(TrimLeft("xxabc", "x"), "abc");
    EXPECT_EQ(TrimLeft("xxabc", ""), "xxabc");
    EXPECT_EQ(TrimLeft("xx", "x"), "xx"); // all in the set: unchanged on the left ...
    EXPECT_EQ(TrimRight("xx", "x"), "");  // ... empty on the right
    EXPECT_EQ(TrimRight("abcyx", "xy"), "abc");
    // The set is compared byte by byte, so trimming C3 takes the first half of é and leaves A9
    // behind.
    EXPECT_EQ(TrimLeft("\xC3\xA9"
                       "a",
                       "\xC3"),
              "\xA9"
              "a");
    EXPECT_EQ(TrimLeftBlanks("  \t \t"), "  \t \t");
    EXPECT_EQ(TrimRightBlanks("  \t \t"), "");
    // Trimming both sides gives empty text for blanks only, although the left trim alone would
    // leave them unchanged.
    EXPECT_EQ(TrimBlanks(" \t "), "");
    EXPECT_EQ(TrimBlanks(" \ta b\t "), "a b");
    EXPECT_EQ(TrimLeftW(L"\u4E00\u4E00a\u4E00", L"\u4E00"), L"a\u4E00");
    EXPECT_EQ(TrimRightW(L"\u4E00a\u4E00\u4E01", L"\u4E01\u4E00"), L"\u4E00a");
    EXPECT_EQ(TrimLeftBlanksW(L"\t x "), L"x ");
    EXPECT_EQ(TrimRightBlanksW(L"\t x \t"), L"\t x");
    EXPECT_EQ(TrimBlanksW(L" \t "), L"");
    EXPECT_EQ(RemoveTrailingNuls("ab\0\0"s), "ab");
    EXPECT_EQ(RemoveTrailingNuls("\0\0"s), "");
    // Only NULs at the end go. The s suffix matters, because a plain literal would be read just up
    // to its first NUL.
    EXPECT_EQ(RemoveTrailingNuls("a\0b"s), "a\0b"s);
    EXPECT_EQ(RemoveTrailingNulsW(L"x\0"s), L"x");
}

TEST(StringUtils, Separators)
{
    EXPECT_EQ(ToForwardSlashes(L"a\\b/c\\\\d"), L"a/b/c//d");
    struct Case
    {
        std::wstring text;
        size_t position;
        size_t back;
        size_t runEnd;
    };
    const size_t npos = std::wstring::npos;
    // Going backward, the position moves to the start of the separators just before it, so 3 in
    // "a//" becomes 1; a position past the end, such as 99 in "ab/", is first brought back to the
    // length. Going forward, it moves to the last separator of the run it stands on, so 1 in
    // "a//b" becomes 2. The result is npos if it stands on no separator or the run reaches the end
    // of the text.
    const Case cases[] = {
        {L"a//", 3, 1, npos}, {L"//", 2, 0, npos},   {L"a//b", 1, 1, 2}, {L"a\\/\\b", 1, 1, 3},
        {L"ab", 0, 0, npos},  {L"ab/", 99, 2, npos}, {L"", 0, 0, npos},
    };
    for (const Case& c : cases)
    {
        size_t p = c.position;
        SkipSeparatorsBackward(c.text, p);
        EXPECT_EQ(p, c.back) << c.position;
        p = c.position;
        LastSeparatorOfRun(c.text, p);
        EXPECT_EQ(p, c.runEnd) << c.position;
    }
}

TEST(StringUtils, Utf16CodeUnits)
{
    EXPECT_EQ(ToUtf16Units(L"a\u00e9\uFFFD"), u"a\u00e9\uFFFD");
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00, giving D83D DE00.
    EXPECT_EQ(ToUtf16Units(L"\U0001F600\U0010FFFF"), u"\xD83D\xDE00\xDBFF\xDFFF");
    // Halves of a pair on their own or reversed are no characters; a pair already in wide text (as
    // where wchar_t is 16 bits) stays one.
    EXPECT_EQ(ToUtf16Units(L"\xDFFF\xD800-\xD800"), u"\uFFFD\uFFFD-\uFFFD");
    EXPECT_EQ(ToUtf16Units(L"\xD83D\xDE00"), u"\xD83D\xDE00");
    if constexpr (sizeof(wchar_t) == 4)
    {
        EXPECT_EQ(ToUtf16Units(std::wstring(1, static_cast<wchar_t>(0x110000))), u"\uFFFD");
    }
    EXPECT_EQ(FromUtf16Units(u"\xD83D\xDE00|\xDBFF\xDFFF"), L"\U0001F600|\U0010FFFF");
    EXPECT_EQ(FromUtf16Units(u"\xDE00\xD83D|\xD83D"), L"\uFFFD\uFFFD|\uFFFD");
    // The first element is the whole character where wchar_t has 32 bits and already the high
    // surrogate where it has 16; both must give the same unit.
    EXPECT_EQ(FirstUtf16Unit(std::wstring(L"\U0001F600")[0]), 0xD83Du);

    const Utf16Less less;
    EXPECT_TRUE(less(L"\U0001F600", L"\uFFFD")); // a surrogate pair sorts below U+E000..U+FFFF
    EXPECT_FALSE(less(L"\uFFFD", L"\U0001F600"));
    // Both characters begin with the unit D83D, so the second one decides, DE00 against DE01.
    EXPECT_TRUE(less(L"\U0001F600", L"\U0001F601"));
    EXPECT_TRUE(less(L"ab", L"abc"));
    EXPECT_TRUE(less(L"B", L"a"));
    // An ordered container needs a strict order, in which nothing is less than itself.
    EXPECT_FALSE(less(L"a", L"a"));
}

TEST(StringUtils, GridLayout)
{
    struct Case
    {
        uint64_t n;
        int32_t rows;
        int32_t columns;
    };
    // The rows match the square root rounded up, and the columns are just enough to hold the
    // count: for 10, the root 3.16 gives 4 rows, and 10 / 4 gives 3 columns. A count of zero keeps
    // one row but no column.
    const Case counts[] = {{0, 1, 0}, {1, 1, 1}, {2, 2, 1}, {4, 2, 2}, {5, 3, 2}, {10, 4, 3}, {17, 5, 4}};
    for (const Case& c : counts)
    {
        SGridLayout g;
        // Set to something other than zero so that the check below shows SetCount starting the
        // index again.
        g.index = 9;
        g.SetCount(c.n);
        EXPECT_EQ(g.rows, c.rows) << c.n;
        EXPECT_EQ(g.columns, c.columns) << c.n;
        EXPECT_EQ(g.index, 0u);
    }

    SGridLayout g;
    // The longer side of the area gets the larger number, so swapping width and height swaps rows
    // and columns.
    g.SetCountForArea(5, 200, 100);
    EXPECT_EQ(g.rows, 2);
    EXPECT_EQ(g.columns, 3);
    g.SetCountForArea(5, 100, 200);
    EXPECT_EQ(g.rows, 3);
    EXPECT_EQ(g.columns, 2);

    // Four cells in a 400 by 100 area fit best in one row, where each is a 100 by 100 square; the
    // tall area gives the same cells in one column.
    g.SetCountBestFit(4, 400, 100, 1);
    EXPECT_EQ(g.rows, 1);
    EXPECT_EQ(g.columns, 4);
    g.SetCountBestFit(4, 100, 400, 1);
    EXPECT_EQ(g.rows, 4);
    EXPECT_EQ(g.columns, 1);
    g.SetCountBestFit(4, 100, 100, 1);
    EXPECT_EQ(g.rows, 2);
    EXPECT_EQ(g.columns, 2);
    // An empty grid here has no rows and one column, the reverse of what SetCount gives for zero.
    g.SetCountBestFit(0, 100, 100, 1);
    EXPECT_EQ(g.rows, 0);
    EXPECT_EQ(g.columns, 1);
    g.SetCountBestFit(3, 100, 100, 0); // no count gives a positive area
    EXPECT_EQ(g.rows, 3);
    EXPECT_EQ(g.columns, 1);
    g.index = 5;
    g.Reset();
    EXPECT_EQ(g.index, 0u);
}
