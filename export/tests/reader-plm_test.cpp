// PLM sessions through the exports: every version the reader knows, names, units, samples, laps,
// texts, dates, the logger id, the GPK and WLM siblings, failures, and the TLM session that takes
// its texts from a PLM session beside it.
#include <cmath>
#include <cstring>
#include <map>

#include "export/tests/reader-fixture.h"
#include "tests/support/plm/plm-memory-image.h"
#include "tests/support/plm/plm-session-writer.h"
#include "tests/support/plm/plm-sibling-writer.h"

using namespace readertest;
using testsupport::PlmBytes;
using testsupport::PlmImage;
using testsupport::PlmLapSpec;
using testsupport::PlmRowSpec;
using testsupport::PlmSessionSpec;

namespace
{
bool IsOldest(uint16_t v) { return v < 400; }

// Two rows (10 Hz and 100 Hz), three laps, the texts, a date and an identity.
PlmSessionSpec Session(uint16_t version)
{
    PlmSessionSpec s;
    s.version = version;
    s.vehicle = "Kart 7";
    s.track = "Lake Ring";
    s.racer = "Robin Racer";
    s.championship = version >= 500 ? "Spring Trophy" : "";
    s.sessionType = 3;
    s.dateTime = "05-03-2015 12:34:56";
    s.serial = 90210;
    s.deviceType = 48;
    PlmRowSpec a;
    a.name = "Throttle";
    a.sensorId = 0;
    a.rateCode = 2;
    PlmRowSpec b;
    b.name = "Oil";
    b.sensorField = "C";
    b.rateCode = 5;
    for (uint16_t i = 0; i < 30; ++i)
        a.raw.push_back(static_cast<uint16_t>(10 * i));
    for (uint16_t i = 0; i < 300; ++i)
        b.raw.push_back(static_cast<uint16_t>(i % 50));
    if (IsOldest(version))
    {
        a.rateCode = 1; // the old codes: 10 Hz and 100 Hz
        b.rateCode = 4;
        for (uint16_t r : a.raw)
            a.values.push_back(r);
        for (uint16_t r : b.raw)
            b.values.push_back(r);
    }
    s.rows = {a, b};
    s.laps = {PlmLapSpec{1000, 0, 1, 1}, PlmLapSpec{1200, 1150, 2, 1}, PlmLapSpec{800, 0, 3, 1}};
    if (version >= 600)
        s.runSheets = {1};
    return s;
}

// A memory image of two fixed channels, RPM (0) and Water (3), sampled once per frame each.
testsupport::MemoryImageSpec RpmAndWater()
{
    testsupport::MemoryImageSpec image;
    for (const auto& [number, name] : {std::pair<uint8_t, const char*>{0, "RPM"}, {3, "Water"}})
    {
        testsupport::MemoryChannelSpec c;
        c.number = number;
        c.name = name;
        c.sensorId = 0;
        image.channels.push_back(c);
    }
    image.sequence = {0, 24, 3};
    return image;
}

// Every path under the folder with its bytes (only the names when `withBytes` is false).
std::map<std::string, std::string> Snapshot(const fs::path& folder, const fs::path& skip, bool withBytes = true)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
    {
        if (e.path().string().rfind(skip.string(), 0) == 0)
            continue;
        std::string bytes;
        if (withBytes && e.is_regular_file())
            bytes = testsupport::ReadFileBytes(e.path());
        files[e.path().string()] = bytes;
    }
    return files;
}

PlmBytes Gpk(const std::vector<int32_t>& timesMs)
{
    double x = 0, y = 0, z = 0;
    // An origin near 45 N, 9 E, in ECEF metres.
    x = 4468652.0, y = 707757.0, z = 4487348.0;
    std::vector<testsupport::GpkPointSpec> points;
    for (size_t i = 0; i < timesMs.size(); ++i)
    {
        testsupport::GpkPointSpec p;
        p.timeMs = timesMs[i];
        p.north = 5.0 * static_cast<double>(i + 1);
        p.velocity[0] = 6.0;
        p.velocity[1] = 8.0;
        points.push_back(p);
    }
    return testsupport::WriteGpk(x, y, z, points);
}

