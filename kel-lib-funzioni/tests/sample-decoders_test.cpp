/*
 * Checks how raw sample bytes become numbers and texts and how numbers become bytes again,
 * together with the choice of the routines for a data type or a packet field. Most cases build a
 * byte record and a converter context, run a routine, and compare both its result and its status
 * flags. Those flags link the parts: 2 means no data, 4 overflow, 8 invalid and 1 some other
 * failure, and 0 means a usable value. A context holds a pointer to its unit record, so the unit
 * has to outlive it.
 */
#include "kel-lib-funzioni/src/sample-decoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kel-lib-funzioni/src/unit-table.h"

namespace
{

// Little-endian bytes of a value, padded with zeros to `size`.
template <class T>
std::vector<uint8_t> Bytes(T value, size_t size = sizeof(T))
{
    // A size smaller than the type is raised to the type's width, so the value is never cut. The
    // bytes are copied in host order, which makes them little-endian on a little-endian machine.
    std::vector<uint8_t> out(std::max(size, sizeof(T)), 0);
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

// Copies instead of casting the pointer, because a byte buffer gives no promise of alignment for
// T.
template <class T>
T LoadAs(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Writes without a bound check, so the record must already be at least offset + sizeof(T) bytes
// long. T is named in the calls, since a plain literal would be stored as an int.
template <class T>
void Put(std::vector<uint8_t>& record, size_t offset, T value)
{
    std::memcpy(record.data() + offset, &value, sizeof(T));
}

struct Unit
{
    SUnitRecord record;
    // A decoded value is raw * scale + offset. The constructor takes the scale first, while
    // InitUnitRecord expects the offset first.
    Unit(float scale = 1.0f, float offset = 0.0f) { InitUnitRecord(record, "u", offset, scale, 0, 0, 0, -1, -1); }
};

SConverterContext MakeContext(const SUnitRecord* unit, int width = 5, int decimals = 2,
                              StatusFormatter status = FormatStatus)
{
    // Leaves the decoders as the context's defaults set them, so a test that formats through a
    // decoder has to install one itself.
    SConverterContext c;
    c.unit = unit;
    c.width = width;
    c.decimals = decimals;
    c.statusFormatter = status;
    return c;
}

// Runs a formatter on a buffer full of 'x', so a text that lacks its terminator drags the filler
// along and fails the comparison.
std::string Text(TextFormatter formatter, SConverterContext& c, const std::vector<uint8_t>& value,
                 int* status = nullptr)
{
    char buffer[kValueTextSize];
    std::memset(buffer, 'x', sizeof(buffer));
    // Keeps the later scan inside the buffer even when the formatter writes no terminator.
    buffer[kValueTextSize - 1] = '\0';
    const int s = formatter(c, value.data(), buffer);
    if (status != nullptr)
        *status = s;
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

SChannelDescriptor Descriptor(FID code, int fmt, uint32_t sampleSize, int valueOffset = 0)
{
    SChannelDescriptor d;
    // Zeroes the fields that are not set below, so no case depends on leftover memory.
    std::memset(&d, 0, sizeof(d));
    d.fp_code = code;
    d.fmt = fmt;
    // A size of 0 means "not stated" and switches off the check that the sample is large enough
    // for its data type.
    d.sample_size = sampleSize;
    d.value_offset = valueOffset;
    return d;
}

// In packet codes DETTAGLI takes the place of OBJ at bit 7, and SPEC starts at bit 15, where
// ordinary codes keep POS.
constexpr FID PacketCode(uint32_t dettagli, uint32_t spec) { return FID_PHI_PACKAGE | dettagli << 7 | spec << 15; }

std::vector<uint8_t> NavSolSample(uint8_t fixKind, uint8_t satellites)
{
    // The 56 bytes are the full size of the data type. The byte at 14 is the kind of fix and the
    // one at 51 the number of satellites, and both decide whether the sample counts as a position.
    std::vector<uint8_t> s(56, 0);
    s[14] = fixKind;
    s[51] = satellites;
    return s;
}

// ---- The examples of the decoders and formatters, as one table ----

struct TextCase
{
    const char* name;
    TextFormatter formatter;
    std::vector<uint8_t> value;
    int width;
    int decimals;
    const char* expected;
    // The formatter's return value, which carries the same flags as the decoders: 0 for a usable
    // value.
    int status;
};

TEST(SampleFormatters, ExamplesTable)
{
    // Scale 1 and offset 0, so the expected texts show the raw numbers. Three raw 16-bit patterns
    // are reserved: 0xCFFE for no data, 0xCFFF for overflow and 0xCFFD for invalid. As signed
    // numbers they are -12290, -12289 and -12291, and the 32-bit types reserve those same values.
    const Unit unit;
    // Times are in milliseconds and get cut, not rounded: 83456 becomes 1:23.45, and 1:23.4 with
    // one decimal. A lap time of 0 or of the largest int means there is no lap and gives status 1.
    // The narrow forms give up decimals as the text grows, so 623456 shows as 10:23.4.
    const std::vector<TextCase> cases = {
        {"S16 no data", FormatS16, Bytes<uint16_t>(0xCFFE), 5, 2, "   ", 2},
        {"S16 -5", FormatS16, Bytes<int16_t>(-5), 5, 2, "-5", 0},
        {"S16 overflow", FormatS16, Bytes<uint16_t>(0xCFFF), 5, 2, "---", 4},
        {"S16 invalid", FormatS16, Bytes<uint16_t>(0xCFFD), 5, 2, "---", 8},
        {"S32 no data", FormatS32, Bytes<int32_t>(-12290), 5, 2, "   ", 2},
        {"S32", FormatS32, Bytes<int32_t>(-70000), 5, 2, "-70000", 0},
        {"U32", FormatU32, Bytes<uint32_t>(4000000000u), 5, 2, "4000000000", 0},
        {"U16 reserved", FormatU16, Bytes<uint16_t>(0xCFFE), 5, 2, "   ", 2},
        {"U16", FormatU16, Bytes<uint16_t>(60000), 5, 2, "60000", 0},
        {"U8", FormatU8, Bytes<uint8_t>(200), 5, 2, "200", 0},
        {"S8", FormatS8, Bytes<int8_t>(-100), 5, 2, "-100", 0},
        {"lap time", FormatLapTimeSample, Bytes<int32_t>(83456), 15, 5, " 1:23.45", 0},
        {"lap time hours", FormatLapTimeSample, Bytes<int32_t>(3723000), 15, 5, " 1:02:03", 0},
        {"lap time zero", FormatLapTimeSample, Bytes<int32_t>(0), 15, 5, "--", 1},
        {"lap time max", FormatLapTimeSample, Bytes<int32_t>(0x7FFFFFFF), 15, 5, "--", 1},
        {"lap time one decimal", FormatLapTimeSample, Bytes<int32_t>(83456), 15, 1, " 1:23.4", 0},
        {"lap time narrow", FormatLapTimeSampleNarrow, Bytes<int32_t>(83456), 5, 2, "1:23.45", 0},
        {"lap time narrow 10 min", FormatLapTimeSampleNarrow, Bytes<int32_t>(623456), 5, 2, "10:23.4", 0},
        {"lap time narrow 10 h", FormatLapTimeSampleNarrow, Bytes<int32_t>(36000000 + 120000), 5, 2, " 10:02", 0},
        {"diff -1230", FormatSignedDiffWide, Bytes<int32_t>(-1230), 15, 2, "-1.23", 0},
        {"diff 61500", FormatSignedDiffWide, Bytes<int32_t>(61500), 15, 2, "+1:01.5", 0},
        {"diff 1230", FormatSignedDiffWide, Bytes<int32_t>(1230), 15, 2, "+1.23", 0},
        {"diff -61500", FormatSignedDiffWide, Bytes<int32_t>(-61500), 15, 2, "-1:01.5", 0},
        {"diff no data", FormatSignedDiffWide, Bytes<int32_t>(-12290), 15, 2, "   ", 2},
        {"diff narrow", FormatSignedDiffNarrow, Bytes<int32_t>(61500), 4, 2, "1:01.5", 0},
        {"diff narrow neg", FormatSignedDiffNarrow, Bytes<int32_t>(-61500), 4, 2, "-1.01", 0},
        {"gear -6", FormatGear, Bytes<int16_t>(-6), 5, 2, "d", 0},
        {"gear 3", FormatGear, Bytes<int16_t>(3), 5, 2, "3", 0},
        {"gear 0", FormatGear, Bytes<int16_t>(0), 5, 2, "N", 0},
        {"gear -10", FormatGear, Bytes<int16_t>(-10), 5, 2, "-", 0},
        {"gear reserved", FormatGear, Bytes<uint16_t>(0xCFFE), 5, 2, "-", 2},
        {"nav sol weak", FormatNavSolFix, NavSolSample(3, 5), 5, 2, "GPS Weak", 0},
        {"nav sol search", FormatNavSolFix, NavSolSample(2, 9), 5, 2, "GPS Search", 0},
        {"nav sol low", FormatNavSolFix, NavSolSample(3, 3), 5, 2, "GPS Low", 0},
        {"nav sol good", FormatNavSolFix, NavSolSample(4, 6), 5, 2, "GPS Good", 0},
        {"nav sol no fix", FormatNavSolFix, NavSolSample(0, 9), 5, 2, "No GPS", 2},
        {"nav sol 250 sats", FormatNavSolFix, NavSolSample(3, 250), 5, 2, "No GPS", 2},
        {"lap record", FormatLapRecord,
         [] {
             // A lap record keeps the lap number in the 16 bits at offset 2 and the time at offset
             // 4; the text puts the number in brackets after the time.
             std::vector<uint8_t> r(28, 0);
             Put<uint16_t>(r, 2, 7);
             Put<int32_t>(r, 4, 83456);
             return r;
         }(),
         5, 2, " 1:23.450 (7)", 0},
        {"time at 0", FormatTimeAt0, Bytes<int32_t>(3723000), 5, 2, " 1:02:03", 0},
        {"time at 4", FormatTimeAt4,
         [] {
             // The time lies at offset 4 and the first four bytes stay 0, so a read from the wrong
             // place would not give this text.
             std::vector<uint8_t> r(8, 0);
             Put<int32_t>(r, 4, 61005);
             return r;
         }(),
         5, 2, " 1:01.000", 0},
        {"odometer time", FormatOdometerTime, Bytes<uint32_t>(3600 * 12 + 60 * 34), 5, 2, " 12:34", 0},
        {"odometer time wide hours", FormatOdometerTime, Bytes<uint32_t>(3600 * 1234), 5, 2, " 1234", 0},
        {"odometer time narrow", FormatOdometerTime, Bytes<uint32_t>(3600 * 12345), 4, 2, "2345", 0},
        {"associated string", FormatAssociatedString,
         [] {
             // The six characters fill the record from offset 2 to its end without a terminator,
             // so the formatter has to stop by length.
             std::vector<uint8_t> r(8, 0);
             std::memcpy(r.data() + 2, "ABCDEF", 6);
             return r;
         }(),
         5, 2, "ABCDEF", 0},
        {"string at 0 fills record", FormatStringAt0, std::vector<uint8_t>(8, 'Z'), 5, 2, "ZZZZZZZZ", 0},
        {"date packet", FormatDateTimePacket, std::vector<uint8_t>(36, 0), 5, 2, "Date and Time Packet", 0},
        {"lap 1G", FormatLapPacket1G, std::vector<uint8_t>(8, 0), 5, 2, "LAP Packet 1G", 0},
        {"sv info", FormatSvInfoPacket, std::vector<uint8_t>(64, 0), 5, 2, "GPS SV Info Packet", 0},
        {"none", FormatNone, std::vector<uint8_t>(4, 0), 5, 2, "- -", 1},
        {"deg7 latitude", FormatDeg7Latitude, Bytes<int32_t>(455000000), 10, 6, "  45.500000 N", 0},
        {"deg7 longitude west", FormatDeg7Longitude, Bytes<int32_t>(-92500000), 10, 6, "   9.250000 W", 0},
        {"deg7 reserved", FormatDeg7Latitude, Bytes<int32_t>(-12290), 10, 6, "   ", 2},
        {"coordinate no decimals", FormatCoordinateLatitude, Bytes<int32_t>(1234), 10, 0, "      1234 N", 0},
        {"millimetres", FormatMillimetres, Bytes<int32_t>(123456), 8, 2, "   123.46", 0},
    };
    for (const TextCase& tc : cases)
    {
        // A fresh context for each row, because formatting may change fields such as the decimals.
        SConverterContext c = MakeContext(&unit.record, tc.width, tc.decimals);
        int status = -1;
        EXPECT_EQ(Text(tc.formatter, c, tc.value, &status), tc.expected) << tc.name;
        EXPECT_EQ(status, tc.status) << tc.name;
    }
}

TEST(SampleFormatters, StatusFallbacksWithoutStatusFormatter)
{
    const Unit unit;
    // Without a status formatter the routines use fixed texts of their own: "?" for numbers and
    // "--" for times and differences. The returned flags stay the same either way.
    SConverterContext c = MakeContext(&unit.record, 5, 2, nullptr);
    int status = 0;
    EXPECT_EQ(Text(FormatS32, c, Bytes<int32_t>(-12290), &status), "?");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(Text(FormatLapTimeSample, c, Bytes<int32_t>(-12289), &status), "--");
    EXPECT_EQ(status, 4);
    EXPECT_EQ(Text(FormatSignedDiffWide, c, Bytes<int32_t>(-12291), &status), "--");
    EXPECT_EQ(status, 8);
    // No decoder at all.
    EXPECT_EQ(Text(FormatFloatSample, c, Bytes<float>(1.0f), &status), "?");
    EXPECT_EQ(status, 1);
}

TEST(SampleFormatters, FormatStatusFlagsAndCuts)
{
    struct Case
    {
        uint32_t status;
        int width;
        // Several flags can be set at once, and then the first text in a fixed order wins: 6
        // (overflow and no data) shows "---" and not blanks, and 9 shows "---" and not "Err". A
        // width of -1 leaves the text whole, while 1 cuts "Err" to "E".
        const char* expected;
    } cases[] = {
        {4, -1, "---"}, {2, -1, "   "}, {8, -1, "---"}, {1, -1, "Err"}, {6, -1, "---"},
        {9, -1, "---"}, {1, 1, "E"},    {1, 2, "Er"},   {1, 3, "Err"},
    };
    for (const Case& tc : cases)
    {
        char buffer[kValueTextSize] = "unchanged";
        FormatStatus(tc.status, buffer, tc.width);
        EXPECT_STREQ(buffer, tc.expected) << tc.status << " " << tc.width;
    }
    char buffer[kValueTextSize] = "unchanged";
    // Status 0 means a good value, so the text already in the buffer must survive.
    FormatStatus(0, buffer, 5);
    EXPECT_STREQ(buffer, "unchanged");
}

TEST(SampleFormatters, FixedWidthExamples)
{
    const Unit unit;
    struct Case
    {
        double value;
        int width;
        int decimals;
        // Suffixes for positive and negative values. When they are given they replace the sign, so
        // -45.5 prints as 45.5 followed by S; 0 means no suffix.
        char p;
        char n;
        // 3 puts blanks before the number, 1 moves the number left and puts the blanks after it,
        // and 2 uses NUL characters for the padding.
        int padding;
        // With decimals the field is one character wider than the width, to make room for the
        // point: width 5 gives six characters. 1234.5 with two decimals needs seven, so it turns
        // into dashes in the same pattern.
        const char* expected;
    } cases[] = {
        {0.5, 5, 2, 0, 0, 3, "  0.50"},
        {-0.5, 5, 2, 0, 0, 3, " -0.50"},
        {-12.34, 5, 2, 0, 0, 3, "-12.34"},
        {123.456, 5, 2, 0, 0, 3, "123.46"},
        {1234.5, 5, 2, 0, 0, 3, "---.--"},
        {45.5, 10, 6, 'N', 'S', 3, "  45.500000 N"},
        {-45.5, 10, 6, 'N', 'S', 3, "  45.500000 S"},
        {-1.0, 3, 2, 0, 0, 3, "-.--"}, // decimals W - 1: a negative value never fits
        {7.0, 4, 0, 0, 0, 3, "   7"},
        {0.5, 5, 2, 0, 0, 1, "0.50  "}, // shifted left, blanks after
        {7.0, 4, 0, 0, 0, 1, "7   "},
        {0.0, 3, 0, 0, 0, 1, "0  "},
        {-12.34, 6, 2, 0, 0, 1, "-12.34 "},
    };
    for (const Case& tc : cases)
    {
        SConverterContext c = MakeContext(&unit.record, tc.width, tc.decimals);
        c.paddingMode = tc.padding;
        char buffer[kValueTextSize];
        FormatFixedWidth(c, tc.value, buffer, tc.p, tc.n);
        EXPECT_STREQ(buffer, tc.expected) << tc.value << " w" << tc.width << " d" << tc.decimals << " m" << tc.padding;
    }
    // NUL padding keeps the digits and moves the suffix next to them.
    SConverterContext c = MakeContext(&unit.record, 4, 0);
    // The NULs after the digit would end the string early, so the suffix has to follow the 7
    // directly instead of standing at the end of the field.
    c.paddingMode = 2;
    char buffer[kValueTextSize];
    FormatFixedWidth(c, 7.0, buffer, 'E', 'W');
    EXPECT_STREQ(buffer, "7 E");
}

TEST(SampleFormatters, FixedWidthNeverOverflowsTheBuffer)
{
    const Unit unit;
    // Crosses 7 widths, 7 decimal counts and 7 values, which makes 343 calls. They include widths
    // far beyond the buffer, numbers with hundreds of digits, NaN and infinity.
    for (int width : {0, 1, 29, 30, 31, 40, 1000})
    {
        for (int decimals : {0, 1, 5, 8, 30, 31, 100})
        {
            for (double value : {0.0, -1.0, 123.25, -1e300, 1e300, double(NAN), double(INFINITY)})
            {
                SConverterContext c = MakeContext(&unit.record, width, decimals);
                // Eight guard bytes follow the real size, and the first of them shows a write one
                // past the end. The suffixes are passed as well, since they lengthen the text
                // further.
                char buffer[kValueTextSize + 8];
                std::memset(buffer, 'q', sizeof(buffer));
                FormatFixedWidth(c, value, buffer, 'N', 'S');
                EXPECT_LT(strnlen(buffer, kValueTextSize), static_cast<size_t>(kValueTextSize));
                EXPECT_EQ(buffer[kValueTextSize], 'q');
            }
        }
    }
}

TEST(SampleFormatters, FloatAndDoubleSampleTexts)
{
    const Unit unit;
    struct Case
    {
        float value;
        int decimals;
        const char* expected;
    } cases[] = {
        {12.7f, 0, "   12"},                                                   // no decimals: cut, not rounded
        {-12.7f, 0, "  -12"},  {12.75f, 1, "  12.8"}, {1.23456f, 5, " 1.235"}, // at most 3 decimals
        {-0.25f, 2, " -0.25"},
    };
    // With no decimals a float is cut toward zero, so 12.7 shows 12 and -12.7 shows -12. With
    // decimals it is rounded, so 12.75 shows 12.8 for one decimal.
    for (const Case& tc : cases)
    {
        SConverterContext c = MakeContext(&unit.record, 5, tc.decimals);
        // The formatter gets its number through the context's decoder, so the decoder has to be
        // set before the call.
        c.floatDecoder = DecodeF32;
        EXPECT_EQ(Text(FormatFloatSample, c, Bytes<float>(tc.value)), tc.expected) << tc.value;
    }
    SConverterContext c = MakeContext(&unit.record, 5, 0);
    c.floatDecoder = DecodeF32;
    int status = 0;
    // The decoder reports NaN as status 8, and the text then comes from the status formatter
    // instead of from the number.
    EXPECT_EQ(Text(FormatFloatSample, c, Bytes<float>(NAN), &status), "---");
    EXPECT_EQ(status, 8);

    // Doubles keep up to five decimals where floats keep three, so asking for seven gives 1.23457.
    SConverterContext d = MakeContext(&unit.record, 8, 7);
    d.doubleDecoder = DecodeF64;
    EXPECT_EQ(Text(FormatDoubleSample, d, Bytes<double>(1.234567891)), "  1.23457"); // at most 5 decimals
    d.decimals = 0;
    EXPECT_EQ(Text(FormatDoubleSample, d, Bytes<double>(12.7)), "      13"); // the half is always added
}

TEST(SampleFormatters, RaceTimingTexts)
{
    struct SignedCase
    {
        uint32_t s;
        uint32_t ms;
        bool negative;
        // Texts are cut to five characters with the sign included: -12.345 becomes -12.3. A
        // difference of zero has no sign, and seconds of 241 or more or milliseconds of 1000 give
        // "err".
        const char* expected;
    } signedCases[] = {
        {0, 50, false, "+0.05"}, {12, 345, true, "-12.3"}, {60, 0, false, "+60"},  {0, 0, false, "0"},
        {5, 678, true, "-5.67"}, {241, 0, false, "err"},   {255, 0, false, "err"}, {1, 1000, false, "err"},
    };
    for (const SignedCase& tc : signedCases)
    {
        char buffer[kValueTextSize];
        FormatSignedSeconds(tc.s, tc.ms, tc.negative, buffer);
        EXPECT_STREQ(buffer, tc.expected) << tc.s << " " << tc.ms;
    }
    struct ValueCase
    {
        uint32_t v;
        // Chooses how v is read: 1 is a plain number, 2 seconds shown as minutes, 3 seconds shown
        // as hours and minutes, and 4, 5 and 6 are tenths, hundredths and thousandths of a second.
        // With kind 4 the value 650 is 65 seconds and prints as 1:05.
        int kind;
        const char* expected;
    } valueCases[] = {
        {125, 2, "2:05"}, {45, 4, "4.5"},    {1234, 5, "12.3"}, {999, 1, "999"},    {1000, 1, "err"},
        {600, 2, "10"},   {3725, 3, "1:02"}, {705, 5, "7.05"},  {12345, 6, "12.3"}, {7, 7, "err"},
        {650, 4, "1:05"}, {60000, 2, "err"}, // 1000 minutes: more than 5 characters
    };
    for (const ValueCase& tc : valueCases)
    {
        char buffer[kValueTextSize];
        FormatTimingValue(tc.v, tc.kind, buffer);
        EXPECT_STREQ(buffer, tc.expected) << tc.v << " kind " << tc.kind;
    }

    const Unit unit;
    SConverterContext c = MakeContext(&unit.record);
    // Position in word 0 bits 11-17.
    EXPECT_EQ(Text(FormatRaceTimingPosition, c, Bytes<uint32_t>(17u << 11, 8)), "17");
    int status = 0;
    // Positions 126 and 127 are not real ones: the text stays empty and the status is 1.
    EXPECT_EQ(Text(FormatRaceTimingPosition, c, Bytes<uint32_t>(126u << 11, 8), &status), "");
    EXPECT_EQ(status, 1);
    // Lap time: seconds in word 0 bits 20-30, ms in word 1 bits 0-9.
    std::vector<uint8_t> lap(8, 0);
    Put<uint32_t>(lap, 0, 83u << 20);
    Put<uint32_t>(lap, 4, 456u);
    EXPECT_EQ(Text(FormatRaceTimingLapTime, c, lap), "1:23.45");
    uint32_t flags = 0;
    // The decoded number is in hundredths of a second: 83 s and 456 ms give 83 * 100 + 45 = 8345.
    EXPECT_FLOAT_EQ(DecodeRaceTimingLapTime(c, lap.data(), flags), 8345.0f);
    EXPECT_EQ(flags, 0u);
    // The ten millisecond bits can hold up to 1023, but values from 1000 on are no milliseconds,
    // so both the text and the number report a failure.
    Put<uint32_t>(lap, 4, 1023u);
    EXPECT_EQ(Text(FormatRaceTimingLapTime, c, lap, &status), "err");
    EXPECT_EQ(DecodeRaceTimingLapTime(c, lap.data(), flags), 0.0f);
    EXPECT_EQ(flags, 1u);
    // To go: a in word 1 bits 22-29, kind in bits 20-21.
    std::vector<uint8_t> toGo(8, 0);
    Put<uint32_t>(toGo, 4, 125u << 22 | 2u << 20);
    EXPECT_EQ(Text(FormatRaceTimingToGo, c, toGo), "2:05");
    Put<uint32_t>(toGo, 4, 241u << 22);
    EXPECT_EQ(Text(FormatRaceTimingToGo, c, toGo, &status), "err");
    EXPECT_EQ(status, 2);
    // Gap to the first: v in word 1 bits 16-27, kind in bits 13-15.
    std::vector<uint8_t> gap(8, 0);
    Put<uint32_t>(gap, 4, 45u << 16 | 4u << 13);
    EXPECT_EQ(Text(FormatRaceTimingGapFirst, c, gap), "4.5");
    // The kind bits are 0 here, and the number is then printed in a field two characters wide.
    Put<uint32_t>(gap, 4, 7u << 16);
    EXPECT_EQ(Text(FormatRaceTimingGapFirst, c, gap), " 7");
    // Best difference: seconds in word 0 bits 23-30, negative bit 22, ms in word 1 bits 0-9.
    std::vector<uint8_t> best(8, 0);
    // Bit 22 is the sign and stands next to the seconds, apart from the milliseconds in the other
    // word.
    Put<uint32_t>(best, 0, 12u << 23 | 1u << 22);
    Put<uint32_t>(best, 4, 345u);
    EXPECT_EQ(Text(FormatRaceTimingBestDiff, c, best), "-12.3");
}

// ---- Decoders ----

struct DecodeCase
{
    const char* name;
    FloatDecoder decoder;
    std::vector<uint8_t> value;
    float scale;
    float offset;
    float expected;
    uint32_t status;
};

TEST(SampleDecoders, ExamplesAndReservedValuesTable)
{
    // A reserved value decodes to 0 and not to the unit's offset, which the 16-bit rows show with
    // offset 1. The neighbours 0xCFFC and 0xD000 are ordinary values. For the 32-bit types the
    // reserved patterns are sign-extended, so 0x0000CFFE is the number 53246. Bit fields list the
    // positions of their set bits, counted from 1: 0x05 has the first and third bits set and gives
    // 13.
    const std::vector<DecodeCase> cases = {
        {"S16 no data", DecodeS16, Bytes<uint16_t>(0xCFFE), 2, 1, 0, 2},
        {"S16 overflow", DecodeS16, Bytes<uint16_t>(0xCFFF), 2, 1, 0, 4},
        {"S16 invalid", DecodeS16, Bytes<uint16_t>(0xCFFD), 2, 1, 0, 8},
        {"S16 value", DecodeS16, Bytes<int16_t>(-5), 2, 1, -9, 0},
        {"S16 next to reserved", DecodeS16, Bytes<uint16_t>(0xCFFC), 1, 0, -12292, 0},
        {"U16 no data", DecodeU16, Bytes<uint16_t>(0xCFFE), 1, 0, 0, 2},
        {"U16 value", DecodeU16, Bytes<uint16_t>(0xD000), 1, 0, 53248, 0},
        {"S32 no data", DecodeS32, Bytes<uint32_t>(0xFFFFCFFE), 1, 0, 0, 2},
        {"S32 overflow", DecodeS32, Bytes<uint32_t>(0xFFFFCFFF), 1, 0, 0, 4},
        {"S32 invalid", DecodeS32, Bytes<uint32_t>(0xFFFFCFFD), 1, 0, 0, 8},
        {"S32 16-bit pattern is a value", DecodeS32, Bytes<uint32_t>(0xCFFE), 1, 0, 53246, 0},
        {"U32 no data", DecodeU32, Bytes<uint32_t>(0xFFFFCFFE), 1, 0, 0, 2},
        {"U32 value", DecodeU32, Bytes<uint32_t>(4000000000u), 0.5f, 0, 2000000000.0f, 0},
        {"S8 has no reserved values", DecodeS8, Bytes<uint8_t>(0xFF), 1, 0, -1, 0},
        {"U8", DecodeU8, Bytes<uint8_t>(0xFF), 2, 0, 510, 0},
        {"F32 NaN", DecodeF32, Bytes<float>(NAN), 1, 0, 0, 8},
        {"F32 infinity", DecodeF32, Bytes<float>(-INFINITY), 1, 0, 0, 4},
        {"F32 value", DecodeF32, Bytes<float>(1.5f), 2, 1, 4, 0},
        {"F16 +infinity", DecodeF16, Bytes<uint16_t>(0x7C00), 1, 0, 0, 12},
        {"F16 -infinity", DecodeF16, Bytes<uint16_t>(0xFC00), 1, 0, 0, 2},
        {"F16 NaN", DecodeF16, Bytes<uint16_t>(0x7E00), 1, 0, 0, 8},
        {"F16 one", DecodeF16, Bytes<uint16_t>(0x3C00), 2, 1, 3, 0},
        {"F64 as float", DecodeF64AsFloat, Bytes<double>(2.5), 2, 0, 5, 0},
        {"F64 as float NaN", DecodeF64AsFloat, Bytes<double>(NAN), 1, 0, 0, 8},
        {"F64 beyond float range", DecodeF64AsFloat, Bytes<double>(1e300), 1, 0, 0, 4},
        {"gear", DecodeGear, Bytes<int16_t>(3), 5, 5, 3, 0},
        {"gear below -10", DecodeGear, Bytes<int16_t>(-20), 1, 0, -10, 0},
        {"gear reserved", DecodeGear, Bytes<uint16_t>(0xCFFE), 1, 0, -10, 2},
        {"bitfield 0x05", DecodeBitfield, Bytes<uint8_t>(0x05), 1, 0, 13, 0},
        {"bitfield 0x81", DecodeBitfield, Bytes<uint8_t>(0x81), 1, 0, 18, 0},
        {"bitfield 0xFF", DecodeBitfield, Bytes<uint8_t>(0xFF), 1, 0, 12345678, 0},
        {"bitfield 0", DecodeBitfield, Bytes<uint8_t>(0), 1, 0, 0, 0},
        {"gear string digit", DecodeGearString,
         [] {
             // Byte 2 holds the gear as a character and wins over the number at offset 0. The 9
             // stored there shows up only when the character is no digit, N or R, as in the last
             // of these four rows.
             auto r = Bytes<int16_t>(9, 8);
             r[2] = '4';
             return r;
         }(),
         1, 0, 4, 0},
        {"gear string N", DecodeGearString,
         [] {
             auto r = Bytes<int16_t>(9, 8);
             r[2] = 'N';
             return r;
         }(),
         1, 0, 0, 0},
        {"gear string R", DecodeGearString,
         [] {
             auto r = Bytes<int16_t>(9, 8);
             r[2] = 'R';
             return r;
         }(),
         1, 0, -1, 0},
        {"gear string other", DecodeGearString,
         [] {
             auto r = Bytes<int16_t>(9, 8);
             r[2] = 'x';
             return r;
         }(),
         1, 0, 9, 0},
        {"raw 16-bit ignores unit and reserved", DecodeRawS16, Bytes<uint16_t>(0xCFFE), 10, 3, -12290, 0},
        {"low 12 bits", DecodeLow12Bits, Bytes<uint16_t>(0xABCD), 1, 0, 0xBCD, 0},
        {"high 4 bits", DecodeHigh4Bits, Bytes<uint16_t>(0xABCD), 1, 0, 0xA, 0},
        {"flag at 2", DecodeFlagAt2, Bytes<uint32_t>(0x10000), 1, 0, 1, 0},
        {"bit 17", DecodeBit17, Bytes<uint32_t>(0x20000), 1, 0, 1, 0},
        {"bit 17 clear", DecodeBit17, Bytes<uint32_t>(0x10000), 1, 0, 0, 0},
        {"deg7", DecodeDeg7, Bytes<int32_t>(455000000), 2, 7, 45.5f, 0},
        {"millimetres", DecodeMillimetres, Bytes<int32_t>(2500), 2, 1, 6, 0},
        {"race position", DecodeRaceTimingPosition, Bytes<uint32_t>(17u << 11, 8), 1, 0, 17, 0},
        {"race position invalid", DecodeRaceTimingPosition, Bytes<uint32_t>(127u << 11, 8), 1, 0, 0, 1},
        {"race lap count", DecodeRaceTimingLapCount,
         [] {
             // The lap count starts at bit 10 of the second word, above the milliseconds. Values
             // from 1000 on are refused with status 1.
             std::vector<uint8_t> r(8, 0);
             Put<uint32_t>(r, 4, 42u << 10);
             return r;
         }(),
         1, 0, 42, 0},
        {"race lap count invalid", DecodeRaceTimingLapCount,
         [] {
             std::vector<uint8_t> r(8, 0);
             Put<uint32_t>(r, 4, 1000u << 10);
             return r;
         }(),
         1, 0, 0, 1},
        {"nothing", DecodeNothing, std::vector<uint8_t>(8, 0), 1, 0, 0, 1},
        {"zero", DecodeZero, std::vector<uint8_t>(8, 0xFF), 1, 0, 0, 0},
    };
    for (const DecodeCase& tc : cases)
    {
        // Created inside the loop because scale and offset change by row; the context made from it
        // must not live longer than this pass.
        const Unit unit(tc.scale, tc.offset);
        const SConverterContext c = MakeContext(&unit.record);
        // Set to 0 before each call, so a flag from the previous row cannot be taken for this
        // one's.
        uint32_t status = 0;
        EXPECT_EQ(tc.decoder(c, tc.value.data(), status), tc.expected) << tc.name;
        EXPECT_EQ(status, tc.status) << tc.name;
    }
}

TEST(SampleDecoders, DoubleDecoderKeepsPrecision)
{
    const Unit unit(1.0f, 0.0f);
    const SConverterContext c = MakeContext(&unit.record);
    uint32_t status = 0;
    // A path through float would keep about seven digits, so the exact comparison shows that the
    // value stays a double throughout.
    EXPECT_EQ(DecodeF64(c, Bytes<double>(45.123456789012).data(), status), 45.123456789012);
    EXPECT_EQ(DecodeF64(c, Bytes<double>(-INFINITY).data(), status), 0.0);
    EXPECT_EQ(status, 4u);
}

// The packets carry speeds in cm/s or mm/s and as vectors in part, while the unit rows for speed
// expect km/h as their base. The decoders bridge that gap before the unit's scale is applied.
TEST(SampleDecoders, GpsSpeedsAreInKilometresPerHour)
{
    const Unit kmh;
    const SConverterContext c = MakeContext(&kmh.record);
    uint32_t status = 0;

    // Navigation solution: velocity at +32, fix at +14, satellites at +51.
    std::vector<uint8_t> navSol = NavSolSample(3, 6);
    // Speed is the length of the velocity vector: 300 and 400 cm/s give 500 cm/s, which is 5 m/s
    // or 18 km/h. The third component is 0.
    Put<int32_t>(navSol, 32, 300);
    Put<int32_t>(navSol, 36, 400);
    EXPECT_FLOAT_EQ(DecodeNavSolSpeed(c, navSol.data(), status), 18.0f); // 500 cm/s
    // With three satellites or with fix kind 0 the speed reads as 0 even though the velocity
    // fields are filled.
    navSol[51] = 3;
    EXPECT_EQ(DecodeNavSolSpeed(c, navSol.data(), status), 0.0f);
    navSol[51] = 6;
    navSol[14] = 0;
    EXPECT_EQ(DecodeNavSolSpeed(c, navSol.data(), status), 0.0f);

    // The receiver solution gives cm/s at +28 too, under the same km/h unit.
    std::vector<uint8_t> ubx(52, 0);
    Put<int32_t>(ubx, 28, 1000);
    EXPECT_FLOAT_EQ(DecodeEcefSpeed(c, ubx.data(), status), 36.0f);

    std::vector<uint8_t> pvt(100, 0);
    // 10000 mm/s is 10 m/s, hence 36 km/h.
    Put<int32_t>(pvt, 68, 10000); // mm/s
    EXPECT_FLOAT_EQ(DecodePvtSpeed(c, pvt.data(), status), 36.0f);
    // Two accuracy fields go into one number, and 100 with 300 gives 200.
    Put<uint32_t>(pvt, 48, 100);
    Put<uint32_t>(pvt, 52, 300);
    EXPECT_FLOAT_EQ(DecodePvtPosAccuracy(c, pvt.data(), status), 200.0f);
    Put<uint32_t>(pvt, 76, 1500);
    EXPECT_FLOAT_EQ(DecodePvtSpeedAccuracy(c, pvt.data(), status), 1.5f);
    // Accuracies here are stored in cm and cm/s but come out in mm and m/s, so 25 turns into 250
    // and 150 into 1.5.
    Put<uint32_t>(navSol, 28, 25);
    EXPECT_FLOAT_EQ(DecodeNavSolPosAccuracy(c, navSol.data(), status), 250.0f);
    Put<uint32_t>(navSol, 44, 150);
    EXPECT_FLOAT_EQ(DecodeNavSolSpeedAccuracy(c, navSol.data(), status), 1.5f);
    EXPECT_EQ(status, 0u);
}

TEST(SampleDecoders, EcefPositionFields)
{
    const Unit unit;
    SConverterContext c = MakeContext(&unit.record, 10, 6);
    // A point on the equator at longitude 90 E, 100 m up.
    std::vector<uint8_t> s = NavSolSample(3, 8);
    Put<int32_t>(s, 16, 0);
    // Coordinates are earth-centred and in centimetres. With X and Z at 0 the point lies on the Y
    // axis, which is longitude 90 E, and 6378137 m is the equatorial radius of WGS 84, so the rest
    // is the height of 100 m. The product is about 638 million and fits a 32-bit int.
    Put<int32_t>(s, 20, static_cast<int32_t>((6378137.0 + 100.0) * 100));
    Put<int32_t>(s, 24, 0);
    uint32_t status = 0;
    EXPECT_NEAR(DecodeEcefLatitude(c, s.data(), status), 0.0f, 1e-5);
    EXPECT_NEAR(DecodeEcefLongitude(c, s.data(), status), 90.0f, 1e-5);
    EXPECT_NEAR(DecodeEcefHeight(c, s.data(), status), 100.0f, 0.01);
    EXPECT_EQ(Text(FormatEcefLongitude, c, s), "  90.000000 E");
    c.decimals = 1;
    c.width = 6;
    EXPECT_EQ(Text(FormatEcefHeight, c, s), "  100.0");
}

// ---- Choice of routines ----

TEST(SelectDecoders, PacketFieldOfTheOneGenerationLapPacket)
{
    const Unit unit;
    // The descriptor describes the packet as a whole, while the code passed to SelectDecoders
    // names the field wanted from it. If the two differ, the packet's layout gives the offset and
    // the routines.
    const SChannelDescriptor d =
        Descriptor(PacketCode(FID_DETTAGLI_LAPTIME, FID_SPEC_LAPTIME_KEL1G), kSMPL_FMT_LAP_1G, 8, 10);
    SConverterContext c;
    c.width = 5;
    SelectDecoders(c, d, 0x98b, &unit.record, true);
    EXPECT_EQ(c.valueOffset, 4);
    EXPECT_EQ(c.floatDecoder, &DecodeLow12Bits);
    EXPECT_EQ(c.textFormatter, &FormatFloatSample);
    EXPECT_EQ(c.statusFormatter, nullptr);

    // The last argument says whether the pointer handed over later is already at the value. If
    // not, the descriptor's offset is added: 10 + 4 = 14.
    SelectDecoders(c, d, 0x98b, &unit.record, false);
    EXPECT_EQ(c.valueOffset, 14);

    // The packet asked for its own code uses the descriptor's data type and no field.
    SelectDecoders(c, d, d.fp_code, &unit.record, true);
    EXPECT_EQ(c.valueOffset, 0);
    EXPECT_EQ(c.floatDecoder, &DecodeZero);
    EXPECT_EQ(c.textFormatter, &FormatLapPacket1G);

    // A code the layout does not hold, and a layout that does not exist, keep nothing.
    SelectDecoders(c, d, 0x12345, &unit.record, true);
    EXPECT_EQ(c.floatDecoder, nullptr);
    EXPECT_EQ(c.textFormatter, &FormatNone);
    SelectDecoders(c, Descriptor(PacketCode(FID_DETTAGLI_DATETIME, 0), 10, 36), 0x98b, &unit.record, true);
    EXPECT_EQ(c.floatDecoder, nullptr);
    EXPECT_EQ(c.textFormatter, &FormatNone);
}

TEST(SelectDecoders, RoutinesByDataType)
{
    const Unit unit;
    struct Case
    {
        FID code;
        int fmt;
        // Width is part of the choice for time types: a lap time gets the narrow form at 5 and the
        // wide form at 15, and a difference changes over between 5 and 6.
        int width;
        // A null decoder is a valid result for text and void types, so callers have to allow for
        // it. The character-coded type gets the gear decoder when the code names a gear, and the
        // raw 16-bit one otherwise.
        FloatDecoder decoder;
        TextFormatter formatter;
        bool status;
        bool encoder;
    } cases[] = {
        {0x10, kSMPL_FMT_S32, 5, DecodeS32, FormatS32, true, true},
        {0x10, kSMPL_FMT_S16, 5, DecodeS16, FormatS16, true, true},
        {0x10, kSMPL_FMT_U16, 5, DecodeU16, FormatU16, true, true},
        {0x10, kSMPL_FMT_FLOAT, 5, DecodeF32, FormatFloatSample, true, true},
        {0x10, kSMPL_FMT_GPS_KEL, 5, DecodeNavSolSpeed, FormatNavSolFix, false, false},
        {0x10, kSMPL_FMT_GPS_UBX, 5, DecodeZero, FormatReceiverFix, false, false},
        {0x10, kSMPL_FMT_TGIRO, 5, DecodeS32, FormatLapTimeSampleNarrow, false, true},
        {0x10, kSMPL_FMT_TGIRO, 15, DecodeS32, FormatLapTimeSample, false, true},
        {0x10, kSMPL_FMT_TDIFF, 6, DecodeS32, FormatSignedDiffWide, false, true},
        {0x10, kSMPL_FMT_TDIFF, 5, DecodeS32, FormatSignedDiffNarrow, false, true},
        {0x61f, kSMPL_FMT_STR_CODE_2_6, 5, DecodeGearString, FormatAssociatedString, false, true},
        {0x606, kSMPL_FMT_STR_CODE_2_6, 5, DecodeGearString, FormatAssociatedString, false, true},
        {0x10, kSMPL_FMT_STR_CODE_2_6, 5, DecodeRawS16, FormatAssociatedString, false, false},
        {0xa07, kSMPL_FMT_KEL_LATLON, 5, DecodeS32, FormatCoordinateLatitude, true, true},
        {0xa87, kSMPL_FMT_KEL_LATLON, 5, DecodeS32, FormatCoordinateLongitude, true, true},
        {0x107, kSMPL_FMT_KEL_LATLON, 5, DecodeS32, FormatNone, true, true},
        {0x10, kSMPL_FMT_STR_8, 5, nullptr, FormatStringAt0, false, false},
        {0x10, kSMPL_FMT_F64, 5, DecodeF64AsFloat, FormatDoubleSample, true, false},
        {0x10, kSMPL_FMT_BITFIELD_8, 5, DecodeBitfield, FormatFloatSample, false, true},
        {0x10, kSMPL_FMT_TRAMA_CAN, 5, nullptr, FormatNone, false, false},
        {0x10, kSMPL_FMT_VOID, 5, nullptr, FormatNone, false, false},
        {0x10, kSampleFormatPacketField, 5, nullptr, FormatNone, false, false},
    };
    for (const Case& tc : cases)
    {
        SConverterContext c;
        c.width = tc.width;
        // The requested code equals the descriptor's own code, so the choice goes by data type and
        // no packet layout takes part.
        SelectDecoders(c, Descriptor(tc.code, tc.fmt, 0), tc.code, &unit.record, true);
        EXPECT_EQ(c.floatDecoder, tc.decoder) << tc.fmt << " width " << tc.width;
        EXPECT_EQ(c.textFormatter, tc.formatter) << tc.fmt << " width " << tc.width;
        EXPECT_EQ(c.statusFormatter != nullptr, tc.status) << tc.fmt;
        EXPECT_EQ(c.encoder != nullptr, tc.encoder) << tc.fmt;
        EXPECT_EQ(c.unit, &unit.record);
    }
}

// Choosing the routines is where sizes are checked: a decoder gets a bare pointer and cannot know
// how many bytes follow. A sample that is too short must therefore end with no decoder at all.
TEST(SelectDecoders, SampleSmallerThanItsDataTypeHasNoDecoder)
{
    const Unit unit;
    struct Case
    {
        FID code;
        int fmt;
        uint32_t sampleSize;
        FID requested;
        bool hasDecoder;
    } cases[] = {
        {0x10, kSMPL_FMT_S16, 1, 0x10, false},
        {0x10, kSMPL_FMT_S16, 2, 0x10, true},
        {0x10, kSMPL_FMT_S16, 0, 0x10, true}, // size not stated
        {0x10, kSMPL_FMT_FLOAT, 3, 0x10, false},
        {0x10, kSMPL_FMT_F64, 4, 0x10, false},
        {0x10, kSMPL_FMT_GPS_KEL, 52, 0x10, false},
        {0x10, kSMPL_FMT_GPS_KEL, 56, 0x10, true},
        // Packet fields: offset plus what the field's routines read.
        {PacketCode(FID_DETTAGLI_GPS, 1), kSMPL_FMT_GPS_UBX, 52, 0xa940b, true},
        {PacketCode(FID_DETTAGLI_GPS, 1), kSMPL_FMT_GPS_UBX, 47, 0xa940b, false},
        {PacketCode(FID_DETTAGLI_GPS, 2), kSMPL_FMT_GPS_KEL_v2, 100, 0xa9994, true},
        {PacketCode(FID_DETTAGLI_GPS, 2), kSMPL_FMT_GPS_KEL_v2, 79, 0xa9994, false},
        // The lap count of the race-timing lap packet lies 5 bytes in and reads 8: not in 12 bytes.
        {PacketCode(FID_DETTAGLI_RACE_TIMING_LAPTIME, 0), kSMPL_FMT_RACE_TIMING_LAPTIME, 12, 0x99d0b, false},
        {PacketCode(FID_DETTAGLI_RACE_TIMING_LAPTIME, 0), kSMPL_FMT_RACE_TIMING_LAPTIME, 12, 0x9a08b, true},
    };
    for (const Case& tc : cases)
    {
        SConverterContext c;
        SelectDecoders(c, Descriptor(tc.code, tc.fmt, tc.sampleSize), tc.requested, &unit.record, true);
        EXPECT_EQ(c.HasAnyDecoder(), tc.hasDecoder) << tc.fmt << " size " << tc.sampleSize << " " << tc.requested;
        if (!tc.hasDecoder)
        {
            // Text, encoding and block decoding have to go along with the decoder, as any of them
            // left in place would still touch the bytes that are not there.
            EXPECT_EQ(c.textFormatter, &FormatNone);
            EXPECT_EQ(c.encoder, nullptr);
            EXPECT_EQ(c.blockDecoder, nullptr);
        }
    }
}

TEST(SelectDecoders, NegativeValueOffsetReadsNothing)
{
    const Unit unit;
    SConverterContext c;
    // An offset of -4 would read ahead of the record, so no decoder is chosen.
    SelectDecoders(c, Descriptor(0x10, kSMPL_FMT_S16, 2, -4), 0x10, &unit.record, false);
    EXPECT_FALSE(c.HasAnyDecoder());
    // With the value at the start of the record the descriptor's offset plays no part.
    SelectDecoders(c, Descriptor(0x10, kSMPL_FMT_S16, 2, -4), 0x10, &unit.record, true);
    EXPECT_TRUE(c.HasAnyDecoder());
}

TEST(SelectDecoders, EcefSpeedFieldUnderItsUnitRow)
{
    // The speed field of the receiver-solution packet, with the unit record the facade would pick.
    const SUnitRecord* mph = FindUnitRecordByName(0xa8010, "mph");
    // Checked first, because a unit row of another name would make the value below wrong for a
    // reason hard to see there.
    ASSERT_STREQ(mph->name, "mph");
    SConverterContext c;
    SelectDecoders(c, Descriptor(PacketCode(FID_DETTAGLI_GPS, 6), kSMPL_FMT_GPS_UBX, 52), 0xa8010, mph, true);
    std::vector<uint8_t> packet(52, 0);
    Put<int32_t>(packet, 28, 1000);
    float value = -1;
    EXPECT_TRUE(c.DecodeFloatValue(packet.data(), value));
    // 1000 cm/s is 36 km/h, and the mph row scales that to about 22.37. It shows that packet field
    // and unit row agree on km/h as the base.
    EXPECT_NEAR(value, 36.0f * 0.621371f, 1e-4);
}

TEST(SelectDecoders, ReceiverAccuraciesMatchTheNavigationSolution)
{
    // The same accuracies (25 cm, 150 cm/s) in the receiver-solution and quality packets and in
    // the navigation-solution packet, 4 bytes further in, give the same values under the unit rows.
    const SUnitRecord* mm = FindUnitRecordByName(0xa998c, "mm");
    const SUnitRecord* mps = FindUnitRecordByName(0xa9994, "m/s");
    ASSERT_STREQ(mm->name, "mm");
    ASSERT_STREQ(mps->name, "m/s");
    std::vector<uint8_t> receiver(52, 0);
    Put<uint32_t>(receiver, 24, 25);
    Put<uint32_t>(receiver, 40, 150);
    std::vector<uint8_t> navSol = NavSolSample(3, 6);
    Put<uint32_t>(navSol, 28, 25);
    Put<uint32_t>(navSol, 44, 150);
    struct Field
    {
        FID code;
        const SUnitRecord* unit;
        float expected;
        const char* text;
    } fields[] = {{0xa998c, mm, 250.0f, " 250.0"}, {0xa9994, mps, 1.5f, "   1.5"}};
    for (const Field& f : fields)
    {
        // Layout 0 is the navigation solution, and 1 and 6 are receiver packets that put the same
        // two fields 4 bytes earlier.
        for (int layout : {0, 1, 6})
        {
            const bool isNavSol = layout == 0;
            SConverterContext c = MakeContext(f.unit, 5, 1);
            SelectDecoders(c,
                           Descriptor(PacketCode(FID_DETTAGLI_GPS, layout),
                                      isNavSol ? kSMPL_FMT_GPS_KEL : kSMPL_FMT_GPS_UBX, isNavSol ? 56 : 52),
                           f.code, f.unit, true);
            const std::vector<uint8_t>& packet = isNavSol ? navSol : receiver;
            float value = -1;
            EXPECT_TRUE(c.DecodeFloatValue(packet.data(), value)) << std::hex << f.code << " layout " << layout;
            EXPECT_FLOAT_EQ(value, f.expected) << std::hex << f.code << " layout " << layout;
            char buffer[kValueTextSize];
            EXPECT_TRUE(c.FormatValueText(packet.data(), buffer));
            EXPECT_STREQ(buffer, f.text) << std::hex << f.code << " layout " << layout;
        }
    }
    // A reserved raw value stays no value.
    Put<uint32_t>(receiver, 24, 0xFFFFCFFEu);
    SConverterContext c = MakeContext(mm, 5, 1);
    SelectDecoders(c, Descriptor(PacketCode(FID_DETTAGLI_GPS, 1), kSMPL_FMT_GPS_UBX, 52), 0xa998c, mm, true);
    float value = -1;
    EXPECT_FALSE(c.DecodeFloatValue(receiver.data(), value));
    EXPECT_EQ(value, 0.0f);
}

TEST(SelectDecoders, ContextOperations)
{
    const Unit unit(2.0f, 0.0f);
    SConverterContext c;
    c.width = 5;
    // The value starts at 2 and takes two bytes, so it just fits the 4-byte record. With the last
    // argument false, the calls below pass the start of the record and the context adds the
    // offset.
    SelectDecoders(c, Descriptor(0x10, kSMPL_FMT_S16, 4, 2), 0x10, &unit.record, false);
    std::vector<uint8_t> record(4, 0);
    Put<int16_t>(record, 2, 21);
    float f = -1;
    double d = -1;
    EXPECT_TRUE(c.DecodeFloatValue(record.data(), f));
    // Raw 21 times the scale of 2.
    EXPECT_EQ(f, 42.0f);
    EXPECT_TRUE(c.DecodeDoubleValue(record.data(), d));
    EXPECT_EQ(d, 42.0);
    EXPECT_EQ(c.DecodeFloatRaw(record.data()), 42.0f);
    char buffer[kValueTextSize];
    EXPECT_TRUE(c.FormatValueText(record.data(), buffer));
    EXPECT_STREQ(buffer, "42");

    Put<uint16_t>(record, 2, 0xCFFE);
    EXPECT_FALSE(c.DecodeFloatValue(record.data(), f));
    // On failure the output is set to 0 and not left at its old value, so a caller that ignores
    // the result does not keep the number before.
    EXPECT_EQ(f, 0.0f);
    EXPECT_FALSE(c.DecodeDoubleValue(record.data(), d));
    EXPECT_EQ(d, 0.0);
    // The result is false, yet the buffer still gets the status text, ready to be shown.
    EXPECT_FALSE(c.FormatValueText(record.data(), buffer));
    EXPECT_STREQ(buffer, "   ");

    // A missing formatter gives the placeholder text and false, without a call through the null
    // pointer.
    c.textFormatter = nullptr;
    EXPECT_FALSE(c.FormatValueText(record.data(), buffer));
    EXPECT_STREQ(buffer, "- -");
}

// Decoding a run in one call has to give the same bits as decoding its samples singly, with the
// samples packed or with gaps between them.
TEST(SelectDecoders, BlockDecodingMatchesOneSampleAtATime)
{
    // A fixed seed makes the bytes the same in each run, so a failure can be repeated.
    std::mt19937 random(7);
    const Unit unit(0.1f, -3.0f);
    for (int fmt : {kSMPL_FMT_S16, kSMPL_FMT_U16, kSMPL_FMT_S32, kSMPL_FMT_U32, kSMPL_FMT_S8, kSMPL_FMT_U8,
                    kSMPL_FMT_FLOAT, kSMPL_FMT_F16, kSMPL_FMT_GEAR, kSMPL_FMT_F64})
    {
        for (size_t extra : {size_t{0}, size_t{3}})
        {
            const size_t size = static_cast<size_t>(GetSampleTypeSize(fmt));
            const size_t stride = size + extra;
            // An odd count well above any short run, so a remainder is left over when samples are
            // handled in groups of two or more.
            const size_t count = 301;
            std::vector<uint8_t> data(stride * count);
            for (uint8_t& b : data)
                b = static_cast<uint8_t>(random());
            // Reserved and non-finite raw values among them.
            for (size_t i = 0; i < count; i += 7)
            {
                uint8_t* p = data.data() + i * stride;
                // All bits set is a NaN in both formats. The other multi-byte types get their own
                // invalid pattern, and the one-byte types are skipped because they reserve no
                // values.
                if (fmt == kSMPL_FMT_FLOAT || fmt == kSMPL_FMT_F64)
                    std::memset(p, 0xFF, size);
                else if (size >= 2)
                    FillInvalidSample(p, fmt);
            }
            SConverterContext c;
            SelectDecoders(c, Descriptor(0x10, fmt, static_cast<uint32_t>(stride)), 0x10, &unit.record, true);
            std::vector<float> block(count, -99.0f);
            c.DecodeFloatBlock(data.data(), stride, count, block.data());
            for (size_t i = 0; i < count; ++i)
            {
                const float one = c.DecodeFloatRaw(data.data() + i * stride);
                // Compares bits and not numbers, which tells -0 from +0 and would not let a NaN
                // pass unnoticed.
                EXPECT_EQ(std::memcmp(&block[i], &one, sizeof(float)), 0) << fmt << " at " << i;
                // NaN and infinity in the raw data come out as 0, so the decoded block can be used
                // in sums without further checks.
                EXPECT_TRUE(std::isfinite(block[i])) << fmt << " at " << i;
            }
        }
    }
}

// Every run length around the lane width, packed and a record apart, with the raw values next
// to the reserved ones: the block and the single-record decode give the per-sample bits, and the
// block writes nothing past the run.
TEST(SelectDecoders, ShortAndStridedBlocksMatchOneSampleAtATime)
{
    // The reserved patterns with their neighbours on both sides, the ends of the signed ranges,
    // and an infinity, a NaN and a negative zero for floats.
    const uint32_t edges[] = {0xCFFC,     0xCFFD,     0xCFFE,     0xCFFF,     0xD000,     0x7FFF,     0x8000,
                              0xFFFF,     0,          0xFFFFCFFC, 0xFFFFCFFD, 0xFFFFCFFE, 0xFFFFCFFF, 0xFFFFD000,
                              0x7FFFFFFF, 0x80000000, 0x7F800000, 0xFF800001, 0x80000000, 0x0000CFFD};
    std::mt19937 random(11);
    // A scale that is negative or very small and an offset of -0.0 make the result sensitive to
    // the way it is computed, down to the sign of a zero.
    for (const Unit& unit : {Unit(1.0f, 0.0f), Unit(-0.37f, 12.5f), Unit(3e-5f, -0.0f)})
    {
        for (int fmt :
             {kSMPL_FMT_S16, kSMPL_FMT_U16, kSMPL_FMT_S32, kSMPL_FMT_U32, kSMPL_FMT_S8, kSMPL_FMT_U8, kSMPL_FMT_FLOAT})
        {
            const size_t size = static_cast<size_t>(GetSampleTypeSize(fmt));
            for (size_t stride : {size, size + 1, size + 9})
            {
                SConverterContext c;
                SelectDecoders(c, Descriptor(0x10, fmt, static_cast<uint32_t>(stride)), 0x10, &unit.record, true);
                for (size_t count = 1; count <= 19; ++count)
                {
                    std::vector<uint8_t> data(stride * count);
                    for (uint8_t& b : data)
                        b = static_cast<uint8_t>(random());
                    // Even records get an edge value and odd ones stay random, so reserved and
                    // ordinary values stand side by side in the same group.
                    for (size_t i = 0; i < count; i += 2)
                    {
                        const uint32_t raw = edges[random() % std::size(edges)];
                        // Copies the low bytes on a little-endian machine, so a 16-bit type sees
                        // 0xCFFE from 0xFFFFCFFE and a one-byte type just the last byte.
                        std::memcpy(data.data() + i * stride, &raw, size);
                    }
                    // Four extra floats with a marker value show whether the block decoder writes
                    // beyond the count it was given.
                    std::vector<float> block(count + 4, -99.0f);
                    c.DecodeFloatBlock(data.data(), stride, count, block.data());
                    for (size_t i = 0; i < count; ++i)
                    {
                        const float one = c.DecodeFloatRaw(data.data() + i * stride);
                        EXPECT_EQ(std::memcmp(&block[i], &one, sizeof(float)), 0)
                            << fmt << " stride " << stride << " count " << count << " at " << i;
                        const float single = c.DecodeFloatOne(data.data() + i * stride);
                        EXPECT_EQ(std::memcmp(&single, &one, sizeof(float)), 0) << fmt << " alone at " << i;
                    }
                    for (size_t i = count; i < block.size(); ++i)
                        EXPECT_EQ(block[i], -99.0f) << fmt << " stride " << stride << " count " << count;
                }
            }
        }
    }
}

// ---- Encoders, no-data values and binary16 ----

TEST(SampleEncoders, RoundTripAndSizes)
{
    // Encoding undoes the unit: (value - offset) / scale. Integers are then rounded with halves
    // going away from zero, as the two 16-bit cases show.
    const Unit unit(2.0f, 1.0f);
    const SConverterContext c = MakeContext(&unit.record);
    uint8_t raw[8];
    std::memset(raw, 0xAA, sizeof(raw));
    EncodeInt16(c, 6.0, raw, 2); // (6 - 1) / 2 = 2.5 -> 3
    EXPECT_EQ(LoadAs<int16_t>(raw), 3);
    EncodeInt16(c, -4.0, raw, 2); // -2.5 -> -3
    EXPECT_EQ(LoadAs<int16_t>(raw), -3);
    EncodeInt32(c, 1e30, raw, 4); // saturated, not undefined
    EncodeInt32(c, 5.0, raw, 4);
    EXPECT_EQ(LoadAs<int32_t>(raw), 2);
    EncodeF32(c, 4.0, raw, 4);
    EXPECT_EQ(LoadAs<float>(raw), 1.5f);
    EncodeF64(c, 4.0, raw, 8);
    EXPECT_EQ(LoadAs<double>(raw), 1.5);
    EncodeF16(c, 3.0, raw, 2);
    EXPECT_EQ(LoadAs<uint16_t>(raw), 0x3C00);
    // A size that is not the type's width writes nothing.
    std::memset(raw, 0xAA, sizeof(raw));
    EncodeInt32(c, 5.0, raw, 2);
    EncodeInt16(c, 5.0, raw, 4);
    EncodeInt8(c, 5.0, raw, 2);
    EncodeU32(c, 5.0, raw, 8);
    for (uint8_t b : raw)
        EXPECT_EQ(b, 0xAA);

    const Unit plain;
    const SConverterContext p = MakeContext(&plain.record);
    uint8_t gear[8];
    // Fills the whole 8-byte record: the number, cut from 3.7 to 3, at offset 0, its character at
    // 2, and zeros behind it.
    EncodeGearString(p, 3.7, gear, 8);
    EXPECT_EQ(LoadAs<int16_t>(gear), 3);
    EXPECT_EQ(gear[2], '3');
    EncodeGearString(p, -1.0, gear, 8);
    EXPECT_EQ(gear[2], 'R');
    EncodeGearString(p, 0.0, gear, 8);
    EXPECT_EQ(gear[2], 'N');
    // Twelve has no single character, so byte 2 is 0.
    EncodeGearString(p, 12.0, gear, 8);
    EXPECT_EQ(gear[2], 0);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(gear[i], 0);

    uint8_t bits = 0x55;
    // The decimal digits of the number are taken as bits, the last digit as bit 0, so 101 sets
    // bits 0 and 2. A refused number leaves the byte as it was, which is why 0x05 is still
    // expected after the next two calls.
    EncodeBitfield(p, 101.0, &bits, 1);
    EXPECT_EQ(bits, 0x05);
    EncodeBitfield(p, 121.0, &bits, 1); // digit 2 is refused
    EXPECT_EQ(bits, 0x05);
    EncodeBitfield(p, 100000000.0, &bits, 1); // a ninth digit is refused
    EXPECT_EQ(bits, 0x05);
}

TEST(SampleEncoders, InvalidSamplesDecodeAsNoData)
{
    const Unit unit;
    struct Case
    {
        int fmt;
        FloatDecoder decoder;
        // The flag depends on the type. Integers have a pattern for no data, but the fill value of
        // a 32-bit float decodes as overflow, that of a double as invalid, and that of a half as
        // no data.
        uint32_t status;
    } cases[] = {
        {kSMPL_FMT_S32, DecodeS32, 2}, {kSMPL_FMT_U32, DecodeU32, 2},        {kSMPL_FMT_S16, DecodeS16, 2},
        {kSMPL_FMT_U16, DecodeU16, 2}, {kSMPL_FMT_GEAR, DecodeGear, 2},      {kSMPL_FMT_FLOAT, DecodeF32, 4},
        {kSMPL_FMT_F16, DecodeF16, 2}, {kSMPL_FMT_F64, DecodeF64AsFloat, 8},
    };
    for (const Case& tc : cases)
    {
        uint8_t raw[8] = {};
        FillInvalidSample(raw, tc.fmt);
        uint32_t status = 0;
        const SConverterContext c = MakeContext(&unit.record);
        tc.decoder(c, raw, status);
        EXPECT_EQ(status, tc.status) << tc.fmt;
    }
    uint8_t raw[12];
    std::memset(raw, 0, sizeof(raw));
    // For a type without a reserved value the bytes are set to 0xFF over the type's size, here 12.
    FillInvalidSample(raw, kSMPL_FMT_ROLL_TIME);
    for (uint8_t b : raw)
        EXPECT_EQ(b, 0xFF);
    std::memset(raw, 0, sizeof(raw));
    FillInvalidSample(raw, kSMPL_FMT_TRUNN); // no size: nothing written
    for (uint8_t b : raw)
        EXPECT_EQ(b, 0);
    FillInvalidSample(raw, kSMPL_FMT_BITFIELD_8);
    EXPECT_EQ(raw[0], 0xFF);
    // The type is one byte long, so the byte after it must stay untouched.
    EXPECT_EQ(raw[1], 0);
}

TEST(HalfFloat, ConversionRules)
{
    // Every half converts exactly and back, NaNs with their payloads.
    for (uint32_t h = 0; h <= 0xFFFF; ++h)
        EXPECT_EQ(FloatToHalf(HalfToFloat(static_cast<uint16_t>(h))), h) << h;
    // A NaN whose payload lies below the half's bits stays a NaN.
    const struct
    {
        uint32_t floatBits;
        uint16_t half;
    } nans[] = {{0x7F800001u, 0x7E00}, {0xFF801FFFu, 0xFE00}, {0x7FC00000u, 0x7E00}, {0x7F802000u, 0x7C01}};
    // A half keeps the upper 10 of a float's 23 payload bits. If those are 0 the cut would leave
    // the pattern of infinity, so a quiet NaN is written: 0x7F800001 gives 0x7E00. 0x7F802000 has
    // its bit just inside the kept part and gives 0x7C01.
    for (const auto& n : nans)
    {
        float f;
        // Built from bits with memcpy, since a float literal cannot choose the payload of a NaN.
        std::memcpy(&f, &n.floatBits, sizeof(f));
        EXPECT_EQ(FloatToHalf(f), n.half) << std::hex << n.floatBits;
    }
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    // The smallest subnormal half is one unit of 2^-24.
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(FloatToHalf(70000.0f), 0x7C00);
    EXPECT_EQ(FloatToHalf(-70000.0f), 0xFC00);
    EXPECT_EQ(FloatToHalf(65505.0f), 0x7C00); // above the largest half, if by less than one unit
    EXPECT_EQ(FloatToHalf(65504.0f), 0x7BFF);
    EXPECT_EQ(FloatToHalf(1.0f + std::ldexp(1.0f, -11)), 0x3C00); // extra bits cut, not rounded
    EXPECT_EQ(FloatToHalf(std::ldexp(1.5f, -20)), 0x0018);        // subnormal: 24 units of 2^-24
    // Less than one unit of 2^-24, so nothing remains but zero, and the line after next shows that
    // the sign of a zero is kept.
    EXPECT_EQ(FloatToHalf(std::ldexp(1.0f, -30)), 0x0000);
    EXPECT_EQ(FloatToHalf(-0.0f), 0x8000);
}

TEST(SampleTypes, SizesAndTimeSplit)
{
    struct Case
    {
        int code;
        int size;
    } cases[] = {
        {12, 4},  {21, 4},   {24, 4}, {25, 4}, {37, 4},  {38, 4},  {8, 56},  {14, 0},  {23, 0},
        {34, 0},  {41, 0},   {0, 4},  {1, 2},  {7, 28},  {9, 52},  {10, 36}, {15, 8},  {16, 32},
        {17, 8},  {18, 64},  {19, 8}, {20, 2}, {22, 32}, {26, 12}, {30, 12}, {31, 20}, {32, 12},
        {33, 60}, {35, 100}, {36, 8}, {39, 6}, {40, 8},  {255, 0}, {-1, 0},
    };
    // Size 0 covers types without a fixed length as well as codes out of range, so callers must
    // read 0 as "unknown" and not as an empty sample.
    for (const Case& tc : cases)
        EXPECT_EQ(GetSampleTypeSize(tc.code), tc.size) << tc.code;

    STimeSplit x;
    // 3723456 ms is 1 h, 2 min, 3 s and 456 ms, and the last part is cut to 45 hundredths.
    SplitMilliseconds(3723456, x);
    EXPECT_EQ(x.hours, 1);
    EXPECT_EQ(x.minutes, 2);
    EXPECT_EQ(x.seconds, 3);
    EXPECT_EQ(x.hundredths, 45);
    SplitMilliseconds(-1230, x);
    // Each part takes the sign of the whole, so a caller that prints a minus itself has to drop it
    // from the parts first.
    EXPECT_EQ(x.seconds, -1);
    EXPECT_EQ(x.hundredths, -23);
}

TEST(SampleTypes, AdjustDecimalsFollowsTheMagnitude)
{
    const Unit unit;
    SConverterContext c = MakeContext(&unit.record, 5, 0);
    c.autoDecimals = 1;
    // The upper limit for the automatic choice. The search starts here and goes down until the
    // magnitude fits the width.
    c.autoDecimalsLimit = 3;
    AdjustDecimals(c, 5, 5, 1); // 5 <= 10^2 - 10^1
    EXPECT_EQ(c.decimals, 3);
    EXPECT_EQ(c.lastRange, 90);
    // Width 5 counts digits without the point. 5000 takes four of them, which leaves one for a
    // decimal.
    AdjustDecimals(c, 5, 5000, 1); // too big for 3 and 2 decimals
    EXPECT_EQ(c.decimals, 1);
    AdjustDecimals(c, 5, 99999, 1);
    // Once the number fills the width there is no decimal left.
    EXPECT_EQ(c.decimals, 0);
    // A width of 1 has no room for decimals, so the result is 0 and the stored range is 0 too.
    AdjustDecimals(c, 1, 5, 1);
    EXPECT_EQ(c.decimals, 0);
    EXPECT_EQ(c.lastRange, 0);
    // Automatic decimals in a number text.
    c.decimals = 0;
    char buffer[kValueTextSize];
    FormatFixedWidth(c, 1.5, buffer, 0, 0);
    EXPECT_STREQ(buffer, " 1.500");
}

TEST(SampleFamily, HelpersWithoutCallers)
{
    const Unit unit(2.0f, 0.0f);
    const SConverterContext c = MakeContext(&unit.record);
    uint32_t status = 0;
    // Returns 1 for a reserved value and sets the matching flag in status; for an ordinary number
    // it returns 0.
    EXPECT_EQ(IsStatusS16(static_cast<int16_t>(0xCFFF), status), 1);
    EXPECT_EQ(status, 4u);
    status = 0;
    EXPECT_EQ(IsStatusS32(-12291, status), 1);
    EXPECT_EQ(status, 8u);
    status = 0;
    EXPECT_EQ(IsStatusS32(5, status), 0);
    EXPECT_EQ(IsStatusF16(0x7C00, status), 1);
    EXPECT_EQ(status, 12u);
    status = 0;
    EXPECT_EQ(IsStatusF32(NAN, status), 1);
    EXPECT_EQ(status, 8u);
    status = 0;
    EXPECT_EQ(IsStatusF64(INFINITY, status), 1);
    EXPECT_EQ(status, 4u);
    status = 0;
    EXPECT_EQ(DecodeS16Int(c, Bytes<int16_t>(-3).data(), status), -6);
    EXPECT_EQ(DecodeU16Int(c, Bytes<uint16_t>(0xCFFE).data(), status), 0);
    EXPECT_EQ(status, 2u);
    // The checked form returns the raw number, and the scaled one next to it applies the unit's
    // factor of 2.
    EXPECT_EQ(DecodeU32Checked(c, Bytes<uint32_t>(7).data(), status), 7u);
    EXPECT_EQ(DecodeU32Scaled(c, Bytes<uint32_t>(7).data(), status), 14.0);

    char field[5] = "abcd";
    // Drops the first character, moves the rest left and puts the new one at the end of the stated
    // width. With width 1 that end is the first place, so just that character changes.
    AppendShiftLeft(0, field, 4, 'e');
    EXPECT_STREQ(field, "bcde");
    AppendShiftLeft(0, field, 1, 'z');
    EXPECT_STREQ(field, "zcde");
}

// ---- Packet layouts ----

TEST(PacketLayouts, SelectionAndTranscription)
{
    struct Case
    {
        int dettagli;
        int spec;
        // The number of fields without the end marker. A missing or extra row in a transcribed
        // layout changes it.
        int fields;
        FID first;
        FID last;
    } cases[] = {
        {1, 0, 13, 0x190b, 0x1806},  {1, 2, 13, 0x190b, 0x1806},  {1, 1, 7, 0x992, 0x1786},
        {1, 3, 9, 0x190b, 0x1806},   {3, 0, 9, 0xa9512, 0xa8107}, {3, 1, 5, 0xa9986, 0xa8010},
        {3, 2, 9, 0xa9512, 0xa8010}, {3, 3, 4, 0xa9512, 0xab18b}, {3, 4, 3, 0xa9512, 0xab18b},
        {3, 5, 2, 0xab192, 0xab18b}, {3, 6, 6, 0xa9512, 0xa8010}, {3, 7, 4, 0xab00b, 0xab20b},
        {3, 8, 3, 0xaaf8b, 0xaae8b}, {4, 9, 5, 0xf, 0x61f},       {5, 0, 3, 0x1612, 0x1512},
        {6, 3, 3, 0x1692, 0x1512},   {7, 0, 4, 0x9a08b, 0x99d86}, {8, 0, 3, 0x99e06, 0x99f06},
        {9, 0, 2, 0x99f86, 0x9a006}, {10, 0, 2, 0x1312, 0x130b},  {11, 0, 2, 0x1712, 0x2192},
    };
    for (const Case& tc : cases)
    {
        const SPacketField* table = SelectDecoderTable(tc.dettagli, tc.spec);
        ASSERT_NE(table, nullptr) << tc.dettagli << "/" << tc.spec;
        int n = 0;
        // PHI 48 is one past the last quantity and marks the end. The walk has no other bound, so
        // a layout without the marker would be read beyond its end.
        while (FidPhi(table[n].fid) != 48)
            ++n;
        EXPECT_EQ(n, tc.fields) << tc.dettagli << "/" << tc.spec;
        EXPECT_EQ(table[0].fid, tc.first) << tc.dettagli << "/" << tc.spec;
        EXPECT_EQ(table[n - 1].fid, tc.last) << tc.dettagli << "/" << tc.spec;
        EXPECT_EQ(table[n].fid, kFidChannelTableEnd);
    }
    // For DETTAGLI 1 and 3 an unknown SPEC has no layout, whereas DETTAGLI 4 above is accepted
    // with SPEC 9 and DETTAGLI 6 with SPEC 3. Callers have to expect null.
    for (auto [dettagli, spec] : {std::pair{0, 0}, {2, 0}, {12, 0}, {1, 4}, {3, 9}, {-1, 0}})
        EXPECT_EQ(SelectDecoderTable(dettagli, spec), nullptr) << dettagli << "/" << spec;

    // Fields whose offsets, types and routines a transcription slip would change.
    const SPacketField* pvt = SelectDecoderTable(3, 2);
    EXPECT_EQ(pvt[3].fid, 0xa8a87u);
    EXPECT_EQ(pvt[3].offset, 32);
    EXPECT_EQ(pvt[3].textFormatter, &FormatDeg7Longitude);
    EXPECT_EQ(pvt[5].offset, 44);
    EXPECT_EQ(pvt[5].floatDecoder, &DecodeMillimetres);
    const SPacketField* navSol = SelectDecoderTable(3, 0);
    EXPECT_EQ(navSol[1].offset, 14);
    EXPECT_EQ(navSol[4].offset, 51);
    EXPECT_STREQ(navSol[4].longName, "Sats Number");
    const SPacketField* lap = SelectDecoderTable(1, 0);
    EXPECT_EQ(lap[7].fid, 0x2192u);
    EXPECT_STREQ(lap[7].shortName, "RTR");
    EXPECT_EQ(lap[11].floatDecoder, &DecodeFlagAt2);
    // An offset that is not a multiple of four: the field's bytes are found by offset alone, so
    // the decoders cannot count on aligned data.
    EXPECT_EQ(SelectDecoderTable(7, 0)[2].offset, 5);
    EXPECT_EQ(SelectDecoderTable(5, 0)[0].textFormatter, &FormatOdometerTime);
    EXPECT_EQ(SelectDecoderTable(4, 0)[2].dataType, kSMPL_FMT_FLOAT);
}

TEST(PacketLayouts, FieldSearch)
{
    int fid = -1;
    // Returns 1 on a hit and stores the code of the field found, which can be more specific than
    // the pattern.
    EXPECT_EQ(FindFidInPacket(3, 0, 0xa8010, &fid), 1);
    EXPECT_EQ(fid, 0xa8010);
    // A pattern that names only the quantity finds the first field of it.
    EXPECT_EQ(FindFidInPacket(3, 0, 0x07, &fid), 1);
    EXPECT_EQ(fid, 0xa8a07);
    // A zero pattern names no field, so it finds nothing instead of the first entry.
    EXPECT_EQ(IsFidInPacket(3, 0, 0), 0);
    EXPECT_EQ(IsFidInPacket(3, 0, 0x0f), 0);
    EXPECT_EQ(IsFidInPacket(2, 0, 0x07), 0);
    // The output pointer may be null when the caller wants just the yes or no.
    EXPECT_EQ(FindFidInPacket(4, 0, 0x0f, nullptr), 1);
}

} // namespace
