#pragma once
// The parsed files of one open session end to end on one time axis. Build places each file at
// the running offset (the first starts at 0) with a span of its length rounded up to whole steps
// of max(longest channel period, 1 s), shifts its times there, joins the float channels of one
// name into super channels over the whole axis and numbers the sessions 1, 2, 3 ... across files.
//
// The super parser owns its super channels and file records, not the parsers or their sessions;
// the parsers must outlive it.
#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/ILmParser.h"
#include "kel-lib-streams-db/src/formats/PointeeOwner.h"
#include "kel-lib-streams-db/src/formats/SuperChannel.h"

class ILmGpsTrace;
struct SGpsRawSample;
template <class T>
struct SGpsChannelData;

struct SSubParserEntry
{
    uint64_t first = 0;  // the file's first time before the shift
    uint64_t offset = 0; // where the file starts on the joined axis
    uint64_t span = 0;   // its length on the joined axis
    uint16_t week = 0;   // last GPS week and time of week of the file
    uint32_t itow = 0;
    ILmParser* parser = nullptr; // not owned
};

using LmSubParserMap = std::map<double, SSubParserEntry*>;

class CSuperParser
{
public:
    CSuperParser();
    virtual ~CSuperParser();
    CSuperParser(const CSuperParser&) = delete;
    CSuperParser& operator=(const CSuperParser&) = delete;

    // Places and joins the files; false when there is none (null parsers are skipped). Changes the parsers (their
    // times move onto the joined axis): run it once per set of parsers.
    bool Build(const std::map<double, ILmParser*>& parsers);
    // Adds a record for every parser of the map under its key; a key already present is kept.
    void AddParsers(const std::map<double, ILmParser*>& parsers);

    // The merged sessions, numbered across files, with their lap summaries brought up to date.
    LmSessionMap& GetSessions();
    // The first non-empty text of the field among the files' current sessions, else empty.
    const std::string& GetVehicleName();
    const std::string& GetTrackName();
    const std::string& GetRacerName();
    const std::string& GetChampionshipName();
    const std::string& GetSessionTypeName();
    const std::string& GetNotes();
    const std::string& GetHwnfText();
    const std::string& GetPrfdText();
    const std::string& GetRaceModeName();
    const std::string& GetRaceModeText() { return GetRaceModeName(); }
    const std::string& GetTrackType();
    // The first file's ident maps, or null without files.
    LmIdentMap* GetLoggerIdents();
    LmIdentMap* GetDevices();
    SLmIdentRecord* GetFirstLoggerIdent();
    // The first file's date and time (its current session's, else its own); the super parser's
    // own record without files.
    std::tm* GetDateTime();
    // The trace of that name of every file that has one, in file order.
    std::vector<ILmGpsTrace*> GetGpsTraces(const std::string& name);
    void GetGpsTraceNames(std::set<std::string>& names);
    // The best trace of every file, in file order; null where a file has none.
    std::vector<ILmGpsTrace*> GetBestGpsTraces();
    // Appends the best traces' channels, each over its file's window of the joined axis, on the
    // grid of periodUs. The points of every window are counted first: false, with nothing made,
    // when together they would be more than maxPoints.
    bool ResampleBestGpsTraces(uint64_t periodUs, uint64_t maxPoints, std::vector<SGpsChannelData<float>>& floats,
                               std::vector<SGpsChannelData<double>>& doubles, std::vector<uint64_t>& axis);
    // Appends the accepted samples with a fix of every file's best trace, in file order.
    void CollectRawGpsSamples(std::vector<SGpsRawSample>& out);
    // Appends the sorted union of the files' record-set names.
    void GetRecordSetNames(std::vector<std::wstring>& names);
    // Appends every file's set of that name, then sorts the vector by key.
    void GetRecordSet(const std::wstring& name, std::vector<SOdoRecord>& records);
    bool FindFlaggedRange(const std::wstring& name, uint32_t& firstKey, uint32_t& lastKey, float& firstReading,
                          float& lastReading);
    // Into every file (its own record and its current session) and into the super parser.
    void SetDateTime(const std::tm& record);
    // Into the current session of every file, made where missing.
    void SetVehicleName(const std::string& text);
    void SetRacerName(const std::string& text);
    void SetTrackName(const std::string& text);
    void SetSessionTypeName(const std::string& text);
    void SetChampionshipName(const std::string& text);
    void SetNotes(const std::string& text);
    void SetHwnfText(const std::string& text);
    void SetRaceModeName(const std::string& text);
    void SetPrfdText(const std::string& text);
    void SetTrackType(const std::string& text);

    const std::vector<CSuperChannel*>& GetSuperChannels() const { return superChannels_; }
    const LmSubParserMap& GetSubParsers() const { return subParsers_; }

private:
    const std::string& FirstText(const std::string& (ILmParser::*getter)());
    void SetEverywhere(void (ILmParser::*setter)(const std::string&), const std::string& text);

    std::tm dateTime_;
    LmSubParserMap subParsers_;
    std::vector<CSuperChannel*> superChannels_;
    LmSessionMap mergedSessions_; // views into the files' own sessions
    // The channels go before the file records they read through.
    CPointeeOwner<LmSubParserMap> subParsersOwner_{subParsers_};
    CPointeeOwner<std::vector<CSuperChannel*>> superChannelsOwner_{superChannels_};
};
