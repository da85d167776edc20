/*
 * Keeps what parsing one file yields and runs the operations that cut across it. Channels enter
 * through AddChannel, which keeps their names apart, while traces, record sets and track infos are
 * put straight into their maps. GetTimeRange folds channels, traces and laps into one range.
 * LinkLapStarts builds on that range, so it gives right starts only once samples, traces and lap
 * ends are in place. ShiftTimes then moves all of these by one offset. Null entries in the
 * containers are skipped by these walks.
 */
#include "kel-lib-streams-db/src/formats/Parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "kel-lib-streams-db/src/formats/ILmChannel.h"
#include "kel-lib-streams-db/src/formats/ILmGpsTrace.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

// Blanks are substituted before trimming, so an underscore or percent sign at either end goes as
// well: "_RPM_1%" turns into " RPM 1 " and then "RPM 1".
std::string NormaliseChannelName(const std::string& name)
{
    std::string copy = name;
    for (char& c : copy)
    {
        if (c == '%' || c == '_')
            c = ' ';
    }
    return TrimRightBlanks(TrimLeftBlanks(copy));
}

CParser::CParser(const std::wstring& folder, const std::wstring& path)
    : dateTime_(ZeroCalendarTime()), workFolder_(folder), filePath_(path)
{
}

// Defined here, where ILmChannel.h is included, so that the owner members destroy channels through
// a complete type; Parser.h only forward-declares that class.
CParser::~CParser() = default;

// ---- channels ----

bool CParser::IsChannelNameTaken(const std::string& name, const ILmChannel* self) const
{
    for (const ILmChannel* channel : channels_)
    {
        if (channel != nullptr && channel != self && channel->GetName() == name)
            return true;
    }
    return false;
}

// Without a clash the channel keeps the name it came with, not the normalised one. With "RPM" in
// the list, a newcomer "RPM_" normalises to "RPM", clashes and becomes "RPM dup 1"; another "RPM_"
// becomes "RPM dup 2".
void CParser::AddChannel(ILmChannel* channel)
{
    if (channel == nullptr)
        return;
    if (std::find(channels_.begin(), channels_.end(), channel) != channels_.end())
        return; // already owned: a second entry would delete it twice
    const std::string name = channel->GetName();
    const std::string normalised = NormaliseChannelName(name);
    // Two channels of one name would become one super channel joining two sensors, so a name
    // taken as given counts as well as its normalised form.
    if (IsChannelNameTaken(normalised, channel) || IsChannelNameTaken(name, channel))
    {
        // The newcomer is not in the list yet, so at most size() names are taken and size() + 1
        // different candidates must include a free one. The test reads the name back through
        // GetName, so it judges what the channel really stored.
        for (size_t n = 1; n <= channels_.size() + 1; ++n)
        {
            channel->SetName(normalised + " dup " + std::to_string(n));
            if (!IsChannelNameTaken(channel->GetName(), channel))
                break;
        }
    }
    channels_.push_back(channel);
}

// The channel may already be in the list, as it is left out of each comparison. Renaming it to its
// present name therefore succeeds without a number.
void CParser::RenameChannel(ILmChannel* channel, const std::string& name)
{
    if (channel == nullptr)
        return;
    if (!IsChannelNameTaken(name, channel))
    {
        channel->SetName(name);
        // Checked again after setting, because what counts is the name the channel reports, which
        // need not equal the one requested. A clash at this point falls through to the numbered
        // names.
        if (!IsChannelNameTaken(channel->GetName(), channel))
            return;
    }
    const std::string normalised = NormaliseChannelName(name);
    for (size_t n = 1; n <= channels_.size() + 1; ++n)
    {
        channel->SetName(normalised + " dup " + std::to_string(n));
        if (!IsChannelNameTaken(channel->GetName(), channel))
            return;
    }
}

// ---- time range, shift, lap links ----

