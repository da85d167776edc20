#pragma once
// Back converters: an edited value, given as text, back into the raw bytes of one sample of a
// channel, with the edit items that describe it and stepping by a step given as text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kel-lib-funzioni/src/channel-converter.h"

// Edit kinds of the items.
enum : int32_t
{
    kBackEditSigned = 2,
    kBackEditUnsigned = 3,
    kBackEditFloat = 4, // 16 or 32 bits
    kBackEditDouble = 5,
    kBackEditText = 6, // gear or associated string
    kBackEditBitfield = 7,
};

struct SBackConverterItem
{
    std::wstring label;
    std::wstring text;
    int32_t kind = 0;
};
SBackConverterItem MakeBackConverterItem(const std::wstring& label, const std::wstring& text, int32_t kind);

class IBackConverter
{
public:
    virtual ~IBackConverter() = default;
    // Zeroes the raw value.
    virtual void Clear() = 0;
    // The raw buffer and its width in bytes; the address is also the result.
    virtual const uint8_t* GetRawData(const uint8_t*& address, int32_t& size) const = 0;
    // Appends the edit items; `current` holds texts already being edited, `value` and `valueText`
    // are the sample's value.
    virtual void Describe(const std::vector<std::wstring>& current, double value, const std::wstring& valueText,
                          std::vector<SBackConverterItem>& items) const = 0;
    // Encodes the edited texts; false, with nothing changed, when they cannot be stored.
    virtual bool SetFromText(const std::vector<std::wstring>& texts) = 0;
    // The first text stepped by the second (numbers) or by one gear; the first text is replaced
    // by the new value.
    virtual bool Increment(std::vector<std::wstring>& texts) = 0;
    virtual bool Decrement(std::vector<std::wstring>& texts) = 0;
};

// Holds the raw bytes; reads only the unit record of the converter's context, which must outlive it.
class CBackConverter : public IBackConverter
{
public:
    CBackConverter(const SConverterContext* context, int32_t width);

    void Clear() override;
    const uint8_t* GetRawData(const uint8_t*& address, int32_t& size) const override;

protected:
    const SConverterContext& Context() const { return *context_; }
    uint8_t* Raw() { return raw_; }
    int32_t Width() const { return width_; }

private:
    const SConverterContext* context_;
    int32_t width_;
    uint8_t raw_[8] = {};
};

// Layouts stepped up (+1) or down (-1).
class CSteppedBackConverter : public CBackConverter
{
public:
    bool Increment(std::vector<std::wstring>& texts) override { return Step(texts, 1); }
    bool Decrement(std::vector<std::wstring>& texts) override { return Step(texts, -1); }

protected:
    using CBackConverter::CBackConverter;
    virtual bool Step(std::vector<std::wstring>& texts, int32_t direction) = 0;
};

// The numeric layouts: scaled by the unit, stepped by the value of a step text.
enum class EBackSteps
{
    kInteger,      // "1", "10", "100"
    kSmallInteger, // "1", "10"
    kFloat,        // "0.1" to "1000.0"
};
struct SNumericBackLayout
{
    int32_t width;
    void (*encode)(const SConverterContext&, double, uint8_t*, int);
    const wchar_t* label;
    int32_t kind;
    EBackSteps steps;
};
enum ENumericBackLayout
{
    kBackS32,
    kBackS16,
    kBackS8,
    kBackU32,
    kBackU16,
    kBackU8,
    kBackF32,
    kBackF16,
    kBackF64,
};
extern const SNumericBackLayout kNumericBackLayouts[];

class CNumericBackConverter : public CSteppedBackConverter
{
public:
    void Describe(const std::vector<std::wstring>& current, double value, const std::wstring& valueText,
                  std::vector<SBackConverterItem>& items) const override;
    bool SetFromText(const std::vector<std::wstring>& texts) override;

protected:
    CNumericBackConverter(const SConverterContext* context, const SNumericBackLayout& layout);
    // The first text plus or minus the second.
    bool Step(std::vector<std::wstring>& texts, int32_t direction) override;

private:
    const SNumericBackLayout& layout_;
};

