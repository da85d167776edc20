/*
 * Checks how a CConverter turns raw sample records into numbers and texts, using a channel
 * descriptor for the layout and a unit record for scale and offset. The tests write raw values
 * into byte buffers with Put and read them back through the float, double, text and block calls,
 * which must agree with each other. Much of the attention goes to samples without a usable value:
 * the calls then return false or zero, yet still overwrite their output. Two tests stand apart,
 * one on the interface's default block loop and one on the context's starting state.
 */
#include "kel-lib-funzioni/src/channel-converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kel-lib-funzioni/src/funzioni.h"

namespace
{

// Fields that are not passed stay zero, valueOffset included unless given. The sample size is the
// length of one record's sample and may be larger or smaller than the format needs; later tests
// use both cases.
SChannelDescriptor Descriptor(FID code, int fmt, uint32_t sampleSize, int valueOffset = 0)
{
    SChannelDescriptor d;
    std::memset(&d, 0, sizeof(d));
    d.fp_code = code;
    d.fmt = fmt;
    d.sample_size = sampleSize;
    d.value_offset = valueOffset;
    return d;
}

// Copies bytes, so the offset need not be aligned for T. The vector is not grown: offset +
// sizeof(T) must lie within it. The template argument sets the width written, which is why callers
// spell it out.
template <class T>
void Put(std::vector<uint8_t>& record, size_t offset, T value)
{
    std::memcpy(record.data() + offset, &value, sizeof(T));
}

TEST(ChannelConverter, ConvertsThroughTheUnitRecord)
{
    // Water temperature shown in degrees F: raw x 1.8 + 32.
    const SChannelDescriptor d = Descriptor(0x1091, kSMPL_FMT_S16, 2);
    CConverter converter(&d, d.fp_code, FindUnitRecordByName(0x1091, "F"), true, 5, 0, 15);
    ASSERT_TRUE(converter.HasDecoder());
    std::vector<uint8_t> record(2);
    Put<int16_t>(record, 0, 100);
    // 100 x 1.8 + 32 = 212. Every numeric call applies the unit, and so does the text further
    // down.
    EXPECT_FLOAT_EQ(converter.GetFloatAlt(record.data()), 212.0f);
    EXPECT_FLOAT_EQ(converter.GetFloat(record.data()), 212.0f);
    EXPECT_DOUBLE_EQ(converter.GetDouble(record.data()), 212.0);
    float f = 0;
    EXPECT_TRUE(converter.DecodeFloat(record.data(), f));
    EXPECT_FLOAT_EQ(f, 212.0f);
    std::string text;
    EXPECT_TRUE(converter.FormatText(record.data(), text));
    EXPECT_EQ(text, "212");
}

TEST(ChannelConverter, StatusOfReservedValues)
{
    const SChannelDescriptor d = Descriptor(0x10, kSMPL_FMT_S16, 2);
    CConverter converter(&d, d.fp_code, GetEmptyUnitRecord(), true, 5, 0, 15);
    std::vector<uint8_t> record(2);
    // A bit pattern that stands for no value, so each call must report failure. The outputs start
    // at -1 to show that they are overwritten with 0 and not left alone.
    Put<uint16_t>(record, 0, 0xCFFF);
    float f = -1;
    EXPECT_FALSE(converter.DecodeFloat(record.data(), f));
    EXPECT_EQ(f, 0.0f);
    double d2 = -1;
    EXPECT_FALSE(converter.DecodeDouble(record.data(), d2));
    EXPECT_EQ(d2, 0.0);
    EXPECT_EQ(converter.GetFloatAlt(record.data()), 0.0f);
    std::wstring text;
    EXPECT_FALSE(converter.FormatTextW(record.data(), text));
    EXPECT_EQ(text, L"---");

    // The gear decoder gives -10 with its status, and DecodeFloat hands that value out.
    const SChannelDescriptor g = Descriptor(0x61f, kSMPL_FMT_GEAR, 2);
    CConverter gear(&g, g.fp_code, GetEmptyUnitRecord(), true, 5, 0, 15);
    Put<uint16_t>(record, 0, 0xCFFE);
    // The return value alone tells whether a number is usable: here the float holds -10 despite
    // the failure, while DecodeDouble gives 0.
    EXPECT_FALSE(gear.DecodeFloat(record.data(), f));
    EXPECT_EQ(f, -10.0f);
    EXPECT_FALSE(gear.DecodeDouble(record.data(), d2));
    EXPECT_EQ(d2, 0.0);
}

TEST(ChannelConverter, DoubleChannel)
{
    const SChannelDescriptor d = Descriptor(0xd0a07, kSMPL_FMT_F64, 8);
    CConverter converter(&d, d.fp_code, GetEmptyUnitRecord(), true, 5, 0, 15);
    EXPECT_TRUE(converter.HasDecoder());
    std::vector<uint8_t> record(8);
    Put<double>(record, 0, 45.123456789012345);
    double value = 0;
    EXPECT_TRUE(converter.DecodeDouble(record.data(), value));
    // Compared exactly: a detour through float keeps only about seven digits and would fail here.
    // The float call below is expected to give just the nearest float.
    EXPECT_EQ(value, 45.123456789012345);
    EXPECT_EQ(converter.GetDouble(record.data()), 45.123456789012345);
    float f = 0;
    EXPECT_TRUE(converter.DecodeFloat(record.data(), f));
    EXPECT_EQ(f, 45.123456789012345f);
}

TEST(ChannelConverter, ValueOffset)
{
    // Two different numbers lie in one record, so the result shows which place was read. The one
    // at offset 6 ends on the last of the 8 bytes.
    std::vector<uint8_t> record(8, 0);
    Put<int16_t>(record, 0, 11);
    Put<int16_t>(record, 6, 77);
    const SChannelDescriptor d = Descriptor(0x10, kSMPL_FMT_S16, 2, 6);
    // With true the descriptor's offset of 6 is ignored and the record pointer is taken as the
    // sample itself; with false the offset is added to it.
    CConverter atStart(&d, d.fp_code, GetEmptyUnitRecord(), true, 5, 0, 15);
    CConverter atOffset(&d, d.fp_code, GetEmptyUnitRecord(), false, 5, 0, 15);
    EXPECT_EQ(atStart.GetFloatAlt(record.data()), 11.0f);
    EXPECT_EQ(atOffset.GetFloatAlt(record.data()), 77.0f);

    // A packet field adds its offset: the lap number of the one-generation lap packet lies 4 bytes in.
    const SChannelDescriptor lap =
        Descriptor(FID_PHI_PACKAGE | FID_DETTAGLI_LAPTIME << 7 | FID_SPEC_LAPTIME_KEL1G << 15, kSMPL_FMT_LAP_1G, 8);
    CConverter lapNumber(&lap, 0x98b, GetEmptyUnitRecord(), true, 5, 0, 15);
    // The top four bits are not part of the lap number: 0x3123 is read as 0x123, or 291. The flag
    // is true here, so the 4 bytes come from the packet field alone.
    Put<uint16_t>(record, 4, 0x3123);
    EXPECT_EQ(lapNumber.GetFloatAlt(record.data()), 0x123);
    EXPECT_TRUE(lapNumber.HasDecoder());
}

TEST(ChannelConverter, WithoutDecoder)
{
    std::vector<uint8_t> record(8, 0x11);
    const SChannelDescriptor text = Descriptor(0x10, kSMPL_FMT_STR_8, 8);
    // A text format has no numeric decoder, so the numeric calls give 0 without looking at the
    // bytes, which are all 0x11.
    CConverter s8(&text, text.fp_code, GetEmptyUnitRecord(), true, 5, 0, 15);
    EXPECT_FALSE(s8.HasDecoder());
    float f = -1;
    EXPECT_FALSE(s8.DecodeFloat(record.data(), f));
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(s8.GetFloatAlt(record.data()), 0.0f);

    const SChannelDescriptor can = Descriptor(0x10, kSMPL_FMT_TRAMA_CAN, 8);
    CConverter none(&can, can.fp_code, GetEmptyUnitRecord(), true, 5, 0, 15);
    EXPECT_FALSE(none.HasDecoder());
    std::string out = "old";
    EXPECT_FALSE(none.FormatText(record.data(), out));
    // The old content is replaced even on failure. This placeholder differs from the "---" of a
    // reserved value.
    EXPECT_EQ(out, "- -");

    // A sample shorter than its data type: nothing is read at all.
    const SChannelDescriptor shortFloat = Descriptor(0x10, kSMPL_FMT_FLOAT, 2);
    CConverter truncated(&shortFloat, shortFloat.fp_code, GetEmptyUnitRecord(), true, 5, 0, 15);
    EXPECT_FALSE(truncated.HasDecoder());
    // The block call still has to fill all three outputs; starting from -1 shows that none is
    // skipped.
    std::vector<float> block(3, -1.0f);
    truncated.GetFloatBlock(record.data(), 2, 3, block.data());
    EXPECT_EQ(block, std::vector<float>(3, 0.0f));

    // Without a descriptor the converter is inert.
    CConverter empty(nullptr, 0x10, nullptr, true, 5, 0, 15);
    EXPECT_FALSE(empty.HasDecoder());
    EXPECT_EQ(empty.GetDouble(record.data()), 0.0);
}

TEST(ChannelConverter, DecimalsAndTexts)
{
    const SChannelDescriptor d = Descriptor(0x10, kSMPL_FMT_FLOAT, 4);
    CConverter converter(&d, d.fp_code, GetEmptyUnitRecord(), true, 2, 3, 6);
    std::vector<uint8_t> record(4);
    Put<float>(record, 0, 3.14159f);
    std::string text;
    EXPECT_TRUE(converter.FormatText(record.data(), text));
    // Both texts are padded on the left to seven characters: three spaces before 3.14, two before
    // 3.142.
    EXPECT_EQ(text, "   3.14");
    converter.SetDecimals(-3);
    // Negative counts become 0, but 7 is kept as it is; the limit of 3 is applied when the text is
    // made, not here.
    EXPECT_EQ(converter.GetContext().decimals, 0);
    converter.SetDecimals(7);
    EXPECT_EQ(converter.GetContext().decimals, 7);
    EXPECT_TRUE(converter.FormatText(record.data(), text));
    EXPECT_EQ(text, "  3.142"); // float texts show at most 3 decimals

    // The wide text stops at the first NUL and takes at most 32 characters.
    converter.GetContext().textFormatter = [](SConverterContext&, const uint8_t*, char* buffer) {
        std::memset(buffer, 'a', kValueTextSize);
        return 0;
    };
    std::wstring wide;
    EXPECT_TRUE(converter.FormatTextW(record.data(), wide));
    EXPECT_EQ(wide, std::wstring(32, L'a'));
    EXPECT_TRUE(converter.FormatText(record.data(), text));
    EXPECT_EQ(text, std::string(32, 'a'));
    converter.GetContext().textFormatter = [](SConverterContext&, const uint8_t*, char* buffer) {
        std::memcpy(buffer, "ab\0cd", 5);
        // A non-zero status makes the call return false, but the text in the buffer is still
        // handed out, up to the NUL after ab.
        return 3;
    };
    EXPECT_FALSE(converter.FormatTextW(record.data(), wide));
    EXPECT_EQ(wide, L"ab");
}

TEST(ChannelConverter, BlockCallMatchesOneCallPerSample)
{
    // Forty records of 6 bytes, of which the sample uses the first two. The other four hold
    // pattern bytes, so a wrong stride would give different numbers.
    std::vector<uint8_t> data(6 * 40);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 37 + 11);
    // Puts a reserved value into sample 5, so the block call meets one in the middle of ordinary
    // samples.
    Put<uint16_t>(data, 6 * 5, 0xCFFE);
    const SChannelDescriptor d = Descriptor(0x1091, kSMPL_FMT_S16, 6);
    CConverter converter(&d, d.fp_code, FindUnitRecordByName(0x1091, "F"), true, 5, 0, 15);
    // Called through the interface, as by a caller that knows only IConverter.
    const IConverter& base = converter;
    std::vector<float> block(40);
    base.GetFloatBlock(data.data(), 6, 40, block.data());
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(block[i], converter.GetFloatAlt(data.data() + 6 * i)) << i;
    // Zero and not 32: the unit's offset is not applied to a sample without a value.
    EXPECT_EQ(block[5], 0.0f);
}

