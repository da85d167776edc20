#include "kel-lib-util-func/src/geometry/geometry-utilities/grid-layout.h"

#include "kel-lib-funzioni/src/sample-decoders-internal.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
int32_t CeilCount(double v) { return sample_internal::SaturateToInt32(std::ceil(v)); }

SGridLayout Fill(SGridLayout& out, int32_t rows, int32_t columns)
{
    out.rows = rows;
    out.columns = columns;
    out.reserved = 0;
    return out;
}
} // namespace

SGridLayout ComputeGridLayout(SGridLayout& out, uint64_t n)
{
    const double count = static_cast<double>(n);
    int32_t rows = CeilCount(std::sqrt(count));
    if (rows == 0)
        rows = 1;
    return Fill(out, rows, CeilCount(count / rows));
}

SGridLayout ComputeGridLayoutForArea(SGridLayout& out, uint64_t n, double width, double height)
{
    ComputeGridLayout(out, n);
    if (width > height && out.rows > out.columns)
        std::swap(out.rows, out.columns);
    return out;
}

namespace
{
struct SCell
{
    double area;
    bool heightLimited; // the slot's height, not its width, bounds the cell
};

SCell CellOf(uint64_t k, double count, double width, double height, double ratio)
{
    const double slotWidth = width / static_cast<double>(k);
    const double slotHeight = height / std::ceil(count / static_cast<double>(k));
    const double h = slotWidth / ratio;
    if (h > slotHeight)
        return {slotHeight * (slotHeight * ratio), true};
    return {h * slotWidth, false};
}

// Column counts tried one by one up to this many items; beyond, the best is found by bisection.
constexpr uint64_t kWalkLimit = uint64_t{1} << 20;

// The smallest column count of the best cell (strictly larger cells win), 0 when none has an
// area. While the slot's height bounds the cell the area grows with k (as the row count falls),
// afterwards it shrinks: the best lies at the first width-bounded k or at the first k of the
// row count just before it.
uint64_t BestColumns(uint64_t n, double width, double height, double ratio)
{
    const double count = static_cast<double>(n);
    uint64_t best = 0;
    double bestArea = 0;
    const auto consider = [&](uint64_t k) {
        const double area = CellOf(k, count, width, height, ratio).area;
        if (area > bestArea)
        {
            bestArea = area;
            best = k;
        }
    };
    if (n <= kWalkLimit)
    {
        for (uint64_t k = 1; k <= n; ++k)
        {
            // A cell as wide as its slot is the largest this or any later count can give.
            const double slotWidth = width / static_cast<double>(k);
            if (slotWidth / ratio * slotWidth < bestArea)
                break;
            consider(k);
        }
        return best;
    }
    uint64_t lo = 1, hi = n; // the first width-bounded k, when there is one, lies in [lo, hi]
    while (lo < hi)
    {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (CellOf(mid, count, width, height, ratio).heightLimited)
            lo = mid + 1;
        else
            hi = mid;
    }
    const bool widthBounded = !CellOf(lo, count, width, height, ratio).heightLimited;
    const uint64_t lastHeightBounded = widthBounded ? lo - 1 : n;
    if (lastHeightBounded >= 1)
    {
        const double rows = std::ceil(count / static_cast<double>(lastHeightBounded));
        consider(std::clamp<uint64_t>(static_cast<uint64_t>(std::ceil(count / rows)), 1, lastHeightBounded));
    }
    if (widthBounded)
        consider(lo);
    return best;
}
} // namespace

SGridLayout ComputeBestGridLayout(SGridLayout& out, uint64_t n, double width, double height, double ratio)
{
    const auto positive = [](double v) { return v > 0 && std::isfinite(v); };
    const uint64_t best =
        positive(width) && positive(height) && positive(ratio) ? BestColumns(n, width, height, ratio) : 0;
    const double columns = best == 0 ? 1.0 : static_cast<double>(best);
    return Fill(out, CeilCount(static_cast<double>(n) / columns), CeilCount(columns));
}
