/*
 * Pins the unit data and its lookups to known rows, texts and numbers, first at table level and
 * then through UnitServices. A code is split into quantity (PHI), object and position to pick a
 * row, and a unit name then picks one of that row's records, which carries scale, offset and
 * decimals. The row search is checked twice: by hand-picked codes, and by comparing it with a
 * plain walk over a large set of generated codes. Many cases pass containers or numbers that
 * already hold stale values, so a call that forgets to reset its output fails. Row indexes and
 * totals are fixed here, so an added or moved row means changing them too.
 */
#include "kel-lib-funzioni/src/unit-table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{

// The name is a fixed-size field that a long name fills without a terminating NUL, so the length
// is bounded by the field size. A plain C-string read could run into the members behind it.
std::string NameOf(const SUnitRecord& record)
{
    return std::string(record.name, strnlen(record.name, sizeof(record.name)));
}

// The plain row walk: candidates have the code's PHI and its OBJ or 0; the first candidate
// whose POS is the code's or 0 answers, else the last candidate.
template <class Row>
const Row* WalkRows(std::span<const Row> rows, FID code)
{
    // Stays null when no row has the quantity with a fitting object, which is how the lookups
    // report an unknown code.
    const Row* remembered = nullptr;
    for (const Row& row : rows)
    {
        // The end row is tested before its parts are compared; otherwise a search for the end code
        // itself would return it instead of null.
        if (row.fid == kFidUnitTableEnd)
            break;
        if (FidPhi(row.fid) != FidPhi(code))
            continue;
        // Object 0 in a row stands for any object, so a generic row is a candidate next to the
        // specific ones. Table order therefore decides: a generic row placed ahead of a specific
        // one would hide it.
        if (FidObj(row.fid) != FidObj(code) && FidObj(row.fid) != 0)
            continue;
        if (FidPos(row.fid) == FidPos(code) || FidPos(row.fid) == 0)
            return &row;
        // Each later candidate replaces the earlier one. Code 0x8e shows the use: its only
        // override, 0xc008e, has another position, so it is remembered and returned once the walk
        // ends.
        remembered = &row;
    }
    return remembered;
}

// Codes around the rows: every quantity (the end row included), each with the objects its
// rows use plus a few others, at every position, with and without side bits.
std::vector<FID> ProbeCodes()
{
    std::vector<FID> codes;
    // The range covers every PHI below 128, including those with no row at all, so the null
    // answers are compared as well.
    for (uint32_t phi = 0; phi < 128; ++phi)
    {
        // These five are tried for every quantity, whether or not a row uses them, to reach the
        // generic rows and the misses. The set drops duplicates when a row's object is already
        // there.
        std::set<uint32_t> objects = {0, 1, 99, 102, 255};
        for (const SUnitRow& row : GetUnitTable())
        {
            if (FidPhi(row.fid) == phi)
                objects.insert(FidObj(row.fid));
        }
        for (const SUnitOverride& row : GetUnitOverrideTable())
        {
            if (FidPhi(row.fid) == phi)
                objects.insert(FidObj(row.fid));
        }
        for (uint32_t obj : objects)
        {
            for (uint32_t pos = 0; pos < 32; ++pos)
            {
                codes.push_back(MakeFid(phi, obj, pos));
                // Positions 0, 7, 14, 21 and 28 get a second code with the remaining fields
                // filled. The walk ignores those fields, so the lookup must give the same row.
                // Each object thus yields 32 + 5 = 37 codes, and the five fixed objects alone give
                // 185 codes per quantity.
                if (pos % 7 == 0)
                    codes.push_back(MakeFid(phi, obj, pos, 2, 1, 2, 3) | 0x20000000u);
            }
        }
    }
    return codes;
}

