/*
 * Checks the file functions of IFileSystem by running them on real files, mostly in a temporary
 * folder, and comparing results, out-parameters and what is left on disk. The groups go from
 * whole-file reads and writes through path state, folder creation and removal to listings and name
 * lookup. Expected values also pin down what a failed call leaves behind, since callers can see
 * that too. Tests that change the current folder hold a KeepCwd, because that folder belongs to
 * the whole process and would leak into later tests. CountingProgress stands in for the progress
 * manager where a removal has to be watched or stopped.
 */
#include "kel-lib-util-func/src/files/filesystem.h"

#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "logging/log-setup.h"
#include "logging/log.h"
#include "tests/support/failed-save.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace IFileSystem;

namespace
{
std::wstring W(const fs::path& p) { return p.wstring(); }

// Lowers ASCII capitals only, by adding 32 (A is 65, a is 97). It builds the expected paths of the
// lower-case listings, where the temporary folder's own path is lowered along with the file name.
std::wstring Lowered(std::wstring s)
{
    for (auto& c : s)
        if (c >= L'A' && c <= L'Z')
            c += 32;
    return s;
}

// Restores the current folder at scope end.
struct KeepCwd
{
    // Read at construction, so the object has to exist before a test first changes the current
    // folder.
    fs::path saved = fs::current_path();
    ~KeepCwd() { fs::current_path(saved); }
};

// A progress manager that counts levels and steps and can refuse a step.
class CountingProgress : public IGestInfoWIP
{
public:
    uint32_t refuseAtStep = 0; // 0: never
    // Copied into the killed flag whenever a level is opened, so true asks the operation to stop
    // before its first step.
    bool killAtStart = false;
    // steps advances only while refuseAtStep is set; the two level counters always run. Equal
    // opened and closed counts show that each level was ended.
    int levelsOpened = 0, levelsClosed = 0, steps = 0;
    // Result passed with the most recently closed level. It starts as true, so a false seen by a
    // test must have come through FineLivello.
    bool lastResult = true;

    const std::wstring& GetName() const override { return name_; }
    bool MergeDestinations(IGestInfoWIP*) override { return false; }
    // Both overloads end in Open, so a level is counted whichever way the caller describes its
    // steps.
    uint32_t InizioLivello(bool& killed, const std::vector<uint32_t>&) override { return Open(killed); }
    uint32_t InizioLivello(bool& killed, uint32_t, uint32_t) override { return Open(killed); }
    void SetPeso(uint32_t, uint32_t, uint32_t) override {}
    void FineLivello(uint32_t, bool result) override
    {
        ++levelsClosed;
        lastResult = result;
    }
    // With refuseAtStep 2 the first call compares 1 < 2 and allows the step, the second compares 2
    // < 2 and refuses, and later calls keep refusing. The count runs across levels and does not
    // restart with a new one. With 0 the test short-circuits and steps stays 0.
    bool EseguitoStepLivello(uint32_t, uint32_t) override { return refuseAtStep == 0 || ++steps < int(refuseAtStep); }
    void MsgWIP(const wchar_t*, ...) override {}
    void WarningWIP(const wchar_t*, ...) override {}
    void LogWIP(int32_t, const wchar_t*, ...) override {}
    int32_t GetState() const override { return kCreated; }
    bool GetCurrentStep(uint32_t&, uint32_t&) const override { return false; }
    void Kill() override {}

private:
    uint32_t Open(bool& killed)
    {
        killed = killAtStart;
        // The post-increment hands out level numbers from 0 while levelsOpened already holds the
        // new total.
        return static_cast<uint32_t>(levelsOpened++);
    }
    std::wstring name_;
};
} // namespace

// ---- whole files ----------------------------------------------------------------------------

TEST(FileSystemFiles, EmptyFile)
{
    // An empty file is a failure for the binary reads but a success for the text reads, so callers
    // cannot treat the two families alike.
    testsupport::TempDir d;
    auto p = W(d.Write("empty.bin", ""));
    // The buffer starts at a local variable, so the pointer comparison below shows that the failed
    // read neither replaced nor cleared it.
    uint8_t keep = 7;
    uint8_t* buffer = &keep;
    uint32_t length = 99;
    EXPECT_FALSE(LeggiFileAsBinary(p, buffer, length));
    // The length is set to 0 here although the call fails, whereas the buffer pointer stays as it
    // was.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer, &keep);
    std::string s = "ab";
    EXPECT_FALSE(LeggiFileAsBinary(p, s));
    EXPECT_EQ(s, "ab");
    std::vector<uint8_t> v{1};
    EXPECT_FALSE(LeggiFileAsBinary(p, v));
    EXPECT_EQ(v.size(), 1u);
    std::string text = "old";
    // The text read replaces the old content, so success with an empty file leaves an empty string
    // and not "old".
    EXPECT_TRUE(LeggiFileAsText(p, text));
    EXPECT_EQ(text, "");
    std::vector<std::string> lines{"old"};
    EXPECT_TRUE(LeggiFileAsTextLines(p, lines));
    // Text without any line end still counts as one line, so the result holds one empty string
    // instead of no elements.
    EXPECT_EQ(lines, std::vector<std::string>{""});
}

// The string and vector overloads append to what is there: "ab" plus the three bytes of the file
// gives five. The raw buffer overload returns the file alone, with its length. The zero byte in
// the middle shows that content is not cut at a NUL.
TEST(FileSystemFiles, BinaryReadsAppendOrReplace)
{
    testsupport::TempDir d;
    // The explicit length 3 is needed because a string built from the bare literal would end at
    // the NUL.
    auto p = W(d.Write("cd.bin", std::string("c\0d", 3)));
    std::string s = "ab";
    ASSERT_TRUE(LeggiFileAsBinary(p, s));
    EXPECT_EQ(s, std::string("abc\0d", 5));
    std::vector<uint8_t> v{'a', 'b'};
    ASSERT_TRUE(LeggiFileAsBinary(p, v));
    EXPECT_EQ(v, (std::vector<uint8_t>{'a', 'b', 'c', 0, 'd'}));
    uint8_t* buffer = new uint8_t[1];
    uint32_t length = 0;
    ASSERT_TRUE(LeggiFileAsBinary(p, buffer, length));
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), std::string("c\0d", 3));
    // After a successful read the buffer belongs to the caller, who releases it with delete[].
    delete[] buffer;
}

TEST(FileSystemFiles, FailedReadsLeaveContainersAlone)
{
    testsupport::TempDir d;
    // Two ways to fail: a name that does not exist, and the folder itself, which exists but is no
    // file.
    for (const std::wstring& p : {d.wstr() + L"missing", d.wstr()})
    {
        std::string s = "ab";
        EXPECT_FALSE(LeggiFileAsBinary(p, s)) << p;
        EXPECT_EQ(s, "ab");
        uint8_t* buffer = nullptr;
        uint32_t length = 5;
        EXPECT_FALSE(LeggiFileAsBinary(p, buffer, length));
        EXPECT_EQ(buffer, nullptr);
        std::string text = "x";
        EXPECT_FALSE(LeggiFileAsText(p, text));
        // Text reads differ from binary ones here: the target string is emptied even though the
        // read fails.
        EXPECT_EQ(text, "");
    }
}

