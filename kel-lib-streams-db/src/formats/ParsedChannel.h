#pragma once
// A channel of a parsed session file whose samples live in a backing file of its own: packed
// little-endian records {uint64 time in microseconds, T value} (12 bytes for float, 16 for
// double), named "<folder>/<number, at least 3 digits>.tmp", written through a memory-mapped
// window while the session is parsed and read back window by window. The file is deleted with
// the channel.
//
// Life: constructed (append mode) -> filled (AddValore, AddValori) -> CloseStorage -> read. Every
// read but the counts reopens the storage for reading, which ends appending for good.
//
// A time shift moves no record: the file keeps the times as appended and every read moves the
// times it gives by the shift, until a caller asks for the file's path, which writes the shift
// into the file first.
//
// Once appending ends the channel knows how many records its file holds, so the counts never
// open the file; each read opens it and closes it again, so an idle channel holds no descriptor
// and no window. A read that gets fewer records than the channel holds (the file could not be
// opened again, or lost records) logs it and gives what it got, which the caller sees short.
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>

#include "kel-lib-streams-db/src/formats/ILmChannel.h"
#include "kel-lib-util-func/src/files/memory-mapped-array.h"
#include "logging/log.h"
#include "platform/compiler.h"

class ConverterOptions;

template <class T>
class CParsedChannel : public ILmChannel
{
public:
    using Record = DataStreamSample<T>;
    static_assert(sizeof(Record) == sizeof(uint64_t) + sizeof(T), "channel records are packed");

    CParsedChannel(std::string name, int32_t number, const std::wstring& folder);
    ~CParsedChannel() override;

    CParsedChannel(const CParsedChannel&) = delete;
    CParsedChannel& operator=(const CParsedChannel&) = delete;

    // ILmChannel
    bool HoldsFloatSamples() const override { return std::is_same_v<T, float>; }
    bool GetNumValoriOgni(uint64_t period, uint64_t from, uint64_t to, uint32_t& count) override;
    bool GetValoriOgni(uint64_t period, uint64_t from, uint64_t to, DataStreamSample<double>* records,
                       uint32_t firstIndex, uint32_t count) override;
    bool GetValoriOgni(uint64_t period, uint64_t from, uint64_t to, DataStreamSample<float>* records,
                       uint32_t firstIndex, uint32_t count) override;
    bool GetValoriOgni(uint64_t period, uint64_t from, uint64_t to, double* values, uint32_t firstIndex,
                       uint32_t count) override;
    bool GetValoriOgni(uint64_t period, uint64_t from, uint64_t to, float* values, uint32_t firstIndex,
                       uint32_t count) override;
    uint64_t GetValori(DataStreamSample<double>* records, uint64_t capacity) override;
    uint64_t GetValori(DataStreamSample<float>* records, uint64_t capacity) override;
    int32_t GetSamples(double* times, double* values, int32_t capacity) override;
    int32_t GetSamplesInWindow(uint64_t from, uint64_t to, double* times, double* values, int32_t maximum) override;

