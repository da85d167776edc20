#pragma once
// The per-row view of a PLM file object and the set of them, one per row. Every live measure
// object is listed in one process-wide registry (unlocked: the host makes one call at a time), so
// that a new unit or format text of one row reaches every other measure object of that row.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPLM;
struct SPlmChannelHeader;

class CPLMMisura
{
public:
    CPLMMisura(CPLM* owner, int32_t row, int32_t extra);
    ~CPLMMisura();
    CPLMMisura(const CPLMMisura&) = delete;
    CPLMMisura& operator=(const CPLMMisura&) = delete;

    CPLM* Owner() const { return owner_; }
    int32_t Row() const { return row_; }
    const float* Samples() const { return samples_; }
    uint8_t* ChannelRecord() const { return channelRecord_; }
    uint8_t* CalibrationRecord() const { return calibrationRecord_; }
    SPlmChannelHeader* ChannelHeader() const { return channelHeader_; }

    float GetScale() const;
    int32_t GetSampleCount() const;
    // True when the row flag marks a row that a sibling raw GPS log replaces (-3).
    bool IsSkipMarked() const;

    // The first of the object's reserved words serves as its flag word; nothing else reads it.
    void SetFlagBit4(bool on);
    void SetFlagBit0(bool on);
    void SetFlagWord(uint32_t value) { words_[0] = value; }
    uint32_t FlagWord() const { return words_[0]; }

    const std::wstring& UnitText() const { return unitText_; }
    const std::wstring& DisplayFormat() const { return displayFormat_; }
    int32_t Decimals() const { return decimals_; }
    // Replace the text here and in every other measure object of the same owner and row.
    void SetUnitText(const std::wstring& text);
    void SetDisplayFormat(const std::wstring& text);

    // Live measure objects, in creation order.
    static const std::vector<CPLMMisura*>& Registry();

    // Time lookups over the row's samples as the owner holds them now (t in ms).
    // The sample period in the channel header; 0 without one.
    int16_t GetPeriodMs() const;
    // Linear between the samples around t, or the sample held when the row is stepped; 0 below
    // two samples or without a period.
    float ValueAtTime(uint32_t t) const;
    // The sample at t / period, held at the last one; 0 below two samples or without a period.
    float HeldValueAtTime(uint32_t t) const;

private:
    void RewriteBinarySensorField();

    CPLM* owner_;
    int32_t row_;
    int32_t extra_;
    uint32_t sampleCount_ = 0;
    const float* samples_ = nullptr;
    uint8_t* channelRecord_ = nullptr;
    uint8_t* calibrationRecord_ = nullptr;
    SPlmChannelHeader* channelHeader_ = nullptr;
    float currentValue_ = 0.0f;
    std::wstring currentText_;
    int32_t unused_ = 0;
    std::wstring unusedText_;
    uint32_t words_[7] = {};
    std::wstring displayFormat_;
    std::wstring unitText_;
    int32_t decimals_ = 0;
};

class CPLMMisuraSet
{
public:
    explicit CPLMMisuraSet(CPLM* owner);
    ~CPLMMisuraSet();
    CPLMMisuraSet(const CPLMMisuraSet&) = delete;
    CPLMMisuraSet& operator=(const CPLMMisuraSet&) = delete;

    size_t Size() const { return measures_.size(); }
    CPLMMisura* At(size_t row) const { return row < measures_.size() ? measures_[row].get() : nullptr; }

private:
    CPLM* owner_;
    std::vector<std::unique_ptr<CPLMMisura>> measures_;
};
