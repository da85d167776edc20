/*
 * Checks how reading a PLM file repairs its lap table and what it derives from it: rising run and
 * lap numbers, start and true times, run sheets, best laps and lap ranges of runs. Each test
 * describes a session, writes it to bytes, reads those bytes through the fixture's file object and
 * then inspects the records held in memory. The bytes on input hold the faulty or incomplete laps,
 * so the expected values are those after the repair. Reading must succeed before a record is
 * looked at.
 */
#include <gtest/gtest.h>

#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"

using namespace plmtest;

namespace
{
// Collects one field of all lap records in lap order. The flag must fit the width of the field:
// without it the two bytes are read as signed, so run 65535 shows as -1.
std::vector<int> LapField(const CPLM& plm, size_t offset, bool u32 = false)
{
    std::vector<int> out;
    for (int i = 0; i < plm.LapCount(); ++i)
        out.push_back(u32 ? static_cast<int>(plm::Get<uint32_t>(plm.LapRecord(i), offset))
                          : plm::Get<int16_t>(plm.LapRecord(i), offset));
    return out;
}

PlmSessionSpec WithLaps(uint16_t version, std::vector<PlmLapSpec> laps)
{
    PlmSessionSpec s = BaseSession(version);
    s.laps = std::move(laps);
    return s;
}

PlmLapSpec Lap(uint32_t time, int16_t run, int16_t number = 1, uint8_t kind = 0, uint16_t valid = 1,
               uint32_t trueTime = 0)
{
    PlmLapSpec l;
    l.time = time;
    l.run = run;
    l.number = number;
    l.kind = kind;
    l.valid = valid;
    l.trueTime = trueTime;
    return l;
}

TEST(PlmLaps, RunNumbersAreMadeRisingAndSheetsRebuilt)
{
    // Where the run number falls, the laps move on to a new run: after 2, 2 the stored 1, 1 become
    // 3, 3, and the stored 3 that follows joins them. The sheet count follows the highest run
    // number, not the number of different runs.
    const struct
    {
        std::vector<int16_t> runs;
        std::vector<int> expected;
        int sheets;
    } cases[] = {
        {{2, 2, 1, 1, 3}, {2, 2, 3, 3, 3}, 3},
        {{1, 1, 2, 2}, {1, 1, 2, 2}, 2},
        {{1, 3, 3}, {1, 3, 3}, 3},   // run 2 is skipped: its sheet is empty
        {{1, 1, -1}, {1, 1, -1}, 3}, // run 65535: no more sheets than laps
        {{0, 0}, {0, 0}, 2},         // nothing to rebuild from: the stored sheets stay
    };
    for (const auto& c : cases)
    {
        std::vector<PlmLapSpec> laps;
        for (size_t i = 0; i < c.runs.size(); ++i)
            laps.push_back(Lap(100, c.runs[i], static_cast<int16_t>(i + 1)));
        PlmSessionSpec shape = WithLaps(600, laps);
        shape.runSheets = {1, 2};
        Reader r;
        ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1) << r.code;
        EXPECT_EQ(LapField(r.plm, plm::lap::kRun), c.expected);
        ASSERT_EQ(r.plm.RunSheetCount(), c.sheets);
        if (c.sheets == 3 && c.runs[0] == 1)
        {
            const uint8_t* empty = r.plm.RunSheet(2);
            EXPECT_TRUE(std::all_of(empty, empty + plm::kRunSheetSize, [](uint8_t b) { return b == 0; }));
        }
    }
}

TEST(PlmLaps, StoredRunSheetsAreKeptWhereTheirRunMatches)
{
    PlmSessionSpec shape = WithLaps(600, {Lap(100, 1), Lap(100, 1, 2), Lap(100, 2), Lap(100, 2, 2)});
    shape.runSheets = {2, 1};
    PlmImage image = testsupport::LayoutPlm(shape);
    // A marker byte inside each stored sheet tells them apart after reading. The sheets are stored
    // with run 2 first, and the reader must put them in run order without losing their contents.
    image.runSheets[0][100] = 0xA2;
    image.runSheets[1][100] = 0xA1;
    Reader r;
    ASSERT_EQ(r.Read(testsupport::SerializePlm(image)), 1) << r.code;
    ASSERT_EQ(r.plm.RunSheetCount(), 2);
    EXPECT_EQ(r.plm.RunSheet(0)[100], 0xA1);
    EXPECT_EQ(r.plm.RunSheet(1)[100], 0xA2);
}

