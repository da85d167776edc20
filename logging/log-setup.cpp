// The logger set-up over spdlog and the reading of "log-options.txt".
#include "logging/log-setup.h"

#include "kel-lib-util-func/src/text/text-conversion-utf8.h"
#include "logging/log-internal.h"
#include "logging/log.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/path-separators.h"

#include <array>
#include <chrono>
#include <cstring>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// The registered logger and one clone per module: the clone's name is the module index, which is
// how the index travels with each record to the %K flag on the writer thread.
struct SLogLoggers
{
    std::shared_ptr<spdlog::logger> base;
    std::array<std::shared_ptr<spdlog::logger>, SLogTable::kModules> modules;
};

namespace
{
constexpr const char* kLoggerName = "my_logger";
constexpr const char* kOptionsFileName = "log-options.txt";
constexpr const char* kLevelWords[SLogTable::kLevels] = {"emerg", "alert",  "critical", "error",
                                                         "warn",  "notice", "info",     "debug"};

struct SDefaultName
{
    uint32_t index;
    const char* name;
};
constexpr SDefaultName kDefaultNames[] = {
    {klog::kGlobal, "GLOBAL"},
    {klog::kAtomTag, "kel-lib-atom-tag"},
    {klog::kConn, "kel-lib-conn"},
    {klog::kFunzioni, "kel-lib-funzioni"},
    {klog::kGettext, "kel-lib-gettext-2"},
    {klog::kImg, "kel-lib-img"},
    {klog::kProgressMsgs, "kel-lib-progress-msgs"},
    {klog::kTkk, "kel-lib-tkk"},
    {klog::kUtilFunc, "kel-lib-util-func"},
    {klog::kXmlWrapper, "kel-lib-xml-wrapper"},
    {klog::kHeaders, "kel-lib-headers"},
    {klog::kCfgDevice, "kel-lib-cfg-device"},
    {klog::kCrip, "kel-lib-crip"},
    {klog::kDeviceComm, "kel-lib-device-comm"},
    {klog::kFileIni, "kel-lib-file-ini"},
    {klog::kFtp, "kel-lib-ftp"},
    {klog::kInfoEngine, "kel-lib-info-engine"},
    {klog::kMatlab, "kel-lib-matlab"},
    {klog::kMd5, "kel-lib-md5"},
    {klog::kBrustola, "kel-lib-brustola"},
    {klog::kSemafori, "kel-lib-semafori"},
    {klog::kStreamsDb, "kel-lib-streams-db"},
    {klog::kUtils, "kel-lib-utils"},
    {klog::kXmlParamMov, "kel-lib-xml-param-mov"},
    {klog::kZip2, "kel-lib-zip2"},
    // Further programs and frameworks that share this logging component.
    {50, "kel-app-50"},
    {51, "kel-app-51"},
    {52, "kel-app-52"},
    {53, "kel-app-53"},
    {54, "kel-app-54"},
    {55, "kel-app-55"},
    {56, "kel-app-56"},
    {57, "kel-app-57"},
    {58, "kel-app-58"},
    {59, "kel-app-59"},
    {60, "kel-app-60"},
    {61, "kel-app-61"},
    {63, "kel-app-63"},
    {64, "kel-app-64"},
    {90, "kel-framework-90"},
    {91, "kel-framework-91"},
    {klog::kUnitTests, "UNIT_TESTS"},
};

// The path given in the system's narrow text, in the platform's narrow form of paths ('\' is a
// separator on input); empty when it is no text of the system.
std::string SystemPath(const std::string& path)
{
    std::wstring wide;
    return platform::SystemTextToWide(path, wide) ? platform::fs::ToSystemPath(wide) : std::string();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

void SkipBlanks(std::string_view s, size_t& i)
{
    while (i < s.size() && IsBlank(s[i]))
        ++i;
}

std::string_view NextWord(std::string_view s, size_t& i)
{
    SkipBlanks(s, i);
    const size_t start = i;
    while (i < s.size() && !IsBlank(s[i]))
        ++i;
    return s.substr(start, i - start);
}

// An optional sign and at least one digit, saturating far outside any useful range.
bool ReadInteger(std::string_view s, size_t& i, long long& value)
{
    size_t j = i;
    bool negative = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-'))
        negative = s[j++] == '-';
    if (j >= s.size() || s[j] < '0' || s[j] > '9')
        return false;
    long long v = 0;
    for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j)
    {
        if (v < 1000000000000LL)
            v = v * 10 + (s[j] - '0');
    }
    value = negative ? -v : v;
    i = j;
    return true;
}

// "[", an integer, "]", blanks allowed between them.
bool NumberHeader(std::string_view line, long long& index)
{
    size_t i = 0;
    SkipBlanks(line, i);
    if (i >= line.size() || line[i] != '[')
        return false;
    ++i;
    SkipBlanks(line, i);
    if (!ReadInteger(line, i, index))
        return false;
    SkipBlanks(line, i);
    return i < line.size() && line[i] == ']';
}

// "[" then a word of at least three characters ending in "]"; gives the word without the "]".
bool NameHeader(std::string_view line, std::string_view& name)
{
    size_t i = 0;
    SkipBlanks(line, i);
    if (i >= line.size() || line[i] != '[')
        return false;
    ++i;
    const std::string_view word = NextWord(line, i);
    if (word.size() < 3 || word.back() != ']')
        return false;
    name = word.substr(0, word.size() - 1);
    return true;
}

int FindModuleByName(const SLogTable& table, std::string_view name)
{
    for (uint32_t m = 0; m < SLogTable::kModules; ++m)
    {
        const char* n = table.moduleNames[m].load(std::memory_order_acquire);
        if (n != nullptr && name == n)
            return static_cast<int>(m);
    }
    return -1;
}

void CopyGlobalSwitches(SLogTable& table)
{
    for (uint32_t m = 1; m < SLogTable::kModules; ++m)
        std::memcpy(table.enabled[m], table.enabled[0], SLogTable::kLevels);
}

// The paths here are already in the system form; as wide text they reach the system unchanged.
bool ReadWholeFile(const std::string& path, std::string& content)
{
    return platform::fs::ReadRegularFile(platform::fs::FromSystemPath(path), content) == platform::SysError::None;
}

// The options file with every switch off. Written only when no file of that name exists, so an
// existing file that cannot be read keeps the user's settings.
constexpr const char* kDefaultOptions[] = {"[GLOBAL]", "debug 0",    "info 0",  "notice 0", "warn 0",
                                           "error 0",  "critical 0", "alert 0", "emerg 0"};

// The log file must be creatable before spdlog is asked to open it: spdlog would retry with
// sleeps on every failed set-up.
void CheckLogFileCreatable(const std::string& path)
{
    // Every missing folder on the way, as the logger would make them; one that cannot be made
    // shows in the open below.
    const std::wstring wide = platform::fs::FromSystemPath(path);
    for (size_t at = wide.find_first_of(L"/\\", 1); at != std::wstring::npos; at = wide.find_first_of(L"/\\", at + 1))
        platform::fs::MakeFolder(std::wstring_view(wide).substr(0, at));
    platform::fs::File f;
    if (!f.Open(platform::fs::FromSystemPath(path), platform::fs::File::Mode::Append))
        throw std::runtime_error("log file cannot be created");
}

// spdlog built for wide file names (on Windows) opens the log by its wide path; elsewhere it takes
// the system's bytes.
template <class Name>
Name LogFileName(const std::string& systemPath)
{
    if constexpr (std::is_same_v<Name, std::wstring>)
        return platform::fs::FromSystemPath(systemPath);
    else
        return systemPath;
}

spdlog::level::level_enum LibraryLevel(int32_t level)
{
    switch (level)
    {
    case klog::kEmergency:
    case klog::kAlert:
    case klog::kCritical: return spdlog::level::critical;
    case klog::kError: return spdlog::level::err;
    case klog::kWarning: return spdlog::level::warn;
    case klog::kNotice:
    case klog::kInfo: return spdlog::level::info;
    default: return spdlog::level::debug;
    }
}
} // namespace

