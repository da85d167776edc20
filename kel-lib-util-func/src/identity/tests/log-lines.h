#pragma once
// Runs an action with error logging switched on into a fresh file and gives back what was logged.
#include "logging/log-setup.h"
#include "logging/log.h"
#include "tests/support/temp-dir.h"

#include <string>

template <typename Action>
std::string LoggedBy(Action action)
{
    testsupport::TempDir dir;
    dir.Write("log-options.txt", "[GLOBAL]\r\nerror 1\r\n");
    SetLogFilePath((dir.str() + "tables.log").c_str());
    action();
    ShutdownLogger();
    SetLogFilePath("");
    return dir.Read("tables.log");
}

inline size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
