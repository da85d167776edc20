// Lookups and accessors of the PLM file object over its header, rows, laps and run sheets.
#include <gtest/gtest.h>

#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"

namespace
{
using namespace plmtest;

// Five samples at 100 ms end at 500 ms, which the range checks on sample access rely on.
PlmRowSpec Row(const std::string& name, int16_t sensor, int16_t kind = 0)
{
    PlmRowSpec r;
    r.name = name;
    r.sensorId = sensor;
    r.kind = kind;
    r.rateCode = 2; // 100 ms
    r.raw = {1, 2, 3, 4, 5};
    return r;
}

// Five laps of 60000 ms lie in runs 1, 1, 2, 2, 3, so lap i starts at 60000 * i. Laps 1 and 3
// carry the flags 1 and 8 and are also the last laps of runs 1 and 2.
PlmSessionSpec LookupSession(uint16_t version = 600)
{
    PlmSessionSpec s;
    s.version = version;
    s.rows = {Row("Speed", 1, 3), Row("Gear", 44), Row("Yaw", 3007), Row("Yaw2", 42), Row("Acc", 405)};
    const int16_t runs[] = {1, 1, 2, 2, 3};
    for (int i = 0; i < 5; ++i)
        s.laps.push_back(PlmLapSpec{60000, 30000u + 1000u * i, static_cast<int16_t>(i + 1), runs[i],
                                    static_cast<uint8_t>(i == 1   ? 1
                                                         : i == 3 ? 8
                                                                  : 0)});
    s.runSheets = {1, 2, 3};
    return s;
}
} // namespace

// A search begins at the row behind its start, so passing the last hit walks through the matches:
// the angular rate search gives row 2 from -1 and row 3 from 2. Search by name is case-sensitive.
TEST(PlmLookups, ChannelSearches)
{
    Reader r;
    EXPECT_EQ(r.plm.FindChannelByName(L"Speed"), -1); // nothing loaded
    ASSERT_EQ(r.Read(testsupport::WritePlm(LookupSession()), 1), 1);
    EXPECT_EQ(r.plm.FindChannelByName(L"Gear"), 1);
    EXPECT_EQ(r.plm.FindChannelByName(L"gear"), -1);
    CPLM* file = &r.plm;
    EXPECT_EQ(FindPlmChannelByNameIndirect(&file, L"Acc"), 4);
    EXPECT_EQ(FindPlmChannelByNameIndirect(nullptr, L"Acc"), -1);
    struct Case
    {
        int (CPLM::*find)(int) const;
        int start, row;
    };
    // A start of -7 acts like -1. Of 65536 the low 16 bits are 0, so that search begins at row 1
    // and finds "Gear" there.
    for (const Case& c : {Case{&CPLM::FindNextSpeedChannel, -1, 0}, Case{&CPLM::FindNextSpeedChannel, 0, -1},
                          Case{&CPLM::FindNextSpeedChannel, -7, 0}, Case{&CPLM::FindNextGearChannel, -1, 1},
                          Case{&CPLM::FindNextZAngularRateChannel, -1, 2},
                          Case{&CPLM::FindNextZAngularRateChannel, 2, 3}, Case{&CPLM::FindNextYAccelChannel, 0, 4},
                          Case{&CPLM::FindNextYAccelChannel, 4, -1}, Case{&CPLM::FindNextSensor198Channel, -1, -1},
                          Case{&CPLM::FindNextSensor43Channel, -1, -1}, Case{&CPLM::FindNextChannelOfSensorSet, -1, -1},
                          Case{&CPLM::FindNextGearChannel, 65536, 1}}) // 16-bit start: 0
        EXPECT_EQ((r.plm.*c.find)(c.start), c.row) << c.start;
}

