// The track handed on: written into a TKK file (the attached one, or a new variant file), as a
// KML track data record, as a placement record, and compared with another track.
#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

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
    const double scaled = degrees * 10000000.0;
    if (std::isnan(scaled))
        return 0;
    const double rounded = scaled < 0 ? scaled - 0.5 : scaled + 0.5;
    return static_cast<int32_t>(std::clamp<double>(rounded, INT32_MIN, INT32_MAX));
}

// A file made new has an all-zero key text until it is saved under one.
bool HasKeyText(const std::wstring& keyText)
{
    for (size_t i = 0; i < keyText.size() && i < 8; ++i)
        if (keyText[i] != 0)
            return true;
    return false;
}

// What both writers store of the track in the file and in its variant record: names, texts, codes,
// the route points when asked, logo, plot angle, gates into the group of `kind`, length, position
// and type.
void WriteTrackRecords(const CAttributiPista& track, CFileTkk& file, V& variant, bool withRoute,
                       const std::wstring& logoPath, uint8_t kind)
{
    file.SetNomeLungo(track.GetLongName());
    file.SetTrackComment(track.GetComment());
    file.SetCitta(track.GetCity());
    file.SetTrackAddress(track.GetAddress());
    file.SetTrackPostalCode(track.GetPostalCode());
    file.SetTrackTelephone(track.GetTelephone());
    file.SetTrackURL(track.GetWebSite());
    file.SetNationAndSubNationCode(track.GetNationCode(), track.GetSubNationCode());
    file.SetDatiFondoStradale(static_cast<int32_t>(track.GetSurface()));

    if (withRoute)
    {
        const std::vector<SLatLon>& outline = track.GetOutline();
        std::vector<SRoutePoint> route;
        for (uint64_t i = track.LapStartIndex(); i <= track.LapEndIndex() && i < outline.size(); ++i)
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
    file.SetTrackLogo(logoPath);

    variant.Set<float, V::kPlotRotation>(track.GetPlotAngle());
    // The width of the group the file had, taken before the gates replace it.
    const int32_t width = GetTrackWidth(variant.GateBlock(), kCurrentGateKind);
    variant.Set<uint8_t, V::kGateKind>(kind);
    const std::vector<SLatLon>& gates = track.GetGates();
    for (size_t i = 0; i < gates.size(); ++i)
    {
        uint8_t entry[kGateEntrySize];
        WriteGateEntry(entry, {ToUnits(gates[i].latitude), ToUnits(gates[i].longitude), 0, width});
        SetGateEntry(variant.GateBlock(), static_cast<int32_t>(i), entry, kind);
    }
    if (gates.empty())
        ClearGateEntry(variant.GateBlock(), 0, kind);
    for (size_t i = gates.size(); i < kGateEntriesPerGroup; ++i)
        ClearGateEntry(variant.GateBlock(), static_cast<int32_t>(i), kind);

    const int32_t code = static_cast<int32_t>(track.GetStandardLength());
    const float length = track.GetTrackLength();
    SetStandardLength(variant, &code, &length);
    variant.Set<int32_t, V::kLatitude>(ToUnits(track.GetOrigin().latitude));
    variant.Set<int32_t, V::kLongitude>(ToUnits(track.GetOrigin().longitude));
    variant.Set<int32_t, V::kAltitude>(0);
    variant.Set<int32_t, V::kTrackType>(static_cast<int32_t>(track.GetTrackType()));
}

// The next track starts where this one lies, with its nation.
void RememberAsLastTrack(const CAttributiPista& track)
{
    ITrackLastInfo* last = GetTrackLastInfo();
    last->SetLatMin(track.GetMinLatitude());
    last->SetLatMax(track.GetMaxLatitude());
    last->SetLonMin(track.GetMinLongitude());
    last->SetLonMax(track.GetMaxLongitude());
    last->SetNationCodes(track.GetNationCode(), track.GetSubNationCode());
}

SKmlPoint KmlPoint(const SLatLon& p) { return {p.latitude, p.longitude, 0}; }
} // namespace

std::wstring& CAttributiPista::SaveAsNewTkkFile(std::wstring& out, const std::wstring& folder, bool save)
{
    out.clear();
    // An original track's file is kept and gets a new variant; any other is replaced by a new one.
    const bool isNew = !file_ || !file_->GetKeyFirstFlag();
    if (isNew)
        file_ = std::make_unique<CFileTkk>(1, 0, true);
    CFileTkk& file = *file_;
    V variant = file.GetTagInfoVariante();
    WriteTrackRecords(*this, file, variant, true, logoPath_, static_cast<uint8_t>(gateGroupKindToWrite_));
    file.SetTrackAnglePlot(plotAngle_);
    RememberAsLastTrack(*this);
    if (isNew || save)
        // The record written below carries the key, or the new one would be overwritten by the old.
        variant.Set<uint64_t, V::kTrackKey>(file.NewVariantKey(false));
    SetNationCodesFromIso(variant, nationCode_, subNationCode_);
    file.SetTagInfoVariante(longName_, shortName_, variant);

    std::wstring keyText;
    file.GetKeyText(keyText);
    const bool ownKey = !save && !isNew && HasKeyText(keyText);
    out = file.SalvaFileInPath(folder, ownKey ? keyText : std::wstring());
    // A failed save leaves the changes to be saved.
    if (!out.empty())
        modified_ = 0;
    file.GetVariantDate(variantDate_);
    return out;
}

