/*
 * Checks the summary of a folder of TKK files, a list of 128-byte records that is built from the
 * files, read from disk, sorted, searched and compared. TrackFolder writes real track files for
 * the tests that start from a folder, while Record makes records by hand where exact keys,
 * positions or dates matter. Sorted saves write a copy in the chosen order together with an index
 * file that links it to another order, and the tests read both files back.
 */
#include "kel-lib-tkk/src/tkk/file-riassuntivo/file-riassuntivo.h"

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"
#include "kel-lib-tkk/src/tkk/tests/tkk-fixtures.h"
#include "kel-lib-tkk/src/track-formats/nation-codes.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "tests/support/log-capture.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace tkkfix;

namespace
{
using S = STrackSummary;

// Positions are whole numbers of 1e-7 degree: 456200000 is 45.62 degrees.
struct STrack
{
    const char* name;
    const char* nation;
    int32_t latitude, longitude;
};
// Name, place and position orders all differ.
constexpr STrack kTracks[] = {
    {"Monza", "IT", 456200000, 92800000},
    {"Imola", "IT", 443400000, 117100000},
    {"Spa", "BE", 504400000, 59700000},
    {"Zandvoort", "NL", 410000000, 45400000},
};

// A folder of TKK files written by the file object, and their key texts by track name.
struct TrackFolder
{
    testsupport::TempDir dir;
    // Filled with what the save returns, because the key text is not chosen here and the tests
    // have to look it up by track name.
    std::map<std::string, std::wstring> keys;

    TrackFolder()
    {
        for (const STrack& t : kTracks)
        {
            CFileTkk tkk(1, 0, false);
            V v = Variant(t.name, Tm(2022, 5, 1, 10, 0, 0), t.latitude, t.longitude);
            StoreNationCode(v.At(V::kNation), t.nation);
            tkk.SetTagInfoVariante(Utf8ToWString(t.name), Utf8ToWString(t.name), v);
            tkk.SetTagDatiPuntiTracciato(Square(t.latitude, t.longitude, 5));
            keys[t.name] = tkk.SalvaFileInPath(dir.wstr(), L"");
        }
        // It has the right extension but no track inside, so building the summary has to log it
        // and go on. The text file beside it must not become a record either.
        dir.Write("noise.tkk", std::string(300, 'x'));
        dir.Write("readme.txt", "not a track");
    }
};

std::vector<std::string> Names(const std::vector<S>& records)
{
    std::vector<std::string> out;
    for (const S& s : records)
        out.push_back(SummaryNameToNarrow(s));
    return out;
}

std::vector<int16_t> Index(const std::string& bytes)
{
    std::vector<int16_t> out;
    // Two bytes make one little-endian value; an odd byte at the end is left out.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(ReadLE<int16_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + i));
    return out;
}

S Record(const std::string& key, const std::string& name, int32_t latitude, int32_t longitude, PackedDate date = 0)
{
    S s;
    // Starts from an initialised record, so two calls with the same arguments agree in the fields
    // not set here as well. The comparison test relies on that.
    InitTrackSummary(s);
    SetSummaryKeyText(s, key);
    s.SetText<S::kShortName, 28>(name);
    s.Set<int32_t, S::kLatitude>(latitude);
    s.Set<int32_t, S::kLongitude>(longitude);
    s.Set<uint32_t, S::kDate>(date);
    return s;
}
} // namespace

TEST(FileRiassuntivo, FolderOfTrackFilesGivesOneRecordEachSortedByPlace)
{
    TrackFolder folder;
    // Must be in place before the folder is read, because the message about the bad file is logged
    // during that call.
    testsupport::LogCapture log;
    std::unique_ptr<IFileRiassuntivo> summary(IFileRiassuntivo::createFromFolder(folder.dir.wstr()));
    EXPECT_NE(log.Finish().find("Not good file p_tkk"), std::string::npos);
    ASSERT_EQ(summary->GetNumRiassunti(), 4u);
    // The order is by nation and then by name: BE Spa, IT Imola, IT Monza, NL Zandvoort. That puts
    // Monza at index 2.
    EXPECT_EQ(Names(summary->GetRiassunti()), (std::vector<std::string>{"Spa", "Imola", "Monza", "Zandvoort"}));
    const S& monza = *summary->GetRiassunto(2);
    EXPECT_EQ(SummaryKeyToWide(monza), folder.keys["Monza"]);
    EXPECT_EQ((monza.Get<int32_t, S::kLatitude>()), 456200000);
    EXPECT_EQ((monza.Get<int32_t, S::kVnfoOffset>()), 288);
    EXPECT_EQ((monza.Get<int32_t, S::kPtsOffset>()), 1088);
    EXPECT_EQ((monza.Get<int32_t, S::kZotsOffset>()), 0);
    EXPECT_EQ((monza.Get<int32_t, S::kDlneOffset>()), 0);
    EXPECT_TRUE(summary->ContieneTkk(folder.keys["Imola"]));
    // The four records have indexes 0 to 3, so 4 is the first one past the end and gives null.
    EXPECT_EQ(summary->GetRiassunto(4), nullptr);
    // The pointer leads into the vector itself and not to a copy, so it does not outlast a change
    // that moves the vector's elements.
    EXPECT_EQ(summary->GetRiassunto(3), &summary->GetRiassunti()[3]);
}

