/*
 * Builds session files in memory from BaseSession, reads them through a Reader and its CPLM, and
 * compares the return value, the result code and what the object holds afterwards. Intact sessions
 * are written by WritePlm, while defective ones come from Broken, which can alter the description,
 * the laid-out image or the final bytes. A successful read returns non-zero with code 0; a failed
 * one returns 0 and its code tells which check stopped it. Tests that depend on the file system
 * write into a temporary folder and open by path instead. No state is shared between tests, and
 * where one object reads twice, the test is about what the second read replaces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/tests/sensors-test-support.h"
#include "tests/support/temp-dir.h"

using namespace plmtest;
namespace fs = std::filesystem;

namespace
{
// The parameter is the format version, so one body covers the flat, slotted and chunked layouts
// and differs only where the oldest versions do.
class PlmRoundTrip : public ::testing::TestWithParam<uint16_t>
{
};

TEST_P(PlmRoundTrip, RowsLapsTextsAndVersionTextsAsWritten)
{
    const uint16_t version = GetParam();
    const PlmSessionSpec shape = BaseSession(version);
    Reader r;
    // Asserted rather than expected, because the checks below dereference records that exist only
    // after a successful load.
    ASSERT_NE(r.Read(testsupport::WritePlm(shape), 1), 0) << "code " << r.code;
    CPLM& plm = r.plm;
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(plm.DataLoaded());
    // The oldest versions are converted while they are read and then report themselves as 451: a
    // file written as 100 comes back with version 451, while one written as 600 stays 600.
    EXPECT_EQ(plm.Version(), IsOldest(version) ? 451 : version);
    ASSERT_EQ(plm.RowCount(), 2);
    EXPECT_EQ(plm.RowName(0), "RPM");
    EXPECT_EQ(plm.RowName(1), "Speed");
    EXPECT_EQ(plm.ChannelHeader(0)->periodMs, 100);
    EXPECT_EQ(plm.ChannelHeader(1)->rateHz, 20);
    if (IsOldest(version))
    {
        // Physical values came back as raw samples through the sensor conversion's inverse.
        for (int row = 0; row < 2; ++row)
        {
            // The expected raw samples are computed here with the reader's own sensor object, so
            // the comparison holds for whatever conversion the row's sensor uses. The values are
            // copied because the description is const.
            std::vector<float> values = shape.rows[row].values;
            std::vector<int16_t> raw(values.size());
            int16_t id = shape.rows[row].sensorId, kind = 0;
            float params[5] = {};
            r.sensori.PhysicalToRaw(id, kind, values.data(), raw.data(), params, static_cast<uint32_t>(raw.size()));
            // The sizes must agree before std::equal runs, since it takes its length from the
            // expected samples alone and would run past the end of a shorter row.
            ASSERT_EQ(plm.RowSampleCount(row), raw.size()) << row;
            EXPECT_TRUE(std::equal(raw.begin(), raw.end(), reinterpret_cast<const int16_t*>(plm.RowRaw(row)))) << row;
        }
    }
    else
    {
        EXPECT_EQ(Floats(plm, 0), (std::vector<float>{100, 200, 300, 400}));
        EXPECT_EQ(Floats(plm, 1), (std::vector<float>{10, 20, 30, 40, 50, 60, 70, 80}));
    }
    // Guards the LapRecord(1) reads below, which need a second lap.
    ASSERT_EQ(plm.LapCount(), 2);
    // The second lap starts at 300 and lasts 100, so the session ends at 400, the duration
    // expected below. The rows agree: four samples 100 ms apart and eight at 20 Hz both cover 400
    // ms.
    EXPECT_EQ(plm::Get<uint32_t>(plm.LapRecord(1), plm::lap::kStart), 300u);
    EXPECT_EQ(plm::Get<uint32_t>(plm.LapRecord(1), plm::lap::kTrueTime), 100u);
    EXPECT_EQ(plm::Get<int16_t>(plm.LapRecord(1), plm::lap::kNumber), 2);
    EXPECT_EQ(plm.RunSheetCount(), 1);
    EXPECT_EQ(plm.VehicleName(), "Car");
    EXPECT_EQ(plm.TrackName(), "Track");
    EXPECT_EQ(plm.RacerName(), "Racer");
    EXPECT_EQ(plm.NoteText(), "A note");
    EXPECT_EQ(plm.ChampionshipName(), shape.championship);
    EXPECT_EQ(plm.DateTimeText(), shape.dateTime);
    EXPECT_EQ(plm.PackedVersionText(), L"2.15.05G");
    EXPECT_EQ(plm.LoggerVersionText(), L"12.34.56");
    EXPECT_EQ(plm.Duration(), 400u);
    // The best lap is the shorter one.
    EXPECT_EQ(plm::Get<uint16_t>(plm.Header(), plm::hdr::kBestLapNumber), 2);
    EXPECT_EQ(plm::Get<uint32_t>(plm.Header(), plm::hdr::kBestLapTime), 100u);
}

// Version 500 is left out because a default read of it ends with code 1; the next test covers it.
INSTANTIATE_TEST_SUITE_P(EveryVersion, PlmRoundTrip, ::testing::Values(100, 200, 320, 400, 450, 451, 550, 600, 700));

// The failed read must still have got through the tables, which shows in the trailing length of 64
// being known. The same bytes succeed when only the tables are asked for.
TEST(PlmReader, Version500StopsAfterItsTablesUntilItsSamplesAreRead)
{
    PlmSessionSpec shape = BaseSession(500);
    shape.trailing = PlmBytes(64, 7);
    Reader r;
    EXPECT_EQ(r.Read(testsupport::WritePlm(shape)), 0);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.plm.TrailingLength(), 64u);
    // The tables alone read.
    Reader tables;
    EXPECT_EQ(tables.Read(testsupport::WritePlm(shape), 0, 0), 1);
}

// A sound session broken in three places: its description, its images after layout, its bytes.
struct Breakage
{
    // Runs before layout, so the counts and positions laid out follow from the change, as when
    // clearing the laps gives a file that consistently has none.
    std::function<void(PlmSessionSpec&)> shape;
    // Runs after layout and before serialization, so a header field can contradict the data it
    // describes. Chunk sums still match the edited content unless sumOverrides replaces them: a
    // zero float area at 600 reaches code 10, not 3.
    std::function<void(PlmImage&)> image;
    // Runs on the finished bytes. Nothing is recomputed afterwards, so a changed byte inside a
    // chunk leaves that chunk's sum stale.
    std::function<void(PlmBytes&)> file;
};

// Applies the three changes in the order in which the file is made. The layout, if asked for,
// describes the bytes before the last change, so its positions hold only while that change keeps
// the size.
PlmBytes Broken(uint16_t version, const Breakage& b, testsupport::PlmLayout* layout = nullptr)
{
    PlmSessionSpec shape = BaseSession(version);
    // An unset hook is skipped, since calling an empty std::function throws; this lets a case fill
    // in only the stage it needs.
    if (b.shape)
        b.shape(shape);
    PlmImage image = testsupport::LayoutPlm(shape);
    if (b.image)
        b.image(image);
    PlmBytes bytes = testsupport::SerializePlm(image, layout);
    if (b.file)
        b.file(bytes);
    return bytes;
}

// Offsets count from the start of the header. The cases below use 0 for the magic, 2 for the
// version, 84 for the stored length, 98 for the lap count and 121 for the raw block size.
void Put16(PlmImage& i, size_t at, uint16_t v) { testsupport::PlmPut16(i.header, at, v); }
void Put32(PlmImage& i, size_t at, uint32_t v) { testsupport::PlmPut32(i.header, at, v); }

// The code and its text that an open of each broken file reports.
TEST(PlmReader, ResultCodesInCheckOrder)
{
    struct Case
    {
        const char* what;
        uint16_t version;
        Breakage breakage;
        // The expected result code, also used as the index into kPlmMessageTable; 0 means that the
        // read succeeds despite the change.
        int code;
    };
    auto addByte = [](PlmBytes& f) { f.push_back(0); };
    // Cases with two defects pin down which check comes first: version 452 with a bad magic gives
    // 2, a bad magic with an extra byte gives 4, and a file without laps or rows gives 7.
    // Reordering the reader's checks changes these codes. Cases expecting 0 record checks that a
    // version does not have, such as the length check at 600 and 700.
    const Case cases[] = {
        {"unknown version before a bad magic", 451, {{}, [](PlmImage& i) { Put16(i, 0, 1), Put16(i, 2, 452); }, {}}, 2},
        {"empty file", 451, {{}, {}, [](PlmBytes& f) { f.clear(); }}, 2},
        {"bad magic", 451, {{}, [](PlmImage& i) { Put16(i, 0, 1); }, {}}, 4},
        {"bad magic before a wrong length", 451, {{}, [](PlmImage& i) { Put16(i, 0, 1); }, addByte}, 4},
        {"bad magic, chunked", 600, {{}, [](PlmImage& i) { Put16(i, 0, 1); }, {}}, 4},
        {"chunked, bad magic in the first bytes only", 700, {{}, {}, [](PlmBytes& f) { f[0] ^= 1; }}, 4},
        {"chunked, a second header of the oldest version", 600, {{}, [](PlmImage& i) { Put16(i, 2, 100); }, {}}, 3},
        {"chunked, a second header of an unknown version", 700, {{}, [](PlmImage& i) { Put16(i, 2, 999); }, {}}, 3},
        {"chunked, a second header's version and its wrong sum",
         600,
         {{}, [](PlmImage& i) { Put16(i, 2, 451), i.sumOverrides[0] = 1; }, {}},
         3},
        {"one byte past the stored length", 451, {{}, {}, addByte}, 5},
        {"stored length one byte short",
         451,
         {{}, [](PlmImage& i) { Put32(i, 84, testsupport::PlmGet32(i.header, 84) - 1); }, {}},
         5},
        {"oldest, one byte past", 200, {{}, {}, addByte}, 5},
        {"550, one byte past", 550, {{}, {}, addByte}, 5},
        {"600 is not length-checked", 600, {{}, {}, addByte}, 0},
        {"700 is not length-checked", 700, {{}, [](PlmImage& i) { Put32(i, 84, 1); }, {}}, 0},
        {"shorter than its header", 451, {{}, {}, [](PlmBytes& f) { f.resize(100); }}, 5},
        {"chunked, shorter than its header blocks", 600, {{}, {}, [](PlmBytes& f) { f.resize(2000); }}, 5},
        {"no laps", 451, {[](PlmSessionSpec& s) { s.laps.clear(); }, {}, {}}, 7},
        {"no laps before no rows", 451, {[](PlmSessionSpec& s) { s.laps.clear(), s.rows.clear(); }, {}, {}}, 7},
        {"no rows", 451, {[](PlmSessionSpec& s) { s.rows.clear(); }, {}, {}}, 8},
        {"no runs though rows and laps", 600, {[](PlmSessionSpec& s) { s.runSheets.clear(); }, {}, {}}, 9},
        {"600 with runs but no rows", 600, {[](PlmSessionSpec& s) { s.rows.clear(); }, {}, {}}, 0},
        {"zero raw block size", 451, {{}, [](PlmImage& i) { Put32(i, 121, 0); }, {}}, 10},
        {"zero float area size", 600, {{}, [](PlmImage& i) { Put32(i, 92, 0); }, {}}, 10},
        {"oldest: zero float data", 100, {{}, [](PlmImage& i) { Put32(i, 92, 0); }, {}}, 10},
        {"oldest: no raw size check", 320, {{}, [](PlmImage& i) { Put32(i, 121, 0); }, {}}, 0},
    };
    for (const Case& c : cases)
    {
        Reader r;
        const int result = r.Read(Broken(c.version, c.breakage));
        EXPECT_EQ(r.code, c.code) << c.what;
        // The return value and the code must agree: non-zero exactly when the code is 0.
        EXPECT_EQ(result != 0, c.code == 0) << c.what;
        EXPECT_EQ(CPLM::Message(r.code).text, kPlmMessageTable[c.code].text) << c.what;
    }
}

TEST(PlmReader, AWrongSumInEachKindOfChunk)
{
    // Chunk ordinals: 0 header, 1 names, 2 identity, 3-4 rows, 5-6 laps, 7 run sheet, 8 record.
    for (size_t chunk = 0; chunk <= 8; ++chunk)
        for (uint16_t version : {600, 700})
        {
            Reader r;
            // The one 64-byte record is added so that chunk 8 exists; without it the last round
            // would override the sum of a chunk that is not in the file.
            const PlmBytes bytes = Broken(version, {[](PlmSessionSpec& s) { s.record64Count = 1; },
                                                    [&](PlmImage& i) { i.sumOverrides[chunk] = 12345; },
                                                    {}});
            EXPECT_EQ(r.Read(bytes), 0) << chunk;
            EXPECT_EQ(r.code, 3) << "chunk " << chunk << " version " << version;
        }
}

TEST(PlmReader, AByteChangedInALapExtensionIsFoundAfterAllLaps)
{
    testsupport::PlmLayout layout;
    Reader r;
    PlmBytes bytes = Broken(600, {}, &layout);
    // Chunk 6 is the second lap, and the byte lies 32 + 134 + 5 = 171 bytes past its start. XOR
    // with 1 always changes the byte, whatever it held, while the stored sum stays as it was.
    bytes[layout.chunkStarts[6] + 32 + 134 + 5] ^= 1; // second lap's extension
    EXPECT_EQ(r.Read(bytes), 0);
    EXPECT_EQ(r.code, 3);
}

// Files whose counts, offsets or sizes promise more than they hold.
TEST(PlmReader, InconsistentFilesFailWithWrongLength)
{
    struct Case
    {
        const char* what;
        uint16_t version;
        Breakage breakage;
    };
    // Writes the real size into the stored length, so that a shortened file passes the length
    // check and has to be caught by the check on its contents. Both checks give code 5, so without
    // this the case would pass for the wrong reason.
    auto fixLength = [](PlmBytes& f) { testsupport::PlmPut32(f, 84, static_cast<uint32_t>(f.size())); };
    auto cutAndFix = [fixLength](size_t n) {
        // Captures by value because the returned lambda is called after cutAndFix has returned.
        return [fixLength, n](PlmBytes& f) {
            f.resize(f.size() - n);
            fixLength(f);
        };
    };
    // The chunked cases need no length update, as 600 has no length check. At 550, 40000 two-byte
    // samples need 80000 bytes, more than a slot of 65536. The extreme counts guard the
    // arithmetic: 0xFFFFFFFF taken as a signed number is -1 and would slip under an upper bound.
    const Case cases[] = {
        {"451: huge row count", 451, {{}, [](PlmImage& i) { Put16(i, 96, 30000), Put16(i, 100, 30000); }, {}}},
        {"451: huge lap count", 451, {{}, [](PlmImage& i) { Put16(i, 98, 32767); }, {}}},
        {"451: truncated raw block", 451, {{}, {}, cutAndFix(2)}},
        {"451: a sample count past the raw block",
         451,
         {[](PlmSessionSpec& s) { s.rows[1].sampleCount = 0x7FFFFFFF; }, {}, {}}},
        {"500: huge row count", 500, {{}, [](PlmImage& i) { Put16(i, 96, 32767); }, {}}},
        {"550: row 0 overflows its slot", 550, {[](PlmSessionSpec& s) { s.rows[0].sampleCount = 40000; }, {}, {}}},
        {"550: row 1 cut short", 550, {{}, {}, [fixLength](PlmBytes& f) { f.resize(2 * 65536 + 10), fixLength(f); }}},
        {"600: huge run-sheet count", 600, {{}, [](PlmImage& i) { testsupport::PlmPut16(i.session, 18, 65535); }, {}}},
        {"600: huge 64-byte record count",
         600,
         {{}, [](PlmImage& i) { testsupport::PlmPut16(i.session, 22, 65535); }, {}}},
        {"600: truncated lap chunk", 600, {{}, {}, [](PlmBytes& f) { f.resize(2272 + 2 * 1056 + 100); }}},
        {"600: truncated raw block", 600, {{}, {}, [](PlmBytes& f) { f.resize(f.size() - 1); }}},
        {"600: huge sample count", 600, {[](PlmSessionSpec& s) { s.rows[0].sampleCount = 0xFFFFFFFF; }, {}, {}}},
        {"100: float data announced past the end", 100, {{}, [](PlmImage& i) { Put32(i, 92, 0x7FFFFFF0); }, {}}},
        {"100: rows need more floats than announced", 100, {{}, [](PlmImage& i) { Put32(i, 88, 0xFFFFFFFF); }, {}}},
    };
    for (const Case& c : cases)
    {
        Reader r;
        EXPECT_EQ(r.Read(Broken(c.version, c.breakage)), 0) << c.what;
        EXPECT_EQ(r.code, 5) << c.what;
        // A failed read must not leave a partly filled table behind for callers to find.
        EXPECT_EQ(r.plm.ChannelRecord(0), nullptr) << c.what;
    }
}

// Version 700 has no length check, so the 1000 extra bytes are no error; the last sample still
// being 80 shows that they did not shift or replace the raw block.
TEST(PlmReader, BytesPastTheRawBlockOfAChunkedFileAreIgnored)
{
    Reader r;
    PlmBytes bytes = Broken(700, {{}, {}, [](PlmBytes& f) { f.insert(f.end(), 1000, 0xEE); }});
    ASSERT_EQ(r.Read(bytes, 1), 1) << r.code;
    EXPECT_EQ(Floats(r.plm, 1).back(), 80.0f);
}

TEST(PlmReader, Version550WithASingleRowReadsOnlyItsSlot)
{
    PlmSessionSpec shape = BaseSession(550);
    shape.rows.resize(1);
    const PlmBytes bytes = testsupport::WritePlm(shape); // ends after row 0's samples
    // Makes sure that the file really ends inside row 0's slot. If the writer padded the slot, the
    // test would no longer show that a last slot may be cut off after its samples.
    ASSERT_LT(bytes.size(), 65536u * 2);
    Reader r;
    ASSERT_EQ(r.Read(bytes, 1), 1) << r.code;
    EXPECT_EQ(Floats(r.plm, 0), (std::vector<float>{100, 200, 300, 400}));
    EXPECT_EQ(r.plm.TrailingLength(), 0u);
}

TEST(PlmReader, Version550KeepsTheLengthOfItsTrailingArea)
{
    PlmSessionSpec shape = BaseSession(550);
    shape.trailing = PlmBytes(10, 1);
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape), 1), 1) << r.code;
    EXPECT_EQ(r.plm.TrailingLength(), 10u);
}

// Texts such as the racer and the packed version are available after a header-only read, while
// channel records stay null until the data is loaded.
TEST(PlmReader, ReadDataZeroStopsAfterTheHeaderChecks)
{
    Reader r;
    EXPECT_EQ(r.Read(testsupport::WritePlm(BaseSession(451)), 0, 0), 1);
    EXPECT_TRUE(r.plm.HeaderRead());
    EXPECT_FALSE(r.plm.DataLoaded());
    EXPECT_EQ(r.plm.ChannelRecord(0), nullptr);
    EXPECT_EQ(r.plm.RacerName(), "Racer");
    EXPECT_EQ(r.plm.PackedVersionText(), L"2.15.05G");
}

// RowCount is 2 here although no table exists, so a loop or range check that relies on the count
// alone would go on to use null records. Each operation has to test for the tables themselves.
TEST(PlmReader, RowAndLapOperationsAfterAHeaderOnlyReadTouchNoTable)
{
    PlmSessionSpec shape = BaseSession(600);
    // Row 1 rather than 0, so that a reference row reset to 0 would show in the check below.
    shape.referenceRow = 1;
    shape.rows[0].sensorId = shape.rows[1].sensorId = 78;
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(shape), 0, 0), 1);
    CPLM& plm = r.plm;
    ASSERT_EQ(plm.RowCount(), 2); // counted by the header, without tables
    ASSERT_EQ(plm.ChannelRecord(0), nullptr);
    EXPECT_EQ(plm.SampleCountAtRate(1000), 0);
    EXPECT_EQ(plm.GetLongestChannelDuration(), 0u);
    EXPECT_FALSE(plm.LoadPhysicalChannel(0, 0));
    EXPECT_FALSE(plm.LoadChannel(0, 0));
    EXPECT_EQ(plm.DeleteRow(0), -1);
    // These two return nothing to check; the test is that they come back without touching a table
    // and leave the counts below unchanged.
    plm.SwapPairedSensorIds();
    plm.FixLapTable();
    EXPECT_FALSE(plm.ChooseReferenceSpeedRow(0));
    EXPECT_EQ(plm.ReferenceRow(), 1);
    EXPECT_EQ(plm.RowCount(), 2);
    EXPECT_EQ(plm.LapCount(), 2);
}

// The folder keeps its closing separator, while the folder name is the last part without it. Both
// are empty for a bare file name, and directly under the root the folder is "/" and its name is
// empty.
TEST(PlmReader, PathTextsSplitAtBothSeparators)
{
    const struct
    {
        const wchar_t* path;
        const wchar_t *name, *folder, *folderName;
    } cases[] = {
        {L"C:\\data\\day1/s.plm", L"s.plm", L"C:\\data\\day1/", L"day1"},
        {L"/a/b\\s.plm", L"s.plm", L"/a/b\\", L"b"},
        {L"s.plm", L"s.plm", L"", L""},
        {L"/s.plm", L"s.plm", L"/", L""},
    };
    const PlmBytes bytes = testsupport::WritePlm(BaseSession(451));
    for (const auto& c : cases)
    {
        Reader r;
        ASSERT_EQ(r.Read(bytes, 0, 0, c.path), 1);
        EXPECT_EQ(r.plm.FileName(), c.name) << c.path;
        EXPECT_EQ(r.plm.Folder(), c.folder) << c.path;
        EXPECT_EQ(r.plm.FolderName(), c.folderName) << c.path;
    }
}

TEST(PlmReader, AnOpenLeavesTheSessionFolderAsItWas)
{
    testsupport::TempDir dir;
    const PlmBytes bytes = testsupport::WritePlm(BaseSession(600));
    const fs::path file = dir.Write("session.plm", std::string(bytes.begin(), bytes.end()));
    std::set<std::string> before;
    for (const auto& e : fs::directory_iterator(dir.path()))
        before.insert(e.path().filename().string());
    // The second round would meet anything that the first one left behind. Each Reader is
    // destroyed at the end of its round, so the listing below also covers what its destructor
    // does.
    for (int read = 0; read < 2; ++read)
    {
        Reader r;
        ASSERT_EQ(r.plm.ReadPlmFile(file.wstring(), 1, 1, 0, r.code), 1) << r.code;
    }
    std::set<std::string> after;
    for (const auto& e : fs::directory_iterator(dir.path()))
        after.insert(e.path().filename().string());
    EXPECT_EQ(after, before);
    EXPECT_EQ(dir.Read("session.plm"), std::string(bytes.begin(), bytes.end()));
}

TEST(PlmReader, EveryReadTakesTheUsersSpeedFactor)
{
    // Declared before the file object, which keeps a pointer to its sensori and so must be
    // destroyed first.
    plmtest::Sensors sensors;
    CPLM plm{L"/nowhere/app", L"/nowhere/work", nullptr, &sensors.sensori, nullptr, -1};
    const PlmBytes bytes = testsupport::WritePlm(BaseSession(451));
    // The same object reads under both settings, so a factor taken once at construction would fail
    // in one round. The check against 1.0 rules out a match between two factors that were never
    // set.
    for (int imperial : {1, 0})
    {
        sensors.Systems(0, imperial, 0, 0);
        auto source = BorrowSessionBytes(bytes.data(), bytes.size());
        int code = -1;
        ASSERT_EQ(plm.ReadPlmBytes(*source, L"/s/t.plm", 0, 0, 0, code), 1) << code;
        EXPECT_EQ(plm.SpeedFactor(), *sensors.units.GetSpeedInverseFactorPtr()) << imperial;
        EXPECT_NE(plm.SpeedFactor(), 1.0f) << imperial;
    }
}

// The second read goes through the same object, so the measure set of the first is there to be
// dropped.
TEST(PlmReader, AFailedReadLeavesNoMeasureObjectsOfThePreviousOne)
{
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(BaseSession(600))), 1) << r.code;
    ASSERT_NE(r.plm.MeasureSet(), nullptr);
    PlmBytes broken = testsupport::WritePlm(BaseSession(600));
    // One missing byte gets past the start of the read, because 600 has no length check, and fails
    // only at the raw block.
    broken.resize(broken.size() - 1);
    EXPECT_EQ(r.Read(broken), 0);
    EXPECT_EQ(r.code, 5);
    // Its objects pointed into the tables that the failed read freed.
    EXPECT_EQ(r.plm.MeasureSet(), nullptr);
}

TEST(PlmReader, AFileThatCannotBeReadCannotBeOpened)
{
    testsupport::TempDir dir;
    const PlmBytes bytes = testsupport::WritePlm(BaseSession(451));
    const fs::path file = dir.Write("locked.plm", std::string(bytes.begin(), bytes.end()));
    fs::permissions(file, fs::perms::none);
    // Some users, such as root, can open a file whatever its permissions, and the failure under
    // test cannot be produced for them.
    if (std::ifstream(file).is_open())
        GTEST_SKIP() << "permissions do not lock this user out";
    Reader r;
    EXPECT_EQ(r.plm.ReadPlmFile(file.wstring(), 1, 1, 0, r.code), 0);
    EXPECT_EQ(r.code, 1);
}

TEST(PlmReader, PathsThatAreNoRegularFileCannotBeOpened)
{
    testsupport::TempDir dir;
    // Covers a path where nothing exists and one that exists but is a folder; both must give code
    // 1, the same as a file that may not be read.
    for (const std::wstring& path : {dir.wstr() + L"missing.plm", dir.wstr()})
    {
        Reader r;
        EXPECT_EQ(r.plm.ReadPlmFile(path, 1, 0, 0, r.code), 0);
        EXPECT_EQ(r.code, 1);
    }
}
} // namespace
