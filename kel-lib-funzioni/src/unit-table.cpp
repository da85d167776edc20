/*
 * Finds the units of a quantity from its FID code, and a unit's text, decimals and conversion from
 * its name. A lookup goes in two steps: the code picks a table row through an index built at
 * compile time, then the name picks a record inside that row, with an alias replaced by the record
 * it points to. Wide-string callers first have their text reduced to narrow and big-endian bytes,
 * the forms in which the table stores names. The tables and indexes are constant, so the returned
 * pointers stay valid and calls need no set order. The record lookups fall back to a row's first
 * record or to a shared empty record instead of returning null.
 */
#include "kel-lib-funzioni/src/unit-table.h"

#include <cstring>
#include <iterator>

#include "kel-lib-funzioni/src/measure-code-index.h"
#include "kel-lib-funzioni/src/unit-table-data.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/string-utils.h"

namespace
{

using unit_table_data::kUnitCodes;
using unit_table_data::kUnitOverrides;
using unit_table_data::kUnitRows;

constexpr size_t kRowCount = std::size(kUnitRows) - 1; // without the end row
constexpr size_t kOverrideCount = std::size(kUnitOverrides) - 1;

// Stops at the field's end, so a name without a terminator yields sizeof(record.name).
// RowsAreSound uses that result to reject such a name.
constexpr size_t NameLength(const SUnitRecord& record)
{
    size_t n = 0;
    while (n < sizeof(record.name) && record.name[n] != '\0')
        ++n;
    return n;
}

// Runs only in the static_assert below, so a bad table edit stops the build. The lookups lean on
// what it proves and don't repeat all of these checks at run time.
constexpr bool RowsAreSound()
{
    // The end row must carry the end code and no records, because kRowCount leaves it out while
    // GetUnitTable still hands it to callers.
    if (kUnitRows[kRowCount].fid != kFidUnitTableEnd || kUnitRows[kRowCount].recordCount != 0)
    {
        return false;
    }
    for (size_t i = 0; i < kRowCount; ++i)
    {
        const SUnitRow& row = kUnitRows[i];
        // A row needs at least one record since records[0] is the default unit. Its PHI must lie
        // below the end marker, or ListAllUnits would stop early.
        if (FidPhi(row.fid) >= kFidPhiEndRow || row.recordCount <= 0)
            return false;
        for (int32_t k = 0; k < row.recordCount; ++k)
        {
            const SUnitRecord& record = row.records[k];
            // Names end inside their field, are ASCII, and no scale divides by zero.
            if (NameLength(record) >= sizeof(record.name) || record.scale == 0.0f)
                return false;
            for (size_t c = 0; c < NameLength(record); ++c)
            {
                if (static_cast<unsigned char>(record.name[c]) > 0x7F)
                    return false;
            }
            // A negative aliasIndex marks a primary record; any other value must be a valid index
            // into the same row.
            if (record.aliasIndex >= row.recordCount)
                return false;
            // An alias must point straight at a primary record. ResolveAlias follows a single
            // step, so a chain of aliases would end on another alias.
            if (record.aliasIndex >= 0 && row.records[record.aliasIndex].aliasIndex >= 0)
                return false;
        }
    }
    return true;
}
// The sizes are pinned, so adding or removing a row means changing the number here as well.
static_assert(kRowCount == 191);
static_assert(RowsAreSound());
static_assert(std::size(kUnitCodes) == 98);
static_assert(kOverrideCount == 26 && kUnitOverrides[kOverrideCount].fid == kFidUnitTableEnd);

constexpr SUnitRecord MakeEmptyRecord()
{
    SUnitRecord record{};
    InitUnitRecord(record, "", 0.0f, 1.0f, 0, 0, 0, -1, -1);
    return record;
}
// Has static storage, so lookups that find nothing can return its address instead of null.
constexpr SUnitRecord kEmptyRecord = MakeEmptyRecord();

// Unit codes: the first row of every code up to the highest that has a name, and the texts in
// ascending order (the first row of a text first).
constexpr int kHighestUnitCode = 95;
constexpr std::array<int, kHighestUnitCode + 1> MakeUnitCodeRows()
{
    std::array<int, kHighestUnitCode + 1> rows{};
    rows.fill(-1);
    // Goes from the last row to the first, so that when two rows share a code the earlier one is
    // written last and wins.
    for (size_t i = std::size(kUnitCodes); i-- > 0;)
    {
        const int code = kUnitCodes[i].code;
        if (code >= 0 && code <= kHighestUnitCode)
            rows[static_cast<size_t>(code)] = static_cast<int>(i);
    }
    return rows;
}
constexpr std::array<int, kHighestUnitCode + 1> kUnitCodeRows = MakeUnitCodeRows();

struct CodeByText
{
    std::string_view text;
    uint32_t row;
    constexpr bool operator<(const CodeByText& other) const
    {
        // The row number breaks ties between equal texts. std::sort is not stable, and without
        // this UnitNameToCode could land on a later duplicate.
        return text != other.text ? text < other.text : row < other.row;
    }
};
constexpr std::array<CodeByText, std::size(kUnitCodes)> MakeUnitCodesByText()
{
    std::array<CodeByText, std::size(kUnitCodes)> index{};
    for (size_t i = 0; i < index.size(); ++i)
        index[i] = {kUnitCodes[i].text, static_cast<uint32_t>(i)};
    std::sort(index.begin(), index.end());
    return index;
}
constexpr std::array<CodeByText, std::size(kUnitCodes)> kUnitCodesByText = MakeUnitCodesByText();

// The indexes FindUnitRow needs: full PHI|OBJ|POS keys, and PHI|OBJ keys.
template <size_t N, class CodeOf>
struct PatternIndex
{
    constexpr explicit PatternIndex(CodeOf codeOf) : full(kFidMaskPhiObjPos, codeOf), phiObj(kFidMaskPhiObj, codeOf) {}
    FidRowIndex<N> full;
    FidRowIndex<N> phiObj;

