// Time over the rev limiter: the row "VOR_Limiter" the read adds when "VOR-limiter.txt" is in the
// application folder, its arming rules, the template section and the notes of "VOR-output.txt".
#include <gtest/gtest.h>

#include <filesystem>

#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"
#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-side-fixture.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

namespace
{
using namespace plmtest;

// With these values a stretch above 10000 starts to count at its fourth sample, and the rise that
// arms the count must stay under 2000. The id is the logger id the expected notes name.
const char* kSection = "{\nid=1234\nlimiter=10000\npts_number=4\nthreshold=2000\n}\n";

// Rebuilds one note as the file holds it: run number and UTF-8 session path, a tab before the
// message, a blank line after it. The tests compare the whole file, so an extra note or a changed
// line break fails them.
std::string Note(const SideFileReader& r, int run, const std::string& message)
{
    return "Run " + std::to_string(run) + " of file " + WStringToUtf8(r.SessionPath()) + "\r\n\t" + message +
           "\r\n\r\n";
}

// The threshold is fixed at 2000 because that value holds for the section above, for the appended
// template and for a section that leaves the threshold out.
std::string Result(const char* seconds, const char* limiter = "10000", const char* points = "4")
{
    return std::string(seconds) + " seconds over limiter for logger id 1234: with limiter " + limiter +
           ", pts_number " + points + " and threshold 2000";
}
} // namespace

// In the first case samples 2, 3 and 4 are above 10000 but do not count yet. Samples 5 and 6 add
// 0.1 s each, and the row holds the total of 0.2 after the engine drops back.
TEST(PlmLimiter, CountsTheSamplesAboveTheLimiterOnceArmed)
{
    struct Case
    {
        const char* what;
        std::vector<uint16_t> engine;
        std::vector<float> row;
        const char* seconds;
    } cases[] = {
        // Armed by a rise of 600; the fourth sample above the limiter is the first counted.
        {"a rise onto the limiter",
         {9000, 9500, 10100, 10200, 10300, 10400, 10500, 9000, 9000, 9000},
         {0, 0, 0, 0, 0, 0.1f, 0.2f, 0.2f, 0.2f, 0.2f},
         "0.2"},
        // A jump of 12000 does not arm; after the drop to 9500 a rise of 1000 does.
        {"a jump from far below",
         {0, 0, 12000, 12000, 12000, 12000, 12000, 9500, 10500, 10600, 10700, 10800},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.1f},
         "0.1"},
        // Equal to the limiter is not above it: the stretch starts again.
        {"a dip to the limiter",
         {9900, 10100, 10200, 10300, 10000, 10100, 10200, 10300, 10400},
         {0, 0, 0, 0, 0, 0, 0, 0, 0.1f},
         "0.1"},
        // A rise of exactly the threshold does not arm.
        {"a rise of the threshold", {8001, 10001, 10100, 10200, 10300, 10400}, {0, 0, 0, 0, 0, 0}, "0"},
    };
    for (const Case& c : cases)
    {
        SideFileReader r;
        r.app.Write("VOR-limiter.txt", kSection);
        // The single lap spans the whole row at 100 ms for a sample, so ten samples need a lap of
        // 1000 ms and no engine value falls outside the run.
        const uint32_t ms = static_cast<uint32_t>(c.engine.size() * 100);
        ASSERT_EQ(r.Read(DragSession({RawRow("Engine", c.engine)}, {{ms, 1}})), 1) << c.what;
        const int row = r.Row("VOR_Limiter");
        // Engine is row 0, so the added row must follow it as row 1, with one value for each
        // engine sample.
        ASSERT_EQ(row, 1) << c.what;
        const std::vector<float> values = Floats(*r.plm, row);
        ASSERT_EQ(values.size(), c.row.size()) << c.what;
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.row[i], 1e-6) << c.what << " sample " << i;
        EXPECT_EQ(r.app.Read("VOR-output.txt"), Note(r, 1, Result(c.seconds))) << c.what;
        // The file already has a section for this logger, so the read must not append another or
        // rewrite it.
        EXPECT_EQ(r.app.Read("VOR-limiter.txt"), kSection) << c.what;
    }
}