// What an open in a child came to: the signal that ended the child (0 when it exited),
// whether the session opened, and the failure text.
struct ChildOpen
{
    int signal = 0;
    bool opened = false;
    std::string text;
};

// Opens `path` in a child (see InChild), with no more than `spareBytes` of address space beyond what
// the child holds before the open when that is not 0 (and the build is not sanitized).
ChildOpen OpenInAChild(const std::string& path, uint64_t spareBytes = 0)
{
    ChildOpen result;
    const std::string said = InChild(
        [&] {
            if (spareBytes && !LimitAddressSpaceGrowth(spareBytes))
                return std::string("0no limit");
            const int index = open_file(path.c_str());
            return (index > 0 ? "1" : "0") + std::string(get_last_open_error());
        },
        &result.signal);
    result.opened = !said.empty() && said[0] == '1';
    result.text = said.empty() ? std::string() : said.substr(1);
    return result;
}

// Address space an open in a child may take beyond what the child holds.
constexpr uint64_t kSpareAddressSpace = uint64_t{64} << 20;

class PlmReaderTest : public ReaderTest
{
protected:
    std::string Plm(const std::string& name, const PlmSessionSpec& session)
    {
        return Write(name, testsupport::WritePlm(session));
    }
};
} // namespace

TEST_F(PlmReaderTest, EveryVersionOpensThroughTheExports)
{
    for (uint16_t version : {100, 320, 400, 450, 451, 550, 600, 700})
    {
        SCOPED_TRACE(version);
        const int index = Open(Plm("v" + std::to_string(version) + ".plm", Session(version)));
        ASSERT_GT(index, 0) << get_last_open_error();
        ASSERT_EQ(get_channels_count(index), 2);
        EXPECT_STREQ(get_channel_name(index, 0), "Throttle");
        EXPECT_STREQ(get_channel_name(index, 1), "Oil");
        ASSERT_EQ(get_channel_samples_count(index, 0), 30);
        ASSERT_EQ(get_channel_samples_count(index, 1), 300);
        const Series a = ChannelSamples(index, 0);
        const Series b = ChannelSamples(index, 1);
        EXPECT_DOUBLE_EQ(a.times[0], 0.0);
        EXPECT_NEAR(a.times[29], 2.9, 1e-9);
        EXPECT_NEAR(b.times[1], 0.01, 1e-9);
        EXPECT_DOUBLE_EQ(a.values[7], 70.0);
        EXPECT_DOUBLE_EQ(b.values[57], 7.0);

        ASSERT_EQ(get_laps_count(index), 3);
        double start = -1, duration = -1;
        ASSERT_EQ(get_lap_info(index, 1, &start, &duration), KELMATLAB_OUTPUTS_SET);
        // The true lap time where the version stores one.
        EXPECT_NEAR(duration, IsOldest(version) ? 1.2 : 1.15, 1e-9);
        EXPECT_GT(get_lap_channel_samples_count(index, 1, 0), 0);

        EXPECT_STREQ(get_racer_name(index), "Robin Racer");
        EXPECT_STREQ(get_vehicle_name(index), "Kart 7");
        EXPECT_STREQ(get_track_name(index), "Lake Ring");
        EXPECT_STREQ(get_championship_name(index), version >= 500 ? "Spring Trophy" : "");
        EXPECT_STREQ(get_session_type_name(index), version >= 500 ? "Race" : "Generic testing");
        const kelmatlab_date_time* when = get_date_and_time(index);
        ASSERT_NE(when, nullptr);
        EXPECT_EQ(when->years_since_1900, 115);
        EXPECT_EQ(when->month, 2);
        EXPECT_EQ(when->day_of_month, 5);
        EXPECT_EQ(when->hours * 3600 + when->minutes * 60 + when->seconds, 12 * 3600 + 34 * 60 + 56);
        // Only the chunked versions carry the identity block.
        EXPECT_EQ(get_logger_id(index), version >= 600 ? 90210 : 0);
        get_GPS_raw_channels_count(index);
        EXPECT_LE(get_GPS_raw_channel_samples_count(index, 0), 0) << "no raw GPS";
        close_file_i(index);
    }
}

