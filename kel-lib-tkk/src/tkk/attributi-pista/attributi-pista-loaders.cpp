// The loaders: a complete track from a TKK file, an outline (and for KML, gates and a
// description) from KMB, GPK, WLM, GPX and KML files and from point lists, the step that installs
// a new outline, and the reversal of the driving direction.
#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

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
#include "kel-lib-util-func/src/identity/nomi-nazioni.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "kel-lib-util-func/src/text/text-conversion-utf8.h"
#include "logging/log.h"

namespace
{
constexpr const char* kFile = "attributi-pista-loaders.cpp";
// Closer than this, the first and last points of an outline close a circuit.
constexpr double kOpenCircuitMetres = 2000;
constexpr uint32_t kRaceTrack = 1, kOpenCircuitType = 9;
// Coordinates are stored as integers in ten-millionths of a degree: 451234567 is 45.1234567.
constexpr double kDegreesPerUnit = 1e-7;

struct SLatLonExtent
{
    // The limits start inverted, so the first point sets all four. The maxima need the negated
    // largest value, because min() of a double is a tiny positive number and would hide negative
    // coordinates. With no point added, the middle of either pair works out as 0.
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
    // Comes before the file is looked at: a path loaded already answers true even if the file has
    // since gone.
    if (path == lastLoaded && !force)
        return true;
    AssembleTrackFileFormats();
    STrackFileFormat format;
    // Existence, known format, matching kind and a usable reader are tested in this order.
    // `reader` is written only once they all hold, so callers may use it only when no answer comes
    // back.
    if (!IFileSystem::FileExists(path) || !CTrackFileFormats::GetInstance().Find(path, format) || format.kind != kind ||
        format.read == nullptr)
        return false;
    reader = format.read;
    return std::nullopt;
}

// The characters in reverse order; a character of two UTF-16 units keeps its units in order.
std::wstring Reversed(const std::wstring& text)
{
    std::wstring out(text.rbegin(), text.rend());
    // Plain reversal puts the low half of a pair before the high one. For the units high, low, a
    // it gives a, low, high; the swap makes that a, high, low, and the extra step passes over the
    // mended pair.
    for (size_t i = 0; i + 1 < out.size(); ++i)
        if (textcodec::IsLowSurrogate(static_cast<char32_t>(out[i])) &&
            textcodec::IsHighSurrogate(static_cast<char32_t>(out[i + 1])))
        {
            std::swap(out[i], out[i + 1]);
            ++i;
        }
    return out;
}
} // namespace

// Installs an outline around the centre of its extent. The points are projected to the plane,
// simplified there and converted back, so outline_ and localOutline_ hold the same points in the
// same order, though possibly fewer than were given.
bool CAttributiPista::SetOutline(const std::vector<SLatLon>& points, double minLatitude, double maxLatitude,
                                 double minLongitude, double maxLongitude, std::wstring& message)
{
    if (points.empty())
        return false;
    const SLatLon centre{(minLatitude + maxLatitude) / 2, (minLongitude + maxLongitude) / 2};
    message.clear();
    // The check has to come before ClearOutline: a refused position then leaves the present
    // outline in place and its reason in the message.
    if (!CheckNewPosition(centre, message))
        return false;
    ClearOutline();
    Route projected;
    ProjectLatLonsToLocal(centre, points, projected);
    IGeometryUtilities::SimplifyRoute(projected, localOutline_);
    // The gates are tested against the outline being replaced, which is already gone: the
    // start/finish stays the candidate.
    const SLatLon candidate = gates_.empty() ? SLatLon{} : gates_[0];
    UnprojectLocalToLatLons(centre, localOutline_, outline_);
    RecomputeLocalExtent();
    // The plane coordinates are relative to this centre. It must be set before SplitLaps below,
    // which projects the gate with origin_ and would otherwise look for it in the wrong place.
    origin_ = centre;
    minLatitude_ = minLatitude;
    maxLatitude_ = maxLatitude;
    minLongitude_ = minLongitude;
    maxLongitude_ = maxLongitude;

    // An outline whose ends are 1500 metres apart is still a circuit, one with 2500 metres between
    // them an open course. The test for empty comes first because front() and back() need a point.
    if (outline_.empty() || outline_.front().DistanceTo(outline_.back()) < kOpenCircuitMetres)
    {
        openCircuit_ = false;
        // A loaded TKK file that describes an open course keeps its own track type, even if the
        // new outline closes.
        if (!file_ || file_->IsClosedCircuit())
            trackType_ = kRaceTrack;
        // Only recorded outlines are divided into laps, and only these have their gates cut down
        // to the start/finish. The split may add crossing points to both outlines.
        if (recordedOutline_)
        {
            gates_.assign(1, candidate);
            SplitLaps();
        }
    }
    else
    {
        openCircuit_ = true;
        // An open course takes its two ends as start and finish, and the whole outline lies
        // between its two boundaries.
        gates_ = {outline_.front(), outline_.back()};
        lapBoundaries_ = {0, outline_.size() - 1};
        trackType_ = kOpenCircuitType;
    }
    trackTypeName_ = TrackTypeDisplayName(static_cast<int32_t>(trackType_), false);
    // Measured once more after either branch, because a split that found no lap leaves the length
    // alone. The text is made from the new length, so it follows.
    ComputeLength();
    UpdateLengthText();
    RunChecks();
    return true;
}

