/*
 * Exercises the XML parameter set from loading to saving, with settings and definitions given as
 * text in memory or as files in a temporary directory. The tests fix which elements become
 * parameters, how definitions describe them, and that a rejected document gives an empty set which
 * cannot be changed or saved. The later tests change values, save, and compare the file text or a
 * second set loaded from it. The last test guards the process-wide libxml2 setting for blanks
 * against side effects.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/xml-param-settings.h"

#include "tests/support/temp-dir.h"
#include "tests/support/unfit-xml-text.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
// Holds the odd cases on purpose: a repeated section name, an empty section, a parameter without a
// value, and an element of another name inside a section.
const std::string kSettings = R"(<?xml version="1.0"?>
<systemsettings>
  <!-- a comment is no section -->
  <display>
    <parameter name="contrast" value="7"/>
    <parameter name="mode" value="day"/>
    <parameter name="nameless"/>
    <other name="x" value="y"/>
  </display>
  <empty/>
  <display>
    <parameter name="contrast" value="second"/>
  </display>
  <gps>
    <parameter name="rate" value="10"/>
  </gps>
</systemsettings>
)";

// The "nameless" entry lacks inc, so it gives no definition. The limits of "contrast" carry a plus
// sign, a leading space and a non-number to test how attributes are read, and the list of "mode"
// mixes in an empty entry and a foreign element.
const std::string kDefinitions = R"(<?xml version="1.0"?>
<paramsval>
  <display>
    <p name="contrast" type="step" min="+5" max=" 20" inc="x"/>
    <p name="mode" type="list"><v>day</v><v/><w>no</w><v>night</v></p>
    <p name="nameless" type="step" min="0" max="1"/>
  </display>
  <gps>
    <p name="rate" type="list"></p>
  </gps>
</paramsval>
)";

// Starts with a fresh vector because GetGroupNames appends. The order is that of the document, and
// repeated names stay repeated.
std::vector<std::wstring> Names(IParamValues& set)
{
    std::vector<std::wstring> names;
    EXPECT_TRUE(set.GetGroupNames(names));
    return names;
}

TEST(XmlParamSets, SectionsAndParametersFromMemory)
{
    CXmlParamSettings set(kSettings);
    EXPECT_EQ(Names(set), (std::vector<std::wstring>{L"display", L"empty", L"display", L"gps"}));
    std::vector<IParamValue*> params;
    ASSERT_TRUE(set.GetGroupParams(L"display", params, nullptr));
    ASSERT_EQ(params.size(), 2u) << "only parameter elements with name and value";
    EXPECT_EQ(params[0]->GetText(), L"contrast");
    EXPECT_EQ(params[0]->GetGroup(), L"display");
    EXPECT_EQ(params[0]->GetType(), paramtype::kUndefined);
    // GetGroupParams appends too; without the clear, the two parameters of "display" would still
    // be there for the next check.
    params.clear();
    EXPECT_TRUE(set.GetGroupParams(L"empty", params, nullptr));
    EXPECT_TRUE(params.empty());
    // An empty section is found and gives true with nothing added, whereas an unknown one gives
    // false.
    EXPECT_FALSE(set.GetGroupParams(L"missing", params, nullptr));
    std::wstring value = L"untouched";
    EXPECT_TRUE(set.GetValue(L"display", L"contrast", value));
    EXPECT_EQ(value, L"7") << "the first section of a name";
    value = L"untouched";
    EXPECT_FALSE(set.GetValue(L"display", L"nameless", value));
    // Names are case-sensitive, and a failed lookup must leave the output as it was.
    EXPECT_FALSE(set.GetValue(L"Display", L"contrast", value));
    EXPECT_EQ(value, L"untouched");
    // This kind of set has nothing to add to either text, so the string must come back unchanged.
    std::string text = "kept";
    set.GetChangedText(text);
    set.GetCsvText(text);
    EXPECT_EQ(text, "kept");
}

TEST(XmlParamSets, DefinitionsDescribeButDoNotLimit)
{
    CXmlParamSettings set(kSettings, kDefinitions);
    int32_t type = 0;
    std::wstring value;
    ASSERT_TRUE(set.GetValueAndType(L"display", L"contrast", type, value));
    EXPECT_EQ(type, paramtype::kIntRange);
    std::vector<IParamValue*> params;
    set.GetGroupParams(L"display", params, nullptr);
    int32_t min = 0, max = 0, step = 0;
    params[0]->GetIntRange(min, max, step);
    // "+5" loses its plus and gives 5, " 20" is read as 20, and "x" leaves the step at 0.
    EXPECT_EQ((std::vector{min, max, step}), (std::vector{5, 20, 0}));
    std::vector<std::wstring> allowed;
    params[1]->GetValueList(allowed);
    EXPECT_EQ(params[1]->GetType(), paramtype::kList);
    // An empty v element counts as an empty allowed value, while the w element is passed over.
    EXPECT_EQ(allowed, (std::vector<std::wstring>{L"day", L"", L"night"}));
    ASSERT_TRUE(set.GetValueAndType(L"gps", L"rate", type, value));
    EXPECT_EQ(type, paramtype::kUndefined) << "a list without children defines nothing";
    // 999 lies outside 5 to 20 and "dusk" is not in the list, yet both are taken.
    EXPECT_TRUE(set.SetValue(L"display", L"contrast", L"999"));
    EXPECT_TRUE(set.SetValue(L"display", L"mode", L"dusk"));

    // One child of any kind is enough to make a list definition, even when it yields no allowed
    // value.
    CXmlParamSettings noChoices(kSettings, R"(<paramsval><gps><p name="rate" type="list"><x/></p></gps></paramsval>)");
    ASSERT_TRUE(noChoices.GetValueAndType(L"gps", L"rate", type, value));
    EXPECT_EQ(type, paramtype::kList);
}

TEST(XmlParamSets, RejectedDocumentsLeaveAnEmptySetThatCannotChange)
{
    // Three ways to be rejected: a wrong root name, text that is not well formed, and no text at
    // all.
    for (const std::string& settings :
         {std::string("<other><a/></other>"), std::string("<systemsettings><a>"), std::string()})
    {
        CXmlParamSettings set(settings);
        EXPECT_TRUE(Names(set).empty()) << settings;
        EXPECT_FALSE(set.SetValue(L"a", L"b", L"c"));
        const testsupport::TempDir dir;
        // A usable path does not help: without an accepted root there is nothing to write.
        EXPECT_FALSE(set.Save(dir.wstr() + L"out.xml"));
    }
    // Definitions with the wrong root are dropped on their own; the settings still load, only
    // without types.
    CXmlParamSettings badDefinitions(kSettings, "<systemsettings/>");
    int32_t type = 0;
    std::wstring value;
    ASSERT_TRUE(badDefinitions.GetValueAndType(L"display", L"contrast", type, value));
    EXPECT_EQ(type, paramtype::kUndefined);
}

TEST(XmlParamSets, SetValueWritesTheTreeAndSaveReadsBack)
{
    const testsupport::TempDir dir;
    CXmlParamSettings set(kSettings);
    EXPECT_FALSE(set.Save(L"")) << "a set from memory has no path";
    // The element named "nameless" has no value, so the set does not know it. SetValue therefore
    // adds a second element of that name and leaves the first as it is, and both are looked for in
    // the saved text below.
    EXPECT_TRUE(set.SetValue(L"display", L"nameless", L"1"));
    EXPECT_TRUE(set.SetValue(L"display", L"contrast", L"\u00e9"));
    EXPECT_TRUE(set.SetValue(L"new_section", L"fresh", L"v"));
    EXPECT_FALSE(set.SetValue(L"no section", L"fresh", L"v")) << "not an element name";
    const std::wstring path = dir.wstr() + L"settings.xml";
    ASSERT_TRUE(set.Save(path));
    ASSERT_TRUE(set.Save(L"")) << "the path is remembered";
    const std::string saved = dir.Read("settings.xml");
    // A character outside ASCII is written as a character reference, here U+00E9 as &#xE9;. The
    // def_ver attribute was not in the source; SetValue adds it to the element it changes.
    EXPECT_NE(saved.find("<parameter name=\"contrast\" value=\"&#xE9;\" def_ver=\"0\"/>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<parameter name=\"nameless\"/>\n    <other"), std::string::npos) << "indented anew";
    EXPECT_NE(saved.find("<parameter name=\"nameless\" value=\"1\" def_ver=\"0\"/>"), std::string::npos);
    EXPECT_NE(saved.find("<new_section>"), std::string::npos);
    EXPECT_EQ(saved.find("<no section"), std::string::npos);

    CXmlParamSettings fromFile(std::wstring(dir.wstr() + L"settings.xml"));
    std::wstring value;
    EXPECT_TRUE(fromFile.GetValue(L"display", L"contrast", value));
    EXPECT_EQ(value, L"\u00e9");
    // Loading and saving again must not shift the indentation or escape anything twice.
    ASSERT_TRUE(fromFile.Save(L""));
    EXPECT_EQ(dir.Read("settings.xml"), saved) << "a save of a loaded save is the same";
}

TEST(XmlParamSets, TextXmlCannotHoldIsSavedAsReplacementsAndTheRestKept)
{
    const testsupport::TempDir dir;
    const std::wstring path = dir.wstr() + L"settings.xml";
    for (const auto& c : testsupport::UnfitWideTexts())
    {
        {
            // The set that writes is gone before the file is read, so the checks below rest on the
            // file alone.
            CXmlParamSettings set(kSettings);
            ASSERT_TRUE(set.SetValue(L"display", L"mode", c.text));
            ASSERT_TRUE(set.SetValue(L"added", L"value", c.text));
            std::wstring held;
            EXPECT_TRUE(set.GetValue(L"display", L"mode", held));
            // The replacement is made in SetValue and not in Save, so the value already reads in
            // its final form before anything is written.
            EXPECT_EQ(held, c.stored) << c.what << ": the set holds what the file will";
            ASSERT_TRUE(set.Save(path)) << c.what;
        }
        CXmlParamSettings back(path);
        EXPECT_EQ(Names(back), (std::vector<std::wstring>{L"display", L"empty", L"display", L"gps", L"added"}))
            << c.what << ": the file reads back";
        // "contrast" and "rate" were never set; they show that one unfit text does not cost the
        // rest of the file.
        for (const auto& [section, name, expected] :
             {std::tuple{L"display", L"mode", c.stored}, std::tuple{L"added", L"value", c.stored},
              std::tuple{L"display", L"contrast", std::wstring(L"7")},
              std::tuple{L"gps", L"rate", std::wstring(L"10")}})
        {
            std::wstring value;
            EXPECT_TRUE(back.GetValue(section, name, value)) << c.what << " " << testing::PrintToString(name);
            EXPECT_EQ(value, expected) << c.what;
        }
    }
}

TEST(XmlParamSets, NewSectionAndParameterAreSaved)
{
    const testsupport::TempDir dir;
    // The file has no "gps" section. Only the definitions mention it, and they add nothing to the
    // settings, so SetValue has to create both the section and the parameter. The saved text also
    // gains an XML declaration that the source did not have.
    const std::wstring path = dir.Write("s.xml", "<systemsettings>\n  <a>\n  </a>\n</systemsettings>\n").wstring();
    CXmlParamSettings set(path, kDefinitions);
    EXPECT_TRUE(set.SetValue(L"gps", L"rate", L"20"));
    ASSERT_TRUE(set.Save(L""));
    EXPECT_EQ(dir.Read("s.xml"),
              "<?xml version=\"1.0\"?>\n<systemsettings>\n  <a>\n  </a>\n  <gps>\n"
              "    <parameter name=\"rate\" value=\"20\" def_ver=\"0\"/>\n  </gps>\n</systemsettings>\n");
    // A file that does not exist gives an empty set rather than an exception.
    CXmlParamSettings missing(dir.wstr() + L"none.xml");
    EXPECT_TRUE(Names(missing).empty());
}

TEST(XmlParamSets, ProcessWideParserDefaultsStayAsTheyWere)
{
    // xmlKeepBlanksDefault returns the previous setting while it stores a new one, so reading it
    // takes two calls: one to learn the value and one to put it back.
    const int before = xmlKeepBlanksDefault(1);
    xmlKeepBlanksDefault(before);
    {
        const testsupport::TempDir dir;
        CXmlParamSettings set(kSettings, kDefinitions);
        ASSERT_TRUE(set.Save(dir.wstr() + L"x.xml"));
        CXmlParamSettings again(dir.wstr() + L"x.xml");
        EXPECT_FALSE(Names(again).empty());
    }
    // Passing the old value reads the current setting and restores it in one call, even when the
    // check below fails.
    const int after = xmlKeepBlanksDefault(before);
    EXPECT_EQ(after, before);
    // 13 is the length of the text in bytes. With blanks kept, the first child of the root is the
    // text node holding one space; with blanks dropped it would be the b element.
    const xml::Doc doc(xmlReadMemory("<a> <b/> </a>", 13, nullptr, nullptr, 0));
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(xmlDocGetRootElement(doc.get())->children->type, XML_ELEMENT_NODE) << "blanks kept by default";
}
} // namespace
