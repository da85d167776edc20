/*
 * Joins the parsed files of a session end to end and answers for them as one. Build takes the
 * files in ascending key order: one pass measures and places them, the next shifts their times and
 * GPS weeks, the last groups channels by name and renumbers sessions. The queries go back to the
 * file parsers and take the first file's answer, the first non-empty one, or the answers of all
 * files together, while the setters write to every file. The GPS resampling relies on the offsets
 * and spans Build stored, so Build has to run first.
 */
#include "kel-lib-streams-db/src/formats/SuperParser.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>

#include "kel-lib-streams-db/src/formats/ILmChannel.h"
#include "kel-lib-streams-db/src/formats/ILmGpsTrace.h"

namespace
{
// A file's span is counted in steps of its longest channel period, at least one second.
constexpr uint64_t kMinSpanStep = 1000000;

ILmGpsTrace* BestTrace(const SSubParserEntry* file)
{
    return file != nullptr && file->parser != nullptr ? file->parser->GetBestGpsTrace() : nullptr;
}

// visit(trace, file) for the best trace of every file that has one, in file order.
template <class F>
void ForEachBestTrace(const LmSubParserMap& files, F&& visit)
{
    for (const auto& item : files)
        if (ILmGpsTrace* trace = BestTrace(item.second))
            visit(*trace, *item.second);
}
} // namespace

CSuperParser::CSuperParser() : dateTime_(ZeroCalendarTime()) {}

CSuperParser::~CSuperParser() = default;

void CSuperParser::AddParsers(const std::map<double, ILmParser*>& parsers)
{
    for (const auto& [key, parser] : parsers)
    {
        if (parser == nullptr || subParsers_.count(key) != 0)
            continue;
        auto entry = std::make_unique<SSubParserEntry>();
        entry->parser = parser;
        // The insertion comes before the release so that, should it throw, the unique_ptr still
        // frees the entry.
        subParsers_.emplace(key, entry.get());
        entry.release(); // the map, which the getter hands out, owns it now
    }
}

bool CSuperParser::Build(const std::map<double, ILmParser*>& parsers)
{
    AddParsers(parsers);
    if (subParsers_.empty())
        return false;

    // Placement: every file starts where the previous one's span ends.
    uint64_t offset = 0;
    for (auto& item : subParsers_)
    {
        SSubParserEntry& entry = *item.second;
        uint64_t first = 0;
        uint64_t last = 0;
        int16_t week = 0;
        uint32_t itow = 0;
        uint64_t longest = 0;
        entry.parser->GetTimeRange(first, last, week, itow, longest);
        entry.first = first;
        entry.offset = offset;
        // The week passes through an unsigned field and is cast back in the next pass; the round
        // trip keeps negative values, -1 being stored as 65535 and read as -1 again.
        entry.week = static_cast<uint16_t>(week);
        entry.itow = itow;
        const uint64_t step = std::max(longest, kMinSpanStep);
        // Rounded up to whole steps; an exact multiple gains one more step. An empty file
        // (first all ones, last 0) wraps to a length of 1 and so spans one step.
        entry.span = step * ((last - first) / step + 1);
        offset += entry.span;
    }
    const uint64_t total = offset;

    // Shifting onto the joined axis; later files also rebase their GPS weeks on the previous
    // file's last week and time of week.
    bool firstEntry = true;
    int16_t previousWeek = 0;
    uint32_t previousItow = 0;
    for (auto& item : subParsers_)
    {
        SSubParserEntry& entry = *item.second;
        entry.parser->ShiftTimes(entry.first, entry.offset, entry.offset + entry.span);
        // The first file has no predecessor and keeps its weeks. For the others, the previous week
        // and time of week are those measured in the placement pass, not values read back from
        // rebased traces.
        if (!firstEntry)
        {
            std::set<std::string> names;
            entry.parser->GetGpsTraceNames(names);
            for (const std::string& name : names)
            {
                if (ILmGpsTrace* trace = entry.parser->GetGpsTrace(name))
                    trace->RebaseWeekAndItow(0, previousWeek, previousItow);
            }
        }
        firstEntry = false;
        previousWeek = static_cast<int16_t>(entry.week);
        previousItow = entry.itow;
    }

    // Super channels and the merged session numbering.
    const uint64_t start = subParsers_.begin()->second->offset;
    std::unordered_map<std::string, CSuperChannel*> byName;
    int32_t sessionNumber = 1;
    for (auto& item : subParsers_)
    {
        SSubParserEntry& entry = *item.second;
        for (ILmChannel* channel : entry.parser->GetChannels())
        {
            if (channel == nullptr || !channel->HoldsFloatSamples())
                continue; // only float channels are joined
            // The reference binds to the map slot, null for a new name, so storing through it lets
            // later files find the channel. A name in the first and third of three files gets one
            // super channel with two parts.
            CSuperChannel*& super = byName[channel->GetName()];
            if (super == nullptr)
            {
                auto made = std::make_unique<CSuperChannel>(channel->GetName(), start, total);
                superChannels_.push_back(made.get());
                super = made.release(); // the list, which the getter hands out, owns it now
            }
            super->AddPart(entry.offset, entry.span, channel);
        }
        for (const auto& session : entry.parser->GetSessions())
        {
            // The number advances only for a session that is stored, so null entries leave no gap:
            // sessions A, null, B in one file and C in the next become 1, 2 and 3. The files' own
            // session keys are dropped.
            if (session.second != nullptr)
                mergedSessions_[sessionNumber++] = session.second;
        }
    }
    return true;
}

