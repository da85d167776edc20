/*
 * Parses a telemetry session file by walking its atom tags and the data records between them, and
 * builds channels, laps, sessions, GPS traces and texts from what it meets. ParsaFile is the
 * driver: WalkSession passes the bytes to the tag walk, which calls back into FoundTag for tags
 * and ParseDataRecords for runs of records. Both fill shared maps and lists, and some tags are
 * only kept, to be read once the walk has ended. The bytes may be only partly read at any moment,
 * so a reader that needs more sets a resume point and WalkSession reads further before going on.
 * After the walk the channels change owner, the closing lap and default values are settled, the
 * report is written and the working maps are emptied.
 */
#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "kel-lib-streams-db/src/formats/ILmChannel.h"
#include "kel-lib-streams-db/src/formats/ILmGpsTrace.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmGpsBinding.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "logging/log.h"

namespace
{
constexpr const char* kParsaFile = "CParserKel_2Gv4::ParsaFile";
constexpr const char* kFoundTag = "CParserKel_2Gv4::FoundTag";

// The payload's bytes up to the first NUL, at most the payload length.
void AssignBytesUpToNul(const SAtomTagInfo& tag, std::string& text)
{
    // A zero-length payload leaves the text empty and p is never read, so its pointer may be null.
    text.clear();
    const char* p = reinterpret_cast<const char*>(tag.payload);
    for (uint32_t i = 0; i < tag.payloadLength && p[i] != 0; ++i)
        text.push_back(p[i]);
}

// A name field of `width` bytes: up to its first NUL, else the whole field.
std::string FieldText(const uint8_t* field, size_t width)
{
    // The search is bounded by width, so a field without a NUL is not read past its end. "ABC" in
    // a 32-byte field gives n = 3.
    const void* nul = std::memchr(field, 0, width);
    size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
    return std::string(reinterpret_cast<const char*>(field), n);
}
} // namespace

// Makes the assembler ready for a new message. The slots themselves stay and only their contents
// are replaced; highest starts at -1, below any valid index, so that piece 0 can count as the
// highest seen.
void SCanMsgAssembler::Reset()
{
    rebuilt.clear();
    for (Piece& piece : pieces)
        piece = Piece();
    highest = -1;
    held = 0;
}

// ---- Construction -------------------------------------------------------------------------------

CParserKel_2Gv4::CParserKel_2Gv4(IGestInfoWIP* progress, const std::wstring& folder, const std::wstring& path,
                                 const std::vector<std::string>& channelNames)
    : CParserKel_2Gv4(progress, folder, path, ReadSessionFile(path), channelNames)
{
}

// Takes ownership of the bytes, which may be null. A null progress is replaced by the shared null
// object, so progress_ can be used without a check. stepsWatched_ is computed from progress_, so
// progress_ must stay declared before it in the class.
CParserKel_2Gv4::CParserKel_2Gv4(IGestInfoWIP* progress, const std::wstring& folder, const std::wstring& path,
                                 std::unique_ptr<ISessionBytes> bytes, const std::vector<std::string>& channelNames)
    : CParser(folder, path), bytes_(std::move(bytes)), channelNames_(channelNames),
      progress_(progress != nullptr ? progress : &CNullGestInfoWIP::GetInstance()), level_(IGestInfoWIP::kNoLevel),
      outputPath_(path), stepsWatched_(progress_->WatchesSteps())
{
    ReadOptions();
    // A failed allocation leaves timeline_ null instead of throwing, so its users have to allow
    // for null.
    timeline_.reset(new (std::nothrow) SStatQuandoTlm());
    if (bytes_ != nullptr)
    {
        file_ = bytes_->Data();
        fileSize_ = bytes_->Size();
        // One past the last byte read so far, which may lie well before file_ + fileSize_. Code
        // that looks ahead has to compare against this pointer and not only against the file size.
        reachedEnd_ = file_ + bytes_->Reached();
    }
}

// The maps are emptied by hand so that the views into them go first, whatever order the members
// are declared in.
CParserKel_2Gv4::~CParserKel_2Gv4()
{
    LogMessage(klog::kGlobal, klog::kDebug, "CParserKel_2Gv4::~CParserKel_2Gv4", L"%p", static_cast<void*>(this));
    timeline_.reset();
    ClearWorkingMaps();
}

// Called from the constructor and again at the start of each parse, so options changed in between
// take effect. recordErrors_ also chooses how ParseDataRecords skips bytes that are not records.
void CParserKel_2Gv4::ReadOptions()
{
    const ConverterOptions* options = GetConverterOptions();
    recordErrors_ = options->AnyStatsOrGpsSamples();
    statsWhenSamples_ = options->statsWhenSamples;
    statMisure_ = options->statMisure;
}

