#pragma once
// The one log entry point of the library. Silent (one length test) until a log file path is set;
// with a path, a message is formatted only when its module's switch for its level is on.
#include <cstdint>
#include <string>

// module 0..99, level 0..7 (syslog severities); anything else logs nothing. Never throws.
// Wide printf format with the legacy width rule: %s a wide text, %S a narrow one.
void LogMessage(uint32_t module, int32_t level, const char* sourceFile, int32_t line, const char* function,
                const wchar_t* format, ...);
// Stores a copy of the log file's path (narrow, the system's encoding). The first message after
// it sets the logger up; a later path does not move a logger that is already set up.
void SetLogFilePath(const char* path);
// The system's message for the calling thread's last error code, with its line end; empty when
// the system has none.
std::wstring GetLastErrorText();

#define KEL_LOG(module, level, ...) LogMessage((module), (level), __FILE__, __LINE__, __func__, __VA_ARGS__)
