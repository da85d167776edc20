/*
 * Exercises what a track object gives out: TKK files, KML and placement records, the shared
 * last-track information, and comparisons with other tracks. A test typically builds a track from
 * a recording, from a prepared TKK file or from outline points, changes it, saves it, and then
 * checks the result through a second track or through CFileTkk directly. Both save calls hand back
 * the file's key through their first argument, and that key names the file in the temporary
 * directory. Order matters within a test: key, route and variant are noted before the change whose
 * effect is measured.
 */
#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"
#include "kel-lib-tkk/src/tkk/tests/attributi-pista-fixtures.h"
#include "kel-lib-tkk/src/track-formats/track-codes.h"

using namespace trackfixtures;
using testsupport::TempDir;

namespace
{
// Nothing is put between directory and key, so the directory text must already end in a separator.
std::wstring FilePath(const TempDir& dir, const std::wstring& key) { return dir.wstr() + key + L".tkk"; }

} // namespace

using TrackOutput = TrackTest;

// A recording of another program becomes a track of our own: laps split, one kept, gates placed
// and checked, saved as a new file and read back as the same track.
TEST_F(TrackOutput, RecordedGpxToNewTkkFileAndBack)
{
    TempDir dir;
    const auto track = LoadedGpx(dir, "laps.gpx", RecordedLapsGpx(3.6));
    ASSERT_NE(track, nullptr);
    const SLatLon start = At(0, kNorth), split1 = At(-kEast, 0), split2 = At(0, -kNorth);
    // SetGate answers 0 on success. With true as its last argument a lap is selected right after
    // the call, and KeepSelectedLap below depends on that selection.
    ASSERT_EQ(track->SetGate(0, start.latitude, start.longitude, true), 0);
    ASSERT_TRUE(track->IsLapSelected());
    track->KeepSelectedLap();
    ASSERT_FALSE(track->IsLapSelected());
    // Copied only after the other laps are gone, since this single lap is what the saved file is
    // measured against. Both of its ends must lie within 3 metres of the gate, which shows that
    // the cut was made there.
    const std::vector<SLatLon> lap = track->GetOutline();
    EXPECT_LT(lap.front().DistanceTo(start), 3.0);
    EXPECT_LT(lap.back().DistanceTo(start), 3.0);
    ASSERT_TRUE(track->AddGate(1, split1.latitude, split1.longitude));
    ASSERT_TRUE(track->AddGate(2, split2.latitude, split2.longitude));
    track->SetShortName(L"Ellipse");
    track->SetLongName(L"Ellipse circuit");
    track->SetCity(L"Ellipse town");
    track->SetNation(L"IT");
    // The first failing check's text is printed with the failure, so a broken rule can be told
    // from the test log.
    EXPECT_TRUE(track->AreChecksPassed()) << track->GetFirstMessage();

    std::wstring key;
    track->SaveAsNewTkkFile(key, dir.wstr(), false);
    // A successful save fills the key with 8 characters, and it also clears the modified flag.
    ASSERT_EQ(key.size(), 8u);
    EXPECT_FALSE(track->IsModified());
    EXPECT_TRUE(std::filesystem::exists(FilePath(dir, key)));

    auto loaded = NewTrack();
    ASSERT_TRUE(loaded->LoadTKKFile(FilePath(dir, key), false));
    EXPECT_EQ(loaded->GetShortName(), L"Ellipse");
    EXPECT_EQ(loaded->GetLongName(), L"Ellipse circuit");
    EXPECT_EQ(loaded->GetCity(), L"Ellipse town");
    EXPECT_EQ(loaded->GetNationCode(), L"IT");
    EXPECT_EQ(loaded->GetTrackType(), track->GetTrackType());
    EXPECT_FALSE(loaded->IsOpenCircuit());
    EXPECT_NEAR(loaded->GetTrackLength(), track->GetTrackLength(), 0.01);
    // Positions come back to the stored 1e-7 degree (about a centimetre).
    EXPECT_LT(LargestGap(lap, loaded->GetOutline()), 0.02);
    // Compared in both argument orders, so the result does not rest on LargestGap being symmetric.
    EXPECT_LT(LargestGap(loaded->GetOutline(), lap), 0.02);
    const std::vector<SLatLon>& gates = track->GetGates();
    // Must stop the test on a mismatch, because the loop below indexes both lists up to the same
    // count.
    ASSERT_EQ(loaded->GetGates().size(), gates.size());
    for (size_t i = 0; i < gates.size(); ++i)
        EXPECT_LT(loaded->GetGates()[i].DistanceTo(gates[i]), 0.02) << i;
}

