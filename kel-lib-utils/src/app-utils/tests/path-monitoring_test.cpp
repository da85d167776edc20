#include "kel-lib-utils/src/app-utils/path-monitoring.h"

#include "kel-lib-util-func/src/text/string-utils.h"
#include "platform/random.h"
#include "tests/support/temp-dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace fs = std::filesystem;

namespace
{
using Paths = std::vector<std::wstring>;

std::wstring Lower(std::wstring text)
{
    ToLowerWString(text);
    return text;
}

// A folder tree of a test: the result paths are the lower-cased folder text and the path inside.
struct Tree
{
    std::wstring Folder(const std::string& rel) const
    {
        fs::create_directories(dir.path() / rel);
        return dir.wstr() + std::wstring(rel.begin(), rel.end());
    }
    void File(const std::string& rel) const { dir.Write(rel, "x"); }
    std::wstring Result(const std::wstring& rel) const { return Lower(dir.wstr() + rel); }
    Paths Results(const Paths& rels) const
    {
        Paths out;
        for (const std::wstring& r : rels)
            out.push_back(Result(r));
        return out;
    }
    // A monitor of the folders, which must be added.
    std::unique_ptr<IPathMonitoring> Watching(const Paths& folders, bool createFolders = false) const
    {
        auto m = IPathMonitoring::createMe(createFolders);
        Paths inside;
        bool added = false;
        for (const std::wstring& f : folders)
            EXPECT_TRUE(m->AddPath(f, inside, added) && added) << f;
        return m;
    }
    Paths Watched(const IPathMonitoring& m) const
    {
        Paths out;
        m.GetPaths(out);
        return out;
    }

