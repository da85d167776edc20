#pragma once
// End-to-end tests whose host reads files from its own program folder (the folder of the
// executable) run a copy of the test program in a program folder of their own: the parent test
// puts the files beside the copy and runs one of the copy's child tests, which finds the test's
// folder in KEL_HOST_FOLDER.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace hostcopy
{
namespace fs = std::filesystem;

// The test's folder in a child; null in a test program run directly.
inline const char* ChildFolder() { return std::getenv("KEL_HOST_FOLDER"); }

// Runs the child test `filter` from <folder>/program/host with `files` (name, bytes) beside it;
// <folder>/sessions and <folder>/tmp (the child's TMPDIR) exist. The child's exit status, or -1.
inline int RunChild(const fs::path& folder, const std::string& filter, const std::map<std::string, std::string>& files)
{
    const fs::path program = folder / "program";
    fs::create_directories(program);
    fs::create_directories(folder / "sessions");
    fs::create_directories(folder / "tmp");
    fs::copy_file("/proc/self/exe", program / "host");
    fs::permissions(program / "host", fs::perms::owner_all);
    for (const auto& [name, bytes] : files)
        std::ofstream(program / name, std::ios::binary) << bytes;
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv("KEL_HOST_FOLDER", folder.c_str(), 1);
        setenv("TMPDIR", (folder / "tmp/").c_str(), 1);
        const std::string option = "--gtest_filter=" + filter;
        execl((program / "host").c_str(), "host", option.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace hostcopy
