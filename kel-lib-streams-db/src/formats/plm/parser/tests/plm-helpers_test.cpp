// Small helpers of the PLM file object: vector searches, interpolation, paths and conversions.
#include <gtest/gtest.h>

#include "kel-lib-streams-db/src/formats/plm/parser/IdListLayout.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMMisura.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmHelpers.h"
#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/SensorClassRows.h"
#include "tests/support/temp-dir.h"

TEST(PlmVectorLookups, ValueAtTimeRoundedInterpolatesAndRoundsHalfUp)
{
    const STimeValuePair pairs[] = {{1000, 10}, {2000, 20}};
    struct Case
    {
        uint64_t t;
        uint32_t value;
    };
    // Times outside the pairs take the nearest end value. At 1250 the result is 10 + 10 * 0.25 =
    // 12.5, which rounds up to 13.
    for (const Case& c : {Case{1500, 15}, Case{1250, 13}, Case{500, 10}, Case{5000, 20}, Case{2000, 20}})
    {
        uint32_t v = 99;
        ValueAtTimeRounded(pairs, 2, c.t, v);
        EXPECT_EQ(v, c.value) << c.t;
    }
    // Falling values are subtracted as doubles, not as unsigned numbers.
    const STimeValuePair falling[] = {{0, 30}, {1000, 10}};
    uint32_t v = 0;
    ValueAtTimeRounded(falling, 2, 500, v);
    EXPECT_EQ(v, 20u);
    v = 99;
    // With no pairs the output is still written, as 0; the preset 99 would show a call that left
    // it alone.
    ValueAtTimeRounded(pairs, 0, 1500, v);
    EXPECT_EQ(v, 0u);
}

TEST(PlmVectorLookups, TimeAtValueAndGpsTimeSearchTheirRange)
{
    const STimeValuePair pairs[] = {{1000, 10}, {2000, 20}, {3000, 30}};
    struct Case
    {
        uint32_t value, first, last;
        uint64_t time;
    };
    // The search finds the first value at or above the wanted one, so 15 gives the time of 20, and
    // a value above them all gives the last time of the range. First and last both 0 mean the
    // whole vector. A reversed range (2, 1) or a last index past the end (3 of 3) gives 0.
    for (const Case& c : {Case{20, 0, 0, 2000}, Case{15, 0, 0, 2000}, Case{5, 0, 0, 1000}, Case{35, 0, 0, 3000},
                          Case{20, 2, 1, 0}, Case{20, 0, 3, 0}, Case{35, 1, 1, 2000}, Case{25, 0, 1, 2000}})
    {
        uint64_t t = 7;
        TimeAtValue(pairs, 3, c.value, t, c.first, c.last);
        EXPECT_EQ(t, c.time) << c.value << " " << c.first << " " << c.last;
    }

    const STimeGpsTime gps[] = {{5000000, 1000}, {5100000, 1100}};
    const STimeGpsTime same[] = {{5000000, 1000}, {5100000, 1000}};
    const STimeGpsTime early[] = {{50000, 1000}, {150000, 1100}};
    struct GpsCase
    {
        const STimeGpsTime* records;
        uint64_t g;
        uint64_t time; // truncated; an extrapolation before the start is 0
    };
    // One GPS unit is 100000 / 100 = 1000 time units here, so 1050 gives 5050000. Beyond the last
    // record the line is extended, and truncation leaves 5199999 for 1200. Equal GPS times have no
    // slope and give the first record's time. In the last case 50000 - 1000 * 1000 is negative and
    // must become 0, not wrap in the unsigned result.
    for (const GpsCase& c : {GpsCase{gps, 1050, 5050000}, GpsCase{gps, 1100, 5100000}, GpsCase{gps, 1200, 5199999},
                             GpsCase{same, 1050, 5000000}, GpsCase{early, 0, 0}})
    {
        uint64_t t = 7;
        TimeAtGpsTime(c.records, 2, c.g, t, 0, 0);
        EXPECT_EQ(t, c.time) << c.g;
    }
}

