/*
 * Asks the platform for the standard folders once, during construction, and keeps the answers as
 * strings.
 */
#include "kel-lib-utils/src/utils/system-folders.h"

#include "platform/known-folders.h"

CSystemFolders& CSystemFolders::GetInstance()
{
    static CSystemFolders instance;
    return instance;
}

CSystemFolders::CSystemFolders()
{
    // Without a documents folder exports_ stays empty and does not become a bare
    // "\Kel-TN3-Exports".
    if (platform::DocumentsFolder(documents_))
        exports_ = documents_ + L"\\Kel-TN3-Exports";
    platform::StartupFolder(startup_);
    platform::DesktopFolder(desktop_);
    platform::ProgramFilesFolder(programFiles_);
    platform::ProgramFilesX86Folder(programFilesX86_);
}
