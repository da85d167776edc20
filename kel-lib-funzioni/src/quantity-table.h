#pragma once
// The quantity table: the library's catalogue of named physical quantities. Each row ties a
// measure code to a display name, the text of its physical quantity, an optional family name, a
// kind (0, 1 or 2) that places it in two views, a flag and, on a few rows, a default unit. The
// table and its views are constant data built at compile time; their rows and texts live for the
// whole program. The graded lookups keep the table order: they answer the first (or, where said,
// the last) qualifying row.
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "kel-lib-funzioni/src/measure-code.h"

// One row. The texts are views of constant wide texts (or of the texts given to the makers).
struct SQuantityEntry
{
    FID fid = 0;
    std::wstring_view quantityClass; // display text of the row's PHI
    std::wstring_view groupName;     // family of positional variants; often empty
    std::wstring_view displayName;
    int32_t kind = 0;
    bool flag = false; // stored and reported, never interpreted
    std::wstring_view defaultUnit;
};

// Result of FindQuantityEntry: the matched row of the searched table (its end when none) and a
// text naming the grade of the match.
struct SQuantityMatch
{
    const SQuantityEntry* entry = nullptr;
    std::wstring statusText;
};

struct SQuantityNameAndStatus
{
    std::wstring displayName;
    std::wstring statusText;
};

// An entry whose class is the display text of the code's PHI and whose default unit is empty.
// The entry refers to the texts given; they must outlive it.
constexpr SQuantityEntry MakeQuantityEntry(FID code, std::wstring_view groupName, std::wstring_view displayName,
                                           int kind, bool flag)
{
    SQuantityEntry entry;
    entry.fid = code;
    entry.quantityClass = FidPhi(code) < std::size(kFidPhiWideTexts) ? std::wstring_view(kFidPhiWideTexts[FidPhi(code)])
                                                                     : std::wstring_view();
    entry.groupName = groupName;
    entry.displayName = displayName;
    entry.kind = kind;
    entry.flag = flag;
    return entry;
}
constexpr SQuantityEntry MakeQuantityEntryWithUnit(FID code, std::wstring_view groupName, std::wstring_view displayName,
                                                   int kind, bool flag, std::wstring_view defaultUnit)
{
    SQuantityEntry entry = MakeQuantityEntry(code, groupName, displayName, kind, flag);
    entry.defaultUnit = defaultUnit;
    return entry;
}

// The 449 rows in table order.
std::span<const SQuantityEntry> GetQuantityTable();
// The rows of kind 0 and 2, in table order.
std::span<const SQuantityEntry> GetQuantitiesWithoutKind1();
// The rows of kind 0 and 1, in table order.
std::span<const SQuantityEntry> GetQuantitiesWithoutKind2();

// Graded search, each grade from the first row: the same code in all 32 bits (status empty);
// else the same PHI, OBJ and POS ("MINOR WARN: DETAILS NOK"); else the same PHI and OBJ on a row
// with POS 0 ("MAJOR WARN: POS AND/OR DETAILS NOK"); else the same PHI on a row with OBJ and POS 0
// ("ERROR: OBJ AND/OR POS AND/OR DETAILS NOK", empty for the gear quantity); else the table's end
// with "CRITICAL: NO MATCH".
SQuantityMatch FindQuantityEntry(FID code, std::span<const SQuantityEntry> table);
// Display name and status of FindQuantityEntry over the whole table; empty name when none.
SQuantityNameAndStatus GetQuantityNameAndStatus(FID code);
// Flag of the row FindQuantityEntry finds, at whatever grade; false when none.
bool GetQuantityFlag(FID code);
// The row with exactly this code, else a default-constructed entry (fid 0).
const SQuantityEntry& FindQuantityEntryByFid(FID code);
// Code of the row with exactly this display name (case-sensitive); 0 when none.
FID FindFidByQuantityName(std::wstring_view displayName);
// From the kind-0-and-1 view: the first row with these three parts; else the last row with the
// PHI and OBJ; else the last row with the PHI; else empty. Out-of-range parts never match.
std::wstring FindQuantityNameByParts(int phi, int obj, int pos);
// (128 - PHI) x 1000000 + (256 - OBJ) x 1000 + (32 - POS).
uint32_t GetQuantityKey(FID code);
// Key of the row FindQuantityNameByParts would pick for the code's parts; 0xFFFFFFFF when no row
// of the view has the code's PHI.
uint32_t FindQuantityKey(FID code);
// The row's default unit when it has one; else the first unit of the unit-table row with exactly
// this code; else empty.
std::wstring GetDefaultUnitOfMeasure(FID code);