    // The walk: candidates have the code's PHI and the code's OBJ or 0; the first candidate whose
    // POS is the code's or 0 answers, else the last candidate. The first of those four exact keys
    // and the last of the two PHI|OBJ keys give the same rows.
    constexpr int Find(FID code) const
    {
        const FID phi = FidPhi(code);
        // OBJ sits in bits 7 to 14 and POS in bits 15 to 19. Both stay in place, so they can be
        // joined to PHI with a plain OR to form keys.
        const FID obj = code & 0x7F80u;
        const FID pos = code & 0xF8000u;
        int best = FidRowIndex<N>::kNone;
        // The lowest row number wins, not the most specific key. If row 10 holds only the PHI and
        // row 12 holds the full code, row 10 answers, so the order of table rows matters. When OBJ
        // or POS is 0 some keys coincide, which is harmless.
        for (FID key : {phi | obj | pos, phi | obj, phi | pos, phi})
        {
            const int row = full.First(key);
            if (row != FidRowIndex<N>::kNone && (best == FidRowIndex<N>::kNone || row < best))
                best = row;
        }
        if (best != FidRowIndex<N>::kNone)
            return best;
        // Reached when no candidate has a fitting POS. The larger of the two numbers is the last
        // candidate in table order; this needs kNone to compare below real row numbers.
        return std::max(phiObj.Last(phi | obj), phiObj.Last(phi));
    }
};

constexpr auto kRowCode = [](size_t i) { return kUnitRows[i].fid; };
constexpr auto kOverrideCode = [](size_t i) { return kUnitOverrides[i].fid; };
constexpr PatternIndex<kRowCount, decltype(kRowCode)> kRowIndex(kRowCode);
constexpr PatternIndex<kOverrideCount, decltype(kOverrideCode)> kOverrideIndex(kOverrideCode);
// Compares whole codes, so here a 0 in a row's OBJ or POS matches only a 0 in the code and is no
// wildcard.
constexpr FidRowIndex<kRowCount> kExactRowIndex(kFidMaskAll, kRowCode,
                                                [](size_t i) { return kUnitRows[i].recordCount > 0; });

// Compares whole names byte by byte, so case matters. The name must not be null; callers check
// that first.
bool NarrowNameIs(const SUnitRecord& record, const char* name)
{
    return std::string_view(record.name, NameLength(record)) == std::string_view(name);
}

// Expects a wideNameLength of 0 or more, which the caller ensures. Lengths above 8 are cut to the
// field's size before the bytes are compared.
bool WideNameIs(const SUnitRecord& record, std::string_view bigEndian)
{
    const size_t bytes = static_cast<size_t>(std::min<int32_t>(record.wideNameLength, 8));
    return bigEndian.size() == bytes && std::memcmp(record.name, bigEndian.data(), bytes) == 0;
}

// Must get the row that owns the record, because aliasIndex counts within that row. A primary
// record comes back unchanged.
const SUnitRecord* ResolveAlias(const SUnitRow& row, const SUnitRecord* record)
{
    if (record->aliasIndex >= 0 && record->aliasIndex < row.recordCount)
    {
        return &row.records[record->aliasIndex];
    }
    return record;
}

struct NameForms
{
    std::string narrow;    // low byte of every unit
    std::string bigEndian; // high byte, then low byte, of every unit
};

// For example, U+2126 gives the narrow byte 26 and the big-endian bytes 21 26. The narrow form
// loses the high byte, so it identifies a character only below U+0100.
NameForms MakeNameForms(std::wstring_view text)
{
    NameForms forms;
    for (char16_t unit : ToUtf16Units(text))
    {
        forms.narrow.push_back(static_cast<char>(unit & 0xFF));
        forms.bigEndian.push_back(static_cast<char>(unit >> 8));
        forms.bigEndian.push_back(static_cast<char>(unit & 0xFF));
    }
    return forms;
}

const SUnitRecord* RecordByForms(FID code, std::wstring_view unit)
{
    const NameForms forms = MakeNameForms(unit);
    // The forms are temporary, but the result points into the constant tables and outlives them.
    return FindUnitRecordByNames(code, forms.narrow.c_str(), forms.bigEndian);
}

std::wstring FirstUnitText(const SUnitRow* row)
{
    // Accepts null so that callers can pass on the result of FindUnitRow unchecked.
    if (row == nullptr || row->recordCount <= 0)
        return UnitRecordText(kEmptyRecord);
    return UnitRecordText(row->records[0]);
}

} // namespace

