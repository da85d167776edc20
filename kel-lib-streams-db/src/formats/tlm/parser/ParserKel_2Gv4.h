#pragma once
// The TLM session parser. The session's bytes (the file read whole, or a buffer in memory) are
// walked once as a run of atom tags with runs of sample data records between them: every tag goes
// to FoundTag, every run of records to ParseDataRecords and from there to the record readers,
// which convert each sample through its channel's converter object into its parsed channel. After
// the walk the laps, idents, channels and GPS traces are finished.
//
// The record readers resolve a record's channel or channel set through flat indexes rebuilt from
// the channel maps after every "CNF" tag, so the per-sample path holds no map lookup, allocation
// or formatting. Offsets and lengths are 64-bit: files of 4 GiB and more are read whole.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "kel-lib-streams-db/src/formats/ChannelStats.h"
#include "kel-lib-streams-db/src/formats/Parser.h"
#include "kel-lib-streams-db/src/formats/SessionBytes.h"
#include "kel-lib-streams-db/src/formats/SessionFormats.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ILapSink.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/Kel-canale.h"
#include "platform/compiler.h"

class IFunzioni;
class ILmGpsTrace;
class ISiblingSessionImporter;

// The channels of one "ACD" or "GRP" payload.
struct SChannelSet
{
    const uint8_t* payload = nullptr; // the payload inside the mapped file
    std::vector<CCanaleTLM*> members; // one per listed id, null where no channel was found
    uint64_t total = 0;               // bytes of a record's data: the members' sample sizes

    // Kept to re-resolve the members when a later "CNF" tag replaces a channel object.
    std::vector<uint16_t> ids;
    std::vector<bool> resolved; // the id named a channel when the set was built
    uint16_t timeStepCode = 0;  // "ACD" only: 100, 103 or 106
};

// The pieces of one cut data record ('c' / 'C' records) of one kind and key.
struct SCanMsgAssembler
{
    struct Piece
    {
        const uint8_t* data = nullptr; // null: not held
        uint8_t length = 0;
    };
    using PieceBytes = std::array<uint8_t, 8>;

    int32_t highest = -1;         // highest piece index held, -1 when none
    uint32_t held = 0;            // number of pieces held
    std::vector<Piece> pieces;    // by piece index
    std::vector<PieceBytes> kept; // by piece index: the bytes of the pieces the walk took
    std::vector<uint8_t> rebuilt; // the rebuilt record; empty between records

    std::vector<uint64_t> m_err_dim_trama;
    std::vector<uint64_t> m_err_lun_residua;
    std::vector<uint64_t> m_err_parentesi;
    std::vector<uint64_t> m_err_frame_n_gia_presente;
    std::vector<uint64_t> m_err_highest_frame;
    std::vector<uint32_t> m_err_riscostruisci_ich; // keys, always appended
    std::vector<uint64_t> m_err_riscostruisci_ptr;
    std::vector<uint64_t> m_err_interpreta;

    bool Holds(uint32_t index) const { return index < pieces.size() && pieces[index].data != nullptr; }
    // Forgets the pieces (keeping the storage) for the next record.
    void Reset();
};

// The timeline of a TLM parse ("stats-when-samples=1"): one line per sample, GPS and lap record.
// The base's `lastEventClock` is the time of the last line of any kind.
struct SStatQuandoTlm : public SStatQuando
{
    void AddSampleLine(uint32_t timeMs, const std::string& items);
    void AddGpsLine(uint32_t timeMs, const std::string& text);
    void AddLapLine(uint32_t timeMs, uint32_t session, uint32_t lap, uint32_t split);

    uint32_t lastGpsClock = 0;
    uint32_t lastLapClock = 0;
    uint32_t lastSampleClock = 0;

private:
    void Begin(uint32_t timeMs, uint32_t& family);
};

// One kept event of an "EVT" tag.
struct STlmEvent
{
    uint32_t value = 0;
    std::string text; // UTF-8
};

using TlmChannelMap = std::map<uint16_t, std::unique_ptr<CCanaleTLM>>;
using TlmChannelSetMap = std::map<uint16_t, std::unique_ptr<SChannelSet>>;
using TlmCanMsgMap = std::map<int32_t, std::unique_ptr<SCanMsgAssembler>>;