TEST(UnitTable, RowsAndRecordsAreThoseOfTheTable)
{
    const auto rows = GetUnitTable();
    // The size is asserted, not just expected, because the fixed indexes below would read past a
    // shorter table. The 192 rows include the end row at index 191, so the last real row is at
    // 190.
    ASSERT_EQ(rows.size(), 192u);
    EXPECT_EQ(rows.back().fid, kFidUnitTableEnd);
    EXPECT_EQ(rows.back().recordCount, 0);

    const SUnitRow& first = rows[0];
    EXPECT_EQ(first.fid, 0x281u);
    EXPECT_STREQ(first.shortName, "Pct Brake Load");
    ASSERT_EQ(first.recordCount, 1);
    EXPECT_EQ(NameOf(first.records[0]), "%");

    const SUnitRow& last = rows[190];
    EXPECT_EQ(last.fid, 0x2fu);
    EXPECT_STREQ(last.shortName, "Damper Force Rate");
    ASSERT_EQ(last.recordCount, 4);
    EXPECT_EQ(NameOf(last.records[3]), "lb*s/in");
    EXPECT_FLOAT_EQ(last.records[3].scale, 0.005710147f);

    EXPECT_STREQ(rows[45].shortName, "Odometer "); // the trailing blank is part of the name
    EXPECT_STREQ(rows[47].shortName, "Hearth Rate");
    EXPECT_EQ(rows[52].fid, 0xb898bu);
    EXPECT_EQ(rows[52].kind, 3);
    EXPECT_EQ(NameOf(rows[52].records[0]), " ");
    EXPECT_EQ(rows[67].kind, 2);
    EXPECT_EQ(rows[91].variantCount, 2);
    EXPECT_EQ(rows[162].fid, 0xc9eu);
    // The alias index counts within the row's own records: record 0, "AFR", points to record 1,
    // "A/F". Reordering the records of a row means renumbering its aliases.
    EXPECT_EQ(rows[162].records[0].aliasIndex, 1);

    struct RecordCase
    {
        FID code;
        const char* name;
        float scale;
        float offset;
        int defaultDecimals, maxDecimals, minDecimals;
    };
    // Scale and offset lead from the stored value to the named unit as value x scale + offset. For
    // 0x11 and "F", 100 gives 100 x 1.8 + 32 = 212. For 0x12 and "min", 60000 x 1.66667e-05 gives
    // 1.
    const RecordCase records[] = {
        {0x3, "m/s2", 9.80665f, 0, 2, 3, 0},     {0x3, "ft/s2", 32.173985f, 0, 1, 2, 0},
        {0xd0a07, "deg", 1e-07f, 0, 6, 7, 5},    {0x11, "F", 1.8f, 32, 1, 1, 0},
        {0xa, "mg/s", 1000000, 0, 1, 1, 0},      {0xa, "kg/h", 3600, 0, 1, 2, 0},
        {0x12, "min", 1.66667e-05f, 0, 0, 0, 0}, {0x12, "h", 2.77778e-07f, 0, 0, 0, 0},
        {0x18, "gal/h", 951.0193f, 0, 2, 3, 0},  {0x18, "UKgal/h", 791.8893f, 0, 2, 3, 0},
        {0x18, "ul/s", 1000000, 0, 0, 0, 0},     {0x195, "V", 0.001f, 0, 1, 1, 1},
        {0x23, "mpgUK", 2.82481f, 0, 1, 1, 0},   {0x1e, "lambda", 1, 0, 2, 3, 1},
        {0xab192, "s", 1, 0, 3, 4, 3},           {0x2e, "lb/in", 0.005710147f, 0, 1, 3, 0},
    };
    for (const RecordCase& c : records)
    {
        SCOPED_TRACE(c.name);
        // The result is used without a null test because a failed lookup answers with the shared
        // empty record, not with null.
        const SUnitRecord* record = FindUnitRecordByName(c.code, c.name);
        EXPECT_EQ(NameOf(*record), c.name);
        EXPECT_FLOAT_EQ(record->scale, c.scale);
        EXPECT_FLOAT_EQ(record->offset, c.offset);
        EXPECT_EQ(record->defaultDecimals, c.defaultDecimals);
        EXPECT_EQ(record->maxDecimals, c.maxDecimals);
        EXPECT_EQ(record->minDecimals, c.minDecimals);
        // A length of -1 marks a name stored as plain bytes; zero or more would make the text be
        // read as two-byte units.
        EXPECT_EQ(record->wideNameLength, -1);
    }

    // The record given when nothing is found converts a value to itself, scale 1 and offset 0, and
    // has an empty name and no alias (-1).
    const SUnitRecord* empty = GetEmptyUnitRecord();
    EXPECT_EQ(NameOf(*empty), "");
    EXPECT_EQ(empty->scale, 1.0f);
    EXPECT_EQ(empty->offset, 0.0f);
    EXPECT_EQ(empty->defaultDecimals, 0);
    EXPECT_EQ(empty->aliasIndex, -1);
}

