// INI settings stored as XML, through real files.
#include "kel-lib-xml-wrapper/src/ini-settings.h"

#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"
#include "tests/support/unfit-xml-text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
using testsupport::TempDir;

// Drives the settings object the way an application would: open a path, choose a section, set or
// get values by key, save, and then read the file back through a second object. Values live in
// memory until Save or until another path is opened, and they go to the section chosen last, so
// SetSection has to come before the setters and getters. Most state is therefore checked twice, in
// the object and on disk. The tests also fix what happens to a file that is damaged, unreadable or
// missing, since the user's data must outlive each of these cases.
std::unique_ptr<IGestoreIni> NewIni() { return std::unique_ptr<IGestoreIni>(IGestoreIni::createMe()); }

// Reads in binary mode so that line ends are compared byte for byte. A file that cannot be opened
// gives an empty text and no error, so absence has to be checked with fs::exists.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A new object knows nothing of the earlier one, so whatever it returns must have come from the
// file. A failed open is recorded, but the object is still handed back.
std::unique_ptr<IGestoreIni> Reopen(const fs::path& path)
{
    auto ini = NewIni();
    EXPECT_TRUE(ini->Open(path.wstring()));
    return ini;
}

TEST(IniSettings, OpenInAMissingFolderCreatesItAndSaveWritesTheFile)
{
    TempDir dir;
    const fs::path path = dir.path() / "a" / "b" / "app.ini";
    auto ini = NewIni();
    ASSERT_TRUE(ini->Open(path.wstring()));
    EXPECT_TRUE(fs::is_directory(path.parent_path()));
    EXPECT_FALSE(fs::exists(path)) << "nothing is written before Save";
    ini->SetSection(L"Main", L"0");
    ini->SetString(L"lang", L"it");
    ASSERT_TRUE(ini->Save());
    // The whole file is compared, which fixes the format: a section is an e element with its name
    // in c and its id in i, and a value is a p element with its key in n.
    EXPECT_EQ(ReadFile(path), "<?xml version=\"1.0\"?>\n<FILE_INI>\n  <e c=\"Main\" i=\"0\">\n"
                              "    <p n=\"lang\">it</p>\n  </e>\n</FILE_INI>\n");
}

TEST(IniSettings, UnreadableFileIsMovedAsideNotDeleted)
{
    const std::pair<const char*, std::string> cases[] = {
        {"another root", "<?xml version=\"1.0\"?><OTHER><e c=\"S\" i=\"1\"/></OTHER>"},
        {"not XML", "[Main]\nlang=it\n"},
    };
    // One text is well-formed XML under a foreign root, the other is no XML at all; both have to
    // take the same way out.
    for (const auto& [name, content] : cases)
    {
        TempDir dir;
        const fs::path path = dir.Write("app.ini", content);
        // Takes the first backup name, so the file has to move to app.ini.bad1 and leave the
        // earlier backup untouched.
        dir.Write("app.ini.bad", "an earlier one");
        auto ini = NewIni();
        // Open succeeds although the content was unfit: the object starts out empty, and the path
        // is free for the next Save.
        ASSERT_TRUE(ini->Open(path.wstring())) << name;
        EXPECT_FALSE(fs::exists(path)) << name;
        EXPECT_EQ(ReadFile(dir.path() / "app.ini.bad1"), content) << name << ": the user's file is kept";
        EXPECT_EQ(ReadFile(dir.path() / "app.ini.bad"), "an earlier one") << name;
        ini->SetSection(L"S", L"1");
        ini->SetInt(L"k", 1);
        ASSERT_TRUE(ini->Save()) << name;
        int32_t k = 0;
        auto again = Reopen(path);
        again->SetSection(L"S", L"1");
        EXPECT_TRUE(again->GetInt(L"k", k)) << name;
        EXPECT_EQ(k, 1);
    }
}

