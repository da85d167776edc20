/*
 * Checks how edited texts become raw sample bytes, and which data types, channel types and codes
 * can be written back or stepped at all. Most tests build a Channel, which makes a converter and
 * then a back converter from it, pass texts to SetFromText, Increment or Decrement, and read the
 * result through Raw and Width. The first text is the value; the second is the step, or the string
 * for the associated-string type. Stored bytes persist between calls, so call order matters: a
 * refused text must leave the last accepted bytes in place. Describe produces the texts to start
 * editing from.
 */
#include "kel-lib-funzioni/src/back-converters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kel-lib-util-func/src/text/number-text.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

namespace
{

constexpr FID kSpeed = 0x10;              // PHI speed
constexpr FID kGear = 31;                 // PHI gear
// The PHI fills the low 7 bits and the OBJ starts at bit 7, so this is 0x606. GearCycle runs both
// gear codes through the same expectations.
constexpr FID kGearCode = 6 | (12u << 7); // PHI code of the object gear

// Takes the scale before the offset, the reverse of their order in SUnitRecord and InitUnitRecord.
// As shown = base x scale + offset, a back converter has to take the offset off and then divide by
// the scale.
SUnitRecord Unit(float scale, float offset)
{
    SUnitRecord u;
    std::memset(&u, 0, sizeof(u));
    u.scale = scale;
    u.offset = offset;
    return u;
}

// A converter of one data type over a unit, and a back converter made from it.
struct Channel
{
    // The defaults give a speed channel with an identity unit and channel type 1, so a test names
    // only what it varies. The same code and data type go to the descriptor, the converter and the
    // factory, which keeps the three consistent.
    Channel(int32_t dataType, FID code = kSpeed, SUnitRecord u = Unit(1.0f, 0.0f), int32_t channelType = 1) : unit(u)
    {
        std::memset(&descriptor, 0, sizeof(descriptor));
        descriptor.fp_code = code;
        descriptor.fmt = dataType;
        // Eight bytes hold the widest samples used here, the 64-bit float and the 2 + 6 byte
        // string.
        descriptor.sample_size = 8;
        converter = std::make_unique<CConverter>(&descriptor, code, &unit, true, 5, 0, 15);
        // May be null: FactoryAndChecks relies on that for refused combinations. Raw and Width
        // dereference the pointer unchecked, so other tests assert it first where the type is in
        // question.
        back = CreateBackConverter(converter.get(), code, dataType, channelType);
    }

    // Zero-extends the stored bytes into 64 bits, so a 2-byte -5 reads as 0xFFFB and not as a
    // sign-extended number. The size must not exceed 8, the room in v. The expected values assume
    // a little-endian host: byte 0 lands in the low bits.
    uint64_t Raw() const
    {
        const uint8_t* address = nullptr;
        int32_t size = 0;
        back->GetRawData(address, size);
        uint64_t v = 0;
        std::memcpy(&v, address, static_cast<size_t>(size));
        return v;
    }
    int32_t Width() const
    {
        const uint8_t* address = nullptr;
        int32_t size = 0;
        back->GetRawData(address, size);
        return size;
    }

