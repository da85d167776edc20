// The converter objects of TLM channels and the plain-number converter of bit-field channels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "kel-lib-streams-db/src/formats/tlm/parser/converter_plm.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/tests/tlm-test-support.h"
#include "logging/log-setup.h"
#include "logging/log.h"

using namespace testsupport;
using namespace tlmtest;

namespace
{
// The period of 20000 sets the distance between the values of one block in the tests below.
SChannelDescriptor Descriptor(int32_t fmt, uint32_t size, int32_t valueOffset = 0)
{
    SChannelDescriptor d = MakeTlmChannel(1, "C", kNumberCode, fmt, size, 20000);
    d.value_offset = valueOffset;
    return d;
}
} // namespace

TEST(TlmConverterPlm, ReadersByFormat)
{
    struct Case
    {
        int32_t fmt;
        TlmBytes bytes;
        double expected;
    };
    // The values are chosen to expose a wrong width or sign: the bytes FF FF are 65535 for the
    // unsigned format 4, while FE FF is -2 for the signed format 1.
    const Case cases[] = {
        {0, {0xFF, 0xFF, 0xFF, 0xFF}, -1.0},
        {1, {0xFE, 0xFF}, -2.0},
        {11, {0x00, 0x80}, -32768.0},
        {15, {0x01, 0x00}, 1.0},
        {16, {0x02, 0x00}, 2.0},
        {2, {0x80}, -128.0},
        {3, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
        {12, {0x01, 0x00, 0x00, 0x00}, 1.0},
        {4, {0xFF, 0xFF}, 65535.0},
        {20, {0x00, 0x3C}, 15360.0}, // half-precision 1.0, read as its raw bits
        {5, {0xA5}, 165.0},
        {13, {0xA5}, 165.0},
        {6, LeBytes().F32(2.5f), 2.5},
        {40, LeBytes().F64(1e300), 1e300},
    };
    for (const Case& c : cases)
    {
        // The sample size equals the number's size, the smallest one for which the converter keeps
        // its reader.
        const SChannelDescriptor d = Descriptor(c.fmt, static_cast<uint32_t>(c.bytes.size()));
        CConverterPLM converter(&d, true);
        ASSERT_TRUE(converter.HasDecoder()) << c.fmt;
        EXPECT_EQ(converter.GetDouble(c.bytes.data()), c.expected) << c.fmt;
        double out = 0;
        EXPECT_TRUE(converter.DecodeDouble(c.bytes.data(), out)) << c.fmt;
        EXPECT_EQ(out, c.expected) << c.fmt;
        float f = 0;
        EXPECT_TRUE(converter.DecodeFloat(c.bytes.data(), f)) << c.fmt;
        // The expectation is rounded to float as well, because 4294967295 has no exact float and
        // becomes 4294967296.
        EXPECT_EQ(f, static_cast<float>(c.expected)) << c.fmt;
        EXPECT_EQ(converter.GetFloatAlt(c.bytes.data()), static_cast<float>(c.expected)) << c.fmt;
        std::string text = "kept";
        EXPECT_TRUE(converter.FormatText(c.bytes.data(), text));
        EXPECT_EQ(text, "kept");
    }
}

TEST(TlmConverterPlm, WithoutAReader)
{
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case
    {
        const char* what;
        int32_t fmt;
        uint32_t size;
    };
    // The first two cases have no reader for their format. The other two have one, but it would
    // read past the sample: 4 bytes out of 2, and 8 out of 4.
    for (const Case& c : {Case{"format 7", 7, 4}, Case{"format 255", 255, 4}, Case{"u32 in 2 bytes", 3, 2},
                          Case{"double in 4 bytes", 40, 4}})
    {
        const SChannelDescriptor d = Descriptor(c.fmt, c.size);
        CConverterPLM converter(&d, true);
        EXPECT_FALSE(converter.HasDecoder()) << c.what;
        float f = 1;
        EXPECT_FALSE(converter.DecodeFloat(bytes, f)) << c.what;
        EXPECT_EQ(converter.GetFloat(bytes), 0.0f) << c.what;
        EXPECT_EQ(converter.GetDouble(bytes), 0.0) << c.what;
    }
    // A null description must leave an object that can still be asked, not one that fails later.
    CConverterPLM none(nullptr, true);
    EXPECT_FALSE(none.HasDecoder());
    // Formats 13 and 5 are both read as one unsigned byte, yet only 13 counts as a bit field.
    const SChannelDescriptor bits = Descriptor(13, 1);
    const SChannelDescriptor byte = Descriptor(5, 1);
    EXPECT_TRUE(IsBitFieldDescriptor(&bits));
    EXPECT_FALSE(IsBitFieldDescriptor(&byte));
}

TEST(TlmConverterPlm, ValueOffset)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 0x2A, 0};
    const SChannelDescriptor d = Descriptor(5, 1, 4);
    // With the offset of 4 the byte 0x2A is read, which is 42. When the value is at the start the
    // offset is ignored and the first byte, 1, is read.
    EXPECT_EQ(CConverterPLM(&d, false).GetFloat(bytes), 42.0f);
    EXPECT_EQ(CConverterPLM(&d, true).GetFloat(bytes), 1.0f);
}