TEST(FileSystemFiles, ShortBinaryReadIsAFailure)
{
    // Kernel attribute files claim a page of size but deliver a few bytes.
    std::wstring p;
    // Which of these files exist depends on the kernel, so the first one that fits is taken.
    for (const char* c :
         {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/devices/system/cpu/online", "/sys/kernel/profiling"})
    {
        struct stat st;
        // The file must report 4096 bytes yet deliver fewer, and at least one. An empty result
        // would not do, because then the failure could not be told from that of a file with no
        // content.
        if (::stat(c, &st) == 0 && st.st_size == 4096 && testsupport::ReadFileBytes(c).size() < 4096 &&
            !testsupport::ReadFileBytes(c).empty())
        {
            p = fs::path(c).wstring();
            break;
        }
    }
    if (p.empty())
        GTEST_SKIP() << "no file whose size exceeds its content";
    std::string s = "ab";
    EXPECT_FALSE(LeggiFileAsBinary(p, s));
    EXPECT_EQ(s, "ab");
    uint8_t keep = 0;
    uint8_t* buffer = &keep;
    uint32_t length = 3;
    EXPECT_FALSE(LeggiFileAsBinary(p, buffer, length));
    EXPECT_EQ(buffer, &keep);
    // After a short read the length keeps its old value, unlike the empty file, where it becomes
    // 0.
    EXPECT_EQ(length, 3u);
}

TEST(FileSystemFiles, TextModeReads)
{
    testsupport::TempDir d;
    auto crlf = W(d.Write("crlf.txt", "x\r\ny"));
    std::string t;
    ASSERT_TRUE(LeggiFileAsText(crlf, t));
    // Text reads turn CR LF into a single LF, so the four bytes between x and y's end become three
    // characters.
    EXPECT_EQ(t, "x\ny");
    std::vector<std::string> lines;
    ASSERT_TRUE(LeggiFileAsTextLines(crlf, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"x", "y"}));
    ASSERT_TRUE(LeggiFileAsTextLines(W(d.Write("lf.txt", "x\ny\n")), lines));
    // The list is replaced and not extended, since the x and y of the previous read do not show up
    // twice. A line end at the very end of the file adds a last empty line, which makes three
    // elements.
    EXPECT_EQ(lines, (std::vector<std::string>{"x", "y", ""}));
    ASSERT_TRUE(LeggiFileAsText(W(d.Write("cr.txt", "a\rb\r")), t));
    EXPECT_EQ(t, "a\rb\r") << "a lone CR stays";
    std::wstring w;
    ASSERT_TRUE(LeggiFileAsText(W(d.Write("utf8.txt", "\xC3\xA9\r\n")), w));
    // Each byte becomes one wide character with no UTF-8 decoding: the bytes C3 A9 come out as
    // U+00C3 and U+00E9's second byte U+00A9, two characters instead of one.
    EXPECT_EQ(w, std::wstring(L"\u00C3\u00A9\n"));
}

// Failures that one shared helper logs for several operations: each record names the line of
// the operation that asked, not the helper's own.
TEST(FileSystemFiles, FailuresLoggedThroughHelpersNameTheAskingLine)
{
    testsupport::TempDir d;
    d.Write("log-options.txt", "[GLOBAL]\r\ndebug 1\r\n");
    SetLogFilePath((d.str() + "fs.log").c_str());
    const std::wstring missing = d.wstr() + L"missing";
    std::string s;
    std::wstring w;
    std::vector<std::string> lines;
    std::vector<uint8_t> v;
    SFileStat64 st{};
    // Seven failing calls follow, one for each place that should log. The two LeggiFileAsText
    // overloads and the two LeggiFileAsBinary overloads share a function name, so only their
    // source lines tell them apart.
    EXPECT_FALSE(LeggiFileAsText(missing, s));
    EXPECT_FALSE(LeggiFileAsText(missing, w));
    EXPECT_FALSE(LeggiFileAsTextLines(missing, lines));
    EXPECT_FALSE(LeggiFileAsBinary(missing, s));
    EXPECT_FALSE(LeggiFileAsBinary(missing, v));
    EXPECT_EQ(get_file_state(missing), 3);
    EXPECT_FALSE(get_file_stat(missing, st));
    // The logger is shut down before the log is read back below, so the records are counted in a
    // finished file.
    ShutdownLogger();
    SetLogFilePath("");

    // Source file and function of each record, and the lines they name.
    std::map<std::string, std::set<std::string>> linesOf;
    size_t records = 0;
    const std::string log = testsupport::ReadFileBytes(d.path() / "fs.log");
    // Matches a place written as {file@function:line}. The function part may hold colons itself,
    // as in IFileSystem::get_file_stat, so the greedy second group gives back characters until the
    // last colon followed by digits and the closing brace fits.
    const std::regex where(R"(\{([^@}]+)@([^}]+):(\d+)\})");
    for (std::sregex_iterator it(log.begin(), log.end(), where), end; it != end; ++it, ++records)
        linesOf[(*it)[1].str() + "@" + (*it)[2].str()].insert((*it)[3].str());
    EXPECT_EQ(records, 7u) << log;
    // The numbers are distinct source lines per function: 2 + 1 + 2 + 1 + 1 = 7, one for each call
    // above. If the shared helper logged its own position, the two overloads of a name would fall
    // together and a 2 would become 1.
    const std::pair<const char*, size_t> expected[] = {
        {"filesystem-files.cpp@IFileSystem::LeggiFileAsText", 2},
        {"filesystem-files.cpp@IFileSystem::LeggiFileAsTextLines", 1},
        {"filesystem-files.cpp@IFileSystem::LeggiFileAsBinary", 2},
        {"filesystem.cpp@IFileSystem::get_file_state", 1},
        {"filesystem.cpp@IFileSystem::get_file_stat", 1},
    };
    std::set<std::string> all;
    for (const auto& [place, count] : expected)
    {
        EXPECT_EQ(linesOf[place].size(), count) << place << "\n" << log;
        // Keeps the part before the '@', since line numbers can only be compared within one source
        // file.
        const std::string file = std::string(place).substr(0, std::string(place).find('@'));
        for (const std::string& line : linesOf[place])
            all.insert(file + ":" + line);
    }
    EXPECT_EQ(all.size(), 7u) << "every record names its own line\n" << log;
}

TEST(FileSystemFiles, TextModeWrites)
{
    testsupport::TempDir d;
    auto p = d.path() / "out.txt";
    ASSERT_TRUE(ScriviTextSuFile(W(p), std::vector<std::string>{"a", "", "b"}));
    // Each non-empty entry is written with CR LF, the empty entry adds nothing of its own, and one
    // more CR LF closes the file. That is why three entries give a, b and a single blank line at
    // the end.
    EXPECT_EQ(testsupport::ReadFileBytes(p), "a\r\nb\r\n\r\n");
    ASSERT_TRUE(ScriviTextSuFile(W(p), std::vector<std::string>{}));
    // With no entries only the closing line end remains, so the file is not empty.
    EXPECT_EQ(testsupport::ReadFileBytes(p), "\r\n");
    ASSERT_TRUE(ScriviTextSuFile(W(p), std::string("a\nb\r\n")));
    // Every LF gains a CR, even one that already has a CR in front, so CR LF in the text ends up
    // as CR CR LF. Text passed to this overload should therefore use plain LF. No closing line end
    // is added, unlike with the list of lines.
    EXPECT_EQ(testsupport::ReadFileBytes(p), "a\r\nb\r\r\n");
    ASSERT_TRUE(ScriviTextSuFile(W(p), std::wstring(L"\u00E9\n")));
    // A wide character is stored as one byte with the same value, the reverse of the wide read:
    // U+00E9 becomes the byte E9.
    EXPECT_EQ(testsupport::ReadFileBytes(p), "\xE9\r\n");
    // U+20AC is above FF and has no one-byte form, so the call fails. The check has to come before
    // the file is opened for writing, or the old content would be lost.
    EXPECT_FALSE(ScriviTextSuFile(W(p), std::wstring(L"\u20AC")));
    EXPECT_EQ(testsupport::ReadFileBytes(p), "\xE9\r\n") << "a text that cannot be stored leaves the file alone";
}

TEST(FileSystemFiles, BinaryWrite)
{
    testsupport::TempDir d;
    auto p = d.path() / "b.bin";
    ASSERT_TRUE(WriteFileAsBinary(W(p), "a\0b", 3));
    EXPECT_EQ(testsupport::ReadFileBytes(p), std::string("a\0b", 3));
    // Zero length, a null pointer and an empty path are each refused before any file is touched;
    // the old three bytes are still there afterwards.
    EXPECT_FALSE(WriteFileAsBinary(W(p), "x", 0));
    EXPECT_FALSE(WriteFileAsBinary(W(p), nullptr, 3));
    EXPECT_FALSE(WriteFileAsBinary(L"", "x", 1));
    EXPECT_EQ(testsupport::ReadFileBytes(p), std::string("a\0b", 3)) << "not truncated";
    EXPECT_FALSE(WriteFileAsBinary(W(d.path() / "new.bin"), nullptr, 1));
    // Refused arguments must not leave an empty new file behind either.
    EXPECT_FALSE(fs::exists(d.path() / "new.bin"));
}

// Runs each writing function under each simulated save fault and checks that the file which was
// there before survives. A new function that writes files belongs in the table, where it gets all
// the faults at once.
TEST(FileSystemFiles, AFailedWriteLeavesTheOldFileWhole)
{
    using testsupport::SaveFault;
    const std::string big(5000, 'n');
    testsupport::TempDir sources;
    testsupport::OpenToEveryone(sources.path());
    const std::wstring source = sources.Write("source", big).wstring();
    const struct
    {
        const char* writer;
        // All the writers are wrapped to take just the target path, so the loop below can treat
        // them alike. The lambdas refer to big and source by reference, so both have to outlive
        // the table.
        std::function<bool(const std::wstring&)> save;
    } writers[] = {
        {"binary", [&](const std::wstring& p) { return WriteFileAsBinary(p, big.data(), 5000); }},
        {"text", [&](const std::wstring& p) { return ScriviTextSuFile(p, big + "\n" + big); }},
        {"lines",
         [&](const std::wstring& p) {
             return ScriviTextSuFile(p, std::vector<std::string>{big, big});
         }},
        {"wide text", [&](const std::wstring& p) { return ScriviTextSuFile(p, std::wstring(5000, L'w')); }},
        {"copy", [&](const std::wstring& p) { return CopySingleFile(source, p, false); }},
    };
    testsupport::ForEachSaveFault([&](SaveFault fault, const char* under) {
        for (const auto& w : writers)
        {
            // A new folder for each writer and fault keeps anything a failed save leaves behind
            // from affecting the next case.
            testsupport::TempDir d;
            testsupport::OpenToEveryone(d.path());
            const fs::path file = d.Write("kept", "the user's good file");
            // The helper answers with a text, and an empty one means all is well. Comparing it
            // with "" puts that text in the failure message.
            EXPECT_EQ(testsupport::FailedSaveKeeps(fault, file, [&] { return w.save(file.wstring()); }), "")
                << w.writer << " " << under;
        }
    });
}

TEST(FileSystemFiles, WritersReportFailures)
{
    testsupport::TempDir d;
    const std::wstring missing = d.wstr() + L"no/such/folder/f.txt";
    EXPECT_FALSE(ScriviTextSuFile(missing, std::string("x")));
    EXPECT_FALSE(ScriviTextSuFile(missing, std::vector<std::string>{"x"}));
    EXPECT_FALSE(ScriviTextSuFile(missing, std::wstring(L"x")));
    EXPECT_FALSE(WriteFileAsBinary(missing, "x", 1));
    // Writers do not create missing folders; that is left to CreateMissingFolders and
    // CreateFoldersOfPath.
    EXPECT_FALSE(fs::exists(d.path() / "no"));
    // /dev/full opens normally but fails every write for lack of space. The check stands after the
    // others, so they have run even where the device does not exist.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    // A text this long overruns a usual stream buffer, so the error shows while writing. The three
    // bytes of the next call can fit in a buffer, and then the error shows only on flush or close.
    // Both have to be reported.
    EXPECT_FALSE(ScriviTextSuFile(L"/dev/full", std::string(100000, 'x')));
    EXPECT_FALSE(WriteFileAsBinary(L"/dev/full", "abc", 3));
}

// ---- file state, folders and deletion ---------------------------------------------------------

TEST(FileSystemState, WhatAPathNames)
{
    testsupport::TempDir d;
    d.Write("f.txt", "abc");
    fs::create_directory(d.path() / "sub");
    // States are 0 for a file, 1 for a folder, 2 for an empty path or something that is neither,
    // such as a device, and 3 for a path that does not exist. Cutting trailing separators must
    // stop at the root, or "/" and "///" would turn into the empty path and give 2 instead of 1.
    struct Case
    {
        std::wstring path;
        int32_t state;
    } cases[] = {
        {L"", 2},
        {d.wstr() + L"sub", 1},
        {d.wstr() + L"sub/", 1},
        {d.wstr() + L"sub\\\\", 1},
        {d.wstr() + L"f.txt", 0},
        {d.wstr() + L"f.txt/", 0}, // trailing separators are cut first
        {d.wstr() + L"missing", 3},
        {L"/", 1},
        {L"///", 1},
        {L"/dev/null", 2},
        {std::wstring(L"a\0b", 3), 3},
    };
    for (auto& c : cases)
        EXPECT_EQ(get_file_state(c.path), c.state) << c.path;
    EXPECT_TRUE(FileExists(d.wstr() + L"f.txt"));
    EXPECT_FALSE(FileExists(d.wstr() + L"sub"));
    EXPECT_TRUE(FolderExists(d.wstr() + L"sub"));
    EXPECT_FALSE(FolderExists(d.wstr() + L"f.txt"));
    SFileStat64 st;
    ASSERT_TRUE(get_file_stat(d.wstr() + L"f.txt", st));
    EXPECT_EQ(st.size, 3);
    EXPECT_FALSE(get_file_stat(d.wstr() + L"missing", st));
    EXPECT_FALSE(get_file_stat(L"", st));
    EXPECT_TRUE(IsUsableDrive(L"/"));
    // An existing folder is not enough to count as a drive; here only the root path passes.
    EXPECT_FALSE(IsUsableDrive(d.wstr()));
    EXPECT_FALSE(IsUsableDrive(L"C:"));
}

TEST(FileSystemState, Attributes)
{
    testsupport::TempDir d;
    auto f = W(d.Write("f.txt", "x"));
    auto hidden = W(d.Write(".h", "x"));
    EXPECT_EQ(GetAttributes(f), platform::fs::kAttrArchive);
    // A folder is asked for by a path with its trailing separator, and the directory attribute
    // stands alone.
    EXPECT_EQ(GetAttributesAsIs(d.wstr()), platform::fs::kAttrDirectory);
    // The leading dot of the name is what makes the file hidden; nothing set the attribute.
    EXPECT_TRUE(GetAttributes(hidden) & platform::fs::kAttrHidden);
    // The failure value has all bits set, so a test for a single attribute would succeed on a
    // missing file. Compare with this value before looking at bits.
    EXPECT_EQ(GetAttributes(d.wstr() + L"missing"), 0xFFFFFFFFu);
    // The last argument chooses the direction: false sets the given attributes, true clears them.
    ASSERT_TRUE(ChangeAttributes(f, platform::fs::kAttrReadOnly, false));
    EXPECT_TRUE(GetAttributes(f) & platform::fs::kAttrReadOnly);
    // Clearing an attribute that is not set, as hidden is not here, does no harm to the result.
    ASSERT_TRUE(ChangeAttributes(f, platform::fs::kAttrReadOnly | platform::fs::kAttrHidden, true));
    EXPECT_EQ(GetAttributes(f), platform::fs::kAttrArchive);
    EXPECT_FALSE(ChangeAttributes(d.wstr() + L"missing", 1, true));
}

TEST(FileSystemState, CurrentFolder)
{
    KeepCwd keep;
    testsupport::TempDir d;
    ASSERT_TRUE(SetCurrentFolder(d.wstr()));
    // The folder comes back resolved, so the expected path is made canonical in case the temporary
    // folder is reached through a link. It uses forward slashes and ends with one, so a name can
    // be appended directly.
    EXPECT_EQ(GetCurrentFolder(), fs::canonical(d.path()).generic_wstring() + L"/");
    ASSERT_TRUE(SetCurrentFolder(L"/"));
    // The root already ends in its separator and must not get a second one.
    EXPECT_EQ(GetCurrentFolder(), fs::canonical(d.path()).root_path().generic_wstring()) << "'/', or the drive's root";
    EXPECT_FALSE(SetCurrentFolder(d.wstr() + L"missing"));
}

TEST(FileSystemState, CreateMissingFolders)
{
    testsupport::TempDir d;
    fs::create_directory(d.path() / "a");
    const std::wstring T = d.wstr();
    // With false the last part is a file name and only the folders before it are made; with true
    // the whole path names folders. The result is 0 when the folders are there, 1 when one could
    // not be made, and 2 when the path is empty or has no separator.
    EXPECT_EQ(CreateMissingFolders(T + L"a/b/c.txt", false), 0);
    EXPECT_TRUE(fs::is_directory(d.path() / "a/b"));
    EXPECT_FALSE(fs::exists(d.path() / "a/b/c.txt"));
    // Backslashes separate folders just as slashes do, also in a path that mixes both.
    EXPECT_EQ(CreateMissingFolders(T + L"a\\x\\y\\", true), 0);
    EXPECT_TRUE(fs::is_directory(d.path() / "a/x/y"));
    EXPECT_EQ(CreateMissingFolders(T + L"a/b", true), 0) << "nothing missing";
    EXPECT_EQ(CreateMissingFolders(L"", true), 2);
    EXPECT_EQ(CreateMissingFolders(L"no-such-bare-name", true), 2);
    d.Write("a/file", "x");
    EXPECT_EQ(CreateMissingFolders(T + L"a/file/sub/", true), 1) << "a file is in the way";
}

TEST(FileSystemState, LeadingSlashIsTheRoot)
{
    KeepCwd keep;
    testsupport::TempDir d;
    fs::create_directory(d.path() / "cwd");
    // The current folder is an empty one made for this test. If the leading slash were dropped,
    // the folders would appear in it and the emptiness check at the end would fail.
    ASSERT_TRUE(SetCurrentFolder(d.wstr() + L"cwd"));
    const std::wstring abs = W(fs::canonical(d.path())) + L"/abs";
    EXPECT_EQ(CreateFoldersOfPath(abs + L"/p/q", true), 0);
    EXPECT_TRUE(fs::is_directory(abs + L"/p/q"));
    EXPECT_EQ(CreateMissingFolders(abs + L"/r/s/f.txt", false), 0);
    EXPECT_TRUE(fs::is_directory(abs + L"/r/s"));
    EXPECT_TRUE(fs::is_empty(d.path() / "cwd")) << "nothing was made under the current folder";
}

TEST(FileSystemState, CreateFoldersOfPath)
{
    KeepCwd keep;
    testsupport::TempDir d;
    fs::create_directory(d.path() / "a");
    const std::wstring T = d.wstr();
    EXPECT_EQ(CreateFoldersOfPath(T + L"a/f.txt", false), 0);
    EXPECT_TRUE(fs::is_empty(d.path() / "a"));
    EXPECT_EQ(CreateFoldersOfPath(T + L"a/b/c/f.txt", false), 0);
    EXPECT_TRUE(fs::is_directory(d.path() / "a/b/c"));
    EXPECT_FALSE(fs::exists(d.path() / "a/b/c/f.txt"));
    // With true the last part is created even without a trailing separator.
    EXPECT_EQ(CreateFoldersOfPath(T + L"a/b/c/d", true), 0);
    EXPECT_TRUE(fs::is_directory(d.path() / "a/b/c/d"));
    EXPECT_EQ(CreateFoldersOfPath(L"", true), 2);
    EXPECT_EQ(CreateFoldersOfPath(L"name", false), 2);
    // From here on paths are relative, so they start in the temporary folder, where "a" exists and
    // "missing" does not.
    ASSERT_TRUE(SetCurrentFolder(T));
    EXPECT_EQ(CreateFoldersOfPath(L"a/rel/x", true), 0) << "relative below an existing first folder";
    EXPECT_TRUE(fs::is_directory(d.path() / "a/rel/x"));
    EXPECT_EQ(CreateFoldersOfPath(L"missing/x/y", true), 1) << "the first component is never created";
    EXPECT_FALSE(fs::exists(d.path() / "missing"));
}

TEST(FileSystemState, DeleteAndRename)
{
    testsupport::TempDir d;
    const std::wstring T = d.wstr();
    d.Write("a", "A");
    d.Write("b", "B");
    fs::create_directory(d.path() / "dir");
    // Both delete functions are for files only; even an empty folder is refused and stays.
    EXPECT_FALSE(DeleteFilePath(T + L"dir"));
    EXPECT_FALSE(RemoveFile(T + L"dir"));
    EXPECT_TRUE(fs::is_directory(d.path() / "dir"));
    // A plain rename on POSIX silently replaces an existing target, so both files are read back to
    // show that neither changed.
    EXPECT_FALSE(RenameIfFree(T + L"a", T + L"b"));
    EXPECT_EQ(testsupport::ReadFileBytes(d.path() / "a"), "A");
    EXPECT_EQ(testsupport::ReadFileBytes(d.path() / "b"), "B") << "an existing name is never replaced";
    EXPECT_TRUE(RenameIfFree(T + L"a", T + L"c"));
    EXPECT_EQ(testsupport::ReadFileBytes(d.path() / "c"), "A");
    EXPECT_FALSE(fs::exists(d.path() / "a"));
    EXPECT_FALSE(RenameIfFree(T + L"dir", T + L"dir2")) << "folders are not moved";
    EXPECT_FALSE(RenameIfFree(T + L"missing", T + L"x"));
    EXPECT_TRUE(DeleteFilePath(T + L"b"));
    EXPECT_TRUE(RemoveFile(T + L"c"));
    EXPECT_FALSE(RemoveFile(T + L"c"));
}

TEST(FileSystemState, NoRecycleBin)
{
    testsupport::TempDir d;
    auto a = W(d.Write("a", "x")), b = W(d.Write("b", "x"));
    // With no recycle bin the calls fail instead of deleting for good, so a caller can still ask
    // the user.
    EXPECT_FALSE(RecyclePath(a));
    EXPECT_FALSE(RecyclePathSilently(a));
    std::vector<std::wstring> paths{a, b};
    EXPECT_FALSE(RecyclePaths(paths));
    EXPECT_EQ(paths.size(), 2u);
    EXPECT_TRUE(fs::exists(a) && fs::exists(b)) << "nothing deleted";
    std::vector<std::wstring> none;
    // An empty list leaves nothing to do and counts as success.
    EXPECT_TRUE(RecyclePathsSilently(none));
}

TEST(FileSystemRemove, RemovesContentAndFolder)
{
    testsupport::TempDir d;
    d.Write("t/r/a.txt", "a");
    d.Write("t/r/.hidden", "h");
    d.Write("t/r/Sub/deep/x", "x");
    auto ro = d.Write("t/r/ro.txt", "r");
    // A read-only file must not stop the removal of the tree.
    fs::permissions(ro, fs::perms::owner_read);
    const std::wstring F = d.wstr() + L"t/r/";
    std::wstring out = L"unchanged";
    ASSERT_TRUE(RemovePaths(false, d.wstr() + L"t/r", false, &out));
    // When only the content goes, the out path is the folder itself, with a trailing separator
    // although the argument had none. When the folder goes too, as further down, it is the parent.
    EXPECT_EQ(out, F);
    EXPECT_TRUE(fs::is_directory(d.path() / "t/r"));
    EXPECT_TRUE(fs::is_empty(d.path() / "t/r"));

    d.Write("t/r/b.txt", "b");
    ASSERT_TRUE(RemovePaths(true, F, true, &out));
    EXPECT_FALSE(fs::exists(d.path() / "t/r"));
    EXPECT_EQ(out, d.wstr() + L"t/");

    out = L"unchanged";
    // A folder that is already gone counts as removed, and the out path is not written. An empty
    // path, in contrast, fails and clears it.
    EXPECT_TRUE(RemovePaths(false, d.wstr() + L"t/missing", true, &out));
    EXPECT_EQ(out, L"unchanged");
    EXPECT_FALSE(RemovePaths(false, L"", true, &out));
    EXPECT_EQ(out, L"");
}

TEST(FileSystemRemove, GuardRefusesProtectedFolders)
{
    KeepCwd keep;
    // Not in the system's temporary folder, whose path may hold a folder "temp" (Windows' does),
    // below which the guard protects nothing.
    const testsupport::ScopedEnv base(testsupport::kTempFolderVariable, fs::current_path().string());
    // Must come after the environment variable is set, since that decides where the folder is
    // created.
    testsupport::TempDir d;
    const std::wstring T = d.wstr();
    d.Write("Apps/TN3/user/keep.txt", "k");
    std::wstring out;
    EXPECT_FALSE(RemovePaths(false, T + L"Apps/TN3/user", true, &out));
    EXPECT_EQ(out, T + L"Apps/TN3/user/");
    EXPECT_TRUE(fs::exists(d.path() / "Apps/TN3/user/keep.txt"));
    EXPECT_FALSE(RemovePaths(false, T + L"Apps/TN3", true, &out));
    EXPECT_EQ(out, T + L"Apps/TN3/");

    // Below a folder named "temp" the guard does not apply, so a folder "user" that was refused
    // above can be removed here.
    d.Write("Apps/TN3/temp/x/user/y.txt", "y");
    EXPECT_TRUE(RemovePaths(false, T + L"Apps/TN3/temp/x/user", true, &out));
    EXPECT_FALSE(fs::exists(d.path() / "Apps/TN3/temp/x/user"));

    // A tree that holds a protected folder stops there; what went before stays gone.
    d.Write("w/a.txt", "a");
    // Capitals show that the protected name is matched without regard to case.
    d.Write("w/USER/u.txt", "u");
    EXPECT_FALSE(RemovePaths(false, T + L"w", true, &out));
    // A stop inside the tree reports the protected folder that caused it, without a trailing
    // separator. A refusal of the path itself, as above, reports that path with one.
    EXPECT_EQ(out, T + L"w/USER");
    EXPECT_FALSE(fs::exists(d.path() / "w/a.txt"));
    EXPECT_TRUE(fs::exists(d.path() / "w/USER/u.txt"));

    fs::create_directory(d.path() / "ab");
    d.Write("ab/x", "x");
    // The length rule looks at the path as given, so a relative path is needed; the full path of
    // the temporary folder would be too long to trigger it.
    ASSERT_TRUE(SetCurrentFolder(T));
    EXPECT_FALSE(RemovePaths(false, L"ab", true, &out)) << "fewer than 4 characters";
    EXPECT_EQ(out, L"ab/");
    EXPECT_TRUE(fs::exists(d.path() / "ab/x"));
}

TEST(FileSystemRemove, FilePathRemovesOnlyThatFile)
{
    testsupport::TempDir d;
    auto f = d.Write("dir/f.txt", "f");
    d.Write("dir/sibling.txt", "s");
    std::wstring out;
    // The path names a file, so the file is removed even though the remove-folder flag is false.
    // The out path is then its folder.
    ASSERT_TRUE(RemovePaths(false, W(f), false, &out));
    EXPECT_FALSE(fs::exists(f));
    EXPECT_TRUE(fs::exists(d.path() / "dir/sibling.txt"));
    EXPECT_EQ(out, d.wstr() + L"dir/");
}

TEST(FileSystemRemove, NeverFollowsLinksOutOfTheTree)
{
    testsupport::TempDir d;
    d.Write("outside/keep.txt", "k");
    auto target = d.Write("outside/ro.txt", "r");
    // Changing permissions through a path follows links on POSIX. If the removal made linkfile
    // writable before deleting it, this target would lose its read-only state, which is checked
    // below.
    fs::permissions(target, fs::perms::owner_read);
    d.Write("tree/own.txt", "o");
    KEL_SKIP_WITHOUT_SYMLINKS(d.path());
    fs::create_directory_symlink(d.path() / "outside", d.path() / "tree/linkdir");
    fs::create_symlink(target, d.path() / "tree/linkfile");
    fs::create_directory(d.path() / "tree/sub");
    // A link one level down, because the entries of subfolders need the same care as those of the
    // top folder.
    fs::create_directory_symlink(d.path() / "outside", d.path() / "tree/sub/deeplink");
    std::wstring out;
    ASSERT_TRUE(RemovePaths(false, d.wstr() + L"tree", true, &out));
    EXPECT_FALSE(fs::exists(fs::symlink_status(d.path() / "tree")));
    EXPECT_TRUE(fs::exists(d.path() / "outside/keep.txt"));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none)
        << "the target of a link keeps its attributes";

    // A path that is itself a link: the link goes with the remove-folder flag, nothing behind it.
    fs::create_directory_symlink(d.path() / "outside", d.path() / "top");
    // Without the remove-folder flag only the content may go, and the content behind a link is not
    // the caller's to delete, so the call fails.
    EXPECT_FALSE(RemovePaths(false, d.wstr() + L"top", false, &out));
    EXPECT_TRUE(fs::exists(d.path() / "outside/keep.txt"));
    // With its trailing slash the system would resolve "top/" to the folder behind the link, so
    // the separator must be cut before the path is examined.
    ASSERT_TRUE(RemovePaths(false, d.wstr() + L"top/", true, &out));
    // symlink_status looks at the link itself; a plain exists would follow it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(d.path() / "top")));
    EXPECT_TRUE(fs::exists(d.path() / "outside/keep.txt"));
}

