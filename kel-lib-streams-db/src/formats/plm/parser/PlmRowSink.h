#pragma once
#include <cstdint>

// Takes each row of an open as soon as it is loaded, in row order; the samples are valid during
// the call only. The call may run on a second thread while the next row loads, so it reads
// only its samples and the row's channel record, never the open's float rooms or the row's means.
class IPlmRowSink
{
public:
    virtual ~IPlmRowSink() = default;
    virtual void TakeRow(int row, const float* samples, uint32_t count) = 0;
    // A long row comes in pieces instead, in sample order: `first` is the index of the piece's
    // first sample, `total` the row's count. Never held whole by the open, so never gathered here.
    virtual void TakePiece(int row, uint32_t first, uint32_t total, const float* samples, uint32_t count) = 0;
};