void CParser::GetTimeRange(uint64_t& first, uint64_t& last, int16_t& week, uint32_t& itow, uint64_t& longestPeriod)
{
    // Starting from the opposite extremes lets the first real time replace both bounds. If nothing
    // contributes, they come back inverted, which tells the caller that the range is empty.
    uint64_t lo = std::numeric_limits<uint64_t>::max();
    uint64_t hi = 0;
    uint64_t longest = 0;
    for (ILmChannel* channel : channels_)
    {
        // The count comes first: it reopens a closed storage, after which the first and last
        // times read true.
        if (channel == nullptr || channel->GetNumSamples() == 0)
            continue;
        lo = std::min(lo, channel->GetFirstTime());
        hi = std::max(hi, channel->GetLastTime());
        longest = std::max(longest, channel->GetPeriod());
    }

    int16_t lastWeek = 0;
    uint32_t lastItow = 0;
    for (const auto& entry : gpsTraces_)
    {
        ILmGpsTrace* trace = entry.second;
        if (trace == nullptr)
            continue;
        lo = std::min(lo, trace->GetFirstSampleTime());
        hi = std::max(hi, trace->GetLastSampleTime());
        int16_t w = 0;
        uint32_t i = 0;
        trace->GetLastWeekAndItow(w, i);
        if (w > lastWeek || i < lastItow)
        {
            lastWeek = w;
            lastItow = i;
        }
    }

    // Going through GetSessions instead of sessions_ refreshes each session's lap summary before
    // its laps are read.
    for (const auto& sessionEntry : GetSessions())
    {
        if (sessionEntry.second == nullptr)
            continue;
        for (const auto& lapEntry : sessionEntry.second->laps)
        {
            const SLmLap* lap = lapEntry.second;
            if (lap == nullptr)
                continue;
            // The lap's beginning is worked out from its time stamp and duration. Its `start`
            // field is not used, since LinkLapStarts fills that field from the result of this very
            // method.
            lo = std::min(lo, lap->timeStamp - lap->duration);
            hi = std::max(hi, lap->end);
        }
    }

    first = lo;
    last = hi;
    week = lastWeek;
    itow = lastItow;
    longestPeriod = longest;
}

void CParser::LinkLapStarts()
{
    uint64_t first = 0;
    uint64_t last = 0;
    int16_t week = 0;
    uint32_t itow = 0;
    uint64_t period = 0;
    GetTimeRange(first, last, week, itow, period);
    // `running` is carried across session borders, so a session's first lap starts where the
    // previous session's last lap ended. With a first time of 1000 and laps ending at 5000 and
    // 9000, the starts become 1000 and 5000.
    uint64_t running = first;
    for (const auto& sessionEntry : sessions_)
    {
        if (sessionEntry.second == nullptr)
            continue;
        for (const auto& lapEntry : sessionEntry.second->laps)
        {
            SLmLap* lap = lapEntry.second;
            if (lap == nullptr)
                continue;
            lap->start = running;
            running = lap->end;
        }
    }
}

void CParser::ShiftTimes(uint64_t from, uint64_t to, uint64_t lastLapEnd)
{
    for (const auto& entry : gpsTraces_)
    {
        if (entry.second != nullptr)
            entry.second->ShiftTimes(from, to);
    }
    for (ILmChannel* channel : channels_)
    {
        if (channel != nullptr)
            channel->ShiftTimes(from, to);
    }
    // Unsigned wrap-around makes one addition serve both directions. Moving from 1000 to 400 gives
    // 2^64 - 600, and adding that to 5000 yields 4400.
    const uint64_t delta = to - from;
    SLmLap* lastVisited = nullptr;
    for (const auto& sessionEntry : sessions_)
    {
        if (sessionEntry.second == nullptr)
            continue;
        for (const auto& lapEntry : sessionEntry.second->laps)
        {
            SLmLap* lap = lapEntry.second;
            if (lap == nullptr)
                continue;
            lap->start += delta;
            lap->end += delta;
            lap->timeStamp += delta;
            for (const auto& splitEntry : lap->splits)
            {
                SLmSplit* split = splitEntry.second;
                if (split == nullptr)
                    continue;
                split->start += delta;
                split->end += delta;
                split->timeStamp += delta;
            }
            lastVisited = lap;
        }
    }
    // Done after the loop so that the given end replaces the shifted one. `lastLapEnd` must
    // therefore already be on the new time axis; no delta is added to it.
    if (lastVisited != nullptr)
        lastVisited->end = lastLapEnd;
    for (SLmTimedRecord& record : timedRecords_)
        record.time += delta;
}

ILmGpsTrace* CParser::GetBestGpsTrace()
{
    // The score is a mean position error in cm: the smallest positive one wins. 0 (no fix), a
    // negative, NaN or infinite score never does.
    ILmGpsTrace* best = nullptr;
    double bestScore = 0.0;
    for (const auto& entry : gpsTraces_)
    {
        ILmGpsTrace* trace = entry.second;
        if (trace == nullptr)
            continue;
        const double score = trace->GetQualityScore();
        // The negated comparison also rejects NaN, for which `score > 0.0` is false; a plain
        // `score <= 0.0` would let it through.
        if (!(score > 0.0) || !std::isfinite(score))
            continue;
        if (best == nullptr || score < bestScore)
        {
            best = trace;
            bestScore = score;
        }
    }
    return best;
}

