// The diagnostic outputs of an open, end to end through the shared library. The converter
// options are read once per process from the program folder (the folder of the executable), so
// each option set runs in a copy of this host in a program folder of its own: the parent test
// writes "options-converter.txt" beside the copy and runs the copy's child test for that set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/kelmatlab.h"
#include "export/tests/host-copy.h"
#include "kel-lib-zip2/src/lz77.h"
#include "tests/support/temp-dir.h"
#include "tools/sample-session.h"

namespace
{
namespace fs = std::filesystem;
using testsupport::TlmBytes;

using hostcopy::ChildFolder;

void WriteAll(const fs::path& path, const TlmBytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The sample session with a logger of a known name and three debug-log tags.
TlmBytes Session()
{
    samplesession::SOptions o;
    o.idents = false;
    o.laps = 2;
    o.lapMs = 5000;
    testsupport::TlmSessionWriter w;
    w.Raw(samplesession::Build(o));
    w.Src({samplesession::IdentityRecord(4, 1001)});
    w.Tag("TLOG", TlmBytes{'o', 'n', 'e'}).Tag("TLOG", TlmBytes{'-'}).Tag("TLOG", TlmBytes{'t', 'w', 'o'});
    return w.Bytes();
}

// The sample session's two laps, then a channel sample and a GPS sample seven weeks on.
TlmBytes FarGpsSession()
{
    samplesession::SOptions o;
    o.idents = false;
    o.laps = 2;
    o.lapMs = 5000;
    constexpr uint32_t kFarMs = 49u * 86400000u + 20000u;
    testsupport::TlmSessionWriter w;
    samplesession::WriteHeader(w, o);
    w.RecordS<uint16_t>(kFarMs, 1, 1);
    samplesession::WriteSpan(w, o, o.startMs, samplesession::SessionEndMs(o));
    testsupport::TlmGpsSample distant = samplesession::GpsAt(kFarMs, 0.5, 100.0, 10.0, 8);
    distant.week = 2007;
    distant.itowMs = 300020000u;
    w.Gps("GPS", distant);
    return w.Bytes();
}

// Every file below `folder`, relative to it.
std::vector<std::string> Files(const fs::path& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

// Runs this host's child test `name` from a copy in a program folder with these options.
int RunChild(const fs::path& folder, const std::string& name, const std::vector<std::string>& options)
{
    std::string text;
    for (const std::string& line : options)
        text += line + "\n";
    return hostcopy::RunChild(folder, "ReportChild." + name, {{"options-converter.txt", text}});
}
} // namespace

// ---- The parent tests: one process per option set ----------------------------------------------

TEST(ReportOutputs, EverySwitchOffWritesNothing)
{
    testsupport::TempDir dir;
    ASSERT_EQ(RunChild(dir.path(), "SwitchesOff", {"stats-when-samples=1"}), 0);
    EXPECT_EQ(Files(dir.path() / "sessions"), (std::vector<std::string>{"run.tlm"}));
}

TEST(ReportOutputs, ReportAndDebugTagsBesideTheSession)
{
    testsupport::TempDir dir;
    ASSERT_EQ(RunChild(dir.path(), "ReportOn",
                       {"stat-misure=1", "stat-lap=1", "stat-gps=1", "gps-samples=1", "kel-dbg-info=+TLOG;.tlog",
                        "kel-dbg-info=+NONE;.none", "kel-dbg-info=+XTG;/../escape"}),
              0);
    const std::string report = "run.tlm.Logger 4.1001.FW.1.01.00.HW.1.02.00.log";
    EXPECT_EQ(Files(dir.path() / "sessions"),
              (std::vector<std::string>{"bad.tlm", "bad.tlm.log", "packed.tlm",
                                        "packed.tlm.Logger 4.1001.FW.1.01.00.HW.1.02.00.log", "packed.tlm.tlog",
                                        "packed.tlz", "run.tlm", report, "run.tlm.tlog"}));
    const std::string text = testsupport::ReadFileBytes(dir.path() / "sessions" / report);
    EXPECT_EQ(text.rfind("\r\nKel - Date and Time: 2023, Mar 14 10:05:30\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\nKel - Channels stats\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nKel - Laps information\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nGPS samples in normal data stream\r\n"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.path() / "sessions" / "run.tlm.tlog"), "one-two");
    EXPECT_EQ(Files(dir.path() / "tmp").size(), 0u) << "nothing stays in the work folders";
    EXPECT_FALSE(fs::exists(dir.path() / "escape"));
}

TEST(ReportOutputs, AGpsSampleWeeksAwayOpensWithEveryReportSwitchOn)
{
    testsupport::TempDir dir;
    ASSERT_EQ(RunChild(dir.path(), "FarGps",
                       {"stat-misure=1", "stat-lap=1", "stat-gps=1", "gps-samples=1", "gps-samples-full=1",
                        "stats-when-samples=1"}),
              0);
    const std::string text = testsupport::ReadFileBytes(dir.path() / "sessions" / "distant.tlm.log");
    EXPECT_NE(text.find("\r\nNo beacon positions: the GPS grid would hold more than 8640000 points\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\r\nKel - FULL GPS information\r\n"), std::string::npos);
}

// ---- The children, run only by the parents ---------------------------------------------------------

TEST(ReportChild, SwitchesOff)
{
    if (ChildFolder() == nullptr)
        GTEST_SKIP() << "run by ReportOutputs";
    const fs::path sessions = fs::path(ChildFolder()) / "sessions";
    WriteAll(sessions / "run.tlm", Session());
    const int index = open_file((sessions / "run.tlm").string().c_str());
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_GT(get_channels_count(index), 0);
    EXPECT_EQ(close_file_i(index), index);
}

TEST(ReportChild, ReportOn)
{
    if (ChildFolder() == nullptr)
        GTEST_SKIP() << "run by ReportOutputs";
    const fs::path sessions = fs::path(ChildFolder()) / "sessions";
    WriteAll(sessions / "run.tlm", Session());
    const int index = open_file((sessions / "run.tlm").string().c_str());
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_EQ(close_file_i(index), index);

    // A failed open still writes its report.
    WriteAll(sessions / "bad.tlm", TlmBytes(100, 'x'));
    EXPECT_EQ(open_file((sessions / "bad.tlm").string().c_str()), 0);
    EXPECT_STREQ(get_last_open_error(), "No tags found");

    // A compressed session: the outputs go by the expanded file beside it.
    WriteAll(sessions / "packed.tlm", Session());
    ASSERT_EQ(ILz77::EncodeFile((sessions / "packed.tlm").wstring(), (sessions / "packed.tlz").wstring()), 0);
    fs::remove(sessions / "packed.tlm");
    const int packed = open_file((sessions / "packed.tlz").string().c_str());
    ASSERT_GT(packed, 0) << get_last_open_error();
    EXPECT_EQ(close_file_i(packed), packed);
}

TEST(ReportChild, FarGps)
{
    if (ChildFolder() == nullptr)
        GTEST_SKIP() << "run by ReportOutputs";
    const fs::path sessions = fs::path(ChildFolder()) / "sessions";
    WriteAll(sessions / "distant.tlm", FarGpsSession());
    const int index = open_file((sessions / "distant.tlm").string().c_str());
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_EQ(get_GPS_channels_count(index), KELMATLAB_E_GPS_GRID_TOO_LARGE);
    EXPECT_EQ(close_file_i(index), index);
}
