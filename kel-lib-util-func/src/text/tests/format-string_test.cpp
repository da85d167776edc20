/*
 * Compares the formatting engine with two kinds of reference: numeric conversions against what the
 * C library's snprintf writes for the same value, and the rules where the engine goes its own way
 * against literal text. Small variadic helpers wrap the va_list entry points so that a test can be
 * written like a printf call, and ExpectLikeC sends one value through snprintf, the narrow engine
 * and the wide engine in turn. Later tests cover fixed buffers, the functions that list or compare
 * the arguments a format reads, and the latitude and longitude writers. The tests share no state,
 * so their order does not matter.
 */
#include "kel-lib-util-func/src/text/format-string.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <type_traits>

namespace
{
// Turns each byte into one wide character without decoding, which is right only for ASCII. That is
// enough here, since it is given numeric formats and the digits, signs and letters they produce.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The format is the last named parameter because va_start needs it, and the arguments arrive with
// C's default promotions: a char or short comes as int, a float as double.
std::string Fmt(const char* f, ...)
{
    va_list a;
    va_start(a, f);
    std::string t;
    FormatStringV(t, f, a);
    va_end(a);
    return t;
}

std::wstring WFmt(const wchar_t* f, ...)
{
    va_list a;
    va_start(a, f);
    std::wstring t;
    FormatWStringV(t, f, a);
    va_end(a);
    return t;
}

// `cap` counts the terminating NUL too, so a capacity of 6 leaves room for five characters. The
// result is the engine's own count, which the tests compare with the length of the text left in
// the buffer.
size_t WBuf(wchar_t* buf, size_t cap, const wchar_t* f, ...)
{
    va_list a;
    va_start(a, f);
    size_t n = FormatWBufferV(buf, cap, f, a);
    va_end(a);
    return n;
}

// The engine against the C library, narrow and wide, for one numeric conversion. `cFormat` is
// what the C library needs for the same conversion where the spelling differs.
template <class T>
std::string CText(const char* format, T value)
{
    // The first call only measures: snprintf with no buffer returns the length without the NUL.
    // For "%5d" and 42 that is 5, and the second call is told 6, its NUL landing on the string's
    // own terminator. A format the C library rejects could return a negative length, which the
    // cast would turn into a huge size.
    std::string ref(static_cast<size_t>(std::snprintf(nullptr, 0, format, value)), '\0');
    std::snprintf(ref.data(), ref.size() + 1, format, value);
    return ref;
}

// T must be the type the conversion reads, because the value goes through `...` unchecked in all
// three calls. Leave `cFormat` null when both sides spell the conversion alike.
template <class T>
void ExpectLikeC(const char* format, T value, const char* cFormat = nullptr)
{
    const char* cf = cFormat ? cFormat : format;
    std::string ref = CText(cf, value);
#ifdef _WIN32
    // MinGW's printf drops the sign of a negative NaN, which the C standard keeps: the text is
    // laid out as the infinity of the same sign is.
    if constexpr (std::is_floating_point_v<T>)
        if (std::isnan(value) && std::signbit(value))
        {
            ref = CText(cf, -std::numeric_limits<T>::infinity());
            // "inf" and "nan" are both three letters, so swapping them in place keeps the sign and
            // the padding: under "%010.2f" the six leading blanks stay. Upper-case conversions
            // such as %E write INF, hence the two spellings.
            for (const char* inf : {"inf", "INF"})
                if (size_t at = ref.find(inf); at != std::string::npos)
                    ref.replace(at, 3, inf[0] == 'i' ? "nan" : "NAN");
        }
#endif
    EXPECT_EQ(Fmt(format, value), ref) << "format " << format;
    std::wstring wformat = Widen(format);
    EXPECT_EQ(WFmt(wformat.c_str(), value), Widen(ref)) << "wide format " << format;
}
} // namespace

