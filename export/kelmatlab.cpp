// The exported C functions of the session reader. Every export runs its body through Guarded:
// no exception reaches the host, which gets the function's error code (or a null text) instead,
// and one process-wide lock serialises the calls of several host threads.
#include "export/kelmatlab.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "export/reader-formats.h"
#include "export/src/reader/open-files.h"
#include "export/src/reader/parser-factory.h"
#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "kel-lib-streams-db/src/formats/ILmGpsTrace.h"
#include "kel-lib-streams-db/src/formats/ILmParser.h"
#include "kel-lib-streams-db/src/formats/SuperChannel.h"
#include "kel-lib-streams-db/src/formats/SuperParser.h"
#include "kel-lib-streams-db/src/formats/gps/GpsChannels.h"
#include "kel-lib-util-func/src/files/memory-mapped-array.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "platform/codepage.h"
#include "platform/compiler.h"
#include "platform/fs.h"
#include "platform/known-folders.h"
#include "platform/large-buffer.h"
#include "platform/remover.h"
#include "platform/thread.h"

static_assert(offsetof(std::tm, tm_sec) == offsetof(kelmatlab_date_time, seconds) &&
                  offsetof(std::tm, tm_isdst) == offsetof(kelmatlab_date_time, daylight_flag) &&
                  sizeof(std::tm::tm_isdst) == sizeof(int32_t),
              "the host's date-and-time record is the head of std::tm");
static_assert(SFileTLM::kRawTypes == KELMATLAB_GPS_RAW_TYPES, "the registry holds every raw type the host reads");
static_assert(KELMATLAB_GPS_GRID_MAX_POINTS == kGpsGridMaxPoints, "the host is told the bound every GPS grid keeps");