TEST_F(PlmReaderTest, NamesAndUnitsReachTheHostAsStored)
{
    PlmSessionSpec s = Session(700);
    PlmRowSpec blank = s.rows[0], silent = s.rows[0];
    s.rows[1].sensorId = 111; // its unit is the one in the sensor field
    s.rows[1].name = "  Oil  ";
    blank.name = "  ";
    silent.name = "Silent";
    silent.raw.clear(); // no samples: no channel
    PlmRowSpec twin = s.rows[1];
    twin.name = "Oil";
    s.rows = {s.rows[0], s.rows[1], blank, twin, silent};
    const int index = Open(Plm("names.plm", s));
    ASSERT_GT(index, 0) << get_last_open_error();
    ASSERT_EQ(get_channels_count(index), 4);
    EXPECT_STREQ(get_channel_name(index, 1), "Oil");
    EXPECT_STREQ(get_channel_name_no_spaces(index, 2), "ch_2");
    EXPECT_STREQ(get_channel_name(index, 3), "Oil dup 1");
    EXPECT_STREQ(get_channel_name_no_spaces(index, 3), "Oil_dup_1");
    EXPECT_STREQ(get_channel_units(index, 1), "\xC2\xB0"
                                              "C");
}

TEST_F(PlmReaderTest, DatesAndSessionTypes)
{
    struct Case
    {
        const char* text;
        int day, month, year; // month 1 to 12, full year
        int seconds;          // of the day
    } cases[] = {
        {"03-11-07 14:05:09", 3, 11, 2007, 14 * 3600 + 5 * 60 + 9},
        {"3-13-95 25:61:61", 3, 12, 1995, 86399},
        {"05-03-2015 12:00:00", 5, 3, 2015, 43200},
        {"29-02-2024 00:00:01", 29, 2, 2024, 1},
        {"30-02-2023 00:00:00", 28, 2, 2023, 0},
        {"31-09-10 00:00:00", 30, 9, 2010, 0},
        {"1-1-89 0:0:0", 1, 1, 2089, 0},
        {"1-1-90 0:0:0", 1, 1, 1990, 0},
        {"", 1, 1, 2000, 0},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        PlmSessionSpec s = Session(700);
        s.dateTime = c.text;
        const int index = Open(Plm("d" + std::to_string(n++) + ".plm", s));
        ASSERT_GT(index, 0) << get_last_open_error();
        const kelmatlab_date_time* w = get_date_and_time(index);
        EXPECT_EQ(std::vector<int>({w->day_of_month, w->month + 1, w->years_since_1900 + 1900,
                                    w->hours * 3600 + w->minutes * 60 + w->seconds}),
                  std::vector<int>({c.day, c.month, c.year, c.seconds}))
            << '"' << c.text << '"';
    }
    const std::pair<uint32_t, const char*> types[] = {{0, "Generic testing"}, {21, "Test "}, {41, "Dyno"}, {42, ""}};
    for (const auto& [type, name] : types)
    {
        PlmSessionSpec s = Session(600);
        s.sessionType = type;
        const int index = Open(Plm("t" + std::to_string(type) + ".plm", s));
        ASSERT_GT(index, 0) << get_last_open_error();
        EXPECT_STREQ(get_session_type_name(index), name) << type;
    }
}

TEST_F(PlmReaderTest, GpkSiblingGivesTheSpeedChannel)
{
    {
        Write("Run.Gpk", Gpk({0, 100, 200, 250, 300, 400}));
        const int index = Open(Plm("RUN.PLM", Session(700)));
        ASSERT_GT(index, 0) << get_last_open_error();
        ASSERT_EQ(get_channels_count(index), 3);
        EXPECT_STREQ(get_channel_name(index, 2), "GPS Speed - GPK");
        EXPECT_STREQ(get_channel_units(index, 2), "km/h");
        const Series s = ChannelSamples(index, 2);
        ASSERT_EQ(s.times.size(), 6u);
        EXPECT_NEAR(s.times[3], 0.25, 1e-9);
        EXPECT_DOUBLE_EQ(s.values[0], 10.0);
    }
    // Two points, or a repeated position that leaves two, give no channel.
    Write("two.gpk", Gpk({0, 100}));
    const int index = Open(Plm("two.plm", Session(700)));
    ASSERT_GT(index, 0);
    EXPECT_EQ(get_channels_count(index), 2);
}