// Positions are stored in 1e-7 degree rounded half away from zero, into the group chosen to write.
TEST_F(TrackOutput, GatesRoundedIntoTheGroupToWrite)
{
    TempDir dir;
    struct Case
    {
        double latitude, longitude;
        int32_t storedLatitude, storedLongitude;
    };
    // Each stored value is the degrees times 1e7, then rounded. 0.00000005 gives 0.5 and becomes
    // 1, its negative becomes -1; 45.123456749 gives 451234567.49 and drops to 451234567, while
    // 9.000000051 gives 90000000.51 and rises to 90000001. In the last row NaN becomes 0, and 1000
    // degrees would need 1e10, so it stops at INT32_MAX.
    const Case cases[] = {
        {0.00000005, -0.00000005, 1, -1},
        {12.25, -12.25, 122500000, -122500000},
        {45.123456749, 9.000000051, 451234567, 90000001},
        {-33.00000004, 151.00000015, -330000000, 1510000002},
        // A caller's value that is no number, or beyond the field's range, writes a defined value.
        {std::numeric_limits<double>::quiet_NaN(), 1000.0, 0, INT32_MAX},
    };
    auto track = NewTrack();
    track->SetGateGroupKind(2);
    for (uint32_t i = 0; i < std::size(cases); ++i)
    {
        // The gate is first made at 0, 0 and then moved, so the values under test go in through
        // SetGate. Indices rise from 0, filling slots 0 to 4.
        ASSERT_TRUE(track->AddGate(i, 0, 0));
        ASSERT_EQ(track->SetGate(i, cases[i].latitude, cases[i].longitude, false), 0);
    }
    std::wstring key;
    track->SaveAsNewTkkFile(key, dir.wstr(), false);
    ASSERT_FALSE(key.empty());
    // The first pass reads what SaveAsNewTkkFile wrote, the second what SaveTkkFile wrote at the
    // end of the first. The file pointer is fetched anew in each pass, so none obtained before a
    // save is used after it.
    for (bool second : {false, true})
    {
        const CFileTkk* file = track->GetTkkFile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetCurrentGateGroupKind(), 2);
        for (uint32_t i = 0; i < std::size(cases); ++i)
        {
            const SGateEntry entry = ReadGateEntry(file->GetGateEntry(static_cast<int32_t>(i), 2));
            EXPECT_EQ(entry.latitude, cases[i].storedLatitude) << i << second;
            EXPECT_EQ(entry.longitude, cases[i].storedLongitude) << i << second;
            EXPECT_EQ(entry.altitude, 0) << i;
        }
        // Five cases fill slots 0 to 4, so slot 5 shows that nothing is written past the last
        // gate.
        EXPECT_TRUE(IsGateEntryEmpty(file->GetGateEntry(5, 2)));
        // The attached file written again keeps the group.
        track->SetCity(L"again");
        track->SaveTkkFile(key, dir.wstr());
        ASSERT_FALSE(key.empty());
    }
}

