/*
 * Turns edited text back into the raw bytes of a sample, the opposite direction to the sample
 * converters. CreateBackConverter picks a class by data type; Describe then lists the edit fields
 * with their starting texts, and SetFromText or Step encodes the edited texts into the raw buffer,
 * which GetRawData hands out. The texts go back in the order in which Describe listed the items,
 * so the two must stay in step. CanCreateBackConverter and CanStepBackConverter answer from the
 * types alone, without building an object.
 */
#include "kel-lib-funzioni/src/back-converters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kel-lib-funzioni/src/sample-decoders-internal.h"
#include "kel-lib-streams-db/src/formats/SessionVocabularies.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/number-text.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

using sample_internal::SaturateToInt32;

namespace
{

// Gear codes run from -10 to 9. The lowest one stands for "no gear" and is also what ParseGearText
// returns for text it does not know.
constexpr int32_t kNoGear = -10;
constexpr int32_t kTopGear = 9;
constexpr size_t kAssociatedTextBytes = 5; // at bytes 2 to 6, NUL-terminated within byte 7
const wchar_t* const kGearLabel = L"Gear B-OD-W-S-P-D-R-N-L-H or 1-9";

bool HasBackConverters(int32_t channelType)
{
    // Negative types are dropped before the cast, which would turn -1 into 4294967295.
    if (channelType < 0)
        return false;
    const auto t = static_cast<uint32_t>(channelType);
    return (t >= kTIPO_CH_ANALOGICO && t <= kTIPO_CH_MATH) || (t >= kTIPO_CH_GEAR && t <= kTIPO_CH_BLUETOOTH) ||
           t == kTIPO_CH_CAN1_OUTPUT || t == kTIPO_CH_CAN2_OUTPUT;
}

// The one character that the gear formatter prints for a code -10 to 9.
char GearChar(int32_t code)
{
    // The character comes from the display formatter itself, so a stored gear looks the same as a
    // shown one. The buffer starts zeroed, so the result is NUL if nothing is printed.
    SConverterContext context;
    uint8_t raw[2];
    WriteLE(raw, static_cast<int16_t>(code));
    char buffer[kValueTextSize] = {};
    FormatGear(context, raw, buffer);
    return buffer[0];
}

// The step text for a value: the largest whose bound the value's magnitude strictly exceeds.
const wchar_t* StepText(EBackSteps steps, double v)
{
    if (steps == EBackSteps::kFloat)
    {
        // The bounds must stay in descending order, because the first hit wins. 1500 is not above
        // 2000 but is above 200, so its step is 100.0; exactly 20 gets 1.0, since the comparison
        // is strict.
        static const struct
        {
            double bound;
            const wchar_t* text;
        } kFloatSteps[] = {{2000, L"1000.0"}, {200, L"100.0"}, {20, L"10.0"}, {2, L"1.0"}};
        for (const auto& s : kFloatSteps)
        {
            if (v < -s.bound || v > s.bound)
                return s.text;
        }
        return L"0.1";
    }
    // 501 steps by 100 and 500 by 10. Small integers skip this level, as 8 bit values do not reach
    // it.
    if (steps == EBackSteps::kInteger && (v < -500 || v > 500))
        return L"100";
    if (v < -50 || v > 50)
        return L"10";
    return L"1";
}

// A whole number of decimal digits, blanks around it and a fraction of zeros allowed.
bool ReadDigits(const std::wstring& text, std::wstring& digits)
{
    // " 158.00 " gives "158", while "15.8" and ".0" are refused, the last because nothing is left
    // before the point. The output is written only on success.
    const size_t begin = text.find_first_not_of(L" \t");
    const size_t end = text.find_last_not_of(L" \t");
    if (begin == std::wstring::npos)
        return false;
    std::wstring body = text.substr(begin, end - begin + 1);
    const size_t point = body.find(L'.');
    if (point != std::wstring::npos)
    {
        if (body.find_first_not_of(L'0', point + 1) != std::wstring::npos)
            return false;
        body.resize(point);
    }
    if (body.empty() || body.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    digits = body;
    return true;
}

} // namespace

SBackConverterItem MakeBackConverterItem(const std::wstring& label, const std::wstring& text, int32_t kind)
{
    return SBackConverterItem{label, text, kind};
}

// ---- Base ----

CBackConverter::CBackConverter(const SConverterContext* context, int32_t width) : context_(context), width_(width) {}

// Only the width in use is zeroed, so width_ must not exceed the size of raw_.
void CBackConverter::Clear() { std::memset(raw_, 0, static_cast<size_t>(width_)); }

// The caller gets the converter's own buffer and not a copy; a later SetFromText or Step
// overwrites the bytes behind the pointer.
const uint8_t* CBackConverter::GetRawData(const uint8_t*& address, int32_t& size) const
{
    address = raw_;
    size = width_;
    return raw_;
}

// ---- Numbers ----

const SNumericBackLayout kNumericBackLayouts[] = {
    {4, EncodeInt32, L"Signed 32 bit Integer", kBackEditSigned, EBackSteps::kInteger},
    {2, EncodeInt16, L"Signed 16 bit Integer", kBackEditSigned, EBackSteps::kInteger},
    {1, EncodeInt8, L"Signed 8 bit Integer", kBackEditSigned, EBackSteps::kSmallInteger},
    {4, EncodeU32, L"Unsigned 32 bit Integer", kBackEditUnsigned, EBackSteps::kInteger},
    {2, EncodeInt16, L"Unsigned 16 bit Integer", kBackEditUnsigned, EBackSteps::kInteger},
    {1, EncodeInt8, L"Unsigned 8 bit Integer", kBackEditUnsigned, EBackSteps::kSmallInteger},
    {4, EncodeF32, L"32 bit Float", kBackEditFloat, EBackSteps::kFloat},
    {2, EncodeF16, L"16 bit Float", kBackEditFloat, EBackSteps::kFloat},
    {8, EncodeF64, L"64 bit Float", kBackEditDouble, EBackSteps::kFloat},
};

// The layout row carries all that differs between the number types: width, encoder, label, edit
// kind and step scale. The 16 and 8 bit unsigned rows use the same encoders as the signed ones.
CNumericBackConverter::CNumericBackConverter(const SConverterContext* context, const SNumericBackLayout& layout)
    : CSteppedBackConverter(context, layout.width), layout_(layout)
{
}

void CNumericBackConverter::Describe(const std::vector<std::wstring>& current, double value, const std::wstring&,
                                     std::vector<SBackConverterItem>& items) const
{
    std::wstring valueText;
    std::wstring stepText;
    // Exactly two texts mean that an edit is under way, and both are kept as typed. Otherwise the
    // texts are derived from the value: 1500 in a 16 bit integer gives "1500" with step "100".
    if (current.size() == 2)
    {
        valueText = current[0];
        stepText = current[1];
    }
    else
    {
        // Unsigned 32 bit values need the 64 bit path: through SaturateToInt32 a value of
        // 4000000000 would be shown as 2147483647.
        if (layout_.steps == EBackSteps::kFloat)
            valueText = DoubleToWString(value);
        else if (layout_.encode == EncodeU32) // its values reach 4294967295
            valueText = Int64ToWString(sample_internal::SaturateToInt64(std::trunc(value)));
        else
            valueText = IntToWString(SaturateToInt32(value));
        stepText = StepText(layout_.steps, value);
    }
    items.push_back(MakeBackConverterItem(layout_.label, valueText, layout_.kind));
    items.push_back(MakeBackConverterItem(L"Step", stepText, layout_.kind));
}

// Only the first text is encoded; the step text may be missing or present. With no text the raw
// bytes stay as they were.
bool CNumericBackConverter::SetFromText(const std::vector<std::wstring>& texts)
{
    if (texts.empty())
        return false;
    layout_.encode(Context(), WStringToDouble(texts[0]), Raw(), Width());
    return true;
}

bool CNumericBackConverter::Step(std::vector<std::wstring>& texts, int32_t direction)
{
    if (texts.size() < 2)
        return false;
    // The direction is a factor: "120" with step "10" and direction -1 gives 110. The new text is
    // this sum itself, not a value read back from the encoded bytes.
    const double value = WStringToDouble(texts[0]) + direction * WStringToDouble(texts[1]);
    layout_.encode(Context(), value, Raw(), Width());
    texts[0] = DoubleToWString(value);
    return true;
}

// ---- Gears ----

int32_t ParseGearText(const IBackConverter*, const std::wstring& text)
{
    // For letters only the first character counts, so "Drive" is read as 'D'. Case matters: 'd' is
    // -6 and 'D' is -2.
    if (text.empty() || text[0] == L'-')
        return kNoGear;
    switch (text[0])
    {
    case L'B': return -7;
    case L'd': return -6;
    case L'W': return -5;
    case L'S': return -4;
    case L'P': return -3;
    case L'D': return -2;
    case L'R': return -1;
    case L'N': return 0;
    case L'L': return -8;
    case L'H': return -9;
    default: break;
    }
    // Numbers outside 1 to 9 give kNoGear. That includes "0": the code 0 is reached only through
    // 'N'.
    const int32_t n = WStringToLong(text);
    return n >= 1 && n <= kTopGear ? n : kNoGear;
}

// In the 8 byte form the gear is stored twice, as a code in bytes 0 and 1 and as a character in
// byte 2. Clear has to run before the code is written, or it would wipe it; it also leaves the
// NULs that end the string.
void CGearBackConverter::Store(int32_t code)
{
    if (Width() == 8) // the associated string holds the code's character
    {
        Clear();
        Raw()[2] = static_cast<uint8_t>(GearChar(code));
    }
    WriteLE(Raw(), static_cast<int16_t>(code));
}

void CGearBackConverter::Describe(const std::vector<std::wstring>& current, double, const std::wstring& valueText,
                                  std::vector<SBackConverterItem>& items) const
{
    items.push_back(MakeBackConverterItem(kGearLabel, current.size() == 1 ? current[0] : valueText, kBackEditText));
}

// Unknown text is not refused but stored as kNoGear; only an empty list returns false.
bool CGearBackConverter::SetFromText(const std::vector<std::wstring>& texts)
{
    if (texts.empty())
        return false;
    Store(ParseGearText(this, texts[0]));
    return true;
}

bool CGearBackConverter::Step(std::vector<std::wstring>& texts, int32_t direction)
{
    if (texts.empty())
        return false;
    // Stepping past either end goes to the other: 9 + 1 gives -10 and -10 - 1 gives 9. Larger
    // directions also land on the end itself, so 9 + 3 gives -10 too.
    int32_t code = ParseGearText(this, texts[0]) + direction;
    if (code < kNoGear)
        code = kTopGear;
    else if (code > kTopGear)
        code = kNoGear;
    Store(code);
    // The next step parses this character again, so FormatGear and ParseGearText must agree on the
    // letters; one the parser does not know would restart from kNoGear.
    texts[0] = std::wstring(1, static_cast<wchar_t>(GearChar(code)));
    return true;
}

// ---- Associated string ----

CBackConverterS16str6::CBackConverterS16str6(const SConverterContext* c) : CUnsteppedBackConverter(c, 8) {}

void CBackConverterS16str6::Describe(const std::vector<std::wstring>& current, double value,
                                     const std::wstring& valueText, std::vector<SBackConverterItem>& items) const
{
    // The number comes first and the string second, the order in which SetFromText reads them.
    const bool edited = current.size() == 2;
    items.push_back(MakeBackConverterItem(L"Signed 16 bit Integer",
                                          edited ? current[0] : IntToWString(SaturateToInt32(value)), kBackEditSigned));
    items.push_back(MakeBackConverterItem(L"Associated String", edited ? current[1] : valueText, kBackEditText));
}

bool CBackConverterS16str6::SetFromText(const std::vector<std::wstring>& texts)
{
    if (texts.size() < 2)
        return false;
    const float f = WStringToFloat(texts[0]);
    // Halves are rounded away from zero: 2.5 becomes 3 and -2.5 becomes -3. Zero takes the second
    // branch, where -0.5 is cut to 0.
    const float rounded = f > 0.0f ? std::trunc(f + 0.5f) : std::trunc(f - 0.5f);
    // Zeroing first removes the rest of a longer earlier text and keeps byte 7 as the terminator.
    Clear();
    WriteLE(Raw(), static_cast<int16_t>(SaturateToInt32(rounded)));
    const std::string text = WStringToUtf8(texts[1]);
    // The limit counts UTF-8 bytes, not characters: "TURBO1" is stored as "TURBO".
    std::memcpy(Raw() + 2, text.data(), std::min(text.size(), kAssociatedTextBytes));
    return true;
}

// ---- Bit field ----

CBackConverterU8bitfield::CBackConverterU8bitfield(const SConverterContext* c) : CUnsteppedBackConverter(c, 1) {}

void CBackConverterU8bitfield::Describe(const std::vector<std::wstring>& current, double, const std::wstring& valueText,
                                        std::vector<SBackConverterItem>& items) const
{
    items.push_back(
        MakeBackConverterItem(L"8 bit Field", current.size() == 1 ? current[0] : valueText, kBackEditBitfield));
}

// Each digit from 1 to 8 names a set bit, with 1 as the lowest: "158" sets bits 0, 4 and 7, which
// is 1 + 16 + 128 = 145. The order of the digits does not matter.
bool CBackConverterU8bitfield::SetFromText(const std::vector<std::wstring>& texts)
{
    std::wstring digits;
    if (texts.empty() || !ReadDigits(texts[0], digits))
        return false;
    uint8_t bits = 0;
    if (digits.find_first_not_of(L'0') != std::wstring::npos) // a plain zero is no bit at all
    {
        for (const wchar_t d : digits)
        {
            // Zeros are accepted only when the text has no other digit, so "0" clears all the bits
            // but "10" is refused.
            if (d < L'1' || d > L'8')
                return false;
            const auto bit = static_cast<uint8_t>(1u << (d - L'1'));
            // A repeated digit, as in "11", is refused and not ignored.
            if (bits & bit)
                return false;
            bits |= bit;
        }
    }
    // The byte is written after the whole text has passed, so a refused text leaves the old value
    // in place.
    Raw()[0] = bits;
    return true;
}

// ---- Factory ----

std::unique_ptr<IBackConverter> CreateBackConverter(IConverter* converter, FID code, int32_t dataType,
                                                    int32_t channelType)
{
    // The cast gives null both for a null converter and for one that is not a CConverter, so the
    // two cases share one exit.
    auto* plain = dynamic_cast<CConverter*>(converter);
    if (plain == nullptr || !HasBackConverters(channelType))
        return nullptr;
    // The back converter keeps this pointer into the converter's context and does not own it, so
    // the converter must outlive the object returned here.
    const SConverterContext* c = &plain->GetContext();
    switch (dataType)
    {
    case kSMPL_FMT_S32: return std::make_unique<CBackConverterS32>(c);
    case kSMPL_FMT_S16: return std::make_unique<CBackConverterS16>(c);
    case kSMPL_FMT_S8: return std::make_unique<CBackConverterS8>(c);
    case kSMPL_FMT_U32: return std::make_unique<CBackConverterU32>(c);
    case kSMPL_FMT_U16: return std::make_unique<CBackConverterU16>(c);
    case kSMPL_FMT_U8: return std::make_unique<CBackConverterU8>(c);
    case kSMPL_FMT_FLOAT: return std::make_unique<CBackConverterF32diretto>(c);
    case kSMPL_FMT_GEAR: return std::make_unique<CBackConverterS16gear>(c);
    case kSMPL_FMT_BITFIELD_8: return std::make_unique<CBackConverterU8bitfield>(c);
    case kSMPL_FMT_STR_CODE_2_6:
        // This is the only format for which the measure code matters: a gear measure gets the
        // class that keeps code and character together.
        if (IsGearMeasure(code))
            return std::make_unique<CBackConverterS16str6gear>(c);
        return std::make_unique<CBackConverterS16str6>(c);
    case kSMPL_FMT_F16: return std::make_unique<CBackConverterF16diretto>(c);
    case kSMPL_FMT_F64: return std::make_unique<CBackConverterF64diretto>(c);
    default: return nullptr;
    }
}

// Must name the same formats as the switch in CreateBackConverter, so a format added there has to
// be added here. A true result is not a promise of an object, since the kind of converter is not
// checked here.
bool CanCreateBackConverter(int32_t dataType, int32_t channelType)
{
    if (!HasBackConverters(channelType))
        return false;
    return (dataType >= kSMPL_FMT_S32 && dataType <= kSMPL_FMT_FLOAT) || dataType == kSMPL_FMT_GEAR ||
           dataType == kSMPL_FMT_BITFIELD_8 || dataType == kSMPL_FMT_STR_CODE_2_6 || dataType == kSMPL_FMT_F16 ||
           dataType == kSMPL_FMT_F64;
}

// Leaves out the bit field and the associated string of measures that are not gears, the two
// formats whose classes derive from CUnsteppedBackConverter.
bool CanStepBackConverter(FID code, int32_t dataType, int32_t channelType)
{
    if (!HasBackConverters(channelType))
        return false;
    return (dataType >= kSMPL_FMT_S32 && dataType <= kSMPL_FMT_FLOAT) || dataType == kSMPL_FMT_GEAR ||
           dataType == kSMPL_FMT_F16 || dataType == kSMPL_FMT_F64 ||
           (dataType == kSMPL_FMT_STR_CODE_2_6 && IsGearMeasure(code));
}

float ApplyUnitScale(const SUnitRecord& unit, float x) { return x * unit.scale + unit.offset; }
// Exact reverse order of ApplyUnitScale: the offset is taken off before the division. With scale
// 1.8 and offset 32, 100 becomes 212, and (212 - 32) / 1.8 gives 100 again. The scale must not be
// zero.
float RemoveUnitScale(const SUnitRecord& unit, float x) { return (x - unit.offset) / unit.scale; }
