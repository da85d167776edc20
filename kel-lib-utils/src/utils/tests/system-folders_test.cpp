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
    EXPECT_EQ(f.GetDocumentsFolder(), L"");
    EXPECT_EQ(f.GetExportsFolder(), L"");
    EXPECT_EQ(f.GetDesktopFolder(), L"");
    EXPECT_EQ(f.GetStartupFolder(), L"");
}

TEST(SystemFolders, ProcessWideInstance) { EXPECT_EQ(&CSystemFolders::GetInstance(), &CSystemFolders::GetInstance()); }
