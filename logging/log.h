#pragma once
// The one log entry point of the library. Silent (one length test) until a log file path is set.
#include <cstdint>

void LogMessage(uint32_t module, int32_t level, const char* sourceFile, int32_t line, const char* function,
                const wchar_t* format, ...);
void SetLogFilePath(const char* path);

#define KEL_LOG(module, level, ...) LogMessage((module), (level), __FILE__, __LINE__, __func__, __VA_ARGS__)