    void SetName(std::string name) override;
    const std::string& GetName() const override { return name_; }
    void SetUnitWide(const std::wstring& unit) override;
    void SetUnit(const std::string& unit) override { unit_ = unit; }
    const std::string& GetUnit() const override { return unit_; }
    void SetDisplayAttribute(int32_t decimals) override
    {
        displayAttribute_ = decimals;
        displayAttributeSet_ = true;
    }
    int32_t GetDisplayAttribute() const override { return displayAttribute_; }
    bool HasDisplayAttribute() const override { return displayAttributeSet_; }
    float GetFrequency() const override { return frequency_; }
    uint64_t GetPeriod() const override { return period_; }
    uint64_t GetNumSamples() override;
    uint64_t GetNumSamplesInWindow(uint64_t from, uint64_t to) override;
    uint64_t GetFirstTime() const override;
    uint64_t GetLastTime() const override;
    float GetMinValue() const override;
    double GetMinValueAsDouble() const override;
    float GetMaxValue() const override;
    double GetMaxValueAsDouble() const override;
    void SetSpeedChannel(bool on) override { speed_ = on; }
    bool IsSpeedChannel() const override { return speed_; }
    void SetLateralAccChannel(bool on) override { lateralAcc_ = on; }
    bool IsLateralAccChannel() const override { return lateralAcc_; }
    void SetBitFieldFlag1(bool on) override { bitField1_ = on; }
    bool IsBitFieldFlag1() const override { return bitField1_; }
    void SetFpCode(uint32_t code) override { fpCode_ = code; }
    uint32_t GetFpCode() const override { return fpCode_; }
    void SetSampleFormat(uint32_t format) override { sampleFormat_ = format; }
    uint32_t GetSampleFormat() const override { return sampleFormat_; }
    void SetFlags(uint32_t flags) override { flags_ = flags; }
    uint32_t GetFlags() const override { return flags_; }
    void SetBitFieldFlag2(bool on) override { bitField2_ = on; }
    bool IsBitFieldFlag2() const override { return bitField2_; }
    void SetFlagsBit10(bool on) override { flagsBit10_ = on; }
    bool HasFlagsBit10() const override { return flagsBit10_; }
    void SetIndex(uint16_t index) override { index_ = index; }
    uint16_t GetIndex() const override { return index_; }
    void SetType(uint32_t type) override { type_ = type; }
    uint32_t GetType() const override { return type_; }
    void SetDeviceCode(uint16_t code) override { deviceCode_ = code; }
    uint16_t GetDeviceCode() const override { return deviceCode_; }
    void SetDeviceSerial(uint32_t serial) override { deviceSerial_ = serial; }
    uint32_t GetDeviceSerial() const override { return deviceSerial_; }
    void SetPeriod(uint64_t period) override;
    void SetStepwise(bool on) override { stepwise_ = on; }
    bool IsStepwise() const override { return stepwise_; }
    bool GetOptionBit1() const override { return optionBit1_; }
    void SetOptionBit1(bool on) override { optionBit1_ = on; }
    int32_t GetExtraNumber() const override { return extraNumber_; }
    bool GetExtraFlag() const override { return extraFlag_; }
    int AddValore(uint64_t time, double value) override;
    int AddValore(uint64_t time, float value) override;
    void CloseStorage() override;
    void ShiftTimes(uint64_t from, uint64_t to) override;
    void GetSamplingIntervals(std::map<std::string, int32_t>& intervals) override;
    void DumpStatistics(std::ostream& out) override;
    std::ostream& DumpMinMaxTimes(std::ostream& out) override;
    bool GetStorageFileName(std::wstring* path) const override;
    bool GetStorageFileName(std::string* path) const override;
    std::wstring GetStorageFailure() const override;
    std::wstring GetStorageCause() const override;

    // Appends `count` samples at start, start + step, ...; the last time becomes one step past
    // the block. No ordering check, filtering or interval statistics apply to blocks.
    virtual void AddValori(uint64_t start, uint64_t step, uint32_t count, const T* values);
    // Serves the four GetValoriOgni forms: Elem is the element type a form asks for.
    template <class Elem, class Out>
    bool GetValoriOgniOf(uint64_t period, uint64_t from, uint64_t to, Out* out, uint32_t firstIndex, uint32_t count);
    // The GetValoriOgni overloads of the channel's own element type (above) hold when the
    // channel is stepwise and interpolate otherwise; the variants themselves:
    virtual bool GetValoriOgniHold(uint64_t period, uint64_t from, uint64_t to, Record* records, uint32_t firstIndex,
                                   uint32_t count);
    virtual bool GetValoriOgniHold(uint64_t period, uint64_t from, uint64_t to, T* values, uint32_t firstIndex,
                                   uint32_t count);
    virtual bool GetValoriOgniLinear(uint64_t period, uint64_t from, uint64_t to, Record* records, uint32_t firstIndex,
                                     uint32_t count);
    virtual bool GetValoriOgniLinear(uint64_t period, uint64_t from, uint64_t to, T* values, uint32_t firstIndex,
                                     uint32_t count);
    // Every record unchanged; 0 and nothing written when the capacity is below the record count.
    virtual uint64_t GetAllRecords(Record* records, uint64_t capacity);
    virtual void SetFrequency(float hz);

