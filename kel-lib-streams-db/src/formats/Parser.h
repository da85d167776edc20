#pragma once
// The common base of every format's session parser. It owns everything that parsing one file
// produces (channels, GPS traces, sessions with their laps and splits, identity records and a few
// per-format extras) and carries the operations over all of them: the file's time range, the
// shift of every time onto the joined session axis, the linking of lap starts and the choice of
// the best GPS trace.
//
// A format parser calls the constructor, fills the base from its ParsaFile (AddChannel,
// GetOrCreateLap, the trace map, the ident maps, the session setters) and reports the result.
#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kel-lib-streams-db/src/formats/ILmParser.h"
#include "kel-lib-streams-db/src/formats/PointeeOwner.h"

class ILmChannel;

// The first track position of a long track block: latitude and longitude in 1e-7 degree.
struct SLmTrackReference
{
    int32_t latitude = 0;
    int32_t longitude = 0;
};
static_assert(sizeof(SLmTrackReference) == 8);

class CParser : public ILmParser
{
public:
    CParser(const std::wstring& folder, const std::wstring& path);
    ~CParser() override;
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    // Whether the parse gains from its backing files being written on a second thread: true where
    // decoding takes long enough per byte for one writer to keep up, so that the parse never waits
    // for it (a parser handing whole rows at once waits, and is slower so).
    bool WritesBehindTheParse() const override { return false; }

    // ILmParser (ParsaFile and GetFileType stay for the format parser)
    void SetInfoText(const std::string& text) override { infoText_ = text; }
    const std::string& GetInfoText() override { return infoText_; }
    LmChannelList& GetChannels() override { return channels_; }
    const LmChannelList& GetChannels() const { return channels_; }
    LmSessionMap& GetSessions() override;
    const std::string& GetVehicleName() override;
    const std::string& GetTrackName() override;
    const std::string& GetRacerName() override;
    const std::string& GetChampionshipName() override;
    const std::string& GetSessionTypeName() override;
    const std::string& GetNotes() override;
    LmIdentMap& GetLoggerIdents() override { return loggerIdents_; }
    LmIdentMap& GetDevices() override { return deviceIdents_; }
    const LmIdentMap& GetLoggerIdents() const { return loggerIdents_; }
    const LmIdentMap& GetDevices() const { return deviceIdents_; }
    // The current session's record, else the parser's own.
    std::tm* GetDateTime() override;
    const std::tm* GetDateTime() const { return currentSession_ != nullptr ? &currentSession_->dateTime : &dateTime_; }
    const std::wstring& GetFilePath() override { return filePath_; }
    ILmGpsTrace* GetGpsTrace(const std::string& name) override;
    void GetGpsTraceNames(std::set<std::string>& names) override;
    void GetGeneratedFiles(std::vector<std::wstring>& files) override;
    // Empties the vector, then lists every set name in map order.
    void GetRecordSetNames(std::vector<std::wstring>& names) override;
    // Replaces the vector's contents with the named set (empty when absent).
    void GetRecordSet(const std::wstring& name, std::vector<SOdoRecord>& records) override;
    // Absent or empty set: all outputs 0, false. A set without a valid record: false, outputs
    // untouched.
    bool FindFirstFlaggedRecord(const std::wstring& name, uint32_t& firstKey, uint32_t& lastKey, float& firstReading,
                                float& lastReading) override;
    // Empties the vector: the base records no events.
    void GetEvents(std::vector<SParserEvent>& events) override;
    std::map<std::string, float>* GetSessionValues() override;
    std::wstring GetLogFilePath(const std::wstring& folder) override;
    void AddGeneratedFile(const std::wstring& path) override { generatedFiles_.push_back(path); }

    // Operations added by the base.
    // The current session's 96-byte track record; null without a current session.
    virtual uint8_t* GetTrackRecord();
    // Each lap's start becomes the previous lap's end, the first lap's the file's first time,
    // walking every session's laps in order.
    virtual void LinkLapStarts();
    virtual void TrackInfoHook(uint64_t a, uint64_t b, uint64_t c);