bool CAttributiPista::SetOutlinePoints(const std::vector<SLatLon>& points, bool force, std::wstring& message)
{
    message.clear();
    const auto same = [](const SLatLon& a, const SLatLon& b) {
        return a.latitude == b.latitude && a.longitude == b.longitude;
    };
    // The comparison with four iterators takes the lengths into account too, so a list that is
    // merely the beginning of the outline does not count as equal.
    if (!force && std::equal(points.begin(), points.end(), outline_.begin(), outline_.end(), same))
        return true;
    SLatLonExtent extent;
    for (const SLatLon& p : points)
        if (p.latitude != 0 || p.longitude != 0)
            extent.Add(p.latitude, p.longitude);
    // Must be set before SetOutline, which reads it to decide whether the outline is split into
    // laps.
    recordedOutline_ = true;
    if (!SetOutline(points, extent.minLatitude, extent.maxLatitude, extent.minLongitude, extent.maxLongitude, message))
        return false;
    modified_ = true;
    outlineChanged_ = true;
    return true;
}

// Hands the outline straight to SetOutline and leaves recordedOutline_ as it is, unlike the
// loaders that go through SetOutlinePoints. Reading a KMB file therefore does not by itself cause
// a split into laps.
bool CAttributiPista::LoadKMBFile(const std::wstring& path, bool force, std::wstring& message)
{
    message.clear();
    TrackFileReader read = nullptr;
    // The condition asks whether there is an answer, not whether it is true: a refusal is an
    // answer as well and returns false here. Only an empty result goes on to the reading.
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
    // Remembered only after success, so that a failed file is tried again at the next call without
    // `force`.
    lastLoadedPath_ = path;
    modified_ = true;
    outlineChanged_ = true;
    return true;
}

// The recorded positions go in as a point list does: recorded, over the extent of the positions.
bool CAttributiPista::LoadRecordedFile(const std::wstring& path, bool force, ETrackFileKind kind, std::wstring& message)
{
    message.clear();
    TrackFileReader read = nullptr;
    if (auto answer = StartLoad(lastLoadedPath_, path, force, kind, read))
        return *answer;
    STrackFileRead file;
    // Reading comes first, and its failure skips the installation. The outline is forced in
    // whatever the caller's `force` was, since that one only decides whether the same path is read
    // again.
    if (!read(path, {}, file, message) || !SetOutlinePoints(file.outline, true, message))
        return false;
    lastLoadedPath_ = path;
    return true;
}

// This loader and the next two differ only in the kind they ask for. StartLoad compares it with
// the format found for the path, so a GPX file given here is refused.
bool CAttributiPista::LoadGPKFile(const std::wstring& path, bool force, std::wstring& message)
{
    return LoadRecordedFile(path, force, ETrackFileKind::Gpk, message);
}

bool CAttributiPista::LoadWLMFile(const std::wstring& path, bool force, std::wstring& message)
{
    return LoadRecordedFile(path, force, ETrackFileKind::Wlm, message);
}

bool CAttributiPista::LoadGPXFile(const std::wstring& path, bool force, std::wstring& message)
{
    return LoadRecordedFile(path, force, ETrackFileKind::Gpx, message);
}

bool CAttributiPista::LoadKMLFile(const std::wstring& path, bool force, STrackDescription& description, bool recorded,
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
    // Either the caller or the file can declare the outline recorded; neither clears the mark. It
    // has to be set before SetOutline runs.
    if (recorded || file.recorded)
        recordedOutline_ = true;
    description = file.description;

    uint32_t gate = 0;
    // The number advances only when a gate could be added, so a refused one leaves no gap and the
    // next position tries the same number.
    for (const SLatLon& p : file.gates)
        if (AddGate(gate, 0, 0))
            SetGate(gate++, p.latitude, p.longitude, false);

    const std::vector<SLatLon>& kept = file.outline;
    // A refused outline leaves the old one and the refusal in the message: the file was read all the same.
    if (!kept.empty())
    {
        const SLatLonExtent e = ExtentOf(kept);
        SetOutline(kept, e.minLatitude, e.maxLatitude, e.minLongitude, e.maxLongitude, message);
    }
    outlineChanged_ = true;
    return true;
}