    // Appends one sample (the work of AddValore); returns one of the kAddValore codes.
    int StoreValore(uint64_t time, T value);
    // StoreValore of `count` samples at start, start + step, ...: kAddValoreNoStorage as soon as
    // one finds no storage, else kAddValoreRejected when any was rejected, else kAddValoreStored.
    template <class U>
    int StoreValori(uint64_t start, uint64_t step, uint32_t count, const U* values);
    // StoreValori when it keeps the samples in one go: they follow the last record and fit the
    // window. False, with nothing stored, otherwise.
    template <class U>
    bool StoreFollowing(uint64_t start, uint64_t step, uint32_t count, const U* values);

    // The interval histogram (microseconds -> occurrences); filled with "stat-misure=1" only.
    const std::map<uint64_t, uint64_t>& GetIntervalHistogram() const { return intervals_; }

private:
    // Keeps `count` samples (at most the window's room) at time, time + step, ... behind the last
    // record, which they follow.
    template <class U>
    void KeepRun(uint64_t time, uint64_t step, uint32_t count, const U* values);
    // KeepRun but the last time: the records, the value bounds and the last two records followed.
    template <class U>
    void WriteRun(uint64_t time, uint64_t step, uint32_t count, const U* values);
    template <bool kHold, class Out>
    bool FixedPeriodValues(uint64_t period, uint64_t from, uint64_t to, Out* out, uint32_t firstIndex, uint32_t count);
    // Reopens the storage for windowed reading; the write pointers are meaningless afterwards.
    void ReopenForReading();
    // One read of the storage: reopened for reading at the start, closed again at the end.
    class ReadPass;
    // Adds the pending shift to the times in the file (so that the file holds what the reads give).
    void WriteShiftIntoFile();
    // Appending is over: the records written are the channel's count from now on.
    void EndAppending();
    // The records the storage would count now: written so far while appending, the channel's
    // records once the storage was opened for reading, 0 while it is closed.
    uint64_t StorageCount() const;
    // Logs, as the caller's, a read that got fewer records than the file should hold.
    void ReportShortRead(const klog::Site& caller, uint64_t got) const;
    // The count of the window [from, to), copying its first `room` samples out when the buffers
    // are given; kWindowReadFailed, logged as the caller's, when the records end short of it.
    uint64_t ReadWindow(const klog::Site& caller, uint64_t from, uint64_t to, double* times, double* values,
                        uint64_t room);
    bool StorageUsable() const;
    // Samples at start, start + step, ... that surely follow each other: a positive step whose
    // times do not wrap, and no option that looks at every sample.
    bool FollowEachOther(uint64_t start, uint64_t step, uint32_t count) const
    {
        return !appendOptions_ && step != 0 && count <= (UINT64_MAX - start) / step;
    }
    // StoreValore, inlined into the appends; then its parts once an option applies, and once the
    // window is full or missing.
    int Store(uint64_t time, T value);
    KEL_NOINLINE int StoreValoreWithOptions(uint64_t time, T value);
    KEL_NOINLINE int AppendRecord(uint64_t time, T value);
    void KeepRecord(Record* record, uint64_t time, T value)
    {
        record->time = time;
        record->value = value;
        Follow(record);
        UpdateBounds(time, value);
    }
    // The last record kept lies in the storage's window, and the one kept before it, when the
    // window held both, just before it. Only the last one is stored per append (no pair of
    // pointers to store and load back).
    void Follow(Record* record)
    {
        hasPrevious_ = lastRecord_ != nullptr;
        lastRecord_ = record;
        lastRecordTime_ = record->time;
    }
    Record* PreviousRecord() const { return hasPrevious_ ? lastRecord_ - 1 : nullptr; }
    void ForgetWrittenRecords()
    {
        lastRecord_ = nullptr;
        hasPrevious_ = false;
    }
    void UpdateBounds(uint64_t time, T value)
    {
        UpdateLaterBounds(time, value);
        if (time < firstTime_)
            firstTime_ = time;
    }
    // The bounds but the first time, for a record that follows one already kept.
    void UpdateLaterBounds(uint64_t time, T value)
    {
        if (value > maxValue_)
            maxValue_ = value;
        if (value < minValue_)
            minValue_ = value;
        if (time > lastTime_)
            lastTime_ = time;
    }

