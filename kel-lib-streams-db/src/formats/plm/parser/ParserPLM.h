#pragma once
// The session parser of PLM files: the PLM file object (CPLM) decodes the file, this parser maps
// it onto the session model (channels, laps, texts, date, identity) and reads the sibling WLM raw
// log or GPK positions file beside it. Also the run-sheet values of drag sessions and the reading
// of a PLM session's texts for a parser of another format (the TLM parser's sibling session).
#include <cstdint>
#include <ctime>
#include <string>

#include "kel-lib-streams-db/src/formats/Parser.h"
#include "kel-lib-streams-db/src/formats/SessionHelpers.h"

class CPLM;
template <class T>
class CParsedChannel;

// The options block handed to the file object and its reader.
struct SPlmValueDescriptor
{
    uint8_t enabled = 1;
    int32_t kind = 0;
    int32_t values[5] = {};
};

// Kinds 0, 1 and 2 keep `value` clamped to 0..1 in the first, second or third value; kind 3
// clears the fourth; kind 4 and above are kind 4 with `value` clamped to 0..3 in the fifth. A
// negative kind is kind 0.
SPlmValueDescriptor& InitPlmValueDescriptor(SPlmValueDescriptor& descriptor, int32_t kind, int32_t value);

// The date and time text of a PLM header ("d-m-y h:m:s") as clamped fields with the full year.
struct SPlmDateFields
{
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
};
SPlmDateFields ParsePlmDateFields(const std::string& text);
// The same as a calendar record: weekday and day of year filled, the record normalised.
std::tm PlmDateTimeRecord(const std::string& text);

// The message of a reader result code: the file object's table for codes up to 1000, the
// logger-memory converter's (terminated by 1004) above.
const SIdentTextTriple& PlmResultMessage(int32_t code);

class CParserPLM : public CParser
{
public:
    CParserPLM(const std::wstring& workFolder, const std::wstring& path);
    ~CParserPLM() override;

    SParseResult ParsaFile() override;
    int32_t GetFileType() override { return 9; }

    // Publishes one 4096-byte run sheet (ParserPLM-runsheet.cpp) as named values of the current
    // session; the out text is always emptied.
    void ReadRunSheet(std::wstring& text, const uint8_t* runSheet);
    // Reads the session texts and, for a drag logger, the first run sheet of the file at this
    // parser's path into its current session; false (nothing taken) when it cannot be read.
    bool ImportPlmSessionInfo();

private:
    SParseResult ParseWithFileObject();
    void ReadSiblings(bool& wlmUsed, bool& gpkPresent);
    void AddGpkSpeedChannel(int rowCount);
    void AddChannels(CPLM& plm, bool wlmUsed);
    // One row as a parsed channel: one block of samples, the store closed. Nothing once a store
    // has failed.
    void AddRowChannel(const CPLM& plm, int row, const float* samples, bool wlmUsed);
    // The channel of a row, listed, with the samples it takes and their period; null when the row
    // gives none. Its samples are added to it, then it is closed.
    CParsedChannel<float>* OpenRowChannel(const CPLM& plm, int row, bool wlmUsed, uint32_t& count, uint64_t& periodUs);
    void CloseRowChannel(CParsedChannel<float>& channel);
    friend class CPlmRowChannels;
    // Keeps the first failure of a channel's store; true when the channel has one.
    bool NoteStorageFailure(const ILmChannel& channel);
    // A failed open leaves no channel, and so no backing file, behind.
    void DropChannels() noexcept;
    void AddLaps(const CPLM& plm);
    void AddTexts(const CPLM& plm);
    void AddIdentity(const CPLM& plm);
    void ReadFirstRunSheet(const CPLM& plm);
    std::wstring SiblingPath(const wchar_t* extension) const;

    // Rows may be handed over while the file object reads, where no failure can stop it: the
    // first store that could not keep its samples is kept here and fails the open after the read.
    std::wstring storageFailure_;
};

// True for the logger models that record drag runs with run sheets.
bool IsPlmDragModel(uint32_t loggerModel);
