// The open road under hostile paths and machines: what is not a regular file, names that are not
// UTF-8 or are long, a relative temporary folder, a full disk. The host always gets an answer
// soon, and a text that names the path and the cause.
#include <chrono>
#include <future>

#include "export/tests/reader-fixture.h"

using namespace readertest;

namespace
{
std::string Refusal(const std::string& path, const std::string& cause) { return "Cannot open " + path + ": " + cause; }

} // namespace

TEST_F(ReaderTest, WhatIsNotARegularFileIsRefusedAtOnce)
{
    fs::create_directories(Folder() / "folder.tlz");
    fs::create_directories(Folder() / "folder.tlm");
    std::vector<std::string> names = {"folder.tlz", "folder.tlm"};
    // FIFOs and devices, or on Windows, which has no FIFOs, its device names.
    const testsupport::HeldFifo tlz(Folder() / "fifo.tlz");
    const testsupport::HeldFifo hlz(Folder() / "fifo.hlz");
    const testsupport::HeldFifo tlm(Folder() / "fifo.tlm");
    if (tlz.ok() && hlz.ok() && tlm.ok())
    {
        fs::create_symlink("/dev/zero", Folder() / "device.hlz");
        fs::create_symlink("/dev/zero", Folder() / "device.tlm");
        names.insert(names.end(), {"fifo.tlz", "fifo.hlz", "fifo.tlm", "device.hlz", "device.tlm"});
    }
    else
    {
        ASSERT_TRUE(testsupport::kNoFifos);
        names.insert(names.end(), {"CON.tlm", "NUL.tlz", "NUL.hlz"});
    }
    for (const std::string& name : names)
    {
        const std::string path = (Folder() / name).string();
        auto opened = std::async(std::launch::async, [&] { return open_file(path.c_str()); });
        if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        {
            ADD_FAILURE() << name << " holds the host";
            tlz.Release(); // lets the stuck call end
            hlz.Release();
            tlm.Release();
        }
        EXPECT_EQ(opened.get(), 0) << name;
        const bool folder = name.rfind("folder", 0) == 0;
        EXPECT_EQ(get_last_open_error(), Refusal(path, folder ? "is a folder" : "not a regular file")) << name;
    }
    EXPECT_TRUE(WorkFolders().empty());
    EXPECT_FALSE(fs::exists(Folder() / "fifo.tlm.tlm"));
    EXPECT_FALSE(fs::exists(Folder() / "folder.tlm/x")) << "nothing is written into the folder";
}

