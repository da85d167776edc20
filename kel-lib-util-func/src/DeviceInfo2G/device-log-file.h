#pragma once
// The library's own log file for an embedding application: "logs/" in the program folder, one
// file per start named after the local time, at most 50 kept. The logger is set up by the first
// message after the path is set and then stays on its file: a second SetupLogFile in one process
// prunes and sets a new path, but the lines keep going to the first file.
#include <cstddef>
#include <ctime>
#include <string>

// "zu_" YYYYMMDD "_" hhmmss "_" name ".log".
std::wstring LogFileName(const std::tm& local, const std::wstring& name);
void SetupLogFile(const std::wstring& name);
// The same at a given local time.
void SetupLogFileAt(const std::wstring& name, const std::tm& local);
// Deletes the first files of the folder's "*.log" listing (sorted by name, which their time
// stamps make oldest first) beyond `keep`. The folder ends with "/".
void PruneLogFiles(const std::wstring& folder, size_t keep);
