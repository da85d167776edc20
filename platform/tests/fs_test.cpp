#include "platform/fs.h"

#include "tests/support/temp-dir.h"
#include "tests/support/unprivileged.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pfs = platform::fs;
namespace sfs = std::filesystem;

TEST(PlatformFs, SystemPathEncoding)
{
    EXPECT_EQ(pfs::ToSystemPath(L"a\\b/c"), "a/b/c");
    EXPECT_EQ(pfs::ToSystemPath(L"\u00E9\u20AC\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(pfs::FromSystemPath("\xC3\xA9/x"), L"\u00E9/x");
    // Bytes that are not UTF-8 survive the round trip.
    for (std::string raw : {std::string("a\xFF"
                                        "b"),
                            std::string("\xC3"), std::string("\xED\xA0\x80"), std::string("\xE0\x80\x80")})
    {
        std::wstring w = pfs::FromSystemPath(raw);
        EXPECT_EQ(pfs::ToSystemPath(w), raw);
    }
}

TEST(PlatformFs, Patterns)
{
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
    sfs::create_directory_symlink(d.path() / "dir", d.path() / "link");
    std::vector<pfs::FolderEntry> e;
    ASSERT_TRUE(pfs::ListFolder(d.wstr() + L"*", e));
    std::wstring names;
    for (auto& x : e)
        names += x.name + (x.isFolder ? L"/ " : L" ");
    EXPECT_EQ(names, L"a A1 b B2 dir/ link/ ");
    EXPECT_TRUE(e.back().isLink);
    e.clear();
    ASSERT_TRUE(pfs::ListFolder(d.wstr() + L"l*", e, true));
    ASSERT_EQ(e.size(), 1u);
    EXPECT_FALSE(e[0].isFolder) << "without following, a link is no folder";
    e.clear();
    EXPECT_FALSE(pfs::ListFolder(d.wstr() + L"link/*", e, true)) << "a linked folder is not read";
    EXPECT_TRUE(pfs::ListFolder(d.wstr() + L"link/*", e, false));
    EXPECT_FALSE(pfs::ListFolder(d.wstr() + L"missing/*", e));
    EXPECT_FALSE(pfs::ListFolder(d.wstr(), e)) << "no pattern";
}

TEST(PlatformFs, MoveNeverReplaces)
{
    testsupport::TempDir d;
    auto a = d.Write("a", "A"), b = d.Write("b", "B");
    EXPECT_FALSE(pfs::MoveNoReplace(a.wstring(), b.wstring()));
    EXPECT_TRUE(sfs::exists(a));
    EXPECT_TRUE(pfs::MoveNoReplace(a.wstring(), (d.path() / "c").wstring()));
    EXPECT_FALSE(sfs::exists(a));
    std::ifstream in(d.path() / "b");
    std::string s;
    in >> s;
    EXPECT_EQ(s, "B");
}

TEST(PlatformFs, CopyFile)
{
    testsupport::TempDir d;
    auto a = d.Write("a", std::string(300000, 'a')), b = d.Write("b", "B");
    EXPECT_FALSE(pfs::CopyFile(a.wstring(), b.wstring(), true));
    EXPECT_EQ(sfs::file_size(b), 1u);
    EXPECT_TRUE(pfs::CopyFile(a.wstring(), b.wstring(), false));
    EXPECT_EQ(sfs::file_size(b), 300000u);
    EXPECT_FALSE(pfs::CopyFile(d.wstr(), (d.path() / "c").wstring(), true)) << "folders are not copied";
    EXPECT_FALSE(sfs::exists(d.path() / "c"));
}

TEST(PlatformFs, ReadWriteInPlaceAndLastWriteTime)
{
    testsupport::TempDir d;
    const auto p = d.Write("f", "abcdef");
    pfs::File f;
    EXPECT_FALSE(f.Open(d.wstr() + L"missing", pfs::File::Mode::ReadWrite)) << "never created";
    EXPECT_FALSE(f.Open(d.wstr(), pfs::File::Mode::ReadWrite)) << "a folder";
    ASSERT_TRUE(f.Open(p.wstring(), pfs::File::Mode::ReadWrite));
    char head[3];
    ASSERT_TRUE(f.ReadExact(head, 3));
    ASSERT_TRUE(f.Seek(1));
    EXPECT_TRUE(f.WriteAll("XY", 2));
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(d.Read("f"), "aXYdef");

    struct stat before;
    ASSERT_EQ(::stat(p.c_str(), &before), 0);
    ASSERT_TRUE(pfs::SetLastWriteTime(p.wstring(), 1000000000));
    struct stat after;
    ASSERT_EQ(::stat(p.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtime, 1000000000);
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
    EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
    EXPECT_FALSE(pfs::SetLastWriteTime(d.wstr() + L"missing", 0));
}

TEST(PlatformFs, FileReadAndWrite)
{
    testsupport::TempDir d;
    pfs::File f;
    ASSERT_TRUE(f.Open(d.wstr() + L"x", pfs::File::Mode::WriteTruncate));
    EXPECT_TRUE(f.WriteAll("hello", 5));
    EXPECT_TRUE(f.Close());
    ASSERT_TRUE(f.Open(d.wstr() + L"x", pfs::File::Mode::Read));
    EXPECT_EQ(f.Size(), 5);
    char buf[8];
    EXPECT_TRUE(f.ReadExact(buf, 5));
    EXPECT_FALSE(f.ReadExact(buf, 1)) << "nothing left";
    EXPECT_FALSE(f.Open(d.wstr(), pfs::File::Mode::Read)) << "a folder is not a file";
    EXPECT_FALSE(f.Open(std::wstring(L"a\0b", 3), pfs::File::Mode::WriteTruncate));
}

TEST(PlatformFs, CopyFromPutsASourceRangeAtThePosition)
{
    testsupport::TempDir d;
    std::string source(3 << 20, '\0');
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 7 + i / 4096);
    d.Write("source", source);
    d.Write("target", std::string(100, 'x'));
    pfs::File from, to;
    ASSERT_TRUE(from.Open(d.wstr() + L"source", pfs::File::Mode::ReadRegular));
    ASSERT_TRUE(to.Open(d.wstr() + L"target", pfs::File::Mode::WriteTruncate));
    ASSERT_TRUE(to.WriteAll("head", 4));
    // Past the end of what the target holds, and a range longer than one buffer of the fallback.
    ASSERT_TRUE(to.Seek(10));
    ASSERT_TRUE(to.CopyFrom(from, 12345, source.size() - 12345));
    EXPECT_TRUE(to.WriteAll("tail", 4)) << "the target's position follows the copy";
    char first = 0;
    EXPECT_EQ(from.Read(&first, 1), 1);
    EXPECT_EQ(first, source[0]) << "the source's position stays";
    EXPECT_FALSE(to.CopyFrom(from, static_cast<int64_t>(source.size()) - 3, 4)) << "the source ends first";
    EXPECT_FALSE(to.CopyFrom(from, -1, 1));
    ASSERT_TRUE(to.Close());
    const std::string got = d.Read("target");
    EXPECT_EQ(got, "head" + std::string(6, '\0') + source.substr(12345) + "tail" + source.substr(source.size() - 3));
}

TEST(PlatformFs, CopyFromAnotherFileSystemGoesThroughABuffer)
{
    // A file in memory copied to one on disk: the system copies only within one file system.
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
        std::ofstream out(shm / name, std::ios::binary);
        out.write(source.data(), static_cast<std::streamsize>(source.size()));
    }
    pfs::File from, to;
    ASSERT_TRUE(from.Open(pfs::FromSystemPath((shm / name).string()), pfs::File::Mode::ReadRegular));
    ASSERT_TRUE(to.Open(d.wstr() + L"target", pfs::File::Mode::WriteTruncate));
    EXPECT_TRUE(to.CopyFrom(from, 3, source.size() - 3));
    EXPECT_FALSE(to.CopyFrom(from, static_cast<int64_t>(source.size()) - 1, 2)) << "the source ends first";
    ASSERT_TRUE(to.Close());
    sfs::remove(shm / name, ec);
    EXPECT_EQ(d.Read("target"), source.substr(3) + source.back());
}

TEST(PlatformFs, OpeningAFifoNeverWaits)
{
    testsupport::TempDir d;
    const std::string fifo = (d.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::alarm(10); // a regression would otherwise wait in open() for good
    pfs::File f;
    ASSERT_TRUE(f.Open(d.wstr() + L"pipe", pfs::File::Mode::Read));
    char c;
    EXPECT_EQ(f.Read(&c, 1), 0) << "no writer: the end at once";
    EXPECT_FALSE(f.Open(d.wstr() + L"pipe", pfs::File::Mode::WriteTruncate)) << "no reader";
    EXPECT_FALSE(pfs::CopyFile(d.wstr() + L"pipe", d.wstr() + L"copy", false));
    EXPECT_FALSE(pfs::CopyFile(d.wstr() + L"pipe", d.wstr() + L"copy", true));
    ::alarm(0);
    EXPECT_FALSE(sfs::exists(d.path() / "copy"));
}

TEST(PlatformFs, RootAndFileTime)
{
    EXPECT_TRUE(pfs::IsRootPath(L"/"));
    EXPECT_TRUE(pfs::IsRootPath(L"\\\\"));
    EXPECT_FALSE(pfs::IsRootPath(L""));
    EXPECT_FALSE(pfs::IsRootPath(L"/a"));
    EXPECT_EQ(pfs::ToFileTime(0, 0), 116444736000000000ull);
    EXPECT_EQ(pfs::ToFileTime(1, 150), 116444736010000001ull);
    EXPECT_EQ(pfs::ToFileTime(-20000000000LL, 0), 0u);
}

TEST(PlatformFs, CreateNewRefusesWhatExists)
{
    testsupport::TempDir d;
    d.Write("old", "kept");
    ASSERT_EQ(::symlink((d.path() / "nowhere").c_str(), (d.path() / "dangling").c_str()), 0);
    pfs::File f;
    for (const wchar_t* name : {L"old", L"dangling"})
    {
        EXPECT_FALSE(f.Open(d.wstr() + name, pfs::File::Mode::CreateNew)) << name;
        EXPECT_EQ(f.Error(), platform::SysError::Exists) << name;
    }
    EXPECT_FALSE(sfs::exists(d.path() / "nowhere")) << "a link is never followed to create its target";
    std::string content;
    ASSERT_EQ(pfs::ReadRegularFile(d.wstr() + L"old", content), platform::SysError::None);
    EXPECT_EQ(content, "kept");

    ASSERT_TRUE(f.Open(d.wstr() + L"new", pfs::File::Mode::CreateNew));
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
    EXPECT_TRUE(pfs::WriteTextFileIfMissing(d.wstr() + L"new", lines));
    EXPECT_EQ(d.Read("new"), "[a]\r\n\r\nb 0\r\n");
    EXPECT_TRUE(pfs::WriteTextFileIfMissing(d.wstr() + L"empty", {}));
    EXPECT_TRUE(sfs::exists(d.path() / "empty"));
    EXPECT_EQ(d.Read("empty"), "");

    d.Write("old", "kept");
    ASSERT_EQ(::chmod((d.path() / "old").c_str(), 0), 0);
    EXPECT_FALSE(pfs::WriteTextFileIfMissing(d.wstr() + L"old", lines));
    ASSERT_EQ(::chmod((d.path() / "old").c_str(), 0600), 0);
    EXPECT_EQ(d.Read("old"), "kept") << "a file that cannot be read is not replaced";
    EXPECT_FALSE(pfs::WriteTextFileIfMissing(d.wstr() + L"no-folder/new", lines));
}

TEST(PlatformFs, SameFile)
{
    testsupport::TempDir d;
    d.Write("a", "1");
    d.Write("b", "1");
    ASSERT_EQ(::link((d.path() / "a").c_str(), (d.path() / "hard").c_str()), 0);
    ASSERT_EQ(::symlink("a", (d.path() / "soft").c_str()), 0);
    struct Case
    {
        const wchar_t* other;
        bool same;
    } cases[] = {{L"a", true}, {L"hard", true}, {L"soft", true}, {L"b", false}, {L"missing", false}, {L"", false}};
    pfs::File f;
    ASSERT_TRUE(f.Open(d.wstr() + L"a", pfs::File::Mode::Read));
    for (const Case& c : cases)
    {
        const std::wstring other = *c.other ? d.wstr() + c.other : std::wstring();
        EXPECT_EQ(pfs::IsSameFile(d.wstr() + L"a", other), c.same) << c.other;
        EXPECT_EQ(f.IsSameFile(other), c.same) << c.other;
    }
    EXPECT_TRUE(pfs::IsSameFile(d.wstr() + L"a", d.wstr() + L"..\\" + d.path().filename().wstring() + L"\\a"))
        << "'\\' is a separator";
}

TEST(PlatformFs, ErrorCauses)
{
    testsupport::TempDir d;
    d.Write("file", "x");
    const std::string fifo = (d.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::wstring tooLong = d.wstr() + std::wstring(300, L'n');
    ::alarm(10); // a FIFO must not be waited for
    struct Case
    {
        std::wstring path;
        platform::SysError read;
    } cases[] = {
        {d.wstr() + L"missing", platform::SysError::NotFound},
        {d.wstr() + L"file/below", platform::SysError::NotFound},
        {d.wstr() + L"pipe", platform::SysError::NotRegular},
        {d.wstr(), platform::SysError::NotRegular},
        {tooLong, platform::SysError::NameTooLong},
        {std::wstring(L"a\0b", 3), platform::SysError::Invalid},
    };
    for (const Case& c : cases)
    {
        std::string content = "untouched";
        EXPECT_EQ(pfs::ReadRegularFile(c.path, content), c.read) << c.path;
        EXPECT_EQ(content, "untouched") << c.path;
    }
    ::alarm(0);
    pfs::FileStat st;
    EXPECT_EQ(pfs::Stat(d.wstr() + L"missing", st), platform::SysError::NotFound);
    EXPECT_EQ(pfs::Stat(std::wstring(L"a\0b", 3), st), platform::SysError::Invalid);
    pfs::File f;
    EXPECT_FALSE(f.Open(d.wstr() + L"pipe", pfs::File::Mode::WriteTruncate));
    EXPECT_EQ(f.Error(), platform::SysError::NotRegular) << "a FIFO nobody reads";

    ASSERT_EQ(::chmod((d.path() / "file").c_str(), 0), 0);
    ASSERT_EQ(::chmod(d.path().c_str(), 0711), 0);
    // A bit for each check that failed.
    const int failed = testsupport::AsUnprivileged([&] {
        std::string content;
        pfs::File g;
        const bool read = pfs::ReadRegularFile(d.wstr() + L"file", content) == platform::SysError::AccessDenied;
        const bool open =
            !g.Open(d.wstr() + L"file", pfs::File::Mode::Append) && g.Error() == platform::SysError::AccessDenied;
        return (read ? 0 : 1) | (open ? 0 : 2);
    });
    EXPECT_EQ(failed, 0) << "1: the read, 2: the open for appending was not denied; -1: no unprivileged run";
}
