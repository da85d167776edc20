/*
 * Pins down the path helpers as pure text operations, mostly through tables of inputs and expected
 * strings, so both separators, empty text, doubled separators and dots in folder names are covered
 * without touching a disk. The text file cache is the exception: its test writes real files into a
 * temporary folder and depends on the order of its reads. Several expectations are edge results
 * that callers could rely on, so a changed row means changed behaviour.
 */
#include "kel-lib-util-func/src/files/path-helpers.h"
#include "kel-lib-util-func/src/files/text-file-cache.h"

#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

namespace
{
// Brackets make component borders visible: an empty component would show as [], while an empty
// list gives an empty string.
std::wstring Join(const std::vector<std::wstring>& v)
{
    std::wstring s;
    for (const auto& x : v)
        s += L"[" + x + L"]";
    return s;
}
} // namespace

TEST(PathHelpers, TakesPathsApart)
{
    // A dot counts as an extension mark only within the last component, so "C:/data.v2/run" has
    // none, while ".hidden" is all extension with an empty stem. Components come last first, and
    // the empty one in "a//b" is dropped.
    struct Case
    {
        const wchar_t* path;
        const wchar_t* name;
        const wchar_t* noExt;
        const wchar_t* ext;
        const wchar_t* parent;
        const wchar_t* parentKeep;
        const wchar_t* components;
    } cases[] = {
        {L"", L"", L"", L"", L"", L"", L""},
        {L"abc", L"abc", L"abc", L"", L"", L"", L"[abc]"},
        {L"a.b", L"a.b", L"a", L"b", L"", L"", L"[a.b]"},
        {L"dir/", L"", L"", L"", L"dir", L"dir", L"[dir]"},
        {L"/abs", L"abs", L"abs", L"", L"", L"/", L"[abs]"},
        {L"C:\\data\\run.tlm", L"run.tlm", L"run", L"tlm", L"C:\\data", L"C:\\data\\", L"[run.tlm][data][C:]"},
        {L"C:/data.v2/run", L"run", L"run", L"", L"C:/data.v2", L"C:/data.v2/", L"[run][data.v2][C:]"},
        {L"C:/data/.hidden", L".hidden", L"", L"hidden", L"C:/data", L"C:/data/", L"[.hidden][data][C:]"},
        {L"C:/data/run.", L"run.", L"run", L"", L"C:/data", L"C:/data/", L"[run.][data][C:]"},
        {L"a//b", L"b", L"b", L"", L"a", L"a/", L"[b][a]"},
        {L"/", L"", L"", L"", L"", L"", L""},
        {L"x\\y/z.q", L"z.q", L"z", L"q", L"x\\y", L"x\\y/", L"[z.q][y][x]"},
        {L"/a/b", L"b", L"b", L"", L"/a", L"/a/", L"[b][a]"},
    };
    for (auto& c : cases)
    {
        const std::wstring p = c.path;
        EXPECT_EQ(GetFileName(p), c.name) << p;
        EXPECT_EQ(GetFileNameNoExt(p), c.noExt) << p;
        EXPECT_EQ(GetFileExtension(p), c.ext) << p;
        EXPECT_EQ(GetParentFolder(p, false), c.parent) << p;
        EXPECT_EQ(GetParentFolder(p, true), c.parentKeep) << p;
        // The stale entry proves that the output list is cleared before it is filled.
        std::vector<std::wstring> comps{L"stale"};
        SplitPathComponents(p, comps, true);
        EXPECT_EQ(Join(comps), c.components) << p;
    }
    std::wstring folder = L"x", name = L"x", ext = L"x";
    // A trailing separator means the whole path is the folder; name and extension must be emptied,
    // not left at "x".
    SplitPath(L"C:/a/b/", &folder, &name, &ext);
    EXPECT_EQ(folder, L"C:/a/b");
    EXPECT_EQ(name, L"");
    EXPECT_EQ(ext, L"");
    // Null outputs are skipped, so a caller can ask for one part alone.
    SplitPath(L"C:/a/b.txt", nullptr, &name, nullptr);
    EXPECT_EQ(name, L"b");
    std::vector<std::wstring> comps;
    // Passing false leaves out the last component, here run.tlm.
    SplitPathComponents(L"C:/data/run.tlm", comps, false);
    EXPECT_EQ(Join(comps), L"[data][C:]");
}