namespace
{
std::string g_lastOpenError;
int32_t g_indexCounter = 0;
uint64_t g_gpsPeriodUs = 100000;
bool g_closeAtExitRegistered = false;

// Held for the whole of every export. Recursive, so that a body which reaches another guarded
// path on the same thread cannot deadlock; a plain lock of the library's own, so it needs no
// destruction at unload.
std::recursive_mutex g_callLock;

// The one way into the library for every export: runs body under the call lock (the reader's
// formats assembled before the first) and gives its result, or onFailure when anything escapes
// it, after handing the failure's text to failed (which may not throw out).
template <class R, class F, class Failed>
R Guarded(R onFailure, F&& body, Failed&& failed) noexcept
{
    const char* what = "unexpected error";
    std::lock_guard<std::recursive_mutex> hold(g_callLock);
    try
    {
        AssembleReaderSessionFormats();
        return body();
    }
    catch (const std::exception& e)
    {
        what = e.what();
    }
    catch (...)
    {
    }
    try
    {
        failed(what);
    }
    catch (...)
    {
    }
    return onFailure;
}

template <class R, class F>
R Guarded(R onFailure, F&& body) noexcept
{
    return Guarded(onFailure, std::forward<F>(body), [](const char*) {});
}

// The closes' files are removed by the library's own thread after close_file_i returns: the
// process ends, and the library unloads, only once they are gone. The remover stops first, so
// the sessions still open are removed here: a thread started now would wait on Windows for the
// loader's lock that this unload holds, and the unload for it.
void CloseAllAtExit()
{
    std::lock_guard<std::recursive_mutex> hold(g_callLock);
    platform::StopRemovals();
    CloseAllOpenFiles();
}

#if defined(KEL_HAS_UNLOAD_HOOK)
// dlclose runs this before the library's static objects are destroyed.
KEL_UNLOAD_HOOK void CloseAllAtUnload()
{
    std::lock_guard<std::recursive_mutex> hold(g_callLock);
    platform::StopRemovals();
    DestroyOpenFiles();
}
#endif

SFileTLM* FindByPath(const char* path, int32_t& index)
{
    for (auto& [i, entry] : GetOpenFiles())
        if (entry->path == path)
        {
            index = i;
            return entry.get();
        }
    return nullptr;
}

CSuperChannel* FindChannel(CSuperParser& sp, int ch)
{
    const std::vector<CSuperChannel*>& list = sp.GetSuperChannels();
    if (ch < 0 || static_cast<size_t>(ch) >= list.size())
        return nullptr;
    return list[static_cast<size_t>(ch)];
}

// visit(session) for every session of the super parser, in order.
template <class F>
void ForEachSession(CSuperParser& sp, F&& visit)
{
    for (auto& [number, session] : sp.GetSessions())
        if (session)
            visit(*session);
}

// 1 and the lap; no session, or no lap l (a negative l is the first lap).
int FindLap(CSuperParser& sp, int l, SLmLap*& lap)
{
    if (sp.GetSessions().empty())
        return KELMATLAB_NO_SESSION;
    int count = 0;
    lap = nullptr;
    ForEachSession(sp, [&](SLmSession& session) {
        for (auto& [key, candidate] : session.laps)
        {
            if (!candidate || lap)
                continue;
            if (count >= l)
                lap = candidate;
            else
                ++count;
        }
    });
    return lap ? 1 : KELMATLAB_E_NO_LAP;
}

// The first file's parser, or null.
ILmParser* FirstParser(CSuperParser& sp)
{
    const LmSubParserMap& files = sp.GetSubParsers();
    if (files.empty() || !files.begin()->second)
        return nullptr;
    return files.begin()->second->parser;
}

// Entry and super parser of an index: 1, or an unknown index, or no super parser.
int Lookup(int index, SFileTLM*& entry, CSuperParser*& sp)
{
    entry = FindOpenFile(index);
    if (!entry)
        return KELMATLAB_E_INDEX;
    sp = entry->superParser.get();
    return sp ? 1 : KELMATLAB_E_NO_SUPER_PARSER;
}

// body(entry, sp) for an index with a super parser; otherwise Lookup's code. Nothing escapes.
template <class F>
int OnSession(int index, F&& body) noexcept
{
    return Guarded(KELMATLAB_E_INTERNAL, [&]() -> int {
        SFileTLM* entry = nullptr;
        CSuperParser* sp = nullptr;
        if (const int rc = Lookup(index, entry, sp); rc != 1)
            return rc;
        return body(entry, sp);
    });
}

// body(entry, sp, lap) once the lap is found too; otherwise Lookup's or FindLap's code.
template <class F>
int OnLap(int index, int lap, F&& body) noexcept
{
    return OnSession(index, [&](SFileTLM* entry, CSuperParser* sp) -> int {
        SLmLap* found = nullptr;
        if (const int rc = FindLap(*sp, lap, found); rc != 1)
            return rc;
        return body(entry, sp, found);
    });
}

// The getters that have no error codes: a bad index or any failure gives the fallback.
template <class R, class F>
R OnSessionOr(R fallback, int index, F&& body) noexcept
{
    return Guarded<R>(fallback, [&]() -> R {
        SFileTLM* entry = nullptr;
        CSuperParser* sp = nullptr;
        if (Lookup(index, entry, sp) != 1)
            return fallback;
        return body(entry, sp);
    });
}

// Entry of an open index, or null; body(entry) otherwise gives the result. Nothing escapes.
template <class R, class F>
R OnEntry(R unknown, R onFailure, int index, F&& body) noexcept
{
    return Guarded<R>(onFailure, [&]() -> R {
        SFileTLM* entry = FindOpenFile(index);
        return entry ? body(*entry) : unknown;
    });
}

const char* TextOf(int index, const std::string& (CSuperParser::*getter)())
{
    return OnSessionOr<const char*>(nullptr, index,
                                    [&](SFileTLM*, CSuperParser* sp) { return (sp->*getter)().c_str(); });
}

// getter: a CSuperChannel member returning the text.
template <class Getter>
const char* ChannelText(int index, int channel, Getter getter)
{
    return OnSessionOr<const char*>(nullptr, index, [&](SFileTLM*, CSuperParser* sp) -> const char* {
        CSuperChannel* c = FindChannel(*sp, channel);
        return c ? (c->*getter)().c_str() : nullptr;
    });
}

// ---- GPS ----

struct SGpsChannelRef
{
    const SGpsChannelData<float>* floats = nullptr;
    const SGpsChannelData<double>* doubles = nullptr;
    const SGpsChannelDesc* desc = nullptr;
    size_t count = 0;
};

// Channel ch among the entries that have a descriptor and values, floats first.
bool FindGpsChannel(const SFileTLM& entry, int ch, SGpsChannelRef& out)
{
    if (ch < 0)
        return false;
    int n = 0;
    for (const auto& c : entry.floatChannels)
        if (c.desc && !c.values.empty() && n++ == ch)
        {
            out.floats = &c;
            out.desc = c.desc;
            out.count = c.values.size();
            return true;
        }
    for (const auto& c : entry.doubleChannels)
        if (c.desc && !c.values.empty() && n++ == ch)
        {
            out.doubles = &c;
            out.desc = c.desc;
            out.count = c.values.size();
            return true;
        }
    return false;
}

int CountGpsChannels(const SFileTLM& entry)
{
    int n = 0;
    for (const auto& c : entry.floatChannels)
        n += c.desc && !c.values.empty();
    for (const auto& c : entry.doubleChannels)
        n += c.desc && !c.values.empty();
    return n;
}

// Fills an entry's cache once; a fill that fails (or answers false) leaves it empty, to be tried
// again on the next call. False when the fill answered false.
template <class Fill, class Clear>
bool FillOnce(bool& done, Fill fill, Clear clear)
{
    if (done)
        return true;
    bool filled = false;
    try
    {
        filled = fill();
    }
    catch (...)
    {
        clear();
        throw;
    }
    if (!filled)
    {
        clear();
        return false;
    }
    done = true;
    return true;
}

// False when the grids of the files' windows would hold more than the maximum over the session:
// every file's points are counted before the first is made, so nothing large is ever allocated.
bool ResampleOnce(SFileTLM& entry, CSuperParser& sp)
{
    return FillOnce(
        entry.gpsResampled,
        [&] {
            return sp.ResampleBestGpsTraces(g_gpsPeriodUs, kGpsGridMaxPoints, entry.floatChannels, entry.doubleChannels,
                                            entry.gpsAxis);
        },
        [&] {
            entry.floatChannels.clear();
            entry.doubleChannels.clear();
            entry.gpsAxis.clear();
        });
}

void CollectRawOnce(SFileTLM& entry, CSuperParser& sp)
{
    FillOnce(
        entry.rawCollected,
        [&] {
            sp.CollectRawGpsSamples(entry.rawSamples);
            return true;
        },
        [&] { entry.rawSamples.clear(); });
}

struct SRawChannelType
{
    const char* name;
    const char* nameNoSpaces;
    const char* unit;
};
constexpr SRawChannelType kRawTypeTexts[KELMATLAB_GPS_RAW_TYPES] = {
    {"ECEF position_X", "ECEF_position_X", "m"},
    {"ECEF position_Y", "ECEF_position_Y", "m"},
    {"ECEF position_Z", "ECEF_position_Z", "m"},
    {"ECEF velocity_X", "ECEF_velocity_X", "m/s"},
    {"ECEF velocity_Y", "ECEF_velocity_Y", "m/s"},
    {"ECEF velocity_Z", "ECEF_velocity_Z", "m/s"},
    {"N Satellites", "N_Satellites", "#"},
    {"ITOW", "ITOW", "ms"},
    {"Week N", "Week_N", "#"},
};

// The text of a raw type, for an open file that holds raw samples; otherwise null.
const char* RawTypeText(int index, int type, const char* SRawChannelType::*text)
{
    return OnEntry<const char*>(nullptr, nullptr, index, [&](SFileTLM& entry) -> const char* {
        if (entry.rawSamples.empty() || !SFileTLM::IsRawType(type))
            return nullptr;
        return kRawTypeTexts[type].*text;
    });
}

enum class EGpsText
{
    Name,
    NameNoSpaces,
    Unit,
};

// The resampled-channel text getters share this: the process-wide text is emptied first.
const char* GpsText(std::string& text, int index, int ch, EGpsText what)
{
    return Guarded<const char*>(nullptr, [&]() -> const char* {
        text.clear();
        SFileTLM* entry = FindOpenFile(index);
        SGpsChannelRef ref;
        if (!entry || !FindGpsChannel(*entry, ch, ref))
            return nullptr;
        const std::wstring& wide = what == EGpsText::Name           ? ref.desc->name
                                   : what == EGpsText::NameNoSpaces ? ref.desc->GetNameNoSpaces()
                                                                    : ref.desc->unit;
        text = WStringToUtf8(wide);
        return text.c_str();
    });
}

bool BadBuffers(const double* times, const double* values, int count) { return !times || !values || count <= 0; }

// The last-open-error text of a session that cannot be opened: its path as the host gave it (in
// UTF-8, as every text the host gets) and the cause.
std::string OpenFailure(const char* path, const std::string& cause)
{
    const std::string text = AnsiToUtf8(path);
    return "Cannot open " + (text.empty() ? std::string(path) : text) + ": " + cause;
}

// The cause of a session file that cannot be opened, as the host reads it: a folder is named as
// one, any other entry that is no regular file as that.
std::string ProbeCause(const std::wstring& wide, platform::SysError probe)
{
    platform::fs::FileStat st;
    if (probe == platform::SysError::NotRegular && platform::fs::Stat(wide, st) == platform::SysError::None &&
        st.isFolder)
        return "is a folder";
    return platform::SysErrorText(probe);
}

// What a file that cannot be read as a session gets: 0 and its text naming the path and the
// cause. An empty one is left to the parse, which names that case itself.
bool RefusedSessionFile(const char* path, const std::wstring& wide, bool& empty)
{
    int64_t size = 0;
    const platform::SysError probe = ProbeSessionFile(wide, size);
    empty = probe == platform::SysError::None && size == 0;
    if (probe == platform::SysError::None)
        return false;
    g_lastOpenError = OpenFailure(path, ProbeCause(wide, probe));
    return true;
}

// The body of open_file. The entry is built here and owns what the open makes (work folder,
// parser, super parser), so every way out before it reaches the registry leaves nothing behind.
int OpenFile(const char* path)
{
    g_lastOpenError.clear();
    if (!path)
        return KELMATLAB_E_ARGUMENT;
    int32_t index = 0;
    if (FindByPath(path, index))
        return index;
    if (g_indexCounter == INT32_MAX)
        return KELMATLAB_E_INTERNAL; // every index has been handed out once
    index = ++g_indexCounter;
    // Byte for byte where the system's narrow text is UTF-8: bytes that are not UTF-8 travel as the
    // units that give them back. A path that is no text of the system names no file.
    std::wstring wide;
    if (!platform::SystemTextToWide(path, wide))
    {
        g_lastOpenError = OpenFailure(path, "the path is not text of the system code page");
        return KELMATLAB_OPEN_PARSE_FAILED;
    }
    if (!IsSessionFileKind(GetSessionFileKind(wide)))
        return KELMATLAB_OPEN_BAD_EXTENSION;
    bool empty = false;
    if (RefusedSessionFile(path, wide, empty))
        return KELMATLAB_OPEN_PARSE_FAILED;
    auto entry = std::make_unique<SFileTLM>();
    entry->path = path;
    // Absolute now: the backing files are opened again later, whatever the host's folder is then.
    const std::wstring temp = platform::fs::AbsolutePath(platform::TempFolder());
    std::wstring cause = L"the current folder is unknown";
    if (!temp.empty())
        entry->workFolder = CreateWorkFolder(wide, temp, &cause);
    if (entry->workFolder.empty())
    {
        g_lastOpenError =
            "Cannot create the work folder in " + WStringToUtf8(platform::TempFolder()) + ": " + WStringToUtf8(cause);
        return KELMATLAB_OPEN_PARSE_FAILED;
    }
    std::wstring expansion;
    entry->parser.reset(CreateParserForFile(&CNullGestInfoWIP::GetInstance(), wide, entry->workFolder, &expansion));
    if (!entry->parser && !expansion.empty())
    {
        g_lastOpenError =
            empty ? "Zero length file"
                  : OpenFailure(path, "the compressed session cannot be expanded: " + WStringToUtf8(expansion));
        return KELMATLAB_OPEN_PARSE_FAILED;
    }
    if (!entry->parser)
        return KELMATLAB_OPEN_NO_PARSER;
    try
    {
        entry->superParser = std::make_unique<CSuperParser>();
    }
    catch (const std::bad_alloc&)
    {
        return KELMATLAB_OPEN_NO_SUPER_PARSER;
    }
    SParseResult result;
    {
        // The samples' backing files are written on a second thread while the parse decodes, where
        // that pays: for a reader that writes behind its parse, beside a second processor (on one,
        // the hand-over would only add to the work). The thread ends with the parse, so none
        // outlives the call.
        std::optional<MemoryMappedArray::BackgroundWrites> writes;
        if (entry->parser->WritesBehindTheParse() && platform::SecondProcessorRunsWork())
            writes.emplace();
        result = entry->parser->ParsaFile();
    }
    if (!result.ok)
    {
        g_lastOpenError = WStringToUtf8(result.message);
        return KELMATLAB_OPEN_PARSE_FAILED;
    }
    std::map<double, ILmParser*> files{{0.0, entry->parser.get()}};
    entry->superParser->Build(files);
    if (!GetOpenFiles().emplace(index, std::move(entry)).second)
        return KELMATLAB_OPEN_REGISTRY_FAILED;
    if (!g_closeAtExitRegistered)
    {
        // At exit the handlers registered after the first open's objects run before their
        // destructors, so the files close while those objects exist.
        g_closeAtExitRegistered = std::atexit(CloseAllAtExit) == 0;
    }
    return index;
}

// The body of close_file_i, also reached by close_file_n (the guard is taken once per call).
int CloseIndex(int index)
{
    OpenFileRegistry& files = GetOpenFiles();
    const auto it = files.find(index);
    if (it == files.end())
        return KELMATLAB_E_INDEX;
    files.erase(it);
    platform::RunLater(platform::GiveBackFreeHeap);
    return index;
}
} // namespace

