/*
 * Reads, fills, copies and compares the records of the TKK format, each a byte array with
 * little-endian fields at fixed offsets. Access to gates goes through GetGateEntry, which turns a
 * kind and an index into an address inside the gate block, or null; setting, clearing, counting
 * and the track width all build on it. MakeTrackSummary condenses a variant into the summary that
 * the comparison functions order. The zots functions handle five bounded texts and values that
 * hold between two dates. All state lives in the caller's records.
 */
#include "kel-lib-tkk/src/track-formats/tkk-records.h"

#include "kel-lib-util-func/src/text/text-conversion.h"

#include <cstring>

namespace
{
using V = STagInfoVarianteTKK_fw;
using S = STrackSummary;

// CopyPackedDate drops bit 31, so reading, copying and writing back clears it in place: 0x8000ABCD
// becomes 0xABCD.
void ClearDateBit(uint8_t* at)
{
    PackedDate d = 0;
    CopyPackedDate(d, ReadLE32(at));
    WriteLE32(at, d);
}

// The group of a kind: 1-4, or the block's current kind for kCurrentGateKind; 0 for none.
size_t GroupOf(const uint8_t* block, uint8_t kind)
{
    // The stored byte passes the same range check below as a given kind, so a damaged block yields
    // 0 and not a wild offset.
    if (kind == kCurrentGateKind)
        kind = block[kGateBlockKind];
    return kind >= 1 && kind <= kGateGroupCount ? kind : 0;
}

// Groups count from 1 and entries from 0: group 3, entry 1 is at 4 + 96 * 2 + 16 = 212. Group 0
// would underflow, so callers must rule it out first.
size_t EntryOffset(size_t group, size_t index)
{
    return kGateBlockGroups + kGateEntriesPerGroup * kGateEntrySize * (group - 1) + kGateEntrySize * index;
}

// The index is signed so that a negative one is refused here, before the cast to size_t would make
// it huge.
bool ValidIndex(int32_t index) { return index >= 0 && index < static_cast<int32_t>(kGateEntriesPerGroup); }

// Byte strings up to the width, stopping at a zero byte, as strncmp orders them.
int CompareField(const uint8_t* a, const uint8_t* b, size_t width)
{
    for (size_t i = 0; i < width; ++i)
    {
        // Bytes are compared before the test for zero, so a shorter text sorts ahead of a longer
        // one that begins with it. Whatever follows the zero byte has no influence.
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

// N is the least length accepted, and a shorter text gives eight zero bytes. The loop reads eight
// characters, so N must not be below 8.
template <size_t N>
std::array<uint8_t, 8> KeyTextOf(const std::basic_string<char>& text)
{
    std::array<uint8_t, 8> out{};
    if (text.size() >= N)
        for (size_t i = 0; i < 8; ++i)
            out[i] = static_cast<uint8_t>(text[i]);
    return out;
}

struct ZotsText
{
    size_t offset, width;
};
// Texts 1 to 5: where they sit and their field width (the limit is one below it).
bool ZotsTextOf(int32_t text, ZotsText& out)
{
    static constexpr ZotsText kTexts[] = {{SZotsHeader::kText1, 64},
                                          {SZotsHeader::kText2, 64},
                                          {SZotsHeader::kText3, 32},
                                          {SZotsHeader::kText4, 32},
                                          {SZotsHeader::kText5, 32}};
    // Checked before the table is indexed with text - 1; out stays unset on failure.
    if (text < 1 || text > 5)
        return false;
    out = kTexts[text - 1];
    return true;
}
} // namespace

SGateEntry ReadGateEntry(const uint8_t* entry)
{
    return {ReadLE32s(entry), ReadLE32s(entry + 4), ReadLE32s(entry + 8), ReadLE32s(entry + 12)};
}

// The order and offsets must match ReadGateEntry, and the track width must stay last at 12, where
// GetTrackWidth reads it directly.
void WriteGateEntry(uint8_t* entry, const SGateEntry& value)
{
    WriteLE<int32_t>(entry, value.latitude);
    WriteLE<int32_t>(entry + 4, value.longitude);
    WriteLE<int32_t>(entry + 8, value.altitude);
    WriteLE<int32_t>(entry + 12, value.trackWidth);
}

void InitTagHeaderTKK(STagHeaderTKK& header) { header.bytes.fill(0); }

void InitTagVarianteInfo(STagInfoVarianteTKK_fw& variant)
{
    // Zeroing comes first, or it would wipe the three defaults set after it.
    variant.bytes.fill(0);
    variant.Set<int32_t, V::kUnused60>(50);
    variant.Set<int32_t, V::kTrackType>(1);
    variant.Set<uint8_t, V::kGateKind>(1);
}

void InitVariantSwRecord(SVariantSwRecord& record) { record.bytes.fill(0); }
// Unlike the other records this one starts as all ones, so an untouched 16-bit word reads 0xFFFF,
// not 0.
void InitVariantIndex(SVariantIndex& index) { index.bytes.fill(0xFF); }
void InitZotsHeader(SZotsHeader& header) { header.bytes.fill(0); }

void InitTrackSummary(STrackSummary& summary)
{
    summary.bytes.fill(0);
    summary.Set<uint8_t, S::kGateKind>(1);
}

// The copy can differ from its source in bit 31 of the date, so comparing the bytes of the two may
// fail.
void CopyTagVarianteInfo(STagInfoVarianteTKK_fw& destination, const STagInfoVarianteTKK_fw& source)
{
    destination.bytes = source.bytes;
    ClearDateBit(destination.At(V::kDate));
}

void CopyZotsHeader(SZotsHeader& destination, const SZotsHeader& source) { destination.bytes = source.bytes; }
void CopyZotsHeaderInit(SZotsHeader& destination, const SZotsHeader& source) { destination.bytes = source.bytes; }

// Only the two dates are masked; a negative value keeps its sign bit.
void CopyZotsItem(SZotsItem& destination, const SZotsItem& source)
{
    destination.bytes = source.bytes;
    ClearDateBit(destination.At(SZotsItem::kStart));
    ClearDateBit(destination.At(SZotsItem::kEnd));
}

void CopyDragLine(SDragLine& destination, const SDragLine& source) { destination.bytes = source.bytes; }
// memmove allows source and destination to overlap, for instance when an entry is shifted within
// its block.
void CopyGatePoint(uint8_t* destination, const uint8_t* source) { std::memmove(destination, source, kGateEntrySize); }
void CopyRoutePoint(SRoutePoint& destination, const SRoutePoint& source) { destination.bytes = source.bytes; }

// Masks kDate alone: kSecondDate is copied with its bit 31.
void CopyTrackSummary(STrackSummary& destination, const STrackSummary& source)
{
    destination.bytes = source.bytes;
    ClearDateBit(destination.At(S::kDate));
}

void CopyTrackSummaryFields(STrackSummary& destination, const STrackSummary& source)
{
    CopyTrackSummary(destination, source);
}

// The track width is left out of the test: {0, 0, 0, 900} is empty, while {0, 0, 5, 900} is an
// entry.
bool IsGateEntryEmpty(const uint8_t* entry)
{
    return ReadLE32(entry) == 0 && ReadLE32(entry + 4) == 0 && ReadLE32(entry + 8) == 0;
}

// The single place where kind and index are checked. The functions below rely on null meaning "no
// such entry" and then do nothing or return 0.
const uint8_t* GetGateEntry(const uint8_t* block, int32_t index, uint8_t kind)
{
    const size_t group = GroupOf(block, kind);
    if (group == 0 || !ValidIndex(index))
        return nullptr;
    return block + EntryOffset(group, static_cast<size_t>(index));
}

// The cast is sound because the block came in as non-const; it lets both overloads share one
// lookup.
uint8_t* GetGateEntry(uint8_t* block, int32_t index, uint8_t kind)
{
    return const_cast<uint8_t*>(GetGateEntry(static_cast<const uint8_t*>(block), index, kind));
}

// The entry must supply 16 readable bytes in stored form. With a bad kind or index the call has no
// effect and reports nothing.
void SetGateEntry(uint8_t* block, int32_t index, const uint8_t* entry, uint8_t kind)
{
    if (uint8_t* at = GetGateEntry(block, index, kind))
        CopyGatePoint(at, entry);
}

// Clearing an entry in the middle doesn't move the later ones up: they keep their data but drop
// out of the count.
void ClearGateEntry(uint8_t* block, int32_t index, uint8_t kind)
{
    if (uint8_t* at = GetGateEntry(block, index, kind))
        std::memset(at, 0, kGateEntrySize);
}

// A kind without a group gives null and 0. A valid group that is empty gives 0 too, but with a
// pointer to its entry 0, so the pointer alone doesn't say that entries exist.
int32_t GetGateGroup(uint8_t* block, uint8_t*& first, uint8_t kind)
{
    first = GetGateEntry(block, 0, kind);
    return CountGateGroupEntries(block, kind);
}

// Counts the filled entries up to the first empty one: with 0, 1 and 3 filled the result is 2. In
// a full group the loop ends when index 6 yields null.
int32_t CountGateGroupEntries(const uint8_t* block, uint8_t kind)
{
    int32_t count = 0;
    while (const uint8_t* entry = GetGateEntry(block, count, kind))
    {
        if (IsGateEntryEmpty(entry))
            break;
        ++count;
    }
    return count;
}

// The width in entry 0 stands for the whole group. A result of 0 means either no such group or no
// width set.
int32_t GetTrackWidth(const uint8_t* block, uint8_t kind)
{
    const uint8_t* entry = GetGateEntry(block, 0, kind);
    return entry != nullptr ? ReadLE32s(entry + 12) : 0;
}

// Writes to entry 0 alone and leaves its position as it is, so an empty group still counts 0
// entries afterwards.
void SetTrackWidth(uint8_t* block, int32_t width, uint8_t kind)
{
    if (uint8_t* entry = GetGateEntry(block, 0, kind))
        WriteLE<int32_t>(entry + 12, width);
}

void MakeTrackSummary(STrackSummary& summary, const STagInfoVarianteTKK_fw& variant, const std::wstring& keyText,
                      int32_t vnfoOffset, int32_t ptsOffset, int32_t zotsOffset, int32_t dlneOffset)
{
    summary.Clear<S::kLatitude, 12>();
    summary.Clear<S::kTrackKey, 12>();
    // No value is assigned to this field further down, so it stays 0 in a new summary.
    summary.Clear<S::kSecondDate, 4>();
    // Raw copies of the fields, including bytes after the ending zero. The sizes come from the
    // variant, so the summary's fields must be at least as wide.
    std::memcpy(summary.At(S::kShortName), variant.At(V::kShortName), V::kShortNameSize);
    std::memcpy(summary.At(S::kNation), variant.At(V::kNation), V::kCodeSize);
    std::memcpy(summary.At(S::kSubNation), variant.At(V::kSubNation), V::kCodeSize);
    summary.Set<int32_t, S::kLatitude>(variant.Get<int32_t, V::kLatitude>());
    summary.Set<int32_t, S::kLongitude>(variant.Get<int32_t, V::kLongitude>());
    summary.Set<int32_t, S::kAltitude>(variant.Get<int32_t, V::kAltitude>());
    summary.Set<float, S::kLength>(variant.Get<float, V::kLength>());
    const uint8_t kind = variant.Get<uint8_t, V::kGateKind>();
    // A kind outside 1 to 4 gives a count of 0, though the kind itself is stored as found: 7
    // yields count 0 and kind 7. The count is at most 6, so the cast below loses nothing.
    const int32_t count = kind >= 1 && kind <= kGateGroupCount ? CountGateGroupEntries(variant.GateBlock(), kind) : 0;
    summary.Set<uint8_t, S::kGateCount>(static_cast<uint8_t>(count));
    summary.Set<uint8_t, S::kGateKind>(kind);
    summary.Set<uint16_t, S::kSpare>(0);
    SetSummaryKeyText(summary, WStringToUtf8(keyText));
    summary.Set<uint64_t, S::kTrackKey>(variant.Get<uint64_t, V::kTrackKey>());
    // Drops bit 31 as the copy functions do: 0x9234ABCD is stored as 0x1234ABCD.
    summary.Set<uint32_t, S::kDate>(variant.Get<uint32_t, V::kDate>() & kPackedDateFields);
    summary.Set<int32_t, S::kVnfoOffset>(vnfoOffset);
    summary.Set<int32_t, S::kPtsOffset>(ptsOffset);
    summary.Set<int32_t, S::kZotsOffset>(zotsOffset);
    summary.Set<int32_t, S::kDlneOffset>(dlneOffset);
    summary.Clear<S::kReserved, 32>();
}

// Nation first, then sub-nation, then name; each later field decides only when the earlier ones
// are equal. Equal summaries give false both ways, as std::sort requires.
bool SummaryLessByPlace(const STrackSummary& a, const STrackSummary& b)
{
    if (const int c = CompareField(a.At(S::kNation), b.At(S::kNation), 4))
        return c < 0;
    if (const int c = CompareField(a.At(S::kSubNation), b.At(S::kSubNation), 4))
        return c < 0;
    return SummaryLessByName(a, b);
}

bool SummaryLessByName(const STrackSummary& a, const STrackSummary& b)
{
    return CompareField(a.At(S::kShortName), b.At(S::kShortName), 28) < 0;
}

// Latitude decides and longitude breaks ties. Both are signed, so negative values come first.
bool SummaryLessByPosition(const STrackSummary& a, const STrackSummary& b)
{
    const int32_t la = a.Get<int32_t, S::kLatitude>(), lb = b.Get<int32_t, S::kLatitude>();
    return la < lb || (la == lb && a.Get<int32_t, S::kLongitude>() < b.Get<int32_t, S::kLongitude>());
}

// Compares all eight bytes, beyond a zero byte too, so keyText must be padded in the same way as
// the stored key. The result has the sign convention of memcmp.
int CompareSummaryKey(const STrackSummary& summary, const uint8_t keyText[8])
{
    return std::memcmp(summary.At(S::kKeyText), keyText, S::kKeyTextSize);
}

bool SummarySameNation(const STrackSummary& a, const STrackSummary& b)
{
    return CompareField(a.At(S::kNation), b.At(S::kNation), 4) == 0;
}

bool SummarySameSubNation(const STrackSummary& a, const STrackSummary& b)
{
    return CompareField(a.At(S::kSubNation), b.At(S::kSubNation), 4) == 0;
}

bool SummarySameName(const STrackSummary& a, const STrackSummary& b)
{
    return CompareField(a.At(S::kShortName), b.At(S::kShortName), 28) == 0;
}

// The explicit length keeps zero bytes: the key "short" comes back as eight characters, the last
// three zero.
std::string SummaryKeyToNarrow(const STrackSummary& summary)
{
    return std::string(reinterpret_cast<const char*>(summary.At(S::kKeyText)), S::kKeyTextSize);
}

std::wstring SummaryKeyToWide(const STrackSummary& summary)
{
    std::wstring out;
    // Each byte becomes one wide character without UTF-8 decoding; the bytes are unsigned, so
    // values above 0x7F don't turn negative.
    for (size_t i = 0; i < S::kKeyTextSize; ++i)
        out.push_back(static_cast<wchar_t>(summary.bytes[S::kKeyText + i]));
    return out;
}

std::wstring SummaryFileNameOfKey(const STrackSummary& summary) { return SummaryKeyToWide(summary) + L".tkk"; }

std::string SummaryNameToNarrow(const STrackSummary& summary) { return summary.Text<S::kShortName, 28>(); }
// The name is decoded as UTF-8, unlike the key, which is widened byte by byte.
std::wstring SummaryNameToWide(const STrackSummary& summary) { return Utf8ToWString(SummaryNameToNarrow(summary)); }

void SetSummaryKeyText(STrackSummary& summary, const std::string& text)
{
    summary.SetText<S::kKeyText, S::kKeyTextSize>(text);
}

std::array<uint8_t, 8> KeyTextFromNarrow(const std::string& text) { return KeyTextOf<8>(text); }

std::array<uint8_t, 8> KeyTextFromWide(const std::wstring& text)
{
    std::string low;
    // Keeps the low 8 bits of each character, so different wide texts can give the same key:
    // 0x0141 and 0x0041 both become 0x41.
    for (const wchar_t c : text)
        low.push_back(static_cast<char>(static_cast<uint32_t>(c) & 0xFFu));
    return KeyTextOf<8>(low);
}

bool SetZotsHeaderText(SZotsHeader& header, int32_t text, const std::string& value)
{
    ZotsText field;
    if (!ZotsTextOf(text, field))
        return false;
    // The field is cleared before the length is checked, so a refused text leaves it empty rather
    // than unchanged. An unknown text number returns earlier and changes nothing.
    std::memset(header.At(field.offset), 0, field.width);
    // The limit is in UTF-8 bytes, not characters, and leaves one zero byte at the end: 31 bytes
    // fit in a field of 32.
    if (value.size() > field.width - 1)
        return false;
    std::memcpy(header.At(field.offset), value.data(), value.size());
    return true;
}

std::wstring GetZotsHeaderText(const SZotsHeader& header, int32_t text)
{
    ZotsText field;
    if (!ZotsTextOf(text, field))
        return {};
    const auto* at = reinterpret_cast<const char*>(header.At(field.offset));
    size_t n = 0;
    // Bounded by the width, so a field without a zero byte isn't read beyond its end.
    while (n < field.width && at[n] != 0)
        ++n;
    return Utf8ToWString(std::string(at, n));
}

bool IsZotsHeaderEmpty(const SZotsHeader& header)
{
    for (int32_t t = 1; t <= 5; ++t)
    {
        ZotsText field;
        ZotsTextOf(t, field);
        // The first byte tells whether a text is present, as setting one clears the field first.
        // The header's number isn't looked at.
        if (header.bytes[field.offset] != 0)
            return false;
    }
    return true;
}

// A value alone is enough here, while ZotsItemHasDates needs both dates; an item can be set and
// still be skipped by ZotsValueAt.
bool IsZotsItemSet(const SZotsItem& item)
{
    return item.Get<uint32_t, SZotsItem::kStart>() != 0 || item.Get<uint32_t, SZotsItem::kEnd>() != 0 ||
           item.Get<int32_t, SZotsItem::kValue>() != 0;
}

bool ZotsItemHasDates(const SZotsItem& item)
{
    return item.Get<uint32_t, SZotsItem::kStart>() != 0 && item.Get<uint32_t, SZotsItem::kEnd>() != 0;
}

bool ZotsItemContains(const SZotsItem& item, const std::tm& time)
{
    // Packed first, so the comparison works to the second. Both limits are strict: a time equal to
    // the start or the end is outside.
    PackedDate at = 0;
    PackDate(at, time);
    return PackedDateIsEarlier(item.Get<uint32_t, SZotsItem::kStart>(), at) &&
           PackedDateIsEarlier(at, item.Get<uint32_t, SZotsItem::kEnd>());
}

// The first dated item in list order that contains the time wins, so order matters when spans
// overlap. The result 0 can be a stored value or mean no match; anyDated only tells whether a
// dated item was met.
int32_t ZotsValueAt(const std::vector<SZotsItem>& items, const std::tm& time, bool& anyDated)
{
    // Reset first, so whatever the caller had in it doesn't count.
    anyDated = false;
    for (const SZotsItem& item : items)
    {
        if (!ZotsItemHasDates(item))
            continue;
        anyDated = true;
        if (ZotsItemContains(item, time))
            return item.Get<int32_t, SZotsItem::kValue>();
    }
    return 0;
}
