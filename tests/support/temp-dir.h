#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at scope end.
#include <filesystem>
#include <string>

namespace testsupport
{
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as a text ending in '/'.
    std::string str() const { return path_.string() + "/"; }
    std::wstring wstr() const { return path_.wstring() + L"/"; }
    // Writes bytes to a file inside the folder and returns its full path.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;
    // The whole content of a file in the folder; empty when it cannot be read.
    std::string Read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

// Waits until nothing in the folder or its folders is still being removed by a remover of this
// process (the program's own, or a loaded library's, whose removals only show in the names they
// leave until done); at most 30 seconds.
void WaitForRemovalsUnder(const std::filesystem::path& folder);
} // namespace testsupport
