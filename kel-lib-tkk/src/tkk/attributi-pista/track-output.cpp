/*
 * Writes a track into a TKK file, describes it as a KML or placement record, and decides whether
 * two tracks are the same. Both save methods attach a new file where needed, take its variant
 * record as a local value, let WriteTrackRecords fill file and variant, hand the variant back and
 * only then write to the folder. Saving leaves its result text in `out`; an empty one means the
 * save failed, and the identity then keeps its modified mark. The identity, outline, laps, gates
 * and file are held by reference, so they must outlive the object.
 */
#include "kel-lib-tkk/src/tkk/attributi-pista/track-output.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>

#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"
#include "kel-lib-tkk/src/track-formats/nation-codes.h"
#include "kel-lib-tkk/src/track-formats/track-codes.h"
#include "kel-lib-util-func/src/identity/nomi-nazioni.h"
#include "kel-lib-util-func/src/text/calendar-time.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

namespace
{
using V = STagInfoVarianteTKK_fw;

// 1e-7 degree, half away from zero. A value that is no number writes 0 and one beyond the
// field's range its nearest limit: converting either would be undefined.
int32_t ToUnits(double degrees)
{
    // The half is added away from zero because the cast cuts off the fraction: -0.00000016 degrees
    // scales to -1.6, becomes -2.1 and is stored as -2. The clamp comes after the rounding, so the
    // added half cannot push a value out of range.
    const double scaled = degrees * 10000000.0;
    if (std::isnan(scaled))
        return 0;
    const double rounded = scaled < 0 ? scaled - 0.5 : scaled + 0.5;
    return static_cast<int32_t>(std::clamp<double>(rounded, INT32_MIN, INT32_MAX));
}

// A file made new has an all-zero key text until it is saved under one.
bool HasKeyText(const std::wstring& keyText)
{
    // Only the first eight characters are looked at, and an empty text counts as no key.
    for (size_t i = 0; i < keyText.size() && i < 8; ++i)
        if (keyText[i] != 0)
            return true;
    return false;
}

SKmlPoint KmlPoint(const SLatLon& p) { return {p.latitude, p.longitude, 0}; }
} // namespace