TEST_F(PlmReaderTest, WlmSiblingGivesRawGpsAndReplacesMarkedRows)
{
    PlmSessionSpec s = Session(700);
    s.rows[1].rowFlag = 0xFD;
    std::vector<testsupport::WlmSampleSpec> samples = testsupport::WlmCircle(45.0, 9.0, 60.0, 40, 100, 1000);
    // A jump of the time of week by 5 s at the 11th sample: the rest follow the logger clock.
    for (size_t i = 10; i < samples.size(); ++i)
        samples[i].towMs += 5000;
    Write("lap.wlm", testsupport::WriteWlmBlock(samples));
    Write("lap.gpk", Gpk({0, 100, 200}));
    const int index = Open(Plm("lap.plm", s));
    ASSERT_GT(index, 0) << get_last_open_error();
    ASSERT_EQ(get_channels_count(index), 1) << "the marked row is left out and the GPK is not read";
    ASSERT_EQ(get_GPS_raw_channels_count(index), 9);
    EXPECT_STREQ(get_GPS_raw_channel_name(index, 7), "ITOW");
    EXPECT_STREQ(get_GPS_raw_channel_units(index, 7), "ms");
    EXPECT_STREQ(get_GPS_raw_channel_name(index, 6), "N Satellites");
    const int n = get_GPS_raw_channel_samples_count(index, 7);
    ASSERT_EQ(n, 40);
    std::vector<double> t(n), v(n);
    ASSERT_EQ(get_GPS_raw_channel_samples(index, 7, t.data(), v.data(), n), n);
    for (int i = 1; i < n; ++i)
        EXPECT_DOUBLE_EQ(v[i] - v[i - 1], 100.0) << i;
    ASSERT_EQ(get_GPS_raw_channel_samples(index, 6, t.data(), v.data(), 1), 1);
    EXPECT_DOUBLE_EQ(v[0], 9.0);
    EXPECT_GT(get_GPS_channels_count(index), 0);
}

TEST_F(PlmReaderTest, BrokenWlmLeavesTheRowsAndTheGpk)
{
    PlmSessionSpec s = Session(700);
    s.rows[1].rowFlag = 0xFD;
    Write("b.wlm", PlmBytes(100, 'w'));
    Write("b.gpk", Gpk({0, 100, 200}));
    const int index = Open(Plm("b.plm", s));
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_EQ(get_channels_count(index), 3);
    get_GPS_raw_channels_count(index);
    EXPECT_LE(get_GPS_raw_channel_samples_count(index, 0), 0);
}

TEST_F(PlmReaderTest, FailuresSayWhy)
{
    const PlmBytes good = testsupport::WritePlm(Session(700));
    PlmSessionSpec noLaps = Session(451);
    noLaps.laps.clear();
    PlmSessionSpec noRows = Session(451);
    noRows.rows.clear();
    PlmSessionSpec noRuns = Session(700);
    noRuns.runSheets.clear();
    PlmBytes badMagic = testsupport::WritePlm(Session(451));
    badMagic[0] ^= 0x55;
    PlmBytes badSum = good;
    badSum[40] ^= 0x01;
    PlmBytes unknown = testsupport::WritePlm(Session(451));
    unknown[2] = 0x77;
    // Rows, but no room for their samples.
    PlmImage noFloatArea = testsupport::LayoutPlm(Session(451));
    testsupport::PlmPut32(noFloatArea.header, 92, 0); // float area size
    PlmImage noRawBlock = testsupport::LayoutPlm(Session(700));
    testsupport::PlmPut32(noRawBlock.header, 121, 0); // raw block size
    const std::pair<PlmBytes, const char*> cases[] = {
        {testsupport::WritePlm(Session(500)), "Error opening file."},
        {PlmBytes(good.begin(), good.begin() + 100), "File has a wrong length stored."},
        {unknown, "File has an unknown version."},
        {badMagic, "File has an unknown signature."},
        {badSum, "Checksum error while reading the plm file. Impossible to open it."},
        {testsupport::WritePlm(noLaps), "It's impossible to open test as it doesn't include any lap."},
        {testsupport::WritePlm(noRows), "It's impossible to open test as it doesn't include any measure."},
        {testsupport::WritePlm(noRuns), "It's impossible to open test as it doesn't include any run."},
        {testsupport::SerializePlm(noFloatArea), "It's impossible to open test as it doesn't include any data."},
        {testsupport::SerializePlm(noRawBlock), "It's impossible to open test as it doesn't include any data."},
    };
    int n = 0;
    for (const auto& [bytes, text] : cases)
    {
        EXPECT_EQ(open_file(Write("f" + std::to_string(n++) + ".plm", bytes).c_str()), 0) << text;
        EXPECT_STREQ(get_last_open_error(), text);
    }
    EXPECT_TRUE(WorkFolders().empty()) << "no work folder is left behind";
}