    MemoryMappedArray storage_;
    std::string name_;
    std::string unit_;
    int32_t displayAttribute_ = 0;
    bool displayAttributeSet_ = false;
    float frequency_ = 0.0f;
    uint64_t period_ = 0;
    int32_t extraNumber_ = 0;
    bool extraFlag_ = false;
    Record* lastRecord_ = nullptr;
    bool hasPrevious_ = false;
    // The last record's time, kept beside the pointer: the record itself is often out of the
    // cache by the next sample of its channel.
    uint64_t lastRecordTime_ = 0;
    uint64_t firstTime_;
    uint64_t lastTime_ = 0;
    T minValue_;
    T maxValue_;
    bool speed_ = false;
    bool lateralAcc_ = false;
    bool bitField1_ = false;
    uint32_t fpCode_ = 0;
    uint32_t sampleFormat_ = 255;
    uint32_t flags_ = 0;
    bool bitField2_ = false;
    bool flagsBit10_ = false;
    uint16_t index_ = 0;
    uint32_t type_ = 65000;
    uint16_t deviceCode_ = 0;
    uint32_t deviceSerial_ = 0;
    bool stepwise_ = false;
    bool optionBit1_ = true;
    std::map<uint64_t, uint64_t> intervals_;

    // The records in the backing file once appending is over.
    uint64_t records_ = 0;
    // Added to every time read from the file: the shifts not yet written into it.
    uint64_t shift_ = 0;
    // Whether the storage counts as open for reading (each read opens the file for itself).
    bool reading_ = false;

    // Whether this channel created or opened its backing file. A channel whose file was held by
    // another one must not remove that file when it goes.
    bool ownsFile_ = false;
    ConverterOptions* options_;
    // Whether "stat-misure" or "filter-samples" is on: the switches are read once per process,
    // before the channels of a file are made, so the appends need not look them up each time.
    bool appendOptions_;
};

// The common append (a run of records going on in the window, no option to apply, room for the
// record) is kept small and inlined, here and into the parsers' per-sample stores; the rest goes
// to the out-of-line helpers.
template <class T>
KEL_ALWAYS_INLINE int CParsedChannel<T>::Store(uint64_t time, T value)
{
    if (appendOptions_)
        return StoreValoreWithOptions(time, value);
    const Record* const last = lastRecord_;
    if (last == nullptr)
        return AppendRecord(time, value); // nothing to compare with
    if (time <= lastRecordTime_)
        return kAddValoreRejected;
    if (!storage_.HasWriteRoom())
        return AppendRecord(time, value);
    Record* const record = reinterpret_cast<Record*>(storage_.TakeWriteRecord());
    record->time = time;
    record->value = value;
    lastRecord_ = record;
    hasPrevious_ = true;
    lastRecordTime_ = time;
    // The first time stays: it is at most the last record's time, which this one follows.
    UpdateLaterBounds(time, value);
    return kAddValoreStored;
}

template <class T>
inline int CParsedChannel<T>::StoreValore(uint64_t time, T value)
{
    return Store(time, value);
}

extern template class CParsedChannel<float>;
extern template class CParsedChannel<double>;
