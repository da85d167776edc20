#pragma once
// One channel of a parsed session file: a name, a unit, a sampling period, the descriptive codes
// of the recording and a sequence of time-stamped samples. Times are microseconds on the session
// time axis; "period" is a sampling period in microseconds.
#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "kel-lib-streams-db/src/formats/DataStreamSample.h"

// Result codes of a single append (AddValore).
enum : int
{
    kAddValoreStored = 0,    // written as a new record
    kAddValoreMerged = 1,    // equal to the last two values: the last record's time was moved
    kAddValoreRejected = 2,  // time not later than the last record's time
    kAddValoreNoStorage = 3, // no record could be obtained from the storage
};

class ILmChannel
{
public:
    // A window read that the storage cut short (logged): the answer of the count form and of the
    // samples form. Never a count, so a channel with samples in the window never reads as empty.
    static constexpr uint64_t kWindowReadFailed = UINT64_MAX;
    static constexpr int32_t kWindowSamplesFailed = -1;

    virtual ~ILmChannel() = default;

    // Fixed-period values over [from, to): entry i is for the time from + i x period; at most
    // `count` entries are written from buffer position `firstIndex`. The overloads whose element
    // type differs from the channel's log an error and return false.
    virtual bool GetNumValoriOgni(uint64_t period, uint64_t from, uint64_t to, uint32_t& count) = 0;
    virtual bool GetValoriOgni(uint64_t period, uint64_t from, uint64_t to, DataStreamSample<double>* records,
                               uint32_t firstIndex, uint32_t count) = 0;
    virtual bool GetValoriOgni(uint64_t period, uint64_t from, uint64_t to, DataStreamSample<float>* records,
                               uint32_t firstIndex, uint32_t count) = 0;
    virtual bool GetValoriOgni(uint64_t period, uint64_t from, uint64_t to, double* values, uint32_t firstIndex,
                               uint32_t count) = 0;
    virtual bool GetValoriOgni(uint64_t period, uint64_t from, uint64_t to, float* values, uint32_t firstIndex,
                               uint32_t count) = 0;
    // Every record; 0 and nothing written when the capacity is below the record count.
    virtual uint64_t GetValori(DataStreamSample<double>* records, uint64_t capacity) = 0;
    virtual uint64_t GetValori(DataStreamSample<float>* records, uint64_t capacity) = 0;
    // Every sample, times in seconds; 0 and nothing written when the capacity is too small.
    virtual int32_t GetSamples(double* times, double* values, int32_t capacity) = 0;
    // Samples with from <= time < to, times in seconds; writes at most `maximum` of them and
    // returns how many the window holds, or kWindowSamplesFailed.
    virtual int32_t GetSamplesInWindow(uint64_t from, uint64_t to, double* times, double* values, int32_t maximum) = 0;

    virtual void SetName(std::string name) = 0;
    virtual const std::string& GetName() const = 0;
    virtual void SetUnitWide(const std::wstring& unit) = 0;
    virtual void SetUnit(const std::string& unit) = 0;
    virtual const std::string& GetUnit() const = 0;
    virtual void SetDisplayAttribute(int32_t decimals) = 0;
    virtual int32_t GetDisplayAttribute() const = 0;
    virtual bool HasDisplayAttribute() const = 0;
    virtual float GetFrequency() const = 0;
    virtual uint64_t GetPeriod() const = 0;
    virtual uint64_t GetNumSamples() = 0;
    // kWindowReadFailed when the storage gives out before the window's end.
    virtual uint64_t GetNumSamplesInWindow(uint64_t from, uint64_t to) = 0;
    // 0 and 1 while the storage reports no record (nothing written, or storage closed).
    virtual uint64_t GetFirstTime() const = 0;
    virtual uint64_t GetLastTime() const = 0;
    // -1 and 1 until a value was stored.
    virtual float GetMinValue() const = 0;
    virtual double GetMinValueAsDouble() const = 0;
    virtual float GetMaxValue() const = 0;
    virtual double GetMaxValueAsDouble() const = 0;
    virtual void SetSpeedChannel(bool on) = 0;
    virtual bool IsSpeedChannel() const = 0;
    virtual void SetLateralAccChannel(bool on) = 0;
    virtual bool IsLateralAccChannel() const = 0;
    virtual void SetBitFieldFlag1(bool on) = 0;
    virtual bool IsBitFieldFlag1() const = 0;
    virtual void SetFpCode(uint32_t code) = 0;
    virtual uint32_t GetFpCode() const = 0;
    virtual void SetSampleFormat(uint32_t format) = 0;
    virtual uint32_t GetSampleFormat() const = 0;
    virtual void SetFlags(uint32_t flags) = 0;
    virtual uint32_t GetFlags() const = 0;
    virtual void SetBitFieldFlag2(bool on) = 0;
    virtual bool IsBitFieldFlag2() const = 0;
    virtual void SetFlagsBit10(bool on) = 0;
    virtual bool HasFlagsBit10() const = 0;
    virtual void SetIndex(uint16_t index) = 0;
    virtual uint16_t GetIndex() const = 0;
    virtual void SetType(uint32_t type) = 0;
    virtual uint32_t GetType() const = 0;
    virtual void SetDeviceCode(uint16_t code) = 0;
    virtual uint16_t GetDeviceCode() const = 0;
    virtual void SetDeviceSerial(uint32_t serial) = 0;
    virtual uint32_t GetDeviceSerial() const = 0;
    virtual void SetPeriod(uint64_t period) = 0;
    virtual void SetStepwise(bool on) = 0;
    virtual bool IsStepwise() const = 0;
    virtual bool GetOptionBit1() const = 0;
    virtual void SetOptionBit1(bool on) = 0;
    virtual int32_t GetExtraNumber() const = 0;
    virtual bool GetExtraFlag() const = 0;
    // Appends one sample; returns one of the kAddValore codes.
    virtual int AddValore(uint64_t time, double value) = 0;
    virtual int AddValore(uint64_t time, float value) = 0;
    // Ends appending: the backing file keeps exactly the records written.
    virtual void CloseStorage() = 0;
    // Moves every sample time, and the first and last times, by to - from (wrapping, so a move
    // to an earlier time works).
    virtual void ShiftTimes(uint64_t from, uint64_t to) = 0;
    // The sampling-interval histogram keyed by whole milliseconds.
    virtual void GetSamplingIntervals(std::map<std::string, int32_t>& intervals) = 0;
    virtual void DumpStatistics(std::ostream& out) = 0;
    virtual std::ostream& DumpMinMaxTimes(std::ostream& out) = 0;
    // Copies the backing file's path into `path` when given; true while the storage is usable.
    virtual bool GetStorageFileName(std::wstring* path) const = 0;
    virtual bool GetStorageFileName(std::string* path) const = 0;
    // Why the backing file failed, naming its folder; empty while it has not.
    virtual std::wstring GetStorageFailure() const { return {}; }
    // The system's cause of that failure alone ("too many open files"); empty while it has not.
    virtual std::wstring GetStorageCause() const { return {}; }
    // True for a channel whose samples are floats. The parsed channels answer by their element
    // type; the super parser asks, as it joins float channels only.
    virtual bool HoldsFloatSamples() const { return false; }
};
