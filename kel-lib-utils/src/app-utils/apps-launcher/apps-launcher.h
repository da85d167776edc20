#pragma once
// Starting other programs and opening documents, folders and web pages for the user. Free
// functions without state, callable from any thread. A program with parameters is started from an
// argument vector that the parameter text splits into by the Windows command-line rules (callers
// write it as they would for that shell), never through a shell; a document, folder or URL goes to
// the desktop's opener. True means the program or the opener was started, not that it succeeded.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Show commands of the launch functions: only kShowHidden means something here (no window).
constexpr int32_t kShowHidden = 0;
constexpr int32_t kShowNormal = 1;
constexpr int32_t kShowShow = 5;

// Starts `program` with `parameters`, or opens it when it is a URL, a folder or a file that is no
// program (parameters then go unused, as the shell does). `verb` is null, empty or "open" (in any
// case); any other verb is refused, since nothing here can carry it out. Logged as "Launching",
// then "Launched" or "Can't launch", with the program.
bool LanciaApplicazioneFullSign(const std::wstring& program, const std::wstring& parameters, const wchar_t* verb,
                                int32_t showCommand);
bool LaunchApplication(const std::wstring& program, const std::wstring& parameters);
bool LaunchApplicationDefaultVerb(const std::wstring& program, const std::wstring& parameters);
bool ShellOpen(const std::wstring& item);
// False at once, without a log line, for an empty text.
bool ShellOpenIfNotEmpty(const std::wstring& item);
// The program path is relative to the folder of the host's executable.
bool LaunchFromExeFolder(const std::wstring& program, const std::wstring& parameters);
// Starts the program without a window; with `wait`, returns once it has ended. No log lines.
bool RunProgram(const std::wstring& program, const std::wstring& parameters, bool wait);
// Opens a page of the HTML manual in the desktop's browser when its command names firefox,
// chrome or msedge (in that order, each started by that name with the page's URL), else the
// manual's index page with the desktop's opener.
bool OpenManualPage(const wchar_t* page, size_t length);
// Opens the file manager on the folder that holds the file or folder at `path`, which the desktop
// may select there; false when nothing is at the path or the file manager cannot be started.
bool ShowInFolder(const std::wstring& path);
// One file-manager window per folder (each ends with a separator), its named files selected where
// the desktop can. False when a folder does not exist or its window cannot be opened; the other
// folders are still shown. An empty map does nothing and gives true.
bool ShowFilesInFolders(const std::map<std::wstring, std::vector<std::wstring>>& filesByFolder);