TEST(PathHelpers, JoinsPaths)
{
    // Separators of either kind are stripped on both sides of the joint and one is put back: "a//"
    // and "//b" give "a/b". An empty left side adds none, so "/x" becomes relative, but an empty
    // right side still leaves "a/".
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        const wchar_t* joined;
    } cases[] = {{L"", L"/x", L"x"},           {L"a/", L"/b", L"a/b"}, {L"/", L"x", L"/x"},     {L"a", L"", L"a/"},
                 {L"a\\", L"\\b\\", L"a/b\\"}, {L"", L"", L""},        {L"a//", L"//b", L"a/b"}};
    for (auto& c : cases)
        EXPECT_EQ(JoinPath(c.a, c.b, L'/'), c.joined) << c.a << L" + " << c.b;
    // The slash is added without looking at the end of the text, so an existing one is doubled.
    EXPECT_EQ(AppendSlash(L"a/"), L"a//");
    EXPECT_EQ(AppendSlash(L""), L"/");
}

TEST(PathHelpers, SeparatorsAndComponents)
{
    EXPECT_EQ(FindLastSeparator(L"a/b\\c"), 3u);
    EXPECT_EQ(FindFirstSeparator(L"a\\b/c"), 1u);
    EXPECT_EQ(FindLastSeparator(L"abc"), kPathNotFound);
    EXPECT_EQ(GetFirstComponent(L"C:/x/y", false), L"C:");
    EXPECT_EQ(GetFirstComponent(L"C:\\x", true), L"C:\\");
    // Without a separator there is no first component, even though the text is not empty.
    EXPECT_EQ(GetFirstComponent(L"abc", true), L"");
    EXPECT_EQ(TextAfterIndex(L"abc", 1), L"c");
    EXPECT_EQ(TextAfterIndex(L"abc", 2), L"");
    // kPathNotFound is accepted as an index and gives empty text, so a failed separator search can
    // be passed straight on.
    EXPECT_EQ(TextAfterIndex(L"abc", kPathNotFound), L"");
    // One call removes a single separator, not the whole run.
    EXPECT_EQ(RemoveTrailingSeparator(L"a//"), L"a/");
    EXPECT_EQ(RemoveTrailingSeparator(L"a"), L"a");
    // The trailing separator is dropped first, so the suffix lands on the folder's name.
    EXPECT_EQ(AppendToLastComponent(L"C:/a/", L"_old"), L"C:/a_old");
    EXPECT_EQ(AppendToLastComponent(L"", L"_old"), L"");
    EXPECT_EQ(ToBackslashes(L"a/b\\c/"), L"a\\b\\c\\");
}

TEST(PathHelpers, AncestorFolders)
{
    // Each level cuts at one separator, so "a//b" loses just "b" and one slash after a single
    // level. A trailing separator does not use up a level. When the separators run out, the
    // keeping form still returns the first character ("C" after 9 levels) and the other form
    // returns nothing; zero or negative levels change nothing.
    struct Case
    {
        const wchar_t* path;
        int levels;
        const wchar_t* keep;
        const wchar_t* noKeep;
    } cases[] = {
        {L"C:/x/y/z", 1, L"C:/x/y/", L"C:/x/y"},
        {L"C:/x/y/z", 2, L"C:/x/", L"C:/x"},
        {L"C:/x/y/z", 3, L"C:/", L"C:"},
        {L"C:/x/y/z", 9, L"C", L""},
        {L"C:/x/y/", 1, L"C:/x/", L"C:/x"},
        {L"abc", 1, L"a", L""},
        {L"a//b", 1, L"a//", L"a/"},
        {L"", 1, L"", L""},
        {L"q", 2, L"q", L""},
        {L"C:/x", 0, L"C:/x", L"C:/x"},
        {L"C:/x", -3, L"C:/x", L"C:/x"},
    };
    for (auto& c : cases)
    {
        EXPECT_EQ(GetAncestorFolder(c.path, true, c.levels), c.keep) << c.path << L" " << c.levels;
        EXPECT_EQ(GetAncestorFolder(c.path, false, c.levels), c.noKeep) << c.path << L" " << c.levels;
    }
}

