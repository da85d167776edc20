/*
 * Checks which folder strings CSystemFolders returns for a given environment, and never needs the
 * folders to exist. Each fixture test first sets or clears HOME and XDG_CONFIG_HOME, then
 * constructs its own CSystemFolders and compares exact wide strings. The Windows case instead asks
 * for non-empty results, since real paths differ between machines.
 */
#include "kel-lib-utils/src/utils/system-folders.h"

#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace
{
// Points HOME and XDG_CONFIG_HOME somewhere for one test.
class SystemFoldersEnv : public ::testing::Test
{
protected:
    // Skipping in SetUp keeps the test body from running, so the POSIX expectations are never
    // evaluated on Windows.
    void SetUp() override
    {
#if defined(_WIN32)
        GTEST_SKIP() << "Windows takes these folders from the shell's known folders, not from HOME and XDG";
#endif
    }
    testsupport::ScopedEnv home_{"HOME", std::nullopt};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
};
} // namespace

TEST_F(SystemFoldersEnv, DefaultsUnderHome)
{
    testsupport::TempDir home;
    testsupport::SetEnv("HOME", home.path().string());
    CSystemFolders f;
    const std::wstring H = home.path().wstring();
    EXPECT_EQ(f.GetDocumentsFolder(), H + L"/Documents");
    EXPECT_EQ(f.GetExportsFolder(), H + L"/Documents\\Kel-TN3-Exports");
    EXPECT_EQ(f.GetDesktopFolder(), H + L"/Desktop");
    EXPECT_EQ(f.GetStartupFolder(), H + L"/.config/autostart");
    EXPECT_EQ(f.GetProgramFilesFolder(), L"");
    EXPECT_EQ(f.GetProgramFilesX86Folder(), L"");
    EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "nothing is created";
}

TEST_F(SystemFoldersEnv, XdgUserDirs)
{
    testsupport::TempDir home;
    testsupport::SetEnv("HOME", home.path().string());
    testsupport::TempDir config;
    // Three reader rules in one file: the comment line is passed over, the trailing slash of
    // "/srv/desk/" is dropped, and $HOME is replaced by the temporary home.
    config.Write("user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"/srv/desk/\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    testsupport::SetEnv("XDG_CONFIG_HOME", config.path().string());
    CSystemFolders f;
    EXPECT_EQ(f.GetDocumentsFolder(), home.path().wstring() + L"/Docs");
    EXPECT_EQ(f.GetDesktopFolder(), L"/srv/desk");
    EXPECT_EQ(f.GetStartupFolder(), config.path().wstring() + L"/autostart");
}

TEST_F(SystemFoldersEnv, NoHomeNoFolders)
{
    testsupport::UnsetEnv("HOME");
    CSystemFolders f;
    // Without HOME the result must be empty; a bare "/Documents" would name a folder at the file
    // system root.
    EXPECT_EQ(f.GetDocumentsFolder(), L"");
    EXPECT_EQ(f.GetExportsFolder(), L"");
    EXPECT_EQ(f.GetDesktopFolder(), L"");
    EXPECT_EQ(f.GetStartupFolder(), L"");
}

#if defined(_WIN32)
TEST(SystemFolders, WindowsFoldersComeFromTheShell)
{
    CSystemFolders f;
    EXPECT_FALSE(f.GetDocumentsFolder().empty());
    EXPECT_EQ(f.GetExportsFolder(), f.GetDocumentsFolder() + L"\\Kel-TN3-Exports");
    EXPECT_FALSE(f.GetDesktopFolder().empty());
    EXPECT_FALSE(f.GetProgramFilesFolder().empty());
}
#endif

// Compares addresses, so equal but separate instances would fail.
TEST(SystemFolders, ProcessWideInstance) { EXPECT_EQ(&CSystemFolders::GetInstance(), &CSystemFolders::GetInstance()); }
