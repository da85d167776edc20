/*
 * Checks the table of known quantities and the lookups over it: exact by code or name, graded by
 * how much of the code fits, and by separate PHI, OBJ and POS numbers. Two plain reference walks
 * restate the graded and the by-parts rules, and the lookups are compared with them over codes
 * derived from the table rows. The order of the rows is part of the contract, because the graded
 * search takes the first fitting row while the by-parts search falls back to the last one. The
 * table is shared and read without being changed.
 */
#include "kel-lib-funzioni/src/quantity-table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{

// The graded search as plain walks, one per grade.
std::pair<size_t, std::wstring> WalkGrades(FID code, std::span<const SQuantityEntry> table)
{
    // Gives the index of the first row that satisfies the predicate, or the table size, so the
    // callers can test for "none" with one comparison.
    auto first = [&](auto pred) {
        for (size_t i = 0; i < table.size(); ++i)
        {
            if (pred(table[i].fid))
                return i;
        }
        return table.size();
    };
    // The grades run from strict to loose, and a later one is tried only when the earlier found
    // nothing in the whole table. An exact row near the end therefore beats a looser row near the
    // start.
    size_t i = first([&](FID f) { return f == code; });
    if (i < table.size())
        return {i, L""};
    // Same quantity, object and position with other details: a wheel speed code with LEFTRIGHT 3
    // and FRONTREAR 3 lands on "Wheel Speed LF", the first such row.
    i = first(
        [&](FID f) { return FidPhi(f) == FidPhi(code) && FidObj(f) == FidObj(code) && FidPos(f) == FidPos(code); });
    if (i < table.size())
        return {i, L"MINOR WARN: DETAILS NOK"};
    // Here the row must have POS 0, so a row for some other position is not accepted.
    i = first([&](FID f) { return FidPhi(f) == FidPhi(code) && FidObj(f) == FidObj(code) && FidPos(f) == 0; });
    if (i < table.size())
        return {i, L"MAJOR WARN: POS AND/OR DETAILS NOK"};
    // The last resort is the row that holds nothing but the PHI. PHI 31 reaches it without an
    // error text, so a code with OBJ 99 still answers "Engaged Gear" with an empty status.
    i = first([&](FID f) { return FidPhi(f) == FidPhi(code) && FidObj(f) == 0 && FidPos(f) == 0; });
    if (i < table.size())
    {
        return {i, FidPhi(code) == 31 ? L"" : L"ERROR: OBJ AND/OR POS AND/OR DETAILS NOK"};
    }
    // The index one past the last row stands for "no match", in line with the entry pointer of the
    // real search, which then points at the table's end.
    return {table.size(), L"CRITICAL: NO MATCH"};
}

// The one walk of the kind-0-and-1 view: the first exact row, else the last row with the PHI and
// OBJ, else the last row with the PHI.
const SQuantityEntry* WalkParts(int phi, int obj, int pos)
{
    const SQuantityEntry* object = nullptr;
    const SQuantityEntry* quantity = nullptr;
    for (const SQuantityEntry& row : GetQuantitiesWithoutKind2())
    {
        // Compared as whole ints, so an argument beyond the field's width fits no row instead of
        // being cut down to a valid value.
        if (static_cast<int>(FidPhi(row.fid)) != phi)
            continue;
        if (static_cast<int>(FidObj(row.fid)) == obj)
        {
            if (static_cast<int>(FidPos(row.fid)) == pos)
                return &row;
            // Overwritten by later rows, so the last one stays. PHI 17, OBJ 1, POS 3 gives "Tire
            // Air Temperature" here, while the graded search gives "Air Temperature" for the same
            // parts.
            object = &row;
        }
        quantity = &row;
    }
    // Null means that no row has this PHI. A row that also fits the OBJ is preferred to one that
    // fits just the PHI.
    return object != nullptr ? object : quantity;
}

// Builds codes that reach the different grades: six from each row and five fixed ones. With 449
// rows that makes 2699 codes.
std::vector<FID> ProbeCodes()
{
    // PHI 0 and 28 have no rows, 48 and 127 lie past the last quantity, and the last value has all
    // its bits set.
    std::vector<FID> codes = {0, 28, 48, 127, 0xFFFFFFFF};
    for (const SQuantityEntry& row : GetQuantityTable())
    {
        const FID f = row.fid;
        codes.push_back(f);
        // Flips the low INOUT bit, so the code differs from its row in the details alone.
        codes.push_back(f ^ (1u << 20));               // other details
        codes.push_back(f & 0x7FFFu);                  // POS dropped
        codes.push_back((f & ~0xF8000u) | (3u << 15)); // another POS
        codes.push_back((f & ~0x7F80u) | (99u << 7));  // unknown OBJ
        // POS 31 lies past the position table, which ends at 26, and the details are cleared, so
        // no exact row can exist.
        codes.push_back(FidPhi(f) | (FidObj(f) << 7) | (31u << 15));
    }
    return codes;
}