TEST(UnitTable, FindUnitRowFollowsTheRowWalk)
{
    struct Case
    {
        FID code;
        FID row;
    };
    const Case cases[] = {
        {0x3070010, 0x10},  // passes "ECU GPS Speed" and "GPS Speed", stops at "Speed"
        {0xa8010, 0xa8010}, // "GPS Speed"
        {0x300b, 0xb},      // a GPS hour at position 0 falls through to "Number"
        {0xab00b, 0xab00b}, {0x1091, 0x1091},  {0x70091, 0x91}, // air temperature at the wheel: the air row
        {0xd0a07, 0xd0a07}, {0xc00606, 0x606},                  // the number bits are not looked at
    };
    for (const Case& c : cases)
    {
        const SUnitRow* row = FindUnitRow(c.code);
        ASSERT_NE(row, nullptr) << std::hex << c.code;
        EXPECT_EQ(row->fid, c.row) << std::hex << c.code;
    }
    EXPECT_EQ(FindUnitRow(0x30), nullptr);
    EXPECT_EQ(FindUnitRow(0x1c), nullptr); // PHI 28 has no row
    EXPECT_EQ(FindUnitRow(kFidUnitTableEnd), nullptr);

    for (FID code : ProbeCodes())
    {
        // Pointers are compared, so the lookup must return the very row of the table and not an
        // equal one. ASSERT ends the test at the first difference, since one mistake could
        // otherwise print thousands of failures.
        ASSERT_EQ(FindUnitRow(code), WalkRows(GetUnitTable(), code)) << std::hex << "code 0x" << code;
        ASSERT_EQ(FindUnitOverride(code), WalkRows(GetUnitOverrideTable(), code)) << std::hex << "code 0x" << code;
    }
}

