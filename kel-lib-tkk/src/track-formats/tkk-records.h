#pragma once
// The fixed-size records of TKK track files and of the summary file. Each record holds its file
// bytes as they are stored (little-endian, texts zero-padded without terminator when full); fields
// are read and written at their offsets, whatever the alignment, never through a cast.
#include "kel-lib-tkk/src/track-formats/track-keys.h"
#include "kel-lib-util-func/src/text/byte-order.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tkk_detail
{
// True when the fields, given as (offset, width) in order, cover the record without gap or overlap.
constexpr bool Tiles(std::initializer_list<std::pair<size_t, size_t>> fields, size_t size)
{
    size_t at = 0;
    for (const auto& [offset, width] : fields)
    {
        if (offset != at)
            return false;
        at += width;
    }
    return at == size;
}
} // namespace tkk_detail

// The bytes of a stored record and their typed fields; offsets are checked against the size when
// the field's user is compiled.
template <size_t N>
struct SStoredRecord
{
    static constexpr size_t kSize = N;
    std::array<uint8_t, N> bytes{};

    template <class T, size_t Off>
    T Get() const
    {
        static_assert(Off + sizeof(T) <= N);
        return ReadLE<T>(bytes.data() + Off);
    }
    template <class T, size_t Off>
    void Set(T value)
    {
        static_assert(Off + sizeof(T) <= N);
        WriteLE<T>(bytes.data() + Off, value);
    }
    // The text of a field up to its first zero byte.
    template <size_t Off, size_t Width>
    std::string Text() const
    {
        static_assert(Off + Width <= N);
        size_t n = 0;
        while (n < Width && bytes[Off + n] != 0)
            ++n;
        return std::string(reinterpret_cast<const char*>(bytes.data() + Off), n);
    }
    // Clears the field and copies up to its width.
    template <size_t Off, size_t Width>
    void SetText(std::string_view text)
    {
        static_assert(Off + Width <= N);
        Clear<Off, Width>();
        for (size_t i = 0; i < Width && i < text.size(); ++i)
            bytes[Off + i] = static_cast<uint8_t>(text[i]);
    }
    template <size_t Off, size_t Width>
    void Clear()
    {
        static_assert(Off + Width <= N);
        for (size_t i = 0; i < Width; ++i)
            bytes[Off + i] = 0;
    }
    uint8_t* At(size_t offset) { return bytes.data() + offset; }
    const uint8_t* At(size_t offset) const { return bytes.data() + offset; }
};

// Payload of the "Ptkk" atom.
struct STagHeaderTKK : SStoredRecord<268>
{
    static constexpr size_t kUnused = 0, kLongName = 4, kKeyText = 260;
};
static_assert(sizeof(STagHeaderTKK) == 268);
static_assert(
    tkk_detail::Tiles({{STagHeaderTKK::kUnused, 4}, {STagHeaderTKK::kLongName, 256}, {STagHeaderTKK::kKeyText, 8}},
                      STagHeaderTKK::kSize));

// Gate block of a variant: header (2 bytes), current group kind, a spare byte, then 4 groups of 6
// entries of 16 bytes.
constexpr size_t kGateBlockSize = 388;
constexpr size_t kGateGroupCount = 4, kGateEntriesPerGroup = 6, kGateEntrySize = 16;
constexpr size_t kGateBlockKind = 2, kGateBlockGroups = 4;
constexpr uint8_t kCurrentGateKind = 5; // addresses the group of the block's current kind
static_assert(kGateBlockGroups + kGateGroupCount * kGateEntriesPerGroup * kGateEntrySize == kGateBlockSize);

// Payload of a "Vnfo" atom: one variant of a track.
struct STagInfoVarianteTKK_fw : SStoredRecord<476>
{
    static constexpr size_t kShortName = 0, kNation = 28, kSubNation = 32, kDate = 36, kLengthCode = 40, kLength = 44,
                            kLatitude = 48, kLongitude = 52, kAltitude = 56, kUnused60 = 60, kUnused64 = 64,
                            kPlotRotation = 68, kTrackType = 72, kGateBlock = 76, kGateKind = 78, kGateSpare = 79,
                            kGateGroups = 80, kFlags = 464, kTrackKey = 468;
    static constexpr size_t kShortNameSize = 28, kCodeSize = 4;

