/*
 * Builds an application folder object while the process-wide base folder briefly points at a
 * temporary directory, and gives tests the profile paths and raw byte access below it. A test
 * constructs a Tree, hands its folders to the code it exercises, and can plant a profile with
 * WriteProfile or inspect files with ReadFile.
 */
#pragma once
// An application folder tree rooted in a fresh temporary folder, for profiles that must never
// touch a real user's folder.
#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "kel-lib-utils/src/utils/app-folders.h"
#include "tests/support/temp-dir.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace unitstest
{
struct Tree
{
    Tree()
    {
        // The singleton is redirected only while the folder object is constructed; afterwards the
        // rest of the process sees the saved base again.
        auto& exe = CExePathName::GetInstance();
        const std::wstring saved = exe.GetBaseFolderW();
        exe.SetBaseFolderW(dir.wstr());
        folders = std::make_unique<CAppFolders>();
        exe.SetBaseFolderW(saved);
    }
    std::filesystem::path Profiles() const { return dir.path() / "user" / "profiles"; }
    std::filesystem::path Ini() const { return dir.path() / "user" / "ini"; }
    std::filesystem::path ProfileFile() const { return Profiles() / "units.xml"; }
    void WriteProfile(const std::string& bytes) const
    {
        std::filesystem::create_directories(Profiles());
        std::ofstream(ProfileFile(), std::ios::binary) << bytes;
    }

    // Declared before folders, so the directory exists first and is removed last.
    testsupport::TempDir dir;
    std::unique_ptr<CAppFolders> folders;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace unitstest
