/*
 * Turns tag payloads into events, a date and time, identity records and ECU texts. The first
 * functions decode one payload each and know nothing of the parser; the last four run them over
 * the tags of a parse and store the results. Bad event and identity payloads are logged and
 * dropped, so one of them does not stop the rest. Date and time come in separate tags, so the
 * record is finished only after all of them have been applied.
 */
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmTagRecords.h"

#include "kel-lib-streams-db/src/formats/Parser.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/calendar-time.h"
#include "logging/log.h"

#include <cstring>
#include <list>

namespace
{
constexpr const char* kSourceFile = "ParserKel_2Gv4";

// Digits are not checked: a stray character gives a stray number that the range clamps absorb.
int Digits(const uint8_t* p, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (static_cast<int>(p[i]) - '0');
    return value;
}

bool IsTimeSeparator(uint8_t c) { return c == ':' || c == '.'; }

// Skips every NUL instead of stopping at the first, so the bytes A, B, 0, C add "ABC".
void AppendWithoutNul(std::string& text, const SAtomTagInfo& tag)
{
    for (uint32_t i = 0; i < tag.payloadLength; ++i)
    {
        if (tag.payload[i] != 0)
            text += static_cast<char>(tag.payload[i]);
    }
}
} // namespace

// The value is at byte 0, the kind at 4, the text length at 8 and the text itself from 16 on. The
// outputs are written only when the result is Kept.
EEventPayload DecodeEventPayload(const uint8_t* payload, size_t length, uint32_t& value, std::string& text)
{
    if (payload == nullptr || length < 16)
        return EEventPayload::Bad;
    if (ReadLE32(payload + 4) != 1)
        return EEventPayload::OtherKind;
    const size_t n = ReadLE16(payload + 8);
    // The length must match exactly, neither short nor with bytes left over: a text of 5 needs a
    // payload of 21.
    if (length != 16 + n)
        return EEventPayload::Bad;
    value = ReadLE32(payload);
    text.assign(reinterpret_cast<const char*>(payload + 16), n);
    return EEventPayload::Kept;
}

// Sets only the fields its tag covers, so the order of date and time tags does not matter. Other
// names and misplaced separators leave the record as it was.
void ApplyTimeTag(const SAtomTagInfo& tag, std::tm& record)
{
    const uint8_t* p = tag.payload;
    if (p == nullptr)
        return;
    if (tag.name == "TMD")
    {
        // The length test comes first because the year reads up to byte 9. "03/15/2024" becomes
        // month 2, day 15 and year 124, as std::tm counts months from 0 and years from 1900.
        if (tag.payloadLength > 9 && p[2] == '/' && p[5] == '/')
        {
            record.tm_mon = Digits(p, 2) - 1;
            record.tm_mday = Digits(p + 3, 2);
            record.tm_year = Digits(p + 6, 4) - 1900;
        }
    }
    else if (tag.name == "TMT")
    {
        if (tag.payloadLength > 7 && IsTimeSeparator(p[2]) && IsTimeSeparator(p[5]))
        {
            record.tm_hour = Digits(p, 2);
            record.tm_min = Digits(p + 3, 2);
            record.tm_sec = Digits(p + 6, 2);
        }
    }
}

void FinishTimeTagRecord(std::tm& record)
{
    record.tm_isdst = 0;
    NormalizeTm(record);
    // Weekday and day of year of the date as clamped, free of any zone or daylight shift.
    std::tm copy = record;
    // Works on a copy and takes only two fields back, so the conversion cannot alter the date or
    // time. If it fails, both keep their earlier values.
    if (MkGmTime64(copy) != -1)
    {
        record.tm_wday = copy.tm_wday;
        record.tm_yday = copy.tm_yday;
    }
}

bool DecodeIdentityPayload(const uint8_t* payload, size_t length, std::vector<SLmIdentRecord>& records)
{
    constexpr size_t kRecordSize = sizeof(SLmIdentRecord);
    // Checked before anything is added, so a failure leaves the list unchanged. An empty payload
    // is valid and adds no records, even with a null pointer.
    if (length % kRecordSize != 0 || (payload == nullptr && length != 0))
        return false;
    const size_t count = length / kRecordSize;
    records.reserve(records.size() + count);
    for (size_t i = 0; i < count; ++i)
    {
        SLmIdentRecord record;
        std::memcpy(record.data(), payload + i * kRecordSize, kRecordSize);
        records.push_back(record);
    }
    return true;
}

