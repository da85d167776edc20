// Zip extraction of an archive a user received: the archive lies in a box folder beside a canary
// file and the destination folder; every way of extracting runs on it (all entries to a folder,
// flat or not, after removing what its top-level names would replace; one entry by name; all
// entries below the current folder; the listings). Nothing may appear, change or go outside the
// destination, and the current folder stays where it was. Byte 0 chooses the options; the other
// bytes are the archive. Files are limited to 1 MiB each, so that an archive that expands far
// ends in a failed write rather than a full disk.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "fuzz/fuzz-support.h"
#include "kel-lib-zip2/src/zip-archive/zip-archive.h"

namespace fs = std::filesystem;

namespace
{
std::string g_box;
std::string g_home; // the current folder, which no extraction changes
constexpr const char* kCanaryText = "canary";

void MakeBox()
{
    fuzzsupport::Empty(g_box);
    fs::create_directories(g_box + "/dest");
    fs::create_directories(g_box + "/canary");
    if (!fuzzsupport::WriteFile(g_box + "/canary/file", std::string_view(kCanaryText)))
        std::abort();
}

// Nothing in the box but the archive, the canary as it was and the destination; no link in it.
void CheckBox()
{
    std::error_code error;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr || g_home != cwd)
        std::abort();
    for (auto it = fs::recursive_directory_iterator(g_box, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
    {
        const fs::path relative = it->path().lexically_relative(g_box);
        const std::string top = relative.begin()->string();
        if (it->is_symlink())
            std::abort();
        if (top == "dest" || top == "input.zip")
            continue;
        if (relative != "canary" && relative != "canary/file")
            std::abort();
    }
    std::string canary;
    if (FILE* f = std::fopen((g_box + "/canary/file").c_str(), "rb"))
    {
        char buffer[16];
        canary.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
        std::fclose(f);
    }
    if (canary != kCanaryText || !fs::is_directory(g_box + "/dest"))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_box = fuzzsupport::MakeFolder("zip");
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        std::abort();
    g_home = cwd;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &limit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t options = data[0];
    MakeBox();
    const std::string archive = g_box + "/input.zip", dest = g_box + "/dest";
    if (!fuzzsupport::WriteFile(archive, data + 1, size - 1))
        return 0;
    const std::wstring wideArchive = fuzzsupport::Wide(archive), wideDest = fuzzsupport::Wide(dest);

    std::vector<std::string> names;
    ListZipTopLevelNames(archive, 8, names);
    CheckBox();
    // Twice into the same folder: the second time finds what the first made.
    UnzipToFolder(nullptr, wideArchive, wideDest, (options & 1) != 0);
    UnzipToFolder(nullptr, wideArchive, wideDest, true);
    CheckBox();
    UnzipToFolderFlat(nullptr, wideArchive, wideDest, (options & 2) != 0);
    CheckBox();
    std::vector<std::wstring> listed;
    UnzipAndListNames(wideArchive, wideDest, listed);
    std::set<std::wstring> stems;
    UnzipAndListNewNames(wideArchive, wideDest, L"txt", stems, listed);
    CheckBox();
    if (UnzipHandle handle = OpenZipArchive(archive))
    {
        for (const std::string& name : names)
            if (!name.empty())
                ExtractZipEntryToFolder(handle, name, dest, (options & 4) != 0, (options & 8) != 0, nullptr);
        CloseZipForReading(handle);
    }
    CheckBox();
    // Below the current folder, which is then the destination.
    if ((options & 16) != 0 && ChangeToFolder(dest) == 0)
    {
        if (UnzipHandle handle = OpenZipArchive(archive))
        {
            ExtractAllZipEntries(handle, (options & 4) != 0, 1, nullptr);
            WalkZipEntries(handle);
            CloseZipForReading(handle);
        }
        const bool back = chdir(g_home.c_str()) == 0;
        if (!back)
            std::abort();
    }
    CheckBox();
    return 0;
}