    // Channels. The parser owns a channel from AddChannel on; a null channel is ignored. A name
    // already used (as given, or once '%' and '_' are blanks and the ends trimmed) gives the
    // newcomer the trimmed name followed by " dup " and the smallest free number.
    void AddChannel(ILmChannel* channel);
    // Renames a channel of the list by the same rule: `name` itself while no other channel has
    // it, else the first free "<name> dup n".
    void RenameChannel(ILmChannel* channel, const std::string& name);

    // The file's time range over channels with samples, GPS traces and laps: first all ones and
    // last 0 when there is nothing. Also the GPS week and time of week of the traces and the
    // longest channel period (us).
    void GetTimeRange(uint64_t& first, uint64_t& last, int16_t& week, uint32_t& itow, uint64_t& longestPeriod) override;
    // Moves every time of the file by (to - from), wrapping, and sets the last lap's end.
    void ShiftTimes(uint64_t from, uint64_t to, uint64_t lastLapEnd) override;
    // The trace with the smallest positive quality score (a mean position error: lower is
    // better); the earlier name on a tie; null when no trace scores above 0.
    ILmGpsTrace* GetBestGpsTrace() override;
    // The first record of the first logger-ident entry, or null.
    SLmIdentRecord* GetFirstLoggerIdent() override;
    // The lap under the highest key of the last session (or of the one before it when the last
    // has no laps); null otherwise.
    SLmLap* FindLastLap();
    std::vector<SLmTimedRecord>& GetTimedRecords() { return timedRecords_; }
    std::map<std::string, SLmTrackInfoRecord>& GetTrackInfoMap() { return trackInfo_; }
    void SelectTrackInfo(uint64_t a, uint64_t b, uint64_t c);
    const std::array<uint8_t, 16>& GetSelectedTrackInfo() const { return selectedTrackInfo_; }

    // Sessions, laps and texts.
    // Finds or creates session `session` and its lap under `lapKey`; null when an allocation
    // fails. The first session found or made becomes the current one.
    SLmLap* GetOrCreateLap(int32_t session, int32_t lapKey);
    SLmSession* GetCurrentSession() { return currentSession_; }
    const SLmSession* GetCurrentSession() const { return currentSession_; }
    void SetVehicleName(const std::string& text) override;
    void SetTrackName(const std::string& text) override;
    void SetRacerName(const std::string& text) override;
    void SetChampionshipName(const std::string& text) override;
    void SetSessionTypeName(const std::string& text) override;
    void SetNotes(const std::string& text) override;
    void SetHwnfText(const std::string& text) override;
    void SetRaceModeName(const std::string& text) override;
    void SetVehicleType(const std::string& text);
    void SetPrfdText(const std::string& text) override;
    void SetTrackType(const std::string& text) override;
    const std::string& GetHwnfText() override;
    const std::string& GetRaceModeName() override;
    const std::string& GetRaceModeText() { return GetRaceModeName(); }
    const std::string& GetVehicleType();
    const std::string& GetPrfdText() override;
    const std::string& GetTrackType() override;
    // Into the parser's own record and the current session (made when missing).
    void SetDateTime(const std::tm& record) override;
    // The calendar time of the best GPS trace into the parser's own record only.
    void SetDateTimeFromGps();
    // Copies a 96-byte track block into the current session (made when missing): its leading
    // text becomes the track name, bytes 36-43 the track reference.
    void SetTrackRecord(const uint8_t* record);
    std::map<std::string, std::string>* GetSessionTexts();
    std::map<std::string, int32_t>* GetSessionInts();
    void SetSessionValue(const std::string& name, float value);
    void SetSessionValueWide(const std::wstring& name, float value);
    void SetSessionText(const std::string& name, const std::string& text);
    void SetSessionText(const std::wstring& name, const std::string& text);
    void SetSessionTextWide(const std::string& name, const std::wstring& text);
    void SetSessionTextWide(const std::wstring& name, const std::wstring& text);
    void SetSessionInt(const std::string& name, int32_t value);
    void SetSessionInt(const std::wstring& name, int32_t value);

