#pragma once
// The one log entry point of the library. Silent (one length test) until a log file path is set;
// with a path, a message is formatted only when its module's switch for its level is on.
#include <cstdint>
#include <source_location>
#include <string>

namespace klog
{
// Syslog severities; the options file names them "emerg" … "debug".
enum Level : int32_t
{
    kEmergency = 0,
    kAlert = 1,
    kCritical = 2,
    kError = 3,
    kWarning = 4,
    kNotice = 5,
    kInfo = 6,
    kDebug = 7,
};

// The modules that have a name of their own in the switch table (its sections in the options
// file); kGlobal serves code without a module and gives the defaults of all others.
enum Module : uint32_t
{
    kGlobal = 0,
    kAtomTag = 2,
    kConn = 4,
    kFunzioni = 5,
    kGettext = 7,
    kImg = 8,
    kProgressMsgs = 9,
    kTkk = 10,
    kUtilFunc = 11,
    kXmlWrapper = 12,
    kHeaders = 14,
    kCfgDevice = 16,
    kCrip = 17,
    kDeviceComm = 19,
    kFileIni = 20,
    kFtp = 22,
    kInfoEngine = 23,
    kMatlab = 24,
    kMd5 = 25,
    kBrustola = 26,
    kSemafori = 27,
    kStreamsDb = 29,
    kUtils = 30,
    kXmlParamMov = 31,
    kZip2 = 32,
    kUnitTests = 92,
};

// The place a record names: source file, line and the function text. Made from a function text,
// it takes the file and line of the expression that makes it, so a helper that takes a Site (in
// place of a function text) names its caller, and hands the Site on to name it further down.
struct Site
{
    Site(const char* function, std::source_location where = std::source_location::current()) noexcept
        : file(where.file_name()), line(static_cast<int32_t>(where.line())), function(function)
    {
    }
    // A source file text of the caller's choosing in place of the compile-time path.
    Site(const char* file, const char* function, std::source_location where = std::source_location::current()) noexcept
        : file(file), line(static_cast<int32_t>(where.line())), function(function)
    {
    }

    const char* file;
    int32_t line;
    const char* function;
};
} // namespace klog

// module 0..99, level 0..7 (syslog severities); anything else logs nothing. Never throws.
// Wide printf format with the legacy width rule: %s a wide text, %S a narrow one.
void LogMessage(uint32_t module, int32_t level, const char* sourceFile, int32_t line, const char* function,
                const wchar_t* format, ...);
// The same with the place as a Site: LogMessage(klog::kUtilFunc, klog::kError, "Class::Function",
// L"Can't open file %s", path) names the file and line of the call.
void LogMessage(uint32_t module, int32_t level, const klog::Site& site, const wchar_t* format, ...);
// Stores a copy of the log file's path (narrow, the system's encoding). The first message after
// it sets the logger up; a later path does not move a logger that is already set up.
void SetLogFilePath(const char* path);
// The system's message for the calling thread's last error code, with its line end; empty when
// the system has none.
std::wstring GetLastErrorText();