TEST_F(PlmReaderTest, AChunkedFileWhoseHeaderNamesAnotherVersionIsDamaged)
{
    // The file's first bytes say 600 or 700, the header in its first chunk another version, and
    // every sum is right: read by the header's version the tables lie elsewhere.
    const std::string damaged = "Checksum error while reading the plm file. Impossible to open it.";
    int n = 0;
    for (uint16_t outer : {600, 700})
        for (uint16_t inner : {100, 200, 320, 400, 450, 451, 500, 550, 600, 700, 999})
        {
            if (inner == outer)
                continue;
            PlmImage image = testsupport::LayoutPlm(Session(outer));
            testsupport::PlmPut16(image.header, 2, inner);
            const ChildOpen got =
                OpenInAChild(Write("v" + std::to_string(n++) + ".plm", testsupport::SerializePlm(image)));
            EXPECT_EQ(got.signal, 0) << outer << " / " << inner;
            EXPECT_FALSE(got.opened) << outer << " / " << inner;
            EXPECT_EQ(got.text, damaged) << outer << " / " << inner;
        }
    // Each of the two places of the signature counts.
    PlmBytes leading = testsupport::WritePlm(Session(700));
    leading[0] ^= 0x55;
    PlmImage inner = testsupport::LayoutPlm(Session(700));
    inner.header[0] ^= 0x55;
    PlmBytes header = testsupport::SerializePlm(inner);
    header[0] ^= 0x55; // the first bytes as in a sound file
    for (const PlmBytes& bytes : {leading, header})
    {
        EXPECT_EQ(open_file(Write("m" + std::to_string(n++) + ".plm", bytes).c_str()), 0);
        EXPECT_STREQ(get_last_open_error(), "File has an unknown signature.");
    }
    EXPECT_TRUE(WorkFolders().empty());
}

TEST_F(PlmReaderTest, ALapsRunNumberMakesNoMoreRunsThanTheFileHolds)
{
    // The last lap names run 65535 (-1 as stored) or 32767: a sheet per run number up to it would
    // be hundreds of MiB for a file of a few KiB.
    int n = 0;
    for (uint16_t version : {451, 700})
        for (int16_t run : {int16_t(-1), int16_t(32767)})
        {
            SCOPED_TRACE(std::to_string(version) + " / " + std::to_string(run));
            PlmSessionSpec s = Session(version);
            s.laps.back().run = run;
            const std::string path = Plm("r" + std::to_string(n++) + ".plm", s);
            const ChildOpen got = OpenInAChild(path, kSpareAddressSpace);
            EXPECT_EQ(got.signal, 0);
            EXPECT_TRUE(got.opened) << got.text;
            const int index = Open(path);
            ASSERT_GT(index, 0) << get_last_open_error();
            EXPECT_EQ(get_channels_count(index), 2);
            ASSERT_EQ(get_laps_count(index), 3);
            double start = -1, duration = -1;
            ASSERT_EQ(get_lap_info(index, 2, &start, &duration), KELMATLAB_OUTPUTS_SET);
            EXPECT_NEAR(start, 2.2, 1e-9);
        }
}

// A speed row as the reference of the distance table and the runs: km/h as raw words.
PlmRowSpec SpeedRow(int16_t rateCode, uint32_t samples)
{
    PlmRowSpec r;
    r.name = "Speed";
    r.sensorId = 1;
    r.kind = 3;
    r.rateCode = rateCode;
    r.raw.assign(samples, 50);
    return r;
}

