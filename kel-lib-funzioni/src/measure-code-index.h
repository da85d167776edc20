#pragma once
// Compile-time search index over the rows of a constant table keyed by measure code. The rows
// stay in their given order (the lookups answer "the first row" or "the last row" in that
// order); the index lists (masked code, row) pairs sorted by code and then by row, so the first
// and the last row with a given masked code are found by binary search.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "kel-lib-funzioni/src/measure-code.h"

// PHI, PHI|OBJ and PHI|OBJ|POS parts of a code.
inline constexpr FID kFidMaskPhi = 0x7Fu;
inline constexpr FID kFidMaskPhiObj = 0x7FFFu;
inline constexpr FID kFidMaskPhiObjPos = 0xFFFFFu;
inline constexpr FID kFidMaskAll = 0xFFFFFFFFu;

template <size_t N>
class FidRowIndex
{
public:
    // `codeOf(i)` is the code of row i; rows for which `keep(i)` is false are left out.
    template <class CodeOf, class Keep>
    constexpr FidRowIndex(FID mask, CodeOf codeOf, Keep keep) : mask_(mask)
    {
        for (size_t i = 0; i < N; ++i)
        {
            if (keep(i))
                entries_[size_++] = {codeOf(i) & mask, static_cast<uint32_t>(i)};
        }
        std::sort(entries_.begin(), entries_.begin() + size_);
    }
    template <class CodeOf>
    constexpr FidRowIndex(FID mask, CodeOf codeOf) : FidRowIndex(mask, codeOf, [](size_t) { return true; })
    {
    }

    static constexpr int kNone = -1;

    // First row (in table order) whose masked code equals the masked key; kNone when none.
    constexpr int First(FID key) const
    {
        key &= mask_;
        const SFidRow* end = entries_.data() + size_;
        const SFidRow* it = std::lower_bound(entries_.data(), end, key, KeyBelow);
        return (it != end && it->key == key) ? static_cast<int>(it->row) : kNone;
    }
    // Last row (in table order) whose masked code equals the masked key; kNone when none.
    constexpr int Last(FID key) const
    {
        key &= mask_;
        const SFidRow* begin = entries_.data();
        const SFidRow* it = std::upper_bound(begin, begin + size_, key, KeyAbove);
        return (it != begin && (it - 1)->key == key) ? static_cast<int>((it - 1)->row) : kNone;
    }
    constexpr size_t size() const { return size_; }

private:
    struct SFidRow
    {
        FID key;
        uint32_t row;
        constexpr bool operator<(const SFidRow& other) const
        {
            return key != other.key ? key < other.key : row < other.row;
        }
    };
    static constexpr bool KeyBelow(const SFidRow& entry, FID key) { return entry.key < key; }
    static constexpr bool KeyAbove(FID key, const SFidRow& entry) { return key < entry.key; }

    FID mask_;
    std::array<SFidRow, N> entries_{};
    size_t size_ = 0;
};
