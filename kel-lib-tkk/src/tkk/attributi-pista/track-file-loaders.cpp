/*
 * Fills a track from point lists and from track files, and turns its direction round. Most formats
 * go through a common start that finds a reader, and their points end in SetOutline, which may
 * refuse them because of their position, then projects and simplifies them, decides between closed
 * and open circuit, and renews gates, laps, length and checks. The TKK loader instead attaches the
 * file and sets the parts itself, without that position check. Several loaders share the last
 * loaded path, which makes a repeated load without force succeed at once.
 */
#include "kel-lib-tkk/src/tkk/attributi-pista/track-file-loaders.h"

#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-gettext-2/src/Engine.h"
#include "kel-lib-tkk/src/tkk/track-formats-assembly.h"
#include "kel-lib-tkk/src/track-formats/track-codes.h"
#include "kel-lib-tkk/src/track-formats/track-file-formats.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/projection.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-distances.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-simplify.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "logging/log.h"

namespace
{
constexpr const char* kFile = "track-file-loaders.cpp";
// Closer than this, the first and last points of an outline close a circuit.
constexpr double kOpenCircuitMetres = 2000;
constexpr uint32_t kRaceTrack = 1, kOpenCircuitType = 9;
// Coordinates in the file are whole numbers: 451234567 stands for 45.1234567 degrees.
constexpr double kDegreesPerUnit = 1e-7;

struct SLatLonExtent
{
    // The limits start inverted so that the first point added sets all four. The lowest double is
    // written as -max() because min() is the smallest positive normal value, which would be wrong
    // for negative coordinates. With no point added the extent stays inverted.
    double minLatitude = std::numeric_limits<double>::max(), maxLatitude = -std::numeric_limits<double>::max();
    double minLongitude = std::numeric_limits<double>::max(), maxLongitude = -std::numeric_limits<double>::max();

    void Add(double latitude, double longitude)
    {
        minLatitude = std::min(minLatitude, latitude);
        maxLatitude = std::max(maxLatitude, latitude);
        minLongitude = std::min(minLongitude, longitude);
        maxLongitude = std::max(maxLongitude, longitude);
    }
};

SLatLonExtent ExtentOf(const std::vector<SLatLon>& points)
{
    SLatLonExtent extent;
    for (const SLatLon& p : points)
        extent.Add(p.latitude, p.longitude);
    return extent;
}

// The loaders' common start: the answer when the file is not to be read (loaded already, missing
// or not of the loader's kind), nothing when it is to be read, with the reader of its format.
std::optional<bool> StartLoad(const std::wstring& lastLoaded, const std::wstring& path, bool force, ETrackFileKind kind,
                              TrackFileReader& reader)
{
    // A repeated load counts as success, and nothing is read unless forced.
    if (path == lastLoaded && !force)
        return true;
    // The formats have to be assembled before the lookup below can find one.
    AssembleTrackFileFormats();
    STrackFileFormat format;
    if (!IFileSystem::FileExists(path) || !CTrackFileFormats::GetInstance().Find(path, format) || format.kind != kind ||
        format.read == nullptr)
        return false;
    reader = format.read;
    return std::nullopt;
}
} // namespace