// An implementer of the interface that keeps the default block loop.
class CountingConverter : public IConverter
{
public:
    bool DecodeFloat(const void*, float& out) const override { return out = 0, true; }
    bool DecodeDouble(const void*, double& out) const override { return out = 0, true; }
    bool FormatTextW(const void*, std::wstring&) override { return true; }
    bool FormatText(const void*, std::string&) override { return true; }
    bool HasDecoder() const override { return true; }
    float GetFloat(const void* record) const override { return GetFloatAlt(record); }
    // Reads just the first byte of a record, so the block result shows directly which addresses
    // the loop visited.
    float GetFloatAlt(const void* record) const override { return *static_cast<const uint8_t*>(record); }
    double GetDouble(const void* record) const override { return GetFloatAlt(record); }
    void SetDecimals(int32_t) override {}
};

TEST(ChannelConverter, DefaultBlockLoop)
{
    // The nines are filler between records 2 bytes apart. A loop that ignored the stride would
    // return 1, 9, 2.
    const uint8_t data[] = {1, 9, 2, 9, 3, 9};
    CountingConverter converter;
    float out[3];
    converter.GetFloatBlock(data, 2, 3, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], 3.0f);
}

TEST(ChannelConverter, InitialContext)
{
    SConverterContext c;
    // Two fields are set beforehand to show that the call overwrites old content. The padding mode
    // starts at 3, so clearing the context to zero bytes would not be enough.
    c.width = 9;
    c.floatDecoder = DecodeS16;
    InitConverterContext(c);
    EXPECT_EQ(c.width, 0);
    EXPECT_EQ(c.floatDecoder, nullptr);
    EXPECT_EQ(c.unit, nullptr);
    EXPECT_EQ(c.paddingMode, 3);
}

} // namespace