    testsupport::TempDir dir;
};

IPathMonitoring::PathSet Set(const Paths& paths) { return IPathMonitoring::PathSet(paths.begin(), paths.end()); }

// A folder whose whole text is lower case, so that a lower-cased folder text names it.
struct LowerCaseFolder
{
    LowerCaseFolder()
    {
        const fs::path base = fs::temp_directory_path();
        if (Lower(base.wstring()) != base.wstring())
            return;
        uint32_t seed = 0;
        if (!platform::ReadSystemEntropy(&seed, sizeof seed))
            return;
        std::mt19937 random(seed);
        for (int tries = 0; tries < 100 && path.empty(); ++tries)
        {
            const fs::path p = base / ("kel-pathmon-" + std::to_string(random()));
            if (fs::create_directory(p))
                path = p;
        }
    }
    ~LowerCaseFolder()
    {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
    fs::path path;
};
} // namespace

TEST(PathMonitoring, AddingNestedFolders)
{
    Tree t;
    const std::wstring logs = t.Folder("logs/"), a = t.Folder("logs/a/"), b = t.Folder("logs/b/");
    auto m = IPathMonitoring::createMe(false);
    Paths inside;
    bool added = false;

    EXPECT_TRUE(m->AddPath(a, inside, added));
    EXPECT_TRUE(added);
    EXPECT_TRUE(m->AddPath(b, inside, added));
    EXPECT_TRUE(added);
    EXPECT_TRUE(inside.empty());

    // The outer folder reports the watched folders inside it, which stay watched.
    EXPECT_TRUE(m->AddPath(logs, inside, added));
    EXPECT_TRUE(added);
    EXPECT_EQ(inside, (Paths{a, b}));
    EXPECT_EQ(t.Watched(*m), (Paths{logs, a, b}));

    // Already watched, or inside a watched folder: nothing changes.
    const std::wstring deeper = t.Folder("logs/a/deeper/");
    for (const std::wstring& again : {a, logs, deeper})
    {
        inside.clear();
        added = true;
        EXPECT_TRUE(m->AddPath(again, inside, added));
        EXPECT_FALSE(added);
    }
    EXPECT_TRUE(inside.empty());
    EXPECT_EQ(t.Watched(*m), (Paths{logs, a, b}));

    // The plain text test: "logs2/" is not inside "logs/", but "logs" without a separator holds it.
    const std::wstring logs2 = t.Folder("logs2/");
    inside.clear();
    EXPECT_TRUE(m->AddPath(logs2, inside, added));
    EXPECT_TRUE(added);
    EXPECT_TRUE(inside.empty());
    EXPECT_TRUE(m->AddPath(t.dir.wstr() + L"logs", inside, added));
    EXPECT_EQ(inside, (Paths{logs, a, b, logs2}));
}

TEST(PathMonitoring, MissingFolders)
{
    Tree t;
    const std::wstring missing = t.dir.wstr() + L"new/deep/";
    Paths inside;
    bool added = true;
    auto keep = IPathMonitoring::createMe(false);
    EXPECT_TRUE(keep->AddPath(missing, inside, added));
    EXPECT_FALSE(added);
    EXPECT_TRUE(t.Watched(*keep).empty());
    EXPECT_FALSE(fs::exists(t.dir.path() / "new"));

    auto create = IPathMonitoring::createMe(true);
    EXPECT_TRUE(create->AddPath(missing, inside, added));
    EXPECT_TRUE(added);
    EXPECT_TRUE(fs::is_directory(t.dir.path() / "new/deep"));
    EXPECT_EQ(t.Watched(*create), (Paths{missing}));

    // A folder that cannot be made: a file stands in its way.
    t.File("blocker");
    EXPECT_FALSE(create->AddPath(t.dir.wstr() + L"blocker/sub/", inside, added));
    EXPECT_FALSE(added);
    EXPECT_FALSE(create->AddPath(L"", inside, added));
    EXPECT_EQ(t.Watched(*create), (Paths{missing}));
    EXPECT_EQ(inside, (Paths{missing})); // the empty text holds every folder
}

TEST(PathMonitoring, RemovePathLowerCasesItsArgument)
{
    LowerCaseFolder root;
    if (root.path.empty())
        GTEST_SKIP() << "the temporary folder's text is not lower case, so no lower-cased text names a folder there";
    fs::create_directories(root.path / "logs");
    fs::create_directories(root.path / "Logs");
    const std::wstring base = root.path.wstring() + L"/";
    auto m = IPathMonitoring::createMe(false);
    Paths inside;
    bool added = false;
    ASSERT_TRUE(m->AddPath(base + L"logs/", inside, added) && added);
    ASSERT_TRUE(m->AddPath(base + L"Logs/", inside, added) && added);
    m->RemovePath(base + L"Logs/");
    Paths left;
    m->GetPaths(left);
    EXPECT_EQ(left, (Paths{base + L"Logs/"}));
    m->RemovePath(base + L"Logs/");
    m->RemovePath(base + L"never/");
    m->GetPaths(left);
    EXPECT_EQ(left, (Paths{base + L"Logs/"}));
}

TEST(PathMonitoring, ScanMergesKnownAndFoundFiles)
{
    Tree t;
    const std::wstring logs = t.Folder("logs/");
    t.File("logs/y.txt");
    t.File("logs/z.txt");
    t.File("logs/Sub/W.TXT");
    t.File("logs/other.dat");
    auto m = t.Watching({logs});
    m->AddExtension(L"txt");
    m->AddExtension(L"txt"); // listed once

    // Known x and y, found y, z and the file of the sub-folder (lower-cased).
    const Paths known = t.Results({L"logs/x.txt", L"logs/y.txt"});
    EXPECT_TRUE(m->ScanPath(logs, known));
    EXPECT_EQ(m->GetNewFiles(), t.Results({L"logs/sub/w.txt", L"logs/z.txt"}));
    EXPECT_EQ(m->GetMissingFiles(), t.Results({L"logs/x.txt"}));
    EXPECT_EQ(m->GetUnchangedFiles(), Set(t.Results({L"logs/y.txt"})));

    // Another form of the same extension finds the same files: each still comes out once.
    m->AddExtension(L"*.txt");
    IPathMonitoring::KnownFiles map;
    map[logs] = t.Results({L"logs/y.txt", L"logs/z.txt"});
    map[logs + L"sub/"] = t.Results({L"logs/sub/w.txt", L"logs/y.txt"}); // keys inside the folder count
    map[t.dir.wstr() + L"elsewhere/"] = t.Results({L"logs/x.txt"});      // other keys do not
    m->SetKnownFiles(map);
    EXPECT_TRUE(m->ScanAll());
    EXPECT_TRUE(m->GetNewFiles().empty());
    EXPECT_TRUE(m->GetMissingFiles().empty());
    EXPECT_EQ(m->GetUnchangedFiles(), Set(t.Results({L"logs/sub/w.txt", L"logs/y.txt", L"logs/z.txt"})));

    // Without known files everything found is new, in listing order.
    m->SetKnownFiles({});
    EXPECT_TRUE(m->ScanAll());
    EXPECT_EQ(m->GetNewFiles(), t.Results({L"logs/sub/w.txt", L"logs/y.txt", L"logs/z.txt"}));
    EXPECT_TRUE(m->GetUnchangedFiles().empty());

    // Without extensions nothing is found: every known file is missing.
    auto bare = t.Watching({logs});
    EXPECT_TRUE(bare->ScanPath(logs, known));
    EXPECT_TRUE(bare->GetNewFiles().empty());
    EXPECT_EQ(bare->GetMissingFiles(), known);
}

TEST(PathMonitoring, ScansGatherOverFoldersAndRefuseUnwatchedOnes)
{
    Tree t;
    const std::wstring one = t.Folder("one/"), two = t.Folder("two/");
    t.File("one/b.log");
    t.File("one/a.LOG");
    t.File("two/c.log");
    auto m = t.Watching({two, one});
    m->AddExtension(L".log");

    EXPECT_TRUE(m->ScanAll());
    const Paths all = t.Results({L"one/a.log", L"one/b.log", L"two/c.log"});
    EXPECT_EQ(m->GetNewFiles(), all);

    // A folder that is not watched: false, and the results stay.
    EXPECT_FALSE(m->ScanPath(t.dir.wstr() + L"three/", {}));
    EXPECT_EQ(m->GetNewFiles(), all);

    // ScanPath replaces every known file with its own list.
    IPathMonitoring::KnownFiles map;
    map[two] = t.Results({L"two/c.log", L"two/gone.log"});
    m->SetKnownFiles(map);
    EXPECT_TRUE(m->ScanPath(one, t.Results({L"one/a.log"})));
    EXPECT_EQ(m->GetNewFiles(), t.Results({L"one/b.log"}));
    EXPECT_TRUE(m->ScanAll());
    EXPECT_EQ(m->GetNewFiles(), t.Results({L"one/b.log", L"two/c.log"}));
    EXPECT_TRUE(m->GetMissingFiles().empty());

    // A folder removed after it was watched contributes no files: its known files are missing.
    fs::remove_all(t.dir.path() / "two");
    EXPECT_TRUE(m->ScanPath(two, t.Results({L"two/c.log"})));
    EXPECT_EQ(m->GetMissingFiles(), t.Results({L"two/c.log"}));
}

TEST(PathMonitoring, OrdersByUtf16CodeUnits)
{
    // U+FF21 is one unit; U+1F600 is a surrogate pair, D83D DE00, which comes first.
    const std::wstring bmp = L"\uFF21", astral = L"\U0001F600";
    const IPathMonitoring::PathSet set{bmp, astral, L"a", L"ab"};
    EXPECT_EQ(Paths(set.begin(), set.end()), (Paths{L"a", L"ab", astral, bmp}));
}
