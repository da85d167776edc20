/*
 * Exercises the file object and its helpers: message lookup, distance interpolation, the
 * corrections made to row records during a read, and the measure objects built over those rows.
 * Tests that need a file write a session spec to bytes, read it through Reader and look at the
 * result, so an expectation describes what the read left behind, which can differ from the spec.
 * The last two tests cover the operator lookups and the linearisation record and need no file
 * object.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kel-lib-streams-db/src/formats/plm/parser/PLMMisura.h"
#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/DBSensori.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PLMTokenizer.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

using namespace plmtest;

namespace
{
TEST(PlmObject, MessageTable)
{
    ASSERT_EQ(kPlmMessageTable.size(), 26u);
    for (size_t i = 0; i < kPlmMessageTable.size(); ++i)
    {
        // The position in the table is the code, so an entry put in the middle would break the
        // match for the ones behind it.
        EXPECT_EQ(kPlmMessageTable[i].code, static_cast<int32_t>(i));
        EXPECT_EQ(kPlmMessageTable[i].table, L"MSG_TABLE");
    }
    const struct
    {
        int code;
        const wchar_t *key, *text;
    } cases[] = {
        {0, L"MSG_ALL_OK", L"All OK."},
        {3, L"MSG_CHECKSUM_ERROR", L"Checksum error while reading the plm file. Impossible to open it."},
        {5, L"MSGAPP_WRONG_LENGTH", L"File has a wrong length stored."},
        {9, L"MSGAPP_NORUNINCLUDED", L"It's impossible to open test as it doesn't include any run."},
        {10, L"MSGAPP_NODATAINCLUDED", L"It's impossible to open test as it doesn't include any data."},
        {20, L"MSGAPP_ERROR_OPENING_FILE", L"Error opening file."},
        {25, L"MSG_IMPORT_FREQ_NC", L"Uncompatible sampling frequency."},
        {999, L"MSG_IMPORT_FREQ_NC", L"Uncompatible sampling frequency."}, // the last entry
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CPLM::Message(c.code).id, c.key) << c.code;
        EXPECT_EQ(CPLM::Message(c.code).text, c.text) << c.code;
    }
}

// The defaults are neutral: a speed factor of 1 leaves values as they are, and without a distance
// table each lookup gives 0.
TEST(PlmObject, AFreshObjectIsEmpty)
{
    CPLM plm(L"app", L"work", nullptr, nullptr, nullptr, -1);
    EXPECT_TRUE(plm.PackedVersionText().empty());
    EXPECT_TRUE(plm.LoggerVersionText().empty());
    EXPECT_FALSE(plm.HeaderRead());
    EXPECT_FALSE(plm.DataLoaded());
    EXPECT_EQ(plm.SpeedFactor(), 1.0f);
    EXPECT_EQ(plm.SpeedSmoothing(), 1);
    EXPECT_EQ(plm.DistanceAtTime(500), 0.0f);
}

TEST(PlmObject, DistanceLookups)
{
    CPLM plm(L"", L"", nullptr, nullptr, nullptr, -1);
    const struct
    {
        // Entries are 100 ms apart. At 150 ms the lookup is halfway from 10 to 20 and gives 15; at
        // 250 ms it carries on at 10 per step and gives 25. A single entry has no step to follow
        // and holds for all times, and an empty table gives 0.
        std::vector<float> table;
        uint32_t t;
        float distance;
    } cases[] = {
        {{0, 10, 20}, 150, 15.0f}, {{0, 10, 20}, 199, 19.9f},
        {{0, 10, 20}, 200, 20.0f}, {{0, 10, 20}, 250, 25.0f}, // past the last entry along the last step
        {{0, 10, 20}, 0, 0.0f},    {{7}, 0, 7.0f},
        {{7}, 100000, 7.0f},       {{}, 50, 0.0f},
    };
    for (const auto& c : cases)
    {
        plm.DistanceTable() = c.table;
        EXPECT_FLOAT_EQ(plm.DistanceAtTime(c.t), c.distance) << c.table.size() << " entries at " << c.t;
    }
}

TEST(PlmObject, LapDistances)
{
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(BaseSession(451))), 1);
    CPLM& plm = r.plm;
    plm.DistanceTable() = {0, 10, 20, 30, 40};
    // Lap 1 starts at 300 ms.
    EXPECT_FLOAT_EQ(plm.NormalisedLapDistanceAtTime(50, 1), 5.0f);
    EXPECT_FLOAT_EQ(plm.NormalisedLapDistanceAtTime(150, 1), 15.0f); // extrapolated past 400 ms
    // There is no lap 7, and the answer is 0.
    EXPECT_EQ(plm.NormalisedLapDistanceAtTime(50, 7), 0.0f);
    // LapDistanceAtTime works from this summary, which is filled in here so that the start,
    // duration and starting distance are known.
    SPlmLapSummary& e = *plm.LapSummary(1);
    e.startMs = 300;
    e.durationMs = 100;
    e.distanceAtStart = 30.0f;
    EXPECT_FLOAT_EQ(plm.LapDistanceAtTime(50, 1), 5.0f);
    // The lap runs from 300 to 399 ms, so a time of 5000 is held at 399, and 39.9 - 30 gives 9.9.
    EXPECT_FLOAT_EQ(plm.LapDistanceAtTime(5000, 1), 9.9f); // held at the lap's last millisecond
    // With no duration there is no last millisecond to hold at, so the time falls back to the lap
    // start and the distance is 0.
    e.durationMs = 0;
    EXPECT_FLOAT_EQ(plm.LapDistanceAtTime(5000, 1), 0.0f);
    EXPECT_EQ(plm.LapDistanceAtTime(0, -1), 0.0f);
    EXPECT_EQ(plm.LapDistanceAtTime(0, 2), 0.0f);
}

// Ids 78 and 10 change places when both are present. The first session is given 78 alone and must
// stay as it is; the second adds 10 in row 1.
TEST(PlmObject, SwapPairedSensorIds)
{
    PlmSessionSpec shape = BaseSession(600);
    shape.rows[0].sensorId = 78;
    Reader one;
    ASSERT_EQ(one.Read(testsupport::WritePlm(shape)), 1);
    one.plm.SwapPairedSensorIds();
    EXPECT_EQ(plm::Get<int16_t>(one.plm.ChannelRecord(0), plm::chan::kSensorId), 78);
    shape.rows[1].sensorId = 10;
    Reader two;
    ASSERT_EQ(two.Read(testsupport::WritePlm(shape)), 1);
    two.plm.SwapPairedSensorIds();
    EXPECT_EQ(plm::Get<int16_t>(two.plm.ChannelRecord(0), plm::chan::kSensorId), 10);
    EXPECT_EQ(plm::Get<int16_t>(two.plm.ChannelRecord(1), plm::chan::kSensorId), 78);
}

TEST(PlmObject, ChannelAndUnitFixUps)
{
    PlmSessionSpec shape = BaseSession(600);
    // The degree sign is stored in the system code page, the encoding the field is read back in.
    const std::string degreeC = WStringToAnsi(L"\u00B0C");
    const std::string degreeF = WStringToAnsi(L"\u00B0F");
    const struct
    {
        // A blank name becomes ch_ and the row index. Outer spaces go, while the one inside "a b"
        // stays, and a name of 20 characters comes back whole.
        const char* name;
        // A lone C or F gains the degree sign, while "CC" is left alone. The last unit is split so
        // that its digit is not read as part of the hex escape.
        const char* unit;
        int16_t sensor;
        const char* cleanName;
        std::string cleanUnit;
        // The row specs below set no kind, so these values come from the read.
        int16_t kind;
    } rows[] = {
        {"   ", "C", 0, "ch_0", degreeC, 4},
        {"  a b  ", "CC", 2, "a b", "CC", 3},
        {"ABCDEFGHIJKLMNOPQRST", "F", 3001, "ABCDEFGHIJKLMNOPQRST", degreeF, 3},
        {"x",
         "\xCE\xBB"
         "1",
         77, "x", "lambda", 0},
    };
    shape.rows.clear();
    for (const auto& row : rows)
    {
        PlmRowSpec r;
        r.name = row.name;
        r.sensorField = row.unit;
        r.sensorId = row.sensor;
        r.raw = {1};
        shape.rows.push_back(r);
    }
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1) << r.code;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(r.plm.RowName(i), rows[i].cleanName) << i;
        EXPECT_EQ(plm::FieldText(r.plm.ChannelRecord(i), plm::chan::kSensorField, 10), rows[i].cleanUnit) << i;
        EXPECT_EQ(plm::Get<int16_t>(r.plm.ChannelRecord(i), plm::chan::kKind), rows[i].kind) << i;
    }
}

TEST(PlmObject, LoggerKind4MakesRow1AnRpmRow)
{
    PlmSessionSpec shape = BaseSession(451);
    shape.loggerKind = 4;
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1);
    EXPECT_EQ(plm::Get<int16_t>(r.plm.ChannelRecord(1), plm::chan::kSensorId), 91);
    EXPECT_EQ(plm::Get<int16_t>(r.plm.ChannelRecord(1), plm::chan::kKind), 1);
}

// The first byte of the logger version selects the rule. With 0x41 a row is chosen even when none
// is stored, and a plain speed row gives way to the preferred one. With other values a stored
// speed row is kept and anything else becomes -1.
TEST(PlmObject, ReferenceSpeedRow)
{
    // Rows: 0 RPM, 1 speed (code 95 / 0), 2 speed, 3 speed.
    const struct
    {
        const char* what;
        uint8_t loggerFirst;
        int16_t stored;
        // Sensor code 95 with sub-code 0 makes row 1 the preferred row; with 1 it is not
        // preferred, and the last speed row, 3, is taken.
        uint32_t preferredSub;
        int expected;
    } cases[] = {
        {"41: the preferred speed row", 0x41, -1, 0, 1},
        {"41: a stored preferred row is kept", 0x41, 1, 0, 1},
        {"41: a stored plain speed row is replaced", 0x41, 3, 0, 1},
        {"41: no preferred row, the last speed row", 0x41, -1, 1, 3},
        {"other: a stored speed row stays", 0x12, 2, 0, 2},
        {"other: a stored non-speed row is dropped", 0x12, 0, 0, -1},
        {"other: none chosen", 0x12, -1, 0, -1},
        {"other: out of range", 0x12, 9, 0, -1},
    };
    for (const auto& c : cases)
    {
        PlmSessionSpec shape = BaseSession(600);
        // The copies are made before row 1 gets its sensor code, so rows 2 and 3 stay plain speed
        // rows.
        shape.rows.push_back(shape.rows[1]);
        shape.rows.push_back(shape.rows[1]);
        shape.rows[1].calSensorCode = 95;
        shape.rows[1].calSubCode = c.preferredSub;
        shape.loggerVersion[0] = c.loggerFirst;
        shape.referenceRow = c.stored;
        Reader r;
        ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1) << c.what;
        EXPECT_EQ(r.plm.ReferenceRow(), c.expected) << c.what;
    }
}

TEST(PlmObject, MeasureObjects)
{
    PlmSessionSpec shape = BaseSession(600);
    shape.rows[0].scale = 0.25f;
    shape.rows[1].rowFlag = 0xFD;
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1);
    CPLMMisuraSet& set = *r.plm.MeasureSet();
    ASSERT_EQ(set.Size(), 2u);
    EXPECT_EQ(set.At(0)->GetScale(), 0.25f);
    EXPECT_EQ(set.At(1)->GetSampleCount(), 8);
    EXPECT_FALSE(set.At(0)->IsSkipMarked());
    EXPECT_TRUE(set.At(1)->IsSkipMarked());
    // The mark is the exact byte 0xFD, so neither zero nor its neighbour 0xFE counts. It is read
    // from the record on each call, which is why writing the byte is enough.
    for (uint8_t flag : {0x00, 0x03, 0xFE})
    {
        set.At(1)->ChannelRecord()[plm::chan::kRowFlag] = flag;
        EXPECT_FALSE(set.At(1)->IsSkipMarked()) << int(flag);
    }

    const size_t live = CPLMMisura::Registry().size();
    {
        // A view joins the registry when constructed and leaves it at the end of this block. Until
        // then its format and unit reach the set's own object for row 0, but not the one for row
        // 1.
        CPLMMisura second(&r.plm, 0, 0);
        EXPECT_EQ(CPLMMisura::Registry().size(), live + 1);
        second.SetDisplayFormat(L"%.3f");
        second.SetUnitText(L"bar");
        EXPECT_EQ(set.At(0)->DisplayFormat(), L"%.3f");
        EXPECT_EQ(set.At(0)->UnitText(), L"bar");
        EXPECT_NE(set.At(1)->UnitText(), L"bar");
    }
    EXPECT_EQ(CPLMMisura::Registry().size(), live);
}

// Flag word, slot selector and slots are separate values: the word is still 0x01 at the end, after
// all the slot writes.
TEST(PlmObject, MeasureFlagWord)
{
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(BaseSession(451))), 1);
    CPLMMisura& m = *r.plm.MeasureSet()->At(0);
    m.SetFlagBit4(true);
    EXPECT_EQ(m.FlagWord(), 0x10u);
    m.SetFlagWord(0xFFFFFFFFu);
    // Clearing bit 4 takes 0x10 from the full word and leaves 0xFFFFFFEF; clearing bit 0 as well
    // leaves 0xFFFFFFEE.
    m.SetFlagBit4(false);
    EXPECT_EQ(m.FlagWord(), 0xFFFFFFEFu);
    m.SetFlagBit0(false);
    EXPECT_EQ(m.FlagWord(), 0xFFFFFFEEu);
    EXPECT_EQ(m.SetFlagWord(0), 0u);
    m.SetFlagBit0(true);
    EXPECT_EQ(m.FlagWord(), 0x01u);

    // The five slots, by the selector word or by an index given; other indexes store nothing.
    EXPECT_EQ(m.SetSlot(4, 44), 44u);
    EXPECT_EQ(m.SetSlot(5, 55), 0u);
    m.SetSlotSelector(2);
    EXPECT_EQ(m.SetSelectedSlot(22), 22u);
    // An out-of-range selector is accepted, but the write that follows stores nothing, and slot 2
    // keeps its 22.
    m.SetSlotSelector(0xFFFFFFFFu);
    EXPECT_EQ(m.SetSelectedSlot(99), 0u);
    EXPECT_EQ(m.Slot(2), 22u);
    EXPECT_EQ(m.Slot(4), 44u);
    for (uint32_t i : {0u, 1u, 3u})
        EXPECT_EQ(m.Slot(i), 0u) << i;
    EXPECT_EQ(m.FlagWord(), 0x01u);
}

// A field that starts with 11 holds a binary word; with the row flag at 1 the read turns it into
// the form that starts with 9 and carries digits.
TEST(PlmObject, BinarySensorFieldsAreRewrittenToDigits)
{
    const struct
    {
        int16_t sensor;
        // Stored low byte first in bytes 1 and 2 of the field.
        uint16_t word;
        uint8_t flag;
        // In the last case the first two bytes are still the word 0x0111, low byte first, and just
        // byte 5 becomes a digit. Its zero bytes are why the comparison is made with memcmp and a
        // fixed length.
        const char* digits; // bytes 1-5 after the rewrite
    } cases[] = {
        {3001, 0x1234, 1, "02011"},
        {3004, 0, 1, "04052"},
        {3007, 0, 1, "11011"},
        {600, 0x5320, 1,
         "0800"
         "5"},
        {600, 0x0111, 1,
         "\x11\x01\0\0"
         "0"},
    };
    for (const auto& c : cases)
    {
        PlmSessionSpec shape = BaseSession(600);
        std::string field(10, '\0');
        field[0] = 11;
        field[1] = static_cast<char>(c.word & 0xFF);
        field[2] = static_cast<char>(c.word >> 8);
        // A nonzero last byte makes it visible that the rewrite clears it.
        field[9] = 7;
        shape.rows[0].sensorField = field;
        shape.rows[0].sensorId = c.sensor;
        shape.rows[0].rowFlag = c.flag;
        Reader r;
        ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1);
        const uint8_t* f = r.plm.ChannelRecord(0) + plm::chan::kSensorField;
        EXPECT_EQ(f[0], 9) << c.sensor;
        EXPECT_EQ(std::memcmp(f + 1, c.digits, 5), 0) << c.sensor;
        EXPECT_EQ(f[9], 0) << c.sensor;
    }
    // Without the row flag the field stays binary.
    PlmSessionSpec shape = BaseSession(600);
    // The length is given because the last byte is zero and would otherwise end the string early.
    shape.rows[0].sensorField = std::string("\x0B\x01\x00", 3);
    shape.rows[0].sensorId = 3001;
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1);
    EXPECT_EQ(r.plm.ChannelRecord(0)[plm::chan::kSensorField], 11);
}

TEST(PlmRecords, OperatorTableLookups)
{
    // The five operators take positions 0 to 4; later positions give the blank entry, up to the
    // largest 16-bit value.
    for (uint16_t position : {5, 6, 100, 65535})
    {
        EXPECT_EQ(CPLMTokenizer::GetOperatorEntry(position).code, 37) << position;
        EXPECT_EQ(CPLMTokenizer::GetOperatorEntry(position).character, u' ') << position;
    }
    EXPECT_EQ(CPLMTokenizer::GetOperatorEntry(2).character, u'*');
    const struct
    {
        char16_t c;
        int32_t code;
    } cases[] = {{u'+', 32}, {u'-', 33}, {u'*', 34},  {u'/', 35}, {u'^', 36}, {u' ', 37},
                 {u'a', 37}, {u'7', 37}, {u'\0', 37}, {u'(', 37}, {u',', 37}};
    // Code 37 stands for a space and also for characters that are not operators, such as digits,
    // brackets and the null character, so it cannot tell them apart.
    for (const auto& c : cases)
        EXPECT_EQ(CPLMTokenizer::FindOperatorCode(c.c), c.code) << static_cast<int>(c.c);
}

TEST(PlmRecords, LinearisationRecordCopiesWhole)
{
    SPLMLinearisationTable source{};
    // Each word gets a different value, from -3 up to 31 * 7 - 3 = 214, so a word copied to the
    // wrong place would show. Parameter(0) reads the first word and Closing() the last.
    for (int i = 0; i < 32; ++i)
        source.words[i] = i * 7 - 3;
    const SPLMLinearisationTable copy = source;
    EXPECT_EQ(std::memcmp(copy.words, source.words, sizeof source.words), 0);
    EXPECT_EQ(copy.Parameter(0), -3);
    EXPECT_EQ(copy.Closing(), 31 * 7 - 3);
    const SPLMLinearisationTable zero{};
    for (int32_t w : zero.words)
        EXPECT_EQ(w, 0);
}
} // namespace