// Replaces the earlier selection and any bytes collected for it. FoundTag looks here only after
// its own names have failed to match, so registering a name it already handles, such as "LAP",
// collects nothing.
void CParserKel_2Gv4::SetDebugTags(const std::map<std::string, std::string>& tags)
{
    debugTags_.clear();
    for (const auto& [name, extension] : tags)
        debugTags_[name] = {extension, {}};
}

// The map keeps ownership. ParsaFile empties the map before it returns, so a pointer obtained
// during the parse must not be kept beyond it.
CCanaleTLM* CParserKel_2Gv4::FindChannelConverter(uint16_t id) const
{
    auto it = channelMap_.find(id);
    return it != channelMap_.end() ? it->second.get() : nullptr;
}

SChannelSet* CParserKel_2Gv4::FindChannelGroup(uint16_t id) const
{
    auto it = groupMap_.find(id);
    return it != groupMap_.end() ? it->second.get() : nullptr;
}

SChannelSet* CParserKel_2Gv4::FindAcquisitionSet(uint16_t id) const
{
    auto it = acquisitionMap_.find(id);
    return it != acquisitionMap_.end() ? it->second.get() : nullptr;
}

// Replaces the caller's list and leaves events_ as it is, so it can be called repeatedly. The
// UTF-8 texts are converted anew on each call.
void CParserKel_2Gv4::GetEvents(std::vector<SParserEvent>& events)
{
    events.clear();
    for (const STlmEvent& e : events_)
    {
        SParserEvent out;
        out.value = e.value;
        out.text = Utf8ToWString(e.text);
        events.push_back(std::move(out));
    }
}

// ---- The parse ----------------------------------------------------------------------------------

SParseResult CParserKel_2Gv4::ParsaFile()
{
    SParseResult result;
    level_ = IGestInfoWIP::kNoLevel;
    m_errS.clear();
    m_errM.clear();
    m_errA.clear();
    m_errG.clear();
    m_errC.clear();
    m_errInFile.clear();
    // The bytes are given back after every parse; a later parse reads them again.
    if (bytes_ != nullptr)
    {
        file_ = bytes_->Data();
        fileSize_ = bytes_->Size();
        reachedEnd_ = file_ + bytes_->Reached();
    }

    // A file that could not be had says why, whatever size it has: "Zero length file" would hide
    // a cause such as too many open files.
    if (file_ == nullptr && bytes_ != nullptr && !bytes_->Error().empty())
    {
        result.message = bytes_->Error();
        LogMessage(klog::kGlobal, klog::kError, kParsaFile, L"%s", result.message.c_str());
        return result;
    }
    // Tested before the null pointer, so that an empty file without a buffer is reported as empty
    // and not as a failed allocation. It also keeps zero out of the divisions by fileSize_ in the
    // progress code.
    if (fileSize_ == 0)
    {
        LogMessage(klog::kGlobal, klog::kDebug, kParsaFile, L"Zero length file %s", filePath_.c_str());
        result.message = L"Zero length file";
        return result;
    }
    if (file_ == nullptr)
    {
        result.message = L"Can't alloc memory";
        LogMessage(klog::kGlobal, klog::kError, kParsaFile, L"%s", result.message.c_str());
        return result;
    }
    LogMessage(klog::kGlobal, klog::kNotice, kParsaFile, L"OK parsing file %s", filePath_.c_str());

    bool killed = false;
    // From here on the level is open and has to be closed by FineLivello, also when the user has
    // already asked to stop.
    level_ = progress_->InizioLivello(killed, 100, 1);
    if (killed)
    {
        LogMessage(klog::kGlobal, klog::kAlert, kParsaFile, L"Ext break");
        progress_->FineLivello(level_, false);
        level_ = IGestInfoWIP::kNoLevel;
        return result;
    }

    ReadOptions();

    std::wstring error;
    bool ok = false;
    currentSessionNumber_ = 0;
    lapCounter_ = 0;
    try
    {
        if (!WalkSession())
        {
            LogMessage(klog::kGlobal, klog::kError, kParsaFile, L"Bad something");
            // A reader stopped by a failed backing file gives no reason of its own.
            for (auto it = channelMap_.begin(); reasonText_.empty() && it != channelMap_.end(); ++it)
                if (const ILmChannel* channel = it->second->GetParsedChannel())
                    reasonText_ = channel->GetStorageFailure();
            // readFailed_ is set only by WalkSession after a failed Reach on bytes_, so bytes_ is
            // not null when its error is taken here.
            error = readFailed_ ? bytes_->Error() : L"Something went bad: " + reasonText_;
        }
        else if (tagCount_ == 0)
        {
            LogMessage(klog::kGlobal, klog::kError, kParsaFile, L"No tags found");
            error = L"No tags found";
            SalvaTagDiDebugSePresenti();
        }
        else
        {
            // These tags were set aside by FoundTag and are read only now, when the whole file has
            // been walked.
            ReadTimeTags(timeTags_);
            EstraiIdents(srcTags_, loggerIdents_);
            EstraiIdents(islvTags_, deviceIdents_);
            ParseIdentFields();

            // The channels go to the parser's list in ascending id; the list owns them from now.
            for (auto& [id, converter] : channelMap_)
            {
                // A converter that produced no channel returns null and adds nothing to the list.
                if (std::unique_ptr<ILmChannel> channel = converter->ReleaseParsedChannel())
                    AddChannel(channel.release());
            }

            for (ILmChannel* channel : channels_)
                if (channel != nullptr)
                    channel->CloseStorage();
            uint64_t firstTime = 0;
            // A separate flag is needed because 0 is a possible first time. With channels starting
            // at 1500 and 900 the result is 900, and a channel without samples does not pull it
            // down to 0.
            bool anySamples = false;
            for (ILmChannel* channel : channels_)
            {
                if (channel == nullptr || channel->GetNumSamples() == 0)
                    continue;
                const uint64_t first = channel->GetFirstTime();
                if (!anySamples || first < firstTime)
                    firstTime = first;
                anySamples = true;
            }

            // Without a master clock there is no end to give the closing lap. It is added before
            // LinkLapStarts runs, so that it is linked like the other laps.
            if (masterClock_ != 0)
                AddClosingLap(firstTime);

            ApplyDeviceChannelDefaults();
            LinkLapStarts();
            RemoveEmptyGpsTraces();
            ok = true;
            SalvaTagDiDebugSePresenti();
        }
    }
    catch (...)
    {
        LogMessage(klog::kGlobal, klog::kError, kParsaFile, L"Exception caught!");
        error = L"Exception caught!";
        // ok may already be true here, since saving the debug tags comes after it is set; an
        // exception there still makes the parse fail.
        ok = false;
    }

    // The report, the clean-up and the sibling import must not let anything escape the parse.
    try
    {
        // Written for failed parses too, and before the working maps are emptied.
        WriteTlmReport(outputPath_);
    }
    catch (...)
    {
        LogMessage(klog::kGlobal, klog::kError, kParsaFile, L"Exception caught!");
    }
    ClearWorkingMaps();
    // Only a successful parse looks for a sibling session. A failure of that import is logged but
    // leaves the result of this parse unchanged.
    if (ok)
    {
        try
        {
            ImportSiblingPlmSession();
        }
        catch (...)
        {
            LogMessage(klog::kGlobal, klog::kError, kParsaFile, L"Exception caught!");
        }
    }

    // Nothing reads the session's bytes after the parse: an open session does not hold them.
    if (bytes_ != nullptr)
    {
        bytes_->Release();
        file_ = nullptr;
    }

    progress_->FineLivello(level_, ok);
    level_ = IGestInfoWIP::kNoLevel;
    result.ok = ok;
    result.message = error;
    return result;
}