    uint8_t* GateBlock() { return At(kGateBlock); }
    const uint8_t* GateBlock() const { return At(kGateBlock); }
};
static_assert(sizeof(STagInfoVarianteTKK_fw) == 476);
static_assert(tkk_detail::Tiles({{STagInfoVarianteTKK_fw::kShortName, 28},
                                 {STagInfoVarianteTKK_fw::kNation, 4},
                                 {STagInfoVarianteTKK_fw::kSubNation, 4},
                                 {STagInfoVarianteTKK_fw::kDate, 4},
                                 {STagInfoVarianteTKK_fw::kLengthCode, 4},
                                 {STagInfoVarianteTKK_fw::kLength, 4},
                                 {STagInfoVarianteTKK_fw::kLatitude, 4},
                                 {STagInfoVarianteTKK_fw::kLongitude, 4},
                                 {STagInfoVarianteTKK_fw::kAltitude, 4},
                                 {STagInfoVarianteTKK_fw::kUnused60, 4},
                                 {STagInfoVarianteTKK_fw::kUnused64, 4},
                                 {STagInfoVarianteTKK_fw::kPlotRotation, 4},
                                 {STagInfoVarianteTKK_fw::kTrackType, 4},
                                 {STagInfoVarianteTKK_fw::kGateBlock, 2},
                                 {STagInfoVarianteTKK_fw::kGateKind, 1},
                                 {STagInfoVarianteTKK_fw::kGateSpare, 1},
                                 {STagInfoVarianteTKK_fw::kGateGroups, 384},
                                 {STagInfoVarianteTKK_fw::kFlags, 4},
                                 {STagInfoVarianteTKK_fw::kTrackKey, 8}},
                                STagInfoVarianteTKK_fw::kSize));
static_assert(STagInfoVarianteTKK_fw::kGateKind == STagInfoVarianteTKK_fw::kGateBlock + kGateBlockKind);
static_assert(STagInfoVarianteTKK_fw::kGateGroups == STagInfoVarianteTKK_fw::kGateBlock + kGateBlockGroups);
static_assert(STagInfoVarianteTKK_fw::kFlags == STagInfoVarianteTKK_fw::kGateBlock + kGateBlockSize);

// One gate entry as values: positions in 1e-7 degree, altitude in millimetres.
struct SGateEntry
{
    int32_t latitude = 0, longitude = 0, altitude = 0, trackWidth = 0;
};
SGateEntry ReadGateEntry(const uint8_t* entry);
void WriteGateEntry(uint8_t* entry, const SGateEntry& value);

// The "V_sw" record: the variant's long name.
struct SVariantSwRecord : SStoredRecord<256>
{
};
static_assert(sizeof(SVariantSwRecord) == 256);

// The "Vidx" record: four 16-bit words.
struct SVariantIndex : SStoredRecord<8>
{
    uint16_t Word(size_t i) const { return ReadLE16(At(2 * (i & 3u))); }
    void SetWord(size_t i, uint16_t v) { WriteLE16(At(2 * (i & 3u)), v); }
};
static_assert(sizeof(SVariantIndex) == 8);

// Head of the "zots" atom.
struct SZotsHeader : SStoredRecord<228>
{
    static constexpr size_t kText1 = 0, kText2 = 64, kValue = 128, kText3 = 132, kText4 = 164, kText5 = 196;
};
static_assert(sizeof(SZotsHeader) == 228);
static_assert(tkk_detail::Tiles({{SZotsHeader::kText1, 64},
                                 {SZotsHeader::kText2, 64},
                                 {SZotsHeader::kValue, 4},
                                 {SZotsHeader::kText3, 32},
                                 {SZotsHeader::kText4, 32},
                                 {SZotsHeader::kText5, 32}},
                                SZotsHeader::kSize));

