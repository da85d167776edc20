// Opening and closing through the shared library: the registry, the result codes, the work
// folder of each open and the expansion of compressed sessions.
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "export/tests/reader-fixture.h"

using namespace readertest;

TEST_F(ReaderTest, OpenAnswersFromTheRegistryAndCountsIndexes)
{
    const std::string path = Sample("run.tlm");
    const int a = Open(path);
    ASSERT_GT(a, 0) << get_last_open_error();
    EXPECT_EQ(Open(path), a) << "the same path is answered from the registry";
    EXPECT_EQ(WorkFolders().size(), 1u) << "and not parsed again";

    // Another spelling of the same file is another open.
    const std::string other = Folder().string() + "//run.tlm";
    const int b = Open(other);
    EXPECT_EQ(b, a + 1);

    // An unsupported extension consumes an index.
    EXPECT_EQ(open_file((Folder() / "run.tlm.bak").string().c_str()), -6);
    EXPECT_EQ(open_file((Folder() / "run.txt").string().c_str()), -6);
    EXPECT_EQ(open_file("abc"), -6);
    const std::string upper = Sample("RUN2.TLM");
    EXPECT_EQ(Open(upper), b + 4) << "extensions compare without case";
    EXPECT_EQ(Open(Sample("run3.hlm")), b + 5);

    EXPECT_EQ(close_file_i(a), a);
    EXPECT_EQ(close_file_i(a), -1);
    EXPECT_EQ(close_file_n(other.c_str()), b);
    EXPECT_EQ(close_file_n(other.c_str()), -2);
    EXPECT_EQ(close_file_i(12345), -1);
}

TEST_F(ReaderTest, FailedParseSetsTheErrorTextAndLeavesNothing)
{
    const std::string empty = Write("empty.tlm", {});
    const int before = Open(Sample("good.tlm"));
    ASSERT_GT(before, 0);
    const size_t foldersBefore = WorkFolders().size();
    EXPECT_EQ(open_file(empty.c_str()), 0);
    EXPECT_STREQ(get_last_open_error(), "Zero length file");
    EXPECT_EQ(close_file_i(before + 1), -1) << "the failed open is not in the registry";
    EXPECT_EQ(get_channels_count(before + 1), -1);
    EXPECT_EQ(WorkFolders().size(), foldersBefore) << "its work folder is removed";

    // Every open empties the text first, also one answered from the registry.
    EXPECT_EQ(open_file(empty.c_str()), 0);
    EXPECT_EQ(Open(Folder().string() + "/good.tlm"), before);
    EXPECT_STREQ(get_last_open_error(), "");

    EXPECT_EQ(open_file(Write("blank.tlm", testsupport::TlmBytes(64, ' ')).c_str()), 0);
    EXPECT_STREQ(get_last_open_error(), "No tags found");
}

// A session that cannot be had names its path and the cause, whatever its format; only a file
// that is there and empty is left to the format's own text.
TEST_F(ReaderTest, ASessionThatCannotBeHadNamesThePathAndTheCause)
{
#if defined(_WIN32)
    const std::string unreadable = "busy"; // held by another handle without sharing
#else
    const std::string unreadable = "permission denied";
#endif
    struct Case
    {
        std::string name;
        std::string text; // after "Cannot open <path>: ", or whole when it starts with '='
    };
    std::vector<Case> cases;
    for (const char* ext : {".tlm", ".hlz", ".plm"})
    {
        const std::string e = ext;
        fs::create_directories(Folder() / ("folder" + e));
        Write("empty" + e, {});
        Write("locked" + e, testsupport::TlmBytes(100, 'x'));
        cases.push_back({"missing" + e, "not found"});
        cases.push_back({"folder" + e, "is a folder"});
        cases.push_back({"empty" + e, e == ".plm" ? "=File has an unknown version." : "=Zero length file"});
        cases.push_back({"locked" + e, unreadable});
    }
    for (const Case& c : cases)
    {
        const std::string path = (Folder() / c.name).string();
        std::optional<testsupport::UnreadableFile> lock;
        if (c.name.rfind("locked", 0) == 0)
        {
            if (testsupport::RunningAsRoot())
                continue; // permissions do not bind the super-user
            lock.emplace(HostPath(path));
            ASSERT_TRUE(lock->ok()) << c.name;
        }
        const std::string expected = c.text[0] == '=' ? c.text.substr(1) : "Cannot open " + path + ": " + c.text;
        EXPECT_EQ(open_file(path.c_str()), 0) << c.name;
        EXPECT_EQ(get_last_open_error(), expected) << c.name;
    }
    EXPECT_TRUE(WorkFolders().empty());
}