// A settings file that is there but cannot be read now (no descriptor to spare, no permission, a
// lock) is no bad one: it is neither opened nor moved aside, and nothing is saved over it.
TEST(IniSettings, AFileThatCannotBeReadNowIsLeftAsItIs)
{
    KEL_SKIP_UNDER_SANITIZERS_WITHOUT_DESCRIPTORS();
    const std::string content = "<?xml version=\"1.0\"?>\n<FILE_INI>\n  <e c=\"S\" i=\"1\">\n"
                                "    <p n=\"k\">7</p>\n  </e>\n</FILE_INI>\n";
    // The open and a save after it, in the place where the file cannot be read.
    auto openAndSave = [](const fs::path& path) {
        // The outcome is returned as one text so that the same function can run here or be handed
        // to InChildWithSpareFiles, whose answer is compared as text. Save is tried even after a
        // failed open, since that is the call that could overwrite the file.
        auto ini = NewIni();
        const bool opened = ini->Open(path.wstring());
        ini->SetSection(L"S", L"1");
        ini->SetInt(L"k", 1);
        const bool saved = ini->Save();
        return std::string(opened ? "opened" : "not opened") + (saved ? ", saved" : "");
    };
    TempDir dir;
    const fs::path path = dir.Write("app.ini", content);
    if (!testsupport::kNoResourceLimits)
    {
        const std::string answer = testsupport::InChildWithSpareFiles(0, [&] { return openAndSave(path); });
        EXPECT_EQ(answer, "not opened") << "no descriptor to spare";
    }
    // Root can read a file whatever its permission bits say, so this part would prove nothing
    // there.
    if (!testsupport::RunningAsRoot())
    {
        // Lives only inside this block, because the file has to be readable again for the
        // comparison below.
        const testsupport::UnreadableFile unreadable(path);
        ASSERT_TRUE(unreadable.ok());
        EXPECT_EQ(openAndSave(path), "not opened") << "unreadable";
    }
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_FALSE(fs::exists(dir.path() / "app.ini.bad"));
    int32_t k = 0;
    auto again = Reopen(path);
    again->SetSection(L"S", L"1");
    EXPECT_TRUE(again->GetInt(L"k", k));
    // 7 is the value from the original file; 1 would mean that one of the refused saves had got
    // through.
    EXPECT_EQ(k, 7);
}

TEST(IniSettings, APathThatCannotBeLookedAtIsNoMissingFile)
{
    // A link that leads to itself fails to be looked at, as a failing disk would: only a path
    // that names nothing is missing, so nothing is written in its place.
    TempDir dir;
    KEL_SKIP_WITHOUT_SYMLINKS(dir.path());
    const fs::path path = dir.path() / "app.ini";
    // The target is the bare file name, resolved against the folder of the link, so app.ini points
    // to app.ini and following it can never end.
    fs::create_symlink(path.filename(), path);
    auto ini = NewIni();
    EXPECT_FALSE(ini->Open(path.wstring()));
    ini->SetSection(L"S", L"1");
    ini->SetInt(L"k", 1);
    EXPECT_FALSE(ini->Save());
    // is_symlink looks at the link itself and does not follow it, so it works where an ordinary
    // status query fails.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "nothing beside";
}

TEST(IniSettings, OpeningAnotherPathSavesFirstReopeningDiscards)
{
    TempDir dir;
    const fs::path a = dir.path() / "a.ini";
    const fs::path b = dir.path() / "b.ini";
    auto ini = NewIni();
    ASSERT_TRUE(ini->Open(a.wstring()));
    ini->SetSection(L"S", L"1");
    ini->SetString(L"k", L"first");
    // No Save was called for a.ini, so the only thing that can have written it is this switch to
    // another path.
    ASSERT_TRUE(ini->Open(b.wstring()));
    EXPECT_TRUE(fs::exists(a)) << "A was saved before B was opened";

    ASSERT_TRUE(ini->Open(a.wstring()));
    // No new SetSection is needed: the choice of section S with id 1 outlives both calls to Open.
    ini->SetString(L"k", L"unsaved");
    // The same path again means reading it afresh: the text set just above is dropped and the
    // saved one returns.
    ASSERT_TRUE(ini->Open(a.wstring()));
    std::wstring k;
    EXPECT_TRUE(ini->GetString(L"k", k));
    EXPECT_EQ(k, L"first");
}