TEST(FormatString, IntegersMatchTheCLibrary)
{
    // Many entries combine flags that override each other: '-' beats '0' in "%-08d", and a
    // precision decides the number of digits in "%8.3d". Precision 0 is there for the value 0,
    // which then prints no digit, so "%5.0d" gives five blanks and "%+.0d" only the sign.
    const char* formats[] = {"%d",    "%i",     "%5d",   "%-5d|", "%05d",   "%+d",   "% d",   "%.3d", "%.0d",
                             "%8.3d", "%-08d",  "%+05d", "% 05d", "%u",     "%x",    "%X",    "%#x",  "%#X",
                             "%08x",  "%#010x", "%o",    "%#o",   "%#.0o",  "%.0x",  "%#.3o", "%hd",  "%hu",
                             "%hhd",  "%hhu",   "%hhx",  "%hx",   "%-+8d|", "%+.0d", "% .0d", "%5.0d"};
    // Several values lie just past what h and hh keep. Under %hd 65536 becomes 0 and -32769
    // becomes 32767; under %hhd 255 becomes -1.
    const int values[] = {0, 1, -1, 7, -42, 255, 256, 65535, 65536, -32769, 123456789, INT_MAX, INT_MIN};
    for (const char* f : formats)
        for (int v : values)
#ifdef _WIN32
            // MinGW's printf gives "" here: the C standard has '#' raise the precision to show a 0.
            if (!(std::strcmp(f, "%#.0o") == 0 && v == 0))
#endif
                ExpectLikeC(f, v);
    // Written as literals so that the combination the loop leaves out on Windows is still checked
    // there.
    EXPECT_EQ(Fmt("%#.0o", 0), "0");
    EXPECT_EQ(WFmt(L"%#.0o", 0), L"0");
    // I32 is not a standard C length modifier, so the reference text comes from plain %d.
    for (int v : values)
        ExpectLikeC("%I32d", v, "%d");
}

TEST(FormatString, WideIntegersMatchTheCLibrary)
{
    // "%.30lld" asks for more digits than 64 bits can give, so zeros must fill the rest. "%022llo"
    // is exactly as wide as LLONG_MIN in octal, a 1 followed by 21 zeros.
    const char* formats[] = {"%lld", "%llu", "%llx", "%#llX", "%20lld", "%-+25lld|", "%.30lld", "%022llo"};
    // The two values around 2^32 expose an engine that reads only 32 bits: the low half of
    // 4294967296 is 0, and that of -4294967297 is all ones, which would print as -1.
    const long long values[] = {0, 1, -1, 4294967296LL, -4294967297LL, LLONG_MAX, LLONG_MIN};
    for (const char* f : formats)
        for (long long v : values)
            ExpectLikeC(f, v);
    for (long long v : values)
    {
        ExpectLikeC("%I64d", v, "%lld");
        ExpectLikeC("%I64u", v, "%llu");
        // The casts give each argument exactly the type its length modifier reads, as a variadic
        // call converts nothing to fit.
        ExpectLikeC("%jd", static_cast<intmax_t>(v));
        ExpectLikeC("%td", static_cast<ptrdiff_t>(v));
        ExpectLikeC("%zu", static_cast<size_t>(v));
        ExpectLikeC("%zx", static_cast<size_t>(v));
        ExpectLikeC("%Id", static_cast<ptrdiff_t>(v), "%td");
    }
}

// The l modifier reads 32 bits here even where the platform's long has 64. The C library would
// read its own long, so these results are compared with literals instead.
TEST(FormatString, LongIsThirtyTwoBits)
{
    EXPECT_EQ(Fmt("%ld %lu %lx", int32_t{INT32_MIN}, uint32_t{UINT32_MAX}, uint32_t{0xABCDEF01u}),
              "-2147483648 4294967295 abcdef01");
    EXPECT_EQ(WFmt(L"%ld|%li", int32_t{-5}, int32_t{12}), L"-5|12");
}