// Covers the time between the last known lap end and the master clock with one more lap, placed in
// the session with the greatest number. The first pass gathers what the existing laps say; the
// rest picks the start and decides whether a lap is worth adding.
void CParserKel_2Gv4::AddClosingLap(uint64_t firstTime)
{
    int32_t greatestSession = 0;
    // The end of the last ended lap in iteration order across all sessions, which is not
    // necessarily the greatest end time.
    uint64_t lastEndedEnd = 0;
    bool codedEnd = false;
    std::map<int32_t, int32_t> greatestEnded; // session -> greatest ended lap key
    for (const auto& [number, session] : sessions_)
    {
        greatestSession = std::max(greatestSession, number);
        if (session == nullptr)
            continue;
        for (const auto& [key, lap] : session->laps)
        {
            // A zero end marks a lap still open; it counts neither for the numbering nor for the
            // last end.
            if (lap == nullptr || lap->end == 0)
                continue;
            int32_t& best = greatestEnded[number];
            best = std::max(best, key);
            lastEndedEnd = lap->end;
            const uint8_t s = lap->source2;
            // One ended lap with any of these sources, in any session, is enough to select the
            // second branch below. The closing lap itself is given 10, which is in this set.
            if (s == 3 || s == 10 || s == 11 || s == 12 || s == 13 || s == 16)
                codedEnd = true;
        }
    }
    auto found = greatestEnded.find(greatestSession);
    // Counts only the greatest session. If session 1 has ended laps and session 2 has none, n is 0
    // and the closing lap becomes lap 1 of session 2.
    const int32_t n = found != greatestEnded.end() ? found->second : 0;

    SLmLap* lap = nullptr;
    if (n == 0 || !codedEnd)
    {
        // With no last lap the closing lap starts at the first sample. A first time of 2000 and a
        // master clock of 90000 give a duration of 88000.
        const uint64_t start = lastLap_ != nullptr ? lastLap_->end : firstTime;
        // A lap that would end before it starts is not added (its duration would wrap).
        if (masterClock_ <= start)
            return;
        // n is the greatest ended key, so a lap already stored under n + 1 has no end yet and
        // filling it in overwrites no finished lap.
        lap = GetOrCreateLap(greatestSession, n + 1);
        if (lap == nullptr)
            return;
        lap->start = start;
        lap->duration = masterClock_ - start;
        lap->end = start + lap->duration;
    }
    else
    {
        // The first two tests keep the unsigned subtraction from wrapping. The remainder must
        // exceed 1000000: with a last end of 5000000, a clock of 6000000 adds nothing, while
        // 6000001 adds a lap of 1000001.
        if (lastEndedEnd == 0 || masterClock_ <= lastEndedEnd || masterClock_ - lastEndedEnd <= 1000000)
            return;
        lap = GetOrCreateLap(greatestSession, n + 1);
        if (lap == nullptr)
            return;
        lap->start = lastEndedEnd;
        lap->duration = masterClock_ - lastEndedEnd;
        lap->end = masterClock_;
    }
    lap->timeStamp = masterClock_;
    lap->source1 = 7;
    lap->source2 = 10;
}

