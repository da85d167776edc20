/*
 * Tests cutting files into numbered chunks and copying files and folder trees, on real files in
 * temporary folders. For the splitting tests a progress object writes down each call as text, so
 * that the order of levels and steps can be compared with a list, and it can also kill or cancel
 * the work at a chosen point. Captured log text tells apart failures that all return false. The
 * copy tests check the files on disk, including what must not have been created.
 */
#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "tests/support/log-capture.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace IFileSystem;
namespace fs = std::filesystem;

namespace
{
// Records the level calls as text ("open 2", "step 0 1", "close 0 true"); a step can be refused.
class RecordingProgress final : public IGestInfoWIP
{
public:
    std::vector<std::string> calls;
    int refuseStep = -1; // the index of the step call that returns false
    // Handed back through the killed argument of each level opened, so a true value stops the work
    // at its first level.
    bool killAt = false;

    const std::wstring& GetName() const override { return EmptyWString(); }
    bool MergeDestinations(IGestInfoWIP*) override { return false; }
    uint32_t InizioLivello(bool& killed, const std::vector<uint32_t>&) override { return Open(killed, 0); }
    uint32_t InizioLivello(bool& killed, uint32_t steps, uint32_t) override { return Open(killed, steps); }
    void SetPeso(uint32_t, uint32_t, uint32_t) override {}
    void FineLivello(uint32_t level, bool result) override
    {
        calls.push_back("close " + std::to_string(level) + (result ? " true" : " false"));
    }
    bool EseguitoStepLivello(uint32_t level, uint32_t step) override
    {
        calls.push_back("step " + std::to_string(level) + " " + std::to_string(step));
        // The call is recorded before this answer, so a refused step still shows in calls. The
        // index counts steps across all levels from 0, and -1 matches none, so by default nothing
        // is refused.
        return stepCalls++ != refuseStep;
    }
    void MsgWIP(const wchar_t*, ...) override {}
    void WarningWIP(const wchar_t*, ...) override {}
    void LogWIP(int32_t, const wchar_t*, ...) override {}
    int32_t GetState() const override { return kRunning; }
    bool GetCurrentStep(uint32_t&, uint32_t&) const override { return false; }
    void Kill() override {}

private:
    uint32_t Open(bool& killed, uint32_t steps)
    {
        killed = killAt;
        calls.push_back("open " + std::to_string(steps));
        // Level numbers are handed out in order of opening and not reused, so the first level
        // opened is 0 and one opened inside it is 1.
        return levels++;
    }
    uint32_t levels = 0;
    int stepCalls = 0;
};

std::wstring W(const fs::path& p) { return p.wstring(); }

// Each byte is the digit of its own offset, so the content of a chunk shows where it was cut:
// chunk 2 of size 4 starts at offset 8 and reads '89'.
std::string Ten() { return "0123456789"; }
} // namespace

// The outer level has two steps, with the chunk level opened and closed between them. The chunk
// level is opened with size / chunk size + 1 steps: 10 / 4 + 1 = 3, 10 / 10 + 1 = 2 and 10 / 64 +
// 1 = 1.
TEST(FileChunks, SplitTenBytes)
{
    struct Case
    {
        uint32_t size;
        std::vector<std::string> chunks;
        std::vector<std::string> calls;
    } cases[] = {
        {4,
         {"0123", "4567", "89"},
         {"open 2", "step 0 1", "open 3", "step 1 1", "step 1 2", "step 1 3", "close 1 true", "step 0 2",
          "close 0 true"}},
        // an exact multiple: one step more than chunks, never reported
        {5,
         {"01234", "56789"},
         {"open 2", "step 0 1", "open 3", "step 1 1", "step 1 2", "close 1 true", "step 0 2", "close 0 true"}},
        {10, {"0123456789"}, {"open 2", "step 0 1", "open 2", "step 1 1", "close 1 true", "step 0 2", "close 0 true"}},
        {64, {"0123456789"}, {"open 2", "step 0 1", "open 1", "step 1 1", "close 1 true", "step 0 2", "close 0 true"}},
    };
    for (const Case& c : cases)
    {
        testsupport::TempDir d;
        const fs::path src = d.Write("name.tlm", Ten());
        RecordingProgress p;
        // The old entry must be gone afterwards, which shows that the list is replaced and not
        // added to.
        std::vector<std::wstring> out{L"stale"};
        EXPECT_TRUE(SplitFileIntoChunks(p, W(src), d.wstr() + L"out", c.size, out)) << c.size;
        ASSERT_EQ(out.size(), c.chunks.size()) << c.size;
        for (size_t k = 0; k < c.chunks.size(); ++k)
        {
            // Chunks are numbered from 0 with at least four digits and listed in file order, so
            // the first is '0000-name.tlm'.
            wchar_t name[32];
            swprintf(name, 32, L"/out/%04zu-name.tlm", k);
            EXPECT_EQ(out[k], d.path().wstring() + name);
            EXPECT_EQ(d.Read("out/" + fs::path(out[k]).filename().string()), c.chunks[k]) << c.size << " " << k;
        }
        EXPECT_EQ(p.calls, c.calls) << c.size;
    }
}

