/*
 * Runs a caller's save while the disk refuses it and reports in words whatever went beyond a plain
 * refusal. FailedSaveKeeps takes the file's bytes and the folder's names first, has SaveWith put
 * the fault in force around the save, then compares both with what is there afterwards.
 * ForEachSaveFault runs a check over the faults and asks NoSaveFault about each one beforehand, so
 * a fault the platform cannot make is printed and passed over.
 */
#include "tests/support/failed-save.h"

#include "platform/fs.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"
#include "tests/support/unprivileged.h"

#include <iostream>
#include <set>

namespace testsupport
{
namespace
{
// Less than any file the writers under test make.
constexpr uint64_t kSizeLimit = 8;

std::set<std::string> Names(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    // The error_code overloads do not throw on a file system error: a folder that cannot be opened
    // gives an empty set, and a failed step ends the walk with the names read so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

// The save's answer: 1 true, 0 false, -1 when it could not be run with the fault.
int SaveWith(SaveFault fault, const std::filesystem::path& file, const std::function<bool()>& save)
{
    namespace fs = std::filesystem;
    if (fault == SaveFault::kFileSizeLimit)
    {
#if defined(_WIN32)
        // No size limit here: the platform layer's full disk fails the writes the same way.
        platform::fs::SetDiskFullPastForTest(kSizeLimit);
        const bool saved = save();
        // Lifted before returning, so the comparison and later saves run without it.
        platform::fs::SetDiskFullPastForTest(-1);
        return saved ? 1 : 0;
#else
        // The limit lasts as long as this object, which covers the save and nothing after it. If
        // it could not be set, the save is not run at all.
        const ScopedLimit limit(Limit::kFileSize, kSizeLimit);
        return limit.ok() ? (save() ? 1 : 0) : -1;
#endif
    }
    const fs::path folder = file.parent_path();
    std::error_code ec;
    const fs::perms was = fs::status(folder, ec).permissions();
    // Read and write for everyone (0666), so that a refusal can come from the folder alone,
    // whichever user runs the save.
    fs::permissions(file, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
                    ec);
    // 0555: names can be listed and reached, but none can be created, renamed or removed.
    fs::permissions(folder,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    // The save's result travels as an int because it may come from a child process, where changes
    // the save makes to the test's own variables are lost.
    const int answer = ec ? -1 : AsUnprivileged([&] { return save() ? 1 : 0; });
    fs::permissions(folder, was, ec);
    return answer;
}
} // namespace

const char* NoSaveFault(SaveFault fault)
{
    if (fault == SaveFault::kFileSizeLimit)
        return nullptr;
#if defined(_WIN32)
    return "a folder's read-only attribute does not keep new files out of it on Windows";
#else
    return nullptr;
#endif
}

void ForEachSaveFault(const std::function<void(SaveFault, const char* under)>& check)
{
    for (const auto& [fault, under] : {std::pair{SaveFault::kFileSizeLimit, "under a size limit"},
                                       std::pair{SaveFault::kReadOnlyFolder, "in a read-only folder"}})
    {
        if (const char* whyNot = NoSaveFault(fault))
        {
            std::cout << "[ SKIPPED  ] " << under << ": " << whyNot << "\n";
            continue;
        }
        check(fault, under);
    }
}

void OpenToEveryone(const std::filesystem::path& folder)
{
    std::error_code ec;
    // Execute for others lets them pass through the folder without listing it; the add option
    // keeps the permissions already there.
    std::filesystem::permissions(folder, std::filesystem::perms::others_exec, std::filesystem::perm_options::add, ec);
}

std::string FailedSaveKeeps(SaveFault fault, const std::filesystem::path& file, const std::function<bool()>& save)
{
    const std::string before = testsupport::ReadFileBytes(file);
    const std::set<std::string> names = Names(file.parent_path());
    const int answer = SaveWith(fault, file, save);
    std::string problems;
    // No early return here: the comparisons below still run, so one text can report several
    // problems.
    if (answer < 0)
        problems += "the fault could not be made; ";
    if (answer == 1)
        problems += "the save answered true; ";
    if (testsupport::ReadFileBytes(file) != before)
        problems += "the file changed (" + std::to_string(testsupport::ReadFileBytes(file).size()) + " bytes, " +
                    std::to_string(before.size()) + " before); ";
    // Catches a temporary file that the failed save did not clear away.
    for (const std::string& name : Names(file.parent_path()))
        if (names.count(name) == 0)
            problems += "left beside it: " + name + "; ";
    return problems;
}
} // namespace testsupport