bool CTrackFileLoaders::SetOutline(const std::vector<SLatLon>& points, double minLatitude, double maxLatitude,
                                   double minLongitude, double maxLongitude, std::wstring& message)
{
    if (points.empty())
        return false;
    const SLatLon centre{(minLatitude + maxLatitude) / 2, (minLongitude + maxLongitude) / 2};
    message.clear();
    // The position is judged before anything is changed, so a refusal leaves the old outline in
    // place.
    if (!checks_.CheckNewPosition(centre, identity_, message))
        return false;
    laps_.ClearOutline();
    Route projected;
    // The plane coordinates are relative to the new centre, the same midpoint of the extent that
    // SetExtentAndCentre is given the limits of below. Projecting around another point would shift
    // the outline against its origin.
    ProjectLatLonsToLocal(centre, points, projected);
    Route simplified;
    IGeometryUtilities::SimplifyRoute(projected, simplified);
    // The gates are tested against the outline being replaced, which is already gone: the
    // start/finish stays the candidate.
    const std::vector<SLatLon>& gates = gates_.GetGates();
    const SLatLon candidate = gates.empty() ? SLatLon{} : gates[0];
    outline_.SetExtentAndCentre(minLatitude, maxLatitude, minLongitude, maxLongitude);
    outline_.AssignLocal(std::move(simplified));

    const std::vector<SLatLon>& outline = outline_.GetOutline();
    // The gap between the ends decides: ends 1500 m apart still make a closed circuit, ends 2500 m
    // apart an open one. An outline left empty is treated as closed.
    if (outline.empty() || outline.front().DistanceTo(outline.back()) < kOpenCircuitMetres)
    {
        outline_.SetOpen(false);
        // A type that is kept is assigned again all the same, so its name is in today's language.
        const CFileTkk* file = file_.Get();
        // With no file, or with a closed one, the type becomes race track; with a file of an open
        // circuit the present type is kept.
        const bool raceTrack = file == nullptr || file->IsClosedCircuit();
        identity_.AssignTrackType(raceTrack ? kRaceTrack : identity_.GetTrackType());
        // A recording is cut into laps at its start/finish, so the old splits are dropped and that
        // one gate remains. An outline that was not recorded keeps its gates.
        if (outline_.IsRecorded())
        {
            gates_.SetGates({candidate});
            edits_.SplitLaps();
        }
    }
    else
    {
        outline_.SetOpen(true);
        // An open circuit gets its two ends as gates and the whole outline as its single lap: 501
        // points give the boundaries 0 and 500.
        gates_.SetGates({outline.front(), outline.back()});
        laps_.SetBoundaries({0, outline.size() - 1});
        identity_.AssignTrackType(kOpenCircuitType);
    }
    // The order matters: the length is measured on the new laps, the text follows the length, and
    // the checks need the final gates and outline.
    edits_.ComputeLength();
    identity_.UpdateLengthText();
    edits_.RunChecks();
    return true;
}

bool CTrackFileLoaders::SetOutlinePoints(const std::vector<SLatLon>& points, bool force, std::wstring& message)
{
    message.clear();
    const auto same = [](const SLatLon& a, const SLatLon& b) {
        return a.latitude == b.latitude && a.longitude == b.longitude;
    };
    const std::vector<SLatLon>& outline = outline_.GetOutline();
    // The comparison is exact and covers the number of points too; an unchanged list succeeds
    // without marking the track modified.
    if (!force && std::equal(points.begin(), points.end(), outline.begin(), outline.end(), same))
        return true;
    SLatLonExtent extent;
    for (const SLatLon& p : points)
        if (p.latitude != 0 || p.longitude != 0)
            extent.Add(p.latitude, p.longitude);
    // Set before the outline goes in, because SetOutline splits the laps at the start/finish only
    // for a recorded track.
    outline_.SetRecorded(true);
    if (!SetOutline(points, extent.minLatitude, extent.maxLatitude, extent.minLongitude, extent.maxLongitude, message))
        return false;
    identity_.MarkModified();
    identity_.MarkOutlineChanged();
    return true;
}

bool CTrackFileLoaders::LoadKMBFile(const std::wstring& path, bool force, std::wstring& message)
{
    message.clear();
    TrackFileReader read = nullptr;
    if (auto answer = StartLoad(lastLoadedPath_, path, force, ETrackFileKind::Kmb, read))
        return *answer;
    STrackFileRead file;
    if (!read(path, {}, file, message))
    {
        LogMessage(klog::kTkk, klog::kError, {kFile, "CAttributiPista::LoadKMBFile"}, L"Error reading file %s",
                   path.c_str());
        return false;
    }
    const std::vector<SLatLon>& kept = file.outline;
    const SLatLonExtent e = ExtentOf(kept);
    if (!SetOutline(kept, e.minLatitude, e.maxLatitude, e.minLongitude, e.maxLongitude, message))
        return false;
    // Noted only after success, so a load that failed is tried again on the next call, even
    // without force.
    lastLoadedPath_ = path;
    identity_.MarkModified();
    identity_.MarkOutlineChanged();
    return true;
}

bool CTrackFileLoaders::LoadGPKFile(const std::wstring& path, bool force, std::wstring& message)
{
    return LoadRecordedFile(path, force, ETrackFileKind::Gpk, message);
}

bool CTrackFileLoaders::LoadWLMFile(const std::wstring& path, bool force, std::wstring& message)
{
    return LoadRecordedFile(path, force, ETrackFileKind::Wlm, message);
}

bool CTrackFileLoaders::LoadGPXFile(const std::wstring& path, bool force, std::wstring& message)
{
    return LoadRecordedFile(path, force, ETrackFileKind::Gpx, message);
}

