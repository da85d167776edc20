#pragma once
// End-to-end tests whose host reads files from its own program folder (the folder of the
// executable) run a copy of the test program in a program folder of their own: the parent test
// puts the files beside the copy and runs one of the copy's child tests, which finds the test's
// folder in KEL_HOST_FOLDER.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/test-system.h"

namespace hostcopy
{
namespace fs = std::filesystem;

// The test's folder in a child; null in a test program run directly.
inline const char* ChildFolder() { return std::getenv("KEL_HOST_FOLDER"); }

// Runs the child test `filter` from <folder>/program/host with `files` (name, bytes) beside it, a
// name with '/' in the folders it names; <folder>/sessions and <folder>/tmp (the child's TMPDIR)
// exist. The child's exit status, or -1.
inline int RunChild(const fs::path& folder, const std::string& filter, const std::map<std::string, std::string>& files)
{
    const fs::path program = folder / "program";
    fs::create_directories(program);
    fs::create_directories(folder / "sessions");
    fs::create_directories(folder / "tmp");
    const fs::path self = testsupport::ThisProgram();
    const fs::path host = program / fs::path("host").replace_extension(self.extension());
    fs::copy_file(self, host);
    fs::permissions(host, fs::perms::owner_all);
    // Libraries the program loads from its own folder go with it.
    for (const auto& e : fs::directory_iterator(self.parent_path()))
        if (e.path().extension() == ".dll")
            fs::copy_file(e.path(), program / e.path().filename());
    for (const auto& [name, bytes] : files)
    {
        fs::create_directories((program / name).parent_path());
        std::ofstream(program / name, std::ios::binary) << bytes;
    }
    return testsupport::RunProgram(
        host, {"--gtest_filter=" + filter},
        {{"KEL_HOST_FOLDER", folder.string()}, {testsupport::kTempFolderVariable, (folder / "tmp/").string()}});
}
} // namespace hostcopy