LmSessionMap& CSuperParser::GetSessions()
{
    for (const auto& entry : mergedSessions_)
    {
        if (entry.second != nullptr)
            entry.second->UpdateLapSummary();
    }
    return mergedSessions_;
}

// Asks each file in key order through the member pointer, so one loop serves all the text getters.
// It returns a reference, so the fallback must be text that outlives the call, not a local string.
const std::string& CSuperParser::FirstText(const std::string& (ILmParser::*getter)())
{
    for (const auto& item : subParsers_)
    {
        const std::string& text = (item.second->parser->*getter)();
        if (!text.empty())
            return text;
    }
    return EmptySessionText();
}

const std::string& CSuperParser::GetVehicleName() { return FirstText(&ILmParser::GetVehicleName); }
const std::string& CSuperParser::GetTrackName() { return FirstText(&ILmParser::GetTrackName); }
const std::string& CSuperParser::GetRacerName() { return FirstText(&ILmParser::GetRacerName); }
const std::string& CSuperParser::GetChampionshipName() { return FirstText(&ILmParser::GetChampionshipName); }
const std::string& CSuperParser::GetSessionTypeName() { return FirstText(&ILmParser::GetSessionTypeName); }
const std::string& CSuperParser::GetNotes() { return FirstText(&ILmParser::GetNotes); }
const std::string& CSuperParser::GetHwnfText() { return FirstText(&ILmParser::GetHwnfText); }
const std::string& CSuperParser::GetPrfdText() { return FirstText(&ILmParser::GetPrfdText); }
const std::string& CSuperParser::GetRaceModeName() { return FirstText(&ILmParser::GetRaceModeName); }
const std::string& CSuperParser::GetTrackType() { return FirstText(&ILmParser::GetTrackType); }

LmIdentMap* CSuperParser::GetLoggerIdents()
{
    return subParsers_.empty() ? nullptr : &subParsers_.begin()->second->parser->GetLoggerIdents();
}

LmIdentMap* CSuperParser::GetDevices()
{
    return subParsers_.empty() ? nullptr : &subParsers_.begin()->second->parser->GetDevices();
}

SLmIdentRecord* CSuperParser::GetFirstLoggerIdent()
{
    for (const auto& item : subParsers_)
    {
        if (SLmIdentRecord* record = item.second->parser->GetFirstLoggerIdent())
            return record;
    }
    return nullptr;
}

std::tm* CSuperParser::GetDateTime()
{
    return subParsers_.empty() ? &dateTime_ : subParsers_.begin()->second->parser->GetDateTime();
}

std::vector<ILmGpsTrace*> CSuperParser::GetGpsTraces(const std::string& name)
{
    std::vector<ILmGpsTrace*> traces;
    for (const auto& item : subParsers_)
    {
        // Files without the trace are skipped, so a position in the result does not tell which
        // file it came from; GetBestGpsTraces keeps that match by storing nulls.
        if (ILmGpsTrace* trace = item.second->parser->GetGpsTrace(name))
            traces.push_back(trace);
    }
    return traces;
}

void CSuperParser::GetGpsTraceNames(std::set<std::string>& names)
{
    for (const auto& item : subParsers_)
        item.second->parser->GetGpsTraceNames(names);
}

std::vector<ILmGpsTrace*> CSuperParser::GetBestGpsTraces()
{
    std::vector<ILmGpsTrace*> traces;
    traces.reserve(subParsers_.size());
    for (const auto& item : subParsers_)
        traces.push_back(BestTrace(item.second));
    return traces;
}

bool CSuperParser::ResampleBestGpsTraces(uint64_t periodUs, uint64_t maxPoints,
                                         std::vector<SGpsChannelData<float>>& floats,
                                         std::vector<SGpsChannelData<double>>& doubles, std::vector<uint64_t>& axis)
{
    uint64_t total = 0;
    bool fits = true;
    ForEachBestTrace(subParsers_, [&](ILmGpsTrace& trace, const SSubParserEntry& file) {
        if (!fits)
            return;
        // The subtraction cannot wrap: it is reached only while fits holds, so each earlier window
        // took no more than the room left. With maxPoints 1000 and 600 points in the first window,
        // room is 400; 500 points in the second clear fits, and later traces are passed over.
        const uint64_t room = maxPoints - total;
        uint64_t points = 0;
        fits =
            trace.CountResampledPoints(periodUs, file.offset, file.offset + file.span, room, points) && points <= room;
        total += points;
    });
    if (!fits)
        return false;
    // Both passes must use the same windows and period, or the count would not bound what is
    // appended here.
    ForEachBestTrace(subParsers_, [&](ILmGpsTrace& trace, const SSubParserEntry& file) {
        trace.ResampleChannels(periodUs, file.offset, file.offset + file.span, floats, doubles, axis);
    });
    return true;
}