void CParserKel_2Gv4::LinkLapStarts()
{
    CParser::LinkLapStarts();
    // Sessions without a date take the first dated session's date and time.
    const std::tm* dated = nullptr;
    for (const auto& [number, session] : sessions_)
    {
        // Days of the month run from 1 to 31, so 0 marks a session without a date.
        if (session != nullptr && session->dateTime.tm_mday != 0)
        {
            dated = &session->dateTime;
            break;
        }
    }
    // Held as a copy, so the loop below does not read from a session while it writes to others.
    // When no session is dated, the undated ones all receive the zero time.
    const std::tm source = dated != nullptr ? *dated : ZeroCalendarTime();
    for (const auto& [number, session] : sessions_)
        if (session != nullptr && session->dateTime.tm_mday == 0)
            session->dateTime = source;
}

void CParserKel_2Gv4::RemoveEmptyGpsTraces()
{
    for (auto it = gpsTraces_.begin(); it != gpsTraces_.end();)
    {
        if (TlmGpsTraceHasSamples(it->second))
        {
            ++it;
            continue;
        }
        // gpsTraces_ holds owning raw pointers, so erasing the entry alone would leak the trace.
        // It is freed at the end of this pass, after its entry has gone. The iterator advances
        // either through erase or through the increment above, not both.
        const std::unique_ptr<ILmGpsTrace> dropped(it->second);
        it = gpsTraces_.erase(it);
    }
}

void CParserKel_2Gv4::SetGpsTraceRate(ILmGpsTrace* trace, float hz) { TlmSetGpsTraceRate(trace, hz); }

void CParserKel_2Gv4::ClearWorkingMaps()
{
    // The flat views first: they point into the maps.
    canMsgIndex_.clear();
    channelIndex_.clear();
    acquisitionIndex_.clear();
    groupIndex_.clear();
    channelMap_.clear();
    acquisitionMap_.clear();
    groupMap_.clear();
    canMsgMap_.clear();
}

// ---- The walk, a window at a time ------------------------------------------------------------------

bool CParserKel_2Gv4::WalkSession()
{
    readFailed_ = false;
    // An offset from file_ and not a pointer into the current window, so it keeps its meaning from
    // pass to pass.
    uint64_t at = 0;
    for (;;)
    {
        // Cleared before each pass, because any other value afterwards means that a reader ran out
        // of read bytes. Only when it is still clear does the walk's own result count.
        resumeAt_ = kNoResume;
        const bool walked = WalkAtomTags(file_ + at, static_cast<size_t>(fileSize_ - at), this);
        if (resumeAt_ == kNoResume)
            return walked;
        // Nothing before the resume point is read again: tags kept for later and record pieces
        // were copied.
        at = resumeAt_;
        bytes_->Forget(at);
        // The wanted position is cut to the file size, so a record claiming to reach past the end
        // asks for no more than the file has. file_ is not fetched again, so Reach has to extend
        // the bytes without moving them.
        if (!bytes_->Reach(std::min(reachTo_, fileSize_)))
        {
            readFailed_ = true;
            progress_->FineLivello(level_, false);
            return false;
        }
        reachedEnd_ = file_ + bytes_->Reached();
    }
}