TEST(PlmLookups, LapsRunsAndState)
{
    // Before a load the lookups must cope without tables and answer -1, null or 0. The lap count
    // is overwritten with -1 although the call returns false.
    Reader r;
    int16_t count = 0;
    EXPECT_FALSE(r.plm.GetLoadedLapCount(count));
    EXPECT_EQ(count, -1);
    EXPECT_EQ(r.plm.FindRunSheetIndex(1), -1);
    EXPECT_EQ(r.plm.GetCreationParameter(), -1);
    EXPECT_EQ(r.plm.GetRunSet(), nullptr);
    EXPECT_EQ(r.plm.GetTotalTime(), 0u);
    ASSERT_EQ(r.Read(testsupport::WritePlm(LookupSession()), 1), 1);
    EXPECT_TRUE(r.plm.GetLoadedLapCount(count));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(r.plm.IsLoaded(), 1);
    EXPECT_EQ(r.plm.FindRunSheetIndex(2), 1);
    EXPECT_EQ(r.plm.FindRunSheetIndex(9), -1);
    EXPECT_EQ(r.plm.GetTotalTime(), 300000u);
    EXPECT_EQ(r.plm.GetFilePath(), L"/s/t.plm");
    EXPECT_EQ(r.plm.GetFolder(), L"/s/");

    std::vector<uint32_t> offsets;
    // The runs start at laps 0, 2 and 4, yet the result is 4, one more than the offsets stored.
    // The size of the vector, not the result, tells how many there are.
    EXPECT_EQ(r.plm.CollectRunStartOffsets(offsets), 4);
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 120000, 240000}));
    // The 7 shows that the times are appended to what the vector holds. 120000 and 240000 are the
    // ends of laps 1 and 3; the session's end at 300000 is not among them.
    std::vector<int32_t> ends = {7};
    r.plm.CollectLapEndTimes(ends);
    EXPECT_EQ(ends, (std::vector<int32_t>{7, 120000, 240000}));

    uint32_t start = 5;
    EXPECT_TRUE(r.plm.GetLapStartTime(2, start));
    EXPECT_EQ(start, 120000u);
    start = 5;
    EXPECT_FALSE(r.plm.GetLapStartTime(5, start));
    EXPECT_FALSE(r.plm.GetLapStartTime(-1, start));
    EXPECT_EQ(start, 5u);

    // The best-lap reference of the session block: lap number 3 of run 2 is lap 2.
    plm::Put<uint16_t>(r.plm.SessionBlock(), plm::ses::kBestTrueLapNumber, 3);
    plm::Put<uint16_t>(r.plm.SessionBlock(), plm::ses::kBestTrueLapRun, 2);
    EXPECT_EQ(r.plm.FindBestLapIndex(true), 2);
    // Lap 2 still matches the stored number and run, but its time is now 0: false accepts it, true
    // does not and answers 0. A run that no lap belongs to also gives 0.
    plm::Put<uint32_t>(r.plm.LapRecord(2), plm::lap::kTime, 0);
    EXPECT_EQ(r.plm.FindBestLapIndex(false), 2);
    EXPECT_EQ(r.plm.FindBestLapIndex(true), 0);
    plm::Put<uint16_t>(r.plm.SessionBlock(), plm::ses::kBestTrueLapRun, 9);
    EXPECT_EQ(r.plm.FindBestLapIndex(false), 0);

    // The new state comes first and the lap index second; swapping them would enable lap 0 instead
    // of disabling lap 1.
    r.plm.SetLapEnabled(0, 1);
    EXPECT_EQ(plm::Get<uint16_t>(r.plm.LapRecord(1), plm::lap::kValid), 0);
    r.plm.SetLapEnabled(1, 7); // outside: nothing
    r.plm.SetLapEnabled(1, -1);

    EXPECT_TRUE(r.plm.PassesMinLapTimeFilter(2));
    CPLM::SetLapFilter(true, 32000);
    EXPECT_FALSE(r.plm.PassesMinLapTimeFilter(2)); // exactly the minimum
    EXPECT_TRUE(r.plm.PassesMinLapTimeFilter(3));
    EXPECT_FALSE(r.plm.PassesMinLapTimeFilter(9));
    // The lap filter is static and shared by all file objects, so it must be switched off again or
    // it would act on later tests.
    CPLM::SetLapFilter(false, 0);
}