TEST(FileRiassuntivo, SortedSavesWriteTheirOrderAndTheCrossIndex)
{
    TrackFolder folder;
    CFileRiassuntivo summary;
    summary.CreaDaDirettorio(folder.dir.wstr());
    const std::wstring at = folder.dir.wstr();
    // Files sorted by name or place carry, for each record, its index in position order, which is
    // Zandvoort 0, Imola 1, Monza 2, Spa 3. Sorted by place, Spa, Imola, Monza and Zandvoort
    // therefore give 3, 1, 2, 0. The file sorted by position points the other way, into name
    // order: Zandvoort is 3 there, then Imola 0, Monza 1, Spa 2.
    const struct
    {
        const char* what;
        bool (IFileRiassuntivo::*save)(const std::wstring&, const std::wstring&) const;
        std::vector<std::string> order;
        std::vector<int16_t> index;
    } cases[] = {
        {"by name", &IFileRiassuntivo::SalvaOrdinatoPerNome, {"Imola", "Monza", "Spa", "Zandvoort"}, {1, 2, 3, 0}},
        {"by place", &IFileRiassuntivo::SalvaOrdinatoPerNazione, {"Spa", "Imola", "Monza", "Zandvoort"}, {3, 1, 2, 0}},
        {"by position",
         &IFileRiassuntivo::SalvaOrdinatoPerPosizione,
         {"Zandvoort", "Imola", "Monza", "Spa"},
         {3, 0, 1, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE((summary.*c.save)(at + L"sorted.rsm", at + L"sorted.idx"));
        // Reading keeps the order found in the file, otherwise this check could not tell the three
        // saves apart.
        CFileRiassuntivo back(at + L"sorted.rsm");
        EXPECT_EQ(Names(back.GetRiassunti()), c.order);
        EXPECT_EQ(Index(folder.dir.Read("sorted.idx")), c.index);
    }
    // The object's own order is left alone.
    EXPECT_EQ(Names(summary.GetRiassunti()), (std::vector<std::string>{"Spa", "Imola", "Monza", "Zandvoort"}));
    // Without an index path only the summary is written.
    ASSERT_TRUE(summary.SalvaOrdinatoPerNome(at + L"alone.rsm", L""));
    EXPECT_TRUE(std::filesystem::exists(folder.dir.path() / "alone.rsm"));
    // Files that cannot be written are reported.
    EXPECT_FALSE(summary.SalvaOrdinatoPerNome(at + L"missing/s.rsm", at + L"s.idx"));
    EXPECT_FALSE(summary.SalvaOrdinatoPerNome(at + L"s.rsm", at + L"missing/s.idx"));
    EXPECT_FALSE(summary.SalvaFile(at + L"missing/s.rsm"));
}

TEST(FileRiassuntivo, CrossIndexOfIdenticalAndOutOfRangeRecords)
{
    CFileRiassuntivo twice;
    twice.GetRiassunti() = {Record("bbbbbbbb", "B", 2, 0), Record("aaaaaaaa", "A", 1, 0),
                            Record("bbbbbbbb", "B", 2, 0)};
    testsupport::TempDir dir;
    ASSERT_TRUE(twice.SalvaOrdinatoPerNome(dir.wstr() + L"s", dir.wstr() + L"i"));
    // By name: A, B, B; by position: A, B, B. Both copies of B point at the first.
    EXPECT_EQ(Index(dir.Read("i")), (std::vector<int16_t>{0, 1, 1}));

    // Positions past 32767 do not fit the index values.
    CFileRiassuntivo many;
    // The zero-padded names rise together with the latitudes, so name order and position order are
    // the same and the index of record i should be i. Without the padding "n10" would sort before
    // "n2" and break this.
    for (int32_t i = 0; i < 32770; ++i)
    {
        char name[8];
        snprintf(name, sizeof name, "n%05d", i);
        many.GetRiassunti().push_back(Record("kkkkkkkk", name, i, 0));
    }
    ASSERT_TRUE(many.SalvaOrdinatoPerPosizione(dir.wstr() + L"s", dir.wstr() + L"i"));
    const std::vector<int16_t> index = Index(dir.Read("i"));
    ASSERT_EQ(index.size(), 32770u);
    // 32767 is the largest signed 16-bit value and still fits; the two records after it get -1.
    EXPECT_EQ(index[32767], 32767);
    EXPECT_EQ(index[32768], -1);
    EXPECT_EQ(index[32769], -1);
}

TEST(FileRiassuntivo, ReadsOnlyWholeRecords)
{
    testsupport::TempDir dir;
    // With 128 bytes to a record, 256 bytes are two records. A size that is not a multiple gives
    // none at all: 129 bytes are not read as one record with a byte left over.
    const struct
    {
        const char* what;
        std::wstring path;
        size_t records;
    } cases[] = {
        {"missing", dir.wstr() + L"missing", 0},
        {"empty", dir.Write("0", "").wstring(), 0},
        {"129 bytes", dir.Write("129", std::string(129, 'r')).wstring(), 0},
        {"256 bytes", dir.Write("256", std::string(256, 'r')).wstring(), 2},
        {"a folder", dir.path().wstring(), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CFileRiassuntivo summary;
        // An old record is put in first, so the expected 0 also shows that a failed read empties
        // the list instead of leaving it as it was.
        summary.GetRiassunti().push_back(Record("old00000", "old", 0, 0));
        summary.LeggiFile(c.path);
        EXPECT_EQ(summary.GetNumRiassunti(), c.records);
    }
    // The factory answers a missing file with null, while LeggiFile on an existing object leaves
    // an empty list.
    EXPECT_EQ(IFileRiassuntivo::createFromFile(dir.wstr() + L"missing"), nullptr);

    // An empty summary writes an empty file, and no sorted copy.
    CFileRiassuntivo empty;
    EXPECT_TRUE(empty.SalvaFile(dir.wstr() + L"empty.rsm"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "empty.rsm"));
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "empty.rsm"), 0u);
    // The refusal comes before either file is created, as the two checks below show.
    EXPECT_FALSE(empty.SalvaOrdinatoPerNome(dir.wstr() + L"n.rsm", dir.wstr() + L"n.idx"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "n.rsm"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "n.idx"));
}

TEST(FileRiassuntivo, RecordsByKeyText)
{
    CFileRiassuntivo summary;
    summary.GetRiassunti() = {Record("aaaaaaaa", "first", 0, 0), Record("bbbbbbbb", "b", 0, 0),
                              Record("aaaaaaaa", "second", 0, 0), Record("aaaaaaaa", "third", 0, 0)};
    std::map<std::wstring, S> byKey;
    // An entry from before must vanish: two different keys are left, not three.
    byKey[L"stale"] = S();
    summary.CreaMappaPerChiave(byKey);
    ASSERT_EQ(byKey.size(), 2u);
    // Of the three records with this key the first one wins.
    EXPECT_EQ(SummaryNameToNarrow(byKey[L"aaaaaaaa"]), "first");
    std::vector<S> copy(5);
    summary.CopiaRiassunti(copy);
    // The target is replaced, not extended, and shrinks from five elements to four.
    EXPECT_EQ(copy.size(), 4u);
    // Seven characters are no key text.
    EXPECT_EQ(summary.RimuoviTkk(L"aaaaaaa"), 4u);
    EXPECT_FALSE(summary.ContieneTkk(L"aaaaaaa"));
    EXPECT_EQ(summary.RimuoviTkk(L"aaaaaaaa"), 1u);
    EXPECT_FALSE(summary.ContieneTkk(L"aaaaaaaa"));
    EXPECT_TRUE(summary.ContieneTkk(L"bbbbbbbb"));
}

TEST(FileRiassuntivo, AddVarianteTkkTakesOnlyValidFiles)
{
    testsupport::TempDir dir;
    CFileRiassuntivo summary;
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(summary.AddVarianteTkk(nullptr));
        // The object exists although its file does not, so the refusal has to come from the state
        // of the object and not from a null pointer.
        const CFileTkk missing(dir.wstr() + L"missing.tkk", false, false, false);
        EXPECT_FALSE(summary.AddVarianteTkk(&missing));
        const std::string text = log.Finish();
        EXPECT_NE(text.find("Bad ptr"), std::string::npos);
        EXPECT_NE(text.find("Not good file p_tkk"), std::string::npos);
    }
    EXPECT_EQ(summary.GetNumRiassunti(), 0u);
    // A track with route points and a drag line but no zones.
    const auto path =
        dir.Write("165e5qne.tkk", OneVariant("Drag", Tm(2022, 1, 1, 0, 0, 0), Square(1, 1, 3), true).str());
    const CFileTkk tkk(path.wstring(), true, true, false);
    ASSERT_TRUE(summary.AddVarianteTkk(&tkk));
    // The same file is accepted a second time and gives a second record, so a caller who wants no
    // duplicates must ask ContieneTkk first.
    ASSERT_TRUE(summary.AddVarianteTkk(&tkk));
    ASSERT_EQ(summary.GetNumRiassunti(), 2u);
    const S& s = summary.GetRiassunti()[0];
    EXPECT_EQ(SummaryKeyToWide(s), L"165e5qne");
    EXPECT_EQ((s.Get<int32_t, S::kVnfoOffset>()), 288);
    EXPECT_EQ((s.Get<int32_t, S::kPtsOffset>()), 1088);
    EXPECT_EQ((s.Get<int32_t, S::kZotsOffset>()), 0);
    // The drag line comes after the points block, 20 + 144 = 164 bytes further on, at 1252. The
    // missing zones have offset 0 and take no room.
    EXPECT_EQ((s.Get<int32_t, S::kDlneOffset>()), 1088 + 20 + 12 * 12);
}

