/*
 * Builds, at compile time, search indexes over a constant table of quantity rows and over two
 * filtered copies of it, then answers lookups by code, by code parts and by name. The graded
 * search tries ever looser matches and reports how close the match was: GradeIn recognises the
 * three built-in tables by address and size and uses their indexes, and walks any other span row
 * by row. A row number from an index is valid only for the table that index was built from, so
 * each index must stay paired with its table. The data is constant, so the lookups share no
 * mutable state.
 */
#include "kel-lib-funzioni/src/quantity-table.h"

#include <algorithm>
#include <array>

#include "kel-lib-funzioni/src/measure-code-index.h"
#include "kel-lib-funzioni/src/quantity-table-data.h"
#include "kel-lib-funzioni/src/unit-table.h"

namespace
{

using quantity_table_data::kRows;

constexpr size_t kRowCount = std::size(kRows);

// Evaluated by the static_assert below, so a row that breaks a rule stops the build. Unique names
// matter to FindFidByQuantityName: of two equal ones it would answer whichever the sort put first.
constexpr bool RowsAreSound()
{
    std::array<FID, kRowCount> codes{};
    std::array<std::wstring_view, kRowCount> names{};
    for (size_t i = 0; i < kRowCount; ++i)
    {
        const SQuantityEntry& row = kRows[i];
        if (row.displayName.empty() || row.kind < 0 || row.kind > 2)
            return false;
        if (FidIsNumbered(row.fid) || FidReserved(row.fid) != 0)
            return false;
        codes[i] = row.fid;
        names[i] = row.displayName;
    }
    // Sorting brings equal entries together, so one pass over neighbours finds a repeat. The
    // arrays are sorted apart, and an index no longer links a code to its name.
    std::sort(codes.begin(), codes.end());
    std::sort(names.begin(), names.end());
    return std::adjacent_find(codes.begin(), codes.end()) == codes.end() &&
           std::adjacent_find(names.begin(), names.end()) == names.end();
}
// Adding or removing a row means changing this count and, depending on its kind, the two view
// counts below. 392 and 336 of 449 rows mean 57 of kind 1, 113 of kind 2 and 279 of kind 0.
static_assert(kRowCount == 449);
static_assert(RowsAreSound());

// Clearing bit 1 leaves 0 for the kinds 0 and 2, and 1 for kind 1.
constexpr bool WithoutKind1(const SQuantityEntry& row) { return (row.kind & ~2) == 0; }
constexpr bool WithoutKind2(const SQuantityEntry& row) { return static_cast<uint32_t>(row.kind) <= 1; }

// An array needs its size before it is filled, so a view takes two passes: this one for N, then
// FilterRows. Both must get the same predicate; a wider one in the second pass would write past N,
// a narrower one leave blank rows at the end.
template <class Keep>
constexpr size_t CountRows(Keep keep)
{
    size_t n = 0;
    for (const SQuantityEntry& row : kRows)
        n += keep(row) ? 1 : 0;
    return n;
}

template <size_t N, class Keep>
constexpr std::array<SQuantityEntry, N> FilterRows(Keep keep)
{
    std::array<SQuantityEntry, N> out{};
    size_t n = 0;
    for (const SQuantityEntry& row : kRows)
    {
        if (keep(row))
            out[n++] = row;
    }
    return out;
}

constexpr size_t kView1Count = CountRows(WithoutKind1);
constexpr size_t kView2Count = CountRows(WithoutKind2);
static_assert(kView1Count == 392 && kView2Count == 336);
constexpr std::array<SQuantityEntry, kView1Count> kView1 = FilterRows<kView1Count>(WithoutKind1);
constexpr std::array<SQuantityEntry, kView2Count> kView2 = FilterRows<kView2Count>(WithoutKind2);

// FindQuantityEntryByFid returns a reference, so a miss needs an object that outlives the call.
constexpr SQuantityEntry kEmptyEntry{};

// Search keys of one table: the whole code, PHI|OBJ|POS, PHI|OBJ and PHI alone.
template <size_t N>
struct QuantityIndex
{
    template <class CodeOf>
    constexpr explicit QuantityIndex(CodeOf codeOf)
        : exact(kFidMaskAll, codeOf), parts(kFidMaskPhiObjPos, codeOf), phiObj(kFidMaskPhiObj, codeOf),
          phi(kFidMaskPhi, codeOf)
    {
    }
    FidRowIndex<N> exact;
    FidRowIndex<N> parts;
    FidRowIndex<N> phiObj;
    FidRowIndex<N> phi;
};

constexpr QuantityIndex<kRowCount> kTableIndex([](size_t i) { return kRows[i].fid; });
constexpr QuantityIndex<kView1Count> kView1Index([](size_t i) { return kView1[i].fid; });
constexpr QuantityIndex<kView2Count> kView2Index([](size_t i) { return kView2[i].fid; });

// Display names in ascending order, with their rows.
struct NamedRow
{
    std::wstring_view name;
    uint32_t row;
    // Compares the names alone, so a search probe may carry any row number.
    constexpr bool operator<(const NamedRow& other) const { return name < other.name; }
};
constexpr std::array<NamedRow, kRowCount> MakeNameIndex()
{
    std::array<NamedRow, kRowCount> index{};
    for (size_t i = 0; i < kRowCount; ++i)
        index[i] = {kRows[i].displayName, static_cast<uint32_t>(i)};
    std::sort(index.begin(), index.end());
    return index;
}
constexpr std::array<NamedRow, kRowCount> kNameIndex = MakeNameIndex();

constexpr wchar_t kStatusNoMatch[] = L"CRITICAL: NO MATCH";
constexpr wchar_t kStatusDetails[] = L"MINOR WARN: DETAILS NOK";
constexpr wchar_t kStatusPos[] = L"MAJOR WARN: POS AND/OR DETAILS NOK";
constexpr wchar_t kStatusObj[] = L"ERROR: OBJ AND/OR POS AND/OR DETAILS NOK";

// Row index and status of the graded search; -1 when nothing matches.
struct Grade
{
    int row;
    const wchar_t* status;
};

template <size_t N>
Grade GradeByIndex(FID code, const QuantityIndex<N>& index)
{
    const FID phi = FidPhi(code);
    // OBJ stays in place at bits 7 to 14, so phi | obj is a key whose POS and detail bits are
    // zero.
    const FID obj = code & 0x7F80u;
    if (int row = index.exact.First(code); row >= 0)
        return {row, L""};
    if (int row = index.parts.First(code); row >= 0)
        return {row, kStatusDetails};
    // A row with POS 0 has PHI|OBJ|POS equal to PHI|OBJ, and one with OBJ and POS 0 equal to PHI.
    if (int row = index.parts.First(phi | obj); row >= 0)
        return {row, kStatusPos};
    if (int row = index.parts.First(phi); row >= 0)
    {
        // For the gear PHI a row with OBJ and POS 0 counts as a full match, hence the empty
        // status.
        return {row, phi == FID_PHI_GEAR ? L"" : kStatusObj};
    }
    return {-1, kStatusNoMatch};
}

// The same grades over a table the index does not know.
Grade GradeByWalk(FID code, std::span<const SQuantityEntry> table)
{
    // Each grade is one pass in table order, up to four in all. The conditions must stay
    // equivalent to the keys of GradeByIndex, or a code would be graded differently depending on
    // which table is passed.
    auto first = [&table](auto pred) {
        for (size_t i = 0; i < table.size(); ++i)
        {
            if (pred(table[i].fid))
                return static_cast<int>(i);
        }
        return -1;
    };
    const FID parts = code & kFidMaskPhiObjPos;
    if (int row = first([&](FID f) { return f == code; }); row >= 0)
        return {row, L""};
    if (int row = first([&](FID f) { return (f & kFidMaskPhiObjPos) == parts; }); row >= 0)
    {
        return {row, kStatusDetails};
    }
    if (int row = first([&](FID f) { return (f & kFidMaskPhiObj) == (code & kFidMaskPhiObj) && FidPos(f) == 0; });
        row >= 0)
    {
        return {row, kStatusPos};
    }
    if (int row = first([&](FID f) { return FidPhi(f) == FidPhi(code) && FidObj(f) == 0 && FidPos(f) == 0; }); row >= 0)
    {
        return {row, FidPhi(code) == FID_PHI_GEAR ? L"" : kStatusObj};
    }
    return {-1, kStatusNoMatch};
}

Grade GradeIn(FID code, std::span<const SQuantityEntry> table)
{
    // Both address and size must agree: a shorter span starting at kRows could otherwise get a row
    // number beyond its end. Such a span is walked instead.
    if (table.data() == kRows && table.size() == kRowCount)
        return GradeByIndex(code, kTableIndex);
    if (table.data() == kView1.data() && table.size() == kView1Count)
    {
        return GradeByIndex(code, kView1Index);
    }
    if (table.data() == kView2.data() && table.size() == kView2Count)
    {
        return GradeByIndex(code, kView2Index);
    }
    return GradeByWalk(code, table);
}

// The row of the kind-0-and-1 view for these parts: the first exact row, else the last row with
// the PHI and OBJ, else the last row with the PHI; -1 when none. Parts outside their fields never
// match.
int PickByParts(int64_t phi, int64_t obj, int64_t pos)
{
    if (phi < 0 || phi > 0x7F)
        return -1;
    // Checked before the shifts, since a part outside its field would spill into the next one: OBJ
    // 256 shifted by 7 is bit 15, the same as POS 1. A bad POS skips just the exact step, a bad
    // OBJ leaves the PHI alone to decide.
    const bool objInField = obj >= 0 && obj <= 0xFF;
    const bool posInField = pos >= 0 && pos <= 0x1F;
    const FID phiObj = static_cast<FID>(phi) | (objInField ? static_cast<FID>(obj) << 7 : 0);
    if (objInField && posInField)
    {
        if (int row = kView2Index.parts.First(phiObj | static_cast<FID>(pos) << 15); row >= 0)
        {
            return row;
        }
    }
    if (objInField)
    {
        if (int row = kView2Index.phiObj.Last(phiObj); row >= 0)
            return row;
    }
    return kView2Index.phi.Last(static_cast<FID>(phi));
}

} // namespace