// The recorded positions go in as a point list does: recorded, over the extent of the positions.
bool CTrackFileLoaders::LoadRecordedFile(const std::wstring& path, bool force, ETrackFileKind kind,
                                         std::wstring& message)
{
    message.clear();
    TrackFileReader read = nullptr;
    if (auto answer = StartLoad(lastLoadedPath_, path, force, kind, read))
        return *answer;
    STrackFileRead file;
    // Forced, so that positions equal to the present outline are still put in; the marks for
    // modified and changed are set inside.
    if (!read(path, {}, file, message) || !SetOutlinePoints(file.outline, true, message))
        return false;
    lastLoadedPath_ = path;
    return true;
}

bool CTrackFileLoaders::LoadKMLFile(const std::wstring& path, bool force, STrackDescription& description, bool recorded,
                                    bool allFolders, std::wstring& message)
{
    message.clear();
    TrackFileReader read = nullptr;
    if (auto answer = StartLoad(lastLoadedPath_, path, force, ETrackFileKind::Kml, read))
        return *answer;
    STrackReadOptions options;
    options.allFolders = allFolders;
    STrackFileRead file;
    if (!read(path, options, file, message))
        return false;
    // The flag is only ever raised here: a file that is not recorded does not clear it.
    if (recorded || file.recorded)
        outline_.SetRecorded(true);
    description = file.description;

    // A gate is added at a placeholder position and then moved to its real one, and the counter
    // moves on only when the adding succeeded. The gates go in before the outline, which may
    // replace them: an open outline puts its two ends in their place, and a closed recorded one
    // keeps just the first.
    uint32_t gate = 0;
    for (const SLatLon& p : file.gates)
        if (edits_.AddGate(gate, 0, 0))
            edits_.SetGate(gate++, p.latitude, p.longitude, false);

    const std::vector<SLatLon>& kept = file.outline;
    // A refused outline leaves the old one and the refusal in the message: the file was read all the same.
    if (!kept.empty())
    {
        const SLatLonExtent e = ExtentOf(kept);
        SetOutline(kept, e.minLatitude, e.maxLatitude, e.minLongitude, e.maxLongitude, message);
    }
    identity_.MarkOutlineChanged();
    return true;
}