TEST(FormatString, FloatingPointMatchesTheCLibrary)
{
    // The very long precisions demand exact digits, not just the 17 that identify a double. The
    // smallest value, 5e-324, ends after 1074 decimals, so "%.1200f" must print all of them and
    // then 126 zeros.
    const char* formats[] = {
        "%f",    "%.0f",  "%.1f",  "%.3f",   "%10.3f",  "%-10.3f|", "%+f",      "% f",  "%010.2f", "%#.0f",   "%e",
        "%.0e",  "%#.0e", "%E",    "%.10e",  "%+.3e",   "%g",       "%G",       "%.0g", "%.1g",    "%#g",     "%#.3g",
        "%#.0g", "%.10g", "%12g",  "%-12G|", "%a",      "%A",       "%.2a",     "%#a",  "%.0a",    "%015a",   "%F",
        "%.20f", "%.40e", "%.60g", "%#.20g", "%.1200f", "%.1200e",  "%#.1300g", "%lf",  "%08.3lf", "%-+9.2e|"};
    // 0.5, 1.5 and 2.5 are exact ties, which "%.0f" rounds to the even neighbour: 0, 2 and 2.
    // 9.9999999 carries into a new digit under "%.3f", giving 10.000. 1e-4 and 1e-5 lie on either
    // side of the point where %g changes to an exponent, and -0.0 must keep its sign.
    const double values[] = {0.0,      -0.0,      1.0,     0.5,      1.5,         2.5,         -2.5,
                             0.1,      123.456,   1e-5,    1e-4,     0.000123456, 123456789.0, 1e15,
                             1e16,     1e300,     -1e-300, 5e-324,   DBL_MAX,     DBL_MIN,     3.14159,
                             999.9996, 9.9999999, -0.05,   INFINITY, -INFINITY,   NAN,         -NAN};
    for (const char* f : formats)
        for (double v : values)
            if (!(std::strcmp(f, "%#.3g") == 0 && v == 999.9996)) // see below
                ExpectLikeC(f, v);
    // With '#' and a rounding that raises the exponent, glibc drops the kept zeros ("1.e+03");
    // the C standard keeps them.
    EXPECT_EQ(Fmt("%#.3g", 999.9996), "1.00e+03");
    EXPECT_EQ(Fmt("%#.2g", 99.99), "1.0e+02");
}

TEST(FormatString, LongDoubleMatchesTheCLibrary)
{
    const char* formats[] = {"%Lf", "%.3Le", "%Lg", "%La", "%#.10Lg", "%.50Lf", "%20.4LE"};
    // Where long double has a wider exponent than double, 1e4000L and 1e-4000L would turn into
    // infinity and zero if the engine narrowed them on the way.
    const long double values[] = {0.0L, 1.0L, -2.5L, 0.1L, 1e4000L, 1e-4000L, LDBL_MAX, -INFINITY};
    for (const char* f : formats)
        for (long double v : values)
            ExpectLikeC(f, v);
}

TEST(FormatString, WidthAndPrecisionFromArguments)
{
    // A star takes an int ahead of the value, the width before the precision. A negative width
    // means '-' with its absolute value, so -5 pads on the right; a negative precision counts as
    // none, so %f returns to six decimals.
    EXPECT_EQ(Fmt("[%*d]", 5, 42), "[   42]");
    EXPECT_EQ(Fmt("[%*d]", -5, 42), "[42   ]");
    EXPECT_EQ(Fmt("[%.*f]", 2, 3.14159), "[3.14]");
    EXPECT_EQ(Fmt("[%.*f]", -1, 3.14159), "[3.141590]");
    EXPECT_EQ(Fmt("[%*.*s]", 6, 2, "abcdef"), "[    ab]");
    EXPECT_EQ(WFmt(L"[%-*.*s]", 6, 3, L"abcdef"), L"[abc   ]");
}