size_t CountIf(std::span<const SQuantityEntry> rows, bool (*pred)(const SQuantityEntry&))
{
    size_t n = 0;
    for (const SQuantityEntry& row : rows)
        n += pred(row) ? 1 : 0;
    return n;
}

TEST(QuantityTable, RowsAreThoseOfTheTable)
{
    const auto table = GetQuantityTable();
    // An assertion that stops the test here, because the checks below call front() and back(),
    // which need a table that is not empty.
    ASSERT_EQ(table.size(), 449u);
    EXPECT_EQ(table.front().fid, 692483u);
    EXPECT_EQ(table.front().displayName, L"GPS Inline Acceleration");
    EXPECT_EQ(table.front().quantityClass, L"Acceleration");
    EXPECT_EQ(table.front().kind, 2);
    EXPECT_TRUE(table.front().flag);
    EXPECT_EQ(table.back().fid, 24u);
    EXPECT_EQ(table.back().displayName, L"Volume Flow");
    EXPECT_EQ(table.back().quantityClass, L"Volume Flow");

    // Rows of kind 2 and kind 1 are counted because the two filtered views leave them out: 449 -
    // 113 = 336 and 449 - 57 = 392, the sizes checked for the views.
    EXPECT_EQ(CountIf(table, [](const SQuantityEntry& r) { return r.kind == 2; }), 113u);
    EXPECT_EQ(CountIf(table, [](const SQuantityEntry& r) { return r.kind == 1; }), 57u);
    EXPECT_EQ(CountIf(table, [](const SQuantityEntry& r) { return r.flag; }), 64u);
    EXPECT_EQ(CountIf(table, [](const SQuantityEntry& r) { return !r.groupName.empty(); }), 139u);
    EXPECT_EQ(CountIf(table, [](const SQuantityEntry& r) { return !r.defaultUnit.empty(); }), 4u);

    struct Case
    {
        const wchar_t* name;
        FID fid;
        const wchar_t* quantityClass;
        const wchar_t* group;
        int kind;
        bool flag;
        const wchar_t* unit;
    };
    const Case cases[] = {
        {L"Gear Tip Up", 270534155, L"Number", L"Gear Tip", 0, false, L""},
        {L"Gear Tip Down", 135267851, L"Number", L"Gear Tip", 0, false, L""},
        {L"Camera Altitude", 753927, L"Coordinate", L"", 1, true, L""},
        {L"ECU Latitude", 854535, L"Coordinate", L"", 1, false, L"deg"},
        {L"Numeric Status", 5515, L"Number", L"", 0, false, L""},
        {L"Numeric Status RR", 41948555, L"Number", L"Numeric Status", 2, false, L""},
        {L"Suspension Velocity", 10644, L"Speed (Velocity)", L"Suspension Velocity", 0, false, L""},
        {L"Suspension Velocity Rear", 33991060, L"Speed (Velocity)", L"Suspension", 2, false, L""},
        {L"Tire Surface Temperature LF Center", 87501585, L"Temperature", L"Tire Surface", 2, false, L""},
        {L"Wheel Brake Pressure", 459278, L"Pressure", L"Wheel Brake", 0, false, L""},
        {L"Brake Temperature Front", 67109393, L"Temperature", L"Brake", 2, false, L""},
        {L"Formatted Time (hhh:mm:ss.cs)", 11410, L"Time", L"", 1, true, L""},
        {L"Signed Formatted Time (+/- hhh:mm:ss.cs)", 11538, L"Time", L"", 1, true, L""},
        {L"Diff vs Best Lap", 9234, L"Time", L"", 0, false, L"sec"},
        {L"Kel GPS Position Accuracy", 694668, L"Position", L"", 0, true, L"m"},
        {L"GPS Speed", 688144, L"Speed", L"", 0, true, L""},
        {L"Satellite Number", 5131, L"Number", L"", 2, false, L""},
        {L"Exhaust Lambda", 262174, L"Lambda", L"Exhaust Lambda", 1, true, L""},
        {L"Voltage UD", 655381, L"Voltage", L"", 1, false, L""},
        {L"Pckg", 26, L"Packet", L"", 1, false, L""},
        {L"Surface", 45, L"Surface", L"", 0, false, L""},
    };
    // Looks rows up by code and compares the other columns, so the samples do not depend on where
    // a row stands in the table.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::wstring(c.name));
        const SQuantityEntry& row = FindQuantityEntryByFid(c.fid);
        EXPECT_EQ(row.fid, c.fid);
        EXPECT_EQ(row.displayName, c.name);
        EXPECT_EQ(row.quantityClass, c.quantityClass);
        EXPECT_EQ(row.groupName, c.group);
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.flag, c.flag);
        EXPECT_EQ(row.defaultUnit, c.unit);
    }
}

