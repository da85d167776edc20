#pragma once
// The unit table: for every kind of measure, the units a value may be shown in, the conversion
// from the quantity's base unit into each (shown = base x scale + offset), the decimals to show
// and which unit names are aliases. Constant data; every pointer handed out stays valid for the
// life of the program. Lookups by code use a compile-time index and keep the first-match order of
// the rows.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kel-lib-funzioni/src/measure-code.h"

// One unit.
struct SUnitRecord
{
    char name[8]; // narrow text, NUL-terminated within the field
    float offset; // added after scaling
    float scale;  // multiplier from the base unit
    int32_t defaultDecimals;
    int32_t maxDecimals;
    int32_t minDecimals;
    int32_t aliasIndex;     // -1, or the record (same set) whose values and text apply
    int32_t wideNameLength; // -1: narrow name; N > 0: the field holds N bytes of big-endian UTF-16
};

// Fills one record; the name is copied with an 8-byte bound and the rest of the field zeroed.
constexpr void InitUnitRecord(SUnitRecord& record, const char* name, float offset, float scale, int32_t defaultDecimals,
                              int32_t maxDecimals, int32_t minDecimals, int32_t aliasIndex, int32_t wideNameLength)
{
    size_t i = 0;
    for (; name != nullptr && i < sizeof(record.name) && name[i] != '\0'; ++i)
    {
        record.name[i] = name[i];
    }
    for (; i < sizeof(record.name); ++i)
        record.name[i] = '\0';
    record.offset = offset;
    record.scale = scale;
    record.defaultDecimals = defaultDecimals;
    record.maxDecimals = maxDecimals;
    record.minDecimals = minDecimals;
    record.aliasIndex = aliasIndex;
    record.wideNameLength = wideNameLength;
}

// A choice of a position variant: for side choices the code is the side bits of a code.
struct SFidChoice
{
    int32_t code;
    const char* text;
};

// A position variant of a unit-table row.
struct SUnitRowVariant
{
    int32_t position; // a POS value
    const char* name;
    int32_t otherChoiceCount;
    const SFidChoice* otherChoices;
    int32_t firstValue;
    int32_t secondValue;
    int32_t sideChoiceCount;
    const SFidChoice* sideChoices;
};

// One row of the unit table. Its code is a pattern: OBJ or POS 0 stands for any.
struct SUnitRow
{
    FID fid;
    const char* shortName;
    int32_t recordCount;
    const SUnitRecord* records;
    int32_t variantCount;
    const SUnitRowVariant* variants;
    int32_t kind; // 0, 2 or 3: how strictly the row answers generic patterns
};

// A numbered unit text, for compact storage.
struct SUnitCode
{
    const char* text;
    int32_t code;
};

// A row of the second measure table.
struct SUnitOverride
{
    FID fid;
    int32_t value;
    const char* unit; // null when the row has no text
};

// The rows of the unit table, end row (kFidUnitTableEnd) included.
std::span<const SUnitRow> GetUnitTable();
// The numbered unit texts.
std::span<const SUnitCode> GetUnitCodeTable();
// The rows of the second measure table, end row included.
std::span<const SUnitOverride> GetUnitOverrideTable();
// The answer of every lookup that finds no row: empty name, offset 0, scale 1, decimals 0.
const SUnitRecord* GetEmptyUnitRecord();

// The row that answers a code: the first row of the code's PHI whose OBJ is the code's or 0 and
// whose POS is the code's or 0; failing that, the last such row with another POS; else null.
// Side bits and the numbered flag of the code are not looked at.
const SUnitRow* FindUnitRow(FID code);
// The first row whose code equals the code in all 32 bits and that has records; null when none.
const SUnitRow* FindUnitRowByExactFid(FID code);