// With 2 points the row is still added but stays at zero, and the note asks for a correct section.
// With 3 the samples 10300, 10400 and 10500 count, which makes 0.3 s.
TEST(PlmLimiter, PointsBelowThreeAreNotedAndNothingIsComputed)
{
    const std::vector<uint16_t> engine = {9000, 10100, 10200, 10300, 10400, 10500};
    for (int points : {2, 3})
    {
        SideFileReader r;
        // No threshold is written here, yet the note for 3 points names 2000, the value used when
        // the line is absent. The rise of 1100 from 9000 is under it and arms the count.
        r.app.Write("VOR-limiter.txt", "{\nid=1234\nlimiter=10000\npts_number=" + std::to_string(points) + "\n}\n");
        ASSERT_EQ(r.Read(DragSession({RawRow("Engine", engine)}, {{600, 1}})), 1);
        const std::vector<float> values = Floats(*r.plm, r.Row("VOR_Limiter"));
        if (points == 2)
        {
            EXPECT_EQ(values, std::vector<float>(6, 0.0f));
            EXPECT_EQ(r.app.Read("VOR-output.txt"),
                      Note(r, 1,
                           "Bad 'pts_number' value (2) for logger id 1234, please edit file VOR-limiter.txt and add a "
                           "section with correct values \r\n{\r\npts_number=4\r\n}\r\n"));
        }
        else
        {
            EXPECT_NEAR(values.back(), 0.3f, 1e-6);
            EXPECT_EQ(r.app.Read("VOR-output.txt"), Note(r, 1, Result("0.3", "10000", "3")));
        }
    }
}

// The first open finds a section for id 99 alone, appends the template for 1234 and computes with
// it in the same read. The second open finds that section and must not append it again.
TEST(PlmLimiter, AMissingSectionIsAppendedOnceAndUsedAtOnce)
{
    // Two runs of 13100 rpm reached from 12000: 0.2 s each over the template's 13000.
    const std::vector<uint16_t> engine = {12000, 13100, 13100, 13100, 13100, 13100,
                                          12000, 13100, 13100, 13100, 13100, 13100};
    const PlmBytes session = DragSession({RawRow("Engine", engine)}, {{600, 1}, {600, 2}});
    SideFileReader r;
    const std::string other = "{\nid=99\nlimiter=1\n}\n";
    r.app.Write("VOR-limiter.txt", other);
    const std::string appended = other + "\r\n{\r\nid=1234\r\ncomment=Commento personalizzabile\r\nlimiter=13000\r\n"
                                         "pts_number=4\r\nthreshold=2000\r\n}\r\n\r\n";
    // In both runs the fourth and fifth samples at 13100 count. The total starts from zero again
    // in run 2, so its note says 0.2 and not 0.4.
    const std::string notes = Note(r, 1, Result("0.2", "13000")) + Note(r, 2, Result("0.2", "13000"));
    std::vector<float> first;
    for (int open = 1; open <= 2; ++open)
    {
        ASSERT_EQ(r.Read(session), 1);
        ASSERT_EQ(r.plm->RunSet()->Count(), 2u);
        const std::vector<float> values = Floats(*r.plm, r.Row("VOR_Limiter"));
        ASSERT_EQ(values.size(), 12u);
        EXPECT_NEAR(values[5], 0.2f, 1e-6) << open;
        EXPECT_NEAR(values[11], 0.2f, 1e-6) << open;
        if (open == 1)
            first = values;
        EXPECT_EQ(values, first) << "every open agrees";
        EXPECT_EQ(r.app.Read("VOR-limiter.txt"), appended) << open;
        // Notes pile up over the opens, unlike the template section: the pair is there once after
        // the first open and twice after the second.
        std::string expected;
        for (int i = 0; i < open; ++i)
            expected += notes;
        EXPECT_EQ(r.app.Read("VOR-output.txt"), expected) << open;
    }
}

