#pragma once
// Where things are: the running executable, the temporary folder and the user's folders.
#include <string>

namespace platform
{
// Full path of the process's executable (not of a library it loaded); empty on failure.
std::wstring ExecutablePath();
// The same path as the system's narrow text (UTF-8 bytes).
std::string ExecutablePathNarrow();
// $TMPDIR, else "/tmp/"; always ends with '/'.
std::wstring TempFolder();
// The user's folders, without a final separator; false (and `out` untouched) when there is none.
bool DocumentsFolder(std::wstring& out); // XDG_DOCUMENTS_DIR, else $HOME/Documents
bool DesktopFolder(std::wstring& out);   // XDG_DESKTOP_DIR, else $HOME/Desktop
bool StartupFolder(std::wstring& out);   // $XDG_CONFIG_HOME/autostart, else $HOME/.config/autostart
// Program-files folders do not exist on this platform: always false.
bool ProgramFilesFolder(std::wstring& out);
bool ProgramFilesX86Folder(std::wstring& out);
} // namespace platform
