#include "kel-lib-streams-db/src/formats/ParsedChannel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "kel-lib-streams-db/src/formats/ChannelStats.h"
#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "kel-lib-util-func/src/text/number-text.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "logging/log.h"
#include "platform/path-separators.h"
#include "platform/remover.h"
#include "platform/system-error.h"

namespace
{
const wchar_t kNoMemory[] = L"Can't alloc mem for channel";
const wchar_t kWrongType[] = L"TRYING TO CALL TEMPLATE FUNCTION WITH WRONG TYPE PARAMETER";

// Function names for the log, as "CParsedChannel<float>::StoreValore".
template <class T>
struct Names;
template <>
struct Names<float>
{
    static constexpr const char* kStoreValore = "CParsedChannel<float>::StoreValore";
    static constexpr const char* kAddValori = "CParsedChannel<float>::AddValori";
    static constexpr const char* kGetValoriOgni = "CParsedChannel<float>::GetValoriOgni";
    static constexpr const char* kGetValori = "CParsedChannel<float>::GetValori";
    static constexpr const char* kGetSamples = "CParsedChannel<float>::GetSamples";
    static constexpr const char* kGetAllRecords = "CParsedChannel<float>::GetAllRecords";
    static constexpr const char* kGetNumSamplesInWindow = "CParsedChannel<float>::GetNumSamplesInWindow";
    static constexpr const char* kGetSamplesInWindow = "CParsedChannel<float>::GetSamplesInWindow";
};
template <>
struct Names<double>
{
    static constexpr const char* kStoreValore = "CParsedChannel<double>::StoreValore";
    static constexpr const char* kAddValori = "CParsedChannel<double>::AddValori";
    static constexpr const char* kGetValoriOgni = "CParsedChannel<double>::GetValoriOgni";
    static constexpr const char* kGetValori = "CParsedChannel<double>::GetValori";
    static constexpr const char* kGetSamples = "CParsedChannel<double>::GetSamples";
    static constexpr const char* kGetAllRecords = "CParsedChannel<double>::GetAllRecords";
    static constexpr const char* kGetNumSamplesInWindow = "CParsedChannel<double>::GetNumSamplesInWindow";
    static constexpr const char* kGetSamplesInWindow = "CParsedChannel<double>::GetSamplesInWindow";
};

// Logged as the caller's.
void LogError(const klog::Site& caller, const wchar_t* message)
{
    LogMessage(klog::kGlobal, klog::kError, caller, message);
}

std::string CleanChannelName(std::string name)
{
    for (char& c : name)
        if (c == '%' || c == '_')
            c = ' ';
    return TrimRightBlanks(TrimLeftBlanks(name));
}

int32_t ClampCount(uint64_t count)
{
    return static_cast<int32_t>(std::min<uint64_t>(count, std::numeric_limits<int32_t>::max()));
}

// Packed float records {time, value} at time, time + step, ... for `count` values, and the value
// bounds as `low = v < low ? v : low` and `high = v > high ? v : high` in sample order leave them.
// Four records (48 bytes) go out as three 16-byte stores put together from the times and values
// in vector lanes, the bounds lane by lane. A NaN never enters a bound; where a bound comes out
// a zero, it is the zero the ordered loop kept (the bound it started from, else the first zero of
// the values), whose sign a lane could otherwise have changed.
void WriteFloatRecords(uint8_t* out, uint64_t time, uint64_t step, uint32_t count, const float* values, float& low,
                       float& high)
{
    using Floats = float __attribute__((vector_size(16)));
    using Times = uint64_t __attribute__((vector_size(16)));
    constexpr uint32_t kRecordBytes = 12;
    const float low0 = low, high0 = high;
    float lowest = low, highest = high; // locals: the stores could otherwise alias them
    const float* value = values;
    const float* const end = values + count;
    if (std::endian::native == std::endian::little && count >= 4)
    {
        Floats lows = {lowest, lowest, lowest, lowest}, highs = {highest, highest, highest, highest};
        Times early = {time, time + step}, late = {time + 2 * step, time + 3 * step};
        const Times advance = {4 * step, 4 * step};
        for (uint32_t quads = count / 4; quads != 0; --quads, value += 4, out += 4 * kRecordBytes)
        {
            Floats v;
            std::memcpy(&v, value, sizeof v);
            lows = v < lows ? v : lows;
            highs = v > highs ? v : highs;
            // As 32-bit lanes: e = {t0 low, t0 high, t1 low, t1 high}, l = {t2 ..., t3 ...}.
            const auto e = reinterpret_cast<Floats>(early);
            const auto l = reinterpret_cast<Floats>(late);
            const Floats first = __builtin_shufflevector(e, __builtin_shufflevector(v, e, 0, 0, 6, 6), 0, 1, 4, 6);
            const Floats second = __builtin_shufflevector(__builtin_shufflevector(e, v, 3, 3, 5, 5), l, 0, 2, 4, 5);
            const Floats third = __builtin_shufflevector(__builtin_shufflevector(v, l, 2, 2, 6, 6),
                                                         __builtin_shufflevector(l, v, 3, 3, 7, 7), 0, 2, 4, 6);
            std::memcpy(out, &first, 16);
            std::memcpy(out + 16, &second, 16);
            std::memcpy(out + 32, &third, 16);
            early += advance;
            late += advance;
        }
        time = early[0];
        // Over the lanes in any order: bounds that compare equal are the same bits but for zeros,
        // which are settled below.
        Floats turned = __builtin_shufflevector(lows, lows, 2, 3, 0, 1);
        lows = turned < lows ? turned : lows;
        turned = __builtin_shufflevector(lows, lows, 1, 0, 3, 2);
        lows = turned < lows ? turned : lows;
        turned = __builtin_shufflevector(highs, highs, 2, 3, 0, 1);
        highs = turned > highs ? turned : highs;
        turned = __builtin_shufflevector(highs, highs, 1, 0, 3, 2);
        highs = turned > highs ? turned : highs;
        lowest = lows[0];
        highest = highs[0];
    }
    for (; value != end; ++value, out += kRecordBytes, time += step)
    {
        const float v = *value;
        std::memcpy(out, &time, sizeof time);
        std::memcpy(out + sizeof time, &v, sizeof v);
        lowest = v < lowest ? v : lowest;
        highest = v > highest ? v : highest;
    }
    auto keptZero = [&](float& bound, float start) {
        if (bound == 0.0f)
            bound = start == 0.0f ? start : *std::find(values, end, 0.0f);
    };
    keptZero(lowest, low0);
    keptZero(highest, high0);
    low = lowest;
    high = highest;
}

// As many records as the storage hands out at once.
constexpr uint32_t kRunAll = std::numeric_limits<uint32_t>::max();

// Host form of records: times (moved by `shift`) in seconds, values as double.
template <class T>
void CopyOut(const DataStreamSample<T>* records, uint32_t count, uint64_t shift, double* times, double* values)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        times[i] = static_cast<double>(records[i].time + shift) * 1e-6;
        values[i] = static_cast<double>(records[i].value);
    }
}