// A user track is written back over its own file, with its route only once the outline changed.
TEST_F(TrackOutput, SaveTkkFileWritesTheRouteOnlyWhenTheOutlineChanged)
{
    TempDir dir;
    const std::wstring path = WriteTkk(dir, {Ellipse(120), {At(0, kNorth)}});
    auto track = NewTrack();
    ASSERT_TRUE(track->LoadTKKFile(path, false));
    // A copy, taken before any save, so that it still holds the original points when the file is
    // read again.
    const std::vector<SRoutePoint> stored = track->GetTkkFile()->GetTagDatiPuntiTracciato();
    std::wstring key;
    track->GetKeyText(key);

    // Loaded, the outline restarts at the start/finish; the file keeps its route as it was.
    track->SetCity(L"Elsewhere");
    std::wstring saved;
    track->SaveTkkFile(saved, dir.wstr());
    EXPECT_EQ(saved, key);
    // Read at file level and not through a track, because loading into a track restarts the
    // outline and would hide whether the stored points were left alone.
    CFileTkk reread(path, false, false, false);
    ASSERT_TRUE(reread.IsValid());
    EXPECT_EQ(reread.GetCitta(), L"Elsewhere");
    ASSERT_EQ(reread.GetTagDatiPuntiTracciato().size(), stored.size());
    // An equal count would not be enough, as a restarted outline can have as many points; the raw
    // bytes of the first one must match too.
    EXPECT_EQ(reread.GetTagDatiPuntiTracciato()[0].bytes, stored[0].bytes);

    // Reversing changes the outline, so this time the save has to write the route. The short name
    // is turned round with it, \"Ellipse\" becoming \"espillE\", and must come back from the file
    // in that form.
    track->ReverseDirection();
    track->SaveTkkFile(saved, dir.wstr());
    EXPECT_EQ(saved, key);
    auto reversed = NewTrack();
    ASSERT_TRUE(reversed->LoadTKKFile(path, false));
    EXPECT_LT(LargestGap(reversed->GetOutline(), track->GetOutline()), 0.02);
    EXPECT_EQ(reversed->GetShortName(), L"espillE");
}

// A save that fails leaves the track marked as modified, so that the next attempt still saves.
TEST_F(TrackOutput, FailedSaveKeepsTheChanges)
{
    TempDir dir;
    // This directory is not created, so a save into it cannot succeed.
    const std::wstring missing = dir.wstr() + L"missing/";
    for (bool asNew : {false, true})
    {
        auto track = NewTrack();
        // The key starts with old text to show that a failed save empties it. An empty key is how
        // a caller learns of the failure.
        std::wstring message, key = L"old";
        track->SetOutlinePoints(Ellipse(120), false, message);
        ASSERT_TRUE(track->IsModified());
        if (asNew)
            track->SaveAsNewTkkFile(key, missing, false);
        else
            track->SaveTkkFile(key, missing);
        EXPECT_EQ(key, L"") << asNew;
        EXPECT_TRUE(track->IsModified()) << asNew;
        if (asNew)
            track->SaveAsNewTkkFile(key, dir.wstr(), false);
        else
            track->SaveTkkFile(key, dir.wstr());
        // The track has no file of its own yet, so SaveTkkFile must also make a new key here, just
        // as SaveAsNewTkkFile does.
        EXPECT_EQ(key.size(), 8u) << asNew;
        EXPECT_FALSE(track->IsModified()) << asNew;
    }
}

// The last-track information lives outside any single track: a save copies the track's extent and
// nation codes into it, and createMe takes its starting values from there. Outline and codes must
// therefore be set before the save.
TEST_F(TrackOutput, SaveUpdatesTheLastTrackInformation)
{
    TempDir dir;
    auto track = NewTrack();
    std::wstring message, key;
    track->SetOutlinePoints(Ellipse(120), false, message);
    track->SetNationAndSubNation(L"US", L"CA");
    track->SaveTkkFile(key, dir.wstr());
    ITrackLastInfo* last = GetTrackLastInfo();
    // The limits are compared exactly, so they have to be handed on without the rounding used for
    // stored gates.
    EXPECT_EQ(last->GetLatMin(), track->GetMinLatitude());
    EXPECT_EQ(last->GetLatMax(), track->GetMaxLatitude());
    EXPECT_EQ(last->GetLonMin(), track->GetMinLongitude());
    EXPECT_EQ(last->GetLonMax(), track->GetMaxLongitude());
    std::wstring nation, sub;
    last->GetNationCodes(nation, sub);
    EXPECT_EQ(nation, L"US");
    EXPECT_EQ(sub, L"CA");
    // A track made afterwards starts in that area with those codes.
    std::unique_ptr<IAttributiPista> next(IAttributiPista::createMe(true, L"", L"Next"));
    EXPECT_EQ(next->GetNationCode(), L"US");
    EXPECT_EQ(next->GetSubNationCode(), L"CA");
}