// Fills two targets: the names, address, route and logo go straight into the file, while the
// gates, length, origin and plot angle go into the variant, which the caller must still hand to
// SetTagInfoVariante. With `withRoute` false the route in the file is not set.
void CTrackOutput::WriteTrackRecords(CFileTkk& file, V& variant, bool withRoute) const
{
    file.SetNomeLungo(identity_.GetLongName());
    file.SetTrackComment(identity_.GetComment());
    file.SetCitta(identity_.GetCity());
    file.SetTrackAddress(identity_.GetAddress());
    file.SetTrackPostalCode(identity_.GetPostalCode());
    file.SetTrackTelephone(identity_.GetTelephone());
    file.SetTrackURL(identity_.GetWebSite());
    file.SetNationAndSubNationCode(identity_.GetNationCode(), identity_.GetSubNationCode());
    file.SetDatiFondoStradale(static_cast<int32_t>(identity_.GetSurface()));

    if (withRoute)
    {
        const std::vector<SLatLon>& outline = outline_.GetOutline();
        std::vector<SRoutePoint> route;
        // Both end indices belong to the stored route. The test against the outline's size stops
        // the loop early when the lap end lies beyond the last point, and an empty outline gives
        // an empty route.
        for (uint64_t i = laps_.LapStartIndex(); i <= laps_.LapEndIndex() && i < outline.size(); ++i)
        {
            SRoutePoint& p = route.emplace_back();
            p.Set<int32_t, SRoutePoint::kLatitude>(ToUnits(outline[i].latitude));
            p.Set<int32_t, SRoutePoint::kLongitude>(ToUnits(outline[i].longitude));
        }
        file.SetTagDatiPuntiTracciato(route);
    }
    // The logo is taken from its file: a logo read with the track is written out first, or the
    // file would lose it.
    file.WriteLogoFile();
    file.SetTrackLogo(identity_.GetLogoPath());

    variant.Set<float, V::kPlotRotation>(outline_.GetPlotAngle());
    // The width of the group the file had, taken before the gates replace it.
    const int32_t width = GetTrackWidth(variant.GateBlock(), kCurrentGateKind);
    const auto kind = static_cast<uint8_t>(gates_.GetGateGroupKindToWrite());
    variant.Set<uint8_t, V::kGateKind>(kind);
    const std::vector<SLatLon>& gates = gates_.GetGates();
    // A gate's place in the list is its slot in the group. Each entry is written whole, so the
    // width read above has to be put into every one of them or it would be lost.
    for (size_t i = 0; i < gates.size(); ++i)
    {
        uint8_t entry[kGateEntrySize];
        WriteGateEntry(entry, {ToUnits(gates[i].latitude), ToUnits(gates[i].longitude), 0, width});
        SetGateEntry(variant.GateBlock(), static_cast<int32_t>(i), entry, kind);
    }
    if (gates.empty())
        ClearGateEntry(variant.GateBlock(), 0, kind);
    // The variant came from the file and may still hold gates of an earlier save; the slots behind
    // the last gate are cleared so that none of them survives.
    for (size_t i = gates.size(); i < kGateEntriesPerGroup; ++i)
        ClearGateEntry(variant.GateBlock(), static_cast<int32_t>(i), kind);

    const int32_t code = static_cast<int32_t>(identity_.GetStandardLength());
    const float length = identity_.GetTrackLength();
    SetStandardLength(variant, &code, &length);
    variant.Set<int32_t, V::kLatitude>(ToUnits(outline_.GetOrigin().latitude));
    variant.Set<int32_t, V::kLongitude>(ToUnits(outline_.GetOrigin().longitude));
    variant.Set<int32_t, V::kAltitude>(0);
    variant.Set<int32_t, V::kTrackType>(static_cast<int32_t>(identity_.GetTrackType()));
}

// Both save methods call this before the file is written, so the extent and nation are remembered
// even if the save then fails.
void CTrackOutput::RememberAsLastTrack() const
{
    ITrackLastInfo* last = GetTrackLastInfo();
    last->SetLatMin(outline_.GetMinLatitude());
    last->SetLatMax(outline_.GetMaxLatitude());
    last->SetLonMin(outline_.GetMinLongitude());
    last->SetLonMax(outline_.GetMaxLongitude());
    last->SetNationCodes(identity_.GetNationCode(), identity_.GetSubNationCode());
}

// With `save` false, an attached file whose first key flag is set keeps its variant key and is
// saved under its own key text, if it has one. With `save` true, or with a newly made file, the
// variant gets a new key and the key text passed on is empty. `out` is cleared before `folder` is
// used, so the two must be different strings.
std::wstring& CTrackOutput::SaveAsNewTkkFile(std::wstring& out, const std::wstring& folder, bool save)
{
    out.clear();
    // An original track's file is kept and gets a new variant; any other is replaced by a new one.
    const bool isNew = !file_.IsAttached() || !file_.Get()->GetKeyFirstFlag();
    CFileTkk& file = isNew ? file_.Attach(std::make_unique<CFileTkk>(1, 0, true)) : *file_.Get();
    V variant = file.GetTagInfoVariante();
    // The route is written whether or not the outline changed, because the file may be the new one
    // attached just above.
    WriteTrackRecords(file, variant, true);
    file.SetTrackAnglePlot(outline_.GetPlotAngle());
    RememberAsLastTrack();
    if (isNew || save)
        // The record written below carries the key, or the new one would be overwritten by the old.
        variant.Set<uint64_t, V::kTrackKey>(file.NewVariantKey(false));
    // Has to precede SetTagInfoVariante: codes set on the local record afterwards would not reach
    // the file.
    SetNationCodesFromIso(variant, identity_.GetNationCode(), identity_.GetSubNationCode());
    file.SetTagInfoVariante(identity_.GetLongName(), identity_.GetShortName(), variant);

    std::wstring keyText;
    file.GetKeyText(keyText);
    const bool ownKey = !save && !isNew && HasKeyText(keyText);
    out = file.SalvaFileInPath(folder, ownKey ? keyText : std::wstring());
    // A failed save leaves the changes to be saved.
    if (!out.empty())
        identity_.ClearModified();
    identity_.ReadDateFrom(file);
    return out;
}