TEST(PlmLaps, LapNumbersRiseWithinARunAndTrueTimesAreFilled)
{
    PlmSessionSpec shape = WithLaps(
        451, {Lap(100, 1, 4), Lap(0, 1, 4), Lap(100, 1, 2, 0, 1, plm::lap::kUnsetTrueTime), Lap(100, 2, 1, 0, 1, 90)});
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1) << r.code;
    // Numbers 4, 4, 2 become 4, 5, 6, each at least one above the lap before; the next run starts
    // afresh at 1.
    EXPECT_EQ(LapField(r.plm, plm::lap::kNumber), (std::vector<int>{4, 5, 6, 1}));
    // A true time of 0 or the unset mark is replaced by the lap's own time, while the stored 90 is
    // kept.
    EXPECT_EQ(LapField(r.plm, plm::lap::kTrueTime, true), (std::vector<int>{100, 0, 100, 90}));
    // A start is the sum of the lap times before it, so the lap of 0 ms shares its start with the
    // one after it.
    EXPECT_EQ(LapField(r.plm, plm::lap::kStart, true), (std::vector<int>{0, 100, 100, 200}));
}

TEST(PlmLaps, LoggerKindsCutLapsToTheSessionAndSingleRunRules)
{
    // Duration 400 ms; rates 10 + 20 Hz.
    PlmSessionSpec shape = WithLaps(550, {Lap(300, 1), Lap(300, 2), Lap(300, 3)});
    shape.loggerKind = 3;
    shape.packedVersion = 0x00300000;
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1) << r.code;
    // The first lap uses 300 of the 400 ms, so the second is cut to 100 and the third to 0.
    EXPECT_EQ(LapField(r.plm, plm::lap::kTime, true), (std::vector<int>{300, 100, 0}));
    // Only a cut lap gets a new sample count: 100 ms at 30 Hz is 3. The first lap fits and keeps
    // its stored 0.
    EXPECT_EQ(LapField(r.plm, plm::lap::kSamples, true), (std::vector<int>{0, 3, 0}));
    EXPECT_EQ(LapField(r.plm, plm::lap::kRun), (std::vector<int>{1, 1, 1})); // logger kind 3

    const struct
    {
        uint8_t kind;
        uint32_t packed;
        uint16_t loggerVersion;
        bool single;
    } rules[] = {{0, 0x20000F, 0, true},    {0, 0x200010, 0, false}, {5, 0x300000, 310, true},
                 {9, 0x300000, 311, false}, {10, 0x300000, 0, true}, {4, 0x300000, 0, false}};
    // Both laps are stored in different runs, so the run of the second tells whether they were
    // merged. For kind 0 the packed version decides, with 0x20000F merged and 0x200010 not; for
    // kinds 5 and 9 the cases lie on either side of logger versions 310 and 311.
    for (const auto& c : rules)
    {
        PlmSessionSpec s = WithLaps(550, {Lap(100, 1), Lap(100, 2)});
        s.loggerKind = c.kind;
        s.packedVersion = c.packed;
        // The logger version is stored high byte first: 310 is 0x0136, written as 0x01 and 0x36.
        s.loggerVersion = {static_cast<uint8_t>(c.loggerVersion >> 8), static_cast<uint8_t>(c.loggerVersion), 0};
        Reader rr;
        ASSERT_EQ(rr.Read(testsupport::WritePlm(s)), 1) << rr.code;
        EXPECT_EQ(LapField(rr.plm, plm::lap::kRun)[1], c.single ? 1 : 2) << int(c.kind) << " " << c.packed;
    }
}

