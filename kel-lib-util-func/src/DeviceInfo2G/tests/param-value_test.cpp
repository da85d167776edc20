/*
 * Checks how the typed parameters turn the text given to SetValue into a stored value, a number
 * and a changed flag, and what stays as it was when they refuse it. The tests read the public
 * fields directly after the call, so they fix the field contents as well as the result. Integer
 * ranges come from IntRange with marker contents, which makes an unwanted write by a refused call
 * visible. The last tests also pin the text conversions and the characters that a value may not
 * hold.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/param-value.h"

#include <gtest/gtest.h>

namespace
{
// The number 99 and the text "old" are markers: 99 lies outside the ranges used here, so a test
// can tell a refused SetValue, which must keep them, from one that wrote something.
SParametroRangeIntero IntRange(int32_t minimum, int32_t maximum, int32_t defaultValue)
{
    SParametroRangeIntero param;
    param.minimum = minimum;
    param.maximum = maximum;
    param.defaultValue = defaultValue;
    param.number = 99;
    param.value = L"old";
    param.valueText = "old";
    return param;
}

TEST(TypedParameters, OnOffTakesOnlyTheDigitOneAndWritesItsOwnText)
{
    // Text other than the exact digit counts as off rather than as an error. So "01" and " 1" are
    // accepted, and the stored value becomes "0" instead of the text passed.
    const struct
    {
        const wchar_t* text;
        bool on;
    } cases[] = {{L"1", true}, {L"true", false}, {L"01", false}, {L"", false}, {L"0", false}, {L" 1", false}};
    for (const auto& c : cases)
    {
        SParametroBool param;
        // Starting from the opposite state shows that SetValue writes the flag; a matching default
        // would hide a missing write.
        param.on = !c.on;
        EXPECT_TRUE(param.SetValue(c.text)) << c.text;
        EXPECT_EQ(param.on, c.on) << c.text;
        EXPECT_EQ(param.value, c.on ? L"1" : L"0") << c.text;
        EXPECT_EQ(param.valueText, c.on ? "1" : "0") << c.text;
        EXPECT_TRUE(param.changed);
    }
}

TEST(TypedParameters, ListTakesOnlyAnAllowedValueExactly)
{
    SParametroLista param;
    EXPECT_FALSE(param.SetValue(L"")) << "an empty list takes nothing";
    param.allowed = {L"a", L"b"};
    // The comparison is exact: case, a trailing space and the empty text each count as a
    // difference from "a".
    for (const wchar_t* rejected : {L"A", L"a ", L"", L"c"})
        EXPECT_FALSE(param.SetValue(rejected)) << rejected;
    // The same object took all the refusals above, so the flag seen later can come only from the
    // accepted call.
    EXPECT_FALSE(param.changed);
    EXPECT_TRUE(param.SetValue(L"b"));
    EXPECT_EQ(param.value, L"b");
    EXPECT_TRUE(param.changed);
}

TEST(TypedParameters, IntegerRangeChecksTheNumberTheTextBeginsWith)
{
    // The range is 0 to 10 with default 3. Empty or blank text selects the default, " +7abc" gives
    // 7 because the rest is ignored, and a number too large for 32 bits is refused instead of
    // wrapped. "7,1" and "7\n" also begin with a valid 7, but the comma and the line break rule
    // them out.
    const struct
    {
        const wchar_t* text;
        bool accepted;
        int32_t number;
    } cases[] = {
        {L"10", true, 10},  {L"0", true, 0},      {L"11", false, 0}, {L"-1", false, 0}, {L"", true, 3},
        {L"   ", true, 3},  {L" +7abc", true, 7}, {L"x", false, 0},  {L"-", false, 0},  {L"99999999999", false, 0},
        {L"7,1", false, 0}, {L"7\n", false, 0},
    };
    for (const auto& c : cases)
    {
        SParametroRangeIntero param = IntRange(0, 10, 3);
        EXPECT_EQ(param.SetValue(c.text), c.accepted) << c.text;
        if (c.accepted)
        {
            EXPECT_EQ(param.number, c.number) << c.text;
            // Number and text may differ: after " +7abc" the number is 7 while the value is still
            // " +7abc".
            EXPECT_EQ(param.value, c.text) << "the value keeps its text as passed";
            EXPECT_TRUE(param.changed);
        }
        else
        {
            EXPECT_EQ(param.number, 99) << c.text;
            EXPECT_EQ(param.value, L"old") << c.text;
            EXPECT_EQ(param.valueText, "old") << c.text;
            EXPECT_FALSE(param.changed) << c.text;
        }
    }
}

TEST(TypedParameters, FloatRangeAndUnsetRanges)
{
    SParametroRangeFloat floats;
    floats.minimum = 0.0f;
    floats.maximum = 1.0f;
    EXPECT_TRUE(floats.SetValue(L"0.5"));
    EXPECT_FLOAT_EQ(floats.number, 0.5f);
    // Exponent notation is read as well, so 1e-1 arrives as 0.1.
    EXPECT_TRUE(floats.SetValue(L"1e-1"));
    EXPECT_FLOAT_EQ(floats.number, 0.1f);
    EXPECT_FALSE(floats.SetValue(L"1.5"));
    EXPECT_FALSE(floats.SetValue(L"y"));

    // Ranges whose limits were not filled in refuse every text tried here, even the empty one,
    // which would select the default in a range that is set.
    SParametroRangeIntero unsetInt;
    SParametroRangeFloat unsetFloat;
    for (const wchar_t* text : {L"0", L"", L"2147483647", L"-2147483648"})
    {
        EXPECT_FALSE(unsetInt.SetValue(text)) << text;
        EXPECT_FALSE(unsetFloat.SetValue(text)) << text;
    }
}

TEST(TypedParameters, AcceptedChangeMarksChangedEvenWhenEqual)
{
    SParametroStringa text;
    // Writing the field directly bypasses SetValue. The call then brings no new text, yet it must
    // still set the flag and fill valueText.
    text.value = L"same";
    EXPECT_TRUE(text.SetValue(L"same"));
    EXPECT_TRUE(text.changed);
    EXPECT_EQ(text.valueText, "same");
}

TEST(TypedParameters, NonAsciiValueTextIsUtf8)
{
    SParametroStringa text;
    EXPECT_TRUE(text.SetValue(L"\u00e9"));
    EXPECT_EQ(text.valueText, "\xc3\xa9");
}

TEST(TypedParameters, RangesAndListsAnswerOnlyForTheirKind)
{
    SParametroRangeFloat floats;
    // Three different starting values show that a float range leaves each output alone when asked
    // for integer limits.
    int32_t min = 1, max = 2, step = 3;
    floats.GetIntRange(min, max, step);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 2);
    EXPECT_EQ(step, 3);
    std::vector<std::wstring> list{L"kept"};
    floats.GetValueList(list);
    EXPECT_EQ(list, std::vector<std::wstring>{L"kept"});

    const SParametroRangeIntero ints = IntRange(-5, 5, 0);
    ints.GetIntRange(min, max, step);
    EXPECT_EQ(min, -5);
    EXPECT_EQ(max, 5);
    // IntRange sets no step, so this 1 is the default of the type.
    EXPECT_EQ(step, 1);
    float fmin = 9, fmax = 9, fstep = 9;
    ints.GetFloatRange(fmin, fmax, fstep);
    EXPECT_EQ(fmin, 9);
}

TEST(TypedParameters, XmlParameterTakesAnyValue)
{
    SParametroXml param;
    // The limits 0 to 1 only describe the parameter: 500 is still accepted, and the description
    // survives the change.
    param.typeCode = paramtype::kIntRange;
    param.minimum = 0;
    param.maximum = 1;
    param.defined = true;
    EXPECT_TRUE(param.SetValue(L"500"));
    EXPECT_EQ(param.GetValue(), L"500");
    EXPECT_TRUE(param.defined);
    float min = 0, max = 0, step = 0;
    param.GetFloatRange(min, max, step);
    EXPECT_EQ(max, 1.0f);
}

TEST(TypedParameters, WidenTakesEachByteAsSigned)
{
    // A byte from 0x80 up is negative as a signed char and is sign-extended: 0x80 is -128 and
    // becomes 0xFF80. Narrowing drops the upper part again, so the round trip returns the original
    // bytes.
    EXPECT_EQ(paramtext::Widen("A\x7f\x80\xff"), (std::wstring{L'A', 0x7F, 0xFF80, 0xFFFF}));
    EXPECT_EQ(paramtext::Narrow(paramtext::Widen("a\x80\xe9")), "a\x80\xe9");
}
} // namespace

TEST(TypedParameters, AValueThatWouldSplitItsCsvRowIsRefused)
{
    // A comma would start a new field, and a line feed or carriage return would end the row.
    for (const wchar_t* text : {L"a,b", L"a\nb", L"a\r"})
    {
        SParametroStringa textParam;
        EXPECT_FALSE(textParam.SetValue(text)) << "text";
        EXPECT_TRUE(textParam.value.empty());
        SParametroRangeIntero range = IntRange(0, 10, 3);
        EXPECT_FALSE(range.SetValue(text)) << "range";
        EXPECT_EQ(range.number, 99) << "nothing changed";
        EXPECT_FALSE(range.changed);
    }
}