TEST(IniSettings, NothingHappensWithoutASectionOrADocument)
{
    auto unopened = NewIni();
    // Choosing a section is not enough without an open document: the setter does nothing and both
    // the getter and Save report false.
    unopened->SetSection(L"S", L"1");
    unopened->SetString(L"k", L"v");
    std::wstring v = L"untouched";
    EXPECT_FALSE(unopened->GetString(L"k", v));
    EXPECT_FALSE(unopened->Save());

    TempDir dir;
    auto ini = NewIni();
    ASSERT_TRUE(ini->Open((dir.path() / "s.ini").wstring()));
    // An empty name selects no section, so the following SetString is dropped and GetString leaves
    // its output as it was.
    ini->SetSection(L"", L"1");
    ini->SetString(L"k", L"v");
    EXPECT_FALSE(ini->GetString(L"k", v));
    EXPECT_EQ(v, L"untouched");
    // Starts with an entry to show that the list is emptied even when there is nothing to put in
    // it.
    std::vector<std::wstring> names{L"old"};
    ini->ListSectionNames(names);
    EXPECT_TRUE(names.empty());

    // A failed open does not fall back to the earlier document: its path is forgotten too, so the
    // Save that follows has nowhere to write.
    EXPECT_FALSE(ini->Open(L"")) << "an empty path";
    EXPECT_FALSE(ini->Save()) << "the path is gone";
}

TEST(IniSettings, SectionsShareANameUnderIds)
{
    TempDir dir;
    const fs::path path = dir.path() / "s.ini";
    {
        auto ini = NewIni();
        ASSERT_TRUE(ini->Open(path.wstring()));
        for (const wchar_t* id : {L"1", L"2"})
        {
            // Both sections use the same key, so a mix-up of ids would show as the wrong value
            // later on.
            ini->SetSection(L"Fus", id);
            ini->SetString(L"id", id);
        }
        ini->SetSection(L"Other", L"0");
        ini->SetBool(L"b", true);
        ASSERT_TRUE(ini->Save());
    }
    auto ini = Reopen(path);
    std::vector<std::wstring> ids, names;
    ini->ListSectionIds(L"Fus", ids);
    ini->ListSectionNames(names);
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"1", L"2"}));
    // Names are listed once for each section and not once for each distinct name, hence Fus twice.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Fus", L"Fus", L"Other"}));
    std::wstring id;
    ini->SetSection(L"Fus", L"2");
    EXPECT_TRUE(ini->GetString(L"id", id));
    EXPECT_EQ(id, L"2");
    ini->SetSection(L"fus", L"2");
    EXPECT_FALSE(ini->GetString(L"id", id)) << "names compare with case";
}

TEST(IniSettings, EmptySectionIdAddsOneSectionThatSurvivesAReload)
{
    TempDir dir;
    const fs::path path = dir.path() / "s.ini";
    auto ini = NewIni();
    ASSERT_TRUE(ini->Open(path.wstring()));
    // An empty id is kept as a real id here, unlike an element added to the tree directly, which
    // would get one derived from its name. Both setters below must land in the same section.
    ini->SetSection(L"S", L"");
    ini->SetString(L"a", L"1");
    ini->SetString(L"b", L"2");
    ASSERT_TRUE(ini->Save());
    auto back = Reopen(path);
    // Has to find the section that was saved and not add a second one: a is readable through it,
    // and the list of ids holds a single empty entry.
    back->SetSection(L"S", L"");
    back->SetString(L"c", L"3");
    std::wstring a;
    EXPECT_TRUE(back->GetString(L"a", a));
    std::vector<std::wstring> ids;
    back->ListSectionIds(L"S", ids);
    EXPECT_EQ(ids, (std::vector<std::wstring>{L""}));
}