// ---- %K ----

void module_flag::format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest)
{
    const spdlog::string_view_t name = msg.logger_name;
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
        ++digits;
    const spdlog::string_view_t index(name.data(), digits);

    if (!padinfo_.enabled())
    {
        dest.append(index.data(), index.data() + index.size());
        return;
    }
    static constexpr char kSpaces[] = "                                                                ";
    auto pad = [&dest](long count) { dest.append(kSpaces, kSpaces + count); };
    long remaining = static_cast<long>(padinfo_.width_) - static_cast<long>(index.size());
    if (remaining > 0 && padinfo_.side_ == spdlog::details::padding_info::pad_side::left)
    {
        pad(remaining);
        remaining = 0;
    }
    else if (remaining > 0 && padinfo_.side_ == spdlog::details::padding_info::pad_side::center)
    {
        const long half = remaining / 2;
        pad(half);
        remaining = half + (remaining & 1);
    }
    dest.append(index.data(), index.data() + index.size());
    if (remaining >= 0)
        pad(remaining);
    else if (padinfo_.truncate_)
        dest.resize(static_cast<size_t>(static_cast<long>(dest.size()) + remaining));
}

std::unique_ptr<spdlog::custom_flag_formatter> module_flag::clone() const
{
    auto copy = std::make_unique<module_flag>();
    copy->set_padding_info(padinfo_);
    return copy;
}

std::unique_ptr<spdlog::custom_flag_formatter> MakeModuleFlag() { return std::make_unique<module_flag>(); }

// ---- options file ----