TEST(PlmLookups, SampleAccessRoundsTwoWays)
{
    PlmSessionSpec s = LookupSession();
    s.laps = {PlmLapSpec{150, 0, 1, 1}, PlmLapSpec{300, 0, 2, 1}};
    s.runSheets = {1};
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(s), 1), 1);
    r.plm.SetSpeedFactor(2.0f);
    const float* v = r.plm.RowFloats(0);
    // Lap 1 starts at 150: (150 + 60) / 100 = 2, but 150 / 100 + 60 / 100 = 1.
    EXPECT_EQ(r.plm.GetSampleAddress(0, 1, 60), v + 2);
    // GetScaledSample divides lap start and time by the period separately, so it reads one sample
    // earlier than GetSampleAddress. Its last argument counts samples, not milliseconds: 1 + 2 =
    // 3.
    EXPECT_EQ(r.plm.GetScaledSample(0, 1, 60, 0), 2.0f * v[1]);
    EXPECT_EQ(r.plm.GetScaledSample(0, 1, 60, 2), 2.0f * v[3]);
    struct Case
    {
        int row, lap;
        uint32_t t, extra;
    };
    // Row, lap and sample are each taken out of range. 500 / 100 = 5 is one past the last of five
    // samples, and so is an extra of 5 at time 0.
    for (const Case& c : {Case{9, 0, 0, 0}, Case{-1, 0, 0, 0}, Case{0, 2, 0, 0}, Case{0, -1, 0, 0}, Case{0, 0, 500, 0},
                          Case{0, 0, 0, 5}})
    {
        if (c.extra == 0)
        {
            EXPECT_EQ(r.plm.GetSampleAddress(c.row, c.lap, c.t), nullptr) << c.row << c.lap << c.t;
        }
        EXPECT_EQ(r.plm.GetScaledSample(c.row, c.lap, c.t, c.extra), 0.0f) << c.row << c.lap << c.t;
    }
}

TEST(PlmLookups, LoggerIdMessagesAndSetters)
{
    for (uint16_t version : {451, 600})
    {
        PlmImage image = testsupport::LayoutPlm(LookupSession(version));
        // The id is patched into the header before it is serialized. Version 600 returns it, while
        // 451 returns 0 although the same bytes are there.
        testsupport::PlmPut32(image.header, 143, 0x01020304);
        Reader r;
        ASSERT_EQ(r.Read(testsupport::SerializePlm(image), 1), 1);
        EXPECT_EQ(r.plm.GetLoggerId(), version > 451 ? 0x01020304u : 0u) << version;
    }
    std::wstring text, key, table;
    CPLM::GetMessage(13, text, key, table);
    EXPECT_EQ(key, L"MSG_IMPOSSIBLE");
    EXPECT_EQ(table, L"MSG_TABLE");
    CPLM::GetMessage(1004, text, key, table);
    EXPECT_EQ(key, L"MSG_IMPORT_FREQ_NC");
    EXPECT_EQ(text, L"Uncompatible sampling frequency.");

    Reader r;
    r.plm.SetLoadFilters(0);
    EXPECT_EQ(r.plm.SpeedSmoothing(), 0);
    r.plm.SetSensorObjects(nullptr, nullptr);
    EXPECT_EQ(r.plm.Sensori(), nullptr);
    uint8_t lap[134] = {};
    // This works on a bare lap record without a loaded file: the value is stored in the record's
    // 16-bit field and returned unchanged.
    EXPECT_EQ(CPLM::SetLapRecordEnabled(3, lap), 3);
    EXPECT_EQ(plm::Get<uint16_t>(lap, plm::lap::kValid), 3);
}
