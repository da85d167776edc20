#include "platform/fs.h"

#include "tests/support/temp-dir.h"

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