TEST(QuantityTable, GroupsFollowTheQuantityEnumeratorsAndEndGenerically)
{
    const auto table = GetQuantityTable();
    std::vector<std::string> order;
    for (size_t i = 0; i < table.size(); ++i)
    {
        const uint32_t phi = FidPhi(table[i].fid);
        // A group is an unbroken run of rows with the same PHI, so its borders show by comparing a
        // row with its neighbours; the first and last rows of the table have just one.
        const bool lastOfGroup = i + 1 == table.size() || FidPhi(table[i + 1].fid) != phi;
        if (i == 0 || FidPhi(table[i - 1].fid) != phi)
        {
            // Uses phi as an index without a bound check, so a row whose PHI is 48 or more must
            // not enter the table.
            order.push_back(kFidPhiEnumerators[phi].name);
            EXPECT_NE(phi, 0u);
            EXPECT_NE(phi, 28u);
        }
        // The generic row closes its group and is the group's only row with OBJ and POS 0.
        const bool generic = FidObj(table[i].fid) == 0 && FidPos(table[i].fid) == 0;
        EXPECT_EQ(lastOfGroup, generic) << i;
        if (lastOfGroup)
        {
            // With OBJ, POS and the details all 0, the code of the closing row is the PHI number
            // itself.
            EXPECT_EQ(table[i].fid, phi) << i;
            // The view without kind 2 therefore still holds a closing row for each group, which
            // the by-parts search relies on as its last fallback.
            EXPECT_NE(table[i].kind, 2);
        }
        EXPECT_EQ(table[i].quantityClass, GetQuantityName(static_cast<int>(phi)));
    }
    // There are 48 quantities, and two of them, 0 and 28, have no rows.
    EXPECT_EQ(order.size(), 46u);
    // Groups are sorted by enumerator name and not by PHI number, which is why the table starts
    // with PHI 3 and ends with PHI 24.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(QuantityTable, ViewsKeepTableOrder)
{
    const auto table = GetQuantityTable();
    const auto without1 = GetQuantitiesWithoutKind1();
    const auto without2 = GetQuantitiesWithoutKind2();
    EXPECT_EQ(without1.size(), 392u);
    EXPECT_EQ(without2.size(), 336u);
    // One walk over the table with a cursor in each view. A row that was missing, doubled or out
    // of order in a view would put its cursor out of step.
    size_t a = 0;
    size_t b = 0;
    for (const SQuantityEntry& row : table)
    {
        if (row.kind != 1)
        {
            ASSERT_LT(a, without1.size());
            EXPECT_EQ(without1[a++].fid, row.fid);
        }
        if (row.kind != 2)
        {
            ASSERT_LT(b, without2.size());
            EXPECT_EQ(without2[b++].fid, row.fid);
        }
    }
    // Both cursors must end at the view's size, otherwise the view holds rows beyond those
    // expected.
    EXPECT_EQ(a, without1.size());
    EXPECT_EQ(b, without2.size());
    EXPECT_EQ(GetQuantityTable().data(), table.data()); // one table, not rebuilt
}

TEST(QuantityTable, GradedSearch)
{
    struct Case
    {
        FID code;
        const wchar_t* name; // null: the table's end
        const wchar_t* status;
    };
    // One code for each grade, then codes whose PHI has no rows at all.
    const Case cases[] = {
        {4355, L"Inline Acceleration", L""},
        {MakeFid(16, 0, 14, 0, 3, 3), L"Wheel Speed LF", L"MINOR WARN: DETAILS NOK"},
        {MakeFid(17, 1, 3), L"Air Temperature", L"MAJOR WARN: POS AND/OR DETAILS NOK"},
        {MakeFid(21, 99), L"Voltage", L"ERROR: OBJ AND/OR POS AND/OR DETAILS NOK"},
        {MakeFid(31, 99), L"Engaged Gear", L""},
        {0, nullptr, L"CRITICAL: NO MATCH"},
        {28, nullptr, L"CRITICAL: NO MATCH"},
        {48, nullptr, L"CRITICAL: NO MATCH"},
    };
    const auto table = GetQuantityTable();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        const SQuantityMatch match = FindQuantityEntry(c.code, table);
        EXPECT_EQ(match.statusText, c.status);
        const SQuantityNameAndStatus ns = GetQuantityNameAndStatus(c.code);
        EXPECT_EQ(ns.statusText, c.status);
        if (c.name == nullptr)
        {
            // The "not found" pointer is one past the last row, so it must be compared before it
            // is read.
            EXPECT_EQ(match.entry, table.data() + table.size());
            EXPECT_EQ(ns.displayName, L"");
            EXPECT_FALSE(GetQuantityFlag(c.code));
        }
        else
        {
            ASSERT_NE(match.entry, table.data() + table.size());
            EXPECT_EQ(match.entry->displayName, c.name);
            EXPECT_EQ(ns.displayName, c.name);
        }
    }
    EXPECT_TRUE(GetQuantityFlag(688144));                // "GPS Speed", kind 0
    EXPECT_TRUE(GetQuantityFlag(MakeFid(16, 0, 21, 1))); // graded onto "GPS Speed"
    // Graded onto "Distance Lap", whose flag is set.
    EXPECT_TRUE(GetQuantityFlag(MakeFid(8, 46, 5)));
    EXPECT_EQ(GetQuantityNameAndStatus(MakeFid(8, 46, 5)).statusText, L"MAJOR WARN: POS AND/OR DETAILS NOK");
    // The flag comes from the row the search lands on, even when the grade is an error, so a code
    // without a row of its own takes over that row's flag.
    EXPECT_FALSE(GetQuantityFlag(MakeFid(9, 62, 4))); // graded onto "Frequency"

    // Indexed tables and any other table answer as the grade walks do.
    const auto without1 = GetQuantitiesWithoutKind1();
    const auto without2 = GetQuantitiesWithoutKind2();
    // Dropping the first three rows shifts the positions, so an answer taken from the index of the
    // full view would point at the wrong row.
    const std::vector<SQuantityEntry> copy(without1.begin() + 3, without1.end());
    const std::span<const SQuantityEntry> tables[] = {table, without1, without2, copy};
    for (const auto& t : tables)
    {
        for (FID code : ProbeCodes())
        {
            const SQuantityMatch match = FindQuantityEntry(code, t);
            const auto expected = WalkGrades(code, t);
            // Compares addresses and not contents, so the result has to point into the table that
            // was passed in.
            ASSERT_EQ(match.entry, t.data() + expected.first) << std::hex << "code 0x" << code;
            ASSERT_EQ(match.statusText, expected.second) << std::hex << "code 0x" << code;
        }
    }
}

