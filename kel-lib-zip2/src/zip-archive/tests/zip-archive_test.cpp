/*
 * Builds small trees and archives in temporary folders, runs the zip and unzip functions on them,
 * and compares return codes, entry names and file bytes. Archives to extract come from the
 * functions themselves or from minizip directly, which stores names and checksums as given and so
 * can feed in odd ones. Entry names are read back through minizip, so the writer is not judged
 * only by its own reader. The fixture tests share no files, as gtest makes a new fixture for each.
 * The last tests make their own folders and check that a failed save leaves the earlier file as it
 * was.
 */
#include "kel-lib-zip2/src/zip-archive/zip-archive.h"

#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "platform/fs.h"
#include "tests/support/failed-save.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace fs = std::filesystem;

namespace
{
// An existing file is emptied first. The temporary stream is closed at the end of its statement,
// so the bytes are in the file before the next call opens it.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    // An ofstream creates the file but not the folders above it.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The entry names of an archive, read by minizip itself.
std::vector<std::string> EntryNames(const std::string& archive)
{
    // Names come in the order of the archive's directory, which is the order of adding; the tests
    // compare whole vectors and so check that order too.
    std::vector<std::string> names;
    // An archive that cannot be opened gives one marker name instead of an empty list, so a failed
    // comparison shows which of the two happened.
    unzFile z = unzOpen64(archive.c_str());
    if (z == nullptr)
        return {"<cannot open>"};
    // Any code but UNZ_OK ends the walk, the normal end of the list included.
    for (int code = unzGoToFirstFile(z); code == UNZ_OK; code = unzGoToNextFile(z))
    {
        char name[1024];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        names.push_back(name);
    }
    unzClose(z);
    return names;
}

// An archive made by minizip directly, with the names as given; `badCrc` stores a wrong CRC.
void MakeRawZip(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& entries,
                bool badCrc = false)
{
    // ASSERT_* returns from the function it stands in, hence the void return type; a failure here
    // leaves this helper, and the calling test goes on.
    zipFile z = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries)
    {
        zip_fileinfo info{};
        // Method 0 stores the bytes uncompressed. The raw flag, set only for badCrc, makes minizip
        // take the size and CRC from the closing call instead of computing them, and as the data
        // is stored, the raw bytes are already a valid entry body.
        ASSERT_EQ(zipOpenNewFileInZip4_64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, badCrc ? 1 : 0,
                                          -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0, 0),
                  ZIP_OK);
        zipWriteInFileInZip(z, bytes.data(), static_cast<unsigned>(bytes.size()));
        if (badCrc)
            zipCloseFileInZipRaw64(z, bytes.size(), 0x12345678);
        else
            zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

struct ZipArchive : ::testing::Test
{
    testsupport::TempDir dir;
    // The name is appended with no separator put in between, so dir.str() has to bring its own.
    std::string Path(const std::string& name) const { return dir.str() + name; }
    // Widens byte by byte, which is right for ASCII names only.
    std::wstring WPath(const std::string& name) const { return dir.wstr() + std::wstring(name.begin(), name.end()); }
};
} // namespace