// %s and %c take text of the format's own width and %S and %C the other one, while h means narrow
// and l or w means wide in both engines.
TEST(FormatString, TextWidthRule)
{
    struct Case
    {
        std::wstring got;
        std::wstring want;
    };
    // In the wide engine a precision on narrow text counts source bytes, while the width counts
    // the characters written: "%.2S" cuts the two-byte é after its first byte, which becomes
    // U+FFFD, and "%5S" puts four blanks before a whole é. A null pointer prints as "(null)".
    // Literals are split after a hex escape where the next letter would be read as another hex
    // digit.
    const Case wide[] = {
        {WFmt(L"%d-%s", 7, L"x"), L"7-x"},
        {WFmt(L"%s|%S", L"w\u00E9", "n\xC3\xA9"), L"w\u00E9|n\u00E9"},
        {WFmt(L"%ls|%hs|%ws", L"a", "b", L"c"), L"a|b|c"},
        {WFmt(L"%c%C%lc%hc%wc", L'\u0416', 'a', L'b', 'c', L'd'), L"\u0416abcd"},
        {WFmt(L"%S", "\xF0\x9F\x98\x80"), L"\U0001F600"},
        {WFmt(L"%S|%S",
              "a\xFF"
              "b",
              "\xE2\x82"),
         L"a\uFFFDb|\uFFFD"},
        {WFmt(L"%C", '\xE9'), L"\uFFFD"},
        {WFmt(L"[%5S]", "\xC3\xA9"), L"[    \u00E9]"},
        {WFmt(L"[%-4s]", L"ab"), L"[ab  ]"},
        {WFmt(L"[%.2S]", "a\xC3\xA9"), L"[a\uFFFD]"},
        {WFmt(L"%s %S", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr)), L"(null) (null)"},
        {WFmt(L"%3c|%-3C|", L'x', 'y'), L"  x|y  |"},
    };
    for (size_t i = 0; i < std::size(wide); ++i)
        EXPECT_EQ(wide[i].got, wide[i].want) << "wide case " << i;

    struct NarrowCase
    {
        std::string got;
        std::string want;
    };
    const NarrowCase narrow[] = {
        {Fmt("%s|%S", "n\xC3\xA9", L"w\u00E9"), "n\xC3\xA9|w\xC3\xA9"},
        {Fmt("%hs|%ls|%ws", "a", L"b", L"c"), "a|b|c"},
        {Fmt("%c%C%lc%hc", 'a', L'\u0416', L'\u20AC', 'b'), "a\xD0\x96\xE2\x82\xAC"
                                                            "b"},
        {Fmt("[%5S]", L"\u00E9"), "[   \xC3\xA9]"},
        {Fmt("[%.1S]", L"\u00E9"), "[]"},
        {Fmt("[%.3S]", L"a\u00E9b"), "[a\xC3\xA9]"},
        {Fmt("[%.2s]", "abc"), "[ab]"},
        {Fmt("%S", L"\xD800x"), "\xEF\xBF\xBDx"},
        {Fmt("%S", L"\xD83D\xDE00"), "\xF0\x9F\x98\x80"},
    };
    for (size_t i = 0; i < std::size(narrow); ++i)
        EXPECT_EQ(narrow[i].got, narrow[i].want) << "narrow case " << i;
    // One 32-bit wide character holds any code point.
    if constexpr (sizeof(wchar_t) == 4)
    {
        EXPECT_EQ(Fmt("%lc", 0x1F600), "\xF0\x9F\x98\x80");
    }
}