TEST(QuantityTable, KeysAndNamesByParts)
{
    // The key counts each field down: (128 - PHI) * 1000000 + (256 - OBJ) * 1000 + (32 - POS). PHI
    // 3 alone gives 125256032, and smaller field values give larger keys.
    EXPECT_EQ(GetQuantityKey(3), 125256032u);
    // PHI 3, OBJ 34 and POS 21 give 125, 222 and 11.
    EXPECT_EQ(GetQuantityKey(692483), 125222011u);
    EXPECT_EQ(GetQuantityKey(0), 128256032u);
    EXPECT_EQ(GetQuantityKey(0xFFFFFFFF), 1001001u);
    // The row with exactly this code is of kind 2 and so not in the searched view. The walk falls
    // back to PHI 3 with OBJ 34 and POS 0, which turns the last part of the key into 32.
    EXPECT_EQ(FindQuantityKey(692483), 125222032u); // "Inline Acceleration"
    EXPECT_EQ(FindQuantityKey(28), 0xFFFFFFFFu);
    EXPECT_EQ(FindQuantityKey(4355), GetQuantityKey(4355));

    EXPECT_EQ(FindQuantityNameByParts(16, 0, 14), L"Wheel Speed");
    EXPECT_EQ(FindQuantityNameByParts(17, 200, 0), L"Temperature");
    // No exact row: the last row of the view with PHI 17 and OBJ 1.
    EXPECT_EQ(FindQuantityNameByParts(17, 1, 3), L"Tire Air Temperature");
    EXPECT_EQ(FindQuantityNameByParts(17, 1, 1), L"Intake Air Temperature");
    EXPECT_EQ(FindQuantityNameByParts(17, 1 + 256, 0), L"Temperature"); // whole-int compare
    // Masked to five bits, 33 would become POS 1 and find "Intake Air Temperature".
    EXPECT_EQ(FindQuantityNameByParts(17, 1, 32 + 1), L"Tire Air Temperature");
    EXPECT_EQ(FindQuantityNameByParts(28, 0, 0), L"");
    EXPECT_EQ(FindQuantityNameByParts(-1, 0, 0), L"");

    for (FID code : ProbeCodes())
    {
        const SQuantityEntry* row =
            WalkParts(static_cast<int>(FidPhi(code)), static_cast<int>(FidObj(code)), static_cast<int>(FidPos(code)));
        ASSERT_EQ(FindQuantityKey(code), row ? GetQuantityKey(row->fid) : 0xFFFFFFFFu) << std::hex << "code 0x" << code;
        // Both lookups are held against the same reference row, so they cannot drift apart in
        // their fallback rules.
        ASSERT_EQ(FindQuantityNameByParts(static_cast<int>(FidPhi(code)), static_cast<int>(FidObj(code)),
                                          static_cast<int>(FidPos(code))),
                  row ? std::wstring(row->displayName) : std::wstring())
            << std::hex << "code 0x" << code;
    }
}