std::span<const SQuantityEntry> GetQuantityTable() { return kRows; }

std::span<const SQuantityEntry> GetQuantitiesWithoutKind1() { return kView1; }

std::span<const SQuantityEntry> GetQuantitiesWithoutKind2() { return kView2; }

SQuantityMatch FindQuantityEntry(FID code, std::span<const SQuantityEntry> table)
{
    const Grade grade = GradeIn(code, table);
    SQuantityMatch match;
    // A miss points at the end of the searched table, so callers must compare with that end and
    // not with null before they read the entry.
    match.entry = grade.row >= 0 ? table.data() + grade.row : table.data() + table.size();
    match.statusText = grade.status;
    return match;
}

SQuantityNameAndStatus GetQuantityNameAndStatus(FID code)
{
    const Grade grade = GradeIn(code, kRows);
    SQuantityNameAndStatus result;
    if (grade.row >= 0)
        result.displayName = std::wstring(kRows[grade.row].displayName);
    result.statusText = grade.status;
    return result;
}

bool GetQuantityFlag(FID code)
{
    const Grade grade = GradeIn(code, kRows);
    return grade.row >= 0 && kRows[grade.row].flag;
}

const SQuantityEntry& FindQuantityEntryByFid(FID code)
{
    const int row = kTableIndex.exact.First(code);
    return row >= 0 ? kRows[row] : kEmptyEntry;
}