namespace
{
// A converter object over a float channel in `folder`, with the plain-number reader of `fmt`.
struct Measured
{
    Measured(const std::wstring& folder, int32_t fmt = 4, uint32_t size = 2)
    {
        // The description has to be set first, since the converter below is built from the
        // object's own description.
        object.SetDescriptor(Descriptor(fmt, size));
        object.SetParsedChannel(std::make_unique<CParsedChannel<float>>("C", 1, folder));
        object.SetDecoder(new CConverterPLM(&object.GetDescriptor(), true));
    }
    CCanaleTLM object;
};
} // namespace

TEST(TlmConverterObjects, BlocksAndSingleValues)
{
    testsupport::TempDir dir;
    Measured m(dir.wstr());
    const TlmBytes block = LeBytes().U16(1).U16(2).U16(3);
    EXPECT_EQ(m.object.ConvertiAndAddValori(1000000, 3, block.data()), 0);
    // An empty block succeeds and stores nothing. A sample at 2000000 would make the later,
    // earlier-timed ones fail.
    EXPECT_EQ(m.object.ConvertiAndAddValori(2000000, 0, block.data()), 0);
    // Values not later than the last stored one are rejected; the later ones are stored.
    EXPECT_EQ(m.object.ConvertiAndAddValori(1020000, 3, block.data()), 2);
    const TlmBytes one = LeBytes().U16(9);
    // One refused value also returns 2, so the number is a status and not a count of refused
    // values.
    EXPECT_EQ(m.object.ConvertiAndAddValore(1050000, one.data()), 2);
    EXPECT_EQ(m.object.ConvertiAndAddValore(1070000, one.data()), 0);
    // The second block has the times 1020000, 1040000 and 1060000. The first two are not later
    // than the stored 1040000, so only its third value is kept, although the call reports 2.
    EXPECT_EQ(Samples(m.object.GetParsedChannel()),
              (std::vector<std::pair<uint64_t, double>>{
                  {1000000, 1}, {1020000, 2}, {1040000, 3}, {1060000, 3}, {1070000, 9}}));
}

TEST(TlmConverterObjects, StorageFailureStopsABlock)
{
    testsupport::TempDir dir;
    // The folder named here was not created, so the channel cannot write its samples.
    Measured m(dir.wstr() + L"missing");
    const TlmBytes block = LeBytes().U16(1).U16(2).U16(3);
    EXPECT_EQ(m.object.ConvertiAndAddValori(1000000, 3, block.data()), 3);
    // The single value gives 3 as well: it is the status of a failed store, not the length of the
    // block.
    EXPECT_EQ(m.object.ConvertiAndAddValore(1000000, block.data()), 3);
}