class CParserKel_2Gv4 : public CParser, public IExternalHelper, public SStatLap, public ILapSink
{
public:
    // Reads the whole file at once; a file that cannot be opened reads as empty.
    CParserKel_2Gv4(IGestInfoWIP* progress, const std::wstring& folder, const std::wstring& path,
                    const std::vector<std::string>& channelNames = {});
    // Parses `bytes`; `path` only names the session (the report, the sibling session) and may be
    // empty.
    CParserKel_2Gv4(IGestInfoWIP* progress, const std::wstring& folder, const std::wstring& path,
                    std::unique_ptr<ISessionBytes> bytes, const std::vector<std::string>& channelNames = {});
    ~CParserKel_2Gv4() override;

    // ILmParser
    SParseResult ParsaFile() override;
    int GetFileType() override { return kSessionKindTlm; }
    bool WritesBehindTheParse() const override { return true; }
    void GetEvents(std::vector<SParserEvent>& events) override;
    std::wstring GetLogFilePath(const std::wstring& folder) override;
    void LinkLapStarts() override;

    // IExternalHelper
    bool FoundTag(const SAtomTagInfo& tag) override;
    int64_t ParseDataRecords(const uint8_t* buffer, size_t length, size_t offset) override;

    // Takes the diagnostic switches of the converter options (done at construction and at the
    // start of every parse).
    void ReadOptions();

    // Debug tags: tag name -> file extension (set by the factory).
    void SetDebugTags(const std::map<std::string, std::string>& tags);
    // The reader of the PLM session beside the file (not owned; null: none is read).
    void SetSiblingImporter(ISiblingSessionImporter* importer) { siblingImporter_ = importer; }

    CCanaleTLM* FindChannelConverter(uint16_t id) const;
    SChannelSet* FindChannelGroup(uint16_t id) const;
    SChannelSet* FindAcquisitionSet(uint16_t id) const;

    // ---- Channel maps ----
    bool GeneraMappeSCanale(const std::list<SAtomTagInfo>& chs);
    void ApplyCdeEntries(const std::list<SAtomTagInfo>& cde);
    void ApplyFt1Entries(const std::list<SAtomTagInfo>& ft1);
    void ApplyAcquisitionDescs(const std::list<SAtomTagInfo>& acd);
    void ApplyChannelGroups(const std::list<SAtomTagInfo>& grp);
    void FinishChannelMaps();

    // ---- Record readers: the bytes to move on, or -1 to stop the walk ----
    // `buffer`/`length`: the loaded file, or a rebuilt record; `note`: the position noted for a
    // bad record (the record itself, or the last piece of a rebuilt one).
    int64_t ReadRecordS(const uint8_t* record, const uint8_t* buffer, size_t length, const uint8_t* note);
    int64_t ReadRecordM(const uint8_t* record, const uint8_t* buffer, size_t length, const uint8_t* note);
    int64_t ReadRecordG(const uint8_t* record, const uint8_t* buffer, size_t length, const uint8_t* note);
    int64_t ReadRecordA(const uint8_t* record, const uint8_t* buffer, size_t length, const uint8_t* note);
    // Whole 'S' records that follow each other in the file from `record` (already checked, its
    // progress step taken), of any channels that decode in runs: as many single-record reads, in
    // one loop, each value decoded alone.
    int64_t ReadRunS(const uint8_t* record, CCanaleTLM* channel);
    // The channel of the whole 'S' record at `record` (before reachedEnd_) when it decodes in
    // runs; null otherwise.
    CCanaleTLM* RunChannelS(const uint8_t* record) const;
    // A run of whole 'M' records of one channel (the first, at `record`, already checked, its
    // progress step taken), whose blocks go on one from the other in time, stored as one block,
    // as the record-by-record reads would store them: when no step is watched, none is far and
    // the channel takes the block whole. The bytes read, or 0, with nothing done.
    int64_t ReadRunM(const uint8_t* record, CCanaleTLM* channel);
    // A run of whole 'G' records of one set that follow each other in the file from `record`
    // (already checked, its progress step taken), when every member decodes in runs: as many
    // single-record reads, with one decoder call per member.
    int64_t ReadRunG(const uint8_t* record, const SChannelSet& set);
    bool DecodesInRuns(const SChannelSet& set) const;
    int64_t ReadPieceRecord(const uint8_t* record);
    int64_t ReadPieceRecordNoLength(const uint8_t* record);
    // Null for a kind above 3.
    SCanMsgAssembler* GetCanMsgAssembler(uint32_t kind, uint32_t key);
    bool RebuildSRecord(uint16_t key, SCanMsgAssembler& assembler);
    bool RebuildMRecord(uint16_t key, SCanMsgAssembler& assembler);
    bool RebuildGRecord(SCanMsgAssembler& assembler);
    bool RebuildARecord(uint16_t key, SCanMsgAssembler& assembler);
    // Notes a bad record's file offset (only while a report switch is on): the first 100
    // offsets, then element 100 counts every noted record.
    void RecordErrorOffset(std::vector<uint64_t>& list, const uint8_t* position);