TEST(PathHelpers, Extensions)
{
    // Replacing swaps the text after the last dot of the name, while ensuring appends unless the
    // extension is already there in any case: "a/b.txt" gives "a/b.csv" and "a/b.txt.csv", and
    // "a/b.CSV" is left as written.
    struct Case
    {
        const wchar_t* path;
        const wchar_t* replaced;
        const wchar_t* ensured;
    } cases[] = {
        {L"a/b.txt", L"a/b.csv", L"a/b.txt.csv"},     {L"a/b", L"a/b.csv", L"a/b.csv"},
        {L"a/b.", L"a/b.csv", L"a/b..csv"},           {L"a.d/b", L"a.d/b.csv", L"a.d/b.csv"},
        {L"b.tar.gz", L"b.tar.csv", L"b.tar.gz.csv"}, {L"", L".csv", L".csv"},
        {L"a/b.CSV", L"a/b.csv", L"a/b.CSV"},
    };
    for (auto& c : cases)
    {
        EXPECT_EQ(ReplaceExtension(c.path, L"csv"), c.replaced) << c.path;
        EXPECT_EQ(EnsureExtension(c.path, L"csv"), c.ensured) << c.path;
    }
    EXPECT_TRUE(HasExtension(L"x/y.TlM", L"tlm"));
    EXPECT_FALSE(HasExtension(L"x.tlm/y", L"tlm"));
}

TEST(PathHelpers, ExtensionAsWritten)
{
    // The false argument asks for an exact match of case; a name made of nothing but the extension
    // still counts.
    struct Case
    {
        const wchar_t* path;
        bool exact;
    } const cases[] = {{L"a.kmb", true},      {L"b.KMB", false},   {L"c.Kmb", false}, {L"d.kmbx", false},
                       {L"e.kmb.txt", false}, {L"f.kmb/g", false}, {L"h/.kmb", true}};
    for (const Case& c : cases)
        EXPECT_EQ(HasExtension(c.path, L"kmb", false), c.exact) << c.path;
}

TEST(PathHelpers, SubPathCuts)
{
    // The first match is used and case is ignored, so the later DATA stays in the result.
    EXPECT_EQ(TextAfterSubPath(L"C:/Data/x/DATA/y", L"data/"), L"x/DATA/y");
    EXPECT_EQ(TextAfterSubPath(L"C:/Data/x", L"zzz"), L"");
    EXPECT_EQ(TextAfterSubPath(L"C:/Data/x", L""), L"C:/Data/x");
    // False cuts at the last match and true at the first.
    EXPECT_EQ(TextBeforeSubPath(L"C:/Data/x/DATA/y", L"data", false), L"C:/Data/x/");
    EXPECT_EQ(TextBeforeSubPath(L"C:/Data/x/DATA/y", L"data", true), L"C:/");
    EXPECT_EQ(TextBeforeSubPath(L"C:/Data", L"zz", true), L"");
    // Empty text matches at the start when searching for the first hit, leaving nothing before it,
    // and at the end when searching for the last, leaving everything.
    EXPECT_EQ(TextBeforeSubPath(L"C:/Data", L"", true), L"");
    EXPECT_EQ(TextBeforeSubPath(L"C:/Data", L"", false), L"C:/Data");
    EXPECT_EQ(TruncateText(L"abcdef", 3), L"abc");
    // Zero means no limit, not an empty result.
    EXPECT_EQ(TruncateText(L"abc", 0), L"abc");
    EXPECT_EQ(TruncateText(L"abc", 3), L"abc");
}