// The first serial number other than 0xFFFFFFFF, which stands for none here. Lists without a
// serial, empty ones included, all get that same key.
uint32_t IdentityListKey(const std::vector<SLmIdentRecord>& records)
{
    for (const SLmIdentRecord& record : records)
    {
        const uint32_t serial = GetIdentSerialNumber(record);
        if (serial != 0xFFFFFFFFu)
            return serial;
    }
    return 0xFFFFFFFFu;
}

SLmDeviceInfo DecodeEcuIdent(const uint8_t* payload, size_t length)
{
    SLmDeviceInfo ident;
    if (payload == nullptr || length == 0)
        return ident;
    std::list<SAtomTagInfo> inner;
    DecodeAtomTagsToList(payload, length, inner);
    struct Row
    {
        const char* name;
        EEcuIdentText text;
        bool detailed;
    };
    // Short and long names can share a text: MAN and MANL both fill the manufacturer. Only the
    // rows marked true set the flag.
    static const Row rows[] = {
        {"MAN", kEcuManufacturer, false},   {"MOD", kEcuModel, false},         {"DBUN", kEcuBusNumber, true},
        {"DBUT", kEcuBusType, true},        {"DVER", kEcuDriverVersion, true}, {"MANL", kEcuManufacturer, true},
        {"MANI", kEcuManufacturerId, true}, {"MODL", kEcuModel, true},         {"MODI", kEcuModelId, true},
    };
    for (const SAtomTagInfo& tag : inner)
    {
        for (const Row& row : rows)
        {
            if (tag.name != row.name)
                continue;
            // Appends, so repeated tags for one text are joined in the order they come.
            AppendWithoutNul(ident.texts[row.text], tag);
            if (row.detailed)
                ident.flag = 1;
            break;
        }
    }
    return ident;
}

// ---- The tags as the parse applies them ----

void ApplyTlmEventTag(const uint8_t* payload, uint64_t length, std::vector<STlmEvent>& events)
{
    STlmEvent event;
    switch (DecodeEventPayload(payload, static_cast<size_t>(length), event.value, event.text))
    {
    case EEventPayload::Kept: events.push_back(std::move(event)); break;
    case EEventPayload::OtherKind: break;
    case EEventPayload::Bad:
        LogMessage(klog::kGlobal, klog::kError, {kSourceFile, "CParserKel_2Gv4::FoundTagEvent"}, L"Bad data");
        break;
    }
}

void ReadTlmTimeTags(const std::list<SAtomTagInfo>& tags, CParser& parser)
{
    std::tm record = ZeroCalendarTime();
    // With fewer than two tags the computer's local time is used, and a single tag is not applied.
    if (tags.size() < 2)
    {
        GetLocalTimeTm(record);
    }
    else
    {
        for (const SAtomTagInfo& tag : tags)
            ApplyTimeTag(tag, record);
        FinishTimeTagRecord(record);
    }
    parser.SetDateTime(record);
}

void ExtractTlmIdents(const std::list<SAtomTagInfo>& tags, LmIdentMap& target)
{
    for (const SAtomTagInfo& tag : tags)
    {
        std::vector<SLmIdentRecord> records;
        if (!DecodeIdentityPayload(tag.payload, tag.payloadLength, records))
        {
            LogMessage(klog::kGlobal, klog::kError, {kSourceFile, "CParserKel_2Gv4::EstraiIdents"}, L"Bad data");
            continue;
        }
        // The move is only a cast at this point, so the key is still computed from the full list,
        // whichever argument is evaluated first.
        target.emplace(IdentityListKey(records), std::move(records));
    }
}

void ParseTlmEcuIdents(const std::list<SAtomTagInfo>& tags, std::vector<SLmDeviceInfo>& out)
{
    // Every tag adds one entry, an empty one for an empty payload, so the entries keep the order
    // and number of the tags.
    for (const SAtomTagInfo& tag : tags)
        out.push_back(DecodeEcuIdent(tag.payload, tag.payloadLength));
}