    // ---- Laps, GPS, idents, time, events (ParserKel_2Gv4-hooks.cpp) ----
    void AddLapV3(const uint8_t* payload, uint32_t length);
    void AddLapV2(const uint8_t* payload, uint32_t length);
    // ILapSink
    void GestioneLap2GV2(const uint8_t* position, uint32_t a, const uint8_t* record) override;
    void GestioneLap2GV3(const uint8_t* position, uint32_t a, const uint8_t* record) override;
    void AddLapLine(uint32_t timeMs, uint8_t session, uint16_t lap, uint8_t split) override;
    void FoundGpsTag(const SAtomTagInfo& tag);
    ILmGpsTrace* ReadGpsTag(const std::string& name, uint8_t version, const uint8_t* fileStart);
    void FoundTagEvent(const uint8_t* payload, uint32_t length);
    void ReadTimeTags(const std::list<SAtomTagInfo>& tags);
    void EstraiIdents(const std::list<SAtomTagInfo>& tags, LmIdentMap& target);
    void ParseIdentFields();
    void RemoveEmptyGpsTraces();
    // Report, debug tags and the sibling PLM session. The report and the debug-tag files are
    // named after the output path.
    void SalvaTagDiDebugSePresenti();
    void WriteTlmReport(const std::wstring& sessionPath);
    // The name, serial number, firmware and hardware texts of an identity record (the report's
    // file name).
    static void DescribeVersions(const SLmIdentRecord& record, std::wstring& name, std::wstring& serial,
                                 std::wstring& firmware, std::wstring& hardware);
    // The session as the user named it, after which the diagnostic outputs are named: the parsed
    // file unless the factory says otherwise (a copy of the session parsed in the work folder).
    // Empty: no diagnostic file is written.
    void SetOutputPath(const std::wstring& path) { outputPath_ = path; }
    const std::wstring& GetOutputPath() const { return outputPath_; }
    void ImportSiblingPlmSession();
    // The rate of a GPS trace read from a GPS packet channel's period.
    void SetGpsTraceRate(ILmGpsTrace* trace, float hz);