TEST(FileSystemRemove, CurrentFolderNeverMoves)
{
    KeepCwd keep;
    testsupport::TempDir d;
    d.Write("cur/x.txt", "x");
    ASSERT_TRUE(SetCurrentFolder(d.wstr() + L"cur"));
    std::wstring out;
#if defined(_WIN32)
    // Windows refuses to remove a process's current folder: the removal fails and the folder stays.
    EXPECT_FALSE(RemovePaths(false, GetCurrentFolder(), true, &out));
    EXPECT_TRUE(fs::exists(d.path() / "cur"));
    EXPECT_EQ(GetCurrentFolder(), d.wstr() + L"cur/");
#else
    ASSERT_TRUE(RemovePaths(false, GetCurrentFolder(), true, &out));
    EXPECT_FALSE(fs::exists(d.path() / "cur"));
    EXPECT_EQ(out, W(fs::canonical(d.path())) + L"/");
    struct stat st;
    ASSERT_EQ(::stat(".", &st), 0);
    // A link count of 0 marks a folder that has been removed but is still in use. Any existing
    // folder, such as the parent, would show a higher count.
    EXPECT_EQ(st.st_nlink, 0u) << "still in the removed folder, not moved to its parent";
#endif
}

TEST(FileSystemRemove, ReportsProgressAndStopsWhenAsked)
{
    testsupport::TempDir d;
    d.Write("t/a", "a");
    d.Write("t/b", "b");
    d.Write("t/s/c", "c");
    CountingProgress all;
    ASSERT_TRUE(RemovePathsWIP(all, false, d.wstr() + L"t", false));
    // One level is opened for each folder visited.
    EXPECT_EQ(all.levelsOpened, 2); // t and t/s
    EXPECT_EQ(all.levelsClosed, 2);
    EXPECT_TRUE(all.lastResult);

    d.Write("t/a", "a");
    d.Write("t/b", "b");
    CountingProgress stop;
    // The first step is allowed and the second refused, so "a" is deleted and "b" is still there.
    // The level is nevertheless closed, with a false result.
    stop.refuseAtStep = 2;
    EXPECT_FALSE(RemovePathsWIP(stop, false, d.wstr() + L"t", false));
    EXPECT_FALSE(fs::exists(d.path() / "t/a"));
    EXPECT_TRUE(fs::exists(d.path() / "t/b"));
    EXPECT_FALSE(stop.lastResult);

    CountingProgress killed;
    // The stop comes with the opening of the first level, so nothing is deleted, not even with the
    // remove-folder flag set.
    killed.killAtStart = true;
    EXPECT_FALSE(RemovePathsWIP(killed, false, d.wstr() + L"t", true));
    EXPECT_TRUE(fs::exists(d.path() / "t/b"));
}

