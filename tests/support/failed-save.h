#pragma once
// Saves made to fail the ways a user's disk makes them fail, for the tests that a failed save
// leaves the old file byte for byte.
#include <filesystem>
#include <functional>
#include <string>

namespace testsupport
{
enum class SaveFault
{
    kFileSizeLimit,  // no file may grow past a few bytes: a size limit, where the system has none
                     // the platform layer's full disk
    kReadOnlyFolder, // the folder takes no new file; the file itself stays writable
};

// Why the fault cannot be brought about here; null when it can.
const char* NoSaveFault(SaveFault fault);
#define KEL_SKIP_WITHOUT_SAVE_FAULT(fault)                                                                             \
    if (const char* whyNot = testsupport::NoSaveFault(fault))                                                          \
    GTEST_SKIP() << whyNot

// Runs `check` once for each fault that can be brought about here, with a text that names it for
// the test's messages; those that cannot are named on the output.
void ForEachSaveFault(const std::function<void(SaveFault, const char* under)>& check);

// Lets an unprivileged user into `folder`, a test's own folder, so that the read-only case can run.
void OpenToEveryone(const std::filesystem::path& folder);

// Runs `save` with the fault in force on `file` and its folder (with a read-only folder as an
// unprivileged user, in a child process when the tests run as root, so the folder and the paths
// to it must be open to everyone). Empty when the save answered false, `file` holds what it held
// and its folder lists what it listed; else what went wrong.
std::string FailedSaveKeeps(SaveFault fault, const std::filesystem::path& file, const std::function<bool()>& save);
} // namespace testsupport