void CSuperParser::CollectRawGpsSamples(std::vector<SGpsRawSample>& out)
{
    ForEachBestTrace(subParsers_, [&](ILmGpsTrace& trace, const SSubParserEntry&) { trace.CopyValidSamples(out); });
}

void CSuperParser::GetRecordSetNames(std::vector<std::wstring>& names)
{
    // The set merges names shared by several files and supplies the order; whatever the caller's
    // vector already held stays in front, unsorted by this call.
    std::set<std::wstring> all;
    std::vector<std::wstring> own;
    for (const auto& item : subParsers_)
    {
        item.second->parser->GetRecordSetNames(own);
        all.insert(own.begin(), own.end());
    }
    names.insert(names.end(), all.begin(), all.end());
}

void CSuperParser::GetRecordSet(const std::wstring& name, std::vector<SOdoRecord>& records)
{
    std::vector<SOdoRecord> own;
    for (const auto& item : subParsers_)
    {
        item.second->parser->GetRecordSet(name, own);
        records.insert(records.end(), own.begin(), own.end());
    }
    // std::sort is not stable, so records with equal keys may lose their file order. Records the
    // caller passed in are sorted along with the new ones.
    std::sort(records.begin(), records.end(), [](const SOdoRecord& a, const SOdoRecord& b) { return a.key < b.key; });
}

bool CSuperParser::FindFlaggedRange(const std::wstring& name, uint32_t& firstKey, uint32_t& lastKey,
                                    float& firstReading, float& lastReading)
{
    constexpr float kHighest = std::numeric_limits<float>::max();
    constexpr float kLowest = std::numeric_limits<float>::lowest();
    // The outputs start at opposite extremes that also mark nothing found yet; without a match
    // they are left like this and the result is false.
    firstKey = std::numeric_limits<uint32_t>::max();
    lastKey = 0;
    firstReading = kHighest;
    lastReading = kLowest;
    for (const auto& item : subParsers_)
    {
        uint32_t kf = 0;
        uint32_t kl = 0;
        float f = 0.0f;
        float h = 0.0f;
        if (!item.second->parser->FindFirstFlaggedRecord(name, kf, kl, f, h))
            continue;
        firstKey = std::min(firstKey, kf);
        if (lastKey == 0 || lastKey < kl)
            lastKey = kl;
        // Each file's direction decides how it widens the range. Rising files 10 to 40 and 35 to
        // 70 give 10 and 70; falling files 90 to 60 and 55 to 20 give 90 and 20. Equal readings
        // count as falling. The falling branch tests for the starting values because no finite
        // reading lies beyond them.
        if (f >= h)
        {
            // A falling reading: the range runs from the highest start to the lowest end.
            if (firstReading == kHighest || f > firstReading)
                firstReading = f;
            if (lastReading == kLowest || h < lastReading)
                lastReading = h;
        }
        else
        {
            firstReading = std::min(firstReading, f);
            lastReading = std::max(lastReading, h);
        }
    }
    return firstKey != std::numeric_limits<uint32_t>::max();
}

void CSuperParser::SetDateTime(const std::tm& record)
{
    for (const auto& item : subParsers_)
        item.second->parser->SetDateTime(record);
    dateTime_ = record;
}

void CSuperParser::SetEverywhere(void (ILmParser::*setter)(const std::string&), const std::string& text)
{
    // Every file is written because FirstText takes the first non-empty text: clearing the field
    // in the first file alone would let a later file's text show through.
    for (const auto& item : subParsers_)
        (item.second->parser->*setter)(text);
}

void CSuperParser::SetVehicleName(const std::string& text) { SetEverywhere(&ILmParser::SetVehicleName, text); }
void CSuperParser::SetRacerName(const std::string& text) { SetEverywhere(&ILmParser::SetRacerName, text); }
void CSuperParser::SetTrackName(const std::string& text) { SetEverywhere(&ILmParser::SetTrackName, text); }
void CSuperParser::SetSessionTypeName(const std::string& text) { SetEverywhere(&ILmParser::SetSessionTypeName, text); }
void CSuperParser::SetChampionshipName(const std::string& text)
{
    SetEverywhere(&ILmParser::SetChampionshipName, text);
}
void CSuperParser::SetNotes(const std::string& text) { SetEverywhere(&ILmParser::SetNotes, text); }
void CSuperParser::SetHwnfText(const std::string& text) { SetEverywhere(&ILmParser::SetHwnfText, text); }
void CSuperParser::SetRaceModeName(const std::string& text) { SetEverywhere(&ILmParser::SetRaceModeName, text); }
void CSuperParser::SetPrfdText(const std::string& text) { SetEverywhere(&ILmParser::SetPrfdText, text); }
void CSuperParser::SetTrackType(const std::string& text) { SetEverywhere(&ILmParser::SetTrackType, text); }
