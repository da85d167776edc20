/*
 * Checks the parameter sets read from CSV text: which headers and rows are accepted, what typed
 * fields come out, how values are looked up and changed, and how a set is written back. A set
 * parses text into one parameter object per accepted row, kept in groups; the tests reach these
 * through GetGroupParams and see changes to them in the text the set writes afterwards. The
 * trailing commas in the rows matter, as a field may count only when a comma closes it.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/csv-param-values.h"

#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

namespace
{
const std::string kHeader = "GRP,KEY,TXT,TYPE,VAL,DEF,VALS\n";

// Gives null both for an unknown group and for more than one parameter, so a test learns whether
// its single row was taken. The pointer refers to the set's own object and must not be deleted or
// used after the set is gone.
IParamValue* OnlyParam(CCsvParamValues& set, const std::wstring& group = L"G")
{
    std::vector<IParamValue*> params;
    if (!set.GetGroupParams(group, params, nullptr) || params.size() != 1)
        return nullptr;
    return params[0];
}

TEST(CsvParamSets, HeaderMustStandAloneOnAnLfLine)
{
    // Refused are an empty text, a header ended by CR LF, one behind a byte order mark, and one
    // without the VALS column. The rows after it are then not read, although they are well formed.
    for (const std::string& text : {std::string(), std::string("GRP,KEY,TXT,TYPE,VAL,DEF,VALS\r\nG,k,t,s,v,\r\n"),
                                    std::string("\xEF\xBB\xBFGRP,KEY,TXT,TYPE,VAL,DEF,VALS\nG,k,t,s,v,\n"),
                                    std::string("GRP,KEY,TXT,TYPE,VAL,DEF\nG,k,t,s,v,\n")})
    {
        CCsvParamValues set(text);
        std::vector<std::wstring> names;
        // Listing the groups succeeds even with none to list, whereas asking for a group that does
        // not exist fails.
        EXPECT_TRUE(set.GetGroupNames(names));
        EXPECT_TRUE(names.empty()) << text;
        std::vector<IParamValue*> params;
        EXPECT_FALSE(set.GetGroupParams(L"G", params, nullptr));
    }
    CCsvParamValues headerOnly("GRP,KEY,TXT,TYPE,VAL,DEF,VALS");
    EXPECT_FALSE(headerOnly.ParseCsvText("nope\nG,k,t,s,v,\n"));
    EXPECT_TRUE(headerOnly.ParseCsvText(kHeader + "G,k,t,s,v,"));
    ASSERT_NE(OnlyParam(headerOnly), nullptr) << "a last row without LF is read";
}

TEST(CsvParamSets, RowsOfEachType)
{
    // The types differ in which commas they need. An integer row may leave the step open at the
    // end, but its maximum needs a closing comma; a float row needs one too. An integer row with
    // an empty default is refused. The type is a single letter, compared with case, so "S" and
    // "ss" are refused.
    const struct
    {
        const char* row;
        bool taken;
        int32_t type;
        const wchar_t* value;
    } cases[] = {
        {"G,k,t,b,1,0,", true, paramtype::kOnOff, L"1"},
        {"G,k,t,b,1,", true, paramtype::kOnOff, L"1"},
        {"G,k,t,b,x,", true, paramtype::kOnOff, L"x"},
        {"G,k,t,i,5,3,0,10,1,", true, paramtype::kIntRange, L"5"},
        {"G,k,t,i,5,3,0,10,1", true, paramtype::kIntRange, L"5"},
        {"G,k,t,i,5,,0,10,1,", false, 0, nullptr},
        {"G,k,t,i,5,3,0,10", false, 0, nullptr},
        {"G,k,t,f,0.5,0.1,0,1", false, 0, nullptr},
        {"G,k,t,f,0.5,0.1,0,1,", true, paramtype::kFloatRange, L"0.5"},
        {"G,k,t,e,a,a,a,b,c", true, paramtype::kList, L"a"},
        {"G,k,t,e,a", false, 0, nullptr},
        {"G,k,t,e,a,", true, paramtype::kList, L"a"},
        {"G,k,t,s,hello,", true, paramtype::kText, L"hello"},
        {"G,k,t,S,hello,", false, 0, nullptr},
        {"G,k,t,ss,hello,", false, 0, nullptr},
        {"G,k,t,,hello,", false, 0, nullptr},
        {"", false, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        CCsvParamValues set(kHeader + c.row + "\n");
        IParamValue* param = OnlyParam(set);
        ASSERT_EQ(param != nullptr, c.taken) << c.row;
        if (!c.taken)
            continue;
        EXPECT_EQ(param->GetType(), c.type) << c.row;
        // The value is kept as the text that was read, so even the "x" of an on/off row comes back
        // unchanged.
        EXPECT_EQ(param->GetValue(), c.value) << c.row;
        EXPECT_EQ(param->GetText(), L"t");
        EXPECT_EQ(param->GetGroup(), L"G");
    }
}

TEST(CsvParamSets, TypedFieldsFromRows)
{
    CCsvParamValues set(kHeader + "B,b1,on-off,b,1,0,\nB,b2,on-on,b,1,\nB,b3,x,b,x,\n" +
                        "I,i1,full,i,5,3,0,10,1,\nI,i2,nostep,i,5,3,0,10,7\nI,i3,blank,i, ,3,-4,  8,\n" +
                        "L,e1,abc,e,a,a,a,b,c\nL,e2,none,e,a,\n");
    std::vector<IParamValue*> params;
    ASSERT_TRUE(set.GetGroupParams(L"B", params, nullptr));
    ASSERT_EQ(params.size(), 3u);
    // The casts rely on the type letter, as a row of type b makes an SParametroBool and one of
    // type i an SParametroRangeIntero. Parameters stand in the order of their rows.
    const auto* on = static_cast<SParametroBool*>(params[0]);
    EXPECT_TRUE(on->on);
    EXPECT_FALSE(on->defaultOn);
    EXPECT_TRUE(static_cast<SParametroBool*>(params[1])->defaultOn) << "an empty default follows the value";
    EXPECT_FALSE(static_cast<SParametroBool*>(params[2])->on);
    EXPECT_FALSE(static_cast<SParametroBool*>(params[2])->defaultOn);

    // Emptied so that index 0 is the first row of the next group and not one of the last.
    params.clear();
    ASSERT_TRUE(set.GetGroupParams(L"I", params, nullptr));
    ASSERT_EQ(params.size(), 3u);
    int32_t min = 0, max = 0, step = 0;
    params[0]->GetIntRange(min, max, step);
    EXPECT_EQ(static_cast<SParametroRangeIntero*>(params[0])->number, 5);
    EXPECT_EQ(static_cast<SParametroRangeIntero*>(params[0])->defaultValue, 3);
    EXPECT_EQ((std::vector{min, max, step}), (std::vector{0, 10, 1}));
    params[1]->GetIntRange(min, max, step);
    // The row gives 7, but no comma follows it, so the step falls back to 1.
    EXPECT_EQ(step, 1) << "a step without its comma is not taken";
    params[2]->GetIntRange(min, max, step);
    // Spaces before a number are skipped: "  8" is read as 8.
    EXPECT_EQ((std::vector{min, max}), (std::vector{-4, 8}));
    EXPECT_EQ(static_cast<SParametroRangeIntero*>(params[2])->number, 0) << "a blank value keeps its initial 0";

    params.clear();
    ASSERT_TRUE(set.GetGroupParams(L"L", params, nullptr));
    std::vector<std::wstring> allowed;
    params[0]->GetValueList(allowed);
    // After the value and the default, both "a", come the allowed values a, b and c. No comma
    // closes the c, so it is dropped.
    EXPECT_EQ(allowed, (std::vector<std::wstring>{L"a", L"b"}));
    params[1]->GetValueList(allowed);
    // The list still held a and b from the call before, so GetValueList replaces its content,
    // unlike GetGroupNames, which appends.
    EXPECT_TRUE(allowed.empty());
}

TEST(CsvParamSets, GroupsInFirstAppearanceOrderAndFirstDuplicateFound)
{
    CCsvParamValues set(kHeader + "A,k1,one,s,1,\nB,k2,two,s,2,\nA,k3,one,s,3,\n");
    std::vector<std::wstring> names{L"earlier"};
    EXPECT_TRUE(set.GetGroupNames(names));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"earlier", L"A", L"B"}));
    std::vector<IParamValue*> params;
    ASSERT_TRUE(set.GetGroupParams(L"A", params, nullptr));
    EXPECT_EQ(params.size(), 2u);
    std::wstring value = L"untouched";
    // k1 and k3 share the text "one". Searching by text gives the first, with value 1; only the
    // key reaches the other.
    EXPECT_TRUE(set.GetValue(L"A", L"one", value));
    EXPECT_EQ(value, L"1");
    EXPECT_TRUE(set.GetValueByKey(L"A", "k3", value));
    EXPECT_EQ(value, L"3");
    value = L"untouched";
    EXPECT_FALSE(set.GetValue(L"a", L"one", value)) << "names are compared with case";
    EXPECT_FALSE(set.GetValue(L"A", L"two", value));
    EXPECT_FALSE(set.GetValueByKey(L"A", "K1", value));
    // A failed lookup leaves the caller's value as it was, so a default put there beforehand
    // survives.
    EXPECT_EQ(value, L"untouched");
    int32_t type = -9;
    EXPECT_TRUE(set.GetValueAndType(L"B", L"two", type, value));
    EXPECT_EQ(type, paramtype::kText);
    set.Clear();
    names.clear();
    set.GetGroupNames(names);
    EXPECT_TRUE(names.empty());
}

TEST(CsvParamSets, SelectableFilter)
{
    CCsvParamValues set(kHeader + "G,a,one,s,1,\nG,b,two,s,2,\n");
    std::vector<IParamValue*> params;
    ASSERT_TRUE(set.GetGroupParams(L"G", params, nullptr));
    static_cast<SParametroCsv*>(params[1])->selectable = false;
    // The filter is passed by pointer: null gives the whole group, 1 the selectable parameters and
    // 0 those that are not.
    for (const uint8_t filter : {uint8_t{0}, uint8_t{1}})
    {
        std::vector<IParamValue*> filtered;
        EXPECT_TRUE(set.GetGroupParams(L"G", filtered, &filter));
        ASSERT_EQ(filtered.size(), 1u);
        EXPECT_EQ(filtered[0], params[filter == 1 ? 0 : 1]);
    }
}

TEST(CsvParamSets, SetValueAnswersWhetherTheValueWasTaken)
{
    CCsvParamValues set(kHeader + "G,n,num,i,5,3,0,10,\n");
    // The row allows 0 to 10, so 7 is taken and 11 is not. A false result can mean an unknown name
    // or a value that does not fit.
    EXPECT_TRUE(set.SetValue(L"G", L"num", L"7"));
    EXPECT_FALSE(set.SetValue(L"G", L"num", L"11")) << "found but rejected";
    EXPECT_FALSE(set.SetValueByKey(L"G", "n", L"x"));
    EXPECT_FALSE(set.SetValue(L"G", L"missing", L"1"));
    EXPECT_TRUE(set.SetValueByKey(L"G", "n", L"8"));
    std::wstring value;
    EXPECT_TRUE(set.GetValue(L"G", L"num", value));
    EXPECT_EQ(value, L"8");
}

TEST(CsvParamSets, ChangedTextAndMarks)
{
    CCsvParamValues set(kHeader + "G,a,one,s,1,\nG,b,two,s,2,\nG,c,three,s,3,\n");
    std::vector<IParamValue*> params;
    set.GetGroupParams(L"G", params, nullptr);
    ASSERT_TRUE(set.SetValue(L"G", L"one", L"x"));
    ASSERT_TRUE(set.SetValue(L"G", L"three", L"z"));
    ASSERT_TRUE(set.SetValue(L"G", L"two", L"y"));
    params[1]->Disable();
    std::string text = "stale";
    set.GetChangedText(text);
    // The parameter b was changed as well, but a disabled one is left out of the text.
    EXPECT_EQ(text, "a=x|\nc=z|\n");
    // Clears the marks of a and c only. That of b outlives the call because b is disabled, and it
    // shows up once b is enabled.
    set.ClearChanged();
    set.GetChangedText(text);
    EXPECT_EQ(text, "");
    params[1]->Enable();
    set.GetChangedText(text);
    EXPECT_EQ(text, "b=y|\n") << "a disabled parameter keeps its mark";
}

TEST(CsvParamSets, WrittenTextReadsBackWhole)
{
    // The text is already in the form the writer uses, with a comma after every field and the
    // groups together, so it can be compared byte for byte.
    const std::string text =
        kHeader + "Engine,rpm,Max rpm,i,9000,8000,1000,15000,250,\n" + "Engine,mode,Mode,e,eco,eco,eco,sport,race,\n" +
        "Engine,lim,Limit,f,0.5,0.25,0,1,0.125,\n" + "Other,name,Name,s,kart,,\n" + "Other,gps,GPS,b,1,0,\n";
    CCsvParamValues set(text);
    std::string written;
    set.GetCsvText(written);
    EXPECT_EQ(written, text);

    CCsvParamValues again(written);
    std::string rewritten;
    again.GetCsvText(rewritten);
    EXPECT_EQ(rewritten, text);
    std::wstring value;
    EXPECT_TRUE(again.SetValue(L"Engine", L"Mode", L"race")) << "the allowed values came back";
    EXPECT_FALSE(again.SetValue(L"Engine", L"Max rpm", L"16000")) << "the range came back";

    std::vector<IParamValue*> params;
    again.GetGroupParams(L"Other", params, nullptr);
    params[0]->Disable();
    again.GetCsvText(rewritten);
    // Disabling a parameter also removes its row from the full text, so a set saved in this state
    // loses it.
    EXPECT_EQ(rewritten.find("Other,name"), std::string::npos);
}

TEST(CsvParamSets, UnsetFloatRangeAndOddNumbersWriteBackTheSame)
{
    // Both limits of the float row are blank, and the integer row has "x" as minimum, an empty
    // maximum and no step. The first writing may change such fields, but the second must equal it.
    CCsvParamValues set(kHeader + "G,f,F,f,1,2, , ,\nG,i,I,i,1,2,x,,\n");
    std::string once;
    set.GetCsvText(once);
    CCsvParamValues again(once);
    std::string twice;
    again.GetCsvText(twice);
    EXPECT_EQ(once, twice);
    // With no range set, even 1, the value it already has, is refused.
    EXPECT_FALSE(again.SetValue(L"G", L"F", L"1")) << "still unset";
    // The "x" is written as 0, the empty maximum as the smallest 32-bit integer and the absent
    // step as 1.
    EXPECT_NE(once.find("G,i,I,i,1,2,0,-2147483648,1,"), std::string::npos) << once;
}

TEST(CsvParamSets, NonAsciiBytesWidenSignedAndWriteBackUnchanged)
{
    const std::string row = "Gr\xe9,k,T\xff,s,v\x80,,\n";
    CCsvParamValues set(kHeader + row);
    std::vector<std::wstring> names;
    set.GetGroupNames(names);
    ASSERT_EQ(names.size(), 1u);
    // The byte 0xE9 is -23 as a signed char, and widened to 16 bits that is 0xFFE9, not the letter
    // 0x00E9. A lookup has to use the widened form too. Writing keeps the low byte, which restores
    // 0xE9.
    EXPECT_EQ(names[0], (std::wstring{L'G', L'r', 0xFFE9}));
    std::wstring value;
    ASSERT_TRUE(set.GetValue(names[0], std::wstring{L'T', 0xFFFF}, value));
    EXPECT_EQ(value, (std::wstring{L'v', 0xFF80}));
    std::string written;
    set.GetCsvText(written);
    EXPECT_EQ(written, kHeader + row);
}

TEST(CsvParamSets, FilesSaveAndLoad)
{
    const testsupport::TempDir dir;
    const std::wstring path = dir.wstr() + L"params.csv";
    EXPECT_EQ(CreateCsvParamValuesFromFile(path), nullptr) << "missing";
    dir.Write("empty.csv", "");
    // An empty file is treated like a missing one: there is no set, rather than a set without
    // groups.
    EXPECT_EQ(CreateCsvParamValuesFromFile(dir.wstr() + L"empty.csv"), nullptr);

    CCsvParamValues set(kHeader + "G,k,t,e,a,a,a,b,\n");
    ASSERT_TRUE(set.SetValue(L"G", L"t", L"b"));
    ASSERT_TRUE(set.Save(path));
    const auto loaded = CreateCsvParamValuesFromFile(path);
    ASSERT_NE(loaded, nullptr);
    std::string text;
    loaded->GetCsvText(text);
    // Only the value has become b. The default and the allowed values are stored as they were
    // read.
    EXPECT_EQ(text, kHeader + "G,k,t,e,b,a,a,b,\n");
    // The folder is not created for the caller, and the failure shows only in the result.
    EXPECT_FALSE(set.Save(dir.wstr() + L"no-folder/params.csv"));
}
} // namespace