template <class T>
void WriteEntry(DataStreamSample<T>& entry, uint64_t time, T value)
{
    entry.time = time;
    entry.value = value;
}

template <class T>
void WriteEntry(T& entry, uint64_t, T value)
{
    entry = value;
}

template <class T>
void ClearEntry(DataStreamSample<T>& entry)
{
    entry.time = 0;
    entry.value = 0;
}

template <class T>
void ClearEntry(T& entry)
{
    entry = 0;
}
} // namespace

template <class T>
CParsedChannel<T>::CParsedChannel(std::string name, int32_t number, const std::wstring& folder)
    : storage_(folder + L"/" + UIntToWStringZeroPadded(static_cast<uint32_t>(number), 3) + L".tmp",
               static_cast<uint32_t>(sizeof(Record)), MemoryMappedArray::kModeAppend, false),
      name_(CleanChannelName(std::move(name))), firstTime_(std::numeric_limits<uint64_t>::max()),
      minValue_(std::numeric_limits<T>::max()), maxValue_(std::numeric_limits<T>::lowest()),
      ownsFile_(!storage_.HasFailed()), options_(GetConverterOptions()),
      appendOptions_(options_->statMisure || options_->filterSamples)
{
    // Appends change no record but the last one (the merge of "filter-samples").
    storage_.SetWriteAhead(true);
}

template <class T>
CParsedChannel<T>::~CParsedChannel()
{
    storage_.Close();
    if (ownsFile_)
        platform::RemoveFileLater(storage_.GetPath()); // its space is given back after the close
}

// ---------------------------------------------------------------------------------------------
// Appending

