#include "kel-lib-gettext-2/src/string-pairs.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// "key=value" texts in list order.
std::vector<std::wstring> Texts(const StringPairList& pairs)
{
    std::vector<std::wstring> out;
    for (const auto& [k, v] : pairs)
        out.push_back(k + L"=" + v);
    return out;
}
} // namespace

TEST(StringPairs, SortTable)
{
    enum By
    {
        Key,
        Value
    };
    struct Case
    {
        const char* what;
        By by;
        bool ascending, caseSensitive;
        StringPairList in;
        std::vector<std::wstring> out;
    } cases[] = {
        {"key asc ordinal", Key, true, true, {{L"b", L"1"}, {L"A", L"1"}, {L"a", L"1"}}, {L"A=1", L"a=1", L"b=1"}},
        {"key asc blind: A and a keep their order",
         Key,
         true,
         false,
         {{L"b", L"1"}, {L"a", L"1"}, {L"A", L"1"}},
         {L"a=1", L"A=1", L"b=1"}},
        {"key asc blind, ties by value blind",
         Key,
         true,
         false,
         {{L"k", L"y"}, {L"K", L"X"}, {L"k", L"x"}},
         {L"K=X", L"k=x", L"k=y"}},
        {"key desc ordinal, ties by value desc",
         Key,
         false,
         true,
         {{L"a", L"1"}, {L"b", L"1"}, {L"a", L"2"}},
         {L"b=1", L"a=2", L"a=1"}},
        {"key desc blind keeps equal order",
         Key,
         false,
         false,
         {{L"X", L"v"}, {L"x", L"V"}, {L"y", L"v"}},
         {L"y=v", L"X=v", L"x=V"}},
        {"value asc blind, ties by key ordinal",
         Value,
         true,
         false,
         {{L"k2", L"apple"}, {L"K1", L"Apple"}, {L"k1", L"b"}},
         {L"K1=Apple", L"k2=apple", L"k1=b"}},
        {"value asc blind, key tie ordinal: upper first",
         Value,
         true,
         false,
         {{L"b", L"Apple"}, {L"B", L"apple"}},
         {L"B=apple", L"b=Apple"}},
        {"value asc ordinal", Value, true, true, {{L"1", L"b"}, {L"2", L"B"}, {L"3", L"a"}}, {L"2=B", L"3=a", L"1=b"}},
        {"value desc ordinal, ties by key desc",
         Value,
         false,
         true,
         {{L"a", L"v"}, {L"c", L"v"}, {L"b", L"w"}},
         {L"b=w", L"c=v", L"a=v"}},
        {"value desc blind, ties by key desc ordinal",
         Value,
         false,
         false,
         {{L"A", L"v"}, {L"a", L"V"}, {L"b", L"w"}},
         {L"b=w", L"a=V", L"A=v"}},
        {"value desc keeps full duplicates in order",
         Value,
         false,
         true,
         {{L"a", L"v"}, {L"a", L"v"}},
         {L"a=v", L"a=v"}},
        {"a prefix sorts first", Key, true, true, {{L"ab", L""}, {L"a", L""}, {L"", L""}}, {L"=", L"a=", L"ab="}},
        {"code units compare unsigned",
         Key,
         true,
         true,
         {{L"\U0001F600", L""}, {L"\uFFFD", L""}, {L"z", L""}},
#ifdef _WIN32
         // A 16-bit wchar_t holds U+1F600 as the surrogate pair D83D DE00, below U+FFFD.
         {L"z=", L"\U0001F600=", L"\uFFFD="}},
#else
         {L"z=", L"\uFFFD=", L"\U0001F600="}},
#endif
        {"only ASCII letters fold",
         Key,
         true,
         false,
         {{L"\u00E9", L""}, {L"\u00C9", L""}, {L"_", L""}, {L"A", L""}},
         {L"_=", L"A=", L"\u00C9=", L"\u00E9="}},
        {"empty list", Key, true, true, {}, {}},
        {"one element", Value, false, false, {{L"x", L"y"}}, {L"x=y"}},
    };
    for (Case& c : cases)
    {
        if (c.by == Key)
            SortPairsByKey(c.in, c.ascending, c.caseSensitive);
        else
            SortPairsByValue(c.in, c.ascending, c.caseSensitive);
        EXPECT_EQ(Texts(c.in), c.out) << c.what;
    }
}

TEST(StringPairs, TextsCompareUpToTheirTerminator)
{
    const std::wstring embedded(L"ab\0zz", 5);
    EXPECT_EQ(ComparePairTextOrdinal(embedded, L"ab"), 0);
    EXPECT_EQ(ComparePairTextNoCase(embedded, L"AB"), 0);
    EXPECT_LT(ComparePairTextOrdinal(L"ab", L"abc"), 0);
    EXPECT_GT(ComparePairTextNoCase(L"abd", L"ABC"), 0);

    StringPairList pairs{{embedded, L"2"}, {L"ab", L"1"}};
    SortPairsByKey(pairs, true, true);
    EXPECT_EQ(pairs.front().second, L"1") << "equal keys: the value breaks the tie";

    const std::pair<std::wstring, std::wstring> a{L"a", L"Apple"}, b{L"b", L"apple"};
    EXPECT_TRUE(PairGoesFirstByValueDescending(b, a, true));
    EXPECT_TRUE(PairGoesFirstByValueDescending(b, a, false)) << "equal values blind: key descending";
    EXPECT_FALSE(PairGoesFirstByValueDescending(a, b, false));
}

TEST(StringPairs, Record)
{
    CUValCoppiaStringhe r;
    EXPECT_EQ(r.GetNumber(), 0);
    EXPECT_TRUE(r.GetKey().empty() && r.GetValue().empty());
    r.Set(7, L"k", L"v");
    CUValCoppiaStringhe copy = r;
    r.SetNumber(-3);
    r.SetKey(L"key");
    r.SetValue(L"value");
    EXPECT_EQ(copy.GetNumber(), 7);
    EXPECT_EQ(copy.GetKey(), L"k");
    EXPECT_EQ(r.GetNumber(), -3);
    EXPECT_EQ(r.GetKey(), L"key");
    EXPECT_EQ(r.GetValue(), L"value");
    EXPECT_EQ(CUValCoppiaStringhe(1, L"a", L"b").GetValue(), L"b");
}