    // The converter is given the addresses of unit and descriptor, so both are declared before it
    // and are destroyed after it. Moving a Channel would leave those addresses pointing at the old
    // object.
    SUnitRecord unit;
    SChannelDescriptor descriptor;
    std::unique_ptr<CConverter> converter;
    std::unique_ptr<IBackConverter> back;
};

// The 32-bit pattern is zero-extended to match what Raw returns for a 4-byte sample. Comparing
// patterns also tells -0.0 from 0.0, which comparing floats would not.
uint64_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
uint64_t Bits(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

TEST(BackConverters, EncodingsOfEditedTexts)
{
    // With scale 0.5 a typed 2.25 is 4.5 in raw units and is stored as 5, while 2.2 is 4.4 and is
    // stored as 4.
    const SUnitRecord half = Unit(0.5f, 0.0f);
    const SUnitRecord plain = Unit(1.0f, 0.0f);
    const SUnitRecord zero = Unit(0.0f, 0.0f); // 0 / 0 is NaN, 5 / 0 infinite
    // Integers are rounded, brought into the 32-bit range and only then cut to the sample width.
    // So 300 (0x12C) becomes 0x2C = 44 in one byte, and 1e30 becomes 0x7FFFFFFF, whose low 16 bits
    // are 0xFFFF. For the half float 65504 is the largest finite value, and anything above it
    // turns into infinity, 0x7C00.
    const struct
    {
        int32_t dataType;
        SUnitRecord unit;
        const wchar_t* text;
        uint64_t raw;
        int32_t width;
    } cases[] = {
        {kSMPL_FMT_S16, half, L"2.25", 5, 2},
        {kSMPL_FMT_S16, half, L"-2.25", 0xFFFB, 2}, // half away from zero: -5
        {kSMPL_FMT_S16, half, L"2.2", 4, 2},
        {kSMPL_FMT_S16, plain, L"not a number", 0, 2},
        {kSMPL_FMT_U8, plain, L"300", 44, 1}, // low bits, no clamping
        {kSMPL_FMT_S8, plain, L"-1", 0xFF, 1},
        {kSMPL_FMT_U16, plain, L"65535", 0xFFFF, 2},
        {kSMPL_FMT_S32, plain, L"-7", 0xFFFFFFF9, 4},
        {kSMPL_FMT_U32, plain, L"4294967295", 0xFFFFFFFF, 4},
        {kSMPL_FMT_FLOAT, plain, L"1.5", Bits(1.5f), 4},
        {kSMPL_FMT_F64, plain, L"0.1", Bits(0.1), 8},
        {kSMPL_FMT_F64, half, L"0.1", Bits(0.2), 8},
        {kSMPL_FMT_F16, plain, L"70000", 0x7C00, 2},
        {kSMPL_FMT_F16, plain, L"65505", 0x7C00, 2},
        {kSMPL_FMT_F16, plain, L"65504", 0x7BFF, 2},
        {kSMPL_FMT_F16, plain, L"1.0004", 0x3C00, 2}, // the mantissa is cut, not rounded
        {kSMPL_FMT_F16, plain, L"-0.0", 0x8000, 2},
        // Beyond the signed 32-bit range the integer saturates (64-bit for U32); NaN gives 0.
        {kSMPL_FMT_S32, plain, L"1e30", 0x7FFFFFFF, 4},
        {kSMPL_FMT_S32, plain, L"-1e30", 0x80000000, 4},
        {kSMPL_FMT_S32, zero, L"5", 0x7FFFFFFF, 4},
        {kSMPL_FMT_S32, zero, L"0", 0, 4},
        {kSMPL_FMT_S16, plain, L"1e30", 0xFFFF, 2},
        {kSMPL_FMT_S8, plain, L"-1e30", 0x00, 1},
        {kSMPL_FMT_U8, zero, L"0", 0, 1},
        {kSMPL_FMT_U32, plain, L"1e30", 0xFFFFFFFF, 4},
        {kSMPL_FMT_U32, plain, L"-1e30", 0, 4},
        {kSMPL_FMT_U32, zero, L"0", 0, 4},
    };
    for (const auto& c : cases)
    {
        Channel ch(c.dataType, kSpeed, c.unit);
        ASSERT_NE(ch.back, nullptr) << c.dataType;
        // True even for a text that is not a number: it is stored as 0. The result tells whether
        // enough texts came in, not whether they made sense.
        EXPECT_TRUE(ch.back->SetFromText({c.text}));
        EXPECT_EQ(ch.Raw(), c.raw) << c.dataType << " " << WStringToUtf8(c.text);
        EXPECT_EQ(ch.Width(), c.width) << c.dataType;
    }
}

TEST(BackConverters, DescriptionsAndStepTexts)
{
    const struct
    {
        int32_t dataType;
        // The current texts win only when both value and step are present. With {12, 7} they are
        // handed back as they are; with {12} alone the text and step are derived from the value,
        // giving 600 and 100.
        std::vector<std::wstring> current;
        // The value is cut toward zero for integer types, so -51.7 shows as -51, and it is limited
        // to the 32-bit range, so 3e9 shows as 2147483647 for the signed type. It is not limited
        // to the sample width: 1000 stays 1000 for 8 bits.
        double value;
        const wchar_t* label;
        const wchar_t* text;
        // The step grows with the size of the value, its sign ignored. For 16-bit and 32-bit
        // integers it is 100 above 500, 10 above 50 and 1 otherwise, so 500 still gives 10. The
        // 8-bit row with 1000 stops at 10. Floats start lower: 2.0 gives 0.1 and 2.5 gives 1.0.
        const wchar_t* step;
        // 2 for signed integers, 3 for unsigned, 4 for the 16-bit and 32-bit floats and 5 for the
        // 64-bit one. Later tests expect 6 for gear and string texts and 7 for a bit list.
        int32_t kind;
    } cases[] = {
        {kSMPL_FMT_S32, {}, 600, L"Signed 32 bit Integer", L"600", L"100", 2},
        {kSMPL_FMT_S32, {}, 50, L"Signed 32 bit Integer", L"50", L"1", 2}, // strict comparison
        {kSMPL_FMT_S32, {}, -51.7, L"Signed 32 bit Integer", L"-51", L"10", 2},
        {kSMPL_FMT_S32, {}, 3e9, L"Signed 32 bit Integer", L"2147483647", L"100", 2},
        {kSMPL_FMT_S32, {L"12", L"7"}, 600, L"Signed 32 bit Integer", L"12", L"7", 2},
        {kSMPL_FMT_S32, {L"12"}, 600, L"Signed 32 bit Integer", L"600", L"100", 2},
        {kSMPL_FMT_S16, {}, -501, L"Signed 16 bit Integer", L"-501", L"100", 2},
        {kSMPL_FMT_S8, {}, 1000, L"Signed 8 bit Integer", L"1000", L"10", 2},
        {kSMPL_FMT_U32, {}, 500, L"Unsigned 32 bit Integer", L"500", L"10", 3},
        {kSMPL_FMT_U32, {}, 3999999999.9, L"Unsigned 32 bit Integer", L"3999999999", L"100", 3},
        {kSMPL_FMT_U16, {}, 501, L"Unsigned 16 bit Integer", L"501", L"100", 3},
        {kSMPL_FMT_U8, {}, 51, L"Unsigned 8 bit Integer", L"51", L"10", 3},
        {kSMPL_FMT_FLOAT, {}, 2.0, L"32 bit Float", L"2", L"0.1", 4},
        {kSMPL_FMT_FLOAT, {}, 2.5, L"32 bit Float", L"2.5", L"1.0", 4},
        {kSMPL_FMT_FLOAT, {}, -20.5, L"32 bit Float", L"-20.5", L"10.0", 4},
        {kSMPL_FMT_F16, {}, 200.5, L"16 bit Float", L"200.5", L"100.0", 4},
        {kSMPL_FMT_F64, {}, 1234567.0, L"64 bit Float", L"1.23457e+06", L"1000.0", 5},
    };
    for (const auto& c : cases)
    {
        Channel ch(c.dataType);
        // The item already present must survive at index 0, so the value is expected at index 1
        // and the step at index 2.
        std::vector<SBackConverterItem> items(1); // appended to, not emptied
        ch.back->Describe(c.current, c.value, L"ignored", items);
        ASSERT_EQ(items.size(), 3u) << c.dataType << " " << c.value;
        EXPECT_EQ(items[1].label, c.label);
        EXPECT_EQ(items[1].text, c.text) << c.dataType << " " << c.value;
        EXPECT_EQ(items[1].kind, c.kind);
        EXPECT_EQ(items[2].label, L"Step");
        EXPECT_EQ(items[2].text, c.step) << c.dataType << " " << c.value;
        EXPECT_EQ(items[2].kind, c.kind);
    }
}

TEST(BackConverters, NumericSteps)
{
    Channel f32(kSMPL_FMT_FLOAT);
    // Increment and Decrement rewrite the first text in place and store the new value in the same
    // call. The second text, the step, is read from the vector each time.
    std::vector<std::wstring> texts = {L"1.5", L"0.1"};
    EXPECT_TRUE(f32.back->Increment(texts));
    EXPECT_EQ(texts[0], L"1.6");
    EXPECT_EQ(f32.Raw(), Bits(1.6f));
    EXPECT_TRUE(f32.back->Decrement(texts));
    EXPECT_EQ(texts[0], L"1.5");

    // The text keeps the unrounded sum; the raw bytes hold the rounded value.
    Channel s16(kSMPL_FMT_S16);
    texts = {L"1", L"0.4"};
    EXPECT_TRUE(s16.back->Increment(texts));
    EXPECT_EQ(texts[0], L"1.4");
    EXPECT_EQ(s16.Raw(), 1u);

    // Too few texts change nothing.
    std::vector<std::wstring> one = {L"5"};
    EXPECT_FALSE(s16.back->Increment(one));
    EXPECT_FALSE(s16.back->Decrement(one));
    EXPECT_EQ(one[0], L"5");
    EXPECT_FALSE(s16.back->SetFromText({}));
    // The refused calls above must not touch the bytes: the 1 stored by the increment to 1.4 is
    // still there until Clear zeroes it.
    EXPECT_EQ(s16.Raw(), 1u);
    s16.back->Clear();
    EXPECT_EQ(s16.Raw(), 0u);
}

TEST(BackConverters, GearTexts)
{
    // Matching is by whole text and by case: d is -6 but D is -2, and 12 is not read as gear 1.
    // The code -10 stands both for "-" and for a text that is not recognised. Neutral is written
    // N, so the digit 0 is not recognised either.
    const struct
    {
        const wchar_t* text;
        int32_t code;
    } cases[] = {{L"", -10}, {L"-", -10}, {L"H", -9},   {L"L", -8},  {L"B", -7},   {L"d", -6}, {L"OD", -10},
                 {L"D", -2}, {L"W", -5},  {L"S", -4},   {L"P", -3},  {L"R", -1},   {L"N", 0},  {L"n", -10},
                 {L"1", 1},  {L"9", 9},   {L"12", -10}, {L"0", -10}, {L"-3", -10}, {L"x", -10}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseGearText(nullptr, c.text), c.code) << WStringToUtf8(c.text);
}

TEST(BackConverters, GearCycle)
{
    for (const FID code : {kGear, kGearCode})
    {
        for (const bool associated : {false, true})
        {
            // The plain gear type stores the 2-byte code alone; the string type stores the code
            // and then the gear's letter from byte 2 on. Both must step through the same texts.
            Channel ch(associated ? kSMPL_FMT_STR_CODE_2_6 : kSMPL_FMT_GEAR, code);
            ASSERT_NE(ch.back, nullptr);
            EXPECT_EQ(ch.Width(), associated ? 8 : 2);
            // There is no step text: a gear moves by one code, so a single entry is enough here,
            // unlike for the numeric types.
            std::vector<std::wstring> texts = {L"-"};
            std::wstring up;
            // Twenty steps make one full round: nine codes from H (-9) to R (-1), N (0), the gears
            // 1 to 9, and back to "-" (-10).
            for (int i = 0; i < 20; ++i)
            {
                EXPECT_TRUE(ch.back->Increment(texts));
                up += texts[0];
            }
            EXPECT_EQ(up, L"HLBdWSPDRN123456789-");
            // The mask drops the letter that the string type keeps from byte 2 on, so one
            // expectation serves both types.
            EXPECT_EQ(ch.Raw() & 0xFFFF, 0xFFF6u); // -10
            // Stepping down from the lowest code wraps to the highest, gear 9.
            EXPECT_TRUE(ch.back->Decrement(texts));
            EXPECT_EQ(texts[0], L"9");
            texts = {L"N"};
            EXPECT_TRUE(ch.back->Decrement(texts));
            EXPECT_EQ(texts[0], L"R");
            if (associated)
                EXPECT_EQ(ch.Raw(), 0xFFFFu | (uint64_t{'R'} << 16));
            else
                EXPECT_EQ(ch.Raw(), 0xFFFFu);

            EXPECT_TRUE(ch.back->SetFromText({L"d"}));
            EXPECT_EQ(ch.Raw(), associated ? (0xFFFAu | (uint64_t{'d'} << 16)) : 0xFFFAu);
            std::vector<std::wstring> none;
            EXPECT_FALSE(ch.back->Increment(none));
            EXPECT_FALSE(ch.back->SetFromText(none));

            std::vector<SBackConverterItem> items;
            // A given current text is used as it is; with none, the third argument supplies the
            // text. Each call appends one item, as a gear has no step item.
            ch.back->Describe({L"3"}, 0, L"N", items);
            ch.back->Describe({}, 0, L"N", items);
            ASSERT_EQ(items.size(), 2u);
            EXPECT_EQ(items[0].label, L"Gear B-OD-W-S-P-D-R-N-L-H or 1-9");
            EXPECT_EQ(items[0].text, L"3");
            EXPECT_EQ(items[1].text, L"N");
            EXPECT_EQ(items[1].kind, 6);
        }
    }
}

TEST(BackConverters, AssociatedString)
{
    // The 0.5 scale is there to prove that it is ignored: scaled, 2.5 would be stored as 5.
    Channel ch(kSMPL_FMT_STR_CODE_2_6, kSpeed, Unit(0.5f, 0.0f));
    ASSERT_NE(ch.back, nullptr);
    EXPECT_EQ(ch.Width(), 8);
    // Six bytes are left for the string and the last one stays NUL, so ABCDEFG is cut to ABCDE and
    // the call still succeeds.
    EXPECT_TRUE(ch.back->SetFromText({L"2.5", L"ABCDEFG"})); // stored, and said so
    const uint8_t* raw = nullptr;
    int32_t size = 0;
    EXPECT_EQ(ch.back->GetRawData(raw, size), raw);
    EXPECT_EQ(raw[0] | raw[1] << 8, 3); // rounded, not scaled
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw + 2)), "ABCDE");
    EXPECT_EQ(raw[7], 0);

    EXPECT_TRUE(ch.back->SetFromText({L"-2.5", L"Z"}));
    // Comparing all 8 bytes shows that the shorter string also wiped the rest of ABCDE. The number
    // is -2.5 rounded away from zero, -3 = 0xFFFD.
    EXPECT_EQ(ch.Raw(), 0xFFFDu | (uint64_t{'Z'} << 16));
    EXPECT_FALSE(ch.back->SetFromText({L"7"}));
    EXPECT_EQ(ch.Raw(), 0xFFFDu | (uint64_t{'Z'} << 16));

    std::vector<std::wstring> texts = {L"1", L"1"};
    EXPECT_FALSE(ch.back->Increment(texts));
    EXPECT_FALSE(ch.back->Decrement(texts));

    std::vector<SBackConverterItem> items;
    // Without current texts the number is cut, 42.9 to 42, although SetFromText rounds, and the
    // string comes from the third argument. The second call brings both texts, so neither fallback
    // is used.
    ch.back->Describe({}, 42.9, L"TXT", items);
    ch.back->Describe({L"5", L"AB"}, 42.9, L"TXT", items);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].label, L"Signed 16 bit Integer");
    EXPECT_EQ(items[0].text, L"42");
    EXPECT_EQ(items[0].kind, 2);
    EXPECT_EQ(items[1].label, L"Associated String");
    EXPECT_EQ(items[1].text, L"TXT");
    EXPECT_EQ(items[1].kind, 6);
    EXPECT_EQ(items[2].text, L"5");
    EXPECT_EQ(items[3].text, L"AB");
    ch.back->Clear();
    EXPECT_EQ(ch.Raw(), 0u);
}

