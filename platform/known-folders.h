#pragma once
// Where things are: the running executable, the temporary folder and the user's folders.
#include <string>

namespace platform
{
// Full path of the process's executable (not of a library it loaded); empty on failure.
std::wstring ExecutablePath();
// The same path as the system's narrow text (UTF-8 bytes on POSIX, the system code page on
// Windows).
std::string ExecutablePathNarrow();
// POSIX: $TMPDIR, else "/tmp/"; Windows: its temporary folder. Always ends with a separator.
std::wstring TempFolder();
// The user's folders (Windows: its known folders), without a final separator; false (and `out`
// untouched) when there is none.
bool DocumentsFolder(std::wstring& out); // XDG_DOCUMENTS_DIR, else $HOME/Documents
bool DesktopFolder(std::wstring& out);   // XDG_DESKTOP_DIR, else $HOME/Desktop
bool StartupFolder(std::wstring& out);   // $XDG_CONFIG_HOME/autostart, else $HOME/.config/autostart
// Program-files folders: Windows's own; they do not exist on POSIX (always false there).
bool ProgramFilesFolder(std::wstring& out);
bool ProgramFilesX86Folder(std::wstring& out);
} // namespace platform