TEST(PlmLaps, Version500LapTimesFollowTheirSamples)
{
    // 30 samples at 30 Hz of all rows: 1000 ms; within 100 ms a stored time stays.
    PlmSessionSpec shape = WithLaps(500, {Lap(5000, 1), Lap(1050, 1)});
    shape.loggerKind = 4;
    shape.laps[0].samples = shape.laps[1].samples = 30;
    shape.rows[0].raw.assign(1000, 1); // 100 s: no lap is cut to the session
    const PlmBytes bytes = testsupport::WritePlm(shape);
    Reader r;
    r.Read(bytes, 0, 0);
    ASSERT_EQ(r.plm.ReadTablesOnly(bytes, r.code), 1) << r.code;
    // The first time is 4000 ms away from its samples and is replaced; the second is only 50 ms
    // away and stays.
    EXPECT_EQ(LapField(r.plm, plm::lap::kTime, true), (std::vector<int>{1000, 1050}));
}

TEST(PlmLaps, BestLapsSkipInvalidLapsAndExcludedKinds)
{
    const struct
    {
        const char* what;
        std::vector<PlmLapSpec> laps;
        int bestNumber, bestTime, trueNumber, trueTime;
        bool flag;
    } cases[] = {
        {"shortest", {Lap(300, 1, 1), Lap(200, 1, 2), Lap(250, 1, 3)}, 2, 200, 2, 200, false},
        {"invalid lap never best", {Lap(300, 1, 1), Lap(100, 1, 2, 0, 0), Lap(250, 1, 3)}, 3, 250, 3, 250, false},
        {"excluded kind", {Lap(300, 1, 1), Lap(100, 1, 2, 3), Lap(250, 1, 3, 128)}, 1, 300, 1, 300, false},
        {"all invalid: smallest true time", {Lap(300, 1, 1, 0, 0), Lap(100, 1, 2, 0, 0)}, 1, -1, 2, 100, true},
    };
    // Kinds 3 and 128 are passed over even when shorter, which leaves the 300 ms lap as best. With
    // no valid lap the best time stays at its unset value, all bits set and so -1 here, while the
    // best true time still falls back to the 100 ms lap and the flag is raised.
    for (const auto& c : cases)
    {
        // Run 0 leaves the session without sheets and run 1 gives it one, so the sheet count
        // equals the run number. Both ways must find the same best laps.
        for (int16_t run : {int16_t(0), int16_t(1)}) // without and with run sheets
        {
            std::vector<PlmLapSpec> laps = c.laps;
            for (PlmLapSpec& l : laps)
                l.run = run;
            Reader r;
            ASSERT_EQ(r.Read(testsupport::WritePlm(WithLaps(451, laps))), 1) << c.what;
            ASSERT_EQ(r.plm.RunSheetCount(), run) << c.what;
            const uint8_t* h = r.plm.Header();
            const uint8_t* s = r.plm.SessionBlock();
            EXPECT_EQ(plm::Get<uint16_t>(h, plm::hdr::kBestLapNumber), c.bestNumber) << c.what << run;
            EXPECT_EQ(static_cast<int>(plm::Get<uint32_t>(h, plm::hdr::kBestLapTime)), c.bestTime) << c.what << run;
            EXPECT_EQ(plm::Get<uint16_t>(s, plm::ses::kBestTrueLapNumber), c.trueNumber) << c.what << run;
            EXPECT_EQ(static_cast<int>(plm::Get<uint32_t>(s, plm::ses::kBestTrueLapTime)), c.trueTime) << c.what << run;
            EXPECT_EQ(r.plm.BestLapFound(), c.flag) << c.what << run;
        }
    }
}