// The pointer refers to an element inside the vector, so it is good only until that vector is
// reallocated or the element removed.
SLmIdentRecord* CParser::GetFirstLoggerIdent()
{
    if (loggerIdents_.empty())
        return nullptr;
    std::vector<SLmIdentRecord>& list = loggerIdents_.begin()->second;
    return list.empty() ? nullptr : &list.front();
}

SLmLap* CParser::FindLastLap()
{
    if (sessions_.empty())
        return nullptr;
    auto it = std::prev(sessions_.end());
    if (it->second == nullptr || it->second->laps.empty())
    {
        if (it == sessions_.begin())
            return nullptr;
        // Only one step back is made. With sessions 1, 2 and 3 of which 2 and 3 have no laps, the
        // result is null even if session 1 has some.
        --it;
        if (it->second == nullptr || it->second->laps.empty())
            return nullptr;
    }
    return std::prev(it->second->laps.end())->second;
}

void CParser::TrackInfoHook(uint64_t, uint64_t, uint64_t) {}

void CParser::SelectTrackInfo(uint64_t a, uint64_t b, uint64_t c)
{
    // The hook runs before the lookup, so an override can still add to the track map or change the
    // current session and have it count here.
    TrackInfoHook(a, b, c);
    const std::string& name = currentSession_ != nullptr ? currentSession_->track : EmptySessionText();
    const auto it = trackInfo_.find(name);
    // Copies 16 bytes starting at offset 72, so a record must hold at least 88 bytes. When the
    // track name has no entry, the earlier selection stays.
    if (it != trackInfo_.end())
        std::memcpy(selectedTrackInfo_.data(), it->second.data() + 72, selectedTrackInfo_.size());
}

// ---- ILmParser getters ----

LmSessionMap& CParser::GetSessions()
{
    for (const auto& entry : sessions_)
    {
        if (entry.second != nullptr)
            entry.second->UpdateLapSummary();
    }
    return sessions_;
}

ILmGpsTrace* CParser::GetGpsTrace(const std::string& name)
{
    const auto it = gpsTraces_.find(name);
    return it == gpsTraces_.end() ? nullptr : it->second;
}

// Adds to whatever the set already holds, as GetGeneratedFiles does with its vector;
// GetRecordSetNames clears its output first.
void CParser::GetGpsTraceNames(std::set<std::string>& names)
{
    for (const auto& entry : gpsTraces_)
        names.insert(entry.first);
}

void CParser::GetGeneratedFiles(std::vector<std::wstring>& files)
{
    files.insert(files.end(), generatedFiles_.begin(), generatedFiles_.end());
}

void CParser::GetRecordSetNames(std::vector<std::wstring>& names)
{
    names.clear();
    for (const auto& entry : recordSets_)
        names.push_back(entry.first);
}

void CParser::GetRecordSet(const std::wstring& name, std::vector<SOdoRecord>& records)
{
    const auto it = recordSets_.find(name);
    if (it == recordSets_.end())
        records.clear();
    else
        records = it->second;
}

bool CParser::FindFirstFlaggedRecord(const std::wstring& name, uint32_t& firstKey, uint32_t& lastKey,
                                     float& firstReading, float& lastReading)
{
    const auto it = recordSets_.find(name);
    if (it == recordSets_.end() || it->second.empty())
    {
        firstKey = 0;
        lastKey = 0;
        firstReading = 0.0f;
        lastReading = 0.0f;
        return false;
    }
    const std::vector<SOdoRecord>& set = it->second;
    const auto firstValid = std::find_if(set.begin(), set.end(), [](const SOdoRecord& r) { return r.IsValid(); });
    if (firstValid == set.end())
        return false;
    // Searching from the back cannot fail here, because a valid record was already found from the
    // front. For keys 10, 20, 30 and 40 with only 20 and 30 valid, the outputs are 20 and 30; a
    // single valid record supplies both ends.
    const auto lastValid = std::find_if(set.rbegin(), set.rend(), [](const SOdoRecord& r) { return r.IsValid(); });
    firstKey = firstValid->key;
    lastKey = lastValid->key;
    firstReading = firstValid->Reading();
    lastReading = lastValid->Reading();
    return true;
}

void CParser::GetEvents(std::vector<SParserEvent>& events) { events.clear(); }

std::wstring CParser::GetLogFilePath(const std::wstring&) { return std::wstring(); }