TEST(IniSettings, TypedValuesRoundTrip)
{
    TempDir dir;
    const fs::path path = dir.path() / "s.ini";
    {
        auto ini = NewIni();
        ASSERT_TRUE(ini->Open(path.wstring()));
        ini->SetSection(L"T", L"0");
        ini->SetBool(L"bool", false);
        ini->SetUInt(L"uint", 4000000000u);
        // A double is written in its short form, 0.1, whereas a float always gets six decimals, so
        // 1.5 becomes 1.500000.
        ini->SetDouble(L"double", 0.1);
        ini->SetFloat(L"float", 1.5f);
        ini->SetInt(L"int", -7);
        ini->SetShort(L"short", -5);
        // Rounded to two decimals before it is stored, so 3.14 is all that can be read back.
        ini->SetDoublePrec(L"prec", 3.14159, 2, true);
        ini->SetString(L"lf", L"\nfirst line\nsecond");
        ASSERT_TRUE(ini->Save());
    }
    const std::string file = ReadFile(path);
    // The angle brackets tie each text to the whole content of an element; a bare 0 would be found
    // in nearly any file.
    for (const char* text : {">0<", ">4000000000<", ">0.1<", ">1.500000<", ">-7<", ">-5<", ">3.14<"})
        EXPECT_NE(file.find(text), std::string::npos) << text;

    auto ini = Reopen(path);
    ini->SetSection(L"T", L"0");
    // Starts as the opposite of the stored value, so a getter that returned true without writing
    // would be noticed.
    bool b = true;
    uint32_t u = 0;
    double d = 0, p = 0;
    float f = 0;
    int32_t i = 0;
    int16_t s = 0;
    std::wstring lf;
    EXPECT_TRUE(ini->GetBool(L"bool", b));
    EXPECT_TRUE(ini->GetUInt(L"uint", u));
    EXPECT_TRUE(ini->GetDouble(L"double", d));
    EXPECT_TRUE(ini->GetFloat(L"float", f));
    EXPECT_TRUE(ini->GetInt(L"int", i));
    EXPECT_TRUE(ini->GetShort(L"short", s));
    EXPECT_TRUE(ini->GetDouble(L"prec", p));
    EXPECT_TRUE(ini->GetString(L"lf", lf));
    EXPECT_FALSE(b);
    EXPECT_EQ(u, 4000000000u) << "values from 2^31 up are not clamped";
    EXPECT_DOUBLE_EQ(d, 0.1);
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(s, -5);
    EXPECT_DOUBLE_EQ(p, 3.14);
    EXPECT_EQ(lf, L"\nfirst line\nsecond") << "a value that begins with a line feed survives";
}

TEST(IniSettings, TextReadingsTable)
{
    struct Case
    {
        const wchar_t* text;
        bool asBool;
        uint32_t asUInt;
        int32_t asInt;
        int16_t asShort;
    };
    // Only the text 0 is false; the empty text and the word false both count as true. For -1 the
    // unsigned reading wraps to 4294967295. 2147483648 fits the unsigned type but turns into the
    // lowest int. A short keeps the low 16 bits: 70000 - 65536 = 4464.
    const Case cases[] = {
        {L"0", false, 0, 0, 0},
        {L"", true, 0, 0, 0},
        {L"false", true, 0, 0, 0},
        {L"2", true, 2, 2, 2},
        {L"-1", true, 4294967295u, -1, -1},
        {L"2147483648", true, 2147483648u, -2147483647 - 1, -1},
        {L"70000", true, 70000, 70000, 4464},
    };
    TempDir dir;
    auto ini = NewIni();
    ASSERT_TRUE(ini->Open((dir.path() / "s.ini").wstring()));
    ini->SetSection(L"T", L"0");
    for (const Case& c : cases)
    {
        ini->SetString(L"v", c.text);
        bool b = !c.asBool;
        // No row expects 1, so an output that was never written fails the comparison.
        uint32_t u = 1;
        int32_t i = 1;
        int16_t s = 1;
        ASSERT_TRUE(ini->GetBool(L"v", b));
        ini->GetUInt(L"v", u);
        ini->GetInt(L"v", i);
        ini->GetShort(L"v", s);
        const std::string what = testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(b, c.asBool) << what;
        EXPECT_EQ(u, c.asUInt) << what;
        EXPECT_EQ(i, c.asInt) << what;
        EXPECT_EQ(s, c.asShort) << what;
    }
}