// The host's path is narrow text of the system (UTF-8 here, the active code page on Windows); the
// texts the host gets back are UTF-8 in either case.
TEST_F(ReaderTest, PathIsTextOfTheSystemsCodePage)
{
    const std::string name = WStringToAnsi(L"caf\u00E9.tlm");
    ASSERT_NE(name, "") << "the system's code page has no e acute";
    const std::string path = Folder().string() + "/" + name;
    const testsupport::TlmBytes bytes = samplesession::Build(samplesession::SOptions());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const int index = Open(path);
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_EQ(close_file_n(path.c_str()), index);

    const std::string folder = Folder().string() + "/" + WStringToAnsi(L"d\u00E9j\u00E0.tlm");
    ASSERT_TRUE(platform::fs::MakeFolder(AnsiToWString(folder)));
    EXPECT_EQ(open_file(folder.c_str()), 0);
    EXPECT_EQ(get_last_open_error(), "Cannot open " + AnsiToUtf8(folder) + ": is a folder");
    EXPECT_NE(std::string(get_last_open_error()).find("d\xC3\xA9j\xC3\xA0.tlm"), std::string::npos);
}

TEST_F(ReaderTest, RefusalsWithoutAParser)
{
    // A ".plm" path has its parser: a file that is none fails with the reader's text, and
    // nothing is left in the temporary folder.
    EXPECT_EQ(open_file(Write("old.plm", testsupport::TlmBytes(100, 1)).c_str()), 0);
    EXPECT_EQ(open_file(Write("old.PLM", testsupport::TlmBytes(100, 1)).c_str()), 0);
    EXPECT_STREQ(get_last_open_error(), "File has an unknown version.");
    EXPECT_TRUE(WorkFolders().empty());

    // Null pointers from the host.
    EXPECT_EQ(open_file(nullptr), KELMATLAB_E_ARGUMENT);
    EXPECT_EQ(close_file_n(nullptr), KELMATLAB_E_ARGUMENT);
}

TEST_F(ReaderTest, EveryOpenHasAWorkFolderOfItsOwn)
{
    // Two sessions of one stem in different folders, opened within the same second.
    const std::string a = Sample("a/lap.tlm");
    const std::string b = Sample("b/lap.tlm");
    const int ia = Open(a);
    const int ib = Open(b);
    ASSERT_GT(ia, 0);
    ASSERT_GT(ib, 0);
    std::vector<std::string> folders = WorkFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].rfind("lap-", 0), 0u) << folders[0];
    EXPECT_EQ(folders[0].size(), std::string("lap-20230314_100530").size()) << folders[0];
    if (folders[1].size() == folders[0].size() + 2)
    {
        EXPECT_EQ(folders[1], folders[0] + "-2") << "the same second gets a suffix";
    }
    EXPECT_FALSE(fs::is_empty(Tmp() / folders[0])) << "the backing files live there";

    // Both read their own data.
    EXPECT_EQ(get_channel_samples_count(ia, 0), get_channel_samples_count(ib, 0));
    ASSERT_EQ(close_file_i(ia), ia);
    EXPECT_EQ(WorkFolders().size(), 1u) << "closing removes the folder";
    EXPECT_GT(get_channel_samples_count(ib, 0), 0) << "the other open keeps its files";
    ASSERT_EQ(close_file_i(ib), ib);
    EXPECT_TRUE(WorkFolders().empty());
}

// On one processor the backing files are written in place rather than behind the parse: the
// host reads the same samples either way.
TEST_F(ReaderTest, OneProcessorReadsWhatTwoDo)
{
    samplesession::SOptions o;
    o.laps = 1;
    o.lapMs = 600000; // 12,000 samples of the fastest channel: many pieces of its backing file
    const std::string path = Sample("one.tlm", o);
    std::vector<Series> both;
    {
        const int index = open_file(path.c_str());
        ASSERT_GT(index, 0) << get_last_open_error();
        for (int ch = 0; ch < get_channels_count(index); ++ch)
            both.push_back(ChannelSamples(index, ch));
        // Closed, so that the next open parses the file again rather than answering from the
        // registry.
        ASSERT_EQ(close_file_i(index), index);
    }
    ASSERT_FALSE(both.empty());
    int one = 0;
    {
        const testsupport::NarrowedProcessors narrowed(1);
        ASSERT_TRUE(narrowed.ok());
        one = Open(path);
    }
    ASSERT_GT(one, 0) << get_last_open_error();
    ASSERT_EQ(get_channels_count(one), static_cast<int>(both.size()));
    for (int ch = 0; ch < get_channels_count(one); ++ch)
    {
        const Series& a = both[static_cast<size_t>(ch)];
        const Series b = ChannelSamples(one, ch);
        EXPECT_FALSE(a.times.empty()) << ch;
        EXPECT_EQ(a.times, b.times) << ch;
        EXPECT_EQ(a.values, b.values) << ch;
    }
}

