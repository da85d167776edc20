/*
 * These tests drive one lap record through thinning, saving, loading and moving. Saving thins the
 * samples, gives the lap a new guid and writes an outer atom whose payload is two inner atoms, a
 * text header and a block of 12-byte samples; loading reverses this. The tests check both
 * directions separately, by decoding written files atom by atom and by building files by hand that
 * the writer would not produce. The failure tests check that a failed load leaves an empty record
 * and a failed save leaves the previous file untouched.
 */
#include "kel-lib-tkk/src/tkk/dati-pred-ref-lap/pred-ref-lap.h"

#include "kel-lib-tkk/src/tkk/tests/tkk-fixtures.h"
#include "tests/support/log-capture.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tkkfix;

namespace
{
// About 20 m and 3 m of latitude in 1e-7 degree.
constexpr int32_t k20m = 1800, k3m = 270;

// Builds samples heading north from 45 N 9 E, one per given time, with `step` in 1e-7 degree
// between neighbours.
std::vector<SPredRfLapSample> Line(const std::vector<uint32_t>& times, int32_t step)
{
    std::vector<SPredRfLapSample> out;
    for (size_t i = 0; i < times.size(); ++i)
        out.push_back({450000000 + static_cast<int32_t>(i) * step, 90000000, times[i]});
    return out;
}

std::vector<uint32_t> Every(uint32_t step, size_t n)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(static_cast<uint32_t>(i) * step);
    return out;
}

// Maps kept samples back to their positions in the input. Each match must lie after the previous
// one, so a reordered or invented sample finds no match and is left out; callers therefore also
// compare the sizes.
std::vector<size_t> KeptIndices(const std::vector<SPredRfLapSample>& given, const std::vector<SPredRfLapSample>& kept)
{
    std::vector<size_t> out;
    for (const SPredRfLapSample& k : kept)
        for (size_t i = 0; i < given.size(); ++i)
            if (given[i] == k && (out.empty() || i > out.back()))
            {
                out.push_back(i);
                break;
            }
    return out;
}

// Copies the records as they lie in memory, which works because a sample is three 4-byte values,
// 12 bytes without padding.
std::vector<uint8_t> SampleBytes(const std::vector<SPredRfLapSample>& samples)
{
    std::vector<uint8_t> out(samples.size() * 12);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

// The track name holds a non-ASCII dash so that the text conversion is exercised, and the comment
// is empty to cover an item without text. The ten samples are 1000 units and 20 m apart, which
// thinning cuts to six.
SPredRfLap FullLap()
{
    SPredRfLap lap;
    lap.date_time = Tm(2021, 11, 5, 9, 8, 7);
    lap.best_time = 5;
    lap.test_name = L"Test";
    lap.track_name = L"Autodromo – Monza";
    lap.tkk_name = L"165e5qne";
    lap.md5_orig = L"0123456789abcdef";
    lap.usr_comment = L"";
    lap.samples = Line(Every(1000, 10), k20m);
    return lap;
}
} // namespace