// Fills the attributes from the file and takes over the stored route directly, without the
// position check and the simplification of SetOutline. The order matters: outline and gates give
// the extent, the extent gives the origin, and only then can anything be projected to the plane.
bool CAttributiPista::LoadTKKFile(const std::wstring& path, bool force)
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
    file_ = std::make_unique<CFileTkk>(path, false, false, true);
    // The previous file has been replaced by now, so a bad one leaves file_ empty. The attributes
    // below are not touched in that case.
    if (!file_->IsValid())
    {
        LogMessage(klog::kTkk, klog::kError, site, L"tkk file %s is not good", path.c_str());
        file_.reset();
        return false;
    }
    CFileTkk& f = *file_;
    shortName_ = f.GetNomeCorto();
    longName_ = f.GetNomeLungo();
    city_ = f.GetCitta();
    address_ = f.GetTrackAddress();
    telephone_ = f.GetTrackTelephone();
    postalCode_ = f.GetTrackPostalCode();
    webSite_ = f.GetTrackURL();
    comment_ = f.GetTrackComment();
    f.GetTrackLogo(logoPath_);

    // The vector serves as an optional value: it holds one header, or nothing if the file has
    // none.
    zotsHeader_.assign(1, SZotsHeader());
    if (!f.GetZotsHeader(zotsHeader_[0]))
        zotsHeader_.clear();
    f.GetZotsItems(zotsItems_);
    openCircuit_ = !f.IsClosedCircuit();

    f.GetNationAndSubNationCode(nationCode_, subNationCode_);
    // Emptied before the lookups, so that a name from the track loaded before cannot be carried
    // over through them.
    nationName_.clear();
    regionName_.clear();
    GetNomiNazioni()->GetNomeNazione(nationCode_, nationName_);
    GetNomiNazioni()->GetNomeRegione(nationCode_, subNationCode_, regionName_);

    trackType_ = static_cast<uint32_t>(f.GetTrackType());
    trackTypeName_ = TrackTypeDisplayName(static_cast<int32_t>(trackType_), false);
    surface_ = static_cast<uint32_t>(f.GetDatiFondoStradale());
    surfaceName_ = SurfaceDisplayName(static_cast<int32_t>(surface_), false);
    standardLength_ = static_cast<uint32_t>(f.GetTrackLength());
    length_ = f.GetTrackLengthValue();
    UpdateLengthText();
    f.GetVariantDate(variantDate_);
    gateGroupKindRead_ = f.GetCurrentGateGroupKind();

    // At most one of the three ends up true. The first key flag wins over the second, a file
    // without key flags is a user track, and the second flag is asked only for what remains.
    originalTrack_ = developerTrack_ = userTrack_ = false;
    if (f.GetKeyFirstFlag())
        originalTrack_ = true;
    else if (f.HasNoKeyFlags())
        userTrack_ = true;
    else
        developerTrack_ = f.GetKeySecondFlag();

    lastLoadedPath_ = path;
    ClearOutline();
    modified_ = true;

    SLatLonExtent extent;
    for (const SRoutePoint& p : f.GetTagDatiPuntiTracciato())
    {
        const SLatLon q{p.Get<int32_t, SRoutePoint::kLatitude>() * kDegreesPerUnit,
                        p.Get<int32_t, SRoutePoint::kLongitude>() * kDegreesPerUnit};
        // Repeated neighbours are dropped because a segment between them would have no length or
        // direction. Exact comparison is enough here, as equal stored integers give equal doubles.
        // The extent misses nothing, since it has the same point already.
        if (!outline_.empty() && outline_.back().latitude == q.latitude && outline_.back().longitude == q.longitude)
            continue;
        outline_.push_back(q);
        extent.Add(q.latitude, q.longitude);
    }
    // A circuit is held with its first point repeated at the end, so that the closing stretch is a
    // segment like the others. Fewer than three points enclose nothing and stay as they are.
    if (!openCircuit_ && outline_.size() >= 3 &&
        (outline_.front().latitude != outline_.back().latitude ||
         outline_.front().longitude != outline_.back().longitude))
        outline_.push_back(outline_.front());

    const uint8_t* first = nullptr;
    const int32_t count = f.GetGateGroup(first, kCurrentGateKind);
    gates_.clear();
    // The entries lie one after another, kGateEntrySize bytes each, from the address GetGateGroup
    // supplied.
    for (int32_t k = 0; k < count; ++k)
    {
        const SGateEntry entry = ReadGateEntry(first + k * kGateEntrySize);
        gates_.push_back({entry.latitude * kDegreesPerUnit, entry.longitude * kDegreesPerUnit});
        // Gates widen the extent as well, so one beside the route still lies within the limits and
        // influences the centre.
        extent.Add(gates_.back().latitude, gates_.back().longitude);
    }
    minLatitude_ = extent.minLatitude;
    maxLatitude_ = extent.maxLatitude;
    minLongitude_ = extent.minLongitude;
    maxLongitude_ = extent.maxLongitude;
    origin_ = {(minLatitude_ + maxLatitude_) / 2, (minLongitude_ + maxLongitude_) / 2};

    if (!outline_.empty())
    {
        ProjectLatLonsToLocal(origin_, outline_, localOutline_);
        RecomputeLocalExtent();
    }
    else
    {
        // Without an outline the plane extent is that of the gates.
        localMinX_ = localMinY_ = std::numeric_limits<double>::max();
        localMaxX_ = localMaxY_ = -std::numeric_limits<double>::max();
        for (const SLatLon& g : gates_)
        {
            double x = 0, y = 0;
            LatLonToLocalXY(g.latitude, g.longitude, origin_.latitude, origin_.longitude, x, y);
            localMinX_ = std::min(localMinX_, x);
            localMinY_ = std::min(localMinY_, y);
            localMaxX_ = std::max(localMaxX_, x);
            localMaxY_ = std::max(localMaxY_, y);
        }
    }
    if (!gates_.empty() && !localOutline_.empty() && !openCircuit_)
    {
        SPto start;
        ProjectLatLonToLocal(origin_, gates_[0], start);
        // Makes the circuit begin at the start/finish. The rotation works on the plane outline
        // only, so the geographic one is rebuilt from it at once; otherwise one index would mean
        // two different points.
        RotateClosedRouteToPoint(localOutline_, start);
        RebuildOutlineFromLocal();
    }

    const float plotAngle = f.GetTrackAnglePlot();
    // An angle of 0 in the file counts as not given and leaves the present one unchanged.
    if (plotAngle != 0 && plotAngle != plotAngle_)
    {
        plotAngle_ = plotAngle;
        modified_ = true;
    }
    // A length below 10 is taken as missing and replaced by the sum of the straight segments. For
    // points at (0, 0), (30, 40) and (30, 100) that is 50 + 60 = 110.
    if (length_ < 10 && localOutline_.size() > 2)
    {
        double sum = 0;
        for (size_t i = 1; i < localOutline_.size(); ++i)
            sum += std::hypot(localOutline_[i].x - localOutline_[i - 1].x, localOutline_[i].y - localOutline_[i - 1].y);
        length_ = static_cast<float>(sum);
    }
    // Repeated although the text was made above, because the length may have been replaced since.
    UpdateLengthText();
    return true;
}