TEST(FileRiassuntivo, RadiusSearch)
{
    CFileRiassuntivo summary;
    summary.GetRiassunti() = {Record("aaaaaaaa", "here", 450000000, 90000000),
                              Record("bbbbbbbb", "near", 450010000, 90000000),
                              Record("cccccccc", "far", 460000000, 90000000)};
    // A thousandth of a degree of latitude is about 111 m, inside the 200 m radius; the "far"
    // record is a whole degree away, about 111 km.
    const double nearby = HaversineDistance(45.0, 9.0, 45.001, 9.0);
    std::map<int32_t, double> found;
    // At the record itself a radius of 0 finds nothing: the distance must be below the radius.
    EXPECT_EQ(summary.CercaEntroRaggio(45.0, 9.0, 0, found), 0);
    EXPECT_EQ(summary.CercaEntroRaggio(45.0, 9.0, 200, found), 2);
    EXPECT_DOUBLE_EQ(found[1], nearby);
    // A second search from elsewhere keeps the distances already found.
    EXPECT_EQ(summary.CercaEntroRaggio(45.001, 9.0, 200, found), 2);
    // Record 1 is at distance 0 from the second centre, yet its entry keeps the 111 m of the first
    // search. Record 0 keeps its 0 too. A caller who wants fresh distances must pass an empty map.
    EXPECT_DOUBLE_EQ(found[1], nearby);
    EXPECT_DOUBLE_EQ(found[0], 0.0);
}

