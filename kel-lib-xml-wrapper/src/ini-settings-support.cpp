#include "kel-lib-xml-wrapper/src/ini-settings-support.h"

#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/files/path-helpers.h"
#include "platform/fs.h"

namespace inisupport
{
platform::SysError FileState(const std::wstring& path)
{
    platform::fs::FileStat st;
    const platform::SysError cause = platform::fs::Stat(path, st);
    return cause == platform::SysError::None && !st.isRegular ? platform::SysError::NotFound : cause;
}

int32_t CreateFoldersOfPath(const std::wstring& path)
{
    // A bare file name lies in the current folder, which exists.
    if (!path.empty() && FindLastSeparator(path) == kPathNotFound)
        return 0;
    return IFileSystem::CreateFoldersOfPath(path, false);
}

bool MoveAside(const std::wstring& path, std::wstring& movedTo)
{
    for (int n = 0; n < 1000; ++n)
    {
        const std::wstring candidate = path + L".bad" + (n == 0 ? std::wstring() : std::to_wstring(n));
        if (IFileSystem::get_file_state(candidate) != 3)
            continue;
        // Never replaces a file that appeared under that name meanwhile.
        if (!IFileSystem::RenameIfFree(path, candidate))
            return false;
        movedTo = candidate;
        return true;
    }
    return false;
}
} // namespace inisupport