template <class T>
template <class U>
void CParsedChannel<T>::WriteRun(uint64_t time, uint64_t step, uint32_t count, const U* values)
{
    Record* const records = reinterpret_cast<Record*>(storage_.TakeWriteRecords(count));
    if constexpr (std::is_same_v<T, float> && std::is_same_v<U, float>)
    {
        WriteFloatRecords(reinterpret_cast<uint8_t*>(records), time, step, count, values, minValue_, maxValue_);
    }
    else
    {
        T low = minValue_;
        T high = maxValue_;
        for (uint32_t k = 0; k < count; ++k, time += step)
        {
            const T value = static_cast<T>(values[k]);
            records[k].time = time;
            records[k].value = value;
            low = value < low ? value : low;
            high = value > high ? value : high;
        }
        minValue_ = low;
        maxValue_ = high;
    }
    // The run lies in the window of the record before it, if any.
    hasPrevious_ = count > 1 || lastRecord_ != nullptr;
    lastRecord_ = records + (count - 1);
    lastRecordTime_ = lastRecord_->time;
}

template <class T>
template <class U>
void CParsedChannel<T>::KeepRun(uint64_t time, uint64_t step, uint32_t count, const U* values)
{
    WriteRun(time, step, count, values);
    if (lastRecordTime_ > lastTime_)
        lastTime_ = lastRecordTime_;
}

template <class T>
template <class U>
bool CParsedChannel<T>::StoreFollowing(uint64_t start, uint64_t step, uint32_t count, const U* values)
{
    if (count == 0 || !FollowEachOther(start, step, count) || lastRecord_ == nullptr || start <= lastRecordTime_ ||
        storage_.WriteRoom() < count)
        return false;
    KeepRun(start, step, count, values);
    return true;
}

template <class T>
template <class U>
int CParsedChannel<T>::StoreValori(uint64_t start, uint64_t step, uint32_t count, const U* values)
{
    if (count == 0)
        return kAddValoreStored;
    // The usual block: it follows the last record and fits the window, so every sample is kept.
    if (StoreFollowing(start, step, count, values))
        return kAddValoreStored;
    const bool run = FollowEachOther(start, step, count);
    bool rejected = false;
    uint32_t i = 0;
    // One by one while the samples do not follow the last record (a sample kept ends this).
    for (; i < count; ++i)
    {
        const int code = Store(start + i * step, static_cast<T>(values[i]));
        if (code == kAddValoreNoStorage)
            return code;
        if (code == kAddValoreRejected)
            rejected = true;
        else if (run)
        {
            ++i;
            break;
        }
    }
    // The rest follow the kept one: every one is kept, a run of the window at a time, with the
    // bounds held in locals; the times step by addition, as none wraps.
    while (i < count)
    {
        const uint32_t room = std::min(storage_.WriteRoom(), count - i);
        if (room == 0 || lastRecord_ == nullptr)
        {
            if (Store(start + i * step, static_cast<T>(values[i])) == kAddValoreNoStorage)
                return kAddValoreNoStorage;
            ++i;
            continue;
        }
        KeepRun(start + static_cast<uint64_t>(i) * step, step, room, values + i);
        i += room;
    }
    return rejected ? kAddValoreRejected : kAddValoreStored;
}

template <class T>
int CParsedChannel<T>::StoreValoreWithOptions(uint64_t time, T value)
{
    Record* const last = lastRecord_;
    const Record* const previous = PreviousRecord();
    if (last != nullptr && previous != nullptr && options_->statMisure && time >= last->time)
        ++intervals_[time - last->time];
    if (last != nullptr && time <= last->time)
        return kAddValoreRejected;
    if (previous != nullptr && options_->filterSamples && value == last->value && value == previous->value)
    {
        last->time = time;
        lastRecordTime_ = time;
        if (time > lastTime_)
            lastTime_ = time;
        return kAddValoreMerged;
    }
    return AppendRecord(time, value);
}

template <class T>
int CParsedChannel<T>::AppendRecord(uint64_t time, T value)
{
    uint8_t* slot = nullptr;
    if (storage_.NextWriteRecord(&slot))
        ForgetWrittenRecords();
    if (slot == nullptr)
    {
        ForgetWrittenRecords();
        LogError(Names<T>::kStoreValore, kNoMemory);
        return kAddValoreNoStorage;
    }
    KeepRecord(reinterpret_cast<Record*>(slot), time, value);
    return kAddValoreStored;
}

