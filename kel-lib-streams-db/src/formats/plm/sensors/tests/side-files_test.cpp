/*
 * Checks the helpers that read and write the small text files kept beside a recording: splitting
 * lines into brace-delimited sections, matching keys, reading and formatting numbers, and
 * appending run notes. The file tests work in a temporary folder and compare exact bytes,
 * including line ends. Section and number tests run on values in memory.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmSideFiles.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/RunNote.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plm_side;

namespace
{
// Reduces the sections to their keys in file order, so one comparison checks how many were found,
// which ones and their order.
std::vector<std::string> Keys(const std::vector<SSection>& sections)
{
    std::vector<std::string> keys;
    for (const SSection& s : sections)
        keys.push_back(s.key);
    return keys;
}
} // namespace

TEST(PlmSideFilesTest, SectionsRunFromBraceToBraceAndStrayLinesBelongToNone)
{
    using L = std::vector<std::string>;
    // A section's key is its first line, so "{" directly followed by "}" still counts as a
    // section, with an empty key.
    struct Case
    {
        L lines;
        std::vector<std::string> keys;
    } cases[] = {
        {{"}", "{", "racer=A", "x=1", "}", "}", "{", "racer=B", "}"}, {"racer=A", "racer=B"}},
        {{"racer=A", "x=1"}, {}},
        {{"{", "racer=A", "}", "{", "racer=B"}, {"racer=A"}}, // an unclosed "{" ends the search
        {{"{", "}", "{", "racer=A", "}"}, {"", "racer=A"}},
        {{"{", "racer=A", "{", "}"}, {"racer=A"}}, // a second "{" inside is a line of the section
        {{" {", "racer=A", "} "}, {}},             // only lines that are exactly a brace count
    };
    for (const Case& c : cases)
        EXPECT_EQ(Keys(CollectSections(c.lines)), c.keys);

    // Two sections share a key and the first one wins, which x=1 proves. Its lines include the key
    // line but not the braces. The lookup is case-sensitive, unlike the NoCase helpers tested
    // below.
    const auto two = CollectSections({"{", "racer=A", "x=1", "}", "{", "racer=A", "x=2", "}"});
    const SSection* first = FindFirstSection(two, "racer=A");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->lines, (L{"racer=A", "x=1"}));
    EXPECT_EQ(FindFirstSection(two, "racer=a"), nullptr);
}

TEST(PlmSideFilesTest, KeysIgnoreCaseAndNumbersReadAsAStreamDoes)
{
    EXPECT_TRUE(StartsWithNoCase("RPM=Engine", "rpm="));
    EXPECT_FALSE(StartsWithNoCase(" rpm=Engine", "rpm="));
    EXPECT_TRUE(EqualsNoCase("Output=1", "output=1"));
    EXPECT_FALSE(EqualsNoCase("output=1 ", "output=1"));

    // Blank text gives the default, here -10, but text that does not start with a number gives 0.
    // Reading stops at the first character that does not fit, so "1,5" is 1.
    struct Case
    {
        const char* text;
        float value;
    } floats[] = {{"", -10.0f},  {"   ", -10.0f},      {"  1.013", 1.013f}, {"2000rpm", 2000.0f},
                  {"abc", 0.0f}, {"-3.5e2x", -350.0f}, {"1,5", 1.0f}};
    for (const Case& c : floats)
        EXPECT_FLOAT_EQ(ReadFloat(c.text, -10.0f), c.value) << c.text;
    EXPECT_EQ(ReadInt("", 4), 4);
    EXPECT_EQ(ReadInt(" 7 points", 4), 7);
    EXPECT_EQ(ReadInt("four", 4), 0);

    // Six significant digits are kept, with an exponent when the number needs more: 1234567
    // becomes 1.23457e+06.
    EXPECT_EQ(FormatFloat(13000.0f), "13000");
    EXPECT_EQ(FormatFloat(0.25f), "0.25");
    EXPECT_EQ(FormatFloat(1234567.0f), "1.23457e+06");
}

TEST(PlmSideFilesTest, NotesAppendWithCrLfAndFileNamesMustBePlain)
{
    testsupport::TempDir dir;
    const std::wstring path = SideFilePath(dir.wstr(), L"out.txt");
    CRunNote note(3, L"/data/s.plm");
    note.Add("first");
    // The line feed inside the text is written as CR LF, but the part after it gets no tab of its
    // own. AddRaw below adds no tab at all, so its empty text gives a blank line.
    note.Add("a\nb");
    EXPECT_TRUE(note.AppendTo(path));
    CRunNote second(4, L"/data/s.plm");
    second.AddRaw("");
    EXPECT_TRUE(second.AppendTo(path));
    EXPECT_EQ(dir.Read("out.txt"),
              "Run 3 of file /data/s.plm\r\n\tfirst\r\n\ta\r\nb\r\nRun 4 of file /data/s.plm\r\n\r\n");
    // A file in a folder that does not exist cannot be opened, and the failure is reported through
    // the return value.
    EXPECT_FALSE(note.AppendTo(SideFilePath(dir.wstr(), L"missing/out.txt")));

    // Separators of both kinds, a leading "..", control characters and the empty name are refused,
    // so a name cannot lead out of its folder.
    for (const wchar_t* bad : {L"", L"..", L"a/b.txt", L"a\\b.txt", L"..x", L"a\tb"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    EXPECT_TRUE(IsPlainFileName(L"MaxPboost.txt"));

    EXPECT_TRUE(ReadLines(SideFilePath(dir.wstr(), L"none.txt")).empty());
    // The last line has no line end and must still be returned; the CR of the others must not stay
    // in the text.
    dir.Write("in.txt", "{\r\nracer=A\r\n}");
    EXPECT_EQ(ReadLines(SideFilePath(dir.wstr(), L"in.txt")), (std::vector<std::string>{"{", "racer=A", "}"}));
}