// Saves into the attached file, or into a new one if there is none. An attached file without the
// first key flag is saved under its own key text; in the other cases the text passed on is empty.
// The route is rewritten only when the outline changed. As in SaveAsNewTkkFile, `out` and `folder`
// must be different strings.
std::wstring& CTrackOutput::SaveTkkFile(std::wstring& out, const std::wstring& folder)
{
    out.clear();
    std::wstring keyText;
    if (!file_.IsAttached())
        file_.Attach(std::make_unique<CFileTkk>(0, 0, false));
    else if (!file_.Get()->GetKeyFirstFlag())
        file_.GetKeyText(keyText);
    if (!HasKeyText(keyText))
        keyText.clear();
    CFileTkk& file = *file_.Get();
    V variant = file.GetTagInfoVariante();
    WriteTrackRecords(file, variant, identity_.IsOutlineChanged());
    file.SetTagInfoVariante(identity_.GetLongName(), identity_.GetShortName(), variant);
    // Follows SetTagInfoVariante because the local variant still carries the old key and would
    // overwrite a new one made earlier.
    file.NewVariantKey(file.GetKeyFirstFlag());
    file.SetNationAndSubNationCode(identity_.GetNationCode(), identity_.GetSubNationCode());
    file.SetTrackAnglePlot(outline_.GetPlotAngle());
    SZotsHeader zotsHeader{};
    // The header is set only when the identity has one, whereas the item list is set in either
    // case, even when empty.
    if (identity_.GetZotsHeader(zotsHeader))
        file.SetZotsHeader(zotsHeader);
    std::vector<SZotsItem> zotsItems;
    identity_.GetZotsItems(zotsItems);
    file.SetZotsItems(zotsItems);
    RememberAsLastTrack();

    out = file.SalvaFileInPath(folder, keyText);
    if (!out.empty())
        identity_.ClearModified();
    identity_.ReadDateFrom(file);
    return out;
}

void CTrackOutput::FillKmlTrackData(SKmlTrackData& record, const STrackGeoLocation* location) const
{
    STrackDescription& d = record.description;
    if (file_.IsAttached())
        file_.GetKeyText(d.guid);
    // The short name is settled first because the long name falls back on it: with both empty the
    // long name becomes "no_short_name [No Long Name Assigned]".
    d.nome_corto = identity_.GetShortName().empty() ? L"no_short_name" : identity_.GetShortName();
    d.nome_lungo =
        identity_.GetLongName().empty() ? d.nome_corto + L" [No Long Name Assigned]" : identity_.GetLongName();
    d.commento = identity_.GetComment();
    d.applicazione = TrackTypeToText(static_cast<int32_t>(identity_.GetTrackType()));
    d.terreno = SurfaceTypeToText(static_cast<int32_t>(identity_.GetSurface()));
    d.telefono = identity_.GetTelephone();
    d.sito = identity_.GetWebSite();
    // The identity's own text wins; the location's is used only where the own one is empty and a
    // location was given.
    const auto ownOr = [](const std::wstring& own, const std::wstring* found) {
        return own.empty() && found != nullptr ? *found : own;
    };
    d.indirizzo = ownOr(identity_.GetAddress(), location ? &location->address : nullptr);
    d.zip_code = ownOr(identity_.GetPostalCode(), location ? &location->postalCode : nullptr);
    d.citta = ownOr(identity_.GetCity(), location ? &location->city : nullptr);
    std::wostringstream angle;
    angle << outline_.GetPlotAngle();
    d.angolo_rotazione = angle.str();
    TmToSlashDateTime(identity_.GetDate(), d.data_ultima_modifica);
    // A location decides nation and region even where the identity names its own, and the
    // continent is then left as it was. Without a location the continent is looked up from the
    // nation name and the geo_ fields stay untouched.
    if (location)
    {
        d.sottonazione = location->regionName;
        d.nazione = location->nationName;
        d.geo_indirizzo = location->address;
        d.geo_cap = location->postalCode;
        d.geo_citta = location->city;
    }
    else
    {
        d.sottonazione = identity_.GetRegionName();
        d.nazione = identity_.GetNationName();
        d.continente = GetNomiNazioni()->GetNomeContinenteFromNazione(identity_.GetNationName());
    }
    d.isdev = file_.IsAttached() && file_.Get()->GetKeySecondFlag() ? L"dev" : L"user";

    record.route.clear();
    record.route.reserve(outline_.GetOutline().size());
    // The whole outline goes out here, not just the stretch from lap start to lap end that
    // WriteTrackRecords stores.
    for (const SLatLon& p : outline_.GetOutline())
        record.route.push_back(KmlPoint(p));
    for (const SLatLon& g : gates_.GetGates())
        record.gatePoints.push_back(KmlPoint(g));
}

