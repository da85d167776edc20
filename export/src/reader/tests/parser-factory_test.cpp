// The file kinds, stems and work folders of the parser factory.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "export/src/reader/parser-factory.h"
#include "kel-lib-zip2/src/lz77.h"
#include "platform/remover.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"
#include "tests/support/unprivileged.h"

TEST(ParserFactory, FileKindByExtension)
{
    struct Case
    {
        const wchar_t* path;
        int kind;
    };
    const Case cases[] = {
        {L"C:\\data\\Run 1.TLZ", 3},
        {L"/data/run.hlz", 3},
        {L"run.tlm", 2},
        {L"run.HLM", 2},
        {L"x.PLM", 9},
        {L"a.mov", 12},
        {L"a.ibt", 13},
        {L"a.acc", 14},
        {L"a.acp", 17},
        {L"a.rf1", 7},
        {L"a.rf2", 15},
        {L"a.csf", 16},
        {L"a.tqm", 8},
        {L"a.act", 5},
        {L"a.mp4", 18},
        {L"run.tlm.bak", 20},
        {L"tlm", 20},
        {L".tl", 20},
        {L"", 20},
        {L"/data/tlm", 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSessionFileKind(c.path), c.kind) << std::filesystem::path(c.path).string();
}

TEST(ParserFactory, WorkFoldersAreMadeExclusively)
{
    testsupport::TempDir dir;
    const std::wstring temp = dir.wstr();
    const std::wstring a = CreateWorkFolder(L"/data/run.tlm", temp);
    const std::wstring b = CreateWorkFolder(L"/other/run.tlm", temp);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(temp + L"run-", 0), 0u);
    EXPECT_EQ(a.back(), L'/');
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(a)));

    // Without a separator in the session path: no stem, and a backslash at the end.
    const std::wstring bare = CreateWorkFolder(L"run.tlm", temp);
    ASSERT_FALSE(bare.empty());
    EXPECT_EQ(bare.back(), L'\\');
    EXPECT_EQ(bare.find(L"run"), std::wstring::npos);

    // Removal takes what is left inside, links without following them.
    const std::filesystem::path inside = std::filesystem::path(a) / "sub";
    std::filesystem::create_directories(inside);
    dir.Write("keep.txt", "x");
    KEL_SKIP_WITHOUT_SYMLINKS(dir.path());
    std::filesystem::create_symlink(dir.path() / "keep.txt", inside / "link");
    RemoveWorkFolder(a);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(a)));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "keep.txt"));

    // A temporary folder that cannot hold folders gives no work folder.
    dir.Write("file", "x");
    EXPECT_TRUE(CreateWorkFolder(L"/d/run.tlm", dir.wstr() + L"file/").empty());
}

TEST(ParserFactory, RemovesABareNamesWorkFolder)
{
    testsupport::TempDir dir;
    const std::wstring bare = CreateWorkFolder(L"run.tlm", dir.wstr());
    ASSERT_EQ(bare.back(), L'\\');
    const std::filesystem::path folder(bare.substr(0, bare.size() - 1));
    std::filesystem::create_directories(folder / "sub");
    RemoveWorkFolder(bare);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A work folder whose content cannot be removed for want of permission is left at once: only a
// shortage of descriptors is waited out.
TEST(ParserFactory, AWorkFolderThatCannotGoIsNotTriedAgain)
{
#if defined(_WIN32)
    GTEST_SKIP() << "here a folder whose file is held is not moved aside: it is removed in the caller, once";
#else
    namespace sfs = std::filesystem;
    testsupport::TempDir dir;
    const std::wstring work = CreateWorkFolder(L"/data/run.tlm", dir.wstr());
    ASSERT_FALSE(work.empty());
    const sfs::path folder(work);
    sfs::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "kept") << "x";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod((folder / "sub").c_str(), 0555), 0);
    const int outcome = testsupport::AsUnprivileged([&] {
        const auto start = std::chrono::steady_clock::now();
        RemoveWorkFolder(work);
        platform::WaitForRemovals();
        // Fifty tries 20 ms apart would take a second at least.
        const bool quick = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(900);
        return (quick ? 0 : 1) | (sfs::exists(folder) ? 2 : 0);
    });
    for (const sfs::directory_entry& e : sfs::recursive_directory_iterator(dir.path()))
        if (e.is_directory())
            ::chmod(e.path().c_str(), 0755);
    EXPECT_EQ(outcome, 0) << "1: the removal was tried again, 2: the name was not freed; -1: no unprivileged run";
#endif
}

TEST(ParserFactory, UnpackCompressedSessionFileExpandsBesideOnly)
{
    testsupport::TempDir dir;
    dir.Write("plain", "session bytes");
    ASSERT_EQ(ILz77::EncodeFile(dir.wstr() + L"plain", dir.wstr() + L"run.hlz"), 0);
    dir.Write("nothing", "");
    ASSERT_EQ(ILz77::EncodeFile(dir.wstr() + L"nothing", dir.wstr() + L"empty.tlz"), 0);
    dir.Write("bad.tlz", "not a zlib stream");
    dir.Write("taken.tlz", "x");
    dir.Write("taken.tlm", "keep");

    // Into ".tlm" (also for ".hlz"), beside the compressed file.
    EXPECT_EQ(UnpackCompressedSessionFile(dir.wstr() + L"run.hlz"), dir.wstr() + L"run.tlm");
    EXPECT_EQ(dir.Read("run.tlm"), "session bytes");
    // An empty expansion is deleted; a bad stream and an existing target give nothing.
    EXPECT_EQ(UnpackCompressedSessionFile(dir.wstr() + L"empty.tlz"), L"");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "empty.tlm"));
    EXPECT_EQ(UnpackCompressedSessionFile(dir.wstr() + L"bad.tlz"), L"");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.tlm"));
    EXPECT_EQ(UnpackCompressedSessionFile(dir.wstr() + L"taken.tlz"), L"");
    EXPECT_EQ(dir.Read("taken.tlm"), "keep");
}