TEST_F(TrackOutput, KmlTrackDataOfTheTrack)
{
    struct Case
    {
        const wchar_t *shortName, *longName, *expectedShort, *expectedLong;
    };
    // With no short name a placeholder stands in, and a missing long name is built from the short
    // one: \"Ell\" gives \"Ell [No Long Name Assigned]\". A long name that is present is used
    // alone, without the suffix.
    const Case names[] = {
        {L"", L"", L"no_short_name", L"no_short_name [No Long Name Assigned]"},
        {L"Ell", L"", L"Ell", L"Ell [No Long Name Assigned]"},
        {L"Ell", L"Ellipse circuit", L"Ell", L"Ellipse circuit"},
    };
    for (const Case& c : names)
    {
        auto track = NewTrack();
        track->SetShortName(c.shortName);
        track->SetLongName(c.longName);
        SKmlTrackData record;
        // A null location is allowed; the record is then filled from the track alone.
        track->FillKmlTrackData(record, nullptr);
        EXPECT_EQ(record.description.nome_corto, c.expectedShort);
        EXPECT_EQ(record.description.nome_lungo, c.expectedLong);
    }

    auto track = NewTrack();
    std::wstring message;
    track->SetOutlinePoints(Ellipse(120), false, message);
    track->AddGate(1, At(-kEast, 0).latitude, At(-kEast, 0).longitude);
    track->SetNation(L"IT");
    track->SetPostalCode(L"20900");
    track->SetPlotAngle(12.5f);
    SKmlTrackData record;
    record.gatePoints.push_back({1, 2, 3}); // appended to, not replaced
    track->FillKmlTrackData(record, nullptr);
    EXPECT_EQ(record.description.nazione, track->GetNationName());
    EXPECT_EQ(record.description.applicazione, TrackTypeToText(1));
    EXPECT_EQ(record.description.angolo_rotazione, L"12.5");
    EXPECT_EQ(record.description.isdev, L"user");
    EXPECT_EQ(record.description.zip_code, L"20900");
    ASSERT_EQ(record.route.size(), track->GetOutline().size());
    EXPECT_EQ(record.route[5].latitude, track->GetOutline()[5].latitude);
    EXPECT_EQ(record.route[5].altitude, 0);
    ASSERT_EQ(record.gatePoints.size(), 1 + track->GetGates().size());
    // The entry placed beforehand sits at index 0 and shifts the gates by one, so gate 1 is found
    // at index 2.
    EXPECT_EQ(record.gatePoints[2].longitude, track->GetGates()[1].longitude);

    // A location found for the track fills what the track itself leaves empty.
    STrackGeoLocation location;
    location.nationName = L"Italia";
    location.regionName = L"Lombardia";
    location.city = L"Monza";
    location.address = L"Via Vedano 5";
    location.postalCode = L"00000";
    SKmlTrackData located;
    track->FillKmlTrackData(located, &location);
    EXPECT_EQ(located.description.citta, L"Monza");
    EXPECT_EQ(located.description.indirizzo, L"Via Vedano 5");
    // The track's own postal code wins here, while the one found with the location goes separately
    // into geo_cap.
    EXPECT_EQ(located.description.zip_code, L"20900");
    // Nation and region appear under the location's names, although the track itself holds the
    // code IT.
    EXPECT_EQ(located.description.nazione, L"Italia");
    EXPECT_EQ(located.description.sottonazione, L"Lombardia");
    EXPECT_EQ(located.description.geo_cap, L"00000");
}

