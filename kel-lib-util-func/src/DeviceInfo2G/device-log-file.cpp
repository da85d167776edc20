/*
 * Builds a time-stamped log path under the program folder, gives it to the logger and trims the
 * older logs. SetupLogFile only reads the local time; SetupLogFileAt does the work, so a caller
 * can supply a fixed time.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-log-file.h"

#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/calendar-time.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "logging/log.h"

#include <vector>

namespace
{
constexpr size_t kLogFilesKept = 50;
} // namespace

std::wstring LogFileName(const std::tm& local, const std::wstring& name)
{
    std::wstring stamp;
    TmToTimeStamp(local, stamp);
    return L"zu_" + stamp + L"_" + name + L".log";
}

void PruneLogFiles(const std::wstring& folder, size_t keep)
{
    std::vector<std::wstring> names;
    IFileSystem::ListFiles(folder, names, L"*.log");
    // Adding keep to i, not subtracting it from the size, avoids unsigned wraparound in short
    // listings: 53 names with keep 50 delete indexes 0 to 2, 50 or fewer delete nothing.
    for (size_t i = 0; i + keep < names.size(); ++i)
        IFileSystem::DeleteFilePath(folder + names[i]);
}

void SetupLogFileAt(const std::wstring& name, const std::tm& local)
{
    const std::wstring folder = CExePathName::GetInstance().GetExeFolderSlashW() + L"logs/";
    const std::wstring path = folder + LogFileName(local, name);
    IFileSystem::CreateFoldersOfPath(path, false);
    // The logger reads its path in the system's narrow encoding, which is not UTF-8 on Windows.
    SetLogFilePath(WStringToAnsi(path).c_str());
    PruneLogFiles(folder, kLogFilesKept);
}

void SetupLogFile(const std::wstring& name)
{
    std::tm local;
    GetLocalTimeTm(local);
    SetupLogFileAt(name, local);
}