TEST(PlmHelpers, PathsLinesRatesAndConversions)
{
    EXPECT_EQ(MakeEtpFilePath(L"/a/user/et_prediction/", L"Default"), L"/a/user/et_prediction/Default.etp");
    // Folder and name are joined as they stand, so the caller must supply the closing slash.
    EXPECT_EQ(MakeEtpFilePath(L"/a/b", L"Default"), L"/a/bDefault.etp");

    std::vector<std::string> out = {"kept"};
    // The prefix matches in either case but only at the start of the line, and what follows it is
    // appended after the entries already in the list.
    CollectChLines({"CH=RPM", "ch=Speed x", " ch=no", "xch=no", "ch"}, out);
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "RPM", "Speed x"}));

    struct RateCase
    {
        int16_t code, period;
        bool ok;
    };
    // The period is written even when the code is refused, so only the return value tells 14,
    // which is accepted, from 15, although both give 32000.
    for (const RateCase& c : {RateCase{0, 1000, true}, RateCase{13, 100, true}, RateCase{14, 32000, true},
                              RateCase{15, 32000, false}, RateCase{-1, 32000, false}})
    {
        int16_t p = 0;
        EXPECT_EQ(PeriodOfRateCode(c.code, p), c.ok) << c.code;
        EXPECT_EQ(p, c.period) << c.code;
    }

    EXPECT_NEAR(DecimalToSexagesimal(1.5f, 2), 1.30f, 1e-5f);
    // The fraction is 0.9999 * 60 = 59.994 and is cut to 59; rounding to two digits would show
    // 1.60, a minute of sixty seconds.
    EXPECT_NEAR(DecimalToSexagesimal(1.9999f, 2), 1.59f, 1e-5f);
    EXPECT_NEAR(DecimalToSexagesimal(2.25f, 1.0f, 3), 2.25f, 1e-5f);
    EXPECT_EQ(MicrosecondsToMilliseconds(1499), 1u);
    EXPECT_EQ(MicrosecondsToMilliseconds(1500), 2u);
    EXPECT_DOUBLE_EQ(MicrosecondsToSeconds(2500000), 2.5);
}

namespace
{
// Row 0 of three samples 100 ms apart, row 1 of one sample, and two laps of 150 ms.
plmtest::PlmSessionSpec ShortRows()
{
    using namespace plmtest;
    PlmSessionSpec s;
    s.version = 600;
    PlmRowSpec row;
    row.name = "Row";
    row.rateCode = 2; // 100 ms
    row.raw = {10, 20, 40};
    PlmRowSpec one = row;
    one.raw = {5};
    s.rows = {row, one};
    // The second lap starts at 150 ms, between two samples of row 0, so lap times and row times
    // differ.
    s.laps = {PlmLapSpec{150, 0, 1, 1}, PlmLapSpec{150, 0, 2, 1}};
    s.runSheets = {1};
    return s;
}
} // namespace

TEST(PlmHelpers, InterpolatesRowsInsideLapsAndVectors)
{
    plmtest::Reader r;
    // With load flag 1 the raw samples are the values, so the expected results can be worked out
    // from the raw lists.
    ASSERT_EQ(r.Read(testsupport::WritePlm(ShortRows()), 1), 1);
    struct Case
    {
        int row, lap;
        uint32_t t;
        float value;
    };
    // The time counts from the start of the lap: 50 ms into lap 1 is 200 ms into the row, the
    // sample 40. At 150 ms in lap 0 the value is halfway between 20 and 40. A time past the row
    // holds its last sample. A row of one sample, a lap index of 2 and a row index of 5 all give
    // 0.
    for (const Case& c : {Case{0, 0, 100, 20}, Case{0, 0, 150, 30}, Case{0, 1, 50, 40}, Case{0, 1, 5000, 40},
                          Case{0, 0, 25, 12.5f}, Case{1, 0, 0, 0}, Case{0, 2, 0, 0}, Case{5, 0, 0, 0}})
        EXPECT_FLOAT_EQ(InterpolatePlmChannelAt(r.plm, c.row, c.lap, c.t), c.value)
            << c.row << " " << c.lap << " " << c.t;

    const float v[] = {0, 10, 30};
    EXPECT_FLOAT_EQ(InterpolateFloatVector(v, 3, 100, 150), 20.0f);
    EXPECT_FLOAT_EQ(InterpolateFloatVector(v, 3, 100, 900), 30.0f);
    // A single value gives 0, not that value, and so does a period of 0, by which the time could
    // not be divided.
    EXPECT_EQ(InterpolateFloatVector(v, 1, 100, 50), 0.0f);
    EXPECT_EQ(InterpolateFloatVector(v, 3, 0, 50), 0.0f);
}

