// CSV export of the drag runs: "Exporter.txt" of the application folder, the files written beside
// the session for each run, and the notes written in their place.
#include <gtest/gtest.h>

#include <filesystem>

#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmExporter.h"
#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-side-fixture.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

namespace
{
using namespace plmtest;
namespace fs = std::filesystem;

std::vector<std::string> Files(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make comparison with a
    // fixed list reliable.
    std::sort(names.begin(), names.end());
    return names;
}

// Engine at 10 Hz (100, 200, ... 600), Speed at 20 Hz, a one-sample row; the sensor ids give the
// units "rpm", "g" and "°/sec".
std::vector<PlmRowSpec> Rows()
{
    // Twelve samples at 20 Hz span the same 600 ms as Engine's six at 10 Hz, so both rows have
    // values throughout the 400 ms of the two-run case.
    PlmRowSpec speed = RawRow("Speed", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 3);
    speed.sensorId = 10;
    PlmRowSpec one = RawRow("One", {7});
    one.sensorId = 42;
    return {RawRow("Engine", {100, 200, 300, 400, 500, 600}), speed, one};
}
} // namespace

TEST(PlmExporterConfig, RateLinesAndTheRacersSection)
{
    using Names = std::vector<std::string>;
    struct Case
    {
        const char* what;
        const char* file;
        // 0 covers a file without complete sections as well as a matched one; -2 means sections
        // exist but none carries exactly the racer's name. A rate line still takes effect with -2.
        int8_t result;
        // The period is 1000 / rate cut to whole milliseconds: 25 gives 40 and 3 gives 333. A rate
        // of 5000 would give 0, so the default of 20 stays.
        uint32_t period;
        // Names keep file order and repeats. Once a section matches, lines outside it do not
        // count, which is why X is absent from the racer's case.
        Names channels;
    } cases[] = {
        {"rate in capitals", "FRQ=25\nch=A\n", 0, 40, {"A"}},
        {"rate 3", "frq=3\n", 0, 333, {}},
        {"rate 0 keeps 20 ms", "frq=0\n", 0, 20, {}},
        {"an unreadable rate", "frq=fast\n", 0, 20, {}},
        {"a rate with no whole millisecond", "frq=5000\n", 0, 20, {}},
        {"the last rate wins, in sections too", "frq=10\n{\nracer=Other\nfrq=25\n}\n", -2, 40, {}},
        {"no sections: every ch= line", "ch=A\nCH=B\nx=1\n}\nCh=c d\n", 0, 20, {"A", "B", "c d"}},
        {"the racer's section, the first of its key",
         "ch=X\n{\nracer=Other\nch=O\n}\n{\nracer=Racer\nch=A\nch=A\n}\n{\nracer=Racer\nch=B\n}\n",
         0,
         20,
         {"A", "A"}},
        {"racer compared case-sensitively", "{\nracer=racer\nch=A\n}\n", -2, 20, {}},
        {"racer key with a trailing blank", "{\nracer=Racer \nch=A\n}\n", -2, 20, {}},
        {"an unclosed section is no section", "{\nracer=Other\nch=A\n", 0, 20, {"A"}},
    };
    for (const Case& c : cases)
    {
        testsupport::TempDir dir;
        SExporterSettings s;
        EXPECT_EQ(ReadExporterConfig(dir.Write("Exporter.txt", c.file).wstring(), "Racer", s), c.result) << c.what;
        EXPECT_EQ(s.periodMs, c.period) << c.what;
        EXPECT_EQ(s.channels, c.channels) << c.what;
    }
    // A file that does not exist also gives 0, so the result alone cannot tell it from one that
    // was read.
    SExporterSettings s;
    EXPECT_EQ(ReadExporterConfig(L"/nonexistent/Exporter.txt", "Racer", s), 0);
    EXPECT_TRUE(s.channels.empty());
    // The -2 of the cases above, seen as an unsigned byte, is 256 - 2 = 254.
    EXPECT_EQ(static_cast<uint8_t>(kExporterNoRacerSection), 254);
}