template <class T>
int CParsedChannel<T>::AddValore(uint64_t time, double value)
{
    if constexpr (std::is_same_v<T, float>)
    {
        // Decoded values come from files: one beyond the float range is stored as an infinity
        // (a plain conversion of it is undefined).
        constexpr float kInfinity = std::numeric_limits<float>::infinity();
        if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
            return Store(time, value > 0 ? kInfinity : -kInfinity);
    }
    return Store(time, static_cast<T>(value));
}

template <class T>
int CParsedChannel<T>::AddValore(uint64_t time, float value)
{
    return Store(time, static_cast<T>(value));
}

template <class T>
void CParsedChannel<T>::AddValori(uint64_t start, uint64_t step, uint32_t count, const T* values)
{
    if (values == nullptr || count == 0)
        return;
    // The last two records are followed as they are written, so that a later single append
    // compares with the block's own last two samples. The records go a window's room at a time;
    // the times step by addition, which wraps as the products would. The block's own last time
    // is not a bound: the end of the block is.
    uint64_t time = start;
    for (uint32_t i = 0; i < count;)
    {
        const uint32_t room = std::min(storage_.WriteRoom(), count - i);
        if (room != 0)
        {
            WriteRun(time, step, room, values + i);
            time += static_cast<uint64_t>(room) * step;
            i += room;
            continue;
        }
        uint8_t* slot = nullptr;
        if (storage_.NextWriteRecord(&slot))
            ForgetWrittenRecords();
        if (slot == nullptr)
        {
            ForgetWrittenRecords();
            LogError(Names<T>::kAddValori, kNoMemory);
        }
        else
        {
            Record* const record = reinterpret_cast<Record*>(slot);
            const T value = values[i];
            record->time = time;
            record->value = value;
            Follow(record);
            if (value > maxValue_)
                maxValue_ = value;
            if (value < minValue_)
                minValue_ = value;
        }
        ++i;
        time += step;
    }
    const uint64_t end = start + step * count;
    if (end > lastTime_)
        lastTime_ = end;
    if (start < firstTime_)
        firstTime_ = start;
}

template <class T>
void CParsedChannel<T>::EndAppending()
{
    if (storage_.GetMode() == MemoryMappedArray::kModeAppend)
        records_ = storage_.GetRecordCount();
}

template <class T>
uint64_t CParsedChannel<T>::StorageCount() const
{
    if (storage_.GetMode() == MemoryMappedArray::kModeAppend)
        return storage_.GetRecordCount();
    return reading_ ? records_ : 0;
}

template <class T>
void CParsedChannel<T>::CloseStorage()
{
    EndAppending();
    storage_.Close();
    reading_ = false;
    ForgetWrittenRecords();
}

template <class T>
void CParsedChannel<T>::ReopenForReading()
{
    EndAppending();
    uint8_t* view = nullptr;
    storage_.Reopen(MemoryMappedArray::kModeRead, &view);
    reading_ = true;
    ForgetWrittenRecords();
}

template <class T>
class CParsedChannel<T>::ReadPass
{
public:
    explicit ReadPass(CParsedChannel& channel) : channel_(channel) { channel_.ReopenForReading(); }
    // The storage stays open for reading as far as the counts go; its file and window are given up.
    ~ReadPass() { channel_.storage_.Close(); }
    ReadPass(const ReadPass&) = delete;
    ReadPass& operator=(const ReadPass&) = delete;

private:
    CParsedChannel& channel_;
};

template <class T>
void CParsedChannel<T>::ReportShortRead(const klog::Site& caller, uint64_t got) const
{
    LogMessage(klog::kGlobal, klog::kError, caller,
               L"Could not read back the samples of channel %S from %s: %llu of %llu records", name_.c_str(),
               storage_.GetPath().c_str(), static_cast<unsigned long long>(got),
               static_cast<unsigned long long>(records_));
}

template <class T>
void CParsedChannel<T>::ShiftTimes(uint64_t from, uint64_t to)
{
    // The records stay as they are: every read moves the times it gives by the shift.
    const uint64_t delta = to - from;
    EndAppending();
    reading_ = false;
    storage_.Close();
    ForgetWrittenRecords();
    shift_ += delta;
    firstTime_ += delta;
    lastTime_ += delta;
}