std::string LogOptionsPath(const std::string& logFilePath)
{
    const size_t sep = platform::FindLastPathSeparator(logFilePath);
    if (sep == std::string::npos)
        return kOptionsFileName; // beside a log file named without a folder
    std::string folder = logFilePath.substr(0, sep);
    while (!folder.empty() && platform::IsPathSeparator(folder.back()))
        folder.pop_back();
    return folder + "/" + kOptionsFileName;
}

void ParseLogOptions(SLogTable& table, std::string_view content)
{
    int current = -1;
    auto select = [&](int module) {
        if (module == current)
            return;
        if (current == 0)
            CopyGlobalSwitches(table);
        current = module;
    };

    size_t start = 0;
    while (start <= content.size())
    {
        size_t end = content.find('\n', start);
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        start = end + 1;

        long long index = 0;
        std::string_view name;
        if (NumberHeader(line, index))
        {
            if (index >= 0 && index < static_cast<long long>(SLogTable::kModules))
                select(static_cast<int>(index));
            continue;
        }
        if (NameHeader(line, name))
        {
            const int module = FindModuleByName(table, name);
            if (module >= 0)
                select(module);
            continue;
        }

        size_t i = 0;
        const std::string_view word = NextWord(line, i);
        SkipBlanks(line, i);
        long long value = 0;
        if (current < 0 || word.empty() || !ReadInteger(line, i, value))
            continue;
        for (uint32_t level = 0; level < SLogTable::kLevels; ++level)
        {
            if (word == kLevelWords[level])
            {
                table.enabled[current][level] = value != 0 ? 1 : 0;
                break;
            }
        }
    }
    if (current == 0)
        CopyGlobalSwitches(table);
}

void FillDefaultModuleNames(SLogTable& table)
{
    for (const SDefaultName& d : kDefaultNames)
        RegisterLogModule(table, d.name, d.index);
}

// ---- set-up ----

void InitLogger(SLogTable& table)
{
    const std::string logPath = SystemPath(logdetail::CurrentLogFilePath());
    if (logPath.empty())
        return;
    const std::string optionsPath = LogOptionsPath(logPath);

    std::string options;
    bool haveOptions = ReadWholeFile(optionsPath, options);

    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\r\n");
    formatter->add_flag<module_flag>('K').set_pattern(kLogPattern);

    CheckLogFileCreatable(logPath);
    std::shared_ptr<spdlog::logger> base = spdlog::get(kLoggerName);
    if (base == nullptr)
        base = spdlog::create_async<spdlog::sinks::basic_file_sink_mt>(kLoggerName,
                                                                       LogFileName<spdlog::filename_t>(logPath), false);
    logdetail::ArmStopAtUnload();
    spdlog::flush_every(std::chrono::seconds(5));
    base->set_level(spdlog::level::trace);
    base->set_error_handler([](const std::string&) {});
    base->set_formatter(std::move(formatter));
    if (spdlog::get(kLoggerName) == nullptr)
        spdlog::register_logger(base);

    auto loggers = std::make_unique<SLogLoggers>();
    loggers->base = base;
    for (uint32_t m = 0; m < SLogTable::kModules; ++m)
        loggers->modules[m] = base->clone(std::to_string(m));

    FillDefaultModuleNames(table);

    if (!haveOptions &&
        platform::fs::WriteTextFileIfMissing(platform::fs::FromSystemPath(optionsPath), kDefaultOptions))
        haveOptions = ReadWholeFile(optionsPath, options);
    if (haveOptions)
        ParseLogOptions(table, options);

    table.logger.store(loggers.release(), std::memory_order_release);
}

namespace logdetail
{
void WriteLogRecord(SLogLoggers& loggers, uint32_t module, int32_t level, const char* sourceFile, int32_t line,
                    const char* function, const wchar_t* text, size_t length)
{
    constexpr size_t kRecordUnits = 4095;
    char utf8[4 * kRecordUnits];
    if (length > kRecordUnits)
    {
        length = kRecordUnits;
        // A character whose surrogate pair the cut would split is left out whole.
        if (textcodec::IsHighSurrogate(static_cast<char32_t>(text[length - 1])))
            --length;
    }
    const size_t bytes = textcodec::WriteUtf8(text, text + length, utf8);
    const spdlog::source_loc where(sourceFile ? sourceFile : "", line, function ? function : "");
    loggers.modules[module]->log(where, LibraryLevel(level), spdlog::string_view_t(utf8, bytes));
}

void ReleaseLoggers(SLogLoggers* loggers)
{
    if (loggers == nullptr)
        return;
    try
    {
        loggers->base->flush();
    }
    catch (...)
    {
    }
    try
    {
        spdlog::shutdown(); // joins the writer (after the queue is drained) and the flusher
    }
    catch (...)
    {
    }
    delete loggers; // the last handles: the file is closed
}
} // namespace logdetail