// The span includes the end row, so a caller that loops over it has to stop there.
std::span<const SUnitRow> GetUnitTable() { return kUnitRows; }

std::span<const SUnitCode> GetUnitCodeTable() { return kUnitCodes; }

std::span<const SUnitOverride> GetUnitOverrideTable() { return kUnitOverrides; }

const SUnitRecord* GetEmptyUnitRecord() { return &kEmptyRecord; }

// Treats a 0 in a row's OBJ or POS as a wildcard, and returns null only when no row fits the PHI
// with either the code's OBJ or 0.
const SUnitRow* FindUnitRow(FID code)
{
    const int row = kRowIndex.Find(code);
    return row == FidRowIndex<kRowCount>::kNone ? nullptr : &kUnitRows[row];
}

const SUnitRow* FindUnitRowByExactFid(FID code)
{
    const int row = kExactRowIndex.First(code);
    return row == FidRowIndex<kRowCount>::kNone ? nullptr : &kUnitRows[row];
}

// A null name or an unknown code gives the empty record, while a name that isn't in the row gives
// the row's first record. Callers therefore can't tell from a non-null result that the name was
// found.
const SUnitRecord* FindUnitRecordByName(FID code, const char* name)
{
    const SUnitRow* row = FindUnitRow(code);
    if (row == nullptr || name == nullptr || row->recordCount <= 0)
        return &kEmptyRecord;
    for (int32_t k = 0; k < row->recordCount; ++k)
    {
        if (NarrowNameIs(row->records[k], name))
            return ResolveAlias(*row, &row->records[k]);
    }
    return &row->records[0];
}