TEST(PredRefLap, ThinningKeepsSamplesFarEnoughInTimeAndDistance)
{
    // A sample is kept when it is far enough from the last kept one in both time and distance, and
    // the final sample is kept regardless. At 20 m steps, 1000 units are too few and 2000 enough,
    // giving 0, 2, 4, 6, 8 and then the last, 9. At 3 m steps, three steps (9 m) are too short and
    // four (12 m) suffice, giving 0, 4, 8, 12 and 13. In the last case thinning would leave only
    // the two ends, so the samples stay as they were.
    const struct
    {
        const char* what;
        std::vector<SPredRfLapSample> samples;
        std::vector<size_t> kept;
    } cases[] = {
        {"one sample", Line({0}, k20m), {0}},
        {"two samples", Line({0, 5000}, k20m), {0, 1}},
        {"three samples", Line({0, 5000, 10000}, k20m), {0, 1, 2}},
        {"1000 units and 20 m apart", Line(Every(1000, 10), k20m), {0, 2, 4, 6, 8, 9}},
        {"2000 units and 3 m apart", Line(Every(2000, 14), k3m), {0, 4, 8, 12, 13}},
        // A time below the last kept one is far ahead in unsigned arithmetic.
        {"clock going back", Line({5000, 100, 200, 2000, 3600, 5200, 6800}, k20m), {0, 1, 3, 4, 5, 6}},
        {"too few left to thin", Line(Every(100, 6), k20m), {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SPredRfLap lap;
        lap.samples = c.samples;
        lap.ThinSamples();
        // The indices show which samples survived; the size check below catches extra ones that
        // KeptIndices could not place.
        EXPECT_EQ(KeptIndices(c.samples, lap.samples), c.kept);
        EXPECT_EQ(lap.samples.size(), c.kept.size());
    }
}

TEST(PredRefLap, WrittenLapsReadBackThinnedUnderANewGuid)
{
    testsupport::TempDir dir;
    const std::wstring path = dir.wstr() + L"sub/deeper/lap.prl";
    SPredRfLap lap = FullLap();
    ASSERT_TRUE(lap.WriteToFile(path));
    ASSERT_EQ(lap.guid.size(), 8u);
    // Saving thins the caller's own object, not just the bytes written: ten samples become six.
    EXPECT_EQ(lap.samples.size(), 6u);

    const std::string file = dir.Read("sub/deeper/lap.prl");
    const auto outer = Decode(file);
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0].first, "TBFi");
    EXPECT_EQ(file[10], 1);
    // The outer payload is itself a run of atoms, so it is decoded a second time.
    const auto inner = Decode(std::string(outer[0].second.begin(), outer[0].second.end()));
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner[0].first, "TBHe");
    // The header's byte layout is pinned here: items in this order, each closed by a bar and a
    // line end, best_time padded to two digits, and the dash of the track name stored as three
    // UTF-8 bytes.
    EXPECT_EQ(std::string(inner[0].second.begin(), inner[0].second.end()),
              "guid=" + std::string(lap.guid.begin(), lap.guid.end()) +
                  "|\r\ndate=05/11/2021|\r\nhour=09:08:07|\r\nbest_time=05|\r\ntest_name=Test|\r\n"
                  "track_name=Autodromo \xE2\x80\x93 Monza|\r\ntkk_name=165e5qne|\r\nmd5_orig=0123456789abcdef|\r\n"
                  "usr_comment=|\r\n");
    EXPECT_EQ(inner[1].first, "TBSm");
    EXPECT_EQ(inner[1].second.size(), 6u * 12);

    SPredRfLap back;
    ASSERT_TRUE(back.ReadFromFile(path));
    EXPECT_EQ(back.guid, lap.guid);
    EXPECT_EQ(back.date_time.tm_mday, 5);
    // The file holds calendar values while std::tm counts months from 0 and years from 1900, so
    // 11/2021 reads back as 10 and 121.
    EXPECT_EQ(back.date_time.tm_mon, 10);
    EXPECT_EQ(back.date_time.tm_year, 121);
    EXPECT_EQ(back.date_time.tm_hour * 3600 + back.date_time.tm_min * 60 + back.date_time.tm_sec,
              9 * 3600 + 8 * 60 + 7);
    EXPECT_EQ(back.best_time, 5u);
    EXPECT_EQ(back.track_name, lap.track_name);
    EXPECT_EQ(back.md5_orig, lap.md5_orig);
    EXPECT_EQ(back.samples, lap.samples);

    // Every save is a new identity.
    const std::wstring first = lap.guid;
    ASSERT_TRUE(lap.WriteToFile(path));
    EXPECT_NE(lap.guid, first);

    // No samples: an empty block, read back as none.
    SPredRfLap none = FullLap();
    none.samples.clear();
    ASSERT_TRUE(none.WriteToFile(path));
    // The same object is read into again, so the six samples of the earlier load must be dropped.
    ASSERT_TRUE(back.ReadFromFile(path));
    EXPECT_TRUE(back.samples.empty());
    EXPECT_EQ(back.test_name, L"Test");
}

