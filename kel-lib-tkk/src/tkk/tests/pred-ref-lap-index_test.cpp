/*
 * These tests write small trees of lap files into a temporary folder, run the index builder over
 * them and compare the text files it leaves behind with what it holds in memory. The first test is
 * one long sequence: the build fills the lap map and the index files, then default files are
 * deleted or rewritten to see how the answers about defaults change. The other tests cover a tree
 * without laps and the reader of two-field lines, which needs no index object.
 */
#include "kel-lib-tkk/src/tkk/dati-pred-ref-lap/pred-ref-lap-index.h"

#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// A lap file written by the lap's own writer; the lap as written.
SPredRfLap WriteLap(const testsupport::TempDir& dir, const std::string& relative, const std::wstring& comment)
{
    // The lap is returned because WriteToFile gives it a new guid, which a test can only learn
    // from the object that was written.
    SPredRfLap lap;
    lap.date_time.tm_year = 123;
    lap.date_time.tm_mon = 0;
    lap.date_time.tm_mday = 2;
    lap.date_time.tm_hour = 3;
    lap.tkk_name = L"165e5qne";
    lap.track_name = L"Monza";
    lap.usr_comment = comment;
    const std::filesystem::path path = dir.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(lap.WriteToFile(dir.wstr() + std::filesystem::path(relative).wstring()));
    return lap;
}

bool Exists(const testsupport::TempDir& dir, const std::string& relative)
{
    return std::filesystem::exists(dir.path() / relative);
}
} // namespace

TEST(PredRefLapIndex, BuildIndexesWritesAllIdxAndRepairsDefaults)
{
    testsupport::TempDir dir;
    const SPredRfLap top = WriteLap(dir, "top.prl", L"on top");
    WriteLap(dir, "a/one.prl", L"");
    WriteLap(dir, "a/two.prl", L"second");
    WriteLap(dir, "b/only.prl", L"b");
    WriteLap(dir, "c/keep.prl", L"c");
    WriteLap(dir, "c/other.prl", L"c2");
    // A default naming an existing lap is kept even when it isn't the first by name: "other" stays
    // although "keep" sorts before it.
    dir.Write("c/default.idx", "other");
    WriteLap(dir, "d/x.prl", L"d");
    dir.Write("d/default.idx", "x\r\n");
    dir.Write("e/missing-stem.prl", "not a lap");
    dir.Write("e/default.idx", "gone");
    dir.Write("f/readme.txt", "no laps");
    // The .cfx lap counts among today's best laps and not among all laps, so the build holds seven
    // .prl laps: one top, two in a, one in b, two in c and one in d.
    WriteLap(dir, "a/todaybst.cfx", L"best");
    dir.Write("a/other.cfx", "ignored");

    CPredRfLapIndex index;
    index.BuildIndexes(dir.wstr());
    EXPECT_EQ(index.GetAllLaps().size(), 7u);
    ASSERT_EQ(index.GetTodayBestLaps().size(), 1u);
    EXPECT_EQ(index.GetTodayBestLaps().begin()->second.file_stem, L"todaybst");

    // One line per lap in path order; the empty comment leaves the separator before the line end.
    std::string expected;
    for (const auto& [path, lap] : index.GetAllLaps())
    {
        // Copying character by character narrows the text correctly only because the guid and
        // these comments are plain ASCII.
        const std::string guid(lap.guid.begin(), lap.guid.end());
        const std::string comment(lap.usr_comment.begin(), lap.usr_comment.end());
        expected += "20230102_030000,@Kel!,165e5qne,@Kel!,Monza,@Kel!," + guid + ",@Kel!," + comment + "|\r\n";
    }
    EXPECT_EQ(dir.Read("all.idx"), expected);
    EXPECT_NE(expected.find(",@Kel!,|\r\n"), std::string::npos);
    // The map is keyed by full path, so "a/one.prl" comes first and "top.prl" last, which also
    // fixes the line order of all.idx.
    EXPECT_EQ(index.GetAllLaps().begin()->first, dir.wstr() + L"a/one.prl");
    EXPECT_EQ(index.GetAllLaps().rbegin()->second.guid, top.guid);

    // Folder a had two laps and no default, so the build picked the first in path order.
    EXPECT_EQ(dir.Read("a/default.idx"), "one");
    EXPECT_EQ(dir.Read("b/default.idx"), "only");
    EXPECT_EQ(dir.Read("c/default.idx"), "other");
    // A name with a line end matches no file and is rewritten.
    EXPECT_EQ(dir.Read("d/default.idx"), "x");
    // The only candidate does not read as a lap: nothing is written.
    EXPECT_EQ(dir.Read("e/default.idx"), "gone");
    EXPECT_FALSE(Exists(dir, "f/default.idx"));
    EXPECT_FALSE(Exists(dir, "default.idx"));

    // Defaults as the files say, and as the only lap of a folder without one.
    const auto& laps = index.GetAllLaps();
    EXPECT_TRUE(index.IsDefaultLap(*laps.find(dir.wstr() + L"a/one.prl")));
    EXPECT_FALSE(index.IsDefaultLap(*laps.find(dir.wstr() + L"a/two.prl")));
    // IsDefaultLap follows the files as they are now, not as they were at build time. With its
    // default file gone, the single lap of b still counts as default, while neither of the two
    // laps of a does.
    std::filesystem::remove(dir.path() / "b" / "default.idx");
    EXPECT_TRUE(index.IsDefaultLap(*laps.find(dir.wstr() + L"b/only.prl")));
    std::filesystem::remove(dir.path() / "a" / "default.idx");
    EXPECT_FALSE(index.IsDefaultLap(*laps.find(dir.wstr() + L"a/one.prl")));
    EXPECT_FALSE(index.IsDefaultLap(*laps.find(dir.wstr() + L"a/two.prl")));
    // A path the index doesn't hold, in a folder that has no default file at this point, must not
    // pass as that folder's only lap.
    const CPredRfLapIndex::Laps::value_type stranger(dir.wstr() + L"b/none.prl", SPredRfLap());
    EXPECT_FALSE(index.IsDefaultLap(stranger));

    // Only laps the build read can become defaults.
    EXPECT_FALSE(index.WriteDefaultIdx(dir.wstr() + L"e/missing-stem.prl"));
    EXPECT_TRUE(index.WriteDefaultIdx(dir.wstr() + L"a/two.prl"));
    EXPECT_EQ(dir.Read("a/default.idx"), "two");
}