TEST_F(PlmReaderTest, RunSheetsThatNoLapNamesDoNoWork)
{
    // 500 laps of run 1, the first of 990 s, and a last one of run 500: the sheets of the runs
    // between are empty, and each working over the first lap's window would take its profiles
    // again (800 KB a sheet).
    PlmSessionSpec s = Session(700);
    s.rows = {SpeedRow(5, 100000)}; // 1000 s at 100 Hz
    s.referenceRow = 0;
    s.laps = {PlmLapSpec{990000, 990000, 1, 1}};
    for (int16_t i = 2; i <= 500; ++i)
        s.laps.push_back(PlmLapSpec{20, 20, i, 1});
    s.laps.back().run = 500;
    const std::string path = Plm("runs.plm", s);
    const ChildOpen got = OpenInAChild(path, kSpareAddressSpace);
    EXPECT_EQ(got.signal, 0);
    EXPECT_TRUE(got.opened) << got.text;
    const int index = Open(path);
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_EQ(get_laps_count(index), 500);
    EXPECT_EQ(get_channel_samples_count(index, 0), 100000);
}

TEST_F(PlmReaderTest, ASpeedRowOfADamagedRateMakesNoDistanceTableOfGigabytes)
{
    // A rate code that names no rate reads as 32 s a sample, and the table holds an entry for
    // every 100 ms: 900,000 samples would make 288 million entries.
    PlmSessionSpec s = Session(700);
    s.rows = {SpeedRow(15, 900000)};
    s.referenceRow = 0;
    s.duration = 3000;
    const ChildOpen got = OpenInAChild(Plm("rate.plm", s), kSpareAddressSpace);
    EXPECT_EQ(got.signal, 0);
    EXPECT_TRUE(got.opened) << got.text;
}

TEST_F(PlmReaderTest, AFullDiskFailsTheOpenWithTheWorkFolder)
{
    KEL_SKIP_WITHOUT_RESOURCE_LIMITS();
    // 200,000 samples at 100 Hz: 2.4 MB of storage for the row.
    PlmSessionSpec handedOver = Session(700);
    handedOver.rows[1].raw.assign(200000, 7);
    // A calculated row keeps the rows in the file object to the end of the read.
    PlmSessionSpec keptToTheEnd = handedOver;
    const PlmRowSpec twice = testsupport::CalculatedRow("Twice", 5, "Oil * 2");
    keptToTheEnd.rows.push_back(twice);
    for (const auto& [stem, session] : {std::pair{"over", handedOver}, std::pair{"kept", keptToTheEnd}})
    {
        const std::string path = Plm(std::string(stem) + ".plm", session);
        // The session is written; from here on no file may grow past 1 MiB.
        EXPECT_EQ(OpenOnAFullDisk(path, Tmp().string() + "/" + stem + "-"), 0)
            << stem << " - 2: the open did not fail; 3: the text does not name the cause";
        EXPECT_TRUE(WorkFolders().empty()) << stem;
        // Without the limit the same session opens whole.
        const int index = Open(path);
        ASSERT_GT(index, 0) << get_last_open_error();
        EXPECT_EQ(get_channel_samples_count(index, 1), 200000) << stem;
        close_file_i(index);
    }
}