template <ENumericBackLayout kLayout>
class CNumericBackConverterOf final : public CNumericBackConverter
{
public:
    explicit CNumericBackConverterOf(const SConverterContext* context)
        : CNumericBackConverter(context, kNumericBackLayouts[kLayout])
    {
    }
};
using CBackConverterS32 = CNumericBackConverterOf<kBackS32>;
using CBackConverterS16 = CNumericBackConverterOf<kBackS16>;
using CBackConverterS8 = CNumericBackConverterOf<kBackS8>;
using CBackConverterU32 = CNumericBackConverterOf<kBackU32>;
using CBackConverterU16 = CNumericBackConverterOf<kBackU16>;
using CBackConverterU8 = CNumericBackConverterOf<kBackU8>;
using CBackConverterF32diretto = CNumericBackConverterOf<kBackF32>;
using CBackConverterF16diretto = CNumericBackConverterOf<kBackF16>;
using CBackConverterF64diretto = CNumericBackConverterOf<kBackF64>;

// Gear codes -10 ("-") to 9, stepped in a cycle.
class CGearBackConverter : public CSteppedBackConverter
{
public:
    void Describe(const std::vector<std::wstring>& current, double value, const std::wstring& valueText,
                  std::vector<SBackConverterItem>& items) const override;
    bool SetFromText(const std::vector<std::wstring>& texts) override;

protected:
    using CSteppedBackConverter::CSteppedBackConverter;
    // One gear up or down.
    bool Step(std::vector<std::wstring>& texts, int32_t direction) override;

private:
    void Store(int32_t code);
};

// The gear code alone (2 bytes), or followed by its character as the associated string (8).
template <int32_t kWidth>
class CGearBackConverterOf final : public CGearBackConverter
{
public:
    explicit CGearBackConverterOf(const SConverterContext* context) : CGearBackConverter(context, kWidth) {}
};
using CBackConverterS16gear = CGearBackConverterOf<2>;
using CBackConverterS16str6gear = CGearBackConverterOf<8>;

// Layouts that are edited, not stepped.
class CUnsteppedBackConverter : public CBackConverter
{
public:
    bool Increment(std::vector<std::wstring>&) override { return false; }
    bool Decrement(std::vector<std::wstring>&) override { return false; }

protected:
    using CBackConverter::CBackConverter;
};

// A signed 16-bit value, not scaled, and a text of at most 5 bytes.
class CBackConverterS16str6 final : public CUnsteppedBackConverter
{
public:
    explicit CBackConverterS16str6(const SConverterContext* context);

    void Describe(const std::vector<std::wstring>& current, double value, const std::wstring& valueText,
                  std::vector<SBackConverterItem>& items) const override;
    bool SetFromText(const std::vector<std::wstring>& texts) override;
};

// Eight flags, edited as the numbers (1 = lowest bit) of the set bits written as decimal digits,
// the form in which the decoder shows them: "0" is no bit, "137" bits 1, 3 and 7.
class CBackConverterU8bitfield final : public CUnsteppedBackConverter
{
public:
    explicit CBackConverterU8bitfield(const SConverterContext* context);

    // False, with nothing changed, for a digit 0 or 9 in a longer number, a repeated digit or a
    // text that is not a whole number (blanks around it and a fraction of zeros are accepted).
    bool SetFromText(const std::vector<std::wstring>& texts) override;
    void Describe(const std::vector<std::wstring>& current, double value, const std::wstring& valueText,
                  std::vector<SBackConverterItem>& items) const override;
};

// Null for a converter that is not a CConverter, a channel type without back converters and a
// data type without one. The converter must outlive the result.
std::unique_ptr<IBackConverter> CreateBackConverter(IConverter* converter, FID code, int32_t dataType,
                                                    int32_t channelType);
bool CanCreateBackConverter(int32_t dataType, int32_t channelType);
bool CanStepBackConverter(FID code, int32_t dataType, int32_t channelType);

// The gear code of a text: its first character decides, a number 1 to 9 stands for itself and
// anything else is -10 ("-"). The back converter is not used.
int32_t ParseGearText(const IBackConverter* backConverter, const std::wstring& text);

// x * scale + offset, and its inverse (x - offset) / scale, in single precision.
float ApplyUnitScale(const SUnitRecord& unit, float x);
float RemoveUnitScale(const SUnitRecord& unit, float x);