TEST(FileRiassuntivo, ComparisonSortsKeysByWhatBecameOfThem)
{
    PackedDate early = 0, late = 0;
    PackDate(early, Tm(2022, 1, 1, 0, 0, 0));
    PackDate(late, Tm(2022, 1, 2, 0, 0, 0));
    S same = Record("same0000", "s", 1, 1, early);
    S sameOther = same;
    // Neither the second date nor the drag-line offset nor the reserved bytes count.
    sameOther.Set<uint32_t, S::kSecondDate>(99);
    sameOther.Set<int32_t, S::kDlneOffset>(1234);
    sameOther.bytes[120] = 7;
    S changed = Record("chng0000", "c", 1, 1, early);
    S changedOther = changed;
    // Same key and same date, but another length: a difference in content alone is enough for the
    // changed list.
    changedOther.Set<float, S::kLength>(1.5f);
    S offsetOther = Record("offs0000", "o", 1, 1, early);
    offsetOther.Set<int32_t, S::kZotsOffset>(5);

    CFileRiassuntivo local, other;
    // Dates decide for the records that differ in nothing else: "newr" is a day later here and
    // goes with the changed ones, "oldr" is a day earlier and counts as older. "here" and "thre"
    // each have no partner on the other side.
    local.GetRiassunti() = {same,
                            changed,
                            Record("offs0000", "o", 1, 1, early),
                            Record("newr0000", "n", 1, 1, late),
                            Record("oldr0000", "o", 1, 1, early),
                            Record("here0000", "h", 1, 1, early)};
    other.GetRiassunti() = {sameOther,
                            changedOther,
                            offsetOther,
                            Record("newr0000", "n", 1, 1, early),
                            Record("oldr0000", "o", 1, 1, late),
                            Record("thre0000", "t", 1, 1, early)};
    SSummaryDiff diff;
    // The comparison adds to the lists it is given, so this entry has to stay in front.
    diff.same.push_back(L"kept");
    local.ConfrontaCon(other, diff);
    EXPECT_EQ(diff.same, (std::vector<std::wstring>{L"kept", L"same0000"}));
    EXPECT_EQ(diff.changed_or_newer, (std::vector<std::wstring>{L"chng0000", L"offs0000", L"newr0000"}));
    EXPECT_EQ(diff.older, (std::vector<std::wstring>{L"oldr0000"}));
    EXPECT_EQ(diff.only_here, (std::vector<std::wstring>{L"here0000"}));
    EXPECT_EQ(diff.only_other, (std::vector<std::wstring>{L"thre0000"}));
}
