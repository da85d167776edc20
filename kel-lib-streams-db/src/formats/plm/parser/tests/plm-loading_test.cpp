/*
 * Loads small sessions built in memory through the PLM reader and compares the finished float
 * rows, statistics and row tables with values worked out by hand or by calling the same filters
 * and converters directly. A raw sample goes through the sensor conversion, or keeps its raw value
 * with load flag 1, before scaling, smoothing and inversion; the statistics come last. Settings
 * such as speed smoothing must be made before the read, because rows are corrected while they
 * load. Later tests cover calculated rows, sample counts across mixed rates, the rows version 400
 * drops and the deletion of rows.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "kel-lib-streams-db/src/formats/plm/parser/PLMMisura.h"
#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"
#include "kel-lib-streams-db/src/formats/transforms/Filtri.h"

using namespace plmtest;

namespace
{
// One physical row of 10 Hz (sensor 77: none of the sensor-specific filters) in a 600 file.
PlmSessionSpec OneRow(std::vector<uint16_t> raw)
{
    PlmSessionSpec s = BaseSession(600);
    // The base session has more than one row; keeping the first makes row 0 the row under test and
    // leaves its other defaults in place.
    s.rows.resize(1);
    s.rows[0].raw = std::move(raw);
    return s;
}

// The values jump up and down instead of rising steadily: 0, 37, 74, then 111 % 101 = 10.
// Neighbours differ strongly, so a smoothing pass too many or too few shows in the result.
std::vector<uint16_t> Ramp(size_t n)
{
    std::vector<uint16_t> raw(n);
    for (size_t i = 0; i < n; ++i)
        raw[i] = static_cast<uint16_t>((i * 37) % 101);
    return raw;
}

TEST(PlmLoading, FilterWordSmoothingPasses)
{
    // The word is the number of passes up to 10, and 0x000B is just over that and gives none.
    // 0x0405 and 0x0401 give none either, although their low bytes 5 and 1 would be valid counts:
    // the whole word decides, not its low byte.
    const struct
    {
        int16_t word;
        int passes;
    } cases[] = {{0x0405, 0}, {0x000B, 0}, {0x0003, 3}, {0x0000, 0}, {0x000A, 10}, {0x001F, 0}, {0x0401, 0}};
    for (const auto& c : cases)
    {
        PlmSessionSpec shape = OneRow(Ramp(40));
        shape.rows[0].filterWord = c.word;
        Reader r;
        ASSERT_EQ(r.Read(testsupport::WritePlm(shape), 1), 1);
        // Load flag 1 makes the raw counts the values, so the expectation can start from them.
        // Running the same filter over it the expected number of times allows an exact comparison
        // of floats.
        std::vector<float> expected(shape.rows[0].raw.begin(), shape.rows[0].raw.end());
        for (int i = 0; i < c.passes; ++i)
            CFiltri::FilterFirLowPassAligned(expected.data(), static_cast<uint32_t>(expected.size()));
        EXPECT_EQ(Floats(r.plm, 0), expected) << std::hex << c.word;
    }
}

// Inversion comes after scale and offset: 1 gives 1 * 2 + 0.5 = 2.5 and then -2.5. Negating the
// raw value first would give -1.5.
TEST(PlmLoading, ScaleOffsetAndInversion)
{
    PlmSessionSpec shape = OneRow({1, 2, 3});
    shape.rows[0].scale = 2.0f;
    shape.rows[0].offset = 0.5f;
    shape.rows[0].invert = 1;
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape), 1), 1);
    EXPECT_EQ(Floats(r.plm, 0), (std::vector<float>{-2.5f, -4.5f, -6.5f}));
}

// Bit n of the low byte, when set, becomes the digit n + 1, lowest bit first: 0x81 has bits 0 and
// 7 and gives 18, 0x06 has bits 1 and 2 and gives 23. The high byte is ignored, so 0x1280 gives 8.
TEST(PlmLoading, RawFlagDecodesTheLowByteAsBitSetDigits)
{
    PlmSessionSpec shape = OneRow({0x81, 0x06, 0x01, 0x00, 0xFF, 0x1280});
    shape.rows[0].rawFlag = 1;
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1);
    EXPECT_EQ(Floats(r.plm, 0), (std::vector<float>{18, 23, 1, 0, 12345678, 8}));
}

TEST(PlmLoading, PhysicalRowsGoThroughTheSensorConversion)
{
    PlmSessionSpec shape = OneRow({100, 2000, 30000});
    shape.rows[0].sensorField = "bar";
    shape.rows[0].params = {1.0f, 2.0f, 0.0f, 0.0f, 0.0f};
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1);
    // The expectation comes from a direct call of the converter with the row's sensor id,
    // parameters and text field. The test thus checks that the reader hands these on, without
    // repeating a conversion formula here.
    const int16_t raw[] = {100, 2000, 30000};
    std::vector<float> expected(3);
    const float params[5] = {1.0f, 2.0f, 0.0f, 0.0f, 0.0f};
    uint8_t field[10] = {'b', 'a', 'r'};
    CDBSensori db;
    CSensori sensori(nullptr, &db);
    sensori.ConvertChannel(77, params, field, raw, 3, expected.data());
    EXPECT_EQ(Floats(r.plm, 0), expected);
}

// A null converter is not a read error: the open succeeds and the row keeps its three samples, all
// zero.
TEST(PlmLoading, WithoutASensorConverterPhysicalRowsAreZero)
{
    CPLM plm(L"", L"", nullptr, nullptr, nullptr, -1);
    const PlmBytes bytes = testsupport::WritePlm(OneRow({5, 6, 7}));
    auto source = BorrowSessionBytes(bytes.data(), bytes.size());
    int code = -1;
    ASSERT_EQ(plm.ReadPlmBytes(*source, L"a.plm", 1, 0, 1, code), 1);
    EXPECT_EQ(Floats(plm, 0), (std::vector<float>{0, 0, 0}));
}

// The hold 5, 5, 5 before 8 is spread evenly into 5, 6, 7, and 8, 8 before 9 becomes 8, 8.5. The
// closing hold of 9 has 54 samples, well over the 20 that make two seconds at 100 ms, and stays
// flat.
TEST(PlmLoading, ShortSpeedHoldsBecomeRamps)
{
    // 10 Hz: holds shorter than 20 samples are repaired, longer ones and zeros stay.
    std::vector<float> s = {0, 5, 5, 5, 8, 8, 9};
    s.resize(60, 9.0f);
    CPLM::FillRepeatedSpeedSteps(s.data(), static_cast<uint32_t>(s.size()), 100);
    EXPECT_EQ(std::vector<float>(s.begin(), s.begin() + 7), (std::vector<float>{0, 5, 6, 7, 8, 8.5f, 9}));
    EXPECT_EQ(s[40], 9.0f);

    std::vector<float> zeros(30, 0.0f);
    zeros[25] = 1;
    std::vector<float> copy = zeros;
    CPLM::FillRepeatedSpeedSteps(zeros.data(), 30, 100);
    EXPECT_EQ(zeros, copy);
    CPLM::FillRepeatedSpeedSteps(zeros.data(), 30, 0);   // no period: nothing
    CPLM::FillRepeatedSpeedSteps(zeros.data(), 10, 100); // shorter than two seconds
    EXPECT_EQ(zeros, copy);
}

TEST(PlmLoading, SpeedRowsAreRepairedOnlyWhileSensorFilteringIsOn)
{
    std::vector<uint16_t> raw = {0, 5, 5, 5, 8};
    // Thirty samples at 10 Hz are three seconds; a row under two seconds would not be repaired at
    // all. The sample checked below, index 2, is the second 5 of the hold and becomes 6 on the way
    // to 8.
    raw.resize(30, 8);
    PlmSessionSpec shape = OneRow(raw);
    shape.rows[0].sensorId = 1; // a speed sensor: channel kind 3
    for (uint8_t smoothing : {1, 0})
    {
        Reader r;
        r.plm.SetSpeedSmoothing(smoothing);
        ASSERT_EQ(r.Read(testsupport::WritePlm(shape), 1), 1);
        EXPECT_EQ(Floats(r.plm, 0)[2], smoothing ? 6.0f : 5.0f);
    }
}

TEST(PlmLoading, ReferenceTemperatureIsAddedToThermocoupleRows)
{
    PlmSessionSpec shape = BaseSession(600);
    shape.rows.resize(2);
    shape.rows[0] = PlmRowSpec{};
    shape.rows[0].name = "TC";
    shape.rows[0].sensorId = 4;
    shape.rows[0].rateCode = 2; // 10 Hz
    shape.rows[0].raw = {1000, 1100, 1200, 1300};
    shape.rows[1] = PlmRowSpec{};
    shape.rows[1].name = "Cold";
    shape.rows[1].sensorId = 45;
    shape.rows[1].rateCode = 1; // 2 Hz
    shape.rows[1].raw = {500, 700};
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1);

    CDBSensori db;
    CSensori sensori(nullptr, &db);
    const float params[5] = {};
    const uint8_t field[10] = {};
    const int16_t thermo[] = {1000, 1100, 1200, 1300}, cold[] = {500, 700};
    // The reference row has one sample per 500 ms, so all four thermocouple samples fall on its
    // first one. The second, made from 700, is converted but added to none of them.
    std::vector<float> expected(4), reference(2);
    sensori.ConvertChannel(4, params, field, thermo, 4, expected.data());
    int32_t unknown = 0;
    ConvertRawSamples(45, cold, reference.data(), params, 2, unknown, 1.0f, 0.0f);
    // 0, 100, 200, 300 ms: the reference row's sample at t / 500.
    for (float& v : expected)
        v += reference[0];
    EXPECT_EQ(Floats(r.plm, 0), expected);
}

TEST(PlmLoading, Statistics)
{
    const struct
    {
        const char* what;
        std::vector<uint16_t> raw;
        uint32_t sensorCode;
        float min, mean, max, second;
    } cases[] = {
        {"code 98", {1, 6, 3}, 98, 0.5f, 1.0f / 1.5f, 3.0f, 1.0f},
        {"code 98, nothing positive", {0, 0}, 98, 0.0f, 0.0f, 0.0f, 0.0f},
        {"code 98, empty", {}, 98, 0.0f, 0.0f, 0.0f, 0.0f},
        {"other codes", {0, 2, 8}, 0, 0.0f, 5.0f / 3.0f, 4.0f, 2.5f},
        {"empty row", {}, 0, 9e12f, 0.0f, -9e12f, 0.0f},
        // Longer rows: extremes in the first eight samples and after them, zeros counted in both.
        {"zeros, maximum last", {4, 7, 0, 9, 3, 1, 6, 0, 2, 12, 0}, 0, 0.0f, 2.0f, 6.0f, 2.75f},
        {"minimum early, maximum late", {9, 8, 7, 6, 2, 6, 7, 8, 9, 10}, 0, 1.0f, 3.6f, 5.0f, 3.6f},
        {"maximum early, minimum late", {4, 20, 6, 8, 5, 7, 9, 11, 3}, 0, 1.5f, 36.5f / 9, 10.0f, 36.5f / 9},
    };
    for (const auto& c : cases)
    {
        PlmSessionSpec shape = OneRow(c.raw);
        shape.rows[0].scale = 0.5f;
        shape.rows[0].calSensorCode = c.sensorCode;
        shape.rows.push_back(OneRow({1}).rows[0]); // keeps the float area from being empty
        Reader r;
        ASSERT_EQ(r.Read(testsupport::WritePlm(shape), 1), 1) << c.what << " " << r.code;
        const SPlmChannelHeader& h = *r.plm.ChannelHeader(0);
        EXPECT_EQ(h.minimum, c.min) << c.what;
        EXPECT_FLOAT_EQ(h.mean, c.mean) << c.what;
        EXPECT_EQ(h.maximum, c.max) << c.what;
        EXPECT_FLOAT_EQ(h.meanNonZero, c.second) << c.what;
    }
    // 9e12 has no exact float form. The minimum of an empty row is this nearest float, so a
    // comparison with the double 9e12 would not match it.
    EXPECT_EQ(9e12f, 9000000159744.0f);
}

TEST(PlmLoading, StatisticsAreThoseOfTheFinishedRow)
{
    // Scale and offset, smoothing passes and inversion all come before the statistics: they must
    // equal those of an ordered loop over the row as loaded, the sign of a zero extreme included
    // (an inverted zero is -0).
    const struct
    {
        int16_t filterWord;
        uint8_t invert;
        float scale, offset;
    } cases[] = {{0, 0, 1.0f, 0.0f}, {0, 1, 1.0f, 0.0f}, {2, 0, 0.5f, -3.0f}, {2, 1, 0.5f, -3.0f}, {1, 1, 2.0f, 0.0f}};
    std::vector<uint16_t> raw = Ramp(45); // five blocks of eight and five samples after them
    for (size_t i = 0; i < raw.size(); i += 6)
        raw[i] = 0;
    raw[43] = 250; // the largest sample after the blocks
    for (const auto& c : cases)
    {
        PlmSessionSpec shape = OneRow(raw);
        shape.rows[0].filterWord = c.filterWord;
        shape.rows[0].invert = c.invert;
        shape.rows[0].scale = c.scale;
        shape.rows[0].offset = c.offset;
        Reader r;
        ASSERT_EQ(r.Read(testsupport::WritePlm(shape), 1), 1) << r.code;
        // A float sum depends on the order of its additions, and the means are compared exactly,
        // so this loop must go in sample order. std::min and std::max keep their first argument on
        // a tie, which settles the sign when 0 meets -0.
        float minimum = 9e12f, maximum = -9e12f, sum = 0.0f;
        uint32_t nonZero = 0;
        for (float x : Floats(r.plm, 0))
        {
            minimum = std::min(minimum, x);
            maximum = std::max(maximum, x);
            sum += x;
            nonZero += x != 0.0f;
        }
        const SPlmChannelHeader& h = *r.plm.ChannelHeader(0);
        const std::string what = "filter " + std::to_string(c.filterWord) + " invert " + std::to_string(c.invert);
        // 0 and -0 compare equal as floats, so the bits are compared. In the case that only
        // inverts, the maximum is the -0 made from a zero sample.
        EXPECT_EQ(std::bit_cast<uint32_t>(h.minimum), std::bit_cast<uint32_t>(minimum)) << what;
        EXPECT_EQ(std::bit_cast<uint32_t>(h.maximum), std::bit_cast<uint32_t>(maximum)) << what;
        EXPECT_EQ(h.mean, sum / static_cast<float>(raw.size())) << what;
        EXPECT_EQ(h.meanNonZero, sum / static_cast<float>(nonZero)) << what;
    }
}

// The row holds no result of its expression here: it is filled with zeros and then gets the
// offset, so its samples are all 0 + 2.
TEST(PlmLoading, CalculatedRowsAreZeroFilledAndStillCorrected)
{
    PlmSessionSpec shape = BaseSession(600);
    PlmRowSpec calc;
    calc.name = "Math";
    calc.calculated = true;
    calc.expression = "RPM*2";
    calc.rateCode = 4; // 50 Hz
    calc.offset = 2.0f;
    shape.rows.push_back(calc);
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1) << r.code;
    // At 50 Hz beside 4 samples at 10 Hz and 8 at 20 Hz: 20 samples.
    ASSERT_EQ(r.plm.RowSampleCount(2), 20u);
    EXPECT_EQ(Floats(r.plm, 2), std::vector<float>(20, 2.0f));
    EXPECT_EQ(r.plm.ChannelHeader(2)->periodMs, 20);
}

// The 1000 samples of row 0 stand for no time, because rate code 10 is 0 Hz. The 20 Hz row alone
// sets the length of 400 ms, which gives the 10 Hz calculated row 4 samples.
TEST(PlmLoading, SampleCountAtRateLeavesRowsWithoutARateOut)
{
    PlmSessionSpec shape = BaseSession(600);
    shape.rows[0].rateCode = 10; // 0 Hz
    shape.rows[0].raw.assign(1000, 1);
    PlmRowSpec calc;
    calc.calculated = true;
    calc.rateCode = 2;
    shape.rows.push_back(calc);
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1) << r.code;
    EXPECT_EQ(r.plm.SampleCountAtRate(1000), 400); // the 20 Hz row: 8 samples, 400 ms
    // 0.4 s times 1e300 does not fit a 32-bit count and a negative rate has no meaningful one, so
    // the result is held between 0 and INT32_MAX.
    EXPECT_EQ(r.plm.SampleCountAtRate(1e300), INT32_MAX);
    EXPECT_EQ(r.plm.SampleCountAtRate(-1000), 0);
    EXPECT_EQ(r.plm.RowSampleCount(2), 4u);

    // Every physical row without a rate: the float-area rule is skipped, nothing is divided by 0.
    shape.rows[1].rateCode = 14;
    Reader none;
    ASSERT_EQ(none.Read(testsupport::WritePlm(shape)), 1) << none.code;
    EXPECT_EQ(none.plm.SampleCountAtRate(1000), 0);
    EXPECT_EQ(none.plm.RowSampleCount(2), 0u);
}

// In version 400 a calculated row with marker 0 is dropped during the load. Row 1 must still show
// its own samples 10 to 80 afterwards, so the drop may not shift the data of the rows that stay.
TEST(PlmLoading, Version400DropsCalculatedRowsWithoutTheMarker)
{
    PlmSessionSpec shape = BaseSession(400);
    PlmRowSpec calc;
    calc.calculated = true;
    calc.calculatedMarker = 0;
    calc.sampleCount = 4;
    shape.rows.push_back(calc);
    shape.rows.push_back(calc);
    // The second lap is stored under run 5 so that the check below can tell a renumbered lap from
    // one that was in run 1 all along.
    shape.laps[1].run = 5;
    const PlmBytes bytes = testsupport::WritePlm(shape);
    // Also through the tables-only pre-read that an open makes first: it must not leave the
    // full read with the reduced row count.
    for (int preRead : {0, 1})
    {
        Reader r;
        auto source = BorrowSessionBytes(bytes.data(), bytes.size());
        ASSERT_EQ(r.plm.ReadPlmBytes(*source, L"/s/t.plm", 1, preRead, 1, r.code), 1) << r.code;
        EXPECT_EQ(r.plm.RowCount(), 2) << preRead;
        EXPECT_EQ(Floats(r.plm, 1), (std::vector<float>{10, 20, 30, 40, 50, 60, 70, 80})) << preRead;
        EXPECT_EQ(plm::Get<uint32_t>(r.plm.LapRecord(0), plm::lap::kTime), 300u) << preRead;
        EXPECT_EQ(plm::Get<int16_t>(r.plm.LapRecord(1), plm::lap::kRun), 1) << preRead; // every lap in run 1
        EXPECT_TRUE(r.plm.Modified()) << preRead;
    }

    // With the marker they stay.
    shape.rows[2].calculatedMarker = shape.rows[3].calculatedMarker = 1;
    Reader kept;
    ASSERT_EQ(kept.Read(testsupport::WritePlm(shape)), 1) << kept.code;
    EXPECT_EQ(kept.plm.RowCount(), 4);
}
} // namespace

namespace
{
// Row numbers shift with each successful delete, so the order of the calls matters: the last
// DeleteRow(0) removes "Speed", which began as row 1. A number outside the table, such as 4 for
// four rows, returns -1 and removes nothing.
TEST(PlmLoading, DeleteRowMovesTheTablesAndTheSpeedSelection)
{
    PlmSessionSpec shape = BaseSession(600);
    PlmRowSpec calc;
    calc.calculated = true;
    calc.name = "Calc";
    calc.rateCode = 2;
    shape.rows.push_back(calc);
    shape.rows.push_back(calc);
    shape.rows[3].name = "Last";
    shape.referenceRow = 1;
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1) << r.code;
    ASSERT_EQ(r.plm.ReferenceRow(), 1);
    EXPECT_EQ(r.plm.DeleteRow(4), -1);
    EXPECT_EQ(r.plm.DeleteRow(-1), -1);
    EXPECT_EQ(r.plm.DeleteRow(2), 0); // after the selection: it stays
    EXPECT_EQ(r.plm.RowCount(), 3);
    EXPECT_EQ(r.plm.RowName(2), "Last");
    EXPECT_EQ(r.plm.ReferenceRow(), 1);
    EXPECT_TRUE(r.plm.Modified());
    // The measure set has to shrink with the channel table, so that it keeps one measure for each
    // remaining row.
    EXPECT_EQ(r.plm.MeasureSet()->Size(), 3u);
    EXPECT_EQ(r.plm.DeleteRow(0), 0); // before it: the selection moves down with the row
    EXPECT_EQ(r.plm.RowName(0), "Speed");
    EXPECT_EQ(r.plm.ReferenceRow(), 0);
    EXPECT_EQ(r.plm.DeleteRow(0), 0); // the selected row itself: no speed row is left
    EXPECT_EQ(r.plm.ReferenceRow(), -1);
}
} // namespace