FID FindFidByQuantityName(std::wstring_view displayName)
{
    // lower_bound gives the first name not below the one sought, which may be another name or the
    // end, hence both tests.
    const auto it = std::lower_bound(kNameIndex.begin(), kNameIndex.end(), NamedRow{displayName, 0});
    return (it != kNameIndex.end() && it->name == displayName) ? kRows[it->row].fid : 0;
}

std::wstring FindQuantityNameByParts(int phi, int obj, int pos)
{
    const int row = PickByParts(phi, obj, pos);
    return row >= 0 ? std::wstring(kView2[row].displayName) : std::wstring();
}

// The constant is 128 x 1000000 + 256 x 1000 + 32, so each part is taken from its field size
// without borrowing from its neighbour: PHI 1, OBJ 2, POS 3 give 127254029.
uint32_t GetQuantityKey(FID code) { return 128256032u - FidPhi(code) * 1000000u - FidObj(code) * 1000u - FidPos(code); }

uint32_t FindQuantityKey(FID code)
{
    const int row = PickByParts(FidPhi(code), FidObj(code), FidPos(code));
    // The key is that of the row found, so codes that fall back to one row share it. 0xFFFFFFFF
    // lies above the largest real key, 128256032.
    return row >= 0 ? GetQuantityKey(kView2[row].fid) : 0xFFFFFFFFu;
}

std::wstring GetDefaultUnitOfMeasure(FID code)
{
    const SQuantityEntry& entry = FindQuantityEntryByFid(code);
    // A default unit counts only on an exact row, and fid 0 marks the empty entry. The unit table
    // is asked even when the quantity table lacks the code.
    if (entry.fid != 0 && !entry.defaultUnit.empty())
        return std::wstring(entry.defaultUnit);
    const SUnitRow* row = FindUnitRowByExactFid(code);
    // A unit row may have no records, so the count is tested before records[0] is read.
    if (row == nullptr || row->recordCount <= 0)
        return std::wstring();
    return UnitRecordText(row->records[0]);
}