TEST(PathHelpers, ResolvesRelativePaths)
{
    const std::wstring prefix = L"C:/";
    // With baseIsFolder false the file name is dropped before climbing: "../z" against
    // C:/x/y/f.txt goes to C:/x/y, then C:/x, and gives C:/x/z. Paths without a leading "./" or
    // "../" come back unchanged, and surplus climbs stop at the drive. A given prefix is cut from
    // the front of the result.
    struct Case
    {
        const wchar_t* relative;
        const wchar_t* base;
        bool baseIsFolder;
        const std::wstring* prefix;
        const wchar_t* resolved;
    } cases[] = {
        {L"../z", L"C:/x/y/f.txt", false, nullptr, L"C:/x/z"},
        {L"../z", L"C:/x/y", true, nullptr, L"C:/x/z"},
        {L"../z", L"C:/x/y/", true, nullptr, L"C:/x/z"},
        {L"./ab", L"C:/x/y/f.txt", false, nullptr, L"C:/x/y/ab"},
        {L"../../a/b", L"C:/x/y/z/f", false, nullptr, L"C:/x/a/b"},
        {L"../z", L"C:/x/y/f.txt", false, &prefix, L"x/z"},
        {L"./a", L"C:/x/y", true, nullptr, L"./a"},
        {L"../..", L"C:/x/y", true, nullptr, L"C:/x/.."},
        {L"a/b/c", L"C:/x/y", true, nullptr, L"a/b/c"},
        {L".hidden/x", L"C:/x/y", true, nullptr, L".hidden/x"},
        {L"./.hidden/x", L"C:/x/y", true, nullptr, L"C:/x/y/.hidden/x"},
        {L"../../../../../q", L"C:/x", true, nullptr, L"C:/q"},
    };
    for (auto& c : cases)
        EXPECT_EQ(ResolveRelativePath(c.relative, c.base, c.baseIsFolder, c.prefix), c.resolved)
            << c.relative << L" against " << c.base;
}

TEST(PathHelpers, TextFileCacheReloads)
{
    testsupport::TempDir dir;
    auto p = dir.Write("lines.txt", "a\r\nb\n").wstring();
    TextFileCache cache;
    EXPECT_EQ(cache.Lines(p), nullptr);
    ASSERT_TRUE(cache.Reload(p));
    ASSERT_NE(cache.Lines(p), nullptr);
    // Both line endings are stripped, and the final newline yields one last empty line.
    EXPECT_EQ(*cache.Lines(p), (std::vector<std::string>{"a", "b", ""}));
    dir.Write("lines.txt", "c");
    ASSERT_TRUE(cache.Reload(p));
    EXPECT_EQ(*cache.Lines(p), (std::vector<std::string>{"c"}));
    EXPECT_FALSE(cache.Reload(dir.wstr() + L"missing.txt"));
    // The failed reload has still created an entry, which is why the pointer can be dereferenced
    // here.
    EXPECT_TRUE(cache.Lines(dir.wstr() + L"missing.txt")->empty());
}

// The path needs both a separator and a dot somewhere, or the stem is empty; the dot need not be
// in the file name.
TEST(PathHelpers, SessionStem)
{
    EXPECT_EQ(GetSessionStem(L"C:\\data\\Run 1.TLZ"), L"Run 1");
    EXPECT_EQ(GetSessionStem(L"/data/run.hlz"), L"run");
    EXPECT_EQ(GetSessionStem(L"/data.d/run"), L"run") << "the '.' before the separator";
    EXPECT_EQ(GetSessionStem(L"run.tlm"), L"") << "no separator";
    EXPECT_EQ(GetSessionStem(L"/data/run"), L"") << "no '.' at all";
}

// The new extension is passed with its dot here, unlike in ReplaceExtension.
TEST(PathHelpers, ChangeExtension)
{
    EXPECT_EQ(ChangeExtension(L"/d/run.tlz", L".tlm"), L"/d/run.tlm");
    EXPECT_EQ(ChangeExtension(L"C:\\d\\run.x.hlz", L".tlm"), L"C:\\d\\run.x.tlm") << "the last '.' only";
    EXPECT_EQ(ChangeExtension(L"/d.e/run", L".tlm"), L"/d.e/run.tlm") << "the '.' before the separator";
    EXPECT_EQ(ChangeExtension(L"run", L".tlm"), L"run.tlm");
}
