#pragma once
// Shared between the entry point and the set-up; not for other components.
#include <cstddef>
#include <cstdint>
#include <string>

struct SLogLoggers;

namespace logdetail
{
// The stored log file path; read only while the set-up lock is held.
const std::string& CurrentLogFilePath();
// Hands one formatted message to the logger of its module.
void WriteLogRecord(SLogLoggers& loggers, uint32_t module, int32_t level, const char* sourceFile, int32_t line,
                    const char* function, const wchar_t* text, size_t length);
// Writes what is queued, stops the logger's threads and releases the handles.
void ReleaseLoggers(SLogLoggers* loggers);
// Makes sure the logger is stopped when the library unloads. Called once spdlog's registry exists,
// so that the stop runs before the registry is destroyed.
void ArmStopAtUnload();
} // namespace logdetail