std::wstring& CAttributiPista::SaveTkkFile(std::wstring& out, const std::wstring& folder)
{
    out.clear();
    std::wstring keyText;
    if (!file_)
        file_ = std::make_unique<CFileTkk>(0, 0, false);
    else if (!file_->GetKeyFirstFlag())
        file_->GetKeyText(keyText);
    if (!HasKeyText(keyText))
        keyText.clear();
    CFileTkk& file = *file_;
    V variant = file.GetTagInfoVariante();
    WriteTrackRecords(*this, file, variant, outlineChanged_ != 0, logoPath_,
                      static_cast<uint8_t>(gateGroupKindToWrite_));
    file.SetTagInfoVariante(longName_, shortName_, variant);
    file.NewVariantKey(file.GetKeyFirstFlag());
    file.SetNationAndSubNationCode(nationCode_, subNationCode_);
    file.SetTrackAnglePlot(plotAngle_);
    if (!zotsHeader_.empty())
        file.SetZotsHeader(zotsHeader_.front());
    file.SetZotsItems(zotsItems_);
    RememberAsLastTrack(*this);

    out = file.SalvaFileInPath(folder, keyText);
    if (!out.empty())
        modified_ = 0;
    file.GetVariantDate(variantDate_);
    return out;
}

void CAttributiPista::FillKmlTrackData(SKmlTrackData& record, const STrackGeoLocation* location) const
{
    STrackDescription& d = record.description;
    if (file_)
        file_->GetKeyText(d.guid);
    d.nome_corto = shortName_.empty() ? L"no_short_name" : shortName_;
    d.nome_lungo = longName_.empty() ? d.nome_corto + L" [No Long Name Assigned]" : longName_;
    d.commento = comment_;
    d.applicazione = TrackTypeToText(static_cast<int32_t>(trackType_));
    d.terreno = SurfaceTypeToText(static_cast<int32_t>(surface_));
    d.telefono = telephone_;
    d.sito = webSite_;
    const auto ownOr = [](const std::wstring& own, const std::wstring* found) {
        return own.empty() && found != nullptr ? *found : own;
    };
    d.indirizzo = ownOr(address_, location ? &location->address : nullptr);
    d.zip_code = ownOr(postalCode_, location ? &location->postalCode : nullptr);
    d.citta = ownOr(city_, location ? &location->city : nullptr);
    std::wostringstream angle;
    angle << plotAngle_;
    d.angolo_rotazione = angle.str();
    TmToSlashDateTime(variantDate_, d.data_ultima_modifica);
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
        d.sottonazione = regionName_;
        d.nazione = nationName_;
        d.continente = GetNomiNazioni()->GetNomeContinenteFromNazione(nationName_);
    }
    d.isdev = file_ && file_->GetKeySecondFlag() ? L"dev" : L"user";

    record.route.clear();
    record.route.reserve(outline_.size());
    for (const SLatLon& p : outline_)
        record.route.push_back(KmlPoint(p));
    for (const SLatLon& g : gates_)
        record.gatePoints.push_back(KmlPoint(g));
}

void CAttributiPista::FillPlacement(STrackPlacement& record, const std::array<std::wstring, 3>* names) const
{
    if (names)
    {
        record.continent = WStringToUtf8((*names)[0]);
        record.nation = WStringToUtf8((*names)[1]);
        record.region = WStringToUtf8((*names)[2]);
    }
    else
    {
        record.continent = WStringToUtf8(GetNomiNazioni()->GetNomeContinenteFromNazione(nationName_));
        record.nation = WStringToUtf8(nationName_);
        record.region = WStringToUtf8(regionName_);
    }
    record.latitude = origin_.latitude;
    record.longitude = origin_.longitude;
}

bool CAttributiPista::IsSameTrack(const IAttributiPista* other, double& distance, double maxCentre, double maxNorthEast,
                                  double maxSouthWest) const
{
    distance = DBL_MAX;
    const auto* o = dynamic_cast<const CAttributiPista*>(other);
    if (o == nullptr || !file_ || !o->file_)
        return false;
    std::wstring ownKey, otherKey;
    file_->GetKeyText(ownKey);
    o->file_->GetKeyText(otherKey);
    if (ownKey == otherKey)
        return true;
    distance = origin_.DistanceTo(o->origin_);
    if (distance > maxCentre ||
        HaversineDistance(maxLatitude_, maxLongitude_, o->maxLatitude_, o->maxLongitude_) > maxNorthEast ||
        HaversineDistance(minLatitude_, minLongitude_, o->minLatitude_, o->minLongitude_) > maxSouthWest)
        return false;
    const float ratio = o->length_ / length_;
    return ratio <= 1.1f && ratio >= 0.9f;
}

bool CAttributiPista::IsLastGateNear(const IAttributiPista* other, double limit) const
{
    if (other == nullptr || gates_.empty() || other->GetGates().empty())
        return false;
    return gates_.back().DistanceTo(other->GetGates().back()) <= limit;
}
