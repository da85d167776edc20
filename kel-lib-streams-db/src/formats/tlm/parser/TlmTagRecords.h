#pragma once
// Decoders of the small TLM tags that carry events, date and time, identity records and ECU
// identification. Each reads only the payload it is given and checks its length first.
#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "kel-lib-streams-db/src/formats/ILmParser.h"
#include "kel-lib-streams-db/src/formats/SessionRecords.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <string>
#include <vector>

// "EVT": uint32 value, uint32 kind (only 1 is kept), uint16 text length n, 6 unread bytes, n
// text bytes; exactly 16 + n bytes.
enum class EEventPayload
{
    Kept,
    OtherKind, // dropped without a message
    Bad,       // too short, or its length does not match the text length
};
EEventPayload DecodeEventPayload(const uint8_t* payload, size_t length, uint32_t& value, std::string& text);

// "TMD" (mm/dd/yyyy) and "TMT" (hh:mm:ss, ':' or '.') fields into a record; other tags and
// payloads without the separators change nothing.
void ApplyTimeTag(const SAtomTagInfo& tag, std::tm& record);
// Weekday, day of year and the range clamps of a record filled from time tags.
void FinishTimeTagRecord(std::tm& record);

// "SRC" / "iSLV": a whole number of 64-byte records, appended; false (nothing appended)
// otherwise.
bool DecodeIdentityPayload(const uint8_t* payload, size_t length, std::vector<SLmIdentRecord>& records);
// The serial number of the first record whose serial is not 0xFFFFFFFF; 0xFFFFFFFF (the int -1)
// when there is none.
uint32_t IdentityListKey(const std::vector<SLmIdentRecord>& records);

// Indexes of the seven texts of one "ENF" tag in SLmDeviceInfo::texts.
enum EEcuIdentText
{
    kEcuManufacturer = 0,
    kEcuModel = 1,
    kEcuBusNumber = 2,
    kEcuBusType = 3,
    kEcuDriverVersion = 4,
    kEcuManufacturerId = 5,
    kEcuModelId = 6,
};
// The inner tags of an "ENF" payload; NUL bytes are left out, a repeated tag adds to its text.
SLmDeviceInfo DecodeEcuIdent(const uint8_t* payload, size_t length);

// ---- The tags as the parse applies them ----

struct STlmEvent;
class CParser;

// An "EVT" tag: a kept event is appended; a malformed payload logs "Bad data".
void ApplyTlmEventTag(const uint8_t* payload, uint64_t length, std::vector<STlmEvent>& events);
// The kept "TMD" / "TMT" tags, in order, into the parser's and the current session's date and
// time; with fewer than two tags the current local time is used.
void ReadTlmTimeTags(const std::list<SAtomTagInfo>& tags, CParser& parser);
// Kept "SRC" or "iSLV" tags into an ident map; the first list under a key stays.
void ExtractTlmIdents(const std::list<SAtomTagInfo>& tags, LmIdentMap& target);
// Kept "ENF" tags, in order, appended to the device-information list.
void ParseTlmEcuIdents(const std::list<SAtomTagInfo>& tags, std::vector<SLmDeviceInfo>& out);