// An item of the "zots" atom: a time span and its value.
struct SZotsItem : SStoredRecord<12>
{
    static constexpr size_t kStart = 0, kEnd = 4, kValue = 8;
};
static_assert(sizeof(SZotsItem) == 12);
static_assert(tkk_detail::Tiles({{SZotsItem::kStart, 4}, {SZotsItem::kEnd, 4}, {SZotsItem::kValue, 4}},
                                SZotsItem::kSize));

// Payload of the "Dlne" atom of a drag strip.
struct SDragLine : SStoredRecord<8>
{
    static constexpr size_t kFirst = 0, kSecond = 4;
};
static_assert(sizeof(SDragLine) == 8);

// An element of the "pts" atom: 1e-7 degree, millimetres.
struct SRoutePoint : SStoredRecord<12>
{
    static constexpr size_t kLatitude = 0, kLongitude = 4, kAltitude = 8;
};
static_assert(sizeof(SRoutePoint) == 12);
static_assert(tkk_detail::Tiles(
    {{SRoutePoint::kLatitude, 4}, {SRoutePoint::kLongitude, 4}, {SRoutePoint::kAltitude, 4}}, SRoutePoint::kSize));

// One variant in the summary file.
struct STrackSummary : SStoredRecord<128>
{
    static constexpr size_t kShortName = 0, kNation = 28, kSubNation = 32, kLatitude = 36, kLongitude = 40,
                            kAltitude = 44, kLength = 48, kGateCount = 52, kGateKind = 53, kSpare = 54, kKeyText = 56,
                            kTrackKey = 64, kDate = 72, kVnfoOffset = 76, kPtsOffset = 80, kSecondDate = 84,
                            kZotsOffset = 88, kDlneOffset = 92, kReserved = 96;
    static constexpr size_t kKeyTextSize = 8;
};
static_assert(sizeof(STrackSummary) == 128);
static_assert(tkk_detail::Tiles({{STrackSummary::kShortName, 28},
                                 {STrackSummary::kNation, 4},
                                 {STrackSummary::kSubNation, 4},
                                 {STrackSummary::kLatitude, 4},
                                 {STrackSummary::kLongitude, 4},
                                 {STrackSummary::kAltitude, 4},
                                 {STrackSummary::kLength, 4},
                                 {STrackSummary::kGateCount, 1},
                                 {STrackSummary::kGateKind, 1},
                                 {STrackSummary::kSpare, 2},
                                 {STrackSummary::kKeyText, 8},
                                 {STrackSummary::kTrackKey, 8},
                                 {STrackSummary::kDate, 4},
                                 {STrackSummary::kVnfoOffset, 4},
                                 {STrackSummary::kPtsOffset, 4},
                                 {STrackSummary::kSecondDate, 4},
                                 {STrackSummary::kZotsOffset, 4},
                                 {STrackSummary::kDlneOffset, 4},
                                 {STrackSummary::kReserved, 32}},
                                STrackSummary::kSize));
// The summary shares the variant's code fields, where the nation conversions look for them.
static_assert(STrackSummary::kNation == STagInfoVarianteTKK_fw::kNation &&
              STrackSummary::kSubNation == STagInfoVarianteTKK_fw::kSubNation);

// ---- initial values ----
void InitTagHeaderTKK(STagHeaderTKK& header);
void InitTagVarianteInfo(STagInfoVarianteTKK_fw& variant);
void InitVariantSwRecord(SVariantSwRecord& record);
void InitVariantIndex(SVariantIndex& index);
void InitZotsHeader(SZotsHeader& header);
void InitTrackSummary(STrackSummary& summary);