// A version-500 open whose work files cannot be written keeps the code's text and adds the work
// file and the system's cause: the PAA, or (when the PAA fits) the longer PLA.
TEST_F(PlmReaderTest, Version500WorkFilesThatCannotBeWrittenSayWhy)
{
    KEL_SKIP_WITHOUT_RESOURCE_LIMITS();
    const testsupport::MemoryImageSpec image = RpmAndWater();
    testsupport::MemoryDataWriter data(image);
    data.Frames(50, 300);
    const PlmSessionSpec session = testsupport::Version500Session(image, data);
    const std::string path = Plm("v500.plm", session);
    const size_t imageSize = session.trailing.size();
    struct Case
    {
        size_t limit;
        std::string text, file;
    };
    const Case cases[] = {
        {imageSize - 1, "Error opening file.", "ANALYSIS.PAA"},
        {imageSize, "Error opening the file.", "ANALYSIS.PLA"},
    };
    for (const Case& k : cases)
    {
        const std::string answer = InChild([&] {
            if (!SetSoftLimit(Limit::kFileSize, k.limit))
                return std::string("no limit");
            const int index = open_file(path.c_str());
            return std::to_string(index) + " " + get_last_open_error();
        });
        const std::string start = "0 " + k.text + " Cannot write " + Tmp().string() + "/v500-";
        const std::string end = "/" + k.file + ": file size limit reached";
        EXPECT_EQ(answer.rfind(start, 0), 0u) << answer;
        EXPECT_TRUE(answer.size() > start.size() + end.size() &&
                    answer.compare(answer.size() - end.size(), end.size(), end) == 0)
            << answer;
    }
    EXPECT_TRUE(WorkFolders().empty());
    EXPECT_GT(Open(path), 0) << get_last_open_error();
}

TEST_F(PlmReaderTest, SessionFolderAndProgramFolderStayAsTheyWere)
{
    Write("keep.wlm", testsupport::WriteWlmBlock(testsupport::WlmCircle(45.0, 9.0, 60.0, 30, 100, 0)));
    Write("keep.gpk", Gpk({0, 100, 200}));
    const std::string path = Plm("keep.plm", Session(700));
    const fs::path program = testsupport::ThisProgram().parent_path();
    const auto before = Snapshot(Folder(), Tmp());
    // Other test programs in this folder may make or save the library's settings meanwhile.
    const auto programFiles = [&] {
        auto files = Snapshot(program, Tmp(), false);
        std::erase_if(files, [&](const auto& file) {
            const fs::path name(file.first);
            return file.first.rfind((program / "user").string(), 0) == 0 ||
                   name.filename() == "options-converter.txt" || name.filename() == "log-options.txt" ||
                   file.first.find(".saving") != std::string::npos;
        });
        return files;
    };
    const auto programBefore = programFiles();
    const int index = Open(path);
    ASSERT_GT(index, 0) << get_last_open_error();
    ASSERT_GT(get_GPS_channels_count(index), 0);
    EXPECT_EQ(close_file_i(index), index);
    EXPECT_EQ(Snapshot(Folder(), Tmp()), before);
    EXPECT_EQ(programFiles(), programBefore) << "no side file in the program folder";
    EXPECT_TRUE(WorkFolders().empty());
}

TEST_F(PlmReaderTest, TlmSessionTakesTheTextsOfItsPlmSibling)
{
    PlmSessionSpec s = Session(700);
    s.racer = "Plm Racer";
    s.vehicle = "";
    s.sessionType = 41;
    s.loggerModel = 431; // a drag logger: its run sheet is read too
    Write("Race.PLM", testsupport::WritePlm(s));
    const int index = Open(Sample("race.tlm"));
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_STREQ(get_racer_name(index), "Plm Racer");
    EXPECT_STREQ(get_championship_name(index), "Spring Trophy");
    EXPECT_STRNE(get_vehicle_name(index), "") << "an empty text is not taken";
    EXPECT_STREQ(get_session_type_name(index), "Dyno");
    EXPECT_STREQ(get_track_name(index), "Circle Park") << "the track stays the session's own";

    // A sibling that cannot be read changes nothing.
    Write("plain.plm", PlmBytes(500, 3));
    const int plain = Open(Sample("plain.tlm"));
    ASSERT_GT(plain, 0);
    EXPECT_STREQ(get_racer_name(plain), "Alex Driver");
    EXPECT_STREQ(get_session_type_name(plain), "Practice");
}

TEST_F(PlmReaderTest, CompressedTlmSessionExpandedInTheWorkFolderTakesTheSameTexts)
{
    PlmSessionSpec s = Session(700);
    s.racer = "Plm Racer";
    s.sessionType = 41;
    Write("pack.plm", testsupport::WritePlm(s));
    // With the ".tlm" beside it, the ".tlz" is expanded into the work folder.
    const std::string plain = Sample("pack.tlm");
    const std::string packed = Compressed("pack.tlz", samplesession::Build());
    auto texts = [](int index) {
        return std::vector<std::string>{get_racer_name(index), get_championship_name(index), get_vehicle_name(index),
                                        get_session_type_name(index), get_track_name(index)};
    };
    const int a = Open(plain);
    ASSERT_GT(a, 0) << get_last_open_error();
    const std::vector<std::string> expected = texts(a);
    EXPECT_EQ(expected[0], "Plm Racer");
    EXPECT_EQ(expected[3], "Dyno");
    const int b = Open(packed);
    ASSERT_GT(b, 0) << get_last_open_error();
    EXPECT_EQ(texts(b), expected);
}

