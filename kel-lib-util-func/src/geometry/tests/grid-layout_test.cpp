/*
 * Runs three grid functions over tables of item counts: a near-square grid from the count alone,
 * that grid turned to suit an area, and the best grid for an area and a cell ratio. One loop per
 * table feeds each row in and compares rows and columns. The functions fill the layout passed in
 * and also return one, so the loops start from a layout of sevens to show that old values are
 * replaced.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/grid-layout.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
} // namespace

TEST(GeometryGrid, SquareishGrids)
{
    struct Case
    {
        uint64_t n;
        double width, height;
        int32_t rows, columns;         // ComputeGridLayout
        int32_t areaRows, areaColumns; // ComputeGridLayoutForArea
    };
    // The rows take up what the columns leave over: 10 items give 3 columns and ceil(10 / 3) = 4
    // rows. For an area wider than high the two counts change places; a square area keeps the
    // larger count in the rows.
    const Case cases[] = {
        {0, 100, 200, 1, 0, 1, 0},
        {0, 200, 100, 1, 0, 0, 1}, // a wide area: the larger count across
        {1, 200, 100, 1, 1, 1, 1},
        {5, 200, 100, 3, 2, 2, 3},
        {5, 100, 100, 3, 2, 3, 2},
        {5, 100, 200, 3, 2, 3, 2},
        {9, 200, 100, 3, 3, 3, 3},
        {10, 200, 100, 4, 3, 3, 4},
        // Counts beyond the int32 range saturate.
        {std::numeric_limits<uint64_t>::max(), 200, 100, kMax, kMax, kMax, kMax},
    };
    for (const Case& c : cases)
    {
        SGridLayout out{7, 7, 7};
        const SGridLayout r = ComputeGridLayout(out, c.n);
        EXPECT_EQ(r.rows, c.rows) << c.n;
        EXPECT_EQ(r.columns, c.columns) << c.n;
        EXPECT_EQ(out.reserved, 0);
        const SGridLayout a = ComputeGridLayoutForArea(out, c.n, c.width, c.height);
        EXPECT_EQ(a.rows, c.areaRows) << c.n << " " << c.width << "x" << c.height;
        EXPECT_EQ(a.columns, c.areaColumns) << c.n << " " << c.width << "x" << c.height;
        // The layout filled in must agree with the one returned.
        EXPECT_EQ(out.rows, a.rows);
    }
}

TEST(GeometryGrid, BestGridForAnAreaAndACellRatio)
{
    struct Case
    {
        uint64_t n;
        double width, height, ratio;
        int32_t rows, columns;
    };
    // A zero, negative or infinite side or a NaN ratio puts the items in a single column. For four
    // cells of ratio 2 in 200 x 200, one column gives 200 x 50 and two give 100 x 100; both hold a
    // 100 x 50 item, and one column is expected. 1048577 is 1024 * 1024 + 1, so the extra item
    // needs a 1025th row.
    const Case cases[] = {
        {0, 400, 100, 1, 0, 1},
        {4, 400, 100, 1, 1, 4}, // cells of 100 x 100
        {4, 100, 400, 1, 4, 1},
        {4, 200, 200, 1, 2, 2},
        {4, 200, 200, 2, 4, 1},   // wide cells stack
        {7, 300, 200, 1.5, 3, 3}, // cells of 100 x 66.7 in 3 x 3 beat 2 columns of 4 rows
        {5, 0, 100, 1, 5, 1},
        {5, 100, 0, 1, 5, 1},
        {5, -100, 100, 1, 5, 1},
        {5, kInf, 100, 1, 5, 1},
        {5, 100, 100, kNaN, 5, 1},
        {1000000, 1000, 1000, 1, 1000, 1000},
        // Above a million items the best count is bisected; these agree with the item-by-item walk.
        {1048577, 1e6, 1e6, 1, 1025, 1024},
        {1048577, 3e5, 1e6, 1.7, 2439, 430},
        {2000000, 1920, 1080, 1.333, 1225, 1633},
        // A huge count comes back at once, saturated.
        {std::numeric_limits<uint64_t>::max(), 1e6, 1e6, 1, kMax, kMax},
    };
    for (const Case& c : cases)
    {
        SGridLayout out{7, 7, 7};
        const SGridLayout r = ComputeBestGridLayout(out, c.n, c.width, c.height, c.ratio);
        EXPECT_EQ(r.rows, c.rows) << c.n << " " << c.width << "x" << c.height << " r " << c.ratio;
        EXPECT_EQ(r.columns, c.columns) << c.n << " " << c.width << "x" << c.height << " r " << c.ratio;
        EXPECT_EQ(out.reserved, 0);
    }
}