TEST(FileSystemRemove, DeleteFilesByExtensionAndLike)
{
    testsupport::TempDir d;
    d.Write("A.TXT", "");
    d.Write("b.txt", "");
    d.Write("sub/c.Txt", "");
    d.Write("d.dat", "");
    // Matches without regard to case and goes into subfolders, as sub/c.Txt shows.
    EXPECT_TRUE(DeleteFilesByExtension(d.wstr(), L"*.txt"));
    EXPECT_FALSE(fs::exists(d.path() / "A.TXT"));
    EXPECT_FALSE(fs::exists(d.path() / "b.txt"));
    EXPECT_FALSE(fs::exists(d.path() / "sub/c.Txt"));
    EXPECT_TRUE(fs::exists(d.path() / "d.dat"));
    // Finding nothing to delete is a success.
    EXPECT_TRUE(DeleteFilesByExtension(d.wstr(), L"none"));

    for (const char* n : {"log.txt", "log1.txt", "log.txt.bak", "catalog.txt", "sub/log.txt"})
        d.Write(n, "");
    // Extra characters may follow both the stem and the extension, so the files that go are those
    // of a pattern like log*.txt*. The start of the name is fixed, which spares catalog.txt, and
    // subfolders are not entered.
    EXPECT_TRUE(DeleteFilesLike(d.wstr() + L"log.txt"));
    EXPECT_FALSE(fs::exists(d.path() / "log.txt"));
    EXPECT_FALSE(fs::exists(d.path() / "log1.txt"));
    EXPECT_FALSE(fs::exists(d.path() / "log.txt.bak"));
    EXPECT_TRUE(fs::exists(d.path() / "catalog.txt"));
    EXPECT_TRUE(fs::exists(d.path() / "sub/log.txt"));
}