// The return value is what reports a failure, not the flag that closes a level: an empty or
// missing source and a chunk that cannot be written still close their levels with true. A kill, a
// cancel and a chunk size of 0 close them with false.
TEST(FileChunks, SplitFailures)
{
    testsupport::TempDir d;
    const fs::path src = d.Write("name.tlm", Ten());
    const fs::path empty = d.Write("empty.tlm", "");
    // A plain file with the name of the chunk folder makes writing the first chunk fail on any
    // platform, without relying on permissions.
    d.Write("blocker", "a file where the chunk folder should be");
    struct Case
    {
        const char* what;
        fs::path source;
        std::string folder;
        uint32_t size;
        int refuseStep;
        bool kill;
        std::vector<std::string> calls;
        const char* logged; // text the log must hold, or null
    } cases[] = {
        {"empty source",
         empty,
         "out",
         4,
         -1,
         false,
         {"open 2", "step 0 1", "step 0 2", "close 0 true"},
         "IFileSystem::LeggiFileAsBinary:"},
        {"missing source",
         d.path() / "none",
         "out",
         4,
         -1,
         false,
         {"open 2", "step 0 1", "step 0 2", "close 0 true"},
         "Can't open file"},
        {"chunk size 0", src, "out", 0, -1, false, {"open 2", "close 0 false"}, "Chunk size of 0 bytes"},
        {"killed", src, "out", 4, -1, true, {"open 2", "close 0 false"}, nullptr},
        {"cancelled between chunks",
         src,
         "out",
         4,
         2,
         false,
         {"open 2", "step 0 1", "open 3", "step 1 1", "step 1 2", "close 1 false", "close 0 false"},
         nullptr},
        {"chunk cannot be written",
         src,
         "blocker",
         4,
         -1,
         false,
         {"open 2", "step 0 1", "open 3", "close 1 true", "step 0 2", "close 0 true"},
         "Can't create file"},
    };
    for (const Case& c : cases)
    {
        testsupport::LogCapture log;
        RecordingProgress p;
        p.refuseStep = c.refuseStep;
        p.killAt = c.kill;
        // A kill at the first level returns before the list is cleared, so the old entry is the
        // one element expected then. The cancelled case expects its two chunks, and the other
        // failures an empty list.
        std::vector<std::wstring> out{L"stale"};
        EXPECT_FALSE(SplitFileIntoChunks(p, W(c.source), W(d.path() / c.folder), c.size, out)) << c.what;
        // A cancel keeps the chunks written so far; a failure lists none.
        EXPECT_EQ(out.size(), c.kill ? 1u : c.refuseStep >= 0 ? 2u : 0u) << c.what;
        EXPECT_EQ(p.calls, c.calls) << c.what;
        const std::string text = log.Finish();
        if (c.logged)
        {
            EXPECT_NE(text.find(c.logged), std::string::npos) << c.what << "\n" << text;
        }
    }
}