TEST_F(TrackOutput, PlacementOfTheTrack)
{
    auto track = NewTrack();
    std::wstring message;
    track->SetOutlinePoints(Ellipse(120), false, message);
    track->SetNation(L"IT");
    STrackPlacement placement;
    track->FillPlacement(placement, nullptr);
    // With null names, nation and continent are derived from the code IT and come out in English.
    EXPECT_EQ(placement.nation, "Italy");
    EXPECT_EQ(placement.continent, "Europe");
    EXPECT_EQ(placement.latitude, track->GetOrigin().latitude);
    EXPECT_EQ(placement.longitude, track->GetOrigin().longitude);
    // Index 0 is the continent and index 2 the region. The names are wide here but UTF-8 in the
    // placement, so the single character U+00F6 becomes the two bytes C3 B6.
    const std::array<std::wstring, 3> names = {L"Eur\u00f6pa", L"Italia", L"Lombardia"};
    track->FillPlacement(placement, &names);
    EXPECT_EQ(placement.continent, "Eur\xc3\xb6pa");
    EXPECT_EQ(placement.region, "Lombardia");
}

// Two tracks are the same when their files are, or when they lie in the same place with lengths
// within a tenth of each other.
TEST_F(TrackOutput, ComparisonOfTwoTracks)
{
    TempDir dir;
    // A limit so wide that it cannot decide the result, which leaves the track length as the only
    // difference that counts.
    const double big = 1e9;
    auto own = NewTrack();
    ASSERT_TRUE(own->LoadTKKFile(WriteTkk(dir, {Ellipse(120), {At(0, kNorth)}, 0, 1000}), false));
    ASSERT_EQ(own->GetTrackLength(), 1000.0f);
    struct Case
    {
        float length;
        bool same;
    };
    // The tenth is taken from the length of the track the call is made on, here 1000, and the
    // bound itself still matches. 1100 and 900 differ by exactly 100 and pass; 1101 and 899 differ
    // by 101 and fail. A tenth of the other length would have let 1101 through and turned 900
    // away.
    for (const Case c : {Case{1100, true}, Case{1101, false}, Case{900, true}, Case{899, false}})
    {
        auto other = NewTrack();
        ASSERT_TRUE(other->LoadTKKFile(WriteTkk(dir, {Ellipse(120), {At(0, kNorth)}, 0, c.length}), false));
        double distance = -1;
        EXPECT_EQ(own->IsSameTrack(other.get(), distance, big, big, big), c.same) << c.length;
        EXPECT_LT(distance, 0.01);
        // Each limit holds on its own.
        EXPECT_FALSE(own->IsSameTrack(other.get(), distance, -1, big, big));
        // With the other two limits left at 1e9, a -1 in one place is enough to reject even the
        // lengths that matched above.
        EXPECT_FALSE(own->IsSameTrack(other.get(), distance, big, -1, big));
        EXPECT_FALSE(own->IsSameTrack(other.get(), distance, big, big, -1));
    }
    // The same file is the same track wherever its outline has been moved since.
    std::wstring key;
    own->GetKeyText(key);
    auto moved = NewTrack();
    ASSERT_TRUE(moved->LoadTKKFile(FilePath(dir, key), false));
    std::wstring message;
    std::vector<SLatLon> far = Ellipse(60);
    // One degree of latitude is about 111 km, far outside the limits of 1 used below, so only the
    // shared file can make the two tracks equal. The moved outline stays in memory and is not
    // saved.
    for (SLatLon& p : far)
        p.latitude += 1;
    ASSERT_TRUE(moved->SetOutlinePoints(far, false, message));
    double distance = 0;
    EXPECT_TRUE(own->IsSameTrack(moved.get(), distance, 1, 1, 1));
    // Without a file there is nothing to compare.
    auto bare = NewTrack();
    EXPECT_FALSE(own->IsSameTrack(bare.get(), distance, big, big, big));
    // The distance is set to the largest double and does not keep its earlier value, so it cannot
    // pass for a near match.
    EXPECT_EQ(distance, std::numeric_limits<double>::max());
}

