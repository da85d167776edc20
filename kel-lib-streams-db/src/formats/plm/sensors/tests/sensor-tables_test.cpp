/*
 * Pins the size, the key order and the make-up of the sensor tables, so an added, lost or
 * misplaced row shows up as a failing count or order check. The order checks share one helper that
 * takes the key as a function. A change that adds or removes rows has to update the expected
 * numbers here as well.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/DBSensori.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmRates.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
// Searches for a neighbouring pair whose left key is not below the right one. Equal keys count as
// such a pair, so duplicates fail too; a table of no rows or one row passes.
template <class Rows, class Key>
bool StrictlySorted(const Rows& rows, Key key)
{
    return std::adjacent_find(rows.begin(), rows.end(),
                              [&](const auto& a, const auto& b) { return !(key(a) < key(b)); }) == rows.end();
}
} // namespace

TEST(SensorTables, CountsAndOrder)
{
    EXPECT_EQ(kUnitSymbolRows.size(), 64u);
    EXPECT_EQ(kUnitChoiceRows.size(), 152u);
    EXPECT_EQ(kUnitConversionRows.size(), 214u);
    EXPECT_EQ(kSensorDefinitionRows.size(), 277u);
    EXPECT_EQ(kLinearisationRows.size(), 4u);
    EXPECT_EQ(SensorClassTable.size(), 51u);
    EXPECT_EQ(kFixedPointTables.size(), 10u);
    EXPECT_EQ(KnownFormulaCount(), 64u);
    EXPECT_EQ(kPlmRateCodeTable.size(), 15u);
    EXPECT_EQ(kPlmRatesByFrequency.size(), 13u);
    // Lookups are binary searches: every keyed table is sorted with unique keys.
    EXPECT_TRUE(StrictlySorted(kUnitSymbolRows, [](const auto& r) { return r.code; }));
    EXPECT_TRUE(StrictlySorted(kUnitChoiceRows, [](const auto& r) { return r.code; }));
    EXPECT_TRUE(StrictlySorted(kUnitConversionRows, [](const auto& r) { return r.key; }));
    EXPECT_TRUE(StrictlySorted(kSensorDefinitionRows, [](const auto& r) { return r.id; }));
    EXPECT_TRUE(StrictlySorted(kLinearisationRows, [](const auto& r) { return r.key; }));
    for (const SLinearisationRow& row : kLinearisationRows)
    {
        // Starts at 1 because each of the 16 points is compared with the one before it; two equal
        // x values fail.
        for (size_t i = 1; i < 16; ++i)
        {
            EXPECT_LT(row.table.Point(i - 1).x, row.table.Point(i).x) << "table " << int(row.key) << " point " << i;
        }
    }
}

TEST(SensorTables, DefinitionKinds)
{
    size_t linear = 0, polynomial = 0, others = 0;
    for (const SSensorDefinition& d : kSensorDefinitionRows)
    {
        // The parameters are looked at for kind 1 alone. The three groups are disjoint and cover
        // every row: 200 + 34 + 43 = 277, the row count expected above.
        if (d.conversionKind != 1)
        {
            ++others;
        }
        else if (d.params[0] == 0 && d.params[1] == 0 && d.params[2] == 0)
        {
            ++linear;
        }
        else
        {
            ++polynomial;
        }
    }
    EXPECT_EQ(linear, 200u);
    EXPECT_EQ(polynomial, 34u);
    EXPECT_EQ(others, 43u);
}
