#pragma once
// One logical float channel across the files of an open session: the parsed channels of one name,
// one part per file that has it, each placed at its file's offset on the joined time axis. Every
// super channel covers the whole axis [start, end). Times are microseconds; counts the host sees
// are 32-bit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/DataStreamSample.h"
#include "kel-lib-streams-db/src/formats/ILmChannel.h" // the window reads pass its failure values on

// The allocator a caller hands to CSuperChannel::GetValoriEvery; the block it returns is the
// caller's, freed through the same allocator.
class IBlockAllocator
{
public:
    virtual ~IBlockAllocator() = default;
    // Null when the block cannot be had.
    virtual void* Allocate(size_t bytes) = 0;
    virtual void Free(void* block) = 0;
};

// malloc and free.
class CMallocBlockAllocator : public IBlockAllocator
{
public:
    void* Allocate(size_t bytes) override;
    void Free(void* block) override;
};

struct SSuperChannelPart
{
    uint64_t offset = 0;           // the file's offset on the joined axis
    uint64_t duration = 0;         // the file's span
    ILmChannel* channel = nullptr; // the file's parsed channel; not owned
};

class CSuperChannel
{
public:
    CSuperChannel(std::string name, uint64_t start, uint64_t end);
    virtual ~CSuperChannel();
    CSuperChannel(const CSuperChannel&) = delete;
    CSuperChannel& operator=(const CSuperChannel&) = delete;

    // Values every `period` over the whole axis, (end - start) / period + count of them, in a
    // zeroed block from `allocator`; each part fills its own stretch. The block and the new count
    // are stored through `buffer` and `count`. False, with the count unchanged and nothing
    // allocated, for a period of 0 or a block that cannot be had.
    virtual bool GetValoriEvery(IBlockAllocator* allocator, uint64_t period, DataStreamSample<float>** buffer,
                                int32_t& count);
    virtual bool GetValoriEvery(IBlockAllocator* allocator, uint64_t period, float** buffer, int32_t& count);
    // The same into a vector of (end - start) / period records; a period of 0 leaves it empty.
    virtual bool GetValoriEveryToVector(uint64_t period, std::vector<DataStreamSample<float>>& records);
    // Adds (end - start) / period to the count; false (count unchanged) for a period of 0.
    virtual bool GetNumValoriEvery(uint64_t period, int32_t& count);
    // Every sample of every part, part after part; returns the number written.
    virtual uint64_t GetValori(DataStreamSample<float>* records, uint64_t capacity);
    // Every sample (times in seconds); 0 and nothing written unless `count` is exactly the total.
    virtual int32_t GetSamples(double* times, double* values, int32_t count);
    // The samples with from <= time < to; 0 and nothing written unless `count` is exactly their
    // number; ILmChannel::kWindowSamplesFailed when a part's storage gives out.
    virtual int32_t GetSamplesInWindow(uint64_t from, uint64_t to, double* times, double* values, int32_t count);

    // ILmChannel::kWindowReadFailed when a part's storage gives out.
    uint64_t GetNumSamplesInWindow(uint64_t from, uint64_t to);
    uint64_t GetNumSamples();
    // The first part's unit, or the empty text.
    const std::string& GetUnit() const;
    // Of the first part's channel; without parts 0, false, 10 Hz, 100 us and 0.
    int32_t GetDisplayAttribute() const;
    bool HasDisplayAttribute() const;
    float GetFrequency() const;
    uint64_t GetPeriod() const;
    uint32_t GetFlags() const;
    // The largest of the parts' maxima; the lowest float without parts (a NaN never wins).
    float GetMaxValue() const;
    // True when any part's channel answers true.
    bool IsSpeedChannel() const;
    bool IsLateralAccChannel() const;
    bool IsBitFieldFlag1() const;
    bool IsBitFieldFlag2() const;
    bool HasFlagsBit10() const;
    bool IsStepwise() const;
    bool GetOptionBit1() const;
    // The smallest first and largest last sample time over the parts' channels that hold
    // samples; all ones and 0 when none does.
    uint64_t GetFirstTime() const;
    uint64_t GetLastTime() const;

    const std::string& GetName() const { return name_; }
    // The name with every blank replaced by '_', cached on first use.
    const std::string& GetNameNoSpaces();
    uint64_t GetStart() const { return start_; }
    uint64_t GetEnd() const { return end_; }
    const std::vector<SSuperChannelPart>& GetParts() const { return parts_; }
    void AddPart(uint64_t offset, uint64_t duration, ILmChannel* channel);

private:
    template <class Out>
    bool FillEvery(uint64_t period, Out* buffer, uint64_t size);
    // (end - start) / period, or false when that does not fit `limit`.
    bool StepCount(uint64_t period, uint64_t limit, uint64_t& steps) const;

    std::string name_;
    std::string nameNoSpaces_;
    uint64_t start_;
    uint64_t end_;
    std::vector<SSuperChannelPart> parts_;
};
