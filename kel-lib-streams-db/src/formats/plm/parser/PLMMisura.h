#pragma once
// The per-row view of a PLM file object and the set of them, one per row. Every live measure
// object is listed in one process-wide registry, so that a new unit or format text of one row
// reaches every other measure object of that row. The registry takes a lock of its own: measure
// objects of different file objects may be built and destroyed on different threads.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPLM;
class IUserUnitOfMeasureManager;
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
    uint32_t SetFlagWord(uint32_t value) { return words_[0] = value; }
    uint32_t FlagWord() const { return words_[0]; }
    // The next word selects one of the five after it; an index outside 0..4 stores nothing and
    // gives 0, else the value stored.
    void SetSlotSelector(uint32_t index) { words_[1] = index; }
    uint32_t SetSelectedSlot(uint32_t value) { return SetSlot(words_[1], value); }
    uint32_t SetSlot(uint32_t index, uint32_t value) { return index < 5 ? words_[2 + index] = value : 0; }
    uint32_t Slot(uint32_t index) const { return index < 5 ? words_[2 + index] : 0; }

    const std::wstring& UnitText() const { return unitText_; }
    const std::wstring& DisplayFormat() const { return displayFormat_; }
    int32_t Decimals() const { return decimals_; }
    // Replace the text here and in every other measure object of the same owner and row.
    void SetUnitText(const std::wstring& text);
    void SetDisplayFormat(const std::wstring& text);

    // Live measure objects, in creation order: a copy taken under the registry's lock.
    static std::vector<CPLMMisura*> Registry();

    // --- Measure settings and display formats (PLMMisura-settings.cpp) ---
    // Each change marks the file object modified; the ones that change samples reload the row
    // when the file object holds them. Without a channel (or calibration) record nothing changes
    // and the result is 0 or false.
    float SetScale(float value);
    float SetOffset(float value);
    // The low 5 bits of the filter word, read back signed (-16..15).
    int32_t SetFilterPasses(int32_t value);
    uint32_t SetSensorSubCode(uint32_t value);
    bool SetInvert(int32_t value);
    // The five sensor parameters; false (logged, nothing changed) for a sensor id the parameter
    // does not apply to.
    bool SetParametro_1(float value);
    bool SetParametro_2(float value);
    bool SetParametro_3(float value);
    bool SetParametro_4(float value);
    bool SetParametro_5(float value);
    // Format, decimals and value text, and the unit text, shared with the row's other views.
    void UpdateDisplayFormat();
    void UpdateUnitText();
    // The current value and its text in the display format.
    void SetCurrentValue(float value);
    float CurrentValue() const { return currentValue_; }
    const std::wstring& ValueText() const { return currentText_; }

    // --- Sensor parameter descriptions (PLMMisura-parameters.cpp) ---
    // What parameter 1..5 of the row's sensor shows: the value, a label and its translation key,
    // flag1 (an editable setting), flag2 (always 0) and flag3 (the engine-speed sensor).
    float GetParameterInfo_1(uint8_t& flag1, uint8_t& flag2, uint8_t& flag3, std::wstring& label,
                             std::wstring& key) const;
    float GetParameterInfo_2(uint8_t& flag1, uint8_t& flag2, uint8_t& flag3, std::wstring& label,
                             std::wstring& key) const;
    float GetParameterInfo_3(uint8_t& flag1, uint8_t& flag2, uint8_t& flag3, std::wstring& label,
                             std::wstring& key) const;
    float GetParameterInfo_4(uint8_t& flag1, uint8_t& flag2, uint8_t& flag3, std::wstring& label,
                             std::wstring& key) const;
    float GetParameterInfo_5(uint8_t& flag1, uint8_t& flag2, uint8_t& flag3, std::wstring& label,
                             std::wstring& key) const;
    // By number; a number outside 1..5 gives the unused-parameter texts and 0.
    float GetParameterInfo(int32_t number, uint8_t& flag1, uint8_t& flag2, uint8_t& flag3, std::wstring& label,
                           std::wstring& key) const;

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
    // The records looked up again at each call, so that a view outliving a re-read of its file
    // object never writes through a stale pointer.
    uint8_t* LiveChannelRecord() const;
    uint8_t* LiveCalibrationRecord() const;
    // Marks the file object modified and reloads the row when it holds its samples.
    void Changed(bool reload) const;
    bool SetParameter(int32_t number, float value);
    float SetChannelFloat(size_t offset, float value);
    // The units manager of the owner's converter (null without one) and its length factor.
    const IUserUnitOfMeasureManager* Units() const;
    float UserLengthFactor() const;
    // Applies `apply` to every registered view of the owner's row, under the registry's lock.
    static void ForEachView(const CPLM* owner, int32_t row, const std::function<void(CPLMMisura&)>& apply);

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
    std::vector<std::unique_ptr<CPLMMisura>> measures_;
};