    // ---- State for the report and the tests ----
    uint64_t GetMasterClock() const { return masterClock_; }
    uint32_t GetTagCount() const { return tagCount_; }
    const TlmChannelMap& GetChannelMap() const { return channelMap_; }
    const TlmChannelSetMap& GetAcquisitionMap() const { return acquisitionMap_; }
    const TlmChannelSetMap& GetGroupMap() const { return groupMap_; }
    const TlmCanMsgMap& GetCanMsgMap() const { return canMsgMap_; }
    const std::wstring& GetReasonText() const { return reasonText_; }
    SStatQuandoTlm& GetTimeline() { return *timeline_; }
    const SStatQuandoTlm& GetTimeline() const { return *timeline_; }
    bool HasTimeline() const { return timeline_ != nullptr; }
    // The lap statistics of the data stream.
    const SStatLap& GetLapStats() const { return *this; }
    const std::vector<STlmEvent>& GetTlmEvents() const { return events_; }
    uint64_t GetFileSize() const { return fileSize_; }
    // Tag name -> {file extension, the payload bytes collected from the tags of that name}.
    const std::map<std::string, std::pair<std::string, std::vector<uint8_t>>>& GetDebugTags() const
    {
        return debugTags_;
    }
    const uint8_t* GetFileStart() const { return file_; }
    // The file offsets of the bad records of each kind, noted by RecordErrorOffset.
    const std::vector<uint64_t>& GetErrS() const { return m_errS; }
    const std::vector<uint64_t>& GetErrM() const { return m_errM; }
    const std::vector<uint64_t>& GetErrA() const { return m_errA; }
    const std::vector<uint64_t>& GetErrG() const { return m_errG; }
    const std::vector<uint64_t>& GetErrC() const { return m_errC; }
    const std::vector<uint64_t>& GetErrInFile() const { return m_errInFile; }

protected:
    // Per-tag and per-record progress; false (level closed) when a stop was requested. Inline
    // while the position stays inside the current percent, which is nearly every record; nothing
    // for a manager that does not watch the steps.
    bool StepProgress(const uint8_t* position)
    {
        if (!stepsWatched_)
            return true;
        const uint64_t offset = static_cast<uint64_t>(position - file_);
        if (offset >= percentFrom_ && offset < percentTo_ && offset <= fileSize_)
        {
            if (progress_->EseguitoStepLivello(level_, currentPercent_))
                return true;
            return StopProgress();
        }
        return StepProgressSlow(position);
    }
    KEL_NOINLINE bool StepProgressSlow(const uint8_t* position);
    // Closes the level on a stop; false.
    KEL_NOINLINE bool StopProgress();
    // The integer part of offset x 100 / file size + 0.5.
    uint32_t PercentAt(uint64_t offset) const;
    // A time (us) more than 60 s ahead of the master clock, or more than 60 s behind it once the
    // clock is past 60 s; nothing is far while the clock is 0.
    bool IsFar(uint64_t time) const { return IsFarFrom(masterClock_, time); }
    static bool IsFarFrom(uint64_t clock, uint64_t time)
    {
        constexpr uint64_t kFar = 60000000;
        return clock != 0 && (time > clock + kFar || (clock > kFar && time < clock - kFar));
    }
    void RaiseClock(uint64_t time)
    {
        if (time > masterClock_)
            masterClock_ = time;
    }
    bool HandleCnf(const SAtomTagInfo& tag);
    void HandleTrack(const SAtomTagInfo& tag);
    void HandleOdo(const SAtomTagInfo& tag);
    void HandleGnv(const SAtomTagInfo& tag);
    void HandleSsp(const SAtomTagInfo& tag);
    void HandlePdrl(const SAtomTagInfo& tag);
    // The flat indexes of the record readers, and the sets' members after a channel object was
    // replaced.
    void RefreshChannelIndexes();
    void RefreshSetMembers(TlmChannelSetMap& sets);
    void AddClosingLap(uint64_t firstTime);
    void ClearWorkingMaps();
    // The steps of GeneraMappeSCanale. Each failing step counts and logs its failure.
    // The descriptions of sound "CHS" payloads by id (a later one of an id replaces the earlier).
    static std::map<uint16_t, SChannelDescriptor> IndexChannelDescriptions(const std::list<SAtomTagInfo>& chs);
    // The id's object already has exactly this description.
    bool IsDescribedAlready(uint16_t id, const SChannelDescriptor& d) const;
    // Removes the id's object from the map; it is kept (returned) only when its unit is the new one's.
    std::unique_ptr<CCanaleTLM> TakeOutConverter(uint16_t id, const SChannelDescriptor& d, IFunzioni* funzioni);
    // The name passes the parse's channel-name filter (no filter: every name).
    bool IsChannelWanted(const std::string& recordName) const;
    // The packet handler for a packet description, or the object taken over where it still fits.
    std::unique_ptr<CCanaleTLM> MakePacketObject(const SChannelDescriptor& d, std::unique_ptr<CCanaleTLM> takenOver);
    // The measured-channel object: the one taken over unless it is a packet object; null when none
    // could be allocated.
    std::unique_ptr<CCanaleTLM> MakeMeasuredObject(std::unique_ptr<CCanaleTLM> takenOver);
    // The name itself, or "<name> dup <n>" for a name that more than one description carries.
    static std::string UniqueChannelName(const std::string& recordName, std::map<std::string, uint32_t>& nameCounts);
    // Gives the object its parsed channel (double for coordinates, float otherwise) if it has none.
    bool AttachParsedChannel(CCanaleTLM& object, const SChannelDescriptor& d, const std::string& name);
    bool HasChannelStorage(ILmChannel& channel);
    // Name, flags, codes and period of the parsed channel from the description.
    void DescribeParsedChannel(CCanaleTLM& object, ILmChannel& channel, const SChannelDescriptor& d,
                               const std::string& name);
    void SampleLine(char kind, uint32_t timeMs, uint16_t setId, CCanaleTLM* channel, const uint8_t* value,
                    uint32_t count);