TEST(FileSystemState, FreeNames)
{
    testsupport::TempDir d;
    const std::wstring T = d.wstr();
    d.Write("log.txt", "");
    std::wstring base = T + L"log";
    // The argument is both input and output: it goes in as a path without extension and comes back
    // as the full free path. log.txt is taken, so the number 1 is put before the extension.
    MakeFreeFileName(base, L"txt");
    EXPECT_EQ(base, T + L"log1.txt");
    fs::create_directory(d.path() / "dirname.txt");
    base = T + L"dirname";
    MakeFreeFileName(base, L"txt");
    EXPECT_EQ(base, T + L"dirname.txt") << "a folder of that name counts as free";
    // Only the file name of the second argument counts; its folder is replaced by the first
    // argument.
    EXPECT_EQ(GetFreeFileName(T, L"C:/elsewhere/log.txt"), T + L"log1.txt");
    fs::create_directory(d.path() / "run");
    fs::create_directory(d.path() / "run1");
    std::wstring folder = T + L"run";
    MakeFreeFolderName(folder);
    // "run" and "run1" are taken, so 2 is the first free number. Unlike for files, an existing
    // folder does block the name, and the result ends with a separator.
    EXPECT_EQ(folder, T + L"run2/");
}

// ---- listings -------------------------------------------------------------------------------