TEST(IniSettings, TextXmlCannotHoldIsSavedAsReplacementsAndTheRestKept)
{
    TempDir dir;
    const fs::path path = dir.path() / "app.ini";
    for (const auto& c : testsupport::UnfitWideTexts())
    {
        // The settings keep C texts, which end at a NUL.
        if (c.text.find(L'\0') != std::wstring::npos)
            continue;
        {
            // From the second text on this opens the file of the pass before: lang and name are
            // replaced, while the keys added by earlier passes remain.
            auto ini = NewIni();
            ASSERT_TRUE(ini->Open(path.wstring()));
            ini->SetSection(L"Main", L"0");
            ini->SetString(L"lang", L"it");
            ini->SetString(L"name", c.text);
            // The same text is used as a key as well, because keys are stored in an attribute and
            // values as element content, and both places need the replacement.
            ini->SetString(c.text, L"keyed");
            ASSERT_TRUE(ini->Save()) << c.what;
        }
        auto ini = Reopen(path);
        ini->SetSection(L"Main", L"0");
        std::wstring lang, name, keyed;
        EXPECT_TRUE(ini->GetString(L"lang", lang)) << c.what << ": the file reads back";
        EXPECT_EQ(lang, L"it") << c.what;
        EXPECT_TRUE(ini->GetString(L"name", name)) << c.what;
        EXPECT_EQ(name, c.stored) << c.what;
        // The key was changed on its way to the file, so after a reload the value answers only to
        // the replaced form.
        EXPECT_TRUE(ini->GetString(c.stored, keyed)) << c.what;
        EXPECT_EQ(keyed, L"keyed") << c.what;
    }
}

TEST(IniSettings, Lists)
{
    TempDir dir;
    const fs::path path = dir.path() / "s.ini";
    auto ini = NewIni();
    ASSERT_TRUE(ini->Open(path.wstring()));
    ini->SetSection(L"L", L"0");
    // The empty set and the set holding one empty text are different values, and the stored form
    // has to keep them apart.
    const std::set<std::wstring> sets[] = {{}, {L""}, {L"a", L"b"}, {L"", L"a"}};
    for (const auto& set : sets)
    {
        ini->SetList(L"list", set);
        ASSERT_TRUE(ini->Save());
        auto back = Reopen(path);
        back->SetSection(L"L", L"0");
        // Filled beforehand to show that GetList replaces the content of the set and does not add
        // to it.
        std::set<std::wstring> read{L"stale"};
        EXPECT_TRUE(back->GetList(L"list", read));
        EXPECT_EQ(read, set) << testing::PrintToString(set);
    }
    ini->SetString(L"list", L"a,,b");
    std::set<std::wstring> read;
    EXPECT_TRUE(ini->GetList(L"list", read));
    // Two separators in a row enclose an empty entry, which is kept.
    EXPECT_EQ(read, (std::set<std::wstring>{L"", L"a", L"b"}));
    EXPECT_FALSE(ini->GetList(L"missing", read));
}