TEST(PredRefLap, ReaderTakesItemsInAnyOrderFromAnyOuterAtom)
{
    testsupport::TempDir dir;
    const std::vector<SPredRfLapSample> samples = Line({1, 2}, 10);
    // Expected values use std::tm counting, so 31/12/2030 is 31, 11, 130. Where no usable date is
    // given, the record keeps its initial 1 January 1990 (1, 0, 90), and the missing hour, guid
    // and best time stay 0 or empty.
    const struct
    {
        const char* what;
        std::string header;
        int day, month, year, hour;
        const wchar_t* guid;
        uint32_t best;
    } cases[] = {
        {"reordered with unknown items",
         "hour=23:59:58|\r\nextra=1|\r\nbest_time=1234|\r\ndate=31/12/2030|\r\nguid=abcdefgh|\r\n|\r\n", 31, 11, 130,
         23, L"abcdefgh", 1234},
        {"last of a repeated key", "guid=first000|\r\nguid=second00|\r\ndate=05/11/2021|\r\n", 5, 10, 121, 0,
         L"second00", 0},
        // Items too short for their positions, and a key without value, are passed over.
        {"cut short", "date=05/11|\r\nhour=1|\r\nguid|\r\nbest_time|\r\n", 1, 0, 90, 0, L"", 0},
        {"no line end at the end", "guid=tail0000", 1, 0, 90, 0, L"tail0000", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Atoms inner;
        // The samples go before the header, the reverse of the writer's order, and the outer atom
        // below has a name the writer doesn't use; neither may matter.
        inner.Add("TBSm", SampleBytes(samples), 1).Add("TBHe", Bytes(c.header), 1);
        const auto path = dir.Write("lap.prl", Atoms().Add("XXXX", inner.bytes, 1).str());
        SPredRfLap lap;
        ASSERT_TRUE(lap.ReadFromFile(path.wstring()));
        EXPECT_EQ(lap.date_time.tm_mday, c.day);
        EXPECT_EQ(lap.date_time.tm_mon, c.month);
        EXPECT_EQ(lap.date_time.tm_year, c.year);
        EXPECT_EQ(lap.date_time.tm_hour, c.hour);
        EXPECT_EQ(lap.guid, c.guid);
        EXPECT_EQ(lap.best_time, c.best);
        EXPECT_EQ(lap.samples, samples);
    }
}

TEST(PredRefLap, FailuresLeaveAnEmptyRecord)
{
    testsupport::TempDir dir;
    Atoms noHeader, oddBlock;
    noHeader.Add("TBFi", Atoms().Add("TBSm", {}, 1).bytes, 1);
    // Thirteen bytes are not a whole number of 12-byte samples, so the file must be refused
    // although its header is valid.
    oddBlock.Add(
        "TBFi",
        Atoms().Add("TBHe", Bytes(std::string("guid=x|\r\n")), 1).Add("TBSm", std::vector<uint8_t>(13), 1).bytes, 1);
    const struct
    {
        const char* what;
        std::wstring path;
        const char* log;
    } cases[] = {
        {"missing", dir.wstr() + L"missing.prl", "Can't open file"},
        {"empty", dir.Write("empty.prl", "").wstring(), "Zero length file"},
        {"no header block", dir.Write("nohe.prl", noHeader.str()).wstring(), nullptr},
        {"samples of 13 bytes", dir.Write("odd.prl", oddBlock.str()).wstring(), nullptr},
        {"not atoms", dir.Write("noise.prl", std::string(100, 'z')).wstring(), nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starting from a filled lap shows that a failed read clears old contents instead of
        // leaving them in place.
        SPredRfLap lap = FullLap();
        // The capture has to exist before the read and be finished before its text is examined.
        testsupport::LogCapture log;
        EXPECT_FALSE(lap.ReadFromFile(c.path));
        const std::string text = log.Finish();
        if (c.log != nullptr)
        {
            EXPECT_NE(text.find(c.log), std::string::npos) << text;
        }
        EXPECT_EQ(lap.test_name, L"");
        EXPECT_TRUE(lap.samples.empty());
        EXPECT_EQ(lap.best_time, 0u);
    }
    // A path that names a folder cannot be written; the lap has its new guid all the same.
    SPredRfLap lap = FullLap();
    EXPECT_FALSE(lap.WriteToFile(dir.path().wstring()));
    EXPECT_EQ(lap.guid.size(), 8u);
}

TEST(PredRefLap, AFailedWriteIsReportedAndLeavesTheOldFileWhole)
{
    testsupport::TempDir dir;
    const std::wstring path = dir.wstr() + L"lap.prl";
    SPredRfLap lap = FullLap();
    ASSERT_TRUE(lap.WriteToFile(path));
    const std::string before = dir.Read("lap.prl");
    // The longer comment makes the new file bigger than the old one; otherwise the size limit
    // below would not stop the write.
    lap.usr_comment = std::wstring(4000, L'c');
    // Starting from true means the check below can pass only if a write really ran and reported
    // failure.
    bool written = true;
    if (testsupport::kNoResourceLimits)
    {
        // Windows: the old file held open without sharing cannot be replaced.
        testsupport::UnreadableFile held(dir.path() / "lap.prl");
        // Without the hold in force the write would succeed, so the test stops here. The hold and
        // the limit both end with their blocks, before the file is read back for comparison.
        ASSERT_TRUE(held.ok());
        written = lap.WriteToFile(path);
    }
    else
    {
        // The file opens, but the new bytes cannot grow past the old one's size.
        testsupport::ScopedLimit limit(testsupport::Limit::kFileSize, before.size());
        ASSERT_TRUE(limit.ok());
        written = lap.WriteToFile(path);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(dir.Read("lap.prl"), before);
}

TEST(PredRefLap, MoveTakesTheTextsAndSamplesAndCopiesTheRest)
{
    SPredRfLap source = FullLap();
    source.file_stem = L"stem";
    SPredRfLap moved(std::move(source));
    EXPECT_EQ(moved.test_name, L"Test");
    EXPECT_EQ(moved.file_stem, L"stem");
    EXPECT_EQ(moved.samples.size(), 10u);
    // The source is inspected after the move on purpose: its texts must be empty, and a sample
    // capacity of 0 shows that the buffer was handed over and not copied. Plain values such as
    // best_time remain in both objects.
    EXPECT_TRUE(source.test_name.empty());
    EXPECT_TRUE(source.file_stem.empty());
    EXPECT_EQ(source.samples.capacity(), 0u);
    EXPECT_EQ(source.best_time, 5u);
    EXPECT_EQ(source.date_time.tm_mday, 5);
    SPredRfLap copy = moved;
    EXPECT_EQ(copy.samples, moved.samples);
}