TEST_F(TrackOutput, LastGatesNearEachOther)
{
    auto a = NewTrack(), b = NewTrack();
    const SLatLon p = At(0, kNorth), q = At(30, kNorth);
    a->SetGate(0, p.latitude, p.longitude, false);
    // This makes q the last gate of a, while b has only gate 0. The limits just above and just
    // below the gap between those two gates show that a's gate 1 is compared, not its gate 0.
    a->AddGate(1, q.latitude, q.longitude);
    b->SetGate(0, q.latitude, q.longitude + 0.0001, false);
    const double apart = q.DistanceTo({q.latitude, q.longitude + 0.0001});
    EXPECT_TRUE(a->IsLastGateNear(b.get(), apart + 0.01));
    EXPECT_FALSE(a->IsLastGateNear(b.get(), apart - 0.01));
    // A null track counts as not near, however wide the limit.
    EXPECT_FALSE(a->IsLastGateNear(nullptr, 1e9));
}

// An original track's file is kept: saved again it replaces itself, saved as a new variant it
// gets a file and a variant key of its own.
TEST_F(TrackOutput, NewVariantOfAnOriginalTrack)
{
    TempDir dir;
    auto track = NewTrack();
    // The 1 after the gates, where other tests have 0 or nothing, is what makes this an original
    // track.
    const std::wstring path = WriteTkk(dir, {Ellipse(120), {At(0, kNorth)}, 1});
    ASSERT_TRUE(track->LoadTKKFile(path, false));
    std::wstring own;
    track->GetKeyText(own);
    const TrackKey ownVariant = track->GetVariantKey();

    std::wstring key;
    track->SetComment(L"resurfaced");
    // With false as the last argument an original keeps its key and variant key, whereas the
    // recorded track in the first test gets a new key from the same call.
    track->SaveAsNewTkkFile(key, dir.wstr(), false);
    EXPECT_EQ(key, own);
    EXPECT_EQ(track->GetVariantKey(), ownVariant);

    track->SetComment(L"new chicane");
    // With true the track moves to a new file, and from here on its key and variant key are those
    // of the variant.
    track->SaveAsNewTkkFile(key, dir.wstr(), true);
    ASSERT_EQ(key.size(), 8u);
    EXPECT_NE(key, own);
    EXPECT_NE(track->GetVariantKey(), ownVariant);
    auto variant = NewTrack();
    ASSERT_TRUE(variant->LoadTKKFile(FilePath(dir, key), false));
    EXPECT_EQ(variant->GetComment(), L"new chicane");
    EXPECT_EQ(variant->GetVariantKey(), track->GetVariantKey());
    auto original = NewTrack();
    ASSERT_TRUE(original->LoadTKKFile(path, false));
    // The comment from the first save is still there, so writing the variant left the original's
    // file alone.
    EXPECT_EQ(original->GetComment(), L"resurfaced");
}

// A logo read with the track stays in its file when the track is written back.
TEST_F(TrackOutput, SavedAgainTheLogoStays)
{
    TempDir dir;
    // The 8 bytes of a PNG signature and 24 filler letters, 32 bytes in all. No real picture
    // follows, so the logo has to be carried as plain bytes.
    const std::string image = "\x89PNG\r\n\x1a\n" + std::string(24, 'L');
    const std::wstring path = WriteTkk(dir, {Ellipse(60), {At(0, kNorth)}, 0, 0, image});
    auto track = NewTrack();
    ASSERT_TRUE(track->LoadTKKFile(path, false));
    ASSERT_EQ(track->GetTkkFile()->GetLogoBytes().size(), image.size());
    track->SetComment(L"logo kept");
    std::wstring key;
    track->SaveTkkFile(key, dir.wstr());
    ASSERT_FALSE(key.empty());
    CFileTkk reread(path, false, false, false);
    // The new comment proves that the file really was rewritten; without it, an untouched file
    // would pass the logo check as well.
    EXPECT_EQ(reread.GetTrackComment(), L"logo kept");
    EXPECT_EQ(std::string(reread.GetLogoBytes().begin(), reread.GetLogoBytes().end()), image);
}