TEST(PlmLaps, ARunOfExcludedKindsGetsItsFastestInTheRelaxedPass)
{
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(WithLaps(451, {Lap(300, 1, 1), Lap(200, 2, 1, 3), Lap(150, 2, 2, 3)}))), 1);
    ASSERT_EQ(r.plm.RunSheetCount(), 2);
    // Both laps of run 2 are of an excluded kind, so the strict search finds none there. The index
    // counts sheets from 0, so 1 is run 2.
    const SPlmRunBestLaps& run2 = *r.plm.RunBestLaps(1);
    EXPECT_EQ(run2.bestLap, 2); // lap index
    EXPECT_EQ(run2.bestLapTime, 150u);
    // The session's best stays the strict one.
    EXPECT_EQ(plm::Get<uint32_t>(r.plm.Header(), plm::hdr::kBestLapTime), 300u);
    EXPECT_EQ(plm::Get<uint16_t>(r.plm.Header(), plm::hdr::kBestLapRun), 1);
}

TEST(PlmLaps, RunLapRanges)
{
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(
                  WithLaps(451, {Lap(100, 1), Lap(400, 1, 2), Lap(300, 2), Lap(200, 2, 2, 0, 0), Lap(50, 3)}))),
              1);
    int first = -1, last = -1;
    // The second argument says how the first is read: 0 takes it as a run number, 1 as a sheet
    // index from 0. Both ends of the range are included.
    EXPECT_TRUE(r.plm.GetRunLapRange(2, 0, first, last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
    EXPECT_TRUE(r.plm.GetRunLapRange(2, 1, first, last)); // run sheet 2 is run 3
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 4);
    // A run that is not there also sets both ends to 0, the same as a run holding just the first
    // lap, so the return value must be checked.
    EXPECT_FALSE(r.plm.GetRunLapRange(9, 0, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(r.plm.GetRunLapCount(1, 0), 2);
    EXPECT_EQ(r.plm.GetRunLongestLap(2, 0), 300u); // the 200 ms lap is invalid... and shorter
    EXPECT_EQ(r.plm.GetRunLongestLap(1, 0), 400u);
    // Invalid laps count as well: 100 + 400 + 300 + 200 + 50 = 1050.
    EXPECT_EQ(r.plm.GetTotalLapTime(), 1050u);
}

TEST(PlmLaps, TheRangesOfAllSheetsAreThoseOfEachSheet)
{
    // Stored sheets of runs that no lap names, a run whose laps come back after another's (the
    // run numbers wrap past 65535) and runs of several laps.
    const std::vector<std::vector<int16_t>> tables = {{1, 1, 2, 3, 3, 3}, {-1, 0, -1}, {5, 5, 7}, {1}, {2, 2, 1, 1, 3}};
    for (const auto& runs : tables)
    {
        std::vector<PlmLapSpec> laps;
        for (size_t i = 0; i < runs.size(); ++i)
            laps.push_back(Lap(100, runs[i], static_cast<int16_t>(i + 1)));
        PlmSessionSpec shape = WithLaps(600, laps);
        // Of these sheets 65535 and 0 belong to the second table and 7 to the third, while 9
        // matches no lap in any of them.
        shape.runSheets = {65535, 0, 9, 7};
        Reader r;
        ASSERT_EQ(r.Read(testsupport::WritePlm(shape)), 1) << r.code;
        const std::vector<std::pair<int, int>> ranges = r.plm.RunLapRanges();
        ASSERT_EQ(ranges.size(), static_cast<size_t>(r.plm.RunSheetCount()));
        for (int j = 0; j < r.plm.RunSheetCount(); ++j)
        {
            int first = -1, last = -1;
            // The return value is left out on purpose of the comparison: for a sheet without laps
            // the list must hold the same pair that this call writes.
            r.plm.GetRunLapRange(j, 1, first, last);
            EXPECT_EQ(ranges[j], std::make_pair(first, last)) << "sheet " << j << " of " << runs.size() << " laps";
        }
    }
}

TEST(PlmLaps, ALaterGroupOfTheSameRunIsNotPartOfIt)
{
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(WithLaps(451, {Lap(100, 1), Lap(100, 2), Lap(100, 2, 2)}))), 1);
    // Laps made rising leave run 1 one lap long.
    EXPECT_EQ(r.plm.GetRunLapCount(1, 0), 1);
}
} // namespace