// Stores the tag with its own copy of the payload, because WalkSession may forget the original
// bytes before the tag is read. The listed tag points into the buffer held by keptPayloads_, which
// must therefore live as long as the lists are used. A null payload stays null.
void CParserKel_2Gv4::KeepTag(std::list<SAtomTagInfo>& list, const SAtomTagInfo& tag)
{
    const std::vector<uint8_t>& copy = tag.payload != nullptr
                                           ? keptPayloads_.emplace_back(tag.payload, tag.payload + tag.payloadLength)
                                           : keptPayloads_.emplace_back();
    list.push_back(tag);
    if (tag.payload != nullptr)
        list.back().payload = copy.data();
}

// ---- Progress and the far-time rule ---------------------------------------------------------------

uint32_t CParserKel_2Gv4::PercentAt(uint64_t offset) const
{
    // Rounds to the nearest percent. In a file of 1000 bytes, offset 4 gives 0, offset 5 gives 1
    // and offset 1000 gives 100. fileSize_ must not be zero.
    return static_cast<uint32_t>(static_cast<double>(offset) * 100.0 / static_cast<double>(fileSize_) + 0.5);
}

bool CParserKel_2Gv4::StepProgressSlow(const uint8_t* position)
{
    // Positions lie inside the file; the bound keeps every estimate below finite.
    const uint64_t offset = std::min(static_cast<uint64_t>(position - file_), fileSize_);
    // The cached percent holds from percentFrom_ up to, but not including, percentTo_. An offset
    // before the range also causes a new calculation.
    if (offset < percentFrom_ || offset >= percentTo_)
    {
        // The percent is a non-decreasing step function of the offset, and records come in file
        // order: where this percent ends is found once (from its estimated end, settled by the
        // formula itself), so that the records up to there need no division.
        const uint32_t percent = PercentAt(offset);
        const double perPercent = static_cast<double>(fileSize_) / 100.0;
        // In a file of 1000 bytes, offset 123 is 12 percent and the estimated end is 12.5 * 10 =
        // 125. PercentAt(124) is still 12 and PercentAt(125) is 13, so neither loop moves it.
        // Using offset + 1 as the minimum keeps the range from being empty.
        uint64_t to = std::max(offset + 1, static_cast<uint64_t>((static_cast<double>(percent) + 0.5) * perPercent));
        // Rounding may put the estimate slightly off either way: this loop takes it back while it
        // reaches into the next percent, and the following one moves it on while the percent is
        // unchanged.
        while (to > offset + 1 && PercentAt(to - 1) > percent)
            --to;
        while (to <= fileSize_ && PercentAt(to) == percent)
            ++to;
        percentFrom_ = offset;
        percentTo_ = to;
        currentPercent_ = percent;
    }
    if (progress_->EseguitoStepLivello(level_, currentPercent_))
        return true;
    return StopProgress();
}

// Closes the level and returns false, so that a caller can pass the stop on in a single return
// statement.
bool CParserKel_2Gv4::StopProgress()
{
    progress_->FineLivello(level_, false);
    return false;
}

// ---- Tags ---------------------------------------------------------------------------------------