TEST(PlmHelpers, MeasureTimeLookupsInterpolateOrHold)
{
    plmtest::Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(ShortRows()), 1), 1);
    CPLMMisura m(&r.plm, 0, 0), single(&r.plm, 1, 0);
    EXPECT_EQ(m.GetPeriodMs(), 100);
    struct Case
    {
        uint32_t t;
        float linear, held;
    };
    // The held value changes only when the next sample is reached: at 199 ms it is still 20, while
    // the linear one is 20 + 20 * 0.99 = 39.8.
    for (const Case& c :
         {Case{0, 10, 10}, Case{150, 30, 20}, Case{199, 39.8f, 20}, Case{200, 40, 40}, Case{5000, 40, 40}})
    {
        EXPECT_FLOAT_EQ(m.ValueAtTime(c.t), c.linear) << c.t;
        EXPECT_FLOAT_EQ(m.HeldValueAtTime(c.t), c.held) << c.t;
    }
    // A stepped row holds its samples in the value lookup as well.
    r.plm.CalibrationRecord(0)[plm::cal::kStepped] = 1;
    // The measure was made before the flag was set, so the lookup reads the calibration record on
    // each call and keeps no copy of it.
    EXPECT_FLOAT_EQ(m.ValueAtTime(150), 20.0f);
    // The row's only sample is 5, yet both lookups give 0: they need at least two samples.
    EXPECT_EQ(single.ValueAtTime(0), 0.0f);
    EXPECT_EQ(single.HeldValueAtTime(0), 0.0f);
}

TEST(PlmHelpers, ListsTheFilesOfAFolder)
{
    testsupport::TempDir dir;
    dir.Write("b.etp", "x");
    dir.Write("a.txt", "x");
    dir.Write("sub/c.txt", "x");
    std::vector<std::wstring> names = {L"old"};
    // The list is replaced, not extended, and comes back in name order; files in subfolders are
    // left out.
    EXPECT_EQ(ListAllFiles(names, dir.wstr()), 1);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.txt", L"b.etp"}));
    // A missing folder also returns 1, so the emptied list is the only sign that nothing was
    // found.
    EXPECT_EQ(ListAllFiles(names, dir.wstr() + L"missing/"), 1);
    EXPECT_TRUE(names.empty());
}