    // Gives the channels of a known logger model their default measure codes and short names;
    // for drag race modes the model code is first changed to its drag code. Defined with the
    // measure codes it gives (kel-funzioni, DeviceDefaultChannels.cpp): only format parsers,
    // which link that target, call it.
    void ApplyDeviceChannelDefaults();

    // Further containers of the base, filled by the format parsers.
    const std::wstring& GetWorkFolder() const { return workFolder_; }
    LmGpsTraceMap& GetGpsTraces() { return gpsTraces_; }
    const LmGpsTraceMap& GetGpsTraces() const { return gpsTraces_; }
    SLmTrackReference& GetTrackReference() { return trackReference_; }
    const SLmTrackReference& GetTrackReference() const { return trackReference_; }
    std::tm& GetOwnDateTime() { return dateTime_; }
    SLmLap*& LastLap() { return lastLap_; }
    std::vector<SLmDeviceInfo>& GetDeviceInfo() { return deviceInfo_; }
    const std::vector<SLmDeviceInfo>& GetDeviceInfo() const { return deviceInfo_; }
    std::vector<std::string>& GetPdltTexts() { return pdltTexts_; }
    std::vector<std::string>& GetPdlgTexts() { return pdlgTexts_; }
    std::vector<SLmTextRecord>& GetTextRecords() { return textRecords_; }
    // Paths of files generated for this session (the expanded form of a compressed session).
    std::vector<std::wstring>& GetInfoLines() { return generatedFiles_; }
    std::map<std::wstring, std::vector<SOdoRecord>>& GetRecordSets() { return recordSets_; }

protected:
    // The current session, created (defaults) when there is none; null when that fails.
    SLmSession* CurrentSessionForWrite();
    const std::string& CurrentText(std::string SLmSession::*field);
    void SetCurrentText(std::string SLmSession::*field, const std::string& text);
    // True when a channel other than `self` carries exactly `name`.
    bool IsChannelNameTaken(const std::string& name, const ILmChannel* self) const;

    SLmTrackReference trackReference_;
    LmGpsTraceMap gpsTraces_;
    std::tm dateTime_;
    std::wstring workFolder_;
    std::wstring filePath_;
    std::string infoText_;
    LmChannelList channels_;
    LmSessionMap sessions_;
    SLmLap* lastLap_ = nullptr;
    SLmSession* currentSession_ = nullptr;
    LmIdentMap loggerIdents_;
    LmIdentMap deviceIdents_;
    std::vector<SLmDeviceInfo> deviceInfo_;
    std::vector<std::string> pdltTexts_;
    std::vector<std::string> pdlgTexts_;
    std::vector<SLmTextRecord> textRecords_;
    std::vector<SLmTimedRecord> timedRecords_;
    std::vector<std::wstring> generatedFiles_;
    std::map<std::wstring, std::vector<SOdoRecord>> recordSets_;
    std::map<std::string, SLmTrackInfoRecord> trackInfo_;
    std::array<uint8_t, 16> selectedTrackInfo_{};

private:
    // The session the setters made before the first lap; the map takes it over with that lap.
    std::unique_ptr<SLmSession> unfiledSession_;
    // Declared last, so they go first: the traces, then the channels, then the sessions with
    // their laps and splits.
    CPointeeOwner<LmSessionMap> sessionsOwner_{sessions_};
    CPointeeOwner<LmChannelList> channelsOwner_{channels_};
    CPointeeOwner<LmGpsTraceMap> tracesOwner_{gpsTraces_};
};

// The channel-name normalisation of the parser base: '%' and '_' become blanks, then leading and
// trailing blanks and tabs go.
std::string NormaliseChannelName(const std::string& name);