bool CParserKel_2Gv4::FoundTag(const SAtomTagInfo& tag)
{
    // Counted before the name is looked at, so unknown tags count too; ParsaFile reports "No tags
    // found" only when the walk met none at all.
    ++tagCount_;
    if (!StepProgress(tag.start))
        return false;

    const std::string& name = tag.name;
    std::string text;
    if (name == "CNF")
    {
        return HandleCnf(tag);
    }
    if (name == "SRC")
        KeepTag(srcTags_, tag);
    else if (name == "iSLV")
        KeepTag(islvTags_, tag);
    else if (name == "TMD" || name == "TMT")
        KeepTag(timeTags_, tag);
    else if (name == "ENF")
        KeepTag(enfTags_, tag);
    else if (name == "GPSR")
        KeepTag(gpsrTags_, tag);
    else if (name == "EVT")
        FoundTagEvent(tag.payload, tag.payloadLength);
    else if (name == "LAP")
    {
        // The version decides first. Versions 2 and 3 go to their own methods with their length,
        // whatever it is; any other version is accepted only at 28 bytes, and otherwise its
        // payload offset is noted in badLengths.
        if (tag.version == 3)
            AddLapV3(tag.payload, tag.payloadLength);
        else if (tag.version == 2)
            AddLapV2(tag.payload, tag.payloadLength);
        else if (tag.payloadLength == 28)
        {
            // The 28-byte form lacks the time: handled as a version-2 record with time 0.
            uint8_t record[32] = {};
            // The buffer is 4 bytes longer than the payload and zeroed beforehand, so the missing
            // last field reads as 0 and not as whatever follows the payload in the file.
            std::memcpy(record, tag.payload, 28);
            GestioneLap2GV2(tag.payload, 0, record);
        }
        else
            badLengths.push_back(static_cast<uint64_t>(tag.payload - file_));
    }
    else if (name == "GPS" || name == "BPS" || name == "BPS1" ||
             (name.size() == 4 && name.compare(0, 3, "GPS") == 0 && name[3] >= '1' && name[3] <= '8'))
        FoundGpsTag(tag);
    else if (name == "RCR")
    {
        AssignBytesUpToNul(tag, text);
        SetRacerName(text);
    }
    else if (name == "VEH")
    {
        AssignBytesUpToNul(tag, text);
        SetVehicleName(text);
    }
    else if (name == "VET")
    {
        AssignBytesUpToNul(tag, text);
        SetVehicleType(text);
    }
    else if (name == "CMP")
    {
        AssignBytesUpToNul(tag, text);
        SetChampionshipName(text);
    }
    else if (name == "NTE")
    {
        AssignBytesUpToNul(tag, text);
        SetNotes(text);
    }
    else if (name == "VTY")
    {
        AssignBytesUpToNul(tag, text);
        SetSessionTypeName(text);
    }
    else if (name == "RACM")
    {
        AssignBytesUpToNul(tag, text);
        SetRaceModeName(text);
    }
    else if (name == "PRFD")
    {
        AssignBytesUpToNul(tag, text);
        SetPrfdText(text);
    }
    else if (name == "TRTY")
    {
        AssignBytesUpToNul(tag, text);
        SetTrackType(text);
    }
    else if (name == "HWNF")
    {
        AssignBytesUpToNul(tag, text);
        SetHwnfText(text);
    }
    else if (name == "TRK ")
        HandleTrack(tag);
    else if (name == "ODO")
        HandleOdo(tag);
    else if (name == "GNV")
        HandleGnv(tag);
    else if (name == "SSP")
        HandleSsp(tag);
    else if (name == "PDRL")
        HandlePdrl(tag);
    else if (name == "PDLT")
    {
        AssignBytesUpToNul(tag, text);
        // Repeated tags add to the list, so every text is kept in file order.
        pdltTexts_.push_back(text);
    }
    else if (name == "PDLG")
    {
        AssignBytesUpToNul(tag, text);
        pdlgTexts_.push_back(text);
    }
    else
    {
        // Only names given to SetDebugTags are collected, and payloads of repeated tags are joined
        // end to end. Other unknown tags are passed over without stopping the walk.
        auto it = debugTags_.find(name);
        if (it != debugTags_.end())
            it->second.second.insert(it->second.second.end(), tag.payload, tag.payload + tag.payloadLength);
    }
    return true;
}

// Sorts the nested tags by name before applying them, so the order they have inside the payload
// does not matter: channels are built first, and the sets that refer to them come later. The
// nested tags need no lasting copy, as they are used up before the method returns.
bool CParserKel_2Gv4::HandleCnf(const SAtomTagInfo& tag)
{
    std::list<SAtomTagInfo> inner;
    DecodeAtomTagsToList(tag.payload, tag.payloadLength, inner);
    std::list<SAtomTagInfo> chs, cde, ft1, acd, grp;
    for (const SAtomTagInfo& t : inner)
    {
        if (t.name == "CHS")
            chs.push_back(t);
        else if (t.name == "CDE")
            cde.push_back(t);
        else if (t.name == "FT1")
            ft1.push_back(t);
        else if (t.name == "ACD")
            acd.push_back(t);
        else if (t.name == "GRP")
            grp.push_back(t);
    }
    // The result is held back until the sets have been refreshed: a build that fails halfway may
    // already have replaced objects that the sets name.
    const bool built = GeneraMappeSCanale(chs);
    // Sets built by earlier tags may name objects that were just replaced.
    RefreshSetMembers(acquisitionMap_);
    RefreshSetMembers(groupMap_);
    if (!built)
    {
        // The flat indexes point into the maps, so they are rebuilt on failure as well.
        RefreshChannelIndexes();
        progress_->FineLivello(level_, false);
        return false;
    }
    ApplyCdeEntries(cde);
    ApplyFt1Entries(ft1);
    ApplyAcquisitionDescs(acd);
    ApplyChannelGroups(grp);
    // These two come last so that they work on the maps as all the entries above have left them.
    FinishChannelMaps();
    RefreshChannelIndexes();
    return true;
}

void CParserKel_2Gv4::HandleTrack(const SAtomTagInfo& tag)
{
    std::string text;
    // A payload shorter than the full record is taken as a bare name. It sets no coordinates and
    // needs no session.
    if (tag.payloadLength < kTrackRecordSize)
    {
        AssignBytesUpToNul(tag, text);
        SetTrackName(text);
        return;
    }
    SLmSession* session = CurrentSessionForWrite();
    // Without a session to write to, the whole record is dropped, name and coordinates included.
    if (session == nullptr)
        return;
    std::memcpy(session->trackRecord.data(), tag.payload, kTrackRecordSize);
    // The name field is 32 bytes: a name that fills it is taken as its 32 characters.
    SetTrackName(FieldText(tag.payload, 32));
    // Signed little-endian values. The length test above covers these reads only while
    // kTrackRecordSize is at least 44.
    trackReference_.latitude = ReadLE32s(tag.payload + 36);
    trackReference_.longitude = ReadLE32s(tag.payload + 40);
}