TEST(BackConverters, BitFieldReadsBackEveryByteItShows)
{
    Channel ch(kSMPL_FMT_BITFIELD_8);
    ASSERT_NE(ch.back, nullptr);
    // The round trip covers all 256 values: byte to number through the decoder, number to shown
    // text through Describe, and text back to the byte through SetFromText.
    for (int byte = 0; byte < 256; ++byte)
    {
        const uint8_t record[8] = {static_cast<uint8_t>(byte)};
        // The decoder's number, as a whole number and with a fraction of zeros.
        const auto number = static_cast<int32_t>(ch.converter->GetFloat(record));
        for (const std::wstring& text : {IntToWString(number), IntToWString(number) + L".00000"})
        {
            std::vector<SBackConverterItem> items;
            ch.back->Describe({}, 0, text, items);
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].kind, 7);
            // Clearing first makes sure the byte comes from this call and not from the previous
            // spelling of the same number.
            ch.back->Clear();
            EXPECT_TRUE(ch.back->SetFromText({items[0].text})) << byte << " " << WStringToUtf8(text);
            EXPECT_EQ(ch.Raw(), static_cast<uint64_t>(byte)) << WStringToUtf8(text);
        }
    }
}

TEST(BackConverters, BitFieldRefusesWhatIsNotABitList)
{
    Channel ch(kSMPL_FMT_BITFIELD_8);
    // Each digit from 1 to 8 names a set bit, with 1 the lowest: 31 sets bits 0 and 2, giving
    // 0x05. A digit may appear once, 9 names no bit, and 0 is accepted only when the whole number
    // is zero. Spaces around the list are accepted.
    const struct
    {
        const wchar_t* text;
        bool stored;
        uint64_t raw;
    } cases[] = {
        {L"31", true, 0x05},   {L" 8 ", true, 0x80},        {L"0.000", true, 0x00}, {L"12345678", true, 0xFF},
        {L"10", false, 0xA5},  {L"01", false, 0xA5},        {L"19", false, 0xA5},   {L"11", false, 0xA5},
        {L"1.5", false, 0xA5}, {L"", false, 0xA5},          {L"-1", false, 0xA5},   {L"12a", false, 0xA5},
        {L"1e2", false, 0xA5}, {L"123456789", false, 0xA5},
    };
    for (const auto& c : cases)
    {
        // Sets a known pattern before each case, digits 1, 3, 6 and 8 = 0x01 + 0x04 + 0x20 + 0x80,
        // so a refused text can be seen to leave it unchanged.
        EXPECT_TRUE(ch.back->SetFromText({L"1368"})); // 0xA5
        EXPECT_EQ(ch.back->SetFromText({c.text}), c.stored) << WStringToUtf8(c.text);
        EXPECT_EQ(ch.Raw(), c.raw) << WStringToUtf8(c.text);
    }
    std::vector<std::wstring> texts = {L"1", L"1"};
    EXPECT_FALSE(ch.back->Increment(texts));
    EXPECT_FALSE(ch.back->Decrement(texts));
}

