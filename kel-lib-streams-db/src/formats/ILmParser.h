#pragma once
// The abstract session parser: the one interface through which the reader interface and the super
// parser see a parsed session file. CParser (Parser.h) implements every operation but ParsaFile
// and GetFileType and is the base of every format's parser.
//
// Beyond the parser's own list, CParser provides what the users of a parsed file need of it: the
// super parser (the time range and the shift onto the joined axis, the
// best GPS trace, the first logger ident, the texts beyond the getters above and the setters that
// write a session's texts into every file), the reader's factory (the expanded copy joins the
// generated files) and the exports (whether the parse writes behind). None of them sees CParser.
#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kel-lib-streams-db/src/formats/SessionRecords.h"

class ILmChannel;
class ILmGpsTrace;

// The outcome of a parse: ok, or a message that states the failure (empty on success).
struct SParseResult
{
    bool ok = false;
    std::wstring message;
};

using LmChannelList = std::vector<ILmChannel*>;
using LmSessionMap = std::map<int32_t, SLmSession*>;
// Serial number of the first record of each list -> the identity records of one device.
using LmIdentMap = std::map<uint32_t, std::vector<SLmIdentRecord>>;
using LmGpsTraceMap = std::map<std::string, ILmGpsTrace*>;

class ILmParser
{
public:
    virtual ~ILmParser() = default;

    // Reads the file and fills the parser. Catches everything: a failure is a result.
    virtual SParseResult ParsaFile() = 0;
    virtual void SetInfoText(const std::string& text) = 0;
    virtual const std::string& GetInfoText() = 0;
    virtual LmChannelList& GetChannels() = 0;
    // Brings every session's lap summary up to date first.
    virtual LmSessionMap& GetSessions() = 0;
    virtual const std::string& GetVehicleName() = 0;
    virtual const std::string& GetTrackName() = 0;
    virtual const std::string& GetRacerName() = 0;
    virtual const std::string& GetChampionshipName() = 0;
    virtual const std::string& GetSessionTypeName() = 0;
    virtual const std::string& GetNotes() = 0;
    virtual LmIdentMap& GetLoggerIdents() = 0;
    virtual LmIdentMap& GetDevices() = 0;
    virtual std::tm* GetDateTime() = 0;
    virtual const std::wstring& GetFilePath() = 0;
    // The trace stored under exactly that name, or null.
    virtual ILmGpsTrace* GetGpsTrace(const std::string& name) = 0;
    virtual void GetGpsTraceNames(std::set<std::string>& names) = 0;
    // Appends the paths of the files generated for this session.
    virtual void GetGeneratedFiles(std::vector<std::wstring>& files) = 0;
    virtual void GetRecordSetNames(std::vector<std::wstring>& names) = 0;
    virtual void GetRecordSet(const std::wstring& name, std::vector<SOdoRecord>& records) = 0;
    // Keys and readings of the first and last valid record of the named set.
    virtual bool FindFirstFlaggedRecord(const std::wstring& name, uint32_t& firstKey, uint32_t& lastKey,
                                        float& firstReading, float& lastReading) = 0;
    virtual void GetEvents(std::vector<SParserEvent>& events) = 0;
    virtual std::map<std::string, float>* GetSessionValues() = 0;
    // 2 TLM session, 9 PLM session, 10 WLM sub-file, 11 GPK sub-file.
    virtual int GetFileType() = 0;
    virtual std::wstring GetLogFilePath(const std::wstring& folder) = 0;

    // For the opener: whether the parse gains from its backing files being written on a second
    // thread.
    virtual bool WritesBehindTheParse() const = 0;
    // For the factory: one more generated file, which GetGeneratedFiles lists.
    virtual void AddGeneratedFile(const std::wstring& path) = 0;

    // For the super parser, placing the file on the joined axis. The file's time range over
    // channels with samples, GPS traces and laps (first all ones and last 0 when there is
    // nothing), the GPS week and time of week of the traces and the longest channel period (us).
    virtual void GetTimeRange(uint64_t& first, uint64_t& last, int16_t& week, uint32_t& itow,
                              uint64_t& longestPeriod) = 0;
    // Moves every time of the file by (to - from), wrapping, and sets the last lap's end.
    virtual void ShiftTimes(uint64_t from, uint64_t to, uint64_t lastLapEnd) = 0;
    // The trace with the smallest positive quality score; the earlier name on a tie; null when
    // no trace scores above 0.
    virtual ILmGpsTrace* GetBestGpsTrace() = 0;
    // The first record of the first logger-ident entry, or null.
    virtual SLmIdentRecord* GetFirstLoggerIdent() = 0;

    // For the super parser: the texts beyond the getters above, and the setters it writes into
    // every file: the date into the parser's own record and the current session, the texts into
    // the current session, made when missing.
    virtual const std::string& GetHwnfText() = 0;
    virtual const std::string& GetRaceModeName() = 0;
    virtual const std::string& GetPrfdText() = 0;
    virtual const std::string& GetTrackType() = 0;
    virtual void SetDateTime(const std::tm& record) = 0;
    virtual void SetVehicleName(const std::string& text) = 0;
    virtual void SetTrackName(const std::string& text) = 0;
    virtual void SetRacerName(const std::string& text) = 0;
    virtual void SetChampionshipName(const std::string& text) = 0;
    virtual void SetSessionTypeName(const std::string& text) = 0;
    virtual void SetNotes(const std::string& text) = 0;
    virtual void SetHwnfText(const std::string& text) = 0;
    virtual void SetRaceModeName(const std::string& text) = 0;
    virtual void SetPrfdText(const std::string& text) = 0;
    virtual void SetTrackType(const std::string& text) = 0;
};