void CParserKel_2Gv4::HandleOdo(const SAtomTagInfo& tag)
{
    // Only a short record is refused; one that is longer is accepted and its extra bytes are
    // ignored.
    if (tag.payloadLength < sizeof(SOdoRecord))
    {
        LogMessage(klog::kGlobal, klog::kWarning, kFoundTag, L"Bad ODO record len %u",
                   static_cast<unsigned>(tag.payloadLength));
        return;
    }
    // Bit 0 of the flags must be set for the record to be kept. Flags of 3 pass and flags of 2 are
    // dropped without a message.
    if ((ReadLE32(tag.payload + 32) & 1u) == 0)
        return;
    SOdoRecord record;
    std::memcpy(record.name, tag.payload, sizeof record.name);
    // The numbers are read one by one as little-endian, so the result does not depend on the byte
    // order of the machine.
    record.key = ReadLE32(tag.payload + 16);
    record.reading = ReadLE32(tag.payload + 20);
    record.extra[0] = ReadLE32(tag.payload + 24);
    record.extra[1] = ReadLE32(tag.payload + 28);
    record.flags = ReadLE32(tag.payload + 32);
    recordSets_[Utf8ToWString(FieldText(tag.payload, 32))].push_back(record);
}

void CParserKel_2Gv4::HandleGnv(const SAtomTagInfo& tag)
{
    // The layout is fixed: 16 bytes of name, then a 4-byte float. Any other length is ignored
    // without a message.
    if (tag.payloadLength != 20)
        return;
    const void* nul = std::memchr(tag.payload, 0, 16);
    // A name without a NUL is cut to 15 bytes, unlike FieldText, which would take the whole field.
    const size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - tag.payload) : 15;
    const float value = ReadLEFloat(tag.payload + 16);
    SetSessionValue(std::string(reinterpret_cast<const char*>(tag.payload), n), value);
}

void CParserKel_2Gv4::HandleSsp(const SAtomTagInfo& tag)
{
    if (tag.payloadLength == 16)
    {
        // Each value is an unsigned 16-bit little-endian number, so it fits the signed integer
        // without loss: the bytes 11 00 in hexadecimal give 17. Only the 16-byte layout is read;
        // other lengths store nothing and are logged.
        SetSessionInt(std::string("Drive Gear Teeth"), static_cast<int32_t>(ReadLE16(tag.payload)));
        SetSessionInt(std::string("Driven Gear Teeth"), static_cast<int32_t>(ReadLE16(tag.payload + 2)));
        SetSessionInt(std::string("Wheel Circumference"), static_cast<int32_t>(ReadLE16(tag.payload + 12)));
    }
    else if (tag.payloadLength == 0)
        LogMessage(klog::kGlobal, klog::kError, kFoundTag, L"Bad speed sensor struct len");
    else
        LogMessage(klog::kGlobal, klog::kError, kFoundTag, L"Bad speed sensor struct");
}

void CParserKel_2Gv4::HandlePdrl(const SAtomTagInfo& tag)
{
    std::string text;
    AssignBytesUpToNul(tag, text);
    std::vector<std::string> fields;
    SplitString(text, ",", fields);
    SLmTextRecord record;
    record.value = 0;
    // Missing fields become empty texts, so a short line still makes a complete record.
    for (size_t i = 0; i < 3; ++i)
        record.texts[i] = i < fields.size() ? fields[i] : std::string();
    // Everything from the fourth field on is joined into the last text without its commas:
    // "a,b,c,d,e" gives "a", "b", "c" and "de".
    for (size_t i = 3; i < fields.size(); ++i)
        record.texts[3] += fields[i];
    textRecords_.push_back(std::move(record));
}

// ---- Data records -------------------------------------------------------------------------------