template <class T>
void CParsedChannel<T>::WriteShiftIntoFile()
{
    if (shift_ == 0)
        return;
    uint8_t* view = nullptr;
    storage_.Reopen(MemoryMappedArray::kModeReadWrite, &view);
    uint64_t moved = 0;
    uint8_t* run = nullptr;
    while (const uint32_t n = storage_.NextReadRecords(&run, kRunAll))
    {
        Record* records = reinterpret_cast<Record*>(run);
        for (uint32_t i = 0; i < n; ++i)
            records[i].time = records[i].time + shift_;
        moved += n;
    }
    storage_.Close();
    // A file that could not be opened keeps its times as appended, and the reads go on moving them.
    if (moved != 0 || records_ == 0)
        shift_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Counts and whole reads

template <class T>
uint64_t CParsedChannel<T>::GetNumSamples()
{
    // A storage still being filled counts what it has (ending appending would lose every later
    // sample); a closed one counts as opened for reading, without opening the file.
    if (storage_.GetMode() == MemoryMappedArray::kModeAppend)
        return storage_.GetRecordCount();
    reading_ = true;
    return records_;
}

template <class T>
uint64_t CParsedChannel<T>::ReadWindow(const klog::Site& caller, uint64_t from, uint64_t to, double* times,
                                       double* values, uint64_t room)
{
    ReadPass pass(*this);
    if (times == nullptr || values == nullptr)
        room = 0;
    uint64_t found = 0;
    uint64_t seen = 0;
    uint8_t* run = nullptr;
    while (const uint32_t n = storage_.NextReadRecords(&run, kRunAll))
    {
        const Record* records = reinterpret_cast<const Record*>(run);
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint64_t time = records[i].time + shift_;
            if (time >= to)
                return found;
            if (time < from)
                continue;
            if (found < room)
                CopyOut(records + i, 1, shift_, times + found, values + found);
            ++found;
        }
        seen += n;
    }
    // Records the file should hold were not there to say where the window ends.
    if (seen < records_)
    {
        ReportShortRead(caller, seen);
        return kWindowReadFailed;
    }
    return found;
}

template <class T>
uint64_t CParsedChannel<T>::GetNumSamplesInWindow(uint64_t from, uint64_t to)
{
    return ReadWindow(Names<T>::kGetNumSamplesInWindow, from, to, nullptr, nullptr, 0);
}

template <class T>
int32_t CParsedChannel<T>::GetSamples(double* times, double* values, int32_t capacity)
{
    ReadPass pass(*this);
    const uint64_t count = records_;
    if (count == 0 || static_cast<int64_t>(capacity) < static_cast<int64_t>(count) || times == nullptr ||
        values == nullptr)
        return 0;
    // The count fits the capacity, an int32_t.
    uint32_t written = 0;
    uint8_t* run = nullptr;
    while (written < count)
    {
        const uint32_t n = storage_.NextReadRecords(&run, static_cast<uint32_t>(count) - written);
        if (n == 0)
            break;
        CopyOut(reinterpret_cast<const Record*>(run), n, shift_, times + written, values + written);
        written += n;
    }
    if (written < count)
        ReportShortRead(Names<T>::kGetSamples, written);
    return static_cast<int32_t>(written);
}

template <class T>
int32_t CParsedChannel<T>::GetSamplesInWindow(uint64_t from, uint64_t to, double* times, double* values,
                                              int32_t maximum)
{
    const uint64_t found = ReadWindow(Names<T>::kGetSamplesInWindow, from, to, times, values,
                                      maximum < 0 ? 0 : static_cast<uint64_t>(maximum));
    return found == kWindowReadFailed ? kWindowSamplesFailed : ClampCount(found);
}

template <class T>
uint64_t CParsedChannel<T>::GetAllRecords(Record* records, uint64_t capacity)
{
    ReadPass pass(*this);
    const uint64_t count = records_;
    if (count == 0 || capacity < count || records == nullptr)
        return 0;
    uint64_t written = 0;
    uint8_t* run = nullptr;
    while (written < count)
    {
        const uint32_t n =
            storage_.NextReadRecords(&run, static_cast<uint32_t>(std::min<uint64_t>(count - written, kRunAll)));
        if (n == 0)
            break;
        std::memcpy(records + written, run, static_cast<size_t>(n) * sizeof(Record));
        if (shift_ != 0)
            for (uint32_t i = 0; i < n; ++i)
                records[written + i].time += shift_;
        written += n;
    }
    if (written < count)
        ReportShortRead(Names<T>::kGetAllRecords, written);
    return written;
}

