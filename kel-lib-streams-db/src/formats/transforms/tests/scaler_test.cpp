/*
 * Checks three scalers through a shared base pointer, comparing value and name for each table row.
 * The comparison is exact, so an expected value has to be worked out in float, in the same order
 * as the scaler does it.
 */
#include "kel-lib-streams-db/src/formats/transforms/Scaler.h"

#include <gtest/gtest.h>
#include <memory>

TEST(ScalerTest, ScalesInFloatAgainstTheReference)
{
    struct Case
    {
        std::shared_ptr<CScaler> scaler;
        float x;
        float expected;
        const char* name;
    };
    // For the difference scaler 1010 is the neutral reference; 1000 shifts by 1000 - 1010 = -10,
    // so 12.5 becomes 2.5.
    const Case cases[] = {
        {std::make_shared<CScalerDifference>(1010.0f), 12.5f, 12.5f, "subtract"},
        {std::make_shared<CScalerDifference>(1000.0f), 12.5f, 2.5f, "subtract"},
        {std::make_shared<CScalerPercent1>(1010.0f), 12.5f, 12.5f, "percent"},
        // The quotient is taken first, in float: 3 / 1010 rounds before it meets x.
        {std::make_shared<CScalerPercent1>(3.0f), 1010.0f, 3.0f / 1010.0f * 1010.0f, "percent"},
        {std::make_shared<CScalerPercent2>(1.0f), 12.5f, 12.5f, "percent 2"},
        {std::make_shared<CScalerPercent2>(0.5f), 12.5f, 6.25f, "percent 2"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.scaler->Scale(c.x), c.expected) << c.name;
        EXPECT_EQ(c.scaler->GetName(), c.name);
    }
}