// Where wchar_t is 16 bits a character above U+FFFF is a surrogate pair: widths and precisions
// count it as two units, and no precision or cut leaves half of it.
TEST(FormatString, CharactersAboveTheBasicPlane)
{
    const std::wstring smile = L"\U0001F600";
    const bool pairs = smile.size() == 2;
    EXPECT_EQ(WFmt(L"%S|%hs", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"), smile + L"|\U0010FFFF");
    EXPECT_EQ(WFmt(L"[%-4S]", "\xF0\x9F\x98\x80"), L"[" + smile + std::wstring(4 - smile.size(), L' ') + L"]");
    EXPECT_EQ(WFmt(L"[%5S]", "\xF0\x9F\x98\x80"), L"[" + std::wstring(5 - smile.size(), L' ') + smile + L"]");
    EXPECT_EQ(WFmt(L"[%.1s]", smile.c_str()), pairs ? L"[]" : L"[" + smile + L"]");
    EXPECT_EQ(WFmt(L"[%.3s]", L"a\U0001F600b"), pairs ? L"[a\U0001F600]" : L"[a\U0001F600b]");
    EXPECT_EQ(Fmt("%S|%s", L"\U0001F600", "\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80|\xF0\x9F\x98\x80");
    // The character needs four bytes in UTF-8, so a precision of 3 leaves it out rather than
    // cutting it.
    EXPECT_EQ(Fmt("[%.3S]", L"\U0001F600"), "[]");

    // A buffer of five units: "abcd" and the first half of the pair fit, which is left out.
    wchar_t small[6];
    const std::wstring whole = pairs ? L"abcd" : L"abcd\U0001F600";
    EXPECT_EQ(WBuf(small, 6, L"abcd%S", "\xF0\x9F\x98\x80"), whole.size());
    EXPECT_EQ(std::wstring(small), whole);
    EXPECT_EQ(WBuf(small, 6, L"abcd%s", smile.c_str()), whole.size());
    EXPECT_EQ(std::wstring(small), whole);
    EXPECT_EQ(WBuf(small, 6, L"abcd\U0001F600"), whole.size());
    EXPECT_EQ(std::wstring(small), whole);
    // The same for a pair of units in 32-bit wide text.
    EXPECT_EQ(WBuf(small, 6, L"abcd\xD83D\xDE00"), 4u);
    EXPECT_EQ(std::wstring(small), L"abcd");
    // What fits exactly is not cut.
    EXPECT_EQ(WBuf(small, 6, L"abc%S", "\xF0\x9F\x98\x80"), 3 + smile.size());
    EXPECT_EQ(std::wstring(small), L"abc" + smile);
}

TEST(FormatString, PercentAndPointer)
{
    EXPECT_EQ(Fmt("100%%"), "100%");
    EXPECT_EQ(WFmt(L"%d%%", 5), L"5%");
    // A pointer is written as 16 upper-case hex digits without a prefix. The C standard leaves the
    // form of %p to each library, so there is nothing common to compare with.
    EXPECT_EQ(Fmt("%p", reinterpret_cast<void*>(0x12abULL)), "00000000000012AB");
    EXPECT_EQ(WFmt(L"[%18p]", reinterpret_cast<void*>(0x1ULL)), L"[  0000000000000001]");
}

TEST(FormatString, RefusedFormatsReadNoFurtherArgument)
{
    // The odd starting value shows that %n stores nothing: a store would have put the number of
    // characters written so far, 1, in its place.
    int count = -7;
    EXPECT_EQ(Fmt("a%nb", &count), "a%nb");
    EXPECT_EQ(count, -7);
    EXPECT_EQ(WFmt(L"x%ny", &count), L"x%ny");
    EXPECT_EQ(count, -7);
    // Everything after the faulty conversion stays as written, further conversions included.
    EXPECT_EQ(Fmt("%d %n %d", 1, &count, 2), "1 %n %d");
    struct Case
    {
        const wchar_t* format;
        const wchar_t* want;
    };
    // Each format is faulty in its own way: a percent at the end, an unknown letter, a positional
    // argument, a length that does not go with its conversion, a width beyond the range of int, or
    // a precision with no conversion after it. All must come out exactly as written.
    const Case cases[] = {
        {L"50%", L"50%"}, {L"%y %d", L"%y %d"},     {L"%1$d", L"%1$d"},
        {L"%hf", L"%hf"}, {L"%lls", L"%lls"},       {L"%wd", L"%wd"},
        {L"%hp", L"%hp"}, {L"%*%", L"%*%"},         {L"%99999999999d", L"%99999999999d"},
        {L"%.", L"%."},   {L"%\u00E9", L"%\u00E9"}, {L"%Z", L"%Z"},
    };
    // Two ints are passed every time, so a conversion accepted by mistake has something to read
    // and shows up as a digit. The narrowing of the format affects only the failure message.
    for (const Case& c : cases)
        EXPECT_EQ(WFmt(c.format, 1, 2), c.want) << "format " << std::string(c.format, c.format + wcslen(c.format));
}

TEST(FormatString, TargetIsReplacedAndNullFormatKeepsIt)
{
    std::wstring t = L"a much longer previous content";
    FormatWString(t, L"%d", 3);
    EXPECT_EQ(t, L"3");
    // A null format leaves the target as it was, whereas an empty format is valid and clears it.
    FormatWString(t, nullptr);
    EXPECT_EQ(t, L"3");
    std::string n = "previous";
    FormatString(n, "");
    EXPECT_EQ(n, "");
    FormatString(n, nullptr, 1);
    EXPECT_EQ(n, "");
}

// The argument points into the string being replaced, so the result has to be complete before the
// target changes. The second case writes 3002 characters from a source of 3000, so the target may
// also have to move to new storage.
TEST(FormatString, ArgumentMayBeTheTarget)
{
    std::wstring t = L"abc";
    FormatWString(t, L"%s-%s", t.c_str(), t.c_str());
    EXPECT_EQ(t, L"abc-abc");
    std::string big(3000, 'z');
    FormatString(big, "<%s>", big.c_str());
    EXPECT_EQ(big, "<" + std::string(3000, 'z') + ">");
}

TEST(FormatString, LongOutputs)
{
    std::wstring arg(20000, L'q');
    std::wstring t;
    FormatWString(t, L"%s|%5000d|", arg.c_str(), 1);
    EXPECT_EQ(t, arg + L"|" + std::wstring(4999, L' ') + L"1|");
    std::string n;
    // The width counts bytes, so the two of é leave 2998 blanks, and the dot makes 3001.
    FormatString(n, "%-3000S.", L"\u00E9");
    EXPECT_EQ(n.size(), 3001u);
    EXPECT_EQ(n.substr(0, 3), "\xC3\xA9 ");
}

TEST(FormatString, FixedBufferTruncates)
{
    std::vector<wchar_t> buf(4096, L'#');
    std::wstring arg(5000, L'm');
    EXPECT_EQ(WBuf(buf.data(), buf.size(), L"%s", arg.c_str()), 4095u);
    EXPECT_EQ(std::wstring(buf.data()), arg.substr(0, 4095));

    wchar_t small[6];
    // The full text would be "ab12345cd"; the cut may fall inside a number, and the five
    // characters kept are followed by the NUL.
    EXPECT_EQ(WBuf(small, 6, L"ab%dcd", 12345), 5u);
    EXPECT_EQ(std::wstring(small), L"ab123");
    EXPECT_EQ(WBuf(small, 6, L"%S", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"), 5u);
    EXPECT_EQ(std::wstring(small), L"\u00E9\u00E9\u00E9\u00E9\u00E9");
    EXPECT_EQ(WBuf(small, 6, L"%8.3f", 1.5), 5u);
    EXPECT_EQ(std::wstring(small), L"   1.");
    // One unit of room is just enough for the NUL. With none, not even that may be written, which
    // the 'k' below proves.
    EXPECT_EQ(WBuf(small, 1, L"abc"), 0u);
    EXPECT_EQ(small[0], L'\0');
    small[0] = L'k';
    EXPECT_EQ(WBuf(small, 0, L"abc"), 0u);
    EXPECT_EQ(small[0], L'k');
    // Unlike the string form, which keeps its content, the buffer form answers a null format with
    // empty text.
    EXPECT_EQ(WBuf(small, 6, nullptr), 0u);
    EXPECT_EQ(small[0], L'\0');
    // A width far beyond the buffer is cut like any other output.
    EXPECT_EQ(WBuf(small, 6, L"%2000000000d", 1), 5u);
    EXPECT_EQ(std::wstring(small), L"     ");
}

TEST(FormatString, ArgumentSignatures)
{
    std::vector<FormatArg> args;
    // "%*.*d" reads three ints, for width, precision and value, and "%%" reads none. %c is listed
    // as Int32 because a character is promoted on its way through `...`, and %ld because l means
    // 32 bits here.
    ASSERT_TRUE(GetFormatArgs(std::wstring_view(L"%s %d %S %lld %f %Lf %p %*.*d %c %% %ld %zu"), args));
    const std::vector<FormatArg> wideWant = {
        FormatArg::WideText,   FormatArg::Int32,   FormatArg::NarrowText, FormatArg::Int64, FormatArg::Double,
        FormatArg::LongDouble, FormatArg::Pointer, FormatArg::Int32,      FormatArg::Int32, FormatArg::Int32,
        FormatArg::Int32,      FormatArg::Int32,   FormatArg::Int64};
    EXPECT_EQ(args, wideWant);
    // The list still holds the thirteen entries from above, so the comparison also shows that it
    // is replaced and not added to.
    ASSERT_TRUE(GetFormatArgs(std::string_view("%s %S %hs %ls"), args));
    const std::vector<FormatArg> narrowWant = {FormatArg::NarrowText, FormatArg::WideText, FormatArg::NarrowText,
                                               FormatArg::WideText};
    EXPECT_EQ(args, narrowWant);
    EXPECT_FALSE(GetFormatArgs(std::wstring_view(L"%d %n"), args));
}

TEST(FormatString, OutsideFormatsAreCheckedAgainstTheirReference)
{
    struct Case
    {
        const wchar_t* candidate;
        const wchar_t* reference;
        bool match;
    };
    // The candidate must read the same arguments in the same order as the reference; wording and
    // signedness may differ, so %u goes with %d. "%*d" fails because the star reads one more int,
    // and "%2000d" fails on its width alone while "%20d" passes. In "50% off" the blank is a flag
    // and the o a conversion, so it would read an integer. A faulty reference matches nothing.
    const Case cases[] = {
        {L"%d mele", L"%d apples", true},
        {L"Giro %u di %d", L"Lap %d of %u", true},
        {L"%s %d", L"%d %s", false},
        {L"%d", L"%d %d", false},
        {L"%d %d", L"%d", false},
        {L"%999999999d%d", L"%d", false},
        {L"%2000d", L"%d", false},
        {L"%20d", L"%d", true},
        {L"%lld", L"%d", false},
        {L"%S", L"%s", false},
        {L"%hs", L"%S", true},
        {L"%d%n", L"%d", false},
        {L"50% off", L"50 off", false},
        {L"50%% off", L"50 off", true},
        {L"%.0f%%", L"%f", true},
        {L"%*d", L"%d", false},
        {L"%s", L"%s %y", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatArgsMatch(c.candidate, c.reference), c.match)
            << std::string(c.candidate, c.candidate + wcslen(c.candidate));
    EXPECT_TRUE(FormatArgsMatch(std::string_view("%s: %d"), std::string_view("%s = %i")));
    EXPECT_FALSE(FormatArgsMatch(std::string_view("%s"), std::string_view("%S")));
}

// The sign moves into the letter, and the number is written without it to seven decimals. Zero
// counts as positive, giving N or E, and -180 stays W rather than turning into 180 E.
TEST(FormatString, LatitudeAndLongitude)
{
    std::wstring t;
    FormatLatitude(t, 0.0);
    EXPECT_EQ(t, L"0.0000000\u00B0 N");
    FormatLatitude(t, 45.5);
    EXPECT_EQ(t, L"45.5000000\u00B0 N");
    FormatLatitude(t, -12.125);
    EXPECT_EQ(t, L"12.1250000\u00B0 S");
    FormatLongitude(t, 0.0);
    EXPECT_EQ(t, L"0.0000000\u00B0 E");
    FormatLongitude(t, -7.25);
    EXPECT_EQ(t, L"7.2500000\u00B0 W");
    FormatLongitude(t, -180.0);
    EXPECT_EQ(t, L"180.0000000\u00B0 W");
}