TEST(UnitTable, ExactRowAndOverrideLookups)
{
    ASSERT_NE(FindUnitRowByExactFid(0x1091), nullptr);
    EXPECT_STREQ(FindUnitRowByExactFid(0x1091)->shortName, "Water Temp");
    // The row walk finds 0x10 for this code, but the exact lookup neither drops the upper bits nor
    // falls back to a generic row.
    EXPECT_EQ(FindUnitRowByExactFid(0x3070010), nullptr);
    EXPECT_EQ(FindUnitRowByExactFid(kFidUnitTableEnd), nullptr);

    struct Case
    {
        FID code;
        FID row;
        int value;
        const char* unit;
    };
    const Case cases[] = {
        {0xb8e, 0xb8e, 2, "bar"},
        {0x8e, 0xc008e, 2, "bar"}, // the only air-pressure row is at the turbo:
                                   // remembered
        {0x3070011, 0x70011, 2, "C"},
        {0x596, 0x596, 4, "l"},
        {0x1203, 0x1203, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        const SUnitOverride* row = FindUnitOverride(c.code);
        ASSERT_NE(row, nullptr) << std::hex << c.code;
        EXPECT_EQ(row->fid, c.row);
        EXPECT_EQ(row->value, c.value);
        if (c.unit == nullptr)
        {
            EXPECT_EQ(row->unit, nullptr);
        }
        else
        {
            EXPECT_STREQ(row->unit, c.unit);
        }
    }
    // A code can have a unit row and no override: 0x10 is the "Speed" row, yet null comes back
    // here.
    EXPECT_EQ(FindUnitOverride(0x10), nullptr);
}

TEST(UnitTable, RecordLookupsByName)
{
    // An unlisted name gives the row's first record as it stands; a listed alias its target.
    EXPECT_EQ(NameOf(*FindUnitRecordByName(0xc9e, "AFR")), "A/F");
    // The single-name lookup does not follow the alias of the first record when it falls back to
    // it, while the two-name lookup below does. The same unknown "xyz" therefore gives "AFR" here
    // and "A/F" there.
    EXPECT_EQ(NameOf(*FindUnitRecordByName(0xc9e, "xyz")), "AFR");
    EXPECT_EQ(NameOf(*FindUnitRecordByNames(0xc9e, "xyz", "")), "A/F");
    EXPECT_EQ(NameOf(*FindUnitRecordByName(0x16, "USgal")), "gal");
    EXPECT_EQ(FindUnitRecordByName(0x30, "C"), GetEmptyUnitRecord());
    // A null name gives the empty record even though 0x11 has a row. The two-name lookup treats
    // null as a name that matches nothing and falls back to the row's first record.
    EXPECT_EQ(FindUnitRecordByName(0x11, nullptr), GetEmptyUnitRecord());
    // Without a narrow name nothing matches: the first record, not a crash.
    EXPECT_EQ(NameOf(*FindUnitRecordByNames(0x11, nullptr, "")), "C");
    EXPECT_EQ(GetRecordDefaultDecimals(0x8, "km", ""), 3);
    EXPECT_EQ(GetRecordMaxDecimals(0x8, "ft", ""), 1);
    EXPECT_EQ(GetRecordMinDecimals(0x30, "km", ""), 0);
}

TEST(UnitTable, RecordTextsAndWideNames)
{
    EXPECT_EQ(UnitRecordText(*FindUnitRecordByName(0x11, "F")), L"F");
    // Each byte becomes one character of the same value, 0 to 255. Widening a signed char directly
    // would turn 0xb5 into a negative number and so into another character.
    EXPECT_EQ(WidenBytes("a\xb5\xff"), std::wstring(L"a\x00b5\x00ff"));

    SUnitRecord wide{};
    InitUnitRecord(wide, "", 0.0f, 1.0f, 0, 0, 0, -1, 6);
    // Bytes pair up high byte first: 0x006b is "k", 0x0000 is skipped, 0x03bc is the Greek mu and
    // "xy" makes 0x7879. A length of 6 covers just the first three pairs. The cast is needed
    // because 0xBC does not fit a signed char inside braces.
    const char bytes[8] = {0, 'k', 0, 0, 0x03, static_cast<char>(0xBC), 'x', 'y'};
    // Copied in after the initialisation, since a name that starts with a zero byte would end at
    // once as a C string.
    std::memcpy(wide.name, bytes, sizeof(bytes));
    EXPECT_EQ(UnitRecordText(wide), std::wstring(L"k\x03bc")); // zero units skipped
    wide.wideNameLength = 40;                                  // never read past the field
    EXPECT_EQ(UnitRecordText(wide), std::wstring(L"k\x03bc\x7879"));

    SUnitRecord longName{};
    // Ten characters go into a field of eight, so the name is cut and has no NUL behind it;
    // reading it must stop at the field's end.
    InitUnitRecord(longName, "abcdefghij", 0.0f, 1.0f, 0, 0, 0, -1, -1);
    EXPECT_EQ(UnitRecordText(longName), L"abcdefgh");
}

TEST(UnitTable, UnitCodes)
{
    EXPECT_EQ(GetUnitCodeTable().size(), 98u);
    EXPECT_EQ(UnitNameToCode("rpm"), 0);
    // Several texts may share a code. Both "AFR" and "A/F" give 23, but 23 gives back only "A/F",
    // so a name does not have to survive the round trip.
    EXPECT_EQ(UnitNameToCode("AFR"), 23);
    EXPECT_EQ(UnitNameToCode("A/F"), 23);
    EXPECT_EQ(UnitNameToCode("deg/s"), 24);
    EXPECT_EQ(UnitNameToCode("deg7"), 95);
    EXPECT_EQ(UnitNameToCode("xyz"), -1);
    EXPECT_EQ(UnitNameToCode(""), -1);
    EXPECT_EQ(UnitNameToCode(nullptr), -1);
    EXPECT_STREQ(UnitCodeToName(23), "A/F");
    EXPECT_STREQ(UnitCodeToName(62), "USgal");
    EXPECT_STREQ(UnitCodeToName(95), "deg7");
    EXPECT_EQ(UnitCodeToName(96), nullptr);
    EXPECT_EQ(UnitCodeToName(-1), nullptr);

    // Every text and code answers as the first row that has it.
    const auto codes = GetUnitCodeTable();
    for (const SUnitCode& row : codes)
    {
        const SUnitCode* first = nullptr;
        for (const SUnitCode& other : codes)
        {
            if (std::strcmp(other.text, row.text) == 0)
            {
                first = &other;
                break;
            }
        }
        // A row with an empty text is not reachable by name: the empty string answers -1, whatever
        // code the row holds.
        EXPECT_EQ(UnitNameToCode(row.text), row.text[0] == '\0' ? -1 : first->code) << row.text;
    }
    // Runs past both ends of the valid range, so negative codes and those above 95 are seen to
    // give null.
    for (int code = -2; code < 100; ++code)
    {
        const char* expected = nullptr;
        for (const SUnitCode& row : codes)
        {
            if (row.code == code && code <= 95)
            {
                expected = row.text;
                break;
            }
        }
        // Both sides are char pointers, so this compares addresses: the answer must be the table's
        // own text, not a copy.
        EXPECT_EQ(UnitCodeToName(code), expected) << code;
    }
}

TEST(UnitServices, DecimalsStayWithinTheUnitBounds)
{
    struct Case
    {
        FID code;
        const wchar_t* unit;
        int requested;
        int expected;
    };
    // A request outside the unit's bounds gives the unit's default, not the nearest bound. For
    // 0x2d in "m2", 2 is accepted, yet 4 gives 1, where clamping would have given at least 2. A
    // negative request such as -1 takes the same path.
    const Case cases[] = {
        {0x8, L"km", 2, 2},      {0x8, L"km", 5, 3},  {0x8, L"km", -1, 3},
        {0x8, L"nope", 1, 1}, // the row's first unit, "m", 0..2
        {0x8, L"nope", 3, 2},    {0x2d, L"m2", 2, 2}, {0x2d, L"m2", 4, 1},
        {0x2f, L"N*s/mm", 0, 0}, {0x30, L"km", 0, 0}, // no row: the empty record, 0..0
        {0x30, L"km", 1, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(UnitServices::GetUnitDecimals(c.code, c.unit, c.requested), c.expected)
            << std::hex << c.code << " " << c.requested;
    }
    EXPECT_EQ(UnitServices::GetUnitDefaultDecimals(0x2e, L"kN/m"), 1);
    EXPECT_EQ(UnitServices::GetUnitMaxDecimals(0x2e, L"kN/m"), 3);
    EXPECT_EQ(UnitServices::GetUnitMinDecimals(0x2e, L"kN/m"), 0);
}

TEST(UnitServices, UnitTexts)
{
    std::wstring out = L"old";
    // The text is both returned and written to the first argument, replacing what was there.
    // "USg/hmi" is an alias, so the text of its target comes out.
    EXPECT_EQ(UnitServices::GetUnitText(out, 0x22, L"USg/hmi"), L"g/hmi");
    EXPECT_EQ(out, L"g/hmi");
    EXPECT_EQ(UnitServices::GetUnitText(out, 0x22, L"xyz"), L"l/hkm");
    EXPECT_EQ(UnitServices::GetUnitText(out, 0x30, L"km"), L"");
    EXPECT_EQ(UnitServices::GetUnitText(out, 0xc9e, L"xyz"), L"A/F");
    // Names are narrowed to the low byte of each unit.
    EXPECT_EQ(UnitServices::GetUnitText(out, 0x11, L"\x0146"), L"F");

    EXPECT_EQ(UnitServices::GetDefaultUnitText(out, 0x3070010), L"km/h");
    EXPECT_EQ(UnitServices::GetDefaultUnitText(out, 0x1203), L"g");
    // The default text need not be a record name: the record looked up for this code above is
    // called "deg", yet the default reads "deg7".
    EXPECT_EQ(UnitServices::GetDefaultUnitText(out, 0xd0a07), L"deg7");
    EXPECT_EQ(UnitServices::GetDefaultUnitText(out, 0x30), L"");
    EXPECT_EQ(UnitServices::GetDefaultUnitTextByQuantity(out, MakeFid(17, 99)), L"C");
    EXPECT_EQ(UnitServices::GetDefaultUnitTextByQuantity(out, MakeFid(13, 12, 9)), L"kW");
    EXPECT_EQ(UnitServices::GetDefaultUnitTextByQuantity(out, 0x1c), L"");

    std::list<std::wstring> names = {L"stale"};
    UnitServices::ListUnitNames(0x22, names);
    // The alias "USg/hmi" is left out, so a list made from this has no two entries for one unit.
    // The map below can keep it, with the alias as key and its target as value; passing true drops
    // it, leaving three of four entries.
    EXPECT_EQ(names, (std::list<std::wstring>{L"l/hkm", L"g/hmi", L"UKg/hmi"}));
    UnitServices::ListUnitNames(0x30, names);
    EXPECT_TRUE(names.empty());

    std::map<std::wstring, std::wstring> map = {{L"stale", L"stale"}};
    UnitServices::MapUnitNames(0x22, map, false);
    EXPECT_EQ(map, (std::map<std::wstring, std::wstring>{
                       {L"l/hkm", L"l/hkm"}, {L"g/hmi", L"g/hmi"}, {L"USg/hmi", L"g/hmi"}, {L"UKg/hmi", L"UKg/hmi"}}));
    UnitServices::MapUnitNames(0x22, map, true);
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.count(L"USg/hmi"), 0u);

    // The offset of -1 belongs to quantity 3 with object 36 and does not depend on the position,
    // as the next line shows. The neighbouring codes 0x1103 and 0x1204 get 0.
    EXPECT_EQ(UnitServices::GetDefaultOffset(0x1203), -1.0f);
    EXPECT_EQ(UnitServices::GetDefaultOffset(MakeFid(3, 36, 21)), -1.0f);
    EXPECT_EQ(UnitServices::GetDefaultOffset(0x1103), 0.0f);
    EXPECT_EQ(UnitServices::GetDefaultOffset(0x1204), 0.0f);
}

TEST(UnitServices, FindUnitRecordAndConversions)
{
    EXPECT_EQ(NameOf(*UnitServices::FindUnitRecord(0xc9e, L"AFR")), "A/F");
    EXPECT_EQ(NameOf(*UnitServices::FindUnitRecord(0xc9e, L"xyz")), "AFR");
    EXPECT_EQ(UnitServices::FindUnitRecord(0x30, L"km"), GetEmptyUnitRecord());

    SUnitRecord conv;
    UnitServices::GetUnitConversion(conv, 0x11, L"C", L"F");
    EXPECT_EQ(conv.scale, 1.8f);
    EXPECT_EQ(conv.offset, 32.0f);
    UnitServices::GetUnitConversion(conv, 0x1091, L"F", L"C");
    EXPECT_EQ(conv.scale, 1.0f / 1.8f);
    // Written as one float expression because the comparison is exact, and another order of
    // operations could differ in the last bit. The offset is about -17.78, so 212 F gives 117.78 -
    // 17.78 = 100 C.
    EXPECT_EQ(conv.offset, 0.0f - 32.0f * 1.0f / 1.8f);
    EXPECT_EQ(conv.defaultDecimals, 0);
    EXPECT_EQ(conv.aliasIndex, 0);
    EXPECT_EQ(NameOf(conv), "");

    // A value v shown in "from" is v x scale + offset in "to".
    UnitServices::GetUnitConversion(conv, 0x23, L"mpgUS", L"km/l");
    EXPECT_FLOAT_EQ(conv.scale, 1.0f / 2.35215f);
    UnitServices::GetUnitConversion(conv, 0xd, L"kW", L"HP");
    EXPECT_FLOAT_EQ(conv.scale, 1.34102f); // 745.7 W
    UnitServices::GetUnitConversion(conv, 0xd, L"kW", L"CV");
    EXPECT_FLOAT_EQ(conv.scale, 1.35962f); // 735.5 W

    struct Zero
    {
        FID code;
        const wchar_t* from;
        const wchar_t* to;
    };
    // Equal units, an unlisted unit on either side and a code without a row all give scale 0 and
    // offset 0. Applying such a result would turn any value into 0, so a caller has to test the
    // scale first.
    const Zero zeros[] = {{0x11, L"C", L"C"}, {0x11, L"C", L"K"}, {0x11, L"K", L"F"}, {0x30, L"C", L"F"}};
    for (const Zero& z : zeros)
    {
        // Set to 5 before each call so that a result left over from the previous case cannot pass.
        conv.scale = 5;
        conv.offset = 5;
        UnitServices::GetUnitConversion(conv, z.code, z.from, z.to);
        EXPECT_EQ(conv.scale, 0.0f);
        EXPECT_EQ(conv.offset, 0.0f);
    }
}

// Flattens one quantity into code and name pairs, in their stored order, for comparison with a
// literal list. A quantity missing from the map gives an empty list; one that is present must also
// carry its own key as phi.
std::vector<std::pair<int, std::wstring>> Channels(const std::map<int, SQuantityChannels>& out, int phi)
{
    std::vector<std::pair<int, std::wstring>> list;
    auto it = out.find(phi);
    if (it == out.end())
        return list;
    EXPECT_EQ(it->second.phi, phi);
    for (const SFidName& c : it->second.channels)
        list.emplace_back(c.fid, c.name);
    return list;
}

TEST(UnitServices, ListQuantityChannelsAppliesTheRowKinds)
{
    using List = std::vector<std::pair<int, std::wstring>>;
    std::map<int, SQuantityChannels> out;
    // A leftover quantity that the next call has to remove, which the size of 1 then proves.
    out[99].phi = 99;

    UnitServices::ListQuantityChannels(out, {0x10}, nullptr);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(Channels(out, 16), (List{{0x68010, L"Vehicle Spd"}, {0x70010, L"Wheel Spd"}}));

    // With an exact set, the codes in it decide what is listed: "GPS Speed" appears, which the
    // plain request left out, and "Vehicle Spd" goes. The order is not by code, as 0xa8010 comes
    // ahead of 0x70010.
    const std::set<FID> exact = {0x70010, 0xa8010};
    UnitServices::ListQuantityChannels(out, {0x10}, &exact);
    EXPECT_EQ(Channels(out, 16), (List{{0xa8010, L"GPS Speed"}, {0x70010, L"Wheel Spd"}}));

    const std::set<FID> none;
    UnitServices::ListQuantityChannels(out, {0xb}, &none); // an empty exact set is no set
    EXPECT_EQ(Channels(out, 11), (List{{0x90b, L"Lambda Diagn"}, {0xb, L"Number"}}));

    UnitServices::ListQuantityChannels(out, {0x98b}, nullptr);
    // 0x98b and 0xb898b belong to quantity 11 like 0xb, but they are missing from the answer for
    // 0xb and have to be asked for by their own codes.
    EXPECT_EQ(Channels(out, 11), (List{{0x98b, L"Num Lap"}}));
    UnitServices::ListQuantityChannels(out, {0xb898b}, nullptr);
    EXPECT_EQ(Channels(out, 11), (List{{0xb898b, L"ECU Lap Number"}}));

    // An empty request means every quantity, not none.
    UnitServices::ListQuantityChannels(out, {}, nullptr);
    EXPECT_EQ(out.size(), 46u);
    size_t total = 0;
    for (const auto& [phi, q] : out)
        total += q.channels.size();
    EXPECT_EQ(total, 194u); // 183 rows without variants and 11 variants
    EXPECT_EQ(Channels(out, 45), (List{{0x2d, L"Surface"}}));
}

TEST(UnitServices, PositionChoicesOfTheVariantAtTheCodesPosition)
{
    std::map<int, std::wstring> sides = {{1, L"stale"}};
    std::map<int, std::wstring> others = {{1, L"stale"}};
    int first = 7;
    int second = 7;
    UnitServices::GetPositionChoices(0x70010, sides, others, &first, &second);
    // The keys are side bits that add up: front 0x4000000 or rear 0x2000000, plus left 0x1000000
    // or right 0x800000. Front Left is therefore 0x5000000 and Rear Right 0x2800000.
    EXPECT_EQ(sides, (std::map<int, std::wstring>{{0x4000000, L"Front"},
                                                  {0x5000000, L"Front Left"},
                                                  {0x4800000, L"Front Right"},
                                                  {0x3000000, L"Rear Left"},
                                                  {0x2800000, L"Rear Right"},
                                                  {0x2000000, L"Rear"}}));
    EXPECT_TRUE(others.empty());
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -1);

    UnitServices::GetPositionChoices(MakeFid(12, 83, 13), sides, others, &first, &second);
    // The size is checked before the lookups by key, because operator[] adds a missing key and
    // would change the count.
    EXPECT_EQ(sides.size(), 8u);
    EXPECT_EQ(sides[0x800000], L"Right");
    EXPECT_EQ(sides[0x1000000], L"Left");

    // None of these codes offers a choice, even 0x68010, which has the same quantity as 0x70010
    // but another position. The maps must come back empty and both numbers as -1.
    for (FID code : {FID{0x68010}, FID{0x11}, FID{0x68011}, FID{0x1091}, FID{0x30}})
    {
        first = second = 7;
        UnitServices::GetPositionChoices(code, sides, others, &first, &second);
        EXPECT_TRUE(sides.empty()) << std::hex << code;
        EXPECT_EQ(first, -1);
        EXPECT_EQ(second, -1);
    }
    // Both number outputs are optional and may be null.
    UnitServices::GetPositionChoices(0x70010, sides, others, nullptr, nullptr);
    EXPECT_EQ(sides.size(), 6u);
}

TEST(UnitServices, ListAllUnitsGivesEveryRecordOfEveryRow)
{
    std::vector<SQuantityUnitName> all = {{5, L"stale"}};
    UnitServices::ListAllUnits(all);
    // Asserted because front and back may not be called on an empty vector.
    ASSERT_EQ(all.size(), 371u);
    EXPECT_EQ(all.front().phi, 1);
    EXPECT_EQ(all.front().name, L"%");
    EXPECT_EQ(all.back().phi, 47);
    EXPECT_EQ(all.back().name, L"lb*s/in");
    size_t aliases = 0;
    // Aliases are listed under their own name here, unlike in ListUnitNames, and a unit found in
    // two rows is listed twice.
    for (const SQuantityUnitName& u : all)
        aliases += (u.name == L"USgal/h") ? 1 : 0;
    EXPECT_EQ(aliases, 2u); // the fuel-flow row and the generic volume-flow row
}

} // namespace
