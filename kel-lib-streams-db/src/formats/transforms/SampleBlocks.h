#pragma once
// Per-sample loops that the compiler vectorises at its default optimisation level: the work runs
// over blocks of a fixed width, whose trip count it knows, then over the few samples left. Every
// element still gets the same operations in the same order, so the results are those of a plain
// loop. The operation should capture by value: a capture by reference may alias the samples and
// keep the block scalar.
#include <cstddef>

inline constexpr size_t kSampleBlock = 8;

template <class Op>
inline void ForEachSampleInBlocks(size_t count, Op op)
{
    size_t i = 0;
    for (; i + kSampleBlock <= count; i += kSampleBlock)
        for (size_t j = 0; j < kSampleBlock; ++j)
            op(i + j);
    for (; i < count; ++i)
        op(i);
}