// In the code's row: the first record named `name`, replaced by its alias target; the row's first
// record (not replaced) when no name matches; the empty record when no row matches or the name is
// null.
const SUnitRecord* FindUnitRecordByName(FID code, const char* name);
// As above, each record compared with `name` when its wide length is negative and with the
// big-endian UTF-16 bytes `bigEndianName` otherwise; the first record when nothing matches; in both
// cases the alias target when the record has one.
const SUnitRecord* FindUnitRecordByNames(FID code, const char* name, std::string_view bigEndianName);
int GetRecordDefaultDecimals(FID code, const char* name, std::string_view bigEndianName);
int GetRecordMaxDecimals(FID code, const char* name, std::string_view bigEndianName);
int GetRecordMinDecimals(FID code, const char* name, std::string_view bigEndianName);

// The record's display text: the narrow name widened one byte to one unit, or, for a positive
// wide length, the big-endian UTF-16 units of the name field (zero units skipped).
std::wstring UnitRecordText(const SUnitRecord& record);
// One wide unit per byte, of the same value (0-255).
std::wstring WidenBytes(std::string_view narrow);

// Code of the first unit-code row with that text; -1 for a null, empty or unlisted text.
int UnitNameToCode(const char* text);
// Text of the first row with that code; null for codes above 95 and codes not listed.
const char* UnitCodeToName(int code);

// Row of the second measure table that answers the code, searched like FindUnitRow; null if none.
const SUnitOverride* FindUnitOverride(FID code);

// -1 for vertical acceleration (PHI 3, OBJ 36), else 0.
float GetDefaultOffset(FID code);

// One channel code with its name, and the channels of one quantity.
struct SFidName
{
    int fid;
    std::wstring name;
};
struct SQuantityChannels
{
    int phi;
    std::list<SFidName> channels;
};
// A unit name with the PHI of its row.
struct SQuantityUnitName
{
    int phi;
    std::wstring name;
};

// The unit services of the measures facade. Wide unit names are reduced to their narrow form
// (the low byte of every UTF-16 unit) and, where a record holds a wide name, to their big-endian
// UTF-16 bytes; names then match exactly and with case. Output containers are emptied first.
namespace UnitServices
{

// First unit of the code's row; else of the row of the code's PHI alone; else empty.
std::wstring& GetDefaultUnitTextByQuantity(std::wstring& out, FID code);
// First unit of the code's row, else empty.
std::wstring& GetDefaultUnitText(std::wstring& out, FID code);
// Text of the named unit (alias resolved), or of the row's first unit when the name is unlisted.
std::wstring& GetUnitText(std::wstring& out, FID code, std::wstring_view unit);
// `requested` when it lies within the unit's minimum and maximum decimals, else the default.
int GetUnitDecimals(FID code, std::wstring_view unit, int requested);
int GetUnitDefaultDecimals(FID code, std::wstring_view unit);
int GetUnitMaxDecimals(FID code, std::wstring_view unit);
int GetUnitMinDecimals(FID code, std::wstring_view unit);
using ::GetDefaultOffset;
// Texts of the row's records that are not aliases, in record order.
void ListUnitNames(FID code, std::list<std::wstring>& out);
// text -> text for every record; an alias maps to its target's text unless `primariesOnly`, in
// which case aliases are left out.
void MapUnitNames(FID code, std::map<std::wstring, std::wstring>& out, bool primariesOnly);
// Channel codes and names of the rows that answer the filters, by PHI. `exact` may be null.
void ListQuantityChannels(std::map<int, SQuantityChannels>& out, const std::set<FID>& filters,
                          const std::set<FID>* exact);
// Side and other choices of the row variant at the code's position; first and second become
// that variant's values (-1 when there is none). Null value pointers are skipped.
void GetPositionChoices(FID code, std::map<int, std::wstring>& sides, std::map<int, std::wstring>& others, int* first,
                        int* second);
// {PHI, name} of every record of every row, aliases included.
void ListAllUnits(std::vector<SQuantityUnitName>& out);
// The named record of the code's row (alias resolved), the row's first record when unlisted,
// the empty record when no row matches.
const SUnitRecord* FindUnitRecord(FID code, std::wstring_view unit);
// A record converting a value shown in `from` into `to`: v x scale + offset. All zero (scale 0)
// when the names are equal, when either is not a unit of the code's row, or when none applies.
void GetUnitConversion(SUnitRecord& out, FID code, std::wstring_view from, std::wstring_view to);

} // namespace UnitServices