template <class T>
uint64_t CParsedChannel<T>::GetValori(DataStreamSample<double>* records, uint64_t capacity)
{
    if constexpr (std::is_same_v<T, double>)
        return GetAllRecords(records, capacity);
    LogError(Names<T>::kGetValori, kWrongType);
    return 0;
}

template <class T>
uint64_t CParsedChannel<T>::GetValori(DataStreamSample<float>* records, uint64_t capacity)
{
    if constexpr (std::is_same_v<T, float>)
        return GetAllRecords(records, capacity);
    LogError(Names<T>::kGetValori, kWrongType);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Fixed-period values

template <class T>
bool CParsedChannel<T>::GetNumValoriOgni(uint64_t period, uint64_t from, uint64_t to, uint32_t& count)
{
    if (period == 0)
        return true;
    // A window of more entries than a 32-bit count holds saturates rather than wrapping to a
    // small count.
    constexpr uint64_t kMaxCount = std::numeric_limits<uint32_t>::max();
    if (GetNumSamples() != 0 && to > from)
        count = static_cast<uint32_t>(std::min(count + std::min((to - from) / period, kMaxCount), kMaxCount));
    return true;
}

template <class T>
template <bool kHold, class Out>
bool CParsedChannel<T>::FixedPeriodValues(uint64_t period, uint64_t from, uint64_t to, Out* out, uint32_t firstIndex,
                                          uint32_t count)
{
    if (out == nullptr)
        return false;
    out += firstIndex;
    for (uint32_t i = 0; i < count; ++i)
        ClearEntry<T>(out[i]);
    if (period == 0)
        return true;
    ReadPass pass(*this);

    // Entries for from, from + period, ...: the end of the window and a partial last period get
    // none. A window that ends before it starts has no entry; one of more entries than a 32-bit
    // count holds is limited by `count` alone (cutting the number to 32 bits would drop entries).
    const uint64_t entries = to > from ? (to - from) / period : 0;
    const uint32_t limit = static_cast<uint32_t>(std::min<uint64_t>(entries, count));

    // Records are copied: a window change unmaps the one they were read from.
    uint8_t* slot = nullptr;
    storage_.NextReadRecord(&slot);
    if (slot == nullptr)
        return true;
    Record previous;
    std::memcpy(&previous, slot, sizeof(Record));
    previous.time += shift_;
    Record current = previous;
    const auto next = [&]() {
        storage_.NextReadRecord(&slot);
        if (slot == nullptr)
            return false;
        previous = current;
        std::memcpy(&current, slot, sizeof(Record));
        current.time += shift_;
        return true;
    };

    bool ended = false;
    while (current.time < from)
        if (!next())
        {
            previous = current;
            ended = true;
            break;
        }

    uint32_t i = 0;
    if (!ended)
    {
        for (; i < limit; ++i)
        {
            const uint64_t time = from + i * period;
            T value;
            if (kHold || previous.time == current.time)
                value = previous.value;
            else if (time == current.time)
                value = current.value;
            else
                value = static_cast<T>(static_cast<double>(previous.value) +
                                       static_cast<double>(time - previous.time) *
                                           (static_cast<double>(current.value) - static_cast<double>(previous.value)) /
                                           static_cast<double>(current.time - previous.time));
            WriteEntry<T>(out[i], time, value);
            if (i + 1 == limit)
                break;
            const uint64_t nextTime = time + period;
            while (current.time < nextTime)
                if (!next())
                {
                    previous = current;
                    ended = true;
                    break;
                }
            if (ended)
            {
                ++i;
                break;
            }
        }
    }
    if (!ended)
        return true;
    // Past the data every entry takes the last sample's value.
    for (; i < limit; ++i)
        WriteEntry<T>(out[i], from + i * period, previous.value);
    return true;
}

template <class T>
bool CParsedChannel<T>::GetValoriOgniHold(uint64_t period, uint64_t from, uint64_t to, Record* records,
                                          uint32_t firstIndex, uint32_t count)
{
    return FixedPeriodValues<true>(period, from, to, records, firstIndex, count);
}

template <class T>
bool CParsedChannel<T>::GetValoriOgniHold(uint64_t period, uint64_t from, uint64_t to, T* values, uint32_t firstIndex,
                                          uint32_t count)
{
    return FixedPeriodValues<true>(period, from, to, values, firstIndex, count);
}

template <class T>
bool CParsedChannel<T>::GetValoriOgniLinear(uint64_t period, uint64_t from, uint64_t to, Record* records,
                                            uint32_t firstIndex, uint32_t count)
{
    return FixedPeriodValues<false>(period, from, to, records, firstIndex, count);
}

template <class T>
bool CParsedChannel<T>::GetValoriOgniLinear(uint64_t period, uint64_t from, uint64_t to, T* values, uint32_t firstIndex,
                                            uint32_t count)
{
    return FixedPeriodValues<false>(period, from, to, values, firstIndex, count);
}

// The four interface forms: only the one of the channel's own element type has data to give.
template <class T>
template <class Elem, class Out>
bool CParsedChannel<T>::GetValoriOgniOf(uint64_t period, uint64_t from, uint64_t to, Out* out, uint32_t firstIndex,
                                        uint32_t count)
{
    if constexpr (std::is_same_v<T, Elem>)
        return stepwise_ ? GetValoriOgniHold(period, from, to, out, firstIndex, count)
                         : GetValoriOgniLinear(period, from, to, out, firstIndex, count);
    LogError(Names<T>::kGetValoriOgni, kWrongType);
    return false;
}

template <class T>
bool CParsedChannel<T>::GetValoriOgni(uint64_t period, uint64_t from, uint64_t to, DataStreamSample<double>* records,
                                      uint32_t firstIndex, uint32_t count)
{
    return GetValoriOgniOf<double>(period, from, to, records, firstIndex, count);
}

template <class T>
bool CParsedChannel<T>::GetValoriOgni(uint64_t period, uint64_t from, uint64_t to, DataStreamSample<float>* records,
                                      uint32_t firstIndex, uint32_t count)
{
    return GetValoriOgniOf<float>(period, from, to, records, firstIndex, count);
}

template <class T>
bool CParsedChannel<T>::GetValoriOgni(uint64_t period, uint64_t from, uint64_t to, double* values, uint32_t firstIndex,
                                      uint32_t count)
{
    return GetValoriOgniOf<double>(period, from, to, values, firstIndex, count);
}

template <class T>
bool CParsedChannel<T>::GetValoriOgni(uint64_t period, uint64_t from, uint64_t to, float* values, uint32_t firstIndex,
                                      uint32_t count)
{
    return GetValoriOgniOf<float>(period, from, to, values, firstIndex, count);
}

// ---------------------------------------------------------------------------------------------
// Attributes

template <class T>
void CParsedChannel<T>::SetName(std::string name)
{
    name_ = CleanChannelName(std::move(name));
}

template <class T>
void CParsedChannel<T>::SetUnitWide(const std::wstring& unit)
{
    // One byte per UTF-16 code unit, its low 8 bits.
    std::string narrow;
    narrow.reserve(unit.size());
    for (wchar_t wc : unit)
    {
        const uint32_t c = static_cast<uint32_t>(wc);
        if (c > 0xFFFF && c <= 0x10FFFF)
        {
            const uint32_t v = c - 0x10000;
            narrow.push_back(static_cast<char>((0xD800 + (v >> 10)) & 0xFF));
            narrow.push_back(static_cast<char>((0xDC00 + (v & 0x3FF)) & 0xFF));
        }
        else
            narrow.push_back(static_cast<char>(c & 0xFF));
    }
    unit_ = std::move(narrow);
}

template <class T>
uint64_t CParsedChannel<T>::GetFirstTime() const
{
    return StorageCount() == 0 ? 0 : firstTime_;
}

template <class T>
uint64_t CParsedChannel<T>::GetLastTime() const
{
    return StorageCount() == 0 ? 1 : lastTime_;
}

template <class T>
float CParsedChannel<T>::GetMinValue() const
{
    return minValue_ == std::numeric_limits<T>::max() ? -1.0f : static_cast<float>(minValue_);
}

template <class T>
double CParsedChannel<T>::GetMinValueAsDouble() const
{
    return minValue_ == std::numeric_limits<T>::max() ? -1.0 : static_cast<double>(minValue_);
}

template <class T>
float CParsedChannel<T>::GetMaxValue() const
{
    return maxValue_ == std::numeric_limits<T>::lowest() ? 1.0f : static_cast<float>(maxValue_);
}

template <class T>
double CParsedChannel<T>::GetMaxValueAsDouble() const
{
    return maxValue_ == std::numeric_limits<T>::lowest() ? 1.0 : static_cast<double>(maxValue_);
}

template <class T>
void CParsedChannel<T>::SetPeriod(uint64_t period)
{
    if (period == 0)
    {
        period_ = 0;
        frequency_ = 0.0f;
        return;
    }
    if (period == period_)
        return;
    period_ = period;
    frequency_ = static_cast<float>(1.0 / (static_cast<double>(period) * 1e-6));
}

template <class T>
void CParsedChannel<T>::SetFrequency(float hz)
{
    if (!(hz > 0.0f))
    {
        frequency_ = 0.0f;
        period_ = 0;
        return;
    }
    if (hz == frequency_)
        return;
    frequency_ = hz;
    period_ = static_cast<uint64_t>((1.0 / static_cast<double>(hz)) * 1000000.0);
}

template <class T>
void CParsedChannel<T>::GetSamplingIntervals(std::map<std::string, int32_t>& intervals)
{
    intervals.clear();
    for (const auto& [interval, count] : intervals_)
    {
        const int32_t ms = static_cast<int32_t>(static_cast<uint32_t>(interval)) / 1000;
        intervals.emplace(std::to_string(ms), static_cast<int32_t>(static_cast<uint32_t>(count)));
    }
}

template <class T>
void CParsedChannel<T>::DumpStatistics(std::ostream& out)
{
    WriteChannelStatistics(out, name_, type_, index_, period_, intervals_);
}

template <class T>
std::ostream& CParsedChannel<T>::DumpMinMaxTimes(std::ostream& out)
{
    return WriteChannelTimeSpan(out, firstTime_, lastTime_, name_, type_, index_, period_);
}

// The storage has a view from construction until it is closed (reads open their own), unless
// opening or mapping it failed, which the array remembers.
template <class T>
bool CParsedChannel<T>::StorageUsable() const
{
    return !storage_.HasFailed() && (storage_.GetMode() != MemoryMappedArray::kModeClosed || reading_);
}

// A caller given the path may read the file itself: it then holds the times the reads give. The
// channels are made by new, never const, so the file may be brought up to date here.
template <class T>
bool CParsedChannel<T>::GetStorageFileName(std::wstring* path) const
{
    if (path != nullptr)
    {
        const_cast<CParsedChannel*>(this)->WriteShiftIntoFile();
        *path = storage_.GetPath();
    }
    return StorageUsable();
}

template <class T>
bool CParsedChannel<T>::GetStorageFileName(std::string* path) const
{
    if (path != nullptr)
    {
        const_cast<CParsedChannel*>(this)->WriteShiftIntoFile();
        *path = WStringToUtf8(storage_.GetPath());
    }
    return StorageUsable();
}

template <class T>
std::wstring CParsedChannel<T>::GetStorageFailure() const
{
    if (!storage_.HasFailed())
        return {};
    const std::wstring& file = storage_.GetPath();
    size_t sep = platform::FindLastPathSeparator(file);
    while (sep != std::wstring::npos && sep > 0 && platform::IsPathSeparator(file[sep - 1]))
        --sep; // the folder's own separator and the file's
    const std::wstring folder = sep == std::wstring::npos ? file : file.substr(0, sep + 1);
    return GetStorageCause() + L" while storing the samples in " + folder;
}

template <class T>
std::wstring CParsedChannel<T>::GetStorageCause() const
{
    if (!storage_.HasFailed())
        return {};
    // A failure the system gave no code for still names a cause, not "no error".
    const platform::SysError cause = platform::ToSysError(storage_.GetFailureCode());
    return Utf8ToWString(platform::SysErrorText(cause == platform::SysError::None ? platform::SysError::Other : cause));
}

template class CParsedChannel<float>;
template class CParsedChannel<double>;
template int CParsedChannel<float>::StoreValori<float>(uint64_t, uint64_t, uint32_t, const float*);
template int CParsedChannel<double>::StoreValori<float>(uint64_t, uint64_t, uint32_t, const float*);
template bool CParsedChannel<float>::StoreFollowing<float>(uint64_t, uint64_t, uint32_t, const float*);
template bool CParsedChannel<double>::StoreFollowing<float>(uint64_t, uint64_t, uint32_t, const float*);