TEST(TlmConverterObjects, LargeBlocksAreDecodedWhole)
{
    testsupport::TempDir dir;
    Measured m(dir.wstr());
    std::vector<uint16_t> values(1000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<uint16_t>(i * 3);
    // The array is passed in the machine's own byte order, which matches the little-endian reader
    // only on a little-endian machine.
    ASSERT_EQ(m.object.ConvertiAndAddValori(0, 1000, reinterpret_cast<const uint8_t*>(values.data())), 0);
    const auto samples = Samples(m.object.GetParsedChannel());
    ASSERT_EQ(samples.size(), 1000u);
    // The last sample proves both sequences to the end: 999 * 3 = 2997 at 999 * 20000 = 19980000.
    EXPECT_EQ(samples[999], (std::pair<uint64_t, double>{999u * 20000, 2997.0}));
}

TEST(TlmConverterObjects, ObjectWithoutChannelOrDecoder)
{
    const TlmBytes value = LeBytes().U16(5);
    CCanaleTLM bare;
    // Without a channel the value is dropped and the call still returns 0, so 0 alone does not
    // prove that something was stored.
    EXPECT_EQ(bare.ConvertiAndAddValore(1, value.data()), 0);
    EXPECT_EQ(bare.ConvertiAndAddValori(1, 1, value.data()), 0);
    EXPECT_FALSE(bare.HasOwnDecoder());
    EXPECT_EQ(bare.GetFloatAlt(value.data()), 0.0f);
    // Copied out first, because EXPECT_EQ binds references and a field of a packed record may not
    // be aligned for that.
    const uint16_t cdeId = bare.Cde().id;
    const float ft1Value = bare.Ft1().value;
    EXPECT_EQ(cdeId, 0xFFFF);
    EXPECT_EQ(ft1Value, 1.0f);
    EXPECT_TRUE(bare.UsesOwnStats());
    ASSERT_TRUE(bare.UseSeparateStats());
    EXPECT_FALSE(bare.UsesOwnStats());
}

TEST(TlmConverterObjects, DebugTexts)
{
    ScopedOptions options;
    testsupport::TempDir dir;
    Measured m(dir.wstr());
    const TlmBytes block = LeBytes().U16(1).U16(25);
    std::string text;
    // With the option off the call must leave the text empty; once it is on, each value is added
    // after a space.
    m.object.LogValori(2, block.data(), text);
    EXPECT_TRUE(text.empty());
    options->statsWhenSamples = true;
    m.object.LogValori(2, block.data(), text);
    EXPECT_EQ(text, " 1 25");
    // The plain-number converter writes no text.
    text = "x";
    m.object.LogValore(block.data(), text);
    EXPECT_EQ(text, "x");

    // The number shown in the text stands at byte 4 of a 56-byte record: 4 + 4 + 48.
    const TlmBytes gps = LeBytes().U32(0).U32(123456).Raw(TlmBytes(48, 0));
    CCanaleTLM_GPS gpsObject(nullptr);
    text = "itow ";
    gpsObject.LogValore(gps.data(), text);
    EXPECT_EQ(text, "itow 123456");
    // The GPS text was added to what was there, while the texts of ignored packets replace it.
    CCanaleTLM_BestTime best;
    best.LogValore(gps.data(), text);
    EXPECT_EQ(text, "Known ignored packet Best Time!");
    CCanaleTLM_IgnoredPacket ignored;
    ignored.LogValore(gps.data(), text);
    EXPECT_EQ(text, "Not supposed to be here!");
    EXPECT_EQ(ignored.ConvertiAndAddValore(1, gps.data()), 0);
    EXPECT_EQ(ignored.ConvertiAndAddValori(1, 1, gps.data()), 0);
}

// The records of the "not here" helper name the line that asked, not the helper's own.
TEST(TlmConverterObjects, NotHereRecordsNameTheAskingLine)
{
    TempDir dir;
    dir.Write("log-options.txt", "[GLOBAL]\r\nerror 1\r\n");
    SetLogFilePath((dir.str() + "tlm.log").c_str());
    // The call must stay on the line directly below this one. Anything put between them makes the
    // expected number wrong.
    const int32_t line = __LINE__ + 1;
    LogNotHere("CFoo::Asking");
    // Closes the log before the file is read back.
    ShutdownLogger();
    SetLogFilePath("");

    const std::string text = testsupport::ReadFileBytes(dir.path() / "tlm.log");
    // The record has to carry this file's name and line although the helper writes it, so renaming
    // this file means changing the text here.
    EXPECT_NE(
        text.find("{converters_test.cpp@CFoo::Asking:" + std::to_string(line) + "} [0:error] Not supposed to be here!"),
        std::string::npos)
        << text;
}
