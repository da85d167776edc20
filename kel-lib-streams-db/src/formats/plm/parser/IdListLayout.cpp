/*
 * Turns a list of 16-bit ids into record pointers and a summed size. Both public builders pass
 * through one length-checked routine and differ in which word holds the count. The pointers lead
 * into the caller's map, so its entries must outlive the layout.
 */
#include "kel-lib-streams-db/src/formats/plm/parser/IdListLayout.h"

#include <new>

bool IdListLayout::Build(const uint16_t* words, uint32_t lengthBytes, const Records& records)
{
    return BuildFrom(words, lengthBytes, 2, records);
}

bool IdListLayout::BuildCompact(const uint16_t* words, uint32_t lengthBytes, const Records& records)
{
    return BuildFrom(words, lengthBytes, 1, records);
}

bool IdListLayout::BuildFrom(const uint16_t* words, uint32_t lengthBytes, uint32_t countWord, const Records& records)
{
    layout_.clear();
    total_ = 0;
    // The count word itself must lie inside the buffer before it is read.
    if (!words || lengthBytes <= 3 || lengthBytes < 2 * countWord + 2)
        return false;
    const uint32_t count = words[countWord];
    // Surplus words are refused as well as missing ones: with the count in word 2, three ids need
    // exactly 12 bytes.
    if (count == 0 || lengthBytes != 2 * count + 2 * countWord + 2)
        return false;
    try
    {
        layout_.reserve(count);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto found = records.find(words[countWord + 1 + i]);
        layout_.push_back(found == records.end() ? nullptr : &found->second);
        if (found != records.end())
            total_ += found->second.size;
    }
    return true;
}