// A chunk starts at number * size. For 10 bytes, 2 * 4 = 8 leaves '89', while 3 * 4 = 12 is past
// the end and 2 * 5 = 10 is exactly at it, which is reported with a different message. The product
// of 2^62 and 8 is 2^65, too large for 64 bits, and the message then gives the largest 64-bit
// value instead.
TEST(FileChunks, OneChunk)
{
    testsupport::TempDir d;
    const fs::path src = d.Write("name.tlm", Ten());
    d.Write("empty.tlm", "");
    struct Case
    {
        const char* what;
        std::string source;
        uint64_t number, size;
        bool ok;
        std::string bytes;   // of the chunk written, when ok
        const char* message; // what the log holds, with its level
    } cases[] = {
        {"last chunk", "name.tlm", 2, 4, true, "89", "[11:debug] Created chunk "},
        {"first chunk", "name.tlm", 0, 4, true, "0123", "Created chunk "},
        {"whole file", "name.tlm", 0, 1u << 20, true, "0123456789", "Created chunk "},
        {"beyond the end", "name.tlm", 3, 4, false, "", "[11:error] " /* shorter than 12 */},
        {"at the end: nothing written", "name.tlm", 2, 5, false, "", "[11:error] Can't create chunk "},
        {"offset overflows", "name.tlm", 1ull << 62, 8, false, "", "is shorter than 18446744073709551615 bytes"},
        {"chunk size 0", "name.tlm", 0, 0, false, "", "[11:error] Chunk size of 0 bytes"},
        {"empty source", "empty.tlm", 0, 4, false, "", "[11:error] Zero length file"},
        {"missing source", "none.tlm", 0, 4, false, "", "[11:error] Can't open file"},
    };
    int folder = 0;
    for (const Case& c : cases)
    {
        testsupport::LogCapture log;
        std::wstring out = L"unchanged";
        // A new folder for each case is needed because several cases share a chunk name, such as
        // '0002-name.tlm'. In a common folder, a file from an earlier case would break the check
        // that a failure leaves none.
        const std::wstring outFolder = L"out" + std::to_wstring(++folder);
        EXPECT_EQ(CreateFileChunk(d.wstr() + fs::path(c.source).wstring(), d.wstr() + outFolder, c.number, c.size, out),
                  c.ok)
            << c.what;
        wchar_t name[40];
        // The expected name uses only the low 32 bits of the number, so 2^62 is looked for under
        // '0000'.
        swprintf(name, 40, L"%ls/%04llu-%ls", outFolder.c_str(),
                 static_cast<unsigned long long>(c.number & 0xFFFFFFFFu), fs::path(c.source).wstring().c_str());
        if (c.ok)
        {
            EXPECT_EQ(out, d.wstr() + name) << c.what;
            EXPECT_EQ(d.Read(fs::path(name).string()), c.bytes) << c.what;
        }
        else
        {
            EXPECT_EQ(out, L"unchanged") << c.what;
            EXPECT_FALSE(fs::exists(d.path() / name)) << c.what;
        }
        const std::string text = log.Finish();
        EXPECT_NE(text.find(c.message), std::string::npos) << c.what << "\n" << text;
    }
    // The table checks one piece of text per case, which for a chunk past the end is just the log
    // prefix. This call checks the rest of that message, with the offset 3 * 4 = 12.
    testsupport::LogCapture log;
    std::wstring out;
    EXPECT_FALSE(CreateFileChunk(d.wstr() + L"name.tlm", d.wstr() + L"out", 3, 4, out));
    EXPECT_NE(log.Finish().find("name.tlm is shorter than 12 bytes"), std::string::npos);
}