    // The walk over the session's bytes a window at a time: the atom-tag walk runs over what has
    // been read, and a callback that needs bytes beyond it stops the walk, which is resumed there
    // once they are read. False when the walk was stopped, or the bytes could not be read
    // (readFailed_).
    bool WalkSession();
    // The `extent` bytes from p can be read; otherwise the walk is asked to resume at p once they
    // are, and false is returned.
    bool Readable(const uint8_t* p, uint64_t extent)
    {
        if (reachedEnd_ == file_ + fileSize_ || (p <= reachedEnd_ && extent <= static_cast<uint64_t>(reachedEnd_ - p)))
            return true;
        resumeAt_ = static_cast<uint64_t>(p - file_);
        // The window starts on the large page the bytes before it are given back from and ends on
        // one: it takes kReadWindow of memory, not two more partly read pages.
        reachTo_ = std::max(resumeAt_ + extent, resumeAt_ / kWindowPage * kWindowPage + kReadWindow);
        return false;
    }
    // The bytes the record at p takes at most, from its first 10 bytes (of `available`).
    uint64_t RecordReach(const uint8_t* p, uint64_t available) const;
    // A tag kept for after the walk, with a copy of its payload (the window moves on).
    void KeepTag(std::list<SAtomTagInfo>& list, const SAtomTagInfo& tag);

    static constexpr uint64_t kReadWindow = 4u << 20;
    static constexpr uint64_t kWindowPage = 2u << 20;
    static constexpr uint64_t kRecordMargin = 64u << 10;
    static constexpr uint64_t kNoResume = ~uint64_t{0};

    // The session's bytes, and a view of them.
    std::unique_ptr<ISessionBytes> bytes_;
    const uint8_t* file_ = nullptr;
    uint64_t fileSize_ = 0;
    const uint8_t* reachedEnd_ = nullptr; // file_ + what can be read
    uint64_t resumeAt_ = kNoResume;
    uint64_t reachTo_ = 0;
    bool readFailed_ = false;
    uint64_t longestRecord_ = kRecordMargin; // the longest record the channel maps allow
    std::list<std::vector<uint8_t>> keptPayloads_;
    std::vector<uint64_t> m_errS;      // "N generic err S"
    std::vector<uint64_t> m_errM;      // "N generic err M"
    std::vector<uint64_t> m_errA;      // "N generic err A"
    std::vector<uint64_t> m_errG;      // "N generic err G"
    std::vector<uint64_t> m_errC;      // "N generic err C"
    std::vector<uint64_t> m_errInFile; // "N in file err"
    // The offsets [percentFrom_, percentTo_) give currentPercent_.
    uint64_t percentFrom_ = 0;
    uint64_t percentTo_ = 0;
    uint32_t currentPercent_ = 0;

    // Lap handling.
    uint8_t currentSessionNumber_ = 0;
    uint16_t lapCounter_ = 0;

    uint32_t tagCount_ = 0;
    uint64_t masterClock_ = 0;
    std::vector<std::string> channelNames_;

    // Tags kept for after the walk.
    std::list<SAtomTagInfo> srcTags_;
    std::list<SAtomTagInfo> islvTags_;
    std::list<SAtomTagInfo> timeTags_;
    std::list<SAtomTagInfo> enfTags_;
    std::list<SAtomTagInfo> gpsrTags_;
    std::vector<STlmEvent> events_;

    // Working maps, emptied after the walk.
    TlmChannelMap channelMap_;
    TlmChannelSetMap acquisitionMap_;
    TlmChannelSetMap groupMap_;
    TlmCanMsgMap canMsgMap_;
    // Flat views of the maps by 16-bit key (sized to the highest key + 1).
    std::vector<CCanaleTLM*> channelIndex_;
    std::vector<SChannelSet*> acquisitionIndex_;
    std::vector<SChannelSet*> groupIndex_;
    std::vector<SCanMsgAssembler*> canMsgIndex_; // kind x 512 + key; the map owns them
    std::vector<uint8_t> rebuildScratch_;
    uint32_t convertersMade_ = 0;
    uint32_t converterFailures_ = 0;
    uint32_t channelsMade_ = 0;
    uint32_t channelFailures_ = 0;
    uint32_t usableChannels_ = 0;
    uint32_t storageFailures_ = 0;

    std::unique_ptr<SStatQuandoTlm> timeline_;
    IGestInfoWIP* progress_ = nullptr;
    uint32_t level_;
    std::map<std::string, std::pair<std::string, std::vector<uint8_t>>> debugTags_;
    std::wstring reasonText_;
    std::wstring outputPath_;
    ISiblingSessionImporter* siblingImporter_ = nullptr;

    // Option switches read once per parse.
    bool recordErrors_ = false;
    bool statsWhenSamples_ = false;
    bool statMisure_ = false;
    // The manager can see the steps: every record takes one.
    bool stepsWatched_ = true;
};
