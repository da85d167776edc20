/*
 * Checks how CExePathName turns a module path into the full path, the executable's name and its
 * folder, in wide and narrow form. The first test uses the shared instance and the real program;
 * the others build their own objects from fixed paths, so they can change the base folder without
 * affecting the shared one. Results are expected with '/' even where the input has '\'.
 */
#include "kel-lib-util-func/src/files/exe_path_name.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "tests/support/test-system.h"

TEST(ExePathName, RunningExecutable)
{
    CExePathName& exe = CExePathName::GetInstance();
    // With '/' as the separator, as the module path is kept.
    const std::filesystem::path program = testsupport::ThisProgram();
    const std::wstring self = program.generic_wstring();
    EXPECT_EQ(exe.GetFullPathW(), self);
    EXPECT_EQ(exe.GetFullPathA(), program.generic_string());
    EXPECT_EQ(exe.GetExeNameW(), L"kel-files_tests" + program.extension().wstring());
    // Holds only while the test program is not directly in a folder named '64', because the folder
    // getters leave that one out.
    EXPECT_EQ(exe.GetExeFolderSlashW() + exe.GetExeNameW(), self);
    EXPECT_EQ(exe.GetExeFolderW() + L"/", exe.GetExeFolderSlashW());
    // The base folder starts out as the executable's folder, so no test may call a base folder
    // setter on the shared instance.
    EXPECT_EQ(exe.GetBaseFolderW(), exe.GetExeFolderSlashW());
    EXPECT_EQ(&exe, &CExePathName::GetInstance());
}

TEST(ExePathName, SplitsTheModulePath)
{
    CExePathName e(L"C:\\Apps\\Tool\\64\\host.exe", "C:\\Apps\\Tool\\64\\host.exe");
    EXPECT_EQ(e.GetFullPathW(), L"C:/Apps/Tool/64/host.exe");
    EXPECT_EQ(e.GetExeNameW(), L"host.exe");
    EXPECT_EQ(e.GetExeFolderW(), L"C:/Apps/Tool");
    EXPECT_EQ(e.GetExeFolderSlashW(), L"C:/Apps/Tool/");
    EXPECT_EQ(e.GetBaseFolderW(), L"C:/Apps/Tool/");
    EXPECT_EQ(e.GetFullPathA(), "C:/Apps/Tool/64/host.exe");
    EXPECT_EQ(e.GetExeFolderA(), "C:/Apps/Tool");
    EXPECT_EQ(e.GetBaseFolderA(), "C:/Apps/Tool/");
}

// Only the innermost folder is dropped, only once, and only if its name is exactly '64': 'x64' and
// '640' stay, as does the outer '64' in the first case. With '/64/h' nothing is left of the
// folder, but the base is still '/'. A bare name gives two empty texts.
TEST(ExePathName, SixtyFourFolderRule)
{
    struct Case
    {
        const wchar_t* module;
        const wchar_t* folder;
        const wchar_t* base;
    } cases[] = {
        {L"C:/64/Tool/64/h.exe", L"C:/64/Tool", L"C:/64/Tool/"},
        {L"C:/Tool/x64/h.exe", L"C:/Tool/x64", L"C:/Tool/x64/"},
        {L"C:/Tool/640/h.exe", L"C:/Tool/640", L"C:/Tool/640/"},
        {L"/64/h", L"", L"/"},
        {L"/opt/tool/h", L"/opt/tool", L"/opt/tool/"},
        {L"h", L"", L""},
    };
    for (auto& c : cases)
    {
        std::wstring m = c.module;
        CExePathName e(m, std::string(m.begin(), m.end()));
        EXPECT_EQ(e.GetExeFolderW(), c.folder) << m;
        EXPECT_EQ(e.GetBaseFolderW(), c.base) << m;
        EXPECT_EQ(e.GetExeFolderA(), std::string(e.GetExeFolderW().begin(), e.GetExeFolderW().end()));
    }
}

TEST(ExePathName, DotRemoval)
{
    // Of two '.' segments in a row only the first goes. A dot segment at the very start stays,
    // having nothing before it, while 'x\..\y' loses its whole start. The separators are kept as
    // they were written.
    struct Case
    {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"a\\.\\b", L"a\\b"},
        {L"a\\.\\.\\b", L"a\\.\\b"},
        {L"a\\b\\c\\..\\..\\d", L"a\\d"},
        {L"C:\\x\\..\\y\\.\\z.exe", L"C:\\y\\z.exe"},
        {L"\\.\\x", L"\\.\\x"},
        {L"\\..\\x", L"\\..\\x"},
        {L"x\\..\\y", L"y"},
        {L"/opt/./tool/../bin/h", L"/opt/bin/h"},
        {L"", L""},
        {L"ab", L"ab"},
    };
    for (auto& c : cases)
    {
        std::wstring in = c.in;
        // The functions edit the buffer in place, so they need a writable copy with its
        // terminator. The size passed in counts the terminator; the length returned does not.
        std::vector<wchar_t> w(in.begin(), in.end());
        w.push_back(0);
        size_t n = CExePathName::EliminaDotInPath(w.data(), w.size());
        EXPECT_EQ(std::wstring(w.data(), n), c.out) << in;
        EXPECT_EQ(w[n], 0);
        std::vector<char> a(in.begin(), in.end());
        a.push_back(0);
        n = CExePathName::EliminaDotInPath8(a.data(), a.size());
        std::wstring out = c.out;
        EXPECT_EQ(std::string(a.data(), n), std::string(out.begin(), out.end())) << in;
    }
    CExePathName e(L"C:\\Apps\\.\\Tool\\bin\\..\\host.exe", "C:\\Apps\\.\\Tool\\bin\\..\\host.exe");
    EXPECT_EQ(e.GetFullPathW(), L"C:/Apps/Tool/host.exe");
    EXPECT_EQ(e.GetExeFolderSlashA(), "C:/Apps/Tool/");
}

TEST(ExePathName, RelativeToExeFolder)
{
    CExePathName e(L"C:/Apps/Tool/host.exe", "C:/Apps/Tool/host.exe");
    // The folder is matched without regard to case and the result is lowered. An empty result
    // stands both for the folder itself and for a path outside it, and separators are not unified:
    // the same folder written with '\' does not match.
    EXPECT_EQ(e.GetRelativeToExeFolderW(L"C:/APPS/TOOL/Data/x.txt"), L"data/x.txt");
    EXPECT_EQ(e.GetRelativeToExeFolderW(L"C:/Apps/Tool/"), L"");
    EXPECT_EQ(e.GetRelativeToExeFolderW(L"D:/Apps/Tool/x"), L"");
    EXPECT_EQ(e.GetRelativeToExeFolderW(L"C:\\Apps\\Tool\\x"), L"");
    EXPECT_EQ(e.GetRelativeToExeFolderA("C:/Apps/Tool/Sub/Y"), "sub/y");
}

TEST(ExePathName, BaseFolderSettersAreIndependent)
{
    CExePathName e(L"C:/Apps/Tool/host.exe", "C:/Apps/Tool/host.exe");
    e.SetBaseFolderW(L"D:/Other");
    // The setter stores the text as given, adding no final '/', and changes only the base folder
    // of its own character width.
    EXPECT_EQ(e.GetBaseFolderW(), L"D:/Other");
    EXPECT_EQ(e.GetBaseFolderA(), "C:/Apps/Tool/");
    EXPECT_EQ(e.GetExeFolderSlashW(), L"C:/Apps/Tool/");
    e.SetBaseFolderA("E:/");
    EXPECT_EQ(e.GetBaseFolderA(), "E:/");
}