TEST_F(ReaderTest, OnlyTheWorkFolderIsMadeInTheTemporaryFolder)
{
    const std::string path = Sample("run.tlm");
    Write("plain-file", testsupport::TlmBytes(3, 'x'));
    struct Case
    {
        std::string tmpdir;
        const char* cause;
    };
    const std::string base = Folder().string();
    const Case cases[] = {
        {base + "/gone/", "not found"},
        {base + "/gone/deeper/still/", "not found"},
        {base + "/plain-file", "not a folder"},
        {base + "/plain-file/", "not a folder"},
        {base + "/plain-file/below/", "not found"},
    };
    for (const Case& c : cases)
    {
        SetTemporaryFolder(c.tmpdir);
        const int index = open_file(path.c_str());
        const std::string text = get_last_open_error();
        // The folder as the system names it ('\\' on Windows).
        const std::string named =
            fs::path(c.tmpdir.back() == '/' ? c.tmpdir : c.tmpdir + "/").make_preferred().string();
        EXPECT_EQ(index, 0) << c.tmpdir;
        EXPECT_EQ(text, "Cannot create the work folder in " + named + ": " + c.cause) << c.tmpdir;
    }
    SetTemporaryFolder(Tmp().string() + "/");
    EXPECT_FALSE(fs::exists(Folder() / "gone")) << "a missing temporary folder is not made";
    EXPECT_EQ(fs::file_size(Folder() / "plain-file"), 3u);

    // With a temporary folder there, the open makes its work folder, and the close takes it.
    const int index = Open(path);
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_EQ(WorkFolders().size(), 1u);
    EXPECT_EQ(close_file_i(index), index);
    EXPECT_TRUE(WorkFolders().empty());
}

// Run by the test below in a process of its own: opens the session KEL_LEFT_OPEN names and ends
// the process with it open (exit runs the library's clean-up).
TEST(ReaderChild, LeavesASessionOpenAtExit)
{
    const char* path = std::getenv("KEL_LEFT_OPEN");
    if (path == nullptr)
        GTEST_SKIP() << "a child of FilesStillOpenAtExitAreClosed";
    const int index = open_file(path);
    std::exit(index > 0 && !fs::is_empty(fs::temp_directory_path()) ? 0 : 3);
}

TEST_F(ReaderTest, FilesStillOpenAtExitAreClosed)
{
    const std::string path = Sample("left-open.tlm");
    EXPECT_EQ(
        testsupport::RunProgram(testsupport::ThisProgram(), {"--gtest_filter=ReaderChild.LeavesASessionOpenAtExit"},
                                {{"KEL_LEFT_OPEN", path}, {testsupport::kTempFolderVariable, Tmp().string() + "/"}}),
        0);
    EXPECT_TRUE(WorkFolders().empty()) << "the work folder and its backing files are gone";
}