// Unlike FindUnitRecordByName, a null name here just fails to match narrow records, so the search
// can still succeed on a wide name or end at the first record.
const SUnitRecord* FindUnitRecordByNames(FID code, const char* name, std::string_view bigEndianName)
{
    const SUnitRow* row = FindUnitRow(code);
    if (row == nullptr || row->recordCount <= 0)
        return &kEmptyRecord;
    const SUnitRecord* found = &row->records[0];
    for (int32_t k = 0; k < row->recordCount; ++k)
    {
        const SUnitRecord& record = row->records[k];
        // A negative wideNameLength marks a narrow name. Each record is compared in its own form
        // only, so wide bytes are never read as narrow text.
        const bool same = record.wideNameLength < 0 ? (name != nullptr && NarrowNameIs(record, name))
                                                    : WideNameIs(record, bigEndianName);
        if (same)
        {
            found = &record;
            break;
        }
    }
    // The alias step also covers the default, so a first record that is an alias gives its
    // primary.
    return ResolveAlias(*row, found);
}

int GetRecordDefaultDecimals(FID code, const char* name, std::string_view bigEndianName)
{
    return FindUnitRecordByNames(code, name, bigEndianName)->defaultDecimals;
}

int GetRecordMaxDecimals(FID code, const char* name, std::string_view bigEndianName)
{
    return FindUnitRecordByNames(code, name, bigEndianName)->maxDecimals;
}

int GetRecordMinDecimals(FID code, const char* name, std::string_view bigEndianName)
{
    return FindUnitRecordByNames(code, name, bigEndianName)->minDecimals;
}

std::wstring UnitRecordText(const SUnitRecord& record)
{
    if (record.wideNameLength <= 0)
    {
        return WidenBytes(std::string_view(record.name, NameLength(record)));
    }
    // A wide name never reaches past the 8-byte field.
    const size_t bytes = static_cast<size_t>(std::min<int32_t>(record.wideNameLength, 8));
    std::wstring text;
    // Takes whole byte pairs only: with a length of 5 it reads the pairs at 0 and 2 and drops the
    // last byte. Zero units are skipped and don't end the text.
    for (size_t i = 0; i + 1 < bytes; i += 2)
    {
        const wchar_t unit = static_cast<wchar_t>(ReadBE<uint16_t>(record.name + i));
        if (unit != 0)
            text.push_back(unit);
    }
    return text;
}