// Implements the interface without being a CConverter, for the case in which the factory must
// return null.
class OtherConverter : public IConverter
{
public:
    bool DecodeFloat(const void*, float&) const override { return false; }
    bool DecodeDouble(const void*, double&) const override { return false; }
    bool FormatTextW(const void*, std::wstring&) override { return false; }
    bool FormatText(const void*, std::string&) override { return false; }
    bool HasDecoder() const override { return false; }
    float GetFloat(const void*) const override { return 0; }
    float GetFloatAlt(const void*) const override { return 0; }
    double GetDouble(const void*) const override { return 0; }
    void SetDecimals(int32_t) override {}
};

TEST(BackConverters, FactoryAndChecks)
{
    // Both lists include values just inside and just outside the accepted ranges, such as channel
    // types 4 and 5, 7 and 8, or 17 and 18, so a shifted bound shows up.
    const int32_t kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 20, 39, 40, 41, 255};
    const int32_t kChannelTypes[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 17, 18, 19, 100, 101, 102, 103, 65000};
    for (const int32_t channelType : kChannelTypes)
    {
        const bool channelOk = (channelType >= 1 && channelType <= 4) || (channelType >= 8 && channelType <= 17) ||
                               channelType == 101 || channelType == 102;
        for (const int32_t dataType : kTypes)
        {
            for (const FID code : {kSpeed, kGear, kGearCode})
            {
                const bool typeOk = (dataType >= 0 && dataType <= 6) || dataType == 11 || dataType == 13 ||
                                    dataType == 15 || dataType == 20 || dataType == 40;
                // Stepping is narrower than creation: 13 is created but does not step, and 15
                // steps with the two gear codes but not with kSpeed.
                const bool stepOk = typeOk && dataType != 13 && (dataType != 15 || code != kSpeed);
                Channel ch(dataType, code, Unit(1.0f, 0.0f), channelType);
                EXPECT_EQ(ch.back != nullptr, channelOk && typeOk) << dataType << " " << channelType;
                // The check must agree with the factory for every combination, so that a caller
                // can ask first and then rely on a non-null result.
                EXPECT_EQ(CanCreateBackConverter(dataType, channelType), channelOk && typeOk);
                EXPECT_EQ(CanStepBackConverter(code, dataType, channelType), channelOk && stepOk)
                    << dataType << " " << channelType << " " << code;
            }
        }
    }
    // For one data type the code picks the class: a gear code gets the stepping variant, another
    // code the plain string one.
    Channel gearString(kSMPL_FMT_STR_CODE_2_6, kGear);
    EXPECT_NE(dynamic_cast<CBackConverterS16str6gear*>(gearString.back.get()), nullptr);
    Channel text(kSMPL_FMT_STR_CODE_2_6, kSpeed);
    EXPECT_NE(dynamic_cast<CBackConverterS16str6*>(text.back.get()), nullptr);

    OtherConverter other;
    EXPECT_EQ(CreateBackConverter(&other, kSpeed, kSMPL_FMT_S16, 1), nullptr);
    EXPECT_EQ(CreateBackConverter(nullptr, kSpeed, kSMPL_FMT_S16, 1), nullptr);
}

TEST(BackConverters, UnitScaleHelpers)
{
    const SUnitRecord u = Unit(1.8f, 32.0f);
    // 100 x 1.8 + 32 = 212, and back (212 - 32) / 1.8 = 100. Dividing before taking the offset off
    // would give about 85.8.
    EXPECT_FLOAT_EQ(ApplyUnitScale(u, 100.0f), 212.0f);
    EXPECT_FLOAT_EQ(RemoveUnitScale(u, 212.0f), 100.0f);
}

} // namespace
