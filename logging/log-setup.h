#pragma once
// The logger set-up over spdlog: the asynchronous file logger, the %K pattern flag (module
// index), the default module names and the reading of "log-options.txt".
#include "logging/log-table.h"

#include <memory>
#include <spdlog/pattern_formatter.h>
#include <string>
#include <string_view>

// Record pattern of the log file; %K is the module index.
inline constexpr const char* kLogPattern = "%Y-%m-%d %H:%M:%S.%e {%s@%!:%#} [%K:%l] %v";

// Prints the module index a record carries, padded like the built-in flags.
class module_flag final : public spdlog::custom_flag_formatter
{
public:
    void format(const spdlog::details::log_msg& msg, const std::tm& time, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::custom_flag_formatter> clone() const override;
};
std::unique_ptr<spdlog::custom_flag_formatter> MakeModuleFlag();

// Sets the logger up on the table; throws when the log file cannot be created. Nothing happens
// when no path is set. Called by GetLogTable, which serialises it.
void InitLogger(SLogTable& table);

// The options file beside a log file: its folder + "/log-options.txt" ("log-options.txt" when the
// path has no folder).
std::string LogOptionsPath(const std::string& logFilePath);
// Applies the text of an options file to the switches of the table.
void ParseLogOptions(SLogTable& table, std::string_view content);
// Fills the default name of every row that has none.
void FillDefaultModuleNames(SLogTable& table);

// Writes everything queued, stops the logger's threads and closes the file; the table goes back
// to "path set, not set up" (switches off). Call only while no other thread logs. Also used for
// the final stop when the library unloads.
void ShutdownLogger();
// Whether the switch table exists yet (it is created only once a path has been set).
bool LogTableCreated();