TEST(FileSystemListing, FilesAndSubfolders)
{
    testsupport::TempDir d;
    const std::wstring T = d.wstr();
    d.Write("b.dat", "");
    d.Write("a.txt", "");
    d.Write(".hidden", "");
    d.Write("noext", "");
    fs::create_directory(d.path() / "Sub");
    // The entry already present must survive, because listings append. Callers that reuse a vector
    // have to clear it.
    std::vector<std::wstring> files{L"kept"};
    ListFiles(T, files, L"*.*");
    EXPECT_EQ(files, (std::vector<std::wstring>{L"kept", L".hidden", L"a.txt", L"b.dat", L"noext"}));
    struct Case
    {
        const wchar_t* pattern;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"*", {L".hidden", L"a.txt", L"b.dat", L"noext"}},
        {L"*.TXT", {L"a.txt"}},
        {L"?.txt", {L"a.txt"}},
        {L"a?txt", {L"a.txt"}},
        {L"a??txt", {}},
        {L"noext.*", {L"noext"}},
        {L"*.", {L"noext"}},
        {L"zzz*", {}},
    };
    for (auto& c : cases)
    {
        std::vector<std::wstring> got;
        ListFiles(T, got, c.pattern);
        EXPECT_EQ(got, c.names) << c.pattern;
    }
    std::vector<std::wstring> subs;
    ListSubfolders(false, T, subs, L"*.*");
    EXPECT_EQ(subs, std::vector<std::wstring>{L"Sub"});
    // The first argument asks for lower-case names, so the same folder is appended a second time
    // as "sub".
    ListSubfolders(true, T, subs, L"S*");
    EXPECT_EQ(subs, (std::vector<std::wstring>{L"Sub", L"sub"}));
    files.clear();
    // An empty list of patterns means no filter, so all four files are returned.
    ListFilesForPatterns(T, files, {});
    EXPECT_EQ(files.size(), 4u);
    files.clear();
    ListFilesForPatterns(T, files, {L"*.txt", L"*.dat"});
    EXPECT_EQ(files, (std::vector<std::wstring>{L"a.txt", L"b.dat"}));
    subs.clear();
    ListSubfoldersForPatterns(false, T, subs, {L"x*", L"*"});
    EXPECT_EQ(subs, std::vector<std::wstring>{L"Sub"});
    files.clear();
    // A missing folder gives an empty listing; the function has no return value to tell it from an
    // empty folder.
    ListFiles(T + L"missing/", files, L"*.*");
    EXPECT_TRUE(files.empty());
}