bool CTrackFileLoaders::LoadTKKFile(const std::wstring& path, bool force)
{
    if (path == lastLoadedPath_ && !force)
        return true;
    const klog::Site site{kFile, "CAttributiPista::LoadTKKFile"};
    if (!IFileSystem::FileExists(path))
    {
        LogMessage(klog::kTkk, klog::kError, site, L"tkk file %s does not exist", path.c_str());
        return false;
    }
    // Read with the reference point moved to the centre of the route.
    CFileTkk& f = file_.Attach(std::make_unique<CFileTkk>(path, false, false, true));
    if (!f.IsValid())
    {
        LogMessage(klog::kTkk, klog::kError, site, L"tkk file %s is not good", path.c_str());
        // An invalid file must not stay attached, since SetOutline and ReverseDirection consult
        // the attached file. The reference f is not used after this.
        file_.Detach();
        return false;
    }
    identity_.LoadFrom(f);
    // Set before the points are read, because closing the outline and turning it to the start line
    // below both depend on it.
    outline_.SetOpen(!f.IsClosedCircuit());
    gates_.SetGateGroupKindRead(f.GetCurrentGateGroupKind());

    lastLoadedPath_ = path;
    laps_.ClearOutline();
    identity_.MarkModified();

    SLatLonExtent extent;
    std::vector<SLatLon> outline;
    for (const SRoutePoint& p : f.GetTagDatiPuntiTracciato())
    {
        const SLatLon q{p.Get<int32_t, SRoutePoint::kLatitude>() * kDegreesPerUnit,
                        p.Get<int32_t, SRoutePoint::kLongitude>() * kDegreesPerUnit};
        // Repeated neighbours are dropped, as they would give segments of no length: A, A, B, A
        // becomes A, B, A. A later return to the same place is kept.
        if (!outline.empty() && outline.back().latitude == q.latitude && outline.back().longitude == q.longitude)
            continue;
        outline.push_back(q);
        extent.Add(q.latitude, q.longitude);
    }
    // A closed circuit is stored here with its first point repeated at the end: A, B, C becomes A,
    // B, C, A. With fewer than three points there is no loop to close.
    if (!outline_.IsOpenCircuit() && outline.size() >= 3 &&
        (outline.front().latitude != outline.back().latitude || outline.front().longitude != outline.back().longitude))
        outline.push_back(outline.front());

    const uint8_t* first = nullptr;
    const int32_t count = f.GetGateGroup(first, kCurrentGateKind);
    std::vector<SLatLon> gates;
    // A count of zero or less skips the loop, so the pointer is not read then.
    for (int32_t k = 0; k < count; ++k)
    {
        const SGateEntry entry = ReadGateEntry(first + k * kGateEntrySize);
        gates.push_back({entry.latitude * kDegreesPerUnit, entry.longitude * kDegreesPerUnit});
        // The gates widen the extent too, so it covers a gate beside the route and exists even
        // when the file has gates but no points.
        extent.Add(gates.back().latitude, gates.back().longitude);
    }
    // The centre has to be set before the degrees are assigned, as it is the origin of the plane
    // coordinates.
    outline_.SetExtentAndCentre(extent.minLatitude, extent.maxLatitude, extent.minLongitude, extent.maxLongitude);
    outline_.AssignDegrees(std::move(outline));
    if (outline_.GetOutline().empty())
        // Without an outline the plane extent is that of the gates.
        outline_.SetLocalExtentOf(gates);
    // A closed outline is turned to begin at the start/finish. The gate is projected around the
    // same origin as the outline, and the turning is done on a copy that is then assigned back.
    if (!gates.empty() && !outline_.GetLocalOutline().empty() && !outline_.IsOpenCircuit())
    {
        SPto start;
        ProjectLatLonToLocal(outline_.GetOrigin(), gates[0], start);
        Route local = outline_.GetLocalOutline();
        RotateClosedRouteToPoint(local, start);
        outline_.AssignLocal(std::move(local));
    }
    // Handed over last, because the steps above still read the list that is moved away here.
    gates_.SetGates(std::move(gates));

    const float plotAngle = f.GetTrackAnglePlot();
    // An angle of 0 leaves the present one as it is.
    if (plotAngle != 0 && outline_.SetPlotAngle(plotAngle))
        identity_.MarkModified();
    const Route& local = outline_.GetLocalOutline();
    // A length below 10 is replaced by the sum of the segments. A closed square with sides of 100
    // has five points and four segments, which gives 400. With two points or fewer the length is
    // left alone.
    if (identity_.GetTrackLength() < 10 && local.size() > 2)
    {
        double sum = 0;
        for (size_t i = 1; i < local.size(); ++i)
            sum += std::hypot(local[i].x - local[i - 1].x, local[i].y - local[i - 1].y);
        identity_.SetTrackLength(static_cast<float>(sum));
    }
    identity_.UpdateLengthText();
    return true;
}

void CTrackFileLoaders::ReverseDirection()
{
    identity_.MarkModified();
    identity_.MarkOutlineChanged();
    // The plane outline follows, and laps of the old direction no longer fit.
    outline_.Reverse();
    laps_.ClearLaps();
    identity_.ReverseNames();
    CFileTkk* file = file_.Get();
    if (file == nullptr)
        return;
    // The gates are changed in this local variant, and reach the file only when it is set again at
    // the end.
    STagInfoVarianteTKK_fw variant = file->GetTagInfoVariante();
    // Gate kinds are numbered from 1, so the last one is included.
    for (uint8_t kind = 1; kind <= kGateGroupCount; ++kind)
    {
        uint8_t* first = nullptr;
        // The count includes the start/finish. With 5 entries, 1 changes place with 4 and 2 with
        // 3; with 4 entries, 1 changes with 3 and 2 stays; with fewer than 3 nothing moves.
        const int32_t n = GetGateGroup(variant.GateBlock(), first, kind);
        // The start/finish stays; the splits come in the other order.
        for (int32_t a = 1, b = n - 1; a < b; ++a, --b)
        {
            // Both entries are copied out first, since writing one into the block would otherwise
            // overwrite the other before it is read.
            uint8_t entryA[kGateEntrySize], entryB[kGateEntrySize];
            std::copy_n(first + a * kGateEntrySize, kGateEntrySize, entryA);
            std::copy_n(first + b * kGateEntrySize, kGateEntrySize, entryB);
            SetGateEntry(variant.GateBlock(), a, entryB, kind);
            SetGateEntry(variant.GateBlock(), b, entryA, kind);
        }
    }
    // The names were already reversed above, so the file receives them together with the new order
    // of the gates.
    file->SetTagInfoVariante(identity_.GetLongName(), identity_.GetShortName(), variant);
}
