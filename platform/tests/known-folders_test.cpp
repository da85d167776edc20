/*
 * Checks the places the platform layer reports for the executable, the temporary folder and the
 * user's and program folders against what the system itself says. Windows and the other systems
 * have separate tests: the first compare with the shell's folder call, the others with
 * /proc/self/exe and the TMPDIR variable. The temporary folder ends with a separator, so a name
 * can be appended to it directly, while the user and program folders come without one.
 */
#include "platform/known-folders.h"

#include "tests/support/test-system.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>

#include <shlobj.h>
#endif

#if defined(_WIN32)
TEST(KnownFolders, Executable)
{
    const std::wstring path = platform::ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    // The expected name is that of the test program, so it has to change along with it.
    EXPECT_EQ(std::filesystem::path(path).filename(), L"kel-platform_tests.exe");
    // The test's path is ASCII: the narrow form has the same characters.
    EXPECT_EQ(platform::ExecutablePathNarrow(), std::filesystem::path(path).string());
}

TEST(KnownFolders, TempFolderEndsWithSeparator)
{
    {
        testsupport::ScopedEnv tmp("TMP", std::string("C:\\kel-temp"));
        EXPECT_EQ(platform::TempFolder(), L"C:\\kel-temp\\");
    }
    const std::wstring temp = platform::TempFolder();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), L'\\');
}

// The user's folders and the program folders are the system's, as its older interface names them.
TEST(KnownFolders, FoldersFromTheSystem)
{
    struct Case
    {
        bool (*get)(std::wstring&);
        int csidl;
    } cases[] = {
        {platform::DocumentsFolder, CSIDL_PERSONAL},
        {platform::DesktopFolder, CSIDL_DESKTOPDIRECTORY},
        {platform::StartupFolder, CSIDL_STARTUP},
        {platform::ProgramFilesFolder, CSIDL_PROGRAM_FILES},
        {platform::ProgramFilesX86Folder, CSIDL_PROGRAM_FILESX86},
    };
    for (const Case& c : cases)
    {
        wchar_t expected[MAX_PATH];
        ASSERT_EQ(::SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, expected), S_OK) << c.csidl;
        std::wstring out;
        ASSERT_TRUE(c.get(out)) << c.csidl;
        EXPECT_EQ(out, expected) << c.csidl;
        EXPECT_NE(out.back(), L'\\') << c.csidl;
    }
}
#else
TEST(KnownFolders, Executable)
{
    EXPECT_EQ(platform::ExecutablePathNarrow(), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(platform::ExecutablePath(), std::filesystem::read_symlink("/proc/self/exe").wstring());
}

TEST(KnownFolders, TempFolderEndsWithSlash)
{
    const char* old = std::getenv("TMPDIR");
    // The text is copied because setenv may change or free what getenv pointed to.
    std::string saved = old ? old : "";
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(platform::TempFolder(), L"/var/tmp/");
    setenv("TMPDIR", "/var/tmp/", 1);
    EXPECT_EQ(platform::TempFolder(), L"/var/tmp/");
    // An empty value counts as unset; simply adding the slash would make the root folder the
    // temporary one.
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(platform::TempFolder(), L"/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(platform::TempFolder(), L"/tmp/");
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
}

TEST(KnownFolders, NoProgramFiles)
{
    // The preset text shows that a failed lookup leaves the caller's string alone.
    std::wstring out = L"kept";
    EXPECT_FALSE(platform::ProgramFilesFolder(out));
    EXPECT_FALSE(platform::ProgramFilesX86Folder(out));
    EXPECT_EQ(out, L"kept");
}
#endif