int64_t CParserKel_2Gv4::ParseDataRecords(const uint8_t* buffer, size_t length, size_t offset)
{
    // The method returns how many bytes it has passed, at least 1, or -1 when the walk has to
    // stop. WalkSession then tells a need for more bytes from a real stop by resumeAt_.
    const uint8_t* start = buffer + offset;
    const uint8_t* end = buffer + length;
    const uint8_t* p = start;
    // The loop ends one byte early so that p[1] is always inside the buffer. A single remaining
    // byte is passed over by the minimum of 1 at the return.
    const uint8_t* last = end - 1;
    // A tag that the walk could not take whole may only reach beyond what has been read.
    if (!Readable(start, kRecordMargin))
        return -1;
    // For a tag header the bytes wanted follow from the length stored at offset 6. The sum is made
    // in 64 bits: in 32 bits a length of 4294967295 plus 20 would wrap to 19 and look readable.
    if (end - start >= 12 && start[0] == '<' && start[1] == 'h' && start[11] == '>' &&
        !Readable(start, 20 + uint64_t{ReadLE32(start + 6)}))
        return -1;
    // Bytes that are skipped are looked at only as far as they have been read.
    const uint8_t* skipLast = std::min(last, reachedEnd_);
    while (p < last)
    {
        if (*p == '(')
        {
            // The cheap comparison comes first, so a record well inside the read bytes costs no
            // further test. Near the end, enough is secured to look at the record's head before
            // RecordReach works out its extent.
            if (static_cast<uint64_t>(reachedEnd_ - p) < longestRecord_ &&
                (!Readable(p, kRecordMargin) || !Readable(p, RecordReach(p, static_cast<uint64_t>(reachedEnd_ - p)))))
                return -1; // resumed at p
            int64_t used;
            // The second byte selects the reader. A positive result is the number of bytes used, 0
            // means no record was taken here, and a negative one stops the walk.
            switch (p[1])
            {
            case 'S': used = ReadRecordS(p, file_, static_cast<size_t>(fileSize_), p); break;
            case 'M': used = ReadRecordM(p, file_, static_cast<size_t>(fileSize_), p); break;
            case 'G': used = ReadRecordG(p, file_, static_cast<size_t>(fileSize_), p); break;
            case 'A': used = ReadRecordA(p, file_, static_cast<size_t>(fileSize_), p); break;
            case 'c': used = ReadPieceRecord(p); break;
            case 'C': used = ReadPieceRecordNoLength(p); break;
            default:
                RecordErrorOffset(m_errInFile, p);
                used = 0;
                break;
            }
            if (used < 0)
                return -1;
            // Leaves p at the refused record. If good records came before it, their length is
            // returned and the next call starts here; if it is the first, the minimum of 1 steps
            // past its '('.
            if (used == 0)
                break;
            // Compared as lengths, so that no pointer beyond the buffer is formed. When this test
            // fails, p is still below end after the advance and can be read.
            if (static_cast<uint64_t>(used) >= static_cast<uint64_t>(end - p))
            {
                p = end;
                break;
            }
            p += used;
            if (*p == '(')
                continue;
        }
        // Not a record: a tag header ends the run; anything else is noted. A byte that ends a run
        // of records is left for the next call, which notes it again as the walk hands it back.
        if (*p == '<' && p + 1 < end && p[1] == 'h')
            break;
        RecordErrorOffset(m_errInFile, p);
        if (p != start)
            break;
        ++p;
        if (p[-1] == '<')
            break;
        // Bytes that can start neither a record nor a tag are passed over in one go (the walk
        // would only call here again for each of them).
        if (recordErrors_)
        {
            // Goes byte by byte because each skipped offset is noted. It stops at the same byte as
            // the search below, so the option changes the notes but not how the file is divided.
            while (p < skipLast && *p != '(' && *p != '<')
                RecordErrorOffset(m_errInFile, p++);
        }
        else
        {
            // Searched a bounded window at a time, so that the work stays linear in the run.
            while (p < skipLast)
            {
                const size_t window = std::min<size_t>(static_cast<size_t>(skipLast - p), 4096);
                const void* record = std::memchr(p, '(', window);
                const void* tag = std::memchr(p, '<', window);
                if (record != nullptr || tag != nullptr)
                {
                    // Null has to be sorted out before std::min, which would otherwise take it as
                    // the smaller pointer. With both found, the earlier one wins, so neither a
                    // record nor a tag is jumped over.
                    p = static_cast<const uint8_t*>(record == nullptr ? tag
                                                    : tag == nullptr  ? record
                                                                      : std::min(record, tag));
                    break;
                }
                p += window;
            }
        }
        break;
    }
    const int64_t consumed = static_cast<int64_t>(p - start);
    // Returning 0 would leave the walk at the same place, so a call that took nothing still passes
    // one byte.
    return consumed > 0 ? consumed : 1;
}

// Keeps the first 100 offsets; the element at index 100 is then a count and not an offset. The
// 101st error stores 101 there and the 102nd raises it to 102, so whoever reads the list has to
// treat that element apart. The list never grows beyond 101 elements.
void CParserKel_2Gv4::RecordErrorOffset(std::vector<uint64_t>& list, const uint8_t* position)
{
    if (!recordErrors_)
        return;
    const uint64_t offset = static_cast<uint64_t>(position - file_);
    if (list.size() < 100)
        list.push_back(offset);
    else if (list.size() == 100)
        list.push_back(101);
    else
        ++list[100];
}