TEST(FileSystemListing, FolderWithoutSeparatorSearchesItsParent)
{
    testsupport::TempDir d;
    d.Write("data/in.txt", "");
    d.Write("database.txt", "");
    d.Write("other.txt", "");
    std::vector<std::wstring> files, subs;
    // Whatever follows the last separator becomes the start of the pattern: the search is for
    // data*.* in the parent, which finds database.txt but not data/in.txt. A folder path therefore
    // needs its trailing separator.
    ListFiles(d.wstr() + L"data", files, L"*.*");
    EXPECT_EQ(files, std::vector<std::wstring>{L"database.txt"});
    ListSubfolders(false, d.wstr() + L"data", subs, L"*.*");
    EXPECT_EQ(subs, std::vector<std::wstring>{L"data"});
}

TEST(FileSystemListing, SortedSet)
{
    testsupport::TempDir d;
    for (const char* n : {"B.txt", "a.txt", "C.txt"})
        d.Write(n, "");
    std::set<std::wstring> names{L"B.txt"};
    ListFilesSorted(d.wstr(), names, L"*.txt");
    // The set orders by character code, so capitals come before small letters: B, C, a. The B.txt
    // already present is not doubled.
    EXPECT_EQ(std::vector<std::wstring>(names.begin(), names.end()),
              (std::vector<std::wstring>{L"B.txt", L"C.txt", L"a.txt"}));
}

TEST(FileSystemListing, FilesWithInfo)
{
    testsupport::TempDir d;
    auto p = d.Write("Big.BIN", std::string(1234, 'x'));
    // The time is 50829 seconds past midnight UTC, that is 14 hours, 7 minutes and 9 seconds, the
    // values checked below. tm_year counts from 1900, hence 124.
    ASSERT_TRUE(testsupport::SetLastWriteTime(p, 1709647629));
    fs::create_directory(d.path() / "sub");
    std::vector<SFileInfo> infos;
    ListFilesWithInfo(true, d.wstr(), infos, L"*.*");
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].name, L"big.bin");
    EXPECT_EQ(infos[0].size, 1234u);
    EXPECT_EQ(infos[0].lastWrite.tm_year, 124);
    EXPECT_EQ(infos[0].lastWrite.tm_hour, 14);
    ListFilesWithInfoForPatterns(false, d.wstr(), infos, {L"*.bin"});
    // The second listing appends, this time with the name as it is on disk, so the same file is
    // held twice in different case.
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[1].name, L"Big.BIN");

    SFileInfo one;
    ASSERT_TRUE(GetFileInfo(W(p), one));
    EXPECT_EQ(one.name, L"Big.BIN");
    EXPECT_EQ(one.size, 1234u);
    // Equality covers name, size and time, so the single query and the listing must fill the entry
    // alike.
    EXPECT_EQ(one, infos[1]);
    EXPECT_FALSE(GetFileInfo(d.wstr() + L"sub", one));
    EXPECT_FALSE(GetFileInfo(d.wstr() + L"missing", one));
    EXPECT_FALSE(GetFileInfo(L"Big.BIN", one)) << "no separator";

    std::tm t{};
    ASSERT_EQ(GetLastWriteTime(W(p), t), 0);
    EXPECT_EQ(t.tm_min, 7);
    EXPECT_EQ(t.tm_sec, 9);
    std::tm untouched{};
    untouched.tm_year = 77;
    // Failure is -1, and the caller's time structure is left as it was.
    EXPECT_EQ(GetLastWriteTime(d.wstr() + L"missing", untouched), -1);
    EXPECT_EQ(untouched.tm_year, 77);
    EXPECT_GT(GetFreeDiskSpace(d.wstr()), 0u);
    EXPECT_EQ(GetFreeDiskSpace(d.wstr() + L"missing"), 0u);
}