TEST_F(ReaderTest, CompressedSessionExpandsBesideItself)
{
    samplesession::SOptions o;
    const testsupport::TlmBytes bytes = samplesession::Build(o);
    const std::string plain = Write("plain/run.tlm", bytes);
    const std::string packed = Compressed("Run 1.TLZ", bytes);
    const int ip = Open(plain);
    const int iz = Open(packed);
    ASSERT_GT(iz, 0) << get_last_open_error();
    const fs::path expanded = Folder() / "Run 1.tlm";
    ASSERT_TRUE(fs::exists(expanded));
    EXPECT_EQ(testsupport::ReadFileBytes(expanded.string()), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(get_channels_count(iz), get_channels_count(ip));
    EXPECT_EQ(ChannelSamples(iz, 0).values, ChannelSamples(ip, 0).values);
    close_file_i(iz);
    EXPECT_TRUE(fs::exists(expanded)) << "the expanded file beside the session stays";

    // ".hlz" expands into ".tlm" as well.
    const std::string hlz = Compressed("other.hlz", bytes);
    ASSERT_GT(Open(hlz), 0);
    EXPECT_TRUE(fs::exists(Folder() / "other.tlm"));
    EXPECT_FALSE(fs::exists(Folder() / "other.hlm"));
}

TEST_F(ReaderTest, CompressedSessionNeverReplacesAFile)
{
    // "<stem>.tlm" exists and is another session: it is kept, and the compressed one is read.
    samplesession::SOptions small;
    small.laps = 1;
    const std::string keep = Write("session.tlm", samplesession::Build(small));
    const std::string keptBytes = testsupport::ReadFileBytes(keep);
    const std::string packed = Compressed("session.tlz", samplesession::Build());
    const int iz = Open(packed);
    ASSERT_GT(iz, 0) << get_last_open_error();
    EXPECT_EQ(testsupport::ReadFileBytes(keep), keptBytes);
    EXPECT_EQ(get_laps_count(iz), 3) << "the data is the compressed session's";
    const std::vector<std::string> folders = WorkFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(fs::exists(Tmp() / folders[0] / "session.tlm")) << "expanded in the work folder";
    close_file_i(iz);
    EXPECT_TRUE(WorkFolders().empty());
    EXPECT_EQ(testsupport::ReadFileBytes(keep), keptBytes);

    // A damaged stream fails the open and leaves nothing behind.
    std::string broken = testsupport::ReadFileBytes(packed);
    broken.resize(broken.size() / 2);
    const std::string cut = Write("cut.tlz", testsupport::TlmBytes(broken.begin(), broken.end()));
    EXPECT_EQ(open_file(cut.c_str()), 0);
    EXPECT_FALSE(fs::exists(Folder() / "cut.tlm"));
    EXPECT_TRUE(WorkFolders().empty());
    EXPECT_EQ(open_file(Write("junk.tlz", testsupport::TlmBytes(300, 0x55)).c_str()), 0);
    EXPECT_EQ(open_file((Folder() / "absent.tlz").string().c_str()), 0);
}

TEST_F(ReaderTest, CompressedSessionInAFolderThatCannotBeWritten)
{
    if (testsupport::RunningAsRoot())
        GTEST_SKIP() << "permissions do not bind the super-user";
#if defined(_WIN32)
    GTEST_SKIP() << "the read-only attribute of a Windows folder does not stop files being made in it";
#endif
    const std::string packed = Compressed("ro/run.tlz", samplesession::Build());
    fs::permissions(Folder() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    const int index = Open(packed);
    fs::permissions(Folder() / "ro", fs::perms::owner_all);
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_FALSE(fs::exists(Folder() / "ro" / "run.tlm"));
    EXPECT_EQ(get_laps_count(index), 3) << "expanded into the work folder";
}

// A session that memory cannot be reserved for (the address space is nearly used up) fails saying
// so, as a TLM or a PLM session, not as an empty file; the same limit lets a small session open.
TEST_F(ReaderTest, ASessionWithoutMemoryToBeReadInSaysSo)
{
#if defined(KEL_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under a limit of the address space";
#endif
    KEL_SKIP_WITHOUT_RESOURCE_LIMITS();
    constexpr uint64_t kRoom = uint64_t{16} << 20;
    std::vector<std::pair<std::string, std::string>> cases;
    for (const char* name : {"big.tlm", "big.plm"})
    {
        // Zeros without blocks on disk: nothing of it is read before the memory is refused.
        const std::string path = Write(name, {});
        fs::resize_file(path, 2 * kRoom);
        cases.emplace_back(path, std::string(name) == "big.plm" ? "0 Error opening file. " : "0 ");
        cases.back().second += "Cannot reserve memory for reading " + path + ": out of memory";
    }
    cases.emplace_back(Sample("small.tlm"), "opened");
    for (const auto& [path, expected] : cases)
    {
        const std::string answer = InChild([&] {
            if (!SetSoftLimit(Limit::kAddressSpace, AddressSpaceInUse() + kRoom))
                return std::string("no limit");
            const int index = open_file(path.c_str());
            if (index <= 0)
                return std::to_string(index) + " " + get_last_open_error();
            return std::string(close_file_i(index) == index ? "opened" : "not closed");
        });
        EXPECT_EQ(answer, expected) << path;
    }
    EXPECT_TRUE(WorkFolders().empty());
}

TEST_F(ReaderTest, BuildInformation)
{
    const std::string date = get_library_date();
    const std::string time = get_library_time();
    EXPECT_EQ(date.size(), 11u) << date; // "Mmm dd yyyy"
    EXPECT_EQ(time.size(), 8u) << time;  // "hh:mm:ss"
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
}