TEST_F(ReaderTest, FailedOpensNameThePathAndTheCause)
{
    const std::string packed = Compressed("good.tlz", samplesession::Build());
    const std::string bytes = testsupport::ReadFileBytes(packed);
    const std::string cut = Write("cut.tlz", testsupport::TlmBytes(bytes.begin(), bytes.begin() + bytes.size() / 2));
    const std::string junk = Write("junk.hlz", testsupport::TlmBytes(300, 0x55));
    KEL_SKIP_WITHOUT_SYMLINKS(Folder());
    fs::create_symlink(Folder() / "nowhere.tlz", Folder() / "dangling.tlz");
    const std::string dangling = (Folder() / "dangling.tlz").string();
    const std::string longName = (Folder() / (std::string(300, 'n') + ".tlm")).string();
    const std::string expansion = ": the compressed session cannot be expanded: ";
    struct Case
    {
        std::string path;
        std::string text;
    };
    const Case cases[] = {
        {cut, "Cannot open " + cut + expansion + "the stream ends before its end"},
        {junk, "Cannot open " + junk + expansion + "the data is not a zlib stream"},
        {dangling, Refusal(dangling, "not found")},
        {longName, Refusal(longName, "name too long")},
        {(Folder() / "absent.tlz").string(), Refusal((Folder() / "absent.tlz").string(), "not found")},
        {(Folder() / "absent.tlm").string(), Refusal((Folder() / "absent.tlm").string(), "not found")},
        // An empty file has a text of its own.
        {Write("empty.hlz", {}), "Zero length file"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(open_file(c.path.c_str()), 0) << c.path;
        EXPECT_EQ(get_last_open_error(), c.text);
    }
    EXPECT_FALSE(fs::exists(Folder() / "cut.tlm"));
    EXPECT_FALSE(fs::exists(Folder() / "junk.tlm"));
    EXPECT_TRUE(WorkFolders().empty());
}

TEST_F(ReaderTest, AFullDiskIsNamedWithTheWorkFolder)
{
    KEL_SKIP_WITHOUT_RESOURCE_LIMITS();
    samplesession::SOptions o;
    o.laps = 1;
    o.lapMs = 6000000; // 120,000 samples of the fastest channel: 1.4 MB of storage
    o.gpsHz = 0;
    const std::string path = Sample("long.tlm", o);
    // The session is written; from here on no file may grow past 1 MiB.
    EXPECT_EQ(OpenOnAFullDisk(path, Tmp().string() + "/long-"), 0)
        << "2: the open did not fail; 3: the text does not name the cause";
    EXPECT_TRUE(WorkFolders().empty());
}

TEST_F(ReaderTest, PathsReachTheSystemByteForByte)
{
    // A name with a byte that is not UTF-8 beside the name its replacement character would give.
    samplesession::SOptions one;
    one.laps = 1;
    const std::string latin = Sample("ff-\xff.tlm");
    Sample("ff-\xef\xbf\xbd.tlm", one);
    const int index = Open(latin);
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_EQ(get_laps_count(index), 3) << "its own file, not the other";
    const std::vector<std::string> folders = WorkFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].rfind("ff-\xff-", 0), 0u) << folders[0];

    // A Latin-1 compressed session expands beside itself under its own bytes.
    const std::string packed = Compressed("caf\xe9.tlz", samplesession::Build());
    const int iz = Open(packed);
    ASSERT_GT(iz, 0) << get_last_open_error();
    EXPECT_TRUE(fs::is_regular_file(Folder() / HostPath("caf\xe9.tlm")));
    EXPECT_EQ(close_file_n(latin.c_str()), index) << "the registry compares the host's bytes";
}

TEST_F(ReaderTest, ALongFileNameOpens)
{
    // 240 bytes of name: the longest stems the file system allows once the extension is added.
    const std::string stem = std::string(120, 'a') + std::string(60, 'b') + "\xc3\xa9" + std::string(58, 'c');
    const std::string path = Sample(stem + ".tlm");
    const int a = Open(path);
    ASSERT_GT(a, 0) << get_last_open_error();
    EXPECT_GT(get_channel_samples_count(a, 0), 0);
    const std::string other = Sample(std::string(120, 'a') + "z" + ".tlm");
    ASSERT_GT(Open(other), 0) << get_last_open_error();
    std::vector<std::string> folders = WorkFolders();
    ASSERT_EQ(folders.size(), 2u);
    for (const std::string& name : folders)
    {
        EXPECT_LE(name.size(), 255u - 5) << "room for a suffix";
        EXPECT_EQ(name.rfind(std::string(100, 'a'), 0), 0u) << "readable: " << name;
    }
    EXPECT_NE(folders[0].substr(0, 128), folders[1].substr(0, 128)) << "and told apart by their stems";
}

TEST_F(ReaderTest, ARelativeTemporaryFolderSurvivesAChangeOfFolder)
{
    const std::string path = Sample("rel.tlm");
    const fs::path before = fs::current_path();
    fs::current_path(Folder());
    SetTemporaryFolder("tmp");
    const int index = Open(path);
    fs::current_path("/");
    const int count = get_channel_samples_count(index, 0);
    const Series samples = ChannelSamples(index, 0);
    const int closed = close_file_i(index);
    fs::current_path(before);
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_GT(count, 0);
    EXPECT_EQ(samples.values.size(), static_cast<size_t>(count));
    EXPECT_EQ(closed, index);
    EXPECT_TRUE(WorkFolders().empty()) << "the close removes the work folder";
}
