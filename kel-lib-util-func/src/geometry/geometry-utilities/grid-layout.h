#pragma once
// How many rows and columns a grid needs for n equal items. Counts saturate at the int32 limits.
#include <cstdint>

// A record of its own under the name the text helpers' grid layout also has: the namespace keeps
// the two apart in the one library, and a file that sees both must say which it means.
inline namespace geometry
{
struct SGridLayout
{
    int32_t rows = 0;
    int32_t columns = 0;
    int64_t reserved = 0; // always 0
};
} // namespace geometry

// rows = ceil(sqrt(n)) (at least 1), columns = ceil(n / rows).
SGridLayout ComputeGridLayout(SGridLayout& out, uint64_t n);
// The same, with rows and columns exchanged when a wide area would get more rows than columns.
SGridLayout ComputeGridLayoutForArea(SGridLayout& out, uint64_t n, double width, double height);
// The column count whose cells of aspect ratio (cell width / cell height) come out largest in the
// area (ties keep fewer columns); 1 column when no cell has an area, as with n = 0 or a width,
// height or ratio that is not a positive finite number.
SGridLayout ComputeBestGridLayout(SGridLayout& out, uint64_t n, double width, double height, double ratio);
