// The side files of PLM sessions end to end through the shared library: "FIA.txt" (with its
// maximum-boost file), "VOR-limiter.txt" and "Exporter.txt" are read from the program folder (the
// folder of the executable), so each case runs in a copy of this host in a program folder of its
// own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/kelmatlab.h"
#include "export/tests/host-copy.h"
#include "tests/support/plm/plm-session-writer.h"
#include "tests/support/temp-dir.h"

namespace
{
namespace fs = std::filesystem;
using hostcopy::ChildFolder;

std::vector<std::string> Files(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two drag runs of 600 ms on logger 4242; "Engine" reaches 13100 rpm from 12000 in each, at full
// throttle with a boost of 2700 mbar.
void WriteSession(const fs::path& path)
{
    testsupport::PlmSessionSpec s;
    s.version = 600;
    s.racer = "Robin";
    testsupport::PlmRowSpec engine;
    engine.name = "Engine";
    engine.rateCode = 2; // 10 Hz
    engine.raw = {12000, 13100, 13100, 13100, 13100, 13100, 12000, 13100, 13100, 13100, 13100, 13100};
    testsupport::PlmRowSpec boost = engine, throttle = engine;
    boost.name = "Boost";
    boost.raw.assign(engine.raw.size(), 2700);
    throttle.name = "TPS";
    throttle.raw.assign(engine.raw.size(), 100);
    s.rows = {engine, boost, throttle};
    s.laps = {testsupport::PlmLapSpec{600, 600, 1, 1}, testsupport::PlmLapSpec{600, 600, 2, 2}};
    s.runSheets = {1, 2};
    testsupport::PlmImage image = testsupport::LayoutPlm(s);
    testsupport::PlmPut32(image.header, 143, 4242);
    const testsupport::PlmBytes bytes = testsupport::SerializePlm(image);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// In a child: the session written into the test's folder and opened; its index.
int OpenSession()
{
    const fs::path session = fs::path(ChildFolder()) / "sessions" / "t.plm";
    WriteSession(session);
    return open_file(session.string().c_str());
}

// One drag run of `lapMs` over "Engine" and "TPS" of 6 s, with a "Boost" of 3 s at 10 Hz that is 0
// but for its last sample, 5000 mbar.
std::string WriteShortBoostSession(const std::string& name, uint32_t lapMs)
{
    testsupport::PlmSessionSpec s;
    s.version = 600;
    s.racer = "Robin";
    testsupport::PlmRowSpec engine;
    engine.name = "Engine";
    engine.rateCode = 2;
    engine.raw.assign(60, 13100);
    testsupport::PlmRowSpec throttle = engine, boost = engine;
    throttle.name = "TPS";
    throttle.raw.assign(60, 100);
    boost.name = "Boost";
    boost.raw.assign(30, 0);
    boost.raw.back() = 5000;
    s.rows = {engine, boost, throttle};
    s.laps = {testsupport::PlmLapSpec{lapMs, lapMs, 1, 1}};
    s.runSheets = {1};
    const fs::path path = fs::path(ChildFolder()) / "sessions" / name;
    const testsupport::PlmBytes bytes = testsupport::WritePlm(s);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

const char kFia[] = "{\nracer=Robin\nRPM=Engine\nPboost=Boost\nThrottle=TPS\nBarometricPressure=1.010\n"
                    "MaxPboost=curve.txt\n}\n";
const char kCurve[] = "3000=1.5\n8000=2.0\n";
const char kLimiter[] = "{\nid=4242\nlimiter=13000\npts_number=3\n}\n";
const char* const kBoostRows[6] = {"FlagFIA", "LimitFIA", "ValFIA", "IntegFIA", "Ctr30FIA", "Ctr100FIA"};
} // namespace

// ---- The parent tests: one process per set of side files ---------------------------------------

TEST(PlmSideFiles, ComplianceRowsLimiterRowAndCsvOfEveryRun)
{
    testsupport::TempDir dir;
    ASSERT_EQ(hostcopy::RunChild(dir.path(), "PlmSideChild.WithSideFiles",
                                 {{"FIA.txt", kFia},
                                  {"curve.txt", kCurve},
                                  {"VOR-limiter.txt", kLimiter},
                                  {"Exporter.txt", "FRQ=5\n{\nracer=Robin\nch=Engine\n}\n"}}),
              0);
    const fs::path sessions = dir.path() / "sessions";
    EXPECT_EQ(Files(sessions), (std::vector<std::string>{"t.plm", "t.plm.export.2.csv", "t.plm.export.csv"}));
    EXPECT_EQ(testsupport::ReadFileBytes(sessions / "t.plm.export.csv"),
              "Engine, \r\nrpm, \r\n12000, \r\n13100, \r\n13100, \r\n");
    EXPECT_EQ(testsupport::ReadFileBytes(sessions / "t.plm.export.2.csv"),
              "Engine, \r\nrpm, \r\n12000, \r\n13100, \r\n13100, \r\n");
    const std::string note = " of file " + (sessions / "t.plm").string() +
                             "\r\n\t0.3 seconds over limiter for logger id 4242: with limiter 13000, pts_number 3 "
                             "and threshold 2000\r\n\r\n";
    EXPECT_EQ(testsupport::ReadFileBytes(dir.path() / "program" / "VOR-output.txt"), "Run 1" + note + "Run 2" + note);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.path() / "program" / "VOR-limiter.txt"), kLimiter);
    // One note per run although the open computes the flag row more than once.
    const std::string boostNote = " of file " + (sessions / "t.plm").string() +
                                  "\r\n\tNo output requested, to see computation step values please edit file "
                                  "FIA.txt and add a line with 'output=1'\r\n";
    EXPECT_EQ(testsupport::ReadFileBytes(dir.path() / "program" / "FIA_comp_output.txt"),
              "Run 1" + boostNote + "Run 2" + boostNote);
    EXPECT_TRUE(Files(dir.path() / "tmp").empty()) << "nothing stays in the work folders";
}

TEST(PlmSideFiles, BoostSignalHoldsTheLastSampleOfItsRow)
{
    testsupport::TempDir dir;
    EXPECT_EQ(
        hostcopy::RunChild(dir.path(), "PlmSideChild.BoostPastItsRow", {{"FIA.txt", kFia}, {"curve.txt", kCurve}}), 0);
}

TEST(PlmSideFiles, WithoutSideFilesNothingIsWritten)
{
    testsupport::TempDir dir;
    ASSERT_EQ(hostcopy::RunChild(dir.path(), "PlmSideChild.WithoutSideFiles", {}), 0);
    // The open's own settings files aside, no output of a side file.
    EXPECT_EQ(Files(dir.path() / "sessions"), std::vector<std::string>{"t.plm"});
    EXPECT_TRUE(Files(dir.path() / "tmp").empty());
    for (const char* name : {"VOR-output.txt", "VOR-limiter.txt", "FIA_comp_output.txt", "Exporter.txt"})
        EXPECT_FALSE(fs::exists(dir.path() / "program" / name)) << name;
}

// ---- The children, run only by the parents -----------------------------------------------------

TEST(PlmSideChild, WithSideFiles)
{
    if (ChildFolder() == nullptr)
        GTEST_SKIP() << "run by PlmSideFiles";
    const int index = OpenSession();
    ASSERT_GT(index, 0) << get_last_open_error();
    ASSERT_EQ(get_channels_count(index), 10);
    // Each run over its own 60 samples of 10 ms: 700 mbar above the 2000 mbar of the curve's last
    // point, so the excess level climbs 7 a sample, rising through 30 at the fifth sample and
    // through 100 at the fifteenth, which raises the flag for the rest of the run.
    for (int k = 0; k < 6; ++k)
    {
        SCOPED_TRACE(kBoostRows[k]);
        const int channel = 3 + k;
        EXPECT_STREQ(get_channel_name_no_spaces(index, channel), kBoostRows[k]);
        ASSERT_EQ(get_channel_samples_count(index, channel), 120);
        std::vector<double> times(120), values(120);
        ASSERT_EQ(get_channel_samples(index, channel, times.data(), values.data(), 120), 120);
        for (size_t i = 0; i < 120; ++i)
        {
            const size_t s = i % 60;
            const double expected[6] = {s >= 14 ? 1.0 : 0.0, 2000, 2700, 7.0 * double(s + 1), s >= 4 ? 1.0 : 0.0,
                                        s >= 14 ? 1.0 : 0.0};
            ASSERT_NEAR(values[i], expected[k], 1e-3) << i;
        }
    }
    EXPECT_STREQ(get_channel_name_no_spaces(index, 9), "VOR_Limiter");
    ASSERT_EQ(get_channel_samples_count(index, 9), 12);
    std::vector<double> times(12), values(12);
    ASSERT_EQ(get_channel_samples(index, 9, times.data(), values.data(), 12), 12);
    // Each run counts from its third sample above the limiter (pts_number 3).
    const std::vector<double> expected = {0, 0, 0, 0.1, 0.2, 0.3, 0, 0, 0, 0.1, 0.2, 0.3};
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-6) << i;
    EXPECT_EQ(close_file_i(index), index);
}

