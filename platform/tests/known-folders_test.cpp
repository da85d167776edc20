#include "platform/known-folders.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

TEST(KnownFolders, Executable)
{
    EXPECT_EQ(platform::ExecutablePathNarrow(), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(platform::ExecutablePath(), std::filesystem::read_symlink("/proc/self/exe").wstring());
}

TEST(KnownFolders, TempFolderEndsWithSlash)
{
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(platform::TempFolder(), L"/var/tmp/");
    setenv("TMPDIR", "/var/tmp/", 1);
    EXPECT_EQ(platform::TempFolder(), L"/var/tmp/");
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(platform::TempFolder(), L"/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(platform::TempFolder(), L"/tmp/");
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
}

TEST(KnownFolders, NoProgramFiles)
{
    std::wstring out = L"kept";
    EXPECT_FALSE(platform::ProgramFilesFolder(out));
    EXPECT_FALSE(platform::ProgramFilesX86Folder(out));
    EXPECT_EQ(out, L"kept");
}