TEST(PlmExport, EveryRunWritesItsRowsBesideTheSession)
{
    // Values are interpolated at each step from the run's start: at 40 ms Engine is 100 + 0.4 x
    // 100 = 140 and Speed, with 50 ms between samples, is 1 + 0.8 = 1.8. The one-sample row is
    // written as 0, not as its 7. The line count is the run length over the period, cut down: 200
    // / 40 = 5, 1000 / 333 = 3, 19 / 20 = 0, which leaves only the two heading lines.
    struct Case
    {
        const char* what;
        const char* exporter;
        // Lap time in milliseconds and run id; the second run starts at 200 ms, where Engine is
        // already 300.
        std::vector<std::pair<uint32_t, int16_t>> laps;
        std::vector<std::string> files; // first run, second run, ...
    } cases[] = {
        {"two runs at 25 Hz: names matched by case, repeated, dropped",
         "frq=25\n{\nracer=Racer\nch=Engine\nCh=One\nch=engine\nch=Missing\nCH=Speed\nch=Engine\n}\n",
         {{200, 1}, {200, 2}},
         {"Engine, One, Speed, Engine, \r\nrpm, \u00b0/sec, g, rpm, \r\n"
          "100, 0, 1, 100, \r\n140, 0, 1.8, 140, \r\n180, 0, 2.6, 180, \r\n220, 0, 3.4, 220, \r\n"
          "260, 0, 4.2, 260, \r\n",
          "Engine, One, Speed, Engine, \r\nrpm, \u00b0/sec, g, rpm, \r\n"
          "300, 0, 5, 300, \r\n340, 0, 5.8, 340, \r\n380, 0, 6.6, 380, \r\n420, 0, 7.4, 420, \r\n"
          "460, 0, 8.2, 460, \r\n"}},
        // Past the last sample the last value holds.
        {"3 Hz over a run longer than the rows",
         "frq=3\nch=Engine\n",
         {{1000, 1}},
         {"Engine, \r\nrpm, \r\n100, \r\n433, \r\n600, \r\n"}},
        {"a 19 ms run at the default 20 ms", "frq=0\nch=Engine\n", {{19, 1}}, {"Engine, \r\nrpm, \r\n"}},
    };
    for (const Case& c : cases)
    {
        SideFileReader r;
        r.app.Write("Exporter.txt", c.exporter);
        ASSERT_EQ(r.Read(DragSession(Rows(), c.laps)), 1) << c.what;
        std::vector<std::string> names = {"t.plm.export.csv"};
        // The first run's file has no number; numbering starts at 2.
        for (size_t n = 2; n <= c.files.size(); ++n)
            names.push_back("t.plm.export." + std::to_string(n) + ".csv");
        // No export has been called yet: opening the session has already written these files.
        for (size_t i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(r.sessions.Read(names[i]), c.files[i]) << c.what << ": run " << i + 1;
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Files(r.sessions.path()), names) << c.what;
        EXPECT_EQ(Files(r.app.path()), std::vector<std::string>{"Exporter.txt"}) << c.what;
        EXPECT_TRUE(r.plm->RunSet()->ExportAllRuns()) << c.what;
    }
}

TEST(PlmExport, NotesTakeTheExportsPlaceAndAnswerFalse)
{
    struct Case
    {
        const char* exporter;
        const char* note;
    } cases[] = {
        {"{\nracer=Other\nch=Engine\n}\n", "Please doublecheck parameters for racer [Racer] in file: "},
        {"ch=engine\nch=ENGINE\n", "No valid channel name for racer [Racer] in file: "},
    };
    for (const Case& c : cases)
    {
        SideFileReader r;
        r.app.Write("Exporter.txt", c.exporter);
        ASSERT_EQ(r.Read(DragSession(Rows(), {{200, 1}})), 1) << c.exporter;
        std::string expected = c.note + WStringToUtf8(r.app.wstr()) + "Exporter.txt";
        // Only the note about channel names, the one starting with N, ends with the hint on case.
        if (c.note[0] == 'N')
            expected += "\r\nPlease notice that channels names are case sensitive";
        EXPECT_EQ(r.sessions.Read("t.plm.export.csv"), expected);
        // False means that no rows were exported, even though the note itself was written.
        EXPECT_FALSE(r.plm->RunSet()->Run(0).ExportCsv()) << c.exporter;
    }
}

TEST(PlmExport, AnOutputThatCannotBeWrittenAnswersFalse)
{
    // One configuration for each outcome: rows, the note about channel names and the note about
    // the racer. All three write to the same file name.
    for (const char* exporter : {"ch=Engine\n", "ch=none\n", "{\nracer=Other\n}\n"})
    {
        SideFileReader r;
        r.app.Write("Exporter.txt", exporter);
        // A folder holding the output's name keeps a file from being opened there. It must exist
        // before Read, which already exports.
        fs::create_directory(r.sessions.path() / "t.plm.export.csv");
        // A failed export does not fail the opening of the session.
        ASSERT_EQ(r.Read(DragSession(Rows(), {{200, 1}})), 1) << exporter;
        EXPECT_FALSE(r.plm->RunSet()->Run(0).ExportCsv()) << exporter;
        EXPECT_EQ(Files(r.sessions.path()), std::vector<std::string>{"t.plm.export.csv"});
    }
}

TEST(PlmExport, WithoutSideFilesNothingIsWrittenAnywhere)
{
    SideFileReader r;
    ASSERT_EQ(r.Read(DragSession(Rows(), {{200, 1}, {200, 2}})), 1);
    EXPECT_EQ(r.Row("VOR_Limiter"), -1);
    EXPECT_TRUE(Files(r.app.path()).empty());
    EXPECT_TRUE(Files(r.sessions.path()).empty());
}
