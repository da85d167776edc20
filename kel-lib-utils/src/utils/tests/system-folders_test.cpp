#include "kel-lib-utils/src/utils/system-folders.h"

#include "tests/support/temp-dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace
{
// Points HOME and XDG_CONFIG_HOME somewhere for one test.
class SystemFoldersEnv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* n : {"HOME", "XDG_CONFIG_HOME"})
            if (const char* v = std::getenv(n))
                saved_.emplace_back(n, v);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override
    {
        unsetenv("HOME");
        unsetenv("XDG_CONFIG_HOME");
        for (auto& [n, v] : saved_)
            setenv(n.c_str(), v.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::string>> saved_;
};
} // namespace

TEST_F(SystemFoldersEnv, DefaultsUnderHome)
{
    testsupport::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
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
    setenv("HOME", home.path().c_str(), 1);
    testsupport::TempDir config;
    config.Write("user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"/srv/desk/\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    CSystemFolders f;
    EXPECT_EQ(f.GetDocumentsFolder(), home.path().wstring() + L"/Docs");
    EXPECT_EQ(f.GetDesktopFolder(), L"/srv/desk");
    EXPECT_EQ(f.GetStartupFolder(), config.path().wstring() + L"/autostart");
}

TEST_F(SystemFoldersEnv, NoHomeNoFolders)
{
    unsetenv("HOME");
    CSystemFolders f;
    EXPECT_EQ(f.GetDocumentsFolder(), L"");
    EXPECT_EQ(f.GetExportsFolder(), L"");
    EXPECT_EQ(f.GetDesktopFolder(), L"");
    EXPECT_EQ(f.GetStartupFolder(), L"");
}

TEST(SystemFolders, ProcessWideInstance) { EXPECT_EQ(&CSystemFolders::GetInstance(), &CSystemFolders::GetInstance()); }
