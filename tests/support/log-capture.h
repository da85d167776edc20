#pragma once
// Records everything logged at every level between construction and Finish into a log file of
// a temporary folder, and hands back its text. One capture at a time.
#include "logging/log-setup.h"
#include "logging/log.h"
#include "tests/support/temp-dir.h"

#include <string>

namespace testsupport
{
class LogCapture
{
public:
    LogCapture()
    {
        dir_.Write("log-options.txt", "[GLOBAL]\r\nemerg 1\r\nalert 1\r\ncritical 1\r\nerror 1\r\nwarn 1\r\n"
                                      "notice 1\r\ninfo 1\r\ndebug 1\r\n");
        SetLogFilePath((dir_.str() + "capture.log").c_str());
    }
    ~LogCapture() { Finish(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Stops the logging and returns what was written.
    std::string Finish()
    {
        if (!finished_)
        {
            ShutdownLogger();
            SetLogFilePath("");
            finished_ = true;
            text_ = dir_.Read("capture.log");
        }
        return text_;
    }

private:
    TempDir dir_;
    bool finished_ = false;
    std::string text_;
};
} // namespace testsupport