// `names` holds continent, nation and region in that order and replaces the identity's names
// entirely; null means the identity's own, with the continent looked up from the nation.
void CTrackOutput::FillPlacement(STrackPlacement& record, const std::array<std::wstring, 3>* names) const
{
    if (names)
    {
        record.continent = WStringToUtf8((*names)[0]);
        record.nation = WStringToUtf8((*names)[1]);
        record.region = WStringToUtf8((*names)[2]);
    }
    else
    {
        record.continent = WStringToUtf8(GetNomiNazioni()->GetNomeContinenteFromNazione(identity_.GetNationName()));
        record.nation = WStringToUtf8(identity_.GetNationName());
        record.region = WStringToUtf8(identity_.GetRegionName());
    }
    record.latitude = outline_.GetOrigin().latitude;
    record.longitude = outline_.GetOrigin().longitude;
}

bool CTrackOutput::IsSameTrack(const CTrackOutput& other, double& distance, double maxCentre, double maxNorthEast,
                               double maxSouthWest) const
{
    // The caller sees DBL_MAX whenever the centres were not compared: when either track has no
    // file, and also when equal keys already settle the answer as true.
    distance = DBL_MAX;
    if (!file_.IsAttached() || !other.file_.IsAttached())
        return false;
    std::wstring ownKey, otherKey;
    file_.GetKeyText(ownKey);
    other.file_.GetKeyText(otherKey);
    if (ownKey == otherKey)
        return true;
    const CTrackOutline& o = other.outline_;
    distance = outline_.GetOrigin().DistanceTo(o.GetOrigin());
    // Centre, north-east corner and south-west corner must each lie within their own limit; a
    // distance equal to the limit still passes.
    if (distance > maxCentre ||
        HaversineDistance(outline_.GetMaxLatitude(), outline_.GetMaxLongitude(), o.GetMaxLatitude(),
                          o.GetMaxLongitude()) > maxNorthEast ||
        HaversineDistance(outline_.GetMinLatitude(), outline_.GetMinLongitude(), o.GetMinLatitude(),
                          o.GetMinLongitude()) > maxSouthWest)
        return false;
    // Lengths may differ by about a tenth: 1080 against an own length of 1000 gives 1.08 and
    // matches, 1150 gives 1.15 and does not. An own length of 0 gives infinity or NaN, and both
    // fail the comparison.
    const float ratio = other.identity_.GetTrackLength() / identity_.GetTrackLength();
    return ratio <= 1.1f && ratio >= 0.9f;
}