TEST(FileCopies, MatchingFilesAndTrees)
{
    testsupport::TempDir d;
    d.Write("src/a.txt", "A");
    d.Write("src/b.log", "B");
    d.Write("src/sub/c.txt", "C");
    d.Write("src/sub/deeper/d.txt", "D");
    fs::create_directories(d.path() / "src/emptysub");
    const std::wstring src = d.wstr() + L"src/";

    // Matching nothing counts as failure and must leave the disk as it was; the target folder is
    // made only once there is a file to copy.
    EXPECT_FALSE(CopyMatchingFiles(src, d.wstr() + L"none/", L"*.xyz"));
    EXPECT_FALSE(fs::exists(d.path() / "none")) << "nothing matched: no folder made";
    EXPECT_TRUE(CopyMatchingFiles(src, d.wstr() + L"txt/", L"*.txt"));
    EXPECT_EQ(d.Read("txt/a.txt"), "A");
    EXPECT_FALSE(fs::exists(d.path() / "txt/b.log"));

    EXPECT_TRUE(CopyFolderTree(src, d.wstr() + L"copy/"));
    for (const char* f : {"copy/a.txt", "copy/b.log", "copy/sub/c.txt", "copy/sub/deeper/d.txt"})
        EXPECT_TRUE(fs::exists(d.path() / f)) << f;
    // Folders are copied for their own sake, not just as parents of files, so an empty one must
    // appear in the copy as well.
    EXPECT_TRUE(fs::is_directory(d.path() / "copy/emptysub"));

    EXPECT_FALSE(CopyFolderTree(d.wstr() + L"src/a.txt/", d.wstr() + L"x/")) << "a file is not a tree";
    fs::create_directories(d.path() / "lonely");
    EXPECT_TRUE(CopyFolderTree(d.wstr() + L"lonely/", d.wstr() + L"lonely-copy/"));
    EXPECT_TRUE(fs::is_directory(d.path() / "lonely-copy"));

    // These calls build on each other. With true, an existing target is left alone and the copy
    // fails: the first call creates 'one.txt' and the second must leave 'A' in it. With false, the
    // target is overwritten.
    EXPECT_TRUE(CopySingleFile(d.wstr() + L"src/a.txt", d.wstr() + L"one.txt", true));
    EXPECT_FALSE(CopySingleFile(d.wstr() + L"src/b.log", d.wstr() + L"one.txt", true));
    EXPECT_EQ(d.Read("one.txt"), "A");
    EXPECT_TRUE(CopySingleFile(d.wstr() + L"src/b.log", d.wstr() + L"one.txt", false));
    EXPECT_EQ(d.Read("one.txt"), "B");
}

TEST(FileCopies, TreeIntoItselfAndLinksAreRefused)
{
    testsupport::TempDir d;
    d.Write("src/a.txt", "A");
    d.Write("src/sub/c.txt", "C");
    d.Write("outside/o.txt", "O");
    // Must come before the links are made, since creating them would throw where the system does
    // not allow it.
    KEL_SKIP_WITHOUT_SYMLINKS(d.path());
    // This link leads back to its own ancestor, so a copy that followed it would go round in a
    // loop. The next one leads out of the source, where following it would bring in foreign files.
    fs::create_directory_symlink(d.path() / "src", d.path() / "src/sub/loop");
    fs::create_directory_symlink(d.path() / "outside", d.path() / "src/out-link");
    fs::create_directory_symlink(d.path() / "src", d.path() / "alias");
    const std::wstring src = d.wstr() + L"src/";
    // Each target is the source or lies inside it once links, '.' and '..' are resolved, so
    // comparing the texts alone would miss some of them. Copying there would keep adding to the
    // tree being read.
    const std::wstring refused[] = {
        src,                              // onto itself
        src + L"sub/inner/",              // below itself
        d.wstr() + L"src/./sub/x/",       // another spelling
        d.wstr() + L"alias/sub/x/",       // through a link
        d.wstr() + L"src\\new\\",         // the other separator
        d.wstr() + L"made/../src/sub/x/", // back through a folder still to be made
    };
    for (const std::wstring& dst : refused)
    {
        EXPECT_FALSE(CopyFolderTree(src, dst)) << fs::path(dst).string();
    }
    // The refusal has to come before any folder is created, so the refused targets must leave no
    // trace.
    EXPECT_FALSE(fs::exists(d.path() / "src/sub/inner"));
    EXPECT_FALSE(fs::exists(d.path() / "src/new"));

    EXPECT_FALSE(fs::exists(d.path() / "made"));

    // Out of the source again through "..": a link's ".." is the parent of the folder it names.
    for (const char* beside : {"src/../beside/", "alias/../beside-too/"})
    {
        // The first target begins with the text of the source path but lies beside it, so a plain
        // prefix test would wrongly refuse it.
        EXPECT_TRUE(CopyFolderTree(src, d.wstr() + fs::path(beside).wstring())) << beside;
        EXPECT_TRUE(fs::exists(d.path() / beside / "sub/c.txt")) << beside;
    }
    // Skipped links do not make the copy fail: the result is still true, and the ordinary files
    // next to them are copied.
    EXPECT_TRUE(CopyFolderTree(src, d.wstr() + L"copy/"));
    EXPECT_TRUE(fs::exists(d.path() / "copy/sub/c.txt"));
    EXPECT_FALSE(fs::exists(d.path() / "copy/sub/loop")) << "a link to a folder is not descended";
    EXPECT_FALSE(fs::exists(d.path() / "copy/out-link"));
}