TEST_F(PlmReaderTest, MathRowIsComputedOnOpen)
{
    // A 20 Hz row "Volt * 2" over a 10 Hz row: resampled linearly, the last two outputs hold the
    // last input.
    PlmSessionSpec s;
    s.version = 700;
    PlmRowSpec volt;
    volt.name = "Volt";
    volt.rateCode = 2;
    volt.raw = {10, 20, 40, 80};
    const PlmRowSpec twice = testsupport::CalculatedRow("Twice", 3, "Volt * 2");
    s.rows = {volt, twice};
    s.laps = {PlmLapSpec{1000, 0, 1, 1}};
    s.runSheets = {1};
    const int index = Open(Plm("math.plm", s));
    ASSERT_GT(index, 0) << get_last_open_error();
    ASSERT_EQ(get_channels_count(index), 2);
    EXPECT_STREQ(get_channel_name(index, 1), "Twice");
    const Series out = ChannelSamples(index, 1);
    EXPECT_EQ(out.values, (std::vector<double>{20, 30, 40, 60, 80, 120, 160, 160}));
    ASSERT_EQ(out.times.size(), 8u);
    EXPECT_NEAR(out.times[1], 0.05, 1e-9);
    close_file_i(index);
}

TEST_F(PlmReaderTest, Version500SessionOpensFromItsMemoryImage)
{
    const testsupport::MemoryImageSpec image = RpmAndWater();
    testsupport::MemoryDataWriter data(image);
    data.Frame({100, 200});
    data.Frame({101, 201});
    data.Frames(6, 300);
    PlmSessionSpec session =
        testsupport::Version500Session(image, data, {PlmLapSpec{3000, 0, 1, 1}, PlmLapSpec{2000, 0, 2, 1}});
    session.racer = "Robin Racer";
    session.championship = "Spring Trophy";
    const std::string path = Plm("memory.plm", session);
    const auto before = Snapshot(Folder(), Tmp());
    const int index = Open(path);
    ASSERT_GT(index, 0) << get_last_open_error();
    ASSERT_EQ(get_channels_count(index), 2);
    EXPECT_STREQ(get_channel_name(index, 0), "RPM");
    EXPECT_STREQ(get_channel_name(index, 1), "Water");
    // The samples are the image's words, one per frame, 100 ms apart.
    for (const auto& [ch, number] : {std::pair{0, uint8_t{0}}, std::pair{1, uint8_t{3}}})
    {
        const Series got = ChannelSamples(index, ch);
        const std::vector<uint16_t>& words = data.Expected().at(number);
        ASSERT_EQ(got.values.size(), words.size()) << ch;
        for (size_t i = 0; i < words.size(); ++i)
        {
            EXPECT_EQ(got.values[i], words[i]) << ch << " sample " << i;
            EXPECT_NEAR(got.times[i], 0.1 * static_cast<double>(i), 1e-9) << ch << " sample " << i;
        }
    }
    EXPECT_EQ(get_laps_count(index), 2);
    EXPECT_STREQ(get_racer_name(index), "Robin Racer");
    EXPECT_STREQ(get_championship_name(index), "Spring Trophy");
    // The conversion's work files are gone while the session is open, and nothing is beside it.
    testsupport::WaitForRemovalsUnder(Tmp());
    for (const auto& e : fs::recursive_directory_iterator(Tmp()))
        EXPECT_EQ(e.path().filename().string().rfind("ANALYSIS.", 0), std::string::npos) << e.path();
    EXPECT_EQ(Snapshot(Folder(), Tmp()), before);
    close_file_i(index);
    EXPECT_TRUE(WorkFolders().empty());
}