TEST(QuantityTable, LookupsByCodeAndName)
{
    EXPECT_EQ(FindQuantityEntryByFid(1).displayName, L"Percent");
    EXPECT_EQ(FindQuantityEntryByFid(2).displayName, L"Rate");
    const SQuantityEntry& none = FindQuantityEntryByFid(0x7FFFFF);
    EXPECT_EQ(none.fid, 0u);
    EXPECT_TRUE(none.displayName.empty());
    EXPECT_TRUE(none.quantityClass.empty());
    // Misses share one empty row, so the returned reference is valid in that case too. Its code 0
    // tells a miss from a hit, as no table row has PHI 0.
    EXPECT_EQ(&FindQuantityEntryByFid(0x12345), &none);

    EXPECT_EQ(FindFidByQuantityName(L"ECU Latitude"), 854535u);
    // Names compare exactly, with case and trailing blanks included.
    EXPECT_EQ(FindFidByQuantityName(L"ecu latitude"), 0u);
    EXPECT_EQ(FindFidByQuantityName(L"ECU Latitude "), 0u);
    EXPECT_EQ(FindFidByQuantityName(L""), 0u);
    for (const SQuantityEntry& row : GetQuantityTable())
    {
        // Passing for the whole table also shows that no two rows share a name or a code, since a
        // duplicate would return the other row.
        ASSERT_EQ(FindFidByQuantityName(row.displayName), row.fid);
        ASSERT_EQ(&FindQuantityEntryByFid(row.fid), &row);
    }
}

TEST(QuantityTable, DefaultUnitOfMeasure)
{
    // The row's own default comes first. The unit table is asked only where that default is empty,
    // and there the code has to fit exactly.
    EXPECT_EQ(GetDefaultUnitOfMeasure(854535), L"deg");
    EXPECT_EQ(GetDefaultUnitOfMeasure(694668), L"m");
    EXPECT_EQ(GetDefaultUnitOfMeasure(9234), L"sec");
    EXPECT_EQ(GetDefaultUnitOfMeasure(0x1091), L"C");     // unit-table row with exactly that code
    EXPECT_EQ(GetDefaultUnitOfMeasure(0xb8a07), L"deg7"); // row without a default, exact unit row
    EXPECT_EQ(GetDefaultUnitOfMeasure(0x3070010), L"");   // the unit table has no such row
    EXPECT_EQ(GetDefaultUnitOfMeasure(0), L"");
}

TEST(QuantityTable, MakeQuantityEntryTakesTheClassOfThePhi)
{
    constexpr SQuantityEntry entry = MakeQuantityEntry(0x1091, L"g", L"n", 1, true);
    // Taking the class from the PHI works at compile time, so the table can be built from constant
    // expressions.
    static_assert(entry.quantityClass == L"Temperature");
    EXPECT_EQ(entry.groupName, L"g");
    EXPECT_TRUE(entry.defaultUnit.empty());
    const SQuantityEntry withUnit = MakeQuantityEntryWithUnit(0x40, L"", L"x", 0, false, L"u");
    EXPECT_TRUE(withUnit.quantityClass.empty()); // PHI 64 has no text
    EXPECT_EQ(withUnit.defaultUnit, L"u");
}

} // namespace