TEST(PlmHelpers, IdListLayoutsFindTheirRecords)
{
    const IdListLayout::Records records = {{7, {100}}, {9, {20}}};
    struct Case
    {
        const char* what;
        bool compact;
        std::vector<uint16_t> words;
        uint32_t length; // bytes
        bool ok;
        std::vector<uint16_t> found; // ids of the non-null entries, 0 for a null one
        uint64_t total;
    };
    // The byte length must equal the header words plus the counted ids: 2 * (3 + 3) = 12 in the
    // first case, 2 * (2 + 2) = 8 in the compact one. Id 5 has no record, so it keeps its place as
    // a null entry and adds nothing: 100 + 20 = 120. A repeated id counts each time, hence 40. A
    // count of 0 is refused even though its length of 4 bytes agrees.
    const Case cases[] = {
        {"ids from word 3", false, {0, 0, 3, 7, 5, 9}, 12, true, {7, 0, 9}, 120},
        {"compact: ids from word 2", true, {0, 2, 9, 9}, 8, true, {9, 9}, 40},
        {"length mismatch", false, {0, 0, 3, 7, 5, 9}, 10, false, {}, 0},
        {"no ids", true, {0, 0, 0, 0}, 4, false, {}, 0},
        {"three bytes", true, {0, 1, 7}, 3, false, {}, 0},
        {"count word outside", false, {0, 0}, 4, false, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        IdListLayout layout;
        // The layout is filled first, so that a failed build must be seen to clear the old entries
        // and total.
        ASSERT_TRUE(layout.Build(std::vector<uint16_t>{0, 0, 1, 7}.data(), 8, records));
        const bool ok = c.compact ? layout.BuildCompact(c.words.data(), c.length, records)
                                  : layout.Build(c.words.data(), c.length, records);
        EXPECT_EQ(ok, c.ok);
        std::vector<uint16_t> found;
        // Entries are compared by address because they point into the caller's map; the map must
        // outlive the layout.
        for (const SIdListRecord* rec : layout.Layout())
            found.push_back(rec ? static_cast<uint16_t>(rec == &records.at(7) ? 7 : 9) : 0);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(layout.TotalSize(), c.total);
    }
    IdListLayout layout;
    EXPECT_FALSE(layout.Build(nullptr, 8, records));
}

TEST(PlmHelpers, SensorClassRowsAndByteReversal)
{
    struct Case
    {
        int16_t id, rewritten, sensorClass, kind;
    };
    // 54 and 56 are looked up as 82 and 84; an id not in the table finds the row of sensor 70.
    for (const Case& c : {Case{54, 82, 2, 1}, Case{56, 84, 2, 1}, Case{77, 77, 14, 7}, Case{1000, 1000, 2, 1},
                          Case{0, 0, 0, 4}, Case{12345, 12345, 15, 1}})
    {
        // The lookup may rewrite the id passed to it, so it works on a copy.
        int16_t id = c.id;
        const SPhysToRawRow* row = FindSensorClassRow(id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_EQ(id, c.rewritten);
        EXPECT_EQ(row->sensorClass, c.sensorClass) << c.id;
        EXPECT_EQ(row->channelKind, c.kind) << c.id;
    }
    // The top three bytes 11 22 33 are turned round and moved down; the lowest byte, 44, is
    // dropped.
    EXPECT_EQ(ReverseHighBytes24(0x11223344u), 0x00332211u);
    EXPECT_EQ(ReverseHighBytes24(0x000000FFu), 0u);
}

TEST(PlmHelpers, SmallAccessorsOfMapsRecordsAndFlags)
{
    struct Item
    {
        float value;
        float Value() const { return value; }
    };
    const std::map<int, Item> items = {{1, {3.5f}}, {2, {-2.0f}}, {3, {7.0f}}};
    const auto valueOf = [](const Item& i) { return i.Value(); };
    EXPECT_EQ(SmallestValueOf(items, valueOf), -2.0f);
    // An empty map gives the largest float, so a caller can still take the smaller of this and
    // another value.
    EXPECT_EQ(SmallestValueOf(std::map<int, Item>{}, valueOf), std::numeric_limits<float>::max());

    EXPECT_EQ(FirstNonEmptyText(std::map<int, std::wstring>{{1, L""}, {2, L"b"}, {3, L"c"}}), L"b");
    EXPECT_EQ(FirstNonEmptyText(std::map<int, std::wstring>{{1, L""}}), L"");

    struct Owner
    {
        IdListLayout::Records::mapped_type record{42};
    };
    const Owner owner;
    EXPECT_EQ(&HeldRecordOrDefault(&owner, &Owner::record), &owner.record);
    const SIdListRecord& fallback = HeldRecordOrDefault(static_cast<const Owner*>(nullptr), &Owner::record);
    EXPECT_EQ(fallback.size, 0u);
    // Both calls without an owner return the same default record, so the reference stays usable
    // after the call.
    EXPECT_EQ(&HeldRecordOrDefault(static_cast<const Owner*>(nullptr), &Owner::record), &fallback);

    struct FlagCase
    {
        uint8_t flags;
        bool bit0, bit4;
    };
    // 0xEE has all bits set except 0 and 4, which shows that the other bits have no influence.
    for (const FlagCase& c : {FlagCase{0x00, false, false}, FlagCase{0x01, true, false}, FlagCase{0x10, false, true},
                              FlagCase{0xEE, false, false}, FlagCase{0xFF, true, true}})
    {
        EXPECT_EQ(FlagBit0(c.flags), c.bit0) << int(c.flags);
        EXPECT_EQ(FlagBit4(c.flags), c.bit4) << int(c.flags);
    }
}
