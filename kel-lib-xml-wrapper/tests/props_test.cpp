// Typed and list-valued element properties.
#include "kel-lib-xml-wrapper/src/XMLWrapper-values.h"
#include "kel-lib-xml-wrapper/src/XMLWrapper.h"

#include <gtest/gtest.h>

#include <locale>

namespace
{
// Checks the layer that turns numbers, flags, lists and tables into property texts and back. Since
// the text is all that is stored, the tests look at both directions: the exact text a setter
// leaves, and what a getter makes of text that did not come from a setter. Add calls keep a text
// that is already there and Set calls replace it; both return the text now in force. Getters
// return null for a missing property and convert anything else, however malformed.
TEST(ElemTypedProperties, AddKeepsAndSetReplaces)
{
    CElem e(L"e", L"1");
    e.SetProperty(L"n", L"text", true);
    EXPECT_EQ(e.AddPropertyInt(L"n", 5), L"text");
    EXPECT_EQ(e.SetPropertyInt(L"n", 5), L"5");
    EXPECT_EQ(e.AddPropertyUInt64(L"big", 18446744073709551615ull), L"18446744073709551615");
    EXPECT_EQ(e.AddPropertyBool(L"flag", false), L"0");
    EXPECT_EQ(e.SetPropertyFloat(L"third", 1.0f / 3.0f, 3), L"0.333");
    // The last argument counts significant digits, not decimals: six of them turn 1234567 into
    // 1.23457e+06, and three turn a third into 0.333. It also replaces the integer stored under
    // big above.
    EXPECT_EQ(e.SetPropertyDouble(L"big", 1234567.0, 6), L"1.23457e+06");
    EXPECT_EQ(e.AddPropertyDouble(L"neg", -0.5, -1), L"-0.5");
}

TEST(ElemTypedProperties, MissingPropertyLeavesOutValue)
{
    CElem e(L"e", L"1");
    int32_t i = 42;
    uint32_t u = 42;
    bool b = false;
    // Null is the only sign that the property is missing. The output keeps its old value, so a
    // caller can put a default there first.
    EXPECT_EQ(e.GetPropertyInt(L"x", i), nullptr);
    EXPECT_EQ(e.GetPropertyUInt(L"x", u), nullptr);
    EXPECT_EQ(e.GetPropertyBool(L"x", b), nullptr);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(u, 42u);
    EXPECT_FALSE(b);
}

TEST(ElemTypedProperties, NumberReadingsTable)
{
    struct Case
    {
        const wchar_t* text;
        uint32_t asUInt;  // automatic base
        int32_t asInt;    // decimal
        uint32_t asHex32; // hexadecimal
        bool asBool;
    };
    // Conversion skips leading blanks and stops at the first character that does not fit the base.
    // So 017 is 15 as octal, 17 as decimal and 23 as hexadecimal, and 42abc gives 42 unless read
    // as hexadecimal. Values too large are clamped, while negative ones wrap when read as
    // unsigned: 4294967296 - 2147483649 = 2147483647. Without a 0x prefix, 000000ff is octal to
    // the automatic base and yields 0.
    const Case cases[] = {
        {L"0x1F", 31, 0, 31, true},
        {L"0X1f", 31, 0, 31, true},
        {L"017", 15, 17, 23, true},
        {L"  42abc", 42, 42, 0x42abc, true},
        {L"-1", 4294967295u, -1, 4294967295u, true},
        {L"4294967296", 4294967295u, 2147483647, 4294967295u, true},
        {L"-2147483649", 2147483647u, -2147483647 - 1, 4294967295u, true},
        {L"", 0, 0, 0, true},
        {L"0", 0, 0, 0, false},
        {L"0x", 0, 0, 0, true},
        {L"zz", 0, 0, 0, true},
        {L"000000ff", 0, 0, 255, true},
    };
    for (const Case& c : cases)
    {
        CElem e(L"e", L"1");
        e.SetProperty(L"v", c.text, true);
        // No row expects 99, so an output left unwritten shows up as a mismatch.
        uint32_t u = 99, h = 99;
        int32_t i = 99;
        bool b = !c.asBool;
        ASSERT_NE(e.GetPropertyUInt(L"v", u), nullptr);
        e.GetPropertyInt(L"v", i);
        e.GetPropertyHex32(L"v", h);
        e.GetPropertyBool(L"v", b);
        EXPECT_EQ(u, c.asUInt) << "UInt of '" << testing::PrintToString(std::wstring(c.text)) << "'";
        EXPECT_EQ(i, c.asInt) << "Int of " << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(h, c.asHex32) << "Hex32 of " << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(b, c.asBool) << "Bool of " << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(ElemTypedProperties, HexTexts)
{
    CElem e(L"e", L"1");
    // Padded to the full width of the type, eight digits here and sixteen below, in lower case and
    // with a prefix.
    EXPECT_EQ(e.SetPropertyHex32(L"h", 255), L"0x000000ff");
    EXPECT_EQ(e.SetPropertyHex64(L"g", 0xABCDEF0123456789ull), L"0xabcdef0123456789");
    uint64_t g = 0;
    e.GetPropertyHex64(L"g", g);
    EXPECT_EQ(g, 0xABCDEF0123456789ull);
    uint64_t u64 = 0;
    e.GetPropertyUInt64(L"g", u64);
    EXPECT_EQ(u64, 0xABCDEF0123456789ull) << "the automatic base reads the 0x prefix";
}

TEST(ElemCollections, ListsAndSets)
{
    CElem e(L"e", L"1");
    e.SetPropertyUIntList(L"l", {});
    EXPECT_EQ(*e.GetProperty(L"l"), L"");
    // Holds a value that must be gone afterwards: list getters replace the content, and an empty
    // text gives no entries, not a single 0.
    IElem::UIntList list{9};
    e.GetPropertyUIntList(L"l", list, true);
    EXPECT_TRUE(list.empty());

    e.SetProperty(L"l", L"3,1,3,", true);
    e.GetPropertyUIntList(L"l", list, true);
    EXPECT_EQ(list, (IElem::UIntList{3, 1, 3, 0})) << "a trailing separator gives a last 0";
    // The flag decides about duplicates: with false only the first 3 is kept, and the order of the
    // rest does not change.
    e.GetPropertyUIntList(L"l", list, false);
    EXPECT_EQ(list, (IElem::UIntList{3, 1, 0}));
    IElem::UIntSet set;
    e.GetPropertyUIntSet(L"l", set);
    EXPECT_EQ(set, (IElem::UIntSet{0, 1, 3}));
    e.SetPropertyUIntSet(L"s", {5, 2});
    EXPECT_EQ(*e.GetProperty(L"s"), L"2,5");

    e.SetPropertyTextList(L"t", {L"b", L"a", L"b"});
    EXPECT_EQ(*e.GetProperty(L"t"), L"b,a,b");
    IElem::TextList texts;
    e.GetPropertyTextList(L"t", texts, false);
    EXPECT_EQ(texts, (IElem::TextList{L"b", L"a"}));
    // Empty texts are not written, so this list comes back one entry shorter, and a list of
    // nothing but empty texts becomes an empty property.
    e.SetPropertyTextList(L"t", {L"a", L"b", L""});
    EXPECT_EQ(*e.GetProperty(L"t"), L"a,b");
    e.SetPropertyTextList(L"t", {L"", L""});
    EXPECT_EQ(*e.GetProperty(L"t"), L"");
    e.SetPropertyTextSet(L"ts", {L"z", L"a"});
    IElem::TextSet textSet;
    e.GetPropertyTextSet(L"ts", textSet);
    EXPECT_EQ(textSet, (IElem::TextSet{L"a", L"z"}));
}

TEST(ElemCollections, JoinRemovesOnlyItsOwnSeparator)
{
    struct Case
    {
        std::wstring before;
        std::vector<std::wstring> values;
        std::wstring after;
    };
    // Values are appended to the text already there, and empty ones add neither text nor
    // separator. What stood before must stay whole: no character of xyz may be lost when nothing
    // is added, and the semicolon in x; remains.
    const Case cases[] = {
        {L"", {}, L""},
        {L"xyz", {}, L"xyz"},
        {L"xyz", {L""}, L"xyz"},
        {L"xyz", {L"", L""}, L"xyz"},
        {L"x;", {L"a", L""}, L"x;a"},
        {L"", {L"a", L"", L"b"}, L"a,b"},
    };
    for (const Case& c : cases)
    {
        std::wstring text = c.before;
        xmlvalues::JoinValues(c.values, L',', text);
        EXPECT_EQ(text, c.after) << testing::PrintToString(c.before);
    }
}

TEST(ElemCollections, Tables)
{
    CElem e(L"e", L"1");
    e.SetPropertyTable(L"t", {{L"a", L"b"}, {L"c", L"d"}});
    EXPECT_EQ(*e.GetProperty(L"t"), L"a,b;c,d");
    // Unlike the list getters, the table getter adds its rows after those already present, so the
    // table must be cleared by a caller who wants only the stored rows.
    IElem::TextTable table{{L"kept"}};
    e.GetPropertyTable(L"t", table, true);
    EXPECT_EQ(table, (IElem::TextTable{{L"kept"}, {L"a", L"b"}, {L"c", L"d"}}));

    // The middle row vanishes and the last one leaves only its separator, so a table with empty
    // rows does not read back as it was.
    e.SetPropertyTable(L"t", {{L"a"}, {}, {L""}});
    EXPECT_EQ(*e.GetProperty(L"t"), L"a;") << "an empty row leaves no trace; a row of one empty text a ';'";
    e.SetPropertyTable(L"t", {});
    EXPECT_EQ(*e.GetProperty(L"t"), L"");
}

// A host may install a global C++ locale with another decimal point and digit grouping.
struct CommaDecimal : std::numpunct<wchar_t>
{
    wchar_t do_decimal_point() const override { return L','; }
    wchar_t do_thousands_sep() const override { return L'.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(ElemTypedProperties, NumbersIgnoreTheHostLocale)
{
    // The facet belongs to the new locale. The results below are copied and checked only after the
    // old locale is back, so a failure cannot leave this one installed.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    CElem e(L"e", L"1");
    const std::wstring stored = e.SetPropertyDouble(L"d", 1234.5, 6);
    e.SetProperty(L"r", L"2.25", true);
    double read = 0;
    e.GetPropertyDouble(L"r", read);
    // Integers are at risk through grouping alone: with this locale a stream would write
    // 1.234.567.
    const std::wstring big = e.SetPropertyUInt(L"u", 1234567);
    std::locale::global(previous);
    EXPECT_EQ(stored, L"1234.5");
    EXPECT_DOUBLE_EQ(read, 2.25);
    EXPECT_EQ(big, L"1234567");
}
} // namespace
