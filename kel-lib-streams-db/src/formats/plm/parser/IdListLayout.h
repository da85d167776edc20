#pragma once
#include <cstdint>
#include <map>
#include <vector>

// A record of a list that is laid out by id: what the layout needs of it is its size.
struct SIdListRecord
{
    uint32_t size = 0;
};
// One record per id listed in a buffer of 16-bit words (null for an id the map lacks), and the
// sum of the sizes of those found. A refused buffer leaves the layout empty.
class IdListLayout
{
public:
    using Records = std::map<uint16_t, SIdListRecord>;
    // Count in word 2, ids from word 3; the length in bytes must be 2 x count + 6.
    bool Build(const uint16_t* words, uint32_t lengthBytes, const Records& records);
    // Count in word 1, ids from word 2; the length in bytes must be 2 x count + 4.
    bool BuildCompact(const uint16_t* words, uint32_t lengthBytes, const Records& records);
    const std::vector<const SIdListRecord*>& Layout() const { return layout_; }
    uint64_t TotalSize() const { return total_; }

private:
    bool BuildFrom(const uint16_t* words, uint32_t lengthBytes, uint32_t countWord, const Records& records);
    std::vector<const SIdListRecord*> layout_;
    uint64_t total_ = 0;
};
