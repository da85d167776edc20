/*
 * Presents several channels, each placed at an offset, as one continuous channel. AddPart builds
 * the list; the readers then walk it in that order and skip parts without a channel. Resampled
 * reads put each part at offset / period in a shared buffer, raw reads append one part after
 * another, and descriptive properties come from the first part. The yes/no queries are true when
 * one part agrees, and the maximum and the first and last times combine the parts.
 */
#include "kel-lib-streams-db/src/formats/SuperChannel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "kel-lib-streams-db/src/formats/ILmChannel.h"
#include "kel-lib-streams-db/src/formats/SessionRecords.h"
#include "logging/log.h"

namespace
{
// Counts are handed out as int32_t, so larger results are refused before they are narrowed.
constexpr uint64_t kMaxCount = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

// Both logged as the caller's.
void LogCantAlloc(const klog::Site& caller) { LogMessage(klog::kGlobal, klog::kError, caller, L"Can't alloc"); }

void LogZeroPeriod(const klog::Site& caller)
{
    LogMessage(klog::kGlobal, klog::kError, caller, L"Bad param in %S: period 0", caller.function);
}
} // namespace

// malloc(0) may return null, which the callers here would report as a failed allocation. An empty
// result, with start equal to end and a count of 0, does ask for 0 bytes.
void* CMallocBlockAllocator::Allocate(size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void CMallocBlockAllocator::Free(void* block) { std::free(block); }

// The start and end given here fix the size of resampled reads; AddPart does not widen them.
CSuperChannel::CSuperChannel(std::string name, uint64_t start, uint64_t end)
    : name_(std::move(name)), start_(start), end_(end)
{
}

CSuperChannel::~CSuperChannel() = default;

// The order of the calls matters: raw samples are appended in it, and the first part alone
// supplies unit, frequency, period, flags and display attribute. A null channel is accepted and
// kept, and in first place it makes those getters return their defaults.
void CSuperChannel::AddPart(uint64_t offset, uint64_t duration, ILmChannel* channel)
{
    SSuperChannelPart part;
    part.offset = offset;
    part.duration = duration;
    part.channel = channel;
    parts_.push_back(part);
}

const std::string& CSuperChannel::GetNameNoSpaces()
{
    // Built on the first call and kept, which is why this getter is not const. "Water Temp"
    // becomes "Water_Temp"; other white space stays.
    if (nameNoSpaces_.empty())
    {
        nameNoSpaces_ = name_;
        std::replace(nameNoSpaces_.begin(), nameNoSpaces_.end(), ' ', '_');
    }
    return nameNoSpaces_;
}

// Gives the number of whole periods in the range and reports whether it is within the limit. From
// 0 to 2500 with period 1000 it is 2. With a zero period or a reversed range, steps is left
// untouched.
bool CSuperChannel::StepCount(uint64_t period, uint64_t limit, uint64_t& steps) const
{
    if (period == 0 || end_ < start_)
        return false;
    steps = (end_ - start_) / period;
    return steps <= limit;
}

// Divides by the period, so callers must have ruled out 0, and size must fit 32 bits for the casts
// below. The buffer is expected to be cleared, as stretches without a part are not written.
template <class Out>
bool CSuperChannel::FillEvery(uint64_t period, Out* buffer, uint64_t size)
{
    bool ok = true;
    for (const SSuperChannelPart& part : parts_)
    {
        if (part.channel == nullptr)
            continue;
        // An offset of 2500 with period 1000 rounds down to position 2.
        const uint64_t index = part.offset / period;
        // A part that starts past the buffer has nothing to write (and no position to write at).
        if (index >= size)
            continue;
        const uint32_t room = static_cast<uint32_t>(size - index);
        // A failing part does not stop the loop: the remaining parts are still written and the
        // failure shows only in the result. The channel gets the whole buffer and its start index
        // separately, not a shifted pointer.
        if (!part.channel->GetValoriOgni(period, part.offset, part.offset + part.duration, buffer,
                                         static_cast<uint32_t>(index), room))
            ok = false;
    }
    return ok;
}

// On entry count holds the number of extra records wanted beyond the range, on success the total.
// A range of 0 to 10000 with period 1000 and count 1 gives 11 records. The block comes from the
// given allocator and has to be released through it.
bool CSuperChannel::GetValoriEvery(IBlockAllocator* allocator, uint64_t period, DataStreamSample<float>** buffer,
                                   int32_t& count)
{
    if (period == 0)
    {
        LogZeroPeriod("CSuperChannel::GetValoriEvery");
        return false;
    }
    uint64_t steps = 0;
    const int64_t extra = count;
    // StepCount has to come before the sums, since it sets steps. The sum is signed because count
    // may be negative: 10 steps with -3 give 7, while -11 is refused.
    if (allocator == nullptr || buffer == nullptr || !StepCount(period, kMaxCount, steps) ||
        static_cast<int64_t>(steps) + extra < 0 ||
        static_cast<uint64_t>(static_cast<int64_t>(steps) + extra) > kMaxCount)
    {
        LogMessage(klog::kGlobal, klog::kError, "CSuperChannel::GetValoriEvery", L"Bad param in %S",
                   "CSuperChannel::GetValoriEvery");
        return false;
    }
    const uint64_t n = static_cast<uint64_t>(static_cast<int64_t>(steps) + extra);
    void* block = allocator->Allocate(n * sizeof(DataStreamSample<float>));
    if (block == nullptr)
    {
        LogCantAlloc("CSuperChannel::GetValoriEvery");
        return false;
    }
    // Gaps between parts, and the extra records, stay zero.
    std::memset(block, 0, n * sizeof(DataStreamSample<float>));
    auto* records = static_cast<DataStreamSample<float>*>(block);
    *buffer = records;
    // The buffer and count are already handed over when the parts are read, so the caller has a
    // block to release even if the result is false.
    count = static_cast<int32_t>(n);
    return FillEvery(period, records, n);
}

// The same contract as the overload above, with bare values in place of records, so a gap reads as
// the value 0.
bool CSuperChannel::GetValoriEvery(IBlockAllocator* allocator, uint64_t period, float** buffer, int32_t& count)
{
    if (period == 0)
    {
        LogZeroPeriod("CSuperChannel::GetValoriEvery");
        return false;
    }
    uint64_t steps = 0;
    const int64_t extra = count;
    if (allocator == nullptr || buffer == nullptr || !StepCount(period, kMaxCount, steps) ||
        static_cast<int64_t>(steps) + extra < 0 ||
        static_cast<uint64_t>(static_cast<int64_t>(steps) + extra) > kMaxCount)
    {
        LogMessage(klog::kGlobal, klog::kError, "CSuperChannel::GetValoriEvery", L"Bad param in %S",
                   "CSuperChannel::GetValoriEvery");
        return false;
    }
    const uint64_t n = static_cast<uint64_t>(static_cast<int64_t>(steps) + extra);
    void* block = allocator->Allocate(n * sizeof(float));
    if (block == nullptr)
    {
        LogCantAlloc("CSuperChannel::GetValoriEvery");
        return false;
    }
    std::memset(block, 0, n * sizeof(float));
    auto* values = static_cast<float*>(block);
    *buffer = values;
    count = static_cast<int32_t>(n);
    return FillEvery(period, values, n);
}

bool CSuperChannel::GetValoriEveryToVector(uint64_t period, std::vector<DataStreamSample<float>>& records)
{
    // Clearing first means the resize below creates each record anew, with nothing left from an
    // earlier read.
    records.clear();
    // Unlike the buffer versions, a zero period counts as an empty success here.
    if (period == 0)
        return true;
    uint64_t steps = 0;
    // The limit is 32 bits unsigned because FillEvery passes positions and room in that width.
    if (!StepCount(period, std::numeric_limits<uint32_t>::max(), steps))
    {
        LogMessage(klog::kGlobal, klog::kError, "CSuperChannel::GetValoriEveryToVector", L"Bad param in %S",
                   "CSuperChannel::GetValoriEveryToVector");
        return false;
    }
    try
    {
        records.resize(steps);
    }
    catch (const std::exception&)
    {
        records.clear();
        LogCantAlloc("CSuperChannel::GetValoriEveryToVector");
        return false;
    }
    return FillEvery(period, records.data(), records.size());
}

// Adds the steps to what count already holds, so counts can be accumulated over several channels;
// on failure it is unchanged. GetValoriEvery adds the steps itself, so passing it this result
// would count them twice: 10 would become 20.
bool CSuperChannel::GetNumValoriEvery(uint64_t period, int32_t& count)
{
    if (period == 0)
    {
        LogZeroPeriod("CSuperChannel::GetNumValoriEvery");
        return false;
    }
    uint64_t steps = 0;
    if (!StepCount(period, kMaxCount, steps) ||
        static_cast<int64_t>(count) + static_cast<int64_t>(steps) > static_cast<int64_t>(kMaxCount))
        return false;
    count = static_cast<int32_t>(count + static_cast<int64_t>(steps));
    return true;
}

uint64_t CSuperChannel::GetValori(DataStreamSample<float>* records, uint64_t capacity)
{
    if (records == nullptr)
        return 0;
    uint64_t written = 0;
    for (const SSuperChannelPart& part : parts_)
    {
        if (part.channel == nullptr)
            continue;
        const uint64_t got = part.channel->GetValori(records + written, capacity - written);
        // Capping the answer keeps written within capacity, so the unsigned subtraction cannot
        // wrap.
        written += std::min(got, capacity - written);
    }
    return written;
}

uint64_t CSuperChannel::GetNumSamples()
{
    uint64_t total = 0;
    for (const SSuperChannelPart& part : parts_)
    {
        if (part.channel != nullptr)
            total += part.channel->GetNumSamples();
    }
    return total;
}

uint64_t CSuperChannel::GetNumSamplesInWindow(uint64_t from, uint64_t to)
{
    uint64_t total = 0;
    for (const SSuperChannelPart& part : parts_)
    {
        if (part.channel == nullptr)
            continue;
        const uint64_t own = part.channel->GetNumSamplesInWindow(from, to);
        // The failure marker is a special count value, so it is returned at once and not added to
        // the total.
        if (own == ILmChannel::kWindowReadFailed)
            return ILmChannel::kWindowReadFailed;
        total += own;
    }
    return total;
}

// The count must equal GetNumSamples exactly; a larger or smaller one returns 0 and writes
// nothing.
int32_t CSuperChannel::GetSamples(double* times, double* values, int32_t count)
{
    if (times == nullptr || values == nullptr || count < 0 || static_cast<uint64_t>(count) != GetNumSamples())
        return 0;
    int32_t written = 0;
    for (const SSuperChannelPart& part : parts_)
    {
        if (part.channel == nullptr)
            continue;
        const uint64_t own = part.channel->GetNumSamples();
        const int32_t room = count - written;
        if (own == 0 || room <= 0)
            continue;
        // The minimum is taken in 64 bits, before the narrowing, so a large sample count cannot
        // turn negative.
        const int32_t capacity = static_cast<int32_t>(std::min<uint64_t>(own, static_cast<uint64_t>(room)));
        const int32_t got = part.channel->GetSamples(times + written, values + written, capacity);
        // A negative answer counts as nothing written, and a too large one cannot push the
        // position past the arrays.
        written += std::clamp(got, 0, room);
    }
    return written;
}

int32_t CSuperChannel::GetSamplesInWindow(uint64_t from, uint64_t to, double* times, double* values, int32_t count)
{
    const uint64_t window = GetNumSamplesInWindow(from, to);
    // Tested before the arguments, so a failed read is reported even when the arrays are null or
    // the count is wrong.
    if (window == ILmChannel::kWindowReadFailed)
        return ILmChannel::kWindowSamplesFailed;
    if (times == nullptr || values == nullptr || count < 0 || static_cast<uint64_t>(count) != window)
        return 0;
    int32_t written = 0;
    for (const SSuperChannelPart& part : parts_)
    {
        if (part.channel == nullptr)
            continue;
        const int32_t room = count - written;
        if (room <= 0)
            break;
        // The channel writes at most `room` and answers with the window's count.
        const int32_t got = part.channel->GetSamplesInWindow(from, to, times + written, values + written, room);
        if (got == ILmChannel::kWindowSamplesFailed)
            return ILmChannel::kWindowSamplesFailed;
        written += std::clamp(got, 0, room);
    }
    return written;
}

const std::string& CSuperChannel::GetUnit() const
{
    // The shared empty text outlives this call, so returning a reference to it is valid.
    if (parts_.empty() || parts_.front().channel == nullptr)
        return EmptySessionText();
    return parts_.front().channel->GetUnit();
}

int32_t CSuperChannel::GetDisplayAttribute() const
{
    return parts_.empty() || parts_.front().channel == nullptr ? 0 : parts_.front().channel->GetDisplayAttribute();
}

bool CSuperChannel::HasDisplayAttribute() const
{
    return !parts_.empty() && parts_.front().channel != nullptr && parts_.front().channel->HasDisplayAttribute();
}

float CSuperChannel::GetFrequency() const
{
    // Without a first channel the answer is 10, and GetPeriod gives 100, so neither returns a
    // zero.
    return parts_.empty() || parts_.front().channel == nullptr ? 10.0f : parts_.front().channel->GetFrequency();
}

uint64_t CSuperChannel::GetPeriod() const
{
    return parts_.empty() || parts_.front().channel == nullptr ? 100 : parts_.front().channel->GetPeriod();
}

uint32_t CSuperChannel::GetFlags() const
{
    return parts_.empty() || parts_.front().channel == nullptr ? 0 : parts_.front().channel->GetFlags();
}

float CSuperChannel::GetMaxValue() const
{
    // lowest() is the most negative float, so channels with only negative values still give their
    // maximum. It is also the result when no part has a channel.
    float best = std::numeric_limits<float>::lowest();
    for (const SSuperChannelPart& part : parts_)
    {
        if (part.channel == nullptr)
            continue;
        const float value = part.channel->GetMaxValue();
        // A NaN fails this comparison and leaves the best value as it is.
        if (value > best)
            best = value;
    }
    return best;
}

namespace
{
// Stops at the first part that agrees and gives false for an empty list, so a mixed channel takes
// on the property of a single part.
template <class Query>
bool AnyPart(const std::vector<SSuperChannelPart>& parts, Query query)
{
    for (const SSuperChannelPart& part : parts)
    {
        if (part.channel != nullptr && query(*part.channel))
            return true;
    }
    return false;
}
} // namespace

bool CSuperChannel::IsSpeedChannel() const
{
    return AnyPart(parts_, [](const ILmChannel& c) { return c.IsSpeedChannel(); });
}
bool CSuperChannel::IsLateralAccChannel() const
{
    return AnyPart(parts_, [](const ILmChannel& c) { return c.IsLateralAccChannel(); });
}
bool CSuperChannel::IsBitFieldFlag1() const
{
    return AnyPart(parts_, [](const ILmChannel& c) { return c.IsBitFieldFlag1(); });
}
bool CSuperChannel::IsBitFieldFlag2() const
{
    return AnyPart(parts_, [](const ILmChannel& c) { return c.IsBitFieldFlag2(); });
}
bool CSuperChannel::HasFlagsBit10() const
{
    return AnyPart(parts_, [](const ILmChannel& c) { return c.HasFlagsBit10(); });
}
bool CSuperChannel::IsStepwise() const
{
    return AnyPart(parts_, [](const ILmChannel& c) { return c.IsStepwise(); });
}
bool CSuperChannel::GetOptionBit1() const
{
    return AnyPart(parts_, [](const ILmChannel& c) { return c.GetOptionBit1(); });
}

uint64_t CSuperChannel::GetFirstTime() const
{
    // Without samples this all-ones value is returned while GetLastTime gives 0, so a first time
    // above the last one marks an empty channel.
    uint64_t first = std::numeric_limits<uint64_t>::max();
    for (const SSuperChannelPart& part : parts_)
    {
        // The count reopens a closed storage; without samples the channel's times are
        // placeholders (0 and 1), not times.
        if (part.channel != nullptr && part.channel->GetNumSamples() != 0)
            first = std::min(first, part.channel->GetFirstTime());
    }
    return first;
}

uint64_t CSuperChannel::GetLastTime() const
{
    uint64_t last = 0;
    for (const SSuperChannelPart& part : parts_)
    {
        // The sample count is asked first for the same reason as in GetFirstTime: a placeholder
        // must not enter the maximum.
        if (part.channel != nullptr && part.channel->GetNumSamples() != 0)
            last = std::max(last, part.channel->GetLastTime());
    }
    return last;
}