TEST(FileSystemListing, NamedPipeNeverHoldsTheCaller)
{
    testsupport::TempDir d;
    d.Write("a.txt", "a");
    const std::wstring pipe = testsupport::BlockingSpecialFile(d.path() / "pipe").wstring();
    ASSERT_FALSE(pipe.empty());
    const testsupport::Watchdog watchdog(10); // a regression would otherwise wait for a peer for good
    std::vector<SFileInfo> infos;
    ListFilesWithInfo(false, d.wstr(), infos, L"*.*");
    SFileInfo one;
    // The result is ignored because only the return matters: asking about a pipe must not open it
    // and wait.
    GetFileInfo(pipe, one);
    std::string text = "x";
    EXPECT_FALSE(LeggiFileAsText(pipe, text)) << "only a regular file is read";
    EXPECT_EQ(text, "");
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(LeggiFileAsBinary(pipe, bytes));
    // Opening a pipe for writing normally waits for a reader. The write must fail at once instead.
    EXPECT_FALSE(ScriviTextSuFile(pipe, std::string("x"))) << "nobody reads the pipe";
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos[0].name, L"a.txt");
}

TEST(FileSystemListing, FileInfoOrdering)
{
    SFileInfo a, b;
    a.name = L"a";
    b.name = L"b";
    EXPECT_TRUE(a < b);
    EXPECT_NE(a, b);
    // The length 3 keeps the NUL and the x in the string, so a plain wstring comparison would find
    // the names different.
    b.name = std::wstring(L"a\0x", 3);
    EXPECT_EQ(a, b) << "names compare up to their first NUL";
    b.name = L"a";
    // With equal names the size decides; below, with equal sizes, the last write time does.
    b.size = 1;
    EXPECT_TRUE(a < b);
    b.size = 0;
    b.lastWrite.tm_sec = 1;
    EXPECT_TRUE(a < b);
    EXPECT_NE(a, b);
}

TEST(FileSystemListing, ExtensionWalk)
{
    testsupport::TempDir d;
    d.Write("d/A.TXT", "12");
    d.Write("d/b.txt", "1");
    d.Write("d/data.txt", "");
    d.Write("d/sub/x.txt", "");
    d.Write("d/sub/y.dat", "");
    KEL_SKIP_WITHOUT_SYMLINKS(d.path());
    // The link leads back to the folder being walked, so following it would list the same files
    // again and again.
    fs::create_directory_symlink(d.path() / "d", d.path() / "d/sub/loop");
    const std::wstring D = d.wstr() + L"d/";
    // The mask is compared as an ending, with a leading '*' dropped: "a.txt" finds data.txt. With
    // lower false the case must match, so "*.TXT" finds A.TXT alone; with lower true case is
    // ignored and the whole path comes back lowered, folders included. Files of a folder come
    // before those of its subfolders.
    struct Case
    {
        bool lower;
        const wchar_t* mask;
        std::vector<std::wstring> paths;
    } cases[] = {
        {false, L"*.TXT", {D + L"A.TXT"}},
        {true,
         L"*.TXT",
         {Lowered(D) + L"a.txt", Lowered(D) + L"b.txt", Lowered(D) + L"data.txt", Lowered(D) + L"sub/x.txt"}},
        {false, L"txt", {D + L"b.txt", D + L"data.txt", D + L"sub/x.txt"}},
        {false, L".txt", {D + L"b.txt", D + L"data.txt", D + L"sub/x.txt"}},
        {false, L"a.txt", {D + L"data.txt"}},
        {false, L"*", {D + L"A.TXT", D + L"b.txt", D + L"data.txt", D + L"sub/x.txt", D + L"sub/y.dat"}},
        {false, L"", {D + L"A.TXT", D + L"b.txt", D + L"data.txt", D + L"sub/x.txt", D + L"sub/y.dat"}},
    };
    for (auto& c : cases)
    {
        std::vector<std::wstring> got;
        ListFilesByExtension(c.lower, D, got, c.mask);
        EXPECT_EQ(got, c.paths) << c.mask << " lower " << c.lower;
    }
    std::vector<std::wstring> both;
    ListFilesByExtensions(false, D, both, {L"dat", L"TXT"});
    // Results follow the order of the extensions given and not that of the folders, so the dat
    // file comes first.
    EXPECT_EQ(both, (std::vector<std::wstring>{D + L"sub/y.dat", D + L"A.TXT"}));
    std::vector<SFileInfo> infos;
    ListFilesWithInfoByExtension(true, D, infos, L"txt");
    ASSERT_EQ(infos.size(), 4u);
    // The name holds the full path here, while ListFilesWithInfo gives the bare file name. A walk
    // through subfolders needs it to tell equal names apart.
    EXPECT_EQ(infos[0].name, Lowered(D) + L"a.txt");
    EXPECT_EQ(infos[0].size, 2u);
    ListFilesWithInfoByExtensions(false, D, infos, {L"dat"});
    EXPECT_EQ(infos.back().name, D + L"sub/y.dat");
}

TEST(FileSystemFiles, FindFileNoCaseComparesTheNameWithoutCase)
{
    testsupport::TempDir d;
    d.Write("RUN.WLM", "w");
    d.Write("run.gpk", "g");
    std::filesystem::create_directories(d.path() / "DIR.WLM");
    const std::wstring base = d.wstr();
#ifdef _WIN32
    // The file system itself compares names without case, so a path in any case names the file
    // and comes back as given; one folder cannot hold two cases of a name, nor a '*' in one.
    d.Write("ab.plm", "s");
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"run.wlm", L"run.wlm"}, // found by its other case
        {L"RUN.WLM", L"RUN.WLM"}, // as given
        {L"RUN.GPK", L"RUN.GPK"}, // any case of the name
        {L"A*B.PLM", L""},        // pattern characters match no name
        {L"a?.plm", L""},         // nor does '?'
        {L"dir.wlm", L""},        // a folder is no file
        {L"run.wl", L""},
    };
#else
    // Adds a second case of run.gpk, which needs a file system that keeps the two names apart.
    d.Write("Run.Gpk", "G");
    d.Write("a*b.plm", "s");
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"run.wlm", L"RUN.WLM"}, // found by its other case
        {L"RUN.WLM", L"RUN.WLM"}, // as given
        {L"run.gpk", L"run.gpk"}, // the exact name before another case of it
        {L"RUN.GPK", L"Run.Gpk"}, // the first match in listing order
        {L"A*B.PLM", L"a*b.plm"}, // pattern characters are plain characters
        {L"ab.plm", L""},         // and match nothing else
        {L"dir.wlm", L""},        // a folder is no file
        {L"run.wl", L""},
    };
#endif
    // An empty second value means that no file should be found; otherwise the full path is
    // expected, with the name in the case given there.
    for (const auto& [asked, found] : cases)
        EXPECT_EQ(IFileSystem::FindFileNoCase(base + asked), found.empty() ? L"" : base + found)
            << std::string(asked.begin(), asked.end());
    EXPECT_EQ(IFileSystem::FindFileNoCase(base + L"missing/run.wlm"), L"");
}
