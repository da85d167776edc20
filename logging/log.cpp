// The log entry point, the switch table and the log file path.
#include "logging/log.h"

#include "kel-lib-util-func/src/text/format-string.h"
#include "logging/log-internal.h"
#include "logging/log-setup.h"
#include "logging/log-table.h"
#include "platform/compiler.h"
#include "platform/system-error.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
constexpr size_t kMessageUnits = 4096; // 4,095 characters and the terminator

// Constant-initialised, so it is usable from any static initialiser or destructor. Its length is
// kept apart so that the silent path costs one load; the destructor silences logging before the
// text goes away.
struct SLogPath
{
    std::atomic<size_t> length{0};
    std::string text;
    ~SLogPath() { length.store(0, std::memory_order_relaxed); }
};
SLogPath g_path;

std::mutex g_setupMutex;            // serialises the set-up, the path and the stop
std::atomic<bool> g_stopped{false}; // set by the final stop: no set-up after it
std::atomic<SLogTable*> g_table{nullptr};
thread_local bool t_inSetup = false;

SLogTable& CreateTable()
{
    // Never destroyed: callers may log from any static destructor.
    static SLogTable* const table = [] {
        SLogTable* t = new SLogTable();
        g_table.store(t, std::memory_order_release);
        return t;
    }();
    return *table;
}

void RunSetup(SLogTable& table)
{
    if (t_inSetup)
        return;
    t_inSetup = true;
    try
    {
        std::lock_guard<std::mutex> lock(g_setupMutex);
        if (table.logger.load(std::memory_order_acquire) == nullptr && !g_path.text.empty() &&
            !g_stopped.load(std::memory_order_acquire))
            InitLogger(table);
    }
    catch (...)
    {
        // A failed set-up leaves no logger; the next call tries again.
    }
    t_inSetup = false;
}

void StopLogger(bool final)
{
    std::lock_guard<std::mutex> lock(g_setupMutex);
    if (final)
    {
        g_stopped.store(true, std::memory_order_release);
        g_path.length.store(0, std::memory_order_relaxed);
    }
    SLogTable* table = g_table.load(std::memory_order_acquire);
    if (table == nullptr)
        return;
    SLogLoggers* loggers = table->logger.exchange(nullptr, std::memory_order_acq_rel);
    std::memset(table->enabled, 0, sizeof table->enabled);
    logdetail::ReleaseLoggers(loggers);
}

struct SStopAtUnload
{
    ~SStopAtUnload() { StopLogger(true); }
};
} // namespace

namespace logdetail
{
const std::string& CurrentLogFilePath() { return g_path.text; }

void ArmStopAtUnload()
{
    // A function-local static made after spdlog's registry: destroyed before it.
    static SStopAtUnload stop;
    (void)stop;
}
} // namespace logdetail

SLogTable& GetLogTable()
{
    SLogTable& table = CreateTable();
    if (table.logger.load(std::memory_order_acquire) == nullptr && g_path.length.load(std::memory_order_relaxed) != 0)
        RunSetup(table);
    return table;
}

void RegisterLogModule(SLogTable& table, const char* name, uint32_t index)
{
    if (index >= SLogTable::kModules || name == nullptr)
        return;
    const char* expected = nullptr;
    table.moduleNames[index].compare_exchange_strong(expected, name, std::memory_order_acq_rel);
}

void SetLogFilePath(const char* path)
{
    if (path == nullptr)
        return;
    std::lock_guard<std::mutex> lock(g_setupMutex);
    if (path == g_path.text.c_str() || g_stopped.load(std::memory_order_acquire))
        return;
    try
    {
        g_path.text = path;
    }
    catch (...)
    {
        g_path.text.clear();
    }
    g_path.length.store(g_path.text.size(), std::memory_order_relaxed);
}

std::wstring GetLastErrorText()
{
    const int code = platform::LastErrorCode();
    try
    {
        return platform::ErrorText(code);
    }
    catch (...)
    {
        return {};
    }
}

namespace
{
// Formats and queues a message that is switched on. Apart from the tests before it, so that the
// message buffer costs nothing to a call that writes nothing.
KEL_NOINLINE void LogWrite(SLogLoggers& loggers, uint32_t module, int32_t level, const char* sourceFile, int32_t line,
                           const char* function, const wchar_t* format, va_list args)
{
    wchar_t text[kMessageUnits];
    size_t length = 0;
    text[0] = L'\0';
    if (format != nullptr)
    {
        length = FormatWBufferV(text, kMessageUnits, format, args);
        if (length >= kMessageUnits)
            length = kMessageUnits - 1;
    }
    logdetail::WriteLogRecord(loggers, module, level, sourceFile, line, function, text, length);
}

// Everything past the silent test, out of line so that the entry point's frame stays small.
KEL_NOINLINE void LogEnabled(uint32_t module, int32_t level, const char* sourceFile, int32_t line, const char* function,
                             const wchar_t* format, va_list args)
{
    try
    {
        // Once set up, the table is reached without the one-time creation and set-up tests.
        SLogTable* table = g_table.load(std::memory_order_acquire);
        SLogLoggers* loggers = table != nullptr ? table->logger.load(std::memory_order_acquire) : nullptr;
        if (loggers == nullptr)
        {
            table = &GetLogTable();
            loggers = table->logger.load(std::memory_order_acquire);
        }
        if (module >= SLogTable::kModules || level < 0 || level >= static_cast<int32_t>(SLogTable::kLevels))
            return;
        if (loggers == nullptr || table->enabled[module][level] == 0)
            return;
        LogWrite(*loggers, module, level, sourceFile, line, function, format, args);
    }
    catch (...)
    {
        // Logging never fails its caller.
    }
}
} // namespace

void LogMessage(uint32_t module, int32_t level, const char* sourceFile, int32_t line, const char* function,
                const wchar_t* format, ...)
{
    if (KEL_LIKELY(g_path.length.load(std::memory_order_relaxed) == 0))
        return;
    va_list args;
    va_start(args, format);
    LogEnabled(module, level, sourceFile, line, function, format, args);
    va_end(args);
}

void LogMessage(uint32_t module, int32_t level, const klog::Site& site, const wchar_t* format, ...)
{
    if (KEL_LIKELY(g_path.length.load(std::memory_order_relaxed) == 0))
        return;
    va_list args;
    va_start(args, format);
    LogEnabled(module, level, site.file, site.line, site.function, format, args);
    va_end(args);
}

void ShutdownLogger() { StopLogger(false); }

bool LogTableCreated() { return g_table.load(std::memory_order_acquire) != nullptr; }