TEST(PlmLimiter, WithoutAnEngineRowNothingIsAddedAndAStoredRowFails)
{
    SideFileReader r;
    r.app.Write("VOR-limiter.txt", kSection);
    ASSERT_EQ(r.Read(DragSession({RawRow("RPM", {10100, 10200})}, {{200, 1}})), 1);
    EXPECT_EQ(r.Row("VOR_Limiter"), -1);
    EXPECT_EQ(r.app.Read("VOR-output.txt"), "");

    PlmRowSpec stored = RawRow("VOR_Limiter", {});
    stored.calculated = true;
    stored.calcKind = 12;
    ASSERT_EQ(r.Read(DragSession({RawRow("RPM", {10100, 10200}), stored}, {{200, 1}})), 1);
    const int row = r.Row("VOR_Limiter");
    ASSERT_EQ(row, 1);
    EXPECT_FALSE(r.plm->RunSet()->ComputeLimiterTime(row));
    // Two equal notes: the read tries the stored row and leaves the first, and the direct call to
    // ComputeLimiterTime leaves the second.
    EXPECT_EQ(r.app.Read("VOR-output.txt"),
              Note(r, 1, "Can't find any 'Engine' channel") + Note(r, 1, "Can't find any 'Engine' channel"));
}

TEST(PlmLimiter, AnUnwritableFolderSkipsTheNotes)
{
    SideFileReader r;
    // "VOR-output.txt" is a folder: no note can be written, and the open and the row do not mind.
    std::filesystem::create_directory(r.app.path() / "VOR-output.txt");
    // An empty file leads to the template values, limiter 13000 and four points. Of the four
    // samples at 13100 just the last one counts, which gives 0.1 s.
    r.app.Write("VOR-limiter.txt", "");
    ASSERT_EQ(r.Read(DragSession({RawRow("Engine", {12000, 13100, 13100, 13100, 13100})}, {{500, 1}})), 1);
    const std::vector<float> values = Floats(*r.plm, r.Row("VOR_Limiter"));
    ASSERT_EQ(values.size(), 5u);
    EXPECT_NEAR(values[4], 0.1f, 1e-6);
}

TEST(PlmLimiter, WithoutAnApplicationFolderTheCurrentFolderIsLeftAlone)
{
    // Side files in the current folder of a file object that has no application folder: none is
    // read and nothing is written there, not even for a limiter row the session holds.
    SideFileReader r;
    // This section is for another id, so using the file for logger 1234 would append a template.
    // The unchanged text at the end shows that this did not happen.
    const std::string limiter = "{\nid=99\nlimiter=1\n}\n";
    r.app.Write("VOR-limiter.txt", limiter);
    r.app.Write("Exporter.txt", "ch=Engine\n");
    r.app.Write("FIA.txt", "RPM=Engine\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(r.app.path());
    PlmRowSpec stored = RawRow("VOR_Limiter", {});
    stored.calculated = true;
    stored.calcKind = 12;
    const PlmBytes session = DragSession({RawRow("Engine", {12000, 13100, 13100, 13100, 13100}), stored}, {{500, 1}});
    CPLM plm(L"", L"", nullptr, &r.sensori, nullptr, -1);
    auto source = BorrowSessionBytes(session.data(), session.size());
    const int read = plm.ReadPlmBytes(*source, r.SessionPath(), 1, 0, 1, r.code);
    // The current folder belongs to the whole process and is put back before the first assertion.
    // A failing ASSERT_EQ leaves the test at once and would otherwise keep later tests in the
    // temporary folder.
    std::filesystem::current_path(before);
    ASSERT_EQ(read, 1);
    EXPECT_EQ(plm.RowCount(), 2);
    EXPECT_FALSE(plm.RunSet()->ComputeLimiterTime(1));
    EXPECT_EQ(r.app.Read("VOR-limiter.txt"), limiter);
    EXPECT_FALSE(std::filesystem::exists(r.app.path() / "VOR-output.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(r.sessions.path()));
}