TEST(PredRefLapIndex, ATreeWithoutLapsHasNoAllIdx)
{
    testsupport::TempDir dir;
    // An all.idx left from earlier must disappear when the build finds no laps, or its old lines
    // would outlive them.
    dir.Write("all.idx", "stale|\r\n");
    dir.Write("sub/notes.txt", "x");
    CPredRfLapIndex index;
    index.BuildIndexes(dir.wstr());
    EXPECT_FALSE(Exists(dir, "all.idx"));
    EXPECT_FALSE(Exists(dir, "sub/default.idx"));
    // Called directly with no laps, the writer still reports success.
    EXPECT_TRUE(index.WriteAllIdx(dir.wstr() + L"all.idx"));
}

TEST(PredRefLapIndex, TwoFieldIndexTexts)
{
    testsupport::TempDir dir;
    // A malformed line ends the read with false, but values from earlier lines stay: in the
    // three-field case "x" is returned and "y" is never reached. The trailing bar and line end are
    // optional on the last line.
    const struct
    {
        const char* what;
        std::string text;
        bool ok;
        std::vector<std::wstring> values;
    } cases[] = {
        {"two lines", "a,@Kel!,Città|\r\nb,@Kel!,two|\r\n", true, {L"Città", L"two"}},
        {"empty", "", true, {}},
        {"no final line end", "a,@Kel!,x", true, {L"x"}},
        {"three fields stop the read", "a,@Kel!,x|\r\na,@Kel!,b,@Kel!,c|\r\nd,@Kel!,y|\r\n", false, {L"x"}},
        {"one field", "lonely|\r\n", false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::wstring> values;
        EXPECT_EQ(ReadTwoFieldIndex(dir.Write("two.idx", c.text).wstring(), values), c.ok);
        EXPECT_EQ(values, c.values);
    }
    std::vector<std::wstring> values;
    EXPECT_FALSE(ReadTwoFieldIndex(dir.wstr() + L"missing.idx", values));
}