// ---- copies: every packed date without bit 31 ----
void CopyTagVarianteInfo(STagInfoVarianteTKK_fw& destination, const STagInfoVarianteTKK_fw& source);
void CopyZotsHeader(SZotsHeader& destination, const SZotsHeader& source);
void CopyZotsHeaderInit(SZotsHeader& destination, const SZotsHeader& source);
void CopyZotsItem(SZotsItem& destination, const SZotsItem& source);
void CopyDragLine(SDragLine& destination, const SDragLine& source);
void CopyGatePoint(uint8_t* destination, const uint8_t* source);
void CopyRoutePoint(SRoutePoint& destination, const SRoutePoint& source);
inline void CopyInt32(int32_t& destination, const int32_t& source) { destination = source; }
void CopyTrackSummary(STrackSummary& destination, const STrackSummary& source);
void CopyTrackSummaryFields(STrackSummary& destination, const STrackSummary& source);

// ---- gate entries of a gate block, by group kind 1-4 or kCurrentGateKind ----
uint8_t* GetGateEntry(uint8_t* block, int32_t index, uint8_t kind);
const uint8_t* GetGateEntry(const uint8_t* block, int32_t index, uint8_t kind);
void SetGateEntry(uint8_t* block, int32_t index, const uint8_t* entry, uint8_t kind);
void ClearGateEntry(uint8_t* block, int32_t index, uint8_t kind);
// Number of leading non-empty entries of the group and the address of its first entry; 0 and
// null for another kind.
int32_t GetGateGroup(uint8_t* block, uint8_t*& first, uint8_t kind);
int32_t CountGateGroupEntries(const uint8_t* block, uint8_t kind);
int32_t GetTrackWidth(const uint8_t* block, uint8_t kind);
void SetTrackWidth(uint8_t* block, int32_t width, uint8_t kind);
// An entry is empty when latitude, longitude and altitude are all 0.
bool IsGateEntryEmpty(const uint8_t* entry);

// ---- summary records ----
void MakeTrackSummary(STrackSummary& summary, const STagInfoVarianteTKK_fw& variant, const std::wstring& keyText,
                      int32_t vnfoOffset, int32_t ptsOffset, int32_t zotsOffset, int32_t dlneOffset);
bool SummaryLessByPlace(const STrackSummary& a, const STrackSummary& b);
bool SummaryLessByName(const STrackSummary& a, const STrackSummary& b);
bool SummaryLessByPosition(const STrackSummary& a, const STrackSummary& b);
int CompareSummaryKey(const STrackSummary& summary, const uint8_t keyText[8]);
bool SummarySameNation(const STrackSummary& a, const STrackSummary& b);
bool SummarySameSubNation(const STrackSummary& a, const STrackSummary& b);
bool SummarySameName(const STrackSummary& a, const STrackSummary& b);
std::wstring SummaryKeyToWide(const STrackSummary& summary);
std::string SummaryKeyToNarrow(const STrackSummary& summary);
std::wstring SummaryFileNameOfKey(const STrackSummary& summary);
std::wstring SummaryNameToWide(const STrackSummary& summary);
std::string SummaryNameToNarrow(const STrackSummary& summary);
void SetSummaryKeyText(STrackSummary& summary, const std::string& text);
// The first 8 characters (low byte of each wide one); all zero for 7 characters or fewer.
std::array<uint8_t, 8> KeyTextFromNarrow(const std::string& text);
std::array<uint8_t, 8> KeyTextFromWide(const std::wstring& text);

// ---- "zots" helpers; texts 1 to 5 ----
// False (field left empty) for a text above the field's limit (63 for texts 1-2, 31 for 3-5) or
// another index.
bool SetZotsHeaderText(SZotsHeader& header, int32_t text, const std::string& value);
std::wstring GetZotsHeaderText(const SZotsHeader& header, int32_t text);
bool IsZotsHeaderEmpty(const SZotsHeader& header);
bool IsZotsItemSet(const SZotsItem& item);
bool ZotsItemHasDates(const SZotsItem& item);
// Strictly between the item's start and end.
bool ZotsItemContains(const SZotsItem& item, const std::tm& time);
// The value of the first dated item containing the time, else 0; anyDated tells whether any item
// carried both dates.
int32_t ZotsValueAt(const std::vector<SZotsItem>& items, const std::tm& time, bool& anyDated);