// The base length is the number of leading characters cut from each path to make the entry name.
// Only files become entries: neither the empty folder nor the link appears in the expected names.
TEST_F(ZipArchive, FolderTreeNamesFollowTheBaseLength)
{
    const std::string root = Path("data/trk");
    WriteFile(root + "/a.tkk", "alpha");
    WriteFile(root + "/sub/b.tkk", std::string(100000, 'b'));
    fs::create_directories(root + "/empty");
    // A link to a folder above: listed, never walked.
    KEL_SKIP_WITHOUT_SYMLINKS(dir.path());
    // The link closes a loop: following it would lead from the temporary folder to data/trk/up and
    // back to the temporary folder, where the archive being written lies as well.
    fs::create_directory_symlink(dir.path(), root + "/up");
    const int length = static_cast<int>(root.size());
    const std::string folderPart = root.substr(0, root.size() - 3); // ".../data/"
    struct Case
    {
        // With the root's length the rest is "/a.tkk" and the leading slash goes too. Five more
        // would leave just "k" of it, yet the name is still "a.tkk": a base past the folder counts
        // as the folder's length. A base of 0 keeps the full path.
        int base;
        std::vector<std::string> names;
    } cases[] = {
        {0, {root + "/a.tkk", root + "/sub/b.tkk"}},
        {length, {"a.tkk", "sub/b.tkk"}},
        {length + 5, {"a.tkk", "sub/b.tkk"}},
        {static_cast<int>(folderPart.size()), {"trk/a.tkk", "trk/sub/b.tkk"}},
    };
    for (const auto& c : cases)
    {
        // Passed by reference and written back, so it is set again for each case.
        int mode = 0;
        const std::string archive = Path("tree.zip");
        // Mode 0 replaces the archive of the case before. The extraction below therefore reads the
        // last case's archive, the one whose names begin with "trk/"; keep that case last.
        ASSERT_EQ(ZipFolderToFile(archive.c_str(), mode, -1, (root + "/").c_str(), c.base, nullptr), 0) << c.base;
        EXPECT_EQ(EntryNames(archive), c.names) << "base length " << c.base;
    }
    // And back: the tree comes out whole below a new destination.
    const std::string out = Path("out");
    fs::create_directories(out);
    // The third argument 0 keeps the entries' folders (1 drops them), and the fourth, 1,
    // overwrites files that exist.
    ASSERT_EQ(ExtractZipToFolder(Path("tree.zip").c_str(), 0, 1, out.c_str(), nullptr), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(out + "/trk/a.tkk"), "alpha");
    EXPECT_EQ(testsupport::ReadFileBytes(out + "/trk/sub/b.tkk"), std::string(100000, 'b'));
    EXPECT_FALSE(fs::exists(out + "/trk/empty"));
}

// Mode 0 creates or replaces, 1 refuses an archive that exists, 2 appends to one, and the unknown
// 7 acts as 0. The mode written back tells what was done: 2 with no archive there becomes 0, as a
// new one was created.
TEST_F(ZipArchive, CreateModes)
{
    WriteFile(Path("f.txt"), "x");
    // `mode` is a copy that OpenZipWriter changes, so the pair returned carries the mode after
    // opening and the case table stays as it is.
    auto make = [&](const std::string& archive, int mode) {
        ZipWriter w = OpenZipWriter(archive.c_str(), mode);
        if (w.archive != nullptr)
        {
            EXPECT_EQ(ZipWriterAddFile(w, "f.txt", Path("f.txt").c_str(), 6, nullptr), 0);
        }
        // Noted before the writer is closed. Closing one that never opened gives kZipBadArchive.
        const bool opened = w.archive != nullptr;
        EXPECT_EQ(CloseZipWriter(w), opened ? 0 : kZipBadArchive);
        return std::make_pair(opened, mode);
    };
    struct Case
    {
        int mode;
        bool exists;
        bool opens;
        int modeOut;
        // Appending "f.txt" to an archive that already holds "f.txt" gives 2: the old entry is not
        // replaced. The refused mode 1 leaves the 1 entry that was there.
        size_t entries;
    } cases[] = {
        {0, true, true, 0, 1}, {0, false, true, 0, 1}, {1, true, false, 1, 1}, {1, false, true, 0, 1},
        {2, true, true, 2, 2}, {2, false, true, 0, 1}, {7, true, true, 0, 1},
    };
    for (const auto& c : cases)
    {
        const std::string archive = Path("modes.zip");
        // Without this, a case with `exists` false would find the archive of the case before.
        fs::remove(archive);
        if (c.exists)
            make(archive, 0);
        const auto [opened, modeOut] = make(archive, c.mode);
        EXPECT_EQ(opened, c.opens) << "mode " << c.mode << " exists " << c.exists;
        EXPECT_EQ(modeOut, c.modeOut) << "mode " << c.mode << " exists " << c.exists;
        EXPECT_EQ(EntryNames(archive).size(), c.entries) << "mode " << c.mode << " exists " << c.exists;
    }
}