TEST(IniSettings, HiddenTexts)
{
    TempDir dir;
    auto ini = NewIni();
    ASSERT_TRUE(ini->Open((dir.path() / "s.ini").wstring()));
    ini->SetSection(L"H", L"0");
    // A character above U+FFFF is stored as its UTF-16 pair, whatever the width of wchar_t.
    const std::wstring secret = L"pass wörd \U0001F511\U0010FFFF";
    ini->SetHiddenString(L"a", secret);
    ini->SetHiddenString(L"b", secret);
    std::wstring storedA, storedB;
    ini->GetString(L"a", storedA);
    ini->GetString(L"b", storedB);
    // The same secret stored twice must give two different texts, so equal values cannot be told
    // from the file.
    EXPECT_NE(storedA, storedB);
    EXPECT_EQ(storedA.find(L"pass"), std::wstring::npos);
    for (const wchar_t* key : {L"a", L"b"})
    {
        // GetHiddenString appends, so a caller who wants the secret alone must pass an empty text.
        std::wstring out = L">";
        EXPECT_TRUE(ini->GetHiddenString(key, out));
        EXPECT_EQ(out, L">" + secret) << "appended to what the text held";
    }

    // A changed number breaks the sum; the characters still come out.
    ASSERT_EQ(storedA.back(), L' ');
    // Replaces the last number. The stored text ends in a space, so the search starts one place
    // before it: in "12 34 56 " it finds the space after 34, keeps "12 34 " and adds "1 ".
    const std::wstring tampered = storedA.substr(0, storedA.rfind(L' ', storedA.size() - 2) + 1) + L"1 ";
    ini->SetString(L"t", tampered);
    std::wstring out;
    // The return value is the only sign of a broken sum; the output is filled all the same, so
    // callers must check the result before using the text.
    EXPECT_FALSE(ini->GetHiddenString(L"t", out));
    EXPECT_EQ(out, secret);

    // A lone half of a pair is no character.
    ini->SetHiddenString(L"s", L"x\xD800y");
    std::wstring lone;
    // Counts as a success: the swap for U+FFFD is made without any report to the caller.
    EXPECT_TRUE(ini->GetHiddenString(L"s", lone));
    EXPECT_EQ(lone, L"x\uFFFDy");

    // Stored texts that are not hidden texts at all.
    for (const wchar_t* garbage : {L"", L"x", L"1 2", L"1 0 2147483647 1 ", L"1 0 -3 ", L"99999999999 "})
    {
        ini->SetString(L"g", garbage);
        std::wstring o;
        // Only the refusal is checked. The texts cover missing numbers, a missing final space, a
        // negative number and values at and beyond the 32-bit limit.
        EXPECT_FALSE(ini->GetHiddenString(L"g", o)) << testing::PrintToString(std::wstring(garbage));
    }
}

// Swaps the roles of comma and point and groups digits by three, so a stream that followed it
// would write 1234.5 as 1.234,5.
struct CommaDecimal : std::numpunct<wchar_t>
{
    wchar_t do_decimal_point() const override { return L','; }
    wchar_t do_thousands_sep() const override { return L'.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(IniSettings, NumbersIgnoreTheHostLocale)
{
    TempDir dir;
    auto ini = NewIni();
    ASSERT_TRUE(ini->Open((dir.path() / "s.ini").wstring()));
    ini->SetSection(L"N", L"0");
    // The locale takes ownership of the facet and deletes it. Up to the line that restores the old
    // locale there must be no ASSERT, since its early return would leave this one in force for
    // later tests.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    ini->SetDouble(L"d", 1234.5);
    ini->SetFloat(L"f", 2.5f);
    ini->SetDoublePrec(L"p", 1234.5, 1, true);
    // Stored as plain text so that the reading of a decimal point is tested apart from the
    // writing.
    ini->SetString(L"r", L"1.25");
    double r = 0;
    ini->GetDouble(L"r", r);
    std::locale::global(previous);
    std::wstring d, f, p;
    ini->GetString(L"d", d);
    ini->GetString(L"f", f);
    ini->GetString(L"p", p);
    EXPECT_EQ(d, L"1234.5");
    EXPECT_EQ(f, L"2.500000");
    EXPECT_EQ(p, L"1234.5");
    EXPECT_DOUBLE_EQ(r, 1.25);
}
} // namespace
