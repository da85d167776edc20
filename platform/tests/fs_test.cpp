/*
 * Exercises the pfs file-system layer on real files: path encoding, patterns, listing, moving,
 * replacing, copying, open-file reads and writes, and the cause given for a failure. A typical
 * test makes its own TempDir, acts on it through pfs, then checks the outcome by another route,
 * such as std::filesystem, d.Read or a native call. The refusals count as much as the successes:
 * after a false answer the tests look for old contents kept and for no stray file left behind.
 * Some tests set something beyond their folder, such as an alarm or the simulated full disk, and
 * it has to be undone before the next test. Where links or a second file system are not to be had,
 * the checks that need them are skipped.
 */
#include "platform/fs.h"

#include "tests/support/failed-save.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"
#include "tests/support/unprivileged.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
// The layer has a function of this name.
#undef CopyFile
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pfs = platform::fs;
namespace sfs = std::filesystem;

namespace
{
#if defined(_WIN32)
// A handle of the test's own on a file, sharing nothing with other openers while it lives.
class HeldOpen
{
public:
    // OPEN_EXISTING means the file must be there already. A failed open does not throw, so a test
    // asks ok() before it relies on the file being held.
    explicit HeldOpen(const sfs::path& path)
        : h_(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~HeldOpen()
    {
        // CreateFileW reports failure with INVALID_HANDLE_VALUE, which is not null, so a null
        // check would not do here.
        if (h_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(h_);
    }
    // A copy would close the same handle a second time.
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

// Last write and last access of a file, in 100-ns units since 1601.
bool FileTimes(const sfs::path& path, uint64_t& written, uint64_t& accessed)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    // The system gives each time as two 32-bit halves. The high half is widened to 64 bits before
    // the shift, because shifting a 32-bit value by 32 is undefined.
    written = (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    accessed = (uint64_t{data.ftLastAccessTime.dwHighDateTime} << 32) | data.ftLastAccessTime.dwLowDateTime;
    return true;
}
#endif
// A symbolic link to a file or a folder; false where the system refuses it.
bool MakeLink(const sfs::path& target, const sfs::path& link, bool folder = false)
{
#if defined(_WIN32)
    // The C++ library has no links on Windows; without developer mode they need a privilege.
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    // Wine says it made the link and makes none.
    return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) != 0 &&
           ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    (void)folder;
    // A POSIX link does not record whether its target is a folder, so the flag matters only on
    // Windows. The error_code form turns a refusal into false instead of an exception.
    std::error_code ec;
    sfs::create_symlink(target, link, ec);
    return !ec;
#endif
}
// The skip message of the listing test; tests that only leave out their link cases refer to it by
// name.
constexpr const char* kNoLinks = "the system makes no symbolic link here (wine does not make them; Windows needs "
                                 "developer mode)";
} // namespace

TEST(PlatformFs, SystemPathEncoding)
{
    EXPECT_EQ(pfs::ToSystemPath(L"a\\b/c"), "a/b/c");
    // The three characters take two, three and four bytes in UTF-8. Where wchar_t has 16 bits the
    // last one arrives as a surrogate pair, which must be joined into the one sequence F0 9F 98 80
    // and not encoded as two halves.
    EXPECT_EQ(pfs::ToSystemPath(L"\u00E9\u20AC\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(pfs::FromSystemPath("\xC3\xA9/x"), L"\u00E9/x");
    // Bytes that are not UTF-8 survive the round trip.
    for (std::string raw : {std::string("a\xFF"
                                        "b"),
                            std::string("\xC3"), std::string("\xED\xA0\x80"), std::string("\xE0\x80\x80")})
    {
        // The raw names are a byte that UTF-8 never uses (FF), a lead byte with nothing after it
        // (C3), an encoded surrogate (ED A0 80) and an overlong zero (E0 80 80). A decoder that
        // put a replacement character there would lose the name, and the file could not be opened
        // again. The first literal is split because the letter b would otherwise be read as part
        // of the hex escape.
        std::wstring w = pfs::FromSystemPath(raw);
        EXPECT_EQ(pfs::ToSystemPath(w), raw);
    }
}

TEST(PlatformFs, Patterns)
{
    // The table fixes the less obvious rules. "*.*", "data*.*" and "log.*" also match names
    // without a dot, so "data" and "log" pass, while "*." matches only a name without an
    // extension. ASCII letters match without regard to case, but the last row shows that a capital
    // A with umlaut does not match the small one.
    struct Case
    {
        const wchar_t* pattern;
        const wchar_t* name;
        bool match;
    } cases[] = {
        {L"*.*", L"noext", true},        {L"*", L".hidden", true},        {L"*.txt", L"A.TXT", true},
        {L"*.txt", L"a.txt.bak", false}, {L"?.t?t", L"a.txt", true},      {L"a*b*c", L"aXbYc", true},
        {L"a*b*c", L"aXbY", false},      {L"data*.*", L"data", true},     {L"data*.*", L"database.txt", true},
        {L"data*.*", L"dat", false},     {L"*.", L"noext", true},         {L"*.", L"a.b", false},
        {L"log.*", L"log", true},        {L"\u00C4*", L"\u00E4x", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(pfs::MatchesPattern(c.pattern, c.name), c.match) << c.pattern << L" ~ " << c.name;
}

TEST(PlatformFs, ListingOrderAndLinks)
{
    testsupport::TempDir d;
    for (const char* n : {"b", "B2", "a", "A1"})
        d.Write(n, "x");
    sfs::create_directory(d.path() / "dir");
    const bool linked = MakeLink(d.path() / "dir", d.path() / "link", true);
    std::vector<pfs::FolderEntry> e;
    // A folder that does not exist and a path without a pattern are both refused. d.wstr() ends
    // with a separator, so names and patterns are appended to it directly, and alone it has an
    // empty last part.
    EXPECT_FALSE(pfs::ListFolder(d.wstr() + L"missing/*", e));
    EXPECT_FALSE(pfs::ListFolder(d.wstr(), e)) << "no pattern";
    ASSERT_TRUE(pfs::ListFolder(d.wstr() + L"*", e));
    // Joining the names, with a slash after each folder, lets one comparison check the order and
    // the kind of the entries together.
    std::wstring names;
    for (auto& x : e)
        names += x.name + (x.isFolder ? L"/ " : L" ");
    // Case is ignored in the order: comparing character codes would give A1 B2 a b. Without a link
    // only this part can be checked, so the test ends here as skipped.
    if (!linked)
    {
        EXPECT_EQ(names, L"a A1 b B2 dir/ ");
        GTEST_SKIP() << kNoLinks;
    }
    EXPECT_EQ(names, L"a A1 b B2 dir/ link/ ");
    // By default a link to a folder is listed as a folder, and isLink is what still tells it from
    // a real one.
    EXPECT_TRUE(e.back().isLink);
    e.clear();
    // With true as the last argument links are not followed, neither as entries of the listing nor
    // as the folder to be listed. A caller that walks a tree this way does not leave it through a
    // link.
    ASSERT_TRUE(pfs::ListFolder(d.wstr() + L"l*", e, true));
    ASSERT_EQ(e.size(), 1u);
    EXPECT_FALSE(e[0].isFolder) << "without following, a link is no folder";
    e.clear();
    EXPECT_FALSE(pfs::ListFolder(d.wstr() + L"link/*", e, true)) << "a linked folder is not read";
    EXPECT_TRUE(pfs::ListFolder(d.wstr() + L"link/*", e, false));
}

TEST(PlatformFs, MoveNeverReplaces)
{
    testsupport::TempDir d;
    auto a = d.Write("a", "A"), b = d.Write("b", "B");
    // A refusal must leave both sides alone: the source is looked for at once, and the target's
    // contents are read back at the end.
    EXPECT_FALSE(pfs::MoveNoReplace(a.wstring(), b.wstring()));
    EXPECT_TRUE(sfs::exists(a));
    EXPECT_TRUE(pfs::MoveNoReplace(a.wstring(), (d.path() / "c").wstring()));
    EXPECT_FALSE(sfs::exists(a));
    std::ifstream in(d.path() / "b");
    std::string s;
    in >> s;
    EXPECT_EQ(s, "B");
}

// A rename only: a file or folder gets its new name on its own file system, never over an
// existing one, and where only a copy would do (another file system) nothing moves.
TEST(PlatformFs, RenameNeverReplacesNorCopies)
{
    testsupport::TempDir d;
    auto a = d.Write("a", "A"), b = d.Write("b", "B");
    sfs::create_directory(d.path() / "dir");
    d.Write("dir/in", "I");
    EXPECT_FALSE(pfs::RenameNoReplace(a.wstring(), b.wstring()));
    // Read together, the two contents show that neither file was lost, overwritten or swapped.
    EXPECT_EQ(d.Read("a") + d.Read("b"), "AB");
    EXPECT_FALSE(pfs::RenameNoReplace((d.path() / "none").wstring(), (d.path() / "c").wstring()));
    EXPECT_TRUE(pfs::RenameNoReplace(a.wstring(), (d.path() / "c").wstring()));
    EXPECT_EQ(d.Read("c"), "A");
    EXPECT_FALSE(sfs::exists(a));
    // The folder is given with its trailing separator and the new name without one; both spellings
    // must work, and the contents go along with the folder.
    EXPECT_TRUE(pfs::RenameNoReplace(d.wstr() + L"dir/", d.wstr() + L"moved"));
    EXPECT_EQ(d.Read("moved/in"), "I");
#if defined(_WIN32)
    GTEST_SKIP() << "no second volume at hand here";
#else
    std::error_code ec;
    const sfs::path shm = "/dev/shm";
    struct stat here, there;
    // A rename works only within one file system, and different st_dev values show that two paths
    // lie on different ones. If /dev/shm is missing or on the same device, the refusal below could
    // not be provoked.
    if (::stat(shm.c_str(), &there) != 0 || ::stat(d.path().c_str(), &here) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    // The folder is shared by the whole machine, so the process id keeps runs at the same time
    // from meeting on one name.
    const sfs::path far = shm / ("kel-rename-" + std::to_string(::getpid()));
    EXPECT_FALSE(pfs::RenameNoReplace(b.wstring(), pfs::FromSystemPath(far.string())));
    EXPECT_TRUE(sfs::exists(b));
    EXPECT_FALSE(sfs::exists(far, ec)) << "nothing copied";
    // The same pair of paths succeeds here, which shows that the rename above was refused for
    // crossing file systems and not for a bad path.
    EXPECT_TRUE(pfs::MoveNoReplace(b.wstring(), pfs::FromSystemPath(far.string()))) << "a move may copy";
    EXPECT_FALSE(sfs::exists(b));
    // The file lies outside the TempDir and has to be removed by hand.
    sfs::remove(far, ec);
#endif
}

TEST(PlatformFs, AFailedReplacementLeavesTheOldFileAndSaysWhy)
{
    using testsupport::SaveFault;
    // Each row pairs a way for a save to fail with the words its error text must contain. The same
    // fault has another cause on Windows, where the layer reports a full disk.
    const struct
    {
        SaveFault fault;
        const wchar_t* cause; // what the failure text says besides the path
    } cases[] = {
#if defined(_WIN32)
        {SaveFault::kFileSizeLimit, L"no space left on device"}, // the layer's full disk
#else
        {SaveFault::kFileSizeLimit, L"file size limit reached"},
#endif
        {SaveFault::kReadOnlyFolder, L"permission denied"}
    };
    for (const auto& c : cases)
    {
        if (testsupport::NoSaveFault(c.fault))
            continue;
        testsupport::TempDir d;
        testsupport::OpenToEveryone(d.path());
        const sfs::path file = d.Write("kept.txt", "the user's good file");
        // The new contents are all 'n', a letter the old text does not have, so no part of them
        // could pass for the old file.
        const std::string contents(4096, 'n');
        // The callback tries the save and answers whether it went through; the string that comes
        // back describes what went wrong and is empty when the old file was kept and the save
        // failed as it should.
        const std::string problems = testsupport::FailedSaveKeeps(c.fault, file, [&] {
            std::wstring why;
            // The path is passed in its narrow form here, unlike the wide paths of most other
            // calls. The text in why is looked at only after a failure.
            if (pfs::ReplaceFileContents(file.string(), contents.data(), contents.size(), &why))
                return true;
            // The text names the folder (or the file in it) and the cause; a wrong one counts as
            // a save that went through.
            return why.find(d.path().filename().wstring()) == std::wstring::npos ||
                   why.find(c.cause) == std::wstring::npos;
        });
        EXPECT_EQ(problems, "") << c.cause << " (a wrong text shows as a save that answered true)";
    }
}

TEST(PlatformFs, OnlyAFileIsReplaced)
{
    testsupport::TempDir d;
    const sfs::path special = testsupport::BlockingSpecialFile(d.path() / "pipe");
    ASSERT_FALSE(special.empty());
    EXPECT_FALSE(pfs::ReplaceFileContents(special.string(), "x", 1));
#if !defined(_WIN32)
    // A replacement by rename would have left a regular file under this name, even without opening
    // the pipe.
    EXPECT_TRUE(sfs::is_fifo(special));
#endif
    std::wstring why;
    // The folder must be refused with a text that says why, and it must still be a folder
    // afterwards.
    EXPECT_FALSE(pfs::ReplaceFileContents(d.path().string(), "x", 1, &why)) << "a folder";
    EXPECT_NE(why.find(L"not a regular file"), std::wstring::npos) << why;
    EXPECT_TRUE(sfs::is_directory(d.path()));
    // An empty text empties the file, through the same replacement.
    const sfs::path file = d.Write("f", "old");
    EXPECT_TRUE(pfs::ReplaceFileContents(file.string(), "", 0));
    EXPECT_EQ(sfs::file_size(file), 0u);
    // New contents go through a second file, so a leftover of either a refused or a completed
    // replacement would show up in this listing.
    for (const auto& entry : sfs::directory_iterator(d.path()))
        EXPECT_TRUE(entry.path() == file || entry.path() == special) << entry.path() << " left beside";
}

TEST(PlatformFs, AReadOnlyFileIsNotReplaced)
{
    // The user made the file read-only: it is kept, on every system (a rename would replace it
    // on POSIX, and Windows refuses it).
    testsupport::TempDir d;
    const sfs::path file = d.Write("kept.txt", "the user's file");
    ASSERT_TRUE(pfs::SetAttributes(file.wstring(), pfs::kAttrReadOnly));
    std::wstring why;
    EXPECT_FALSE(pfs::ReplaceFileContents(file.string(), "new", 3, &why));
    EXPECT_NE(why.find(L"kept.txt"), std::wstring::npos) << why;
    EXPECT_NE(why.find(L"read-only"), std::wstring::npos) << why;
    // The step-by-step interface refuses already at Begin, before new contents are written
    // anywhere, and gives the cause as a code instead of a text.
    pfs::FileReplacement replacement;
    EXPECT_FALSE(replacement.Begin(file.wstring()));
    EXPECT_EQ(replacement.Cause(), platform::SysError::AccessDenied);
    // The false permits replacing an existing file, as the CopyFile test shows, yet the read-only
    // attribute still wins.
    EXPECT_FALSE(pfs::CopyFile(d.Write("other.txt", "other").wstring(), file.wstring(), false));
    // DeleteFile on Windows refuses a read-only file, so the attribute has to be off before the
    // folder can be emptied.
    ASSERT_TRUE(pfs::SetAttributes(file.wstring(), 0));
    EXPECT_EQ(d.Read("kept.txt"), "the user's file");
    // The two entries are kept.txt and other.txt, the source of the refused copy; a third would be
    // a leftover.
    EXPECT_EQ(std::distance(sfs::directory_iterator(d.path()), sfs::directory_iterator()), 2) << "nothing beside";
}

TEST(PlatformFs, CopyFile)
{
    testsupport::TempDir d;
    // With 300000 bytes against one, the size of b alone tells whose contents it has.
    auto a = d.Write("a", std::string(300000, 'a')), b = d.Write("b", "B");
    // The last argument says whether an existing target makes the copy fail: true refuses and
    // leaves b at one byte, false replaces it.
    EXPECT_FALSE(pfs::CopyFile(a.wstring(), b.wstring(), true));
    EXPECT_EQ(sfs::file_size(b), 1u);
    EXPECT_TRUE(pfs::CopyFile(a.wstring(), b.wstring(), false));
    EXPECT_EQ(sfs::file_size(b), 300000u);
    // An implementation that truncates the target before reading would empty the source here, so
    // the size is checked again after the call.
    EXPECT_TRUE(pfs::CopyFile(a.wstring(), a.wstring(), false)) << "onto itself";
    EXPECT_EQ(sfs::file_size(a), 300000u);
    EXPECT_FALSE(pfs::CopyFile(d.wstr(), (d.path() / "c").wstring(), true)) << "folders are not copied";
    EXPECT_FALSE(sfs::exists(d.path() / "c"));
}

TEST(PlatformFs, ReadWriteInPlaceAndLastWriteTime)
{
    testsupport::TempDir d;
    const auto p = d.Write("f", "abcdef");
    pfs::File f;
    // ReadWrite needs an existing regular file: a missing name stays missing, and a folder is
    // refused.
    EXPECT_FALSE(f.Open(d.wstr() + L"missing", pfs::File::Mode::ReadWrite)) << "never created";
    EXPECT_FALSE(f.Open(d.wstr(), pfs::File::Mode::ReadWrite)) << "a folder";
    ASSERT_TRUE(f.Open(p.wstring(), pfs::File::Mode::ReadWrite));
    char head[3];
    // The read leaves the position at 3. Going back to 1 makes the two bytes replace "bc", which
    // gives "aXYdef"; without the seek they would land on "de" and give "abcXYf".
    ASSERT_TRUE(f.ReadExact(head, 3));
    ASSERT_TRUE(f.Seek(1));
    EXPECT_TRUE(f.WriteAll("XY", 2));
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(d.Read("f"), "aXYdef");

#if defined(_WIN32)
    uint64_t written = 0, accessedBefore = 0, accessedAfter = 0;
    ASSERT_TRUE(FileTimes(p, written, accessedBefore));
    ASSERT_TRUE(pfs::SetLastWriteTime(p.wstring(), 1000000000));
    ASSERT_TRUE(FileTimes(p, written, accessedAfter));
    // The time is passed in seconds since 1970 and stored in 100-ns units since 1601, so
    // 1000000000 becomes 126444736000000000.
    EXPECT_EQ(written, pfs::ToFileTime(1000000000, 0));
    // Setting the write time must not disturb the access time, which is why it was noted before
    // the call.
    EXPECT_EQ(accessedAfter, accessedBefore);
#else
    struct stat before;
    ASSERT_EQ(::stat(p.c_str(), &before), 0);
    ASSERT_TRUE(pfs::SetLastWriteTime(p.wstring(), 1000000000));
    struct stat after;
    ASSERT_EQ(::stat(p.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtime, 1000000000);
    // The access time is compared down to the nanoseconds, since one written back in whole seconds
    // would be a change too.
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
    EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
#endif
    EXPECT_FALSE(pfs::SetLastWriteTime(d.wstr() + L"missing", 0));
}

TEST(PlatformFs, FileReadAndWrite)
{
    testsupport::TempDir d;
    pfs::File f;
    ASSERT_TRUE(f.Open(d.wstr() + L"x", pfs::File::Mode::WriteTruncate));
    EXPECT_TRUE(f.WriteAll("hello", 5));
    EXPECT_TRUE(f.Close());
    // One File object can be opened again after Close, here in another mode.
    ASSERT_TRUE(f.Open(d.wstr() + L"x", pfs::File::Mode::Read));
    EXPECT_EQ(f.Size(), 5);
    char buf[8];
    EXPECT_TRUE(f.ReadExact(buf, 5));
    // ReadExact succeeds only with the full count. All 5 bytes are used up, so even one more is a
    // failure and not a short read.
    EXPECT_FALSE(f.ReadExact(buf, 1)) << "nothing left";
    EXPECT_FALSE(f.Open(d.wstr(), pfs::File::Mode::Read)) << "a folder is not a file";
    // The explicit length keeps the null character inside the path. A system call that takes a C
    // string would stop at it and create a file named "a".
    EXPECT_FALSE(f.Open(std::wstring(L"a\0b", 3), pfs::File::Mode::WriteTruncate));
}

TEST(PlatformFs, CopyFromPutsASourceRangeAtThePosition)
{
    testsupport::TempDir d;
    std::string source(3 << 20, '\0');
    // Each byte depends on its position. The product alone repeats every 256 bytes, so the second
    // term shifts the pattern by one from page to page, and data taken from the next page does not
    // match.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 7 + i / 4096);
    d.Write("source", source);
    // The old contents reach past the gap made below: if the open did not truncate, the gap would
    // show 'x' instead of zeros.
    d.Write("target", std::string(100, 'x'));
    pfs::File from, to;
    ASSERT_TRUE(from.Open(d.wstr() + L"source", pfs::File::Mode::ReadRegular));
    ASSERT_TRUE(to.Open(d.wstr() + L"target", pfs::File::Mode::WriteTruncate));
    ASSERT_TRUE(to.WriteAll("head", 4));
    // Past the end of what the target holds, and a range longer than one buffer of the fallback.
    ASSERT_TRUE(to.Seek(10));
    // The copy starts at byte 10 while only 4 bytes are written, so bytes 4 to 9 are a gap that
    // reads back as zeros. The source offset is an argument of its own and does not come from the
    // position of the source.
    ASSERT_TRUE(to.CopyFrom(from, 12345, source.size() - 12345));
    EXPECT_TRUE(to.WriteAll("tail", 4)) << "the target's position follows the copy";
    char first = 0;
    EXPECT_EQ(from.Read(&first, 1), 1);
    EXPECT_EQ(first, source[0]) << "the source's position stays";
    // Three bytes remain where four are asked for. The answer is false, but those three are still
    // written after "tail", as the expected contents below show, so a caller must not take false
    // to mean an unchanged target.
    EXPECT_FALSE(to.CopyFrom(from, static_cast<int64_t>(source.size()) - 3, 4)) << "the source ends first";
    EXPECT_FALSE(to.CopyFrom(from, -1, 1));
    ASSERT_TRUE(to.Close());
    const std::string got = d.Read("target");
    // The parts are 4 bytes of head, 6 zeros, 3133383 bytes of the source from 12345 on, 4 bytes
    // of tail, and the 3 bytes of the copy that ran short. The negative offset added nothing.
    EXPECT_EQ(got, "head" + std::string(6, '\0') + source.substr(12345) + "tail" + source.substr(source.size() - 3));
}

TEST(PlatformFs, CopyFromAnotherFileSystemGoesThroughABuffer)
{
    // A file in memory copied to one on disk: the system copies only within one file system.
#if defined(_WIN32)
    GTEST_SKIP() << "Windows copies between open files only through the buffer, which the test above covers";
#endif
    std::error_code ec;
    const sfs::path shm = "/dev/shm";
    if (!sfs::is_directory(shm, ec))
        GTEST_SKIP() << "no /dev/shm";
    testsupport::TempDir d;
    const std::string name = "kel-copy-from-" + std::to_string(::getpid());
    std::string source(700000, '\0');
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 13 + i / 511);
    {
        // The block ends the stream's life, which flushes and closes the file before the layer
        // opens it.
        std::ofstream out(shm / name, std::ios::binary);
        out.write(source.data(), static_cast<std::streamsize>(source.size()));
    }
    pfs::File from, to;
    ASSERT_TRUE(from.Open(pfs::FromSystemPath((shm / name).string()), pfs::File::Mode::ReadRegular));
    ASSERT_TRUE(to.Open(d.wstr() + L"target", pfs::File::Mode::WriteTruncate));
    EXPECT_TRUE(to.CopyFrom(from, 3, source.size() - 3));
    // One byte is left of the two asked for. It is written although the call fails, which accounts
    // for source.back() in the comparison at the end.
    EXPECT_FALSE(to.CopyFrom(from, static_cast<int64_t>(source.size()) - 1, 2)) << "the source ends first";
    ASSERT_TRUE(to.Close());
    // POSIX lets a name be removed while the file is open, so from does not have to be closed
    // first.
    sfs::remove(shm / name, ec);
    EXPECT_EQ(d.Read("target"), source.substr(3) + source.back());
}

#if defined(_WIN32)
// Devices and pipes open without waiting, but are never read as files: a console or a pipe would
// hold the read until its peer writes. Windows finds the device names in any folder.
TEST(PlatformFs, DevicesAndPipesAreNoFiles)
{
    testsupport::TempDir d;
    // Pipe names belong to the whole machine and not to the TempDir, so the process id keeps
    // parallel runs apart.
    const std::wstring pipe = L"\\\\.\\pipe\\kel-fs-test-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE server =
        ::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    for (const std::wstring& path :
         {std::wstring(L"NUL"), std::wstring(L"CON"), d.wstr() + L"NUL", d.wstr() + L"COM1", pipe})
    {
        pfs::File f;
        EXPECT_FALSE(f.Open(path, pfs::File::Mode::Read)) << path;
        EXPECT_FALSE(f.Open(path, pfs::File::Mode::ReadWrite)) << path;
        // The preset text would betray a failed read that clears or partly fills the caller's
        // string.
        std::string content = "untouched";
        // Only some failure is asked for, since the cause may differ between these paths; the bare
        // NUL is held to NotRegular after the loop.
        EXPECT_NE(pfs::ReadRegularFile(path, content), platform::SysError::None) << path;
        EXPECT_EQ(content, "untouched") << path;
        EXPECT_FALSE(pfs::CopyFile(path, d.wstr() + L"copy", false)) << path;
    }
    ::CloseHandle(server);
    std::string content;
    EXPECT_EQ(pfs::ReadRegularFile(L"NUL", content), platform::SysError::NotRegular);
    pfs::FileStat st;
    // Asking about a device succeeds; it is isRegular, not the return value, that tells a caller
    // it is no file.
    ASSERT_EQ(pfs::Stat(L"NUL", st), platform::SysError::None);
    EXPECT_FALSE(st.isRegular);
    // Each refused copy named this target, so it must not have been created before the source was
    // turned down.
    EXPECT_FALSE(sfs::exists(d.path() / "copy"));
}
#else
TEST(PlatformFs, OpeningAFifoNeverWaits)
{
    testsupport::TempDir d;
    const std::string fifo = (d.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::alarm(10); // a regression would otherwise wait in open() for good
    pfs::File f;
    // A blocking open of a FIFO for reading waits until a writer comes. This one must return at
    // once and succeed, although nobody writes.
    ASSERT_TRUE(f.Open(d.wstr() + L"pipe", pfs::File::Mode::Read));
    char c;
    EXPECT_EQ(f.Read(&c, 1), 0) << "no writer: the end at once";
    EXPECT_FALSE(f.Open(d.wstr() + L"pipe", pfs::File::Mode::WriteTruncate)) << "no reader";
    // The copy is refused whether or not it may replace a target, and the last check shows that no
    // empty target stays behind.
    EXPECT_FALSE(pfs::CopyFile(d.wstr() + L"pipe", d.wstr() + L"copy", false));
    EXPECT_FALSE(pfs::CopyFile(d.wstr() + L"pipe", d.wstr() + L"copy", true));
    ::alarm(0);
    EXPECT_FALSE(sfs::exists(d.path() / "copy"));
}

#endif

TEST(PlatformFs, RootAndFileTime)
{
    EXPECT_TRUE(pfs::IsRootPath(L"/"));
    EXPECT_TRUE(pfs::IsRootPath(L"\\\\"));
    EXPECT_FALSE(pfs::IsRootPath(L""));
    EXPECT_FALSE(pfs::IsRootPath(L"/a"));
    EXPECT_EQ(pfs::ToFileTime(0, 0), 116444736000000000ull);
    // One second adds 10000000 units, and 150 ns add one unit, the remaining 50 ns being dropped.
    EXPECT_EQ(pfs::ToFileTime(1, 150), 116444736010000001ull);
    // This is some 634 years before 1970 and so before 1601, where the unsigned result has no
    // values. It is held at 0 and does not wrap round to a huge time.
    EXPECT_EQ(pfs::ToFileTime(-20000000000LL, 0), 0u);
}

TEST(PlatformFs, CreateNewRefusesWhatExists)
{
    testsupport::TempDir d;
    d.Write("old", "kept");
    // The target is never made, so the link dangles. An existence check that follows links would
    // call this name free, and the open would then create the file at the other end.
    const bool linked = MakeLink(d.path() / "nowhere", d.path() / "dangling");
    pfs::File f;
    for (const wchar_t* name : {L"old", L"dangling"})
    {
        if (!linked && name[0] == L'd')
            continue; // no link could be made: kNoLinks
        EXPECT_FALSE(f.Open(d.wstr() + name, pfs::File::Mode::CreateNew)) << name;
        EXPECT_EQ(f.Error(), platform::SysError::Exists) << name;
    }
    EXPECT_FALSE(sfs::exists(d.path() / "nowhere")) << "a link is never followed to create its target";
    std::string content;
    ASSERT_EQ(pfs::ReadRegularFile(d.wstr() + L"old", content), platform::SysError::None);
    EXPECT_EQ(content, "kept");

    ASSERT_TRUE(f.Open(d.wstr() + L"new", pfs::File::Mode::CreateNew));
    // The same object failed with Exists just before, so a successful open must also clear the old
    // error.
    EXPECT_EQ(f.Error(), platform::SysError::None);
    EXPECT_TRUE(f.WriteAll("ab", 2));
    EXPECT_TRUE(f.Close());
    ASSERT_TRUE(f.Open(d.wstr() + L"new", pfs::File::Mode::Append));
    EXPECT_TRUE(f.WriteAll("cd", 2));
    EXPECT_TRUE(f.Close());
    ASSERT_EQ(pfs::ReadRegularFile(d.wstr() + L"new", content), platform::SysError::None);
    EXPECT_EQ(content, "abcd") << "append keeps what is there";
}

TEST(PlatformFs, TextFileIfMissingEndsLinesWithCrLfAndKeepsWhatIsThere)
{
    testsupport::TempDir d;
    const char* const lines[] = {"[a]", "", "b 0"};
    // Each line gets its own CR LF, the empty one and the last one included.
    EXPECT_TRUE(pfs::WriteTextFileIfMissing(d.wstr() + L"new", lines));
    EXPECT_EQ(d.Read("new"), "[a]\r\n\r\nb 0\r\n");
    // An empty list still creates the file, with no bytes in it.
    EXPECT_TRUE(pfs::WriteTextFileIfMissing(d.wstr() + L"empty", {}));
    EXPECT_TRUE(sfs::exists(d.path() / "empty"));
    EXPECT_EQ(d.Read("empty"), "");

    d.Write("old", "kept");
#if defined(_WIN32)
    {
        // The handle lives only in this block: it must be closed before the contents are read
        // back, or that read would be refused too.
        const HeldOpen held(d.path() / "old");
        ASSERT_TRUE(held.ok());
        EXPECT_FALSE(pfs::WriteTextFileIfMissing(d.wstr() + L"old", lines));
    }
    EXPECT_EQ(d.Read("old"), "kept") << "a file another handle holds without sharing is not replaced";
#else
    // Mode 0 takes the read permission from the owner as well. It is given back before d.Read,
    // which needs it.
    ASSERT_EQ(::chmod((d.path() / "old").c_str(), 0), 0);
    EXPECT_FALSE(pfs::WriteTextFileIfMissing(d.wstr() + L"old", lines));
    ASSERT_EQ(::chmod((d.path() / "old").c_str(), 0600), 0);
    EXPECT_EQ(d.Read("old"), "kept") << "a file that cannot be read is not replaced";
#endif
    // The parent folder is not made on the way, so a missing one is a failure.
    EXPECT_FALSE(pfs::WriteTextFileIfMissing(d.wstr() + L"no-folder/new", lines));

    // A file that could not be written whole is not left.
    pfs::SetDiskFullPastForTest(4);
    // The first line alone takes 5 bytes with its line end, more than the 4 that the simulated
    // disk accepts, so the write fails after the file has been created.
    EXPECT_FALSE(pfs::WriteTextFileIfMissing(d.wstr() + L"cut", lines));
    // The setting outlives the call, so it is lifted at once for the writes that follow.
    pfs::SetDiskFullPastForTest(-1);
    EXPECT_FALSE(sfs::exists(d.path() / "cut"));
}

TEST(PlatformFs, SameFile)
{
    testsupport::TempDir d;
    d.Write("a", "1");
    // Both files have the same contents, so a comparison by content would wrongly take b for a.
    d.Write("b", "1");
    sfs::create_hard_link(d.path() / "a", d.path() / "hard");
    // The link's target is relative and is resolved from the folder of the link, not from the
    // current directory.
    const bool linked = MakeLink("a", d.path() / "soft");
    struct Case
    {
        const wchar_t* other;
        bool same;
    } cases[] = {{L"a", true}, {L"hard", true}, {L"soft", true}, {L"b", false}, {L"missing", false}, {L"", false}};
    pfs::File f;
    ASSERT_TRUE(f.Open(d.wstr() + L"a", pfs::File::Mode::Read));
    for (const Case& c : cases)
    {
        if (!linked && std::wstring_view(c.other) == L"soft")
            continue; // kNoLinks
        // The empty case stays an empty path; with the folder in front it would test the folder
        // instead.
        const std::wstring other = *c.other ? d.wstr() + c.other : std::wstring();
        EXPECT_EQ(pfs::IsSameFile(d.wstr() + L"a", other), c.same) << c.other;
        // An open file compared with a path must give the same answer as two paths compared with
        // each other.
        EXPECT_EQ(f.IsSameFile(other), c.same) << c.other;
    }
    // The path leaves the folder and comes back by its name, so comparing the spelling would fail
    // where the file is the same.
    EXPECT_TRUE(pfs::IsSameFile(d.wstr() + L"a", d.wstr() + L"..\\" + d.path().filename().wstring() + L"\\a"))
        << "'\\' is a separator";
}

TEST(PlatformFs, ErrorCauses)
{
    testsupport::TempDir d;
    d.Write("file", "x");
#if defined(_WIN32)
    const wchar_t* const notRegular = L"nul"; // the device, in any folder
#else
    const std::string fifo = (d.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const wchar_t* const notRegular = L"pipe";
    ::alarm(10); // a FIFO must not be waited for
#endif
    // A single name of 300 characters exceeds the 255 that common file systems allow, whatever the
    // length of the whole path.
    const std::wstring tooLong = d.wstr() + std::wstring(300, L'n');
    // Causes are given in the layer's own codes. A path that goes through a file as if it were a
    // folder ("file/below") counts as NotFound, though POSIX has a separate error for it, and a
    // folder counts as NotRegular, just like a device or a FIFO.
    struct Case
    {
        std::wstring path;
        platform::SysError read;
    } cases[] = {
        {d.wstr() + L"missing", platform::SysError::NotFound},
        {d.wstr() + L"file/below", platform::SysError::NotFound},
        {d.wstr() + notRegular, platform::SysError::NotRegular},
        {d.wstr(), platform::SysError::NotRegular},
        {tooLong, platform::SysError::NameTooLong},
        {std::wstring(L"a\0b", 3), platform::SysError::Invalid},
    };
    for (const Case& c : cases)
    {
        // As with the devices, a failure must leave the caller's string as it was.
        std::string content = "untouched";
        EXPECT_EQ(pfs::ReadRegularFile(c.path, content), c.read) << c.path;
        EXPECT_EQ(content, "untouched") << c.path;
    }
#if !defined(_WIN32)
    ::alarm(0);
#endif
    pfs::FileStat st;
    EXPECT_EQ(pfs::Stat(d.wstr() + L"missing", st), platform::SysError::NotFound);
    EXPECT_EQ(pfs::Stat(std::wstring(L"a\0b", 3), st), platform::SysError::Invalid);
    pfs::File f;
#if defined(_WIN32)
    EXPECT_FALSE(f.Open(tooLong, pfs::File::Mode::WriteTruncate));
    EXPECT_EQ(f.Error(), platform::SysError::NameTooLong);

    // A file that another handle holds without sharing refuses everyone, as busy.
    {
        const HeldOpen held(d.path() / "file");
        ASSERT_TRUE(held.ok());
        std::string content;
        EXPECT_EQ(pfs::ReadRegularFile(d.wstr() + L"file", content), platform::SysError::Busy);
        EXPECT_FALSE(f.Open(d.wstr() + L"file", pfs::File::Mode::Append));
        EXPECT_EQ(f.Error(), platform::SysError::Busy);
        EXPECT_FALSE(pfs::CopyFile(d.wstr() + L"file", d.wstr() + L"copy", false));
    }
    // A read-only file refuses writers, and is read as it is.
    ASSERT_TRUE(pfs::SetAttributes(d.wstr() + L"file", pfs::kAttrReadOnly));
    EXPECT_NE(pfs::GetAttributes(d.wstr() + L"file") & pfs::kAttrReadOnly, 0u);
    std::string content;
    EXPECT_EQ(pfs::ReadRegularFile(d.wstr() + L"file", content), platform::SysError::None);
    EXPECT_EQ(content, "x");
    // The system is first asked directly for a writer. If it grants one, the refusals below cannot
    // be expected of the layer either.
    const HANDLE writer =
        ::CreateFileW((d.path() / "file").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (writer != INVALID_HANDLE_VALUE)
    {
        ::CloseHandle(writer);
        GTEST_SKIP() << "wine run as root does not refuse a writer of a read-only file";
    }
    EXPECT_FALSE(f.Open(d.wstr() + L"file", pfs::File::Mode::Append));
    EXPECT_EQ(f.Error(), platform::SysError::AccessDenied);
    // A refused truncating open must not have emptied the file, so the contents are read once more
    // afterwards.
    EXPECT_FALSE(f.Open(d.wstr() + L"file", pfs::File::Mode::WriteTruncate));
    EXPECT_EQ(f.Error(), platform::SysError::AccessDenied);
    EXPECT_EQ(d.Read("file"), "x");
    EXPECT_TRUE(pfs::SetAttributes(d.wstr() + L"file", 0));
#else
    EXPECT_FALSE(f.Open(d.wstr() + L"pipe", pfs::File::Mode::WriteTruncate));
    EXPECT_EQ(f.Error(), platform::SysError::NotRegular) << "a FIFO nobody reads";

    ASSERT_EQ(::chmod((d.path() / "file").c_str(), 0), 0);
    // Others may pass through the folder to a known name but not list it. The refusal therefore
    // comes from the mode of the file itself and not from the folder.
    ASSERT_EQ(::chmod(d.path().c_str(), 0711), 0);
    // A bit for each check that failed.
    const int failed = testsupport::AsUnprivileged([&] {
        std::string content;
        pfs::File g;
        const bool read = pfs::ReadRegularFile(d.wstr() + L"file", content) == platform::SysError::AccessDenied;
        const bool open =
            !g.Open(d.wstr() + L"file", pfs::File::Mode::Append) && g.Error() == platform::SysError::AccessDenied;
        // The checks come back as one number, so a failure can be told apart: 1 for the read, 2
        // for the open, 3 for both.
        return (read ? 0 : 1) | (open ? 0 : 2);
    });
    EXPECT_EQ(failed, 0) << "1: the read, 2: the open for appending was not denied; -1: no unprivileged run";
#endif
}

#if defined(_WIN32)
// A path past MAX_PATH reaches the system in its long form, for every service.
TEST(PlatformFs, PathsPastMaxPath)
{
    testsupport::TempDir d;
    std::wstring folder = d.wstr();
    // Each round adds 61 characters and makes one folder, whose parent then already exists. The
    // path ends at 300 or more, past the 260 of MAX_PATH, while each single name stays short
    // enough for the file system.
    while (folder.size() < 300)
    {
        folder += std::wstring(60, L'f') + L"/";
        ASSERT_TRUE(pfs::MakeFolder(folder)) << folder.size();
    }
    const std::wstring file = folder + L"file.txt";
    pfs::File f;
    ASSERT_TRUE(f.Open(file, pfs::File::Mode::WriteTruncate));
    EXPECT_TRUE(f.WriteAll("long", 4));
    EXPECT_TRUE(f.Close());
    std::string content;
    EXPECT_EQ(pfs::ReadRegularFile(file, content), platform::SysError::None);
    EXPECT_EQ(content, "long");
    pfs::FileStat st;
    ASSERT_EQ(pfs::Stat(file, st), platform::SysError::None);
    EXPECT_EQ(st.size, 4);
    std::vector<pfs::FolderEntry> entries;
    ASSERT_TRUE(pfs::ListFolder(folder + L"*.txt", entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, L"file.txt");
    EXPECT_TRUE(pfs::CopyFile(file, folder + L"copy.txt", true));
    EXPECT_TRUE(pfs::MoveNoReplace(folder + L"copy.txt", folder + L"moved.txt"));
    EXPECT_TRUE(pfs::SetLastWriteTime(file, 1000000000));
    EXPECT_NE(pfs::GetAttributes(file), pfs::kInvalidAttributes);
    // The folder path ends with a separator, so this goes up to the parent and back down by the
    // 60-letter name. The long form of a path is not normalised by Windows, so the layer has to
    // resolve the ".." and the mixed separators.
    EXPECT_TRUE(pfs::IsSameFile(file, folder + L"..\\" + std::wstring(60, L'f') + L"\\file.txt"));
    EXPECT_GT(pfs::FreeSpace(file), 0u);
    // A folder can be removed only when empty. copy.txt was moved and not copied, so these two
    // files are all that is in it.
    EXPECT_TRUE(pfs::RemoveFile(folder + L"moved.txt"));
    EXPECT_TRUE(pfs::RemoveFile(file));
    EXPECT_TRUE(pfs::RemoveFolder(folder));
}
#endif