extern "C"
{

    // ---------------------------------------------------------------------------------------------
    // Opening and closing

    int open_file(const char* path)
    {
        return Guarded(
            KELMATLAB_OPEN_PARSE_FAILED,
            [&] {
                const int index = OpenFile(path);
                // What the parse's buffers took goes back now, not at some later request.
                platform::GiveBackFreeHeap();
                return index;
            },
            [](const char* what) { g_lastOpenError = std::string("Open failed: ") + what; });
    }

    int close_file_i(int index)
    {
        return Guarded(KELMATLAB_E_INTERNAL, [&] { return CloseIndex(index); });
    }

    int close_file_n(const char* path)
    {
        return Guarded(KELMATLAB_E_INTERNAL, [&]() -> int {
            if (!path)
                return KELMATLAB_E_ARGUMENT;
            int32_t index = 0;
            if (!FindByPath(path, index))
                return KELMATLAB_CLOSE_NOT_OPEN;
            return CloseIndex(index);
        });
    }

    const char* get_last_open_error(void)
    {
        return Guarded<const char*>("", [] { return g_lastOpenError.c_str(); });
    }
    const char* get_library_date(void)
    {
        return Guarded<const char*>("", [] { return __DATE__; });
    }
    const char* get_library_time(void)
    {
        return Guarded<const char*>("", [] { return __TIME__; });
    }

    // ---------------------------------------------------------------------------------------------
    // Channels

    int get_channels_count(int index)
    {
        return OnSession(
            index, [&](SFileTLM*, CSuperParser* sp) -> int { return static_cast<int>(sp->GetSuperChannels().size()); });
    }

    const char* get_channel_name(int index, int channel)
    {
        return ChannelText(index, channel, &CSuperChannel::GetName);
    }

    const char* get_channel_name_no_spaces(int index, int channel)
    {
        return ChannelText(index, channel, &CSuperChannel::GetNameNoSpaces);
    }

    const char* get_channel_units(int index, int channel)
    {
        return ChannelText(index, channel, &CSuperChannel::GetUnit);
    }

    int get_channel_samples_count(int index, int channel)
    {
        return OnSession(index, [&](SFileTLM*, CSuperParser* sp) -> int {
            CSuperChannel* c = FindChannel(*sp, channel);
            if (!c)
                return KELMATLAB_E_CHANNEL;
            return static_cast<int>(static_cast<int32_t>(c->GetNumSamples()));
        });
    }

    int get_channel_samples(int index, int channel, double* times, double* values, int count)
    {
        return OnSession(index, [&](SFileTLM*, CSuperParser* sp) -> int {
            CSuperChannel* c = FindChannel(*sp, channel);
            if (!c)
                return KELMATLAB_E_CHANNEL;
            if (BadBuffers(times, values, count))
                return KELMATLAB_E_ARGUMENT;
            const int32_t copied = c->GetSamples(times, values, count);
            // The count was right, yet a backing file gave fewer samples than it holds.
            if (copied != count && static_cast<uint64_t>(count) == c->GetNumSamples())
                return KELMATLAB_E_INTERNAL;
            return copied;
        });
    }

    // ---------------------------------------------------------------------------------------------
    // Laps

    int get_laps_count(int index)
    {
        return OnSession(index, [&](SFileTLM*, CSuperParser* sp) -> int {
            int laps = 0;
            ForEachSession(*sp, [&](SLmSession& session) { laps += session.lapCount; });
            return laps;
        });
    }

    int get_lap_info(int index, int lap, double* start, double* duration)
    {
        return OnSession(index, [&](SFileTLM*, CSuperParser* sp) -> int {
            if (!start || !duration)
                return KELMATLAB_E_ARGUMENT;
            SLmLap* found = nullptr;
            if (FindLap(*sp, lap, found) != 1)
                return KELMATLAB_NO_LAP_INFO;
            *start = static_cast<double>(found->start) * 1e-6;
            *duration = static_cast<double>(found->duration) * 1e-6;
            return KELMATLAB_OUTPUTS_SET;
        });
    }

    int get_lap_channel_samples_count(int index, int lap, int channel)
    {
        return OnLap(index, lap, [&](SFileTLM*, CSuperParser* sp, SLmLap* found) -> int {
            CSuperChannel* c = FindChannel(*sp, channel);
            if (!c)
                return KELMATLAB_E_LAP_CHANNEL;
            const uint64_t n = c->GetNumSamplesInWindow(found->start, found->start + found->duration);
            // A backing file gave out: a failure, never an empty lap.
            if (n == ILmChannel::kWindowReadFailed)
                return KELMATLAB_E_INTERNAL;
            return static_cast<int>(static_cast<int32_t>(n));
        });
    }

    int get_lap_channel_samples(int index, int lap, int channel, double* times, double* values, int count)
    {
        return OnLap(index, lap, [&](SFileTLM*, CSuperParser* sp, SLmLap* found) -> int {
            CSuperChannel* c = FindChannel(*sp, channel);
            if (!c)
                return KELMATLAB_E_LAP_CHANNEL;
            if (BadBuffers(times, values, count))
                return KELMATLAB_E_ARGUMENT;
            const int32_t got =
                c->GetSamplesInWindow(found->start, found->start + found->duration, times, values, count);
            return got == ILmChannel::kWindowSamplesFailed ? KELMATLAB_E_INTERNAL : got;
        });
    }

    int get_session_duration(int index, double* seconds)
    {
        return OnSession(index, [&](SFileTLM*, CSuperParser* sp) -> int {
            if (!seconds)
                return KELMATLAB_E_ARGUMENT;
            if (sp->GetSessions().empty())
                return KELMATLAB_NO_SESSION;
            uint64_t total = 0;
            ForEachSession(*sp, [&](SLmSession& session) { total += session.duration; });
            *seconds = static_cast<double>(total) * 1e-6;
            return KELMATLAB_OUTPUTS_SET;
        });
    }

    // ---------------------------------------------------------------------------------------------
    // Resampled GPS channels

    int set_GPS_sample_freq(double frequency)
    {
        return Guarded(KELMATLAB_E_INTERNAL, [&]() -> int {
            if (!(frequency >= KELMATLAB_GPS_FREQ_MIN && frequency <= KELMATLAB_GPS_FREQ_MAX))
                return KELMATLAB_GPS_FREQ_OUT_OF_RANGE;
            for (auto& [i, entry] : GetOpenFiles())
                if (!entry->floatChannels.empty() || !entry->doubleChannels.empty() || !entry->gpsAxis.empty())
                    return KELMATLAB_GPS_FREQ_IN_USE;
            g_gpsPeriodUs = static_cast<uint64_t>(1000000.0 / frequency);
            return KELMATLAB_GPS_FREQ_SET;
        });
    }

    int get_GPS_channels_count(int index)
    {
        return OnSession(index, [&](SFileTLM* entry, CSuperParser* sp) -> int {
            if (!ResampleOnce(*entry, *sp))
                return KELMATLAB_E_GPS_GRID_TOO_LARGE;
            return CountGpsChannels(*entry);
        });
    }

    const char* get_GPS_channel_name(int index, int channel)
    {
        static std::string text;
        return GpsText(text, index, channel, EGpsText::Name);
    }

    const char* get_GPS_channel_name_no_spaces(int index, int channel)
    {
        static std::string text;
        return GpsText(text, index, channel, EGpsText::NameNoSpaces);
    }

    const char* get_GPS_channel_units(int index, int channel)
    {
        static std::string text;
        return GpsText(text, index, channel, EGpsText::Unit);
    }

    int get_GPS_channel_samples_count(int index, int channel)
    {
        return OnEntry(KELMATLAB_E_INDEX, KELMATLAB_E_INTERNAL, index, [&](SFileTLM& entry) -> int {
            SGpsChannelRef ref;
            if (!FindGpsChannel(entry, channel, ref))
                return KELMATLAB_E_CHANNEL;
            return static_cast<int>(ref.count);
        });
    }

    int get_GPS_channel_samples(int index, int channel, double* times, double* values, int max)
    {
        return OnEntry(KELMATLAB_E_INDEX, KELMATLAB_E_INTERNAL, index, [&](SFileTLM& entry) -> int {
            SGpsChannelRef ref;
            if (!FindGpsChannel(entry, channel, ref))
                return KELMATLAB_E_GPS_CHANNEL_SAMPLES;
            if (BadBuffers(times, values, max))
                return KELMATLAB_E_ARGUMENT;
            size_t n = std::min({static_cast<size_t>(max), ref.count, entry.gpsAxis.size()});
            for (size_t j = 0; j < n; ++j)
            {
                times[j] = static_cast<double>(entry.gpsAxis[j]) * 0.001;
                values[j] = ref.floats ? static_cast<double>(ref.floats->values[j]) : ref.doubles->values[j];
            }
            return static_cast<int>(n);
        });
    }

    int get_lap_GPS_channel_samples_count(int index, int lap, int channel)
    {
        return OnLap(index, lap, [&](SFileTLM* entry, CSuperParser*, SLmLap* found) -> int {
            SGpsChannelRef ref;
            if (!FindGpsChannel(*entry, channel, ref))
                return KELMATLAB_E_LAP_GPS_CHANNEL;
            return entry->CountGpsAxisPointsInWindow(found->start, found->start + found->duration);
        });
    }

    int get_lap_GPS_channel_samples(int index, int lap, int channel, double* times, double* values, int max)
    {
        return OnLap(index, lap, [&](SFileTLM* entry, CSuperParser*, SLmLap* found) -> int {
            SGpsChannelRef ref;
            if (!FindGpsChannel(*entry, channel, ref))
                return KELMATLAB_E_LAP_GPS_CHANNEL;
            if (BadBuffers(times, values, max))
                return KELMATLAB_E_ARGUMENT;
            const uint64_t end = found->start + found->duration;
            return ref.floats ? entry->GetFloatGpsSamplesInWindow(*ref.floats, found->start, end, times, values, max)
                              : entry->GetDoubleGpsSamplesInWindow(*ref.doubles, found->start, end, times, values, max);
        });
    }

    // ---------------------------------------------------------------------------------------------
    // Raw GPS channels

    int get_GPS_raw_channels_count(int index)
    {
        return OnSession(index, [&](SFileTLM* entry, CSuperParser* sp) -> int {
            CollectRawOnce(*entry, *sp);
            return KELMATLAB_GPS_RAW_TYPES;
        });
    }

    const char* get_GPS_raw_channel_name(int index, int type)
    {
        return RawTypeText(index, type, &SRawChannelType::name);
    }

    const char* get_GPS_raw_channel_name_no_spaces(int index, int type)
    {
        return RawTypeText(index, type, &SRawChannelType::nameNoSpaces);
    }

    const char* get_GPS_raw_channel_units(int index, int type)
    {
        return RawTypeText(index, type, &SRawChannelType::unit);
    }

    int get_GPS_raw_channel_samples_count(int index, int type)
    {
        return OnEntry(KELMATLAB_E_INDEX, KELMATLAB_E_INTERNAL, index, [&](SFileTLM& entry) -> int {
            if (entry.rawSamples.empty())
                return KELMATLAB_E_NO_RAW_GPS;
            if (!SFileTLM::IsRawType(type))
                return KELMATLAB_E_RAW_TYPE_COUNT;
            return static_cast<int>(entry.rawSamples.size());
        });
    }

    int get_GPS_raw_channel_samples(int index, int type, double* times, double* values, int max)
    {
        return OnEntry(KELMATLAB_E_INDEX, KELMATLAB_E_INTERNAL, index, [&](SFileTLM& entry) -> int {
            if (entry.rawSamples.empty())
                return KELMATLAB_E_NO_RAW_GPS;
            if (!SFileTLM::IsRawType(type))
                return KELMATLAB_E_RAW_TYPE_SAMPLES;
            if (BadBuffers(times, values, max))
                return KELMATLAB_E_ARGUMENT;
            const size_t n = std::min(static_cast<size_t>(max), entry.rawSamples.size());
            for (size_t j = 0; j < n; ++j)
            {
                times[j] = entry.rawSamples[j].timeMs * 0.001;
                values[j] = SFileTLM::RawValue(entry.rawSamples[j], type);
            }
            return static_cast<int>(n);
        });
    }

    int get_lap_GPS_raw_channel_samples_count(int index, int lap)
    {
        return OnSession(index, [&](SFileTLM* entry, CSuperParser* sp) -> int {
            if (entry->rawSamples.empty())
                return KELMATLAB_E_LAP_NO_RAW_GPS;
            SLmLap* found = nullptr;
            if (const int rc = FindLap(*sp, lap, found); rc != 1)
                return rc;
            return entry->CountRawGpsSamplesInWindow(found->start, found->start + found->duration);
        });
    }

    int get_lap_GPS_raw_channel_samples(int index, int lap, int type, double* times, double* values, int max)
    {
        return OnLap(index, lap, [&](SFileTLM* entry, CSuperParser*, SLmLap* found) -> int {
            if (!SFileTLM::IsRawType(type))
                return 0; // a count: no sample of a type outside 0 to 8 is copied
            if (BadBuffers(times, values, max))
                return KELMATLAB_E_ARGUMENT;
            return entry->GetRawGpsSamplesInWindow(type, found->start, found->start + found->duration, times, values,
                                                   max);
        });
    }

    // ---------------------------------------------------------------------------------------------
    // Metadata

    const char* get_track_name(int index) { return TextOf(index, &CSuperParser::GetTrackName); }
    const char* get_racer_name(int index) { return TextOf(index, &CSuperParser::GetRacerName); }
    const char* get_vehicle_name(int index) { return TextOf(index, &CSuperParser::GetVehicleName); }
    const char* get_championship_name(int index) { return TextOf(index, &CSuperParser::GetChampionshipName); }
    const char* get_session_type_name(int index) { return TextOf(index, &CSuperParser::GetSessionTypeName); }

    const kelmatlab_date_time* get_date_and_time(int index)
    {
        return OnSessionOr<const kelmatlab_date_time*>(nullptr, index, [&](SFileTLM*, CSuperParser* sp) {
            return reinterpret_cast<const kelmatlab_date_time*>(sp->GetDateTime());
        });
    }

    int get_logger_id(int index)
    {
        return OnSessionOr(0, index, [&](SFileTLM*, CSuperParser* sp) -> int {
            ILmParser* first = FirstParser(*sp);
            if (!first || first->GetLoggerIdents().empty())
                return 0;
            const auto& head = *first->GetLoggerIdents().begin();
            // The list's first record, whatever serial the list is filed under.
            return head.second.empty() ? 0 : static_cast<int>(GetIdentSerialNumber(head.second.front()));
        });
    }

    int get_number_of_devices(int index)
    {
        return OnSessionOr(0, index, [&](SFileTLM*, CSuperParser* sp) -> int {
            ILmParser* first = FirstParser(*sp);
            return first ? static_cast<int>(first->GetDevices().size()) : 0;
        });
    }

    int get_device_id(int index, int device)
    {
        return OnSessionOr(0, index, [&](SFileTLM*, CSuperParser* sp) -> int {
            if (device < 0)
                return 0;
            ILmParser* first = FirstParser(*sp);
            if (!first || static_cast<size_t>(device) >= first->GetDevices().size())
                return 0;
            auto it = first->GetDevices().begin();
            std::advance(it, device);
            return it->second.empty() ? 0 : static_cast<int>(GetIdentSerialNumber(it->second.front()));
        });
    }

} // extern "C"