// "tracks" is not there but "tracks.zip" is, and that one opens. With neither present, or with an
// empty name, the handle is null.
TEST_F(ZipArchive, OpensWithTheZipExtensionAdded)
{
    MakeRawZip(Path("tracks.zip"), {{"a", "1"}});
    UnzipHandle h = OpenZipArchive(Path("tracks").c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(CloseZipForReading(h), 0);
    EXPECT_EQ(OpenZipArchive(Path("none").c_str()), nullptr);
    EXPECT_EQ(OpenZipArchive(""), nullptr);
}

TEST_F(ZipArchive, ExtractionMakesFoldersKeepsFilesAndRestoresTimes)
{
    WriteFile(Path("src/c.txt"), "content");
    const int64_t when = 1700000000; // an even second: DOS times have 2-second steps
    // Set before the file is added, as the entry takes its time from the file and the extraction
    // is checked against it.
    ASSERT_TRUE(platform::fs::SetLastWriteTime(WPath("src/c.txt"), when));
    int mode = 0;
    ZipWriter w = OpenZipWriter(Path("t.zip"), mode);
    // The entry name is independent of the source path: src/c.txt is stored as a/b/c.txt. Level -1
    // is zlib's default.
    ASSERT_EQ(ZipWriterAddFile(w, std::string("a/b/c.txt"), Path("src/c.txt"), -1, nullptr), 0);
    ASSERT_EQ(CloseZipWriter(w), 0);
    MakeRawZip(Path("dir.zip"), {{"dir/", ""}});
    const std::wstring before = platform::fs::CurrentFolder();

    fs::create_directories(Path("out"));
    ASSERT_EQ(ExtractZipToFolder(Path("t.zip").c_str(), 0, 1, Path("out").c_str(), nullptr), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(Path("out/a/b/c.txt")), "content");
    platform::fs::FileStat st;
    ASSERT_EQ(platform::fs::Stat(WPath("out/a/b/c.txt"), st), platform::SysError::None);
    EXPECT_EQ(st.modificationTime, when);
    EXPECT_EQ(platform::fs::CurrentFolder(), before); // joined paths, the current folder untouched

    // Without folders the file lands in the destination itself; overwrite 0 keeps what is there.
    ASSERT_EQ(ExtractZipToFolder(Path("t.zip").c_str(), 1, 1, Path("out").c_str(), nullptr), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(Path("out/c.txt")), "content");
    WriteFile(Path("out/c.txt"), "mine");
    // Keeping the existing file counts as success: the result is 0, not an error.
    EXPECT_EQ(ExtractZipToFolder(Path("t.zip").c_str(), 1, 0, Path("out").c_str(), nullptr), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(Path("out/c.txt")), "mine");

    // A folder entry: made with folders, nothing without.
    fs::create_directories(Path("flat"));
    EXPECT_EQ(ExtractZipToFolder(Path("dir.zip").c_str(), 1, 1, Path("flat").c_str(), nullptr), 0);
    EXPECT_TRUE(fs::is_empty(Path("flat")));
    EXPECT_EQ(ExtractZipToFolder(Path("dir.zip").c_str(), 0, 1, Path("flat").c_str(), nullptr), 0);
    EXPECT_TRUE(fs::is_directory(Path("flat/dir")));

    // A named entry, found without regard to case; a password is refused.
    UnzipHandle h = OpenZipArchive(Path("t.zip"));
    ASSERT_NE(h, nullptr);
    fs::create_directories(Path("named"));
    // The argument after the folder is the drop-folders flag, so a/b/c.txt lands as named/c.txt.
    EXPECT_EQ(ExtractZipEntryToFolder(h, "A/B/C.TXT", Path("named").c_str(), 1, 1, nullptr), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(Path("named/c.txt")), "content");
    EXPECT_EQ(ExtractZipEntryToFolder(h, "nothing", Path("named").c_str(), 1, 1, nullptr), kZipEntryNotFound);
    // The entry is not encrypted; a password given at all is enough for the refusal.
    EXPECT_EQ(ExtractZipEntryToFolder(h, "a/b/c.txt", Path("named").c_str(), 1, 1, "pw"), kZipBadArgument);
    // The destination folder has to exist beforehand, unlike the folders inside the archive, which
    // are made on the way.
    EXPECT_EQ(ExtractZipEntryToFolder(h, "a/b/c.txt", Path("missing").c_str(), 1, 1, nullptr), kZipBadArgument);
    CloseZipForReading(h);
}

// Entries of sizes around the pieces the archive is read and extracted in, stored and deflated,
// several in one archive so that each is reached by seeking past the data of the one before.
TEST_F(ZipArchive, EntriesOfEverySizeAroundTheBuffersRoundTrip)
{
    // One below, at and one above 64 KiB and 256 KiB, then a size that is a multiple of neither:
    // 700001 is 2 * 262144 + 175713, or 10 * 65536 + 44641.
    const size_t sizes[] = {0, 1, 65535, 65536, 65537, 262143, 262144, 262145, 700001};
    // The fixed seed gives the same bytes on every run, and the state carries on from entry to
    // entry, so their random parts differ. The top byte is used because the low bits of such a
    // generator repeat after short periods.
    uint32_t state = 7;
    std::vector<std::pair<std::string, std::string>> entries;
    for (const size_t size : sizes)
    {
        std::string bytes(size, '\0');
        // Half random, half repeated: incompressible stretches and long matches for deflate.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i % 2048 < 1024 ? (state = state * 1103515245u + 12345u) >> 24 : i % 7);
        entries.emplace_back("e" + std::to_string(size) + ".bin", bytes);
        // The same bytes go to a file, so one list serves as the expected content of both
        // archives: the stored one made from memory and the deflated one made from this tree.
        WriteFile(Path("tree/" + entries.back().first), bytes);
    }
    MakeRawZip(Path("stored.zip"), entries);
    int mode = 0;
    ASSERT_EQ(
        ZipFolderToFile(Path("deflated.zip"), mode, -1, Path("tree"), static_cast<int>(Path("tree").size()), nullptr),
        0);
    for (const char* archive : {"stored.zip", "deflated.zip"})
    {
        const std::string out = Path(std::string("out-") + archive);
        fs::create_directories(out);
        ASSERT_EQ(ExtractZipToFolder(Path(archive).c_str(), 1, 1, out.c_str(), nullptr), 0) << archive;
        // Compared with == inside EXPECT_TRUE, as EXPECT_EQ would print up to 700001 binary bytes
        // on a mismatch.
        for (const auto& [name, bytes] : entries)
            EXPECT_TRUE(testsupport::ReadFileBytes(out + "/" + name) == bytes) << archive << ' ' << name;
    }
}

TEST_F(ZipArchive, HostileNamesStayInsideTheDestination)
{
    fs::create_directories(Path("box/dest"));
    struct Case
    {
        // A name is judged by where it leads, not by whether it holds "..": a/../../evil.txt ends
        // one level above the destination and is refused, while ./a/../y.txt comes back to y.txt
        // and is written. A backslash separates folders like a slash, and a drive prefix is
        // refused with or without a slash after it.
        std::string name;
        int code;
        std::string written; // relative to box/dest, when the entry is allowed
    } cases[] = {
        {"../evil.txt", kZipBadArgument, ""},  {"a/../../evil.txt", kZipBadArgument, ""},
        {"..\\evil.txt", kZipBadArgument, ""}, {Path("box/abs.txt"), kZipBadArgument, ""},
        {"C:/evil.txt", kZipBadArgument, ""},  {"C:evil.txt", kZipBadArgument, ""},
        {"sub\\x.txt", 0, "sub/x.txt"},        {"./a/../y.txt", 0, "y.txt"},
    };
    for (const auto& c : cases)
    {
        // minizip writes the name unchanged, so the extraction meets it exactly as listed.
        MakeRawZip(Path("bad.zip"), {{c.name, "payload"}});
        EXPECT_EQ(ExtractZipToFolder(Path("bad.zip").c_str(), 0, 1, Path("box/dest").c_str(), nullptr), c.code)
            << c.name;
        if (!c.written.empty())
        {
            EXPECT_EQ(testsupport::ReadFileBytes(Path("box/dest/" + c.written)), "payload") << c.name;
        }
    }
    // The places the refused names point to: ../evil.txt and a/../../evil.txt, seen from box/dest,
    // are both box/evil.txt.
    EXPECT_FALSE(fs::exists(Path("box/evil.txt")));
    EXPECT_FALSE(fs::exists(Path("evil.txt")));
    EXPECT_FALSE(fs::exists(Path("box/abs.txt")));

    // A refused entry makes the batch fail, and a top-level ".." cleans nothing above.
    WriteFile(Path("box/keep.txt"), "keep");
    MakeRawZip(Path("dots.zip"), {{"../keep.txt", "x"}});
    // The last argument asks for the archive's top-level items to be removed from the destination
    // first. Here that item is "..", and box/dest/.. is box itself, with keep.txt in it.
    EXPECT_FALSE(UnzipToFolder(nullptr, WPath("dots.zip"), WPath("box/dest/"), true));
    EXPECT_EQ(testsupport::ReadFileBytes(Path("box/keep.txt")), "keep");
}

TEST_F(ZipArchive, CleanRemovesTopLevelItemsAndCrcErrorsFail)
{
    WriteFile(Path("dest/x/old.txt"), "old");
    WriteFile(Path("dest/other.txt"), "other");
    MakeRawZip(Path("x.zip"), {{"x/new.txt", "new"}});
    // The archive's only top-level item is x, so dest/x goes with old.txt in it, although the
    // archive has no such entry; other.txt is under no listed item and stays.
    EXPECT_TRUE(UnzipToFolder(nullptr, WPath("x.zip"), WPath("dest/"), true));
    EXPECT_FALSE(fs::exists(Path("dest/x/old.txt")));
    EXPECT_EQ(testsupport::ReadFileBytes(Path("dest/x/new.txt")), "new");
    EXPECT_EQ(testsupport::ReadFileBytes(Path("dest/other.txt")), "other");

    MakeRawZip(Path("crc.zip"), {{"c.txt", "data"}}, true);
    // The same damaged archive gives the exact code here and plain false from the functions below,
    // with no names listed.
    EXPECT_EQ(ExtractZipToFolder(Path("crc.zip").c_str(), 0, 1, Path("dest").c_str(), nullptr), kZipCrcError);
    EXPECT_FALSE(UnzipToFolderFlat(nullptr, WPath("crc.zip"), WPath("dest2"), false));
    std::vector<std::wstring> names;
    EXPECT_FALSE(UnzipAndListNames(WPath("crc.zip"), WPath("dest3"), names));
    EXPECT_TRUE(names.empty());
}

// Repeated top-level names count once: x/1 and x/2 give a single x. The count asked for fixes the
// size of the result: 4 pads the three names with an empty one, 2 stops after y.
TEST_F(ZipArchive, TopLevelNames)
{
    MakeRawZip(Path("n.zip"), {{"x/1", "1"}, {"x/2", "2"}, {"y", "3"}, {"z/w", "4"}});
    std::vector<std::string> names;
    EXPECT_EQ(ListZipTopLevelNames(Path("n.zip").c_str(), 4, names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "z", ""}));
    // `names` still holds the four from before; the expected two show that the list is replaced,
    // not added to.
    EXPECT_EQ(ListZipTopLevelNames(Path("n.zip").c_str(), 2, names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(ListZipTopLevelNames(Path("missing.zip").c_str(), 2, names), kZipBadArchive);
    EXPECT_EQ(ListZipTopLevelNames("", 2, names), kZipBadArgument);
}

TEST_F(ZipArchive, ListsNewNamesAndLongNamesSurvive)
{
    // Five folders of 60 letters, each with its slash, and 8 more characters make 5 * 61 + 8 = 313
    // bytes, while each single part stays within the 255 bytes common file systems allow.
    std::string longName; // past the 260 bytes of a fixed buffer
    for (int i = 0; i < 5; ++i)
        longName += std::string(60, static_cast<char>('d' + i)) + "/";
    longName += "long.tkk";
    MakeRawZip(Path("l.zip"), {{"a.tkk", "1"}, {"a.txt", "2"}, {"b.txt", "3"}, {longName, "4"}});
    std::set<std::wstring> stems{L"b"};
    std::vector<std::wstring> names;
    EXPECT_TRUE(UnzipAndListNewNames(WPath("l.zip"), WPath("out/"), L"tkk", stems, names));
    const std::wstring wideLong(longName.begin(), longName.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.tkk", wideLong}));
    EXPECT_EQ(testsupport::ReadFileBytes(Path("out/a.txt")), "2"); // extracted though not listed
    EXPECT_EQ(testsupport::ReadFileBytes(Path("out/" + longName)), "4");
    // `stems` is both input and output: b was there, a and long are added. A stem is the last part
    // of the path without its extension, while the listed name keeps its folders.
    EXPECT_EQ(stems, (std::set<std::wstring>{L"a", L"b", L"long"}));
}

TEST_F(ZipArchive, BatchNaming)
{
    WriteFile(Path("data/trk_01.tkk"), "1");
    WriteFile(Path("data/x.tkk"), "2");
    const std::wstring d = WPath("data/");
    const std::wstring back = WPath("data") + L"\\"; // a '\' before the names
    // The name starts after the last backslash and then loses the prefix: trk_01.tkk becomes
    // 01.tkk, and x.tkk, which lacks the prefix, stays whole.
    ASSERT_TRUE(ZipFileListWithoutPrefix(nullptr, {back + L"trk_01.tkk", back + L"x.tkk"}, WPath("p.zip"), L"trk_"));
    // With '/' only, the whole path is the name.
    ASSERT_TRUE(ZipFileListWithoutPrefix(nullptr, {d + L"x.tkk"}, WPath("s.zip"), L"trk_"));
    EXPECT_EQ(EntryNames(Path("s.zip")), (std::vector<std::string>{Path("data/x.tkk")}));
    EXPECT_EQ(EntryNames(Path("p.zip")), (std::vector<std::string>{"01.tkk", "x.tkk"}));

    // Here a slash does end the folder part, and the trk_ prefix is kept.
    ASSERT_TRUE(ZipFileListByName(nullptr, {d + L"trk_01.tkk", d + L"x.tkk"}, WPath("n.zip")));
    EXPECT_EQ(EntryNames(Path("n.zip")), (std::vector<std::string>{"trk_01.tkk", "x.tkk"}));

    // One missing file: false, the others stored, the missing one an empty entry.
    EXPECT_FALSE(ZipFoldersAndFiles(nullptr, {}, {d + L"x.tkk", d + L"gone.tkk"}, 0, WPath("m.zip")));
    EXPECT_EQ(EntryNames(Path("m.zip")), (std::vector<std::string>{"x.tkk", "gone.tkk"}));

    // With nothing to store this function fails and leaves no archive, while ZipFileListByName
    // succeeds with an empty one.
    EXPECT_FALSE(ZipFileList(nullptr, {}, {}, WPath("none.zip")));
    EXPECT_FALSE(fs::exists(Path("none.zip")));
    ASSERT_TRUE(ZipFileListByName(nullptr, {}, WPath("empty.zip")));
    EXPECT_EQ(fs::file_size(Path("empty.zip")), 22u); // the end record alone

    ASSERT_TRUE(ZipFolderWithProgress(nullptr, d, WPath("f.zip")));
    EXPECT_EQ(EntryNames(Path("f.zip")), (std::vector<std::string>{"trk_01.tkk", "x.tkk"}));

    // Cancelled before the call, so both directions have to notice it and report false.
    CNullGestInfoWIP killed;
    killed.Kill();
    EXPECT_FALSE(ZipFolderWithProgress(&killed, d, WPath("k.zip")));
    EXPECT_FALSE(UnzipToFolder(&killed, WPath("f.zip"), WPath("k"), false));
}

// Checks the encryption against the unzip program, since the functions here refuse to extract with
// a password. One entry is deflated at level 9 and one written at level 0, so both kinds of data
// are decrypted.
TEST_F(ZipArchive, PasswordArchiveOpensWithAnotherReader)
{
    if (std::system("unzip -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unzip is not installed";
    const std::string text(50000, 'q');
    WriteFile(Path("src/secret.txt"), text + "end");
    WriteFile(Path("src/stored.txt"), "stored bytes");
    int mode = 0;
    ZipWriter w = OpenZipWriter(Path("p.zip").c_str(), mode);
    ASSERT_EQ(ZipWriterAddFile(w, "secret.txt", Path("src/secret.txt").c_str(), 9, "s3cret"), 0);
    ASSERT_EQ(ZipWriterAddFile(w, "stored.txt", Path("src/stored.txt").c_str(), 0, "s3cret"), 0);
    ASSERT_EQ(CloseZipWriter(w), 0);
    const std::string out = Path("u");
    // The single quotes keep each path one word for the shell; unzip makes the -d folder itself.
    const std::string cmd = "unzip -q -P s3cret '" + Path("p.zip") + "' -d '" + out + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(out + "/secret.txt"), text + "end");
    EXPECT_EQ(testsupport::ReadFileBytes(out + "/stored.txt"), "stored bytes");
    const std::string wrong = "unzip -q -P wrong '" + Path("p.zip") + "' -d '" + Path("w") + "' >/dev/null 2>&1";
    EXPECT_NE(std::system(wrong.c_str()), 0);
    fs::create_directories(Path("x"));
    EXPECT_EQ(ExtractZipToFolder(Path("p.zip").c_str(), 0, 1, Path("x").c_str(), "s3cret"), kZipBadArgument);
}

// The limit is 2^32 - 1, not 2^32: the ZIP format reserves that value in its 32-bit size fields to
// say that the real size is in the zip64 record. A missing file counts as not large.
TEST_F(ZipArchive, LargeFileThreshold)
{
    struct Case
    {
        uintmax_t size;
        int large;
    } cases[] = {{4294967295u, 1}, {4294967294u, 0}, {0, 0}};
    for (const auto& c : cases)
    {
        const std::string path = Path("sparse");
        // resize_file works only on a file that exists.
        WriteFile(path, "");
        fs::resize_file(path, c.size); // sparse: no space is used
        EXPECT_EQ(IsLargeFile(path.c_str()), c.large) << c.size;
        fs::remove(path);
    }
    EXPECT_EQ(IsLargeFile(Path("missing").c_str()), 0);
}

// Writes and reads back 4 GiB: only when asked for.
TEST_F(ZipArchive, Zip64EntryWhenAsked)
{
    if (std::getenv("KEL_ZIP64_TEST") == nullptr)
        GTEST_SKIP() << "set KEL_ZIP64_TEST=1 to write a 4 GiB entry";
    const std::string path = Path("big");
    WriteFile(path, "");
    // The smallest size IsLargeFile reports as large. The file reads as zeros, so even the fast
    // level 1 leaves an archive far smaller than the entry.
    fs::resize_file(path, 4294967295u);
    int mode = 0;
    ZipWriter w = OpenZipWriter(Path("big.zip").c_str(), mode);
    ASSERT_EQ(ZipWriterAddFile(w, "big", path.c_str(), 1, nullptr), 0);
    ASSERT_EQ(CloseZipWriter(w), 0);
    fs::remove(path);
    fs::create_directories(Path("out"));
    ASSERT_EQ(ExtractZipToFolder(Path("big.zip").c_str(), 0, 1, Path("out").c_str(), nullptr), 0);
    EXPECT_EQ(fs::file_size(Path("out/big")), 4294967295u);
}

namespace
{
// Converts through the platform's own path decoding, so it is not bound to ASCII as the fixture's
// WPath is.
std::wstring Wide(const std::string& path) { return platform::fs::FromSystemPath(path); }

// Runs each writer under each fault, in a new folder with a good file already at the target.
// FailedSaveKeeps gives an empty string when all is as expected, so any other text is the failure
// message.
TEST(ZipSaves, AFailedWriteLeavesTheOldArchiveOrFileWhole)
{
    using testsupport::SaveFault;
    testsupport::TempDir sources;
    testsupport::OpenToEveryone(sources.path());
    const std::string source = sources.Write("data.txt", std::string(3000, 'd')).string();
    // Made before any fault is set, as the extraction case needs a good archive to read from.
    const std::string packed = (sources.path() / "packed.zip").string();
    ASSERT_TRUE(ZipFileListByName(nullptr, {Wide(source)}, Wide(packed)));
    const struct
    {
        const char* writer;
        const char* file; // what the writer replaces or appends to
        // True only when the save succeeded as a whole; the fault check relies on this answer.
        std::function<bool(const fs::path&)> save;
    } writers[] = {
        {"batch", "kept.zip",
         [&](const fs::path& p) { return ZipFileListByName(nullptr, {Wide(source)}, p.wstring()); }},
        {"append", "kept.zip",
         [&](const fs::path& p) {
             // Mode 2 adds to the good kept.zip, so the entries at stake are the ones already in
             // it.
             int mode = 2;
             return ZipFolderToFile(p.string().c_str(), mode, -1, sources.path().string().c_str(), 0, nullptr) == 0;
         }},
        {"writer", "kept.zip",
         [&](const fs::path& p) {
             int mode = 0;
             ZipWriter w = OpenZipWriter(p.string().c_str(), mode);
             const bool added =
                 w.archive != nullptr && ZipWriterAddFile(w, "data.txt", source.c_str(), -1, nullptr) == 0;
             // The close stands first so that it runs even when adding failed; with the operands
             // swapped, && would skip it and leave the writer open.
             return CloseZipWriter(w) == 0 && added;
         }},
        {"extraction", "data.txt",
         [&](const fs::path& p) {
             // The entry in packed.zip is named data.txt, the same as the file already in the
             // folder, so the extraction has to replace exactly that file. The size check rejects
             // a short one reported as success.
             return ExtractZipToFolder(packed.c_str(), 0, 1, p.parent_path().string().c_str(), nullptr) == 0 &&
                    testsupport::ReadFileBytes(p).size() == 3000;
         }},
    };
    testsupport::ForEachSaveFault([&](SaveFault fault, const char* under) {
        for (const auto& w : writers)
        {
            testsupport::TempDir d;
            testsupport::OpenToEveryone(d.path());
            const fs::path kept = d.path() / w.file;
            // A good archive of its own for the zip writers, a file the entry would replace else.
            if (std::string(w.file) == "kept.zip")
                ASSERT_TRUE(ZipFileListByName(nullptr, {Wide(source)}, kept.wstring()));
            else
                WriteFile(kept, "the user's good file");
            EXPECT_EQ(testsupport::FailedSaveKeeps(fault, kept, [&] { return w.save(kept); }), "")
                << w.writer << " " << under;
        }
    });
}

// One more than the folder's length cuts the slash as well, so the entries are the bare a.txt and
// b.txt.
TEST(ZipSaves, AnAppendKeepsTheOldEntriesAndLeavesNothingBeside)
{
    testsupport::TempDir d;
    WriteFile(d.path() / "tree/a.txt", "a");
    WriteFile(d.path() / "more/b.txt", "b");
    const std::string archive = (d.path() / "x.zip").string();
    int mode = 0;
    ASSERT_EQ(ZipFolderToFile(archive.c_str(), mode, -1, (d.path() / "tree").string().c_str(),
                              static_cast<int>((d.path() / "tree").string().size()) + 1, nullptr),
              0);
    mode = 2;
    ASSERT_EQ(ZipFolderToFile(archive.c_str(), mode, -1, (d.path() / "more").string().c_str(),
                              static_cast<int>((d.path() / "more").string().size()) + 1, nullptr),
              0);
    // Stays 2 because the archive was there to append to; a newly created one would give 0.
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(EntryNames(archive), (std::vector<std::string>{"a.txt", "b.txt"}));
    size_t entries = 0;
    // Counts the top level only. A working copy left beside the archive would make it 4.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(d.path()))
        ++entries;
    EXPECT_EQ(entries, 3u) << "tree, more and the archive";
}
} // namespace