TEST(PlmSideChild, BoostPastItsRow)
{
    if (ChildFolder() == nullptr)
        GTEST_SKIP() << "run by PlmSideFiles";
    // The run's window outlasts "Boost": its signal of one entry per 100 ms holds the row's last
    // sample from 2.9 s on. Two-point smoothed, it is 0 up to entry 28, 500 at 29 and 5000 after;
    // "ValFIA" at entry j is the mean of entries max(0, j - 25) .. j + 24 of that, and the last 24
    // entries of the series hold the mean it had at its 24th entry from the end.
    const struct
    {
        uint32_t lapMs;
        std::vector<std::pair<int, double>> valFia; // sample (10 ms each), value
    } runs[] = {
        // 60 entries: the last 24 hold the mean up to entry 36.
        {6000, {{40, 0.0}, {50, 500.0 / 30}, {60, 5500.0 / 31}, {350, 150500.0 / 50}, {599, 35500.0 / 37}}},
        // A window far past the session: the series settles on 5000 before its end.
        {60000, {{40, 0.0}, {50, 500.0 / 30}, {60, 5500.0 / 31}, {350, 150500.0 / 50}, {599, 5000.0}}},
    };
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.lapMs);
        const int index =
            open_file(WriteShortBoostSession("b" + std::to_string(run.lapMs) + ".plm", run.lapMs).c_str());
        ASSERT_GT(index, 0) << get_last_open_error();
        ASSERT_STREQ(get_channel_name_no_spaces(index, 5), "ValFIA");
        ASSERT_STREQ(get_channel_name_no_spaces(index, 6), "IntegFIA");
        ASSERT_EQ(get_channel_samples_count(index, 5), 600);
        std::vector<double> times(600), value(600), integral(600);
        ASSERT_EQ(get_channel_samples(index, 5, times.data(), value.data(), 600), 600);
        ASSERT_EQ(get_channel_samples(index, 6, times.data(), integral.data(), 600), 600);
        for (const auto& [k, expected] : run.valFia)
            EXPECT_NEAR(value[k], expected, 1e-2) << "sample " << k;
        // From 2.49 s the smoothed boost passes the 2000 mbar limit at full throttle and 13100 rpm.
        EXPECT_EQ(integral[248], 0.0);
        EXPECT_GT(integral[300], 0.0);
        EXPECT_EQ(close_file_i(index), index);
    }
}

TEST(PlmSideChild, WithoutSideFiles)
{
    if (ChildFolder() == nullptr)
        GTEST_SKIP() << "run by PlmSideFiles";
    const int index = OpenSession();
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_EQ(get_channels_count(index), 3);
    EXPECT_EQ(close_file_i(index), index);
}