std::wstring WidenBytes(std::string_view narrow)
{
    std::wstring wide;
    wide.reserve(narrow.size());
    for (char c : narrow)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

int UnitNameToCode(const char* text)
{
    if (text == nullptr || *text == '\0')
        return -1;
    const std::string_view name(text);
    // lower_bound finds the first entry not less than the name, so equality must still be checked.
    // Among equal texts it is the one with the lowest table row.
    const auto it = std::lower_bound(kUnitCodesByText.begin(), kUnitCodesByText.end(), name,
                                     [](const CodeByText& entry, std::string_view key) { return entry.text < key; });
    return (it != kUnitCodesByText.end() && it->text == name) ? kUnitCodes[it->row].code : -1;
}

const char* UnitCodeToName(int code)
{
    if (code < 0 || code > kHighestUnitCode)
        return nullptr;
    const int row = kUnitCodeRows[static_cast<size_t>(code)];
    // Null stands for a code without a row as well as for one out of range, so callers must check
    // before using the text.
    return row < 0 ? nullptr : kUnitCodes[row].text;
}

const SUnitOverride* FindUnitOverride(FID code)
{
    const int row = kOverrideIndex.Find(code);
    return row == FidRowIndex<kOverrideCount>::kNone ? nullptr : &kUnitOverrides[row];
}

float GetDefaultOffset(FID code)
{
    return (FidPhi(code) == FID_PHI_ACCELERATION && FidObj(code) == FID_OBJ_Z) ? -1.0f : 0.0f;
}

namespace UnitServices
{

std::wstring& GetDefaultUnitTextByQuantity(std::wstring& out, FID code)
{
    const SUnitRow* row = FindUnitRow(code);
    if (row == nullptr)
        row = FindUnitRow(FidPhi(code));
    out = FirstUnitText(row);
    return out;
}

std::wstring& GetDefaultUnitText(std::wstring& out, FID code)
{
    out = FirstUnitText(FindUnitRow(code));
    return out;
}

std::wstring& GetUnitText(std::wstring& out, FID code, std::wstring_view unit)
{
    out = UnitRecordText(*RecordByForms(code, unit));
    return out;
}

int GetUnitDecimals(FID code, std::wstring_view unit, int requested)
{
    const SUnitRecord* record = RecordByForms(code, unit);
    // An unsuitable request is replaced by the default, not clamped. With limits 0 to 4 and
    // default 2, a request for 4 stays 4, but 5 gives 2.
    if (record->minDecimals <= requested && requested <= record->maxDecimals)
        return requested;
    return record->defaultDecimals;
}

int GetUnitDefaultDecimals(FID code, std::wstring_view unit) { return RecordByForms(code, unit)->defaultDecimals; }

int GetUnitMaxDecimals(FID code, std::wstring_view unit) { return RecordByForms(code, unit)->maxDecimals; }

int GetUnitMinDecimals(FID code, std::wstring_view unit) { return RecordByForms(code, unit)->minDecimals; }

void ListUnitNames(FID code, std::list<std::wstring>& out)
{
    out.clear();
    const SUnitRow* row = FindUnitRow(code);
    if (row == nullptr)
        return;
    for (int32_t k = 0; k < row->recordCount; ++k)
    {
        // Aliases are left out, and the names keep their table order.
        if (row->records[k].aliasIndex < 0)
            out.push_back(UnitRecordText(row->records[k]));
    }
}

void MapUnitNames(FID code, std::map<std::wstring, std::wstring>& out, bool primariesOnly)
{
    out.clear();
    const SUnitRow* row = FindUnitRow(code);
    if (row == nullptr)
        return;
    for (int32_t k = 0; k < row->recordCount; ++k)
    {
        const SUnitRecord& record = row->records[k];
        const std::wstring text = UnitRecordText(record);
        if (record.aliasIndex < 0)
        {
            // Assignment lets a later record with the same text replace an earlier entry.
            out[text] = text;
        }
        else if (!primariesOnly)
        {
            // An alias text maps to the text of its primary, so the map can turn any listed
            // spelling into the main one.
            out[text] = UnitRecordText(*ResolveAlias(*row, &record));
        }
    }
}

void ListQuantityChannels(std::map<int, SQuantityChannels>& out, const std::set<FID>& filters,
                          const std::set<FID>* exact)
{
    // An empty set means no restriction. This has to come before the filter loop, where a non-null
    // exact also loosens the POS test.
    if (exact != nullptr && exact->empty())
        exact = nullptr;
    out.clear();
    for (size_t i = 0; i < kRowCount; ++i)
    {
        const SUnitRow& row = kUnitRows[i];
        if (!filters.empty())
        {
            bool taken = false;
            for (FID f : filters)
            {
                const bool phiOk = FidPhi(f) == FidPhi(row.fid);
                // A filter's OBJ of 0 is a wildcard only for rows of kind 1 or less. POS of 0
                // works likewise up to kind 2, or for any kind when an exact set is given.
                const bool objOk = FidObj(f) == FidObj(row.fid) || (FidObj(f) == 0 && row.kind <= 1);
                const bool posOk =
                    FidPos(f) == FidPos(row.fid) || (FidPos(f) == 0 && (row.kind <= 2 || exact != nullptr));
                if (phiOk && objOk && posOk)
                {
                    taken = true;
                    break;
                }
            }
            if (!taken)
                continue;
        }
        const int phi = static_cast<int>(FidPhi(row.fid));
        // The entry is made before the exact set is consulted, so a quantity can appear with an
        // empty channel list.
        auto [entry, created] = out.try_emplace(phi);
        if (created)
            entry->second.phi = phi;
        auto contribute = [&](FID fid, const char* name) {
            if (exact != nullptr && exact->count(fid) == 0)
                return;
            entry->second.channels.push_back({static_cast<int>(fid), WidenBytes(name)});
        };
        if (row.variantCount > 0)
        {
            for (int32_t v = 0; v < row.variantCount; ++v)
            {
                const SUnitRowVariant& variant = row.variants[v];
                // Replaces the row's POS bits with the variant's position: position 3 puts 0x18000
                // in bits 15 to 19. The mask keeps larger values out of the neighbouring bits.
                const FID fid = (row.fid & ~0xF8000u) | (static_cast<FID>(variant.position) & 0x1Fu) << 15;
                contribute(fid, variant.name);
            }
        }
        else
        {
            contribute(row.fid, row.shortName);
        }
    }
}

void GetPositionChoices(FID code, std::map<int, std::wstring>& sides, std::map<int, std::wstring>& others, int* first,
                        int* second)
{
    // Outputs are reset before the lookup, so a code without a matching variant leaves empty maps
    // and -1 in both numbers.
    sides.clear();
    others.clear();
    if (first != nullptr)
        *first = -1;
    if (second != nullptr)
        *second = -1;
    const SUnitRow* row = FindUnitRow(code);
    if (row == nullptr || row->variantCount <= 0 || row->variants == nullptr)
        return;
    for (int32_t v = 0; v < row->variantCount; ++v)
    {
        const SUnitRowVariant& variant = row->variants[v];
        if (static_cast<uint32_t>(variant.position) != FidPos(code))
            continue;
        for (int32_t k = 0; k < variant.sideChoiceCount; ++k)
        {
            // try_emplace keeps the first text when a code occurs twice.
            sides.try_emplace(variant.sideChoices[k].code, WidenBytes(variant.sideChoices[k].text));
        }
        for (int32_t k = 0; k < variant.otherChoiceCount; ++k)
        {
            others.try_emplace(variant.otherChoices[k].code, WidenBytes(variant.otherChoices[k].text));
        }
        if (second != nullptr)
            *second = variant.secondValue;
        if (first != nullptr)
            *first = variant.firstValue;
        // Only the first variant with the code's position counts.
        return;
    }
}

void ListAllUnits(std::vector<SQuantityUnitName>& out)
{
    out.clear();
    for (const SUnitRow& row : kUnitRows)
    {
        // The loop runs over the whole array, end row included, and this test ends it. Aliases are
        // listed too, unlike in ListUnitNames.
        if (FidPhi(row.fid) == kFidPhiEndRow)
            break;
        for (int32_t k = 0; k < row.recordCount; ++k)
        {
            // Unit names are ASCII, so byte widening is their UTF-8 decoding.
            out.push_back({static_cast<int>(FidPhi(row.fid)),
                           WidenBytes(std::string_view(row.records[k].name, NameLength(row.records[k])))});
        }
    }
}

const SUnitRecord* FindUnitRecord(FID code, std::wstring_view unit)
{
    // Searches by the narrow form alone, with the fallbacks of FindUnitRecordByName.
    return FindUnitRecordByName(code, MakeNameForms(unit).narrow.c_str());
}

void GetUnitConversion(SUnitRecord& out, FID code, std::wstring_view from, std::wstring_view to)
{
    // Equal names, an unknown code and an unknown unit all leave this reset record. No
    // first-record fallback applies here, since it would yield a conversion for the wrong unit.
    out = SUnitRecord{};
    const std::string fromName = MakeNameForms(from).narrow;
    const std::string toName = MakeNameForms(to).narrow;
    if (fromName == toName)
        return;
    const SUnitRow* row = FindUnitRow(code);
    if (row == nullptr || row->recordCount <= 0)
        return;
    const SUnitRecord* f = nullptr;
    const SUnitRecord* t = nullptr;
    // Finds both units in one pass and stops once it has them. Two spellings of one primary
    // resolve to the same record, giving scale 1 and an offset of 0 apart from rounding.
    for (int32_t k = 0; k < row->recordCount && (f == nullptr || t == nullptr); ++k)
    {
        const SUnitRecord* record = &row->records[k];
        if (f == nullptr && NarrowNameIs(*record, fromName.c_str()))
            f = ResolveAlias(*row, record);
        if (t == nullptr && NarrowNameIs(*record, toName.c_str()))
            t = ResolveAlias(*row, record);
    }
    if (f == nullptr || t == nullptr || f->scale == 0.0f)
        return;
    // Single precision throughout, as the converters apply it.
    const float scale = t->scale / f->scale;
    // Follows from value = base * scale + offset for both units. With f at scale 1.8 and offset
    // 32, and t at 1 and 0, the result is scale 0.5556 and offset -17.78, so 212 becomes 100. The
    // product is formed before the division; reusing the rounded scale could change the last bits.
    const float offset = t->offset - f->offset * t->scale / f->scale;
    out.scale = scale;
    out.offset = offset;
}

} // namespace UnitServices
