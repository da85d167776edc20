#include "tests/support/temp-dir.h"

#include "platform/random.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/remover.h"

namespace testsupport
{
TempDir::TempDir()
{
    // The system's temporary folder (TMPDIR, else /tmp; TMP on Windows) and a name nobody has.
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    uint64_t seed = 0;
    if (!platform::ReadSystemEntropy(&seed, sizeof seed))
        throw std::runtime_error("the system gives no entropy for a temporary folder's name");
    std::mt19937_64 random(seed);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char name[32];
        std::snprintf(name, sizeof name, "kel-test-%012llx",
                      static_cast<unsigned long long>(random() & 0xffffffffffffULL));
        std::error_code ec;
        if (std::filesystem::create_directory(base / name, ec))
        {
            // With '/' between the names on every system, as the library writes paths.
            path_ = (base / name).generic_string();
            return;
        }
        if (ec)
            break;
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

namespace
{
// Removes a folder and everything in it, taking an entry that is gone before its turn as removed:
// a remover may be deleting in here too, and MinGW's remove_all never ends when that happens.
void RemoveTree(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // A test may have taken the rights to list or change the folder: they come back first, and
    // read-only entries Windows would keep are made writable the same way.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const fs::path& entry : entries)
    {
        std::error_code inner;
        const fs::file_status status = fs::symlink_status(entry, inner);
        if (inner)
            continue;
        if (fs::is_directory(status))
            RemoveTree(entry);
        else
        {
            if (!fs::is_symlink(status))
                fs::permissions(entry, fs::perms::owner_all, fs::perm_options::add, inner);
            fs::remove(entry, inner);
        }
    }
    fs::remove(folder, ec);
}
} // namespace

TempDir::~TempDir()
{
    // What the library's remover was given in here goes first, as a test expects.
    WaitForRemovalsUnder(path_);
    RemoveTree(path_);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const
{
    const std::filesystem::path p = (path_ / name).generic_string();
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string TempDir::Read(const std::string& name) const { return ReadFileBytes(path_ / name); }

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
namespace
{
bool IsMovedAside(const std::filesystem::path& path)
{
    // The mark is ASCII: the name's units as they are, whatever their encoding.
    const std::filesystem::path file = path.filename();
    return platform::IsMovedAside(std::wstring(file.native().begin(), file.native().end()));
}

// Removals leave their names in the folder (work folders) and in its folders (their files).
bool AnyMovedAside(const std::filesystem::path& folder)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        if (IsMovedAside(it->path()))
            return true;
        std::error_code inner;
        if (it->is_directory(inner) && !it->is_symlink(inner))
            for (std::filesystem::directory_iterator in(it->path(), inner); !inner && in != end; in.increment(inner))
                if (IsMovedAside(in->path()))
                    return true;
    }
    return false;
}
} // namespace

void WaitForRemovalsUnder(const std::filesystem::path& folder)
{
    platform::WaitForRemovals();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (AnyMovedAside(folder))
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            // A removal that failed leaves its name: the test goes on, and the wait shows.
            std::fprintf(stderr, "%s: moved-aside files still there after 30 s\n", folder.string().c_str());
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
} // namespace testsupport