// Turns both outlines round together, so equal indices go on meaning the same point. With a TKK
// file loaded, its gate groups and names are changed to match; otherwise the work ends with the
// names.
void CAttributiPista::ReverseDirection()
{
    modified_ = true;
    outlineChanged_ = true;
    // The plane outline follows, and laps of the old direction no longer fit.
    std::reverse(outline_.begin(), outline_.end());
    std::reverse(localOutline_.begin(), localOutline_.end());
    lapBoundaries_.clear();
    selectedLap_ = kNoLap;
    longName_ += L" ";
    longName_ += gettext(L"Reverse");
    // The short name is spelt backwards, ABC becoming CBA, while the long name gets the translated
    // word added.
    shortName_ = Reversed(shortName_);
    if (!file_)
        return;
    // The gate groups are edited in this local object; the file object receives them only through
    // SetTagInfoVariante at the end, together with the new names.
    STagInfoVarianteTKK_fw variant = file_->GetTagInfoVariante();
    for (uint8_t kind = 1; kind <= kGateGroupCount; ++kind)
    {
        uint8_t* first = nullptr;
        const int32_t n = GetGateGroup(variant.GateBlock(), first, kind);
        // The start/finish stays; the splits come in the other order.
        for (int32_t a = 1, b = n - 1; a < b; ++a, --b)
        {
            // Both entries are copied out before either is written back, because `first` points
            // into the block being changed and the first write would destroy the entry needed for
            // the second.
            uint8_t entryA[kGateEntrySize], entryB[kGateEntrySize];
            std::copy_n(first + a * kGateEntrySize, kGateEntrySize, entryA);
            std::copy_n(first + b * kGateEntrySize, kGateEntrySize, entryB);
            SetGateEntry(variant.GateBlock(), a, entryB, kind);
            SetGateEntry(variant.GateBlock(), b, entryA, kind);
        }
    }
    file_->SetTagInfoVariante(longName_, shortName_, variant);
}
