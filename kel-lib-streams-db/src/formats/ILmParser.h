#pragma once
// The abstract session parser: the one interface through which the reader interface and the super
// parser see a parsed session file. CParser (Parser.h) implements every operation but ParsaFile
// and GetFileType and is the base of every format's parser.
//
// GetParserBase is the one operation beyond the parser's own list: CParser provides it (itself),
// and the super parser, the reader's factory and the exports use it for what only the base
// holds (the file's time range and time shift, the best GPS trace, the texts beyond the getters
// here, the generated files, whether the parse writes behind), so none of them casts.
#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kel-lib-streams-db/src/formats/SessionRecords.h"

class CParser;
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

    // The session parser base behind this parser; null for a parser that has none, which the
    // super parser does not join and the exports refuse.
    virtual CParser* GetParserBase() { return nullptr; }
};
