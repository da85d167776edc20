/*
 * Changes and queries the track held in memory, most of it kept in the variant record with the
 * names, route, logo and texts beside it. Guard refuses changes to a read-only object, and
 * modified_ notes a change, without which SalvaFileInPath writes nothing. New route points or
 * gates lead to ComputeBoundingBox, which derives box_ and centre_ and can move the record's
 * reference point; route points also lead to ComputeTrackLength. Angles are integers of 1e-7
 * degree in the records and become degrees for distances, the centre and callers.
 */
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-tkk/src/tkk/tkk-io.h"
#include "kel-lib-tkk/src/track-formats/nation-codes.h"
#include "kel-lib-tkk/src/track-formats/track-codes.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "logging/log.h"

#include <climits>
#include <cmath>

namespace
{
constexpr const char* kFile = "file-tkk-operations.cpp";
using V = STagInfoVarianteTKK_fw;
constexpr size_t kMaxRoutePoints = 8000;
constexpr size_t kMaxLongName = 256;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The limits are tested before the cast
// because converting a double outside the int32_t range is undefined; such values stick at the
// nearest limit.
int32_t RoundHalfAway(double value)
{
    const double r = std::round(value);
    if (r >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (r <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(r);
}
} // namespace

// Either flag makes the object read-only. Both come from the constructor that reads a path, so an
// object made by createMe passes. Callers return on false before they touch a member.
bool CFileTkk::Guard(const char* function) const
{
    if (!excluded_ && !forcedNoLogo_)
        return true;
    LogMessage(klog::kTkk, klog::kAlert, {kFile, function}, L"Excluded, hence skipping!");
    return false;
}

// Shared body of the address setters: the member pointer picks the string, and function carries
// the setter's own name into the log.
void CFileTkk::SetAddressText(std::wstring STrackAddressTexts::*field, const std::wstring& text, const char* function)
{
    if (!Guard(function))
        return;
    address_.*field = text;
    modified_ = 1;
}

TrackKey CFileTkk::NewVariantKey(bool clearFirstFlag)
{
    if (clearFirstFlag)
        firstKeyFlag_ = 0;
    // The second argument is the opposite of the first flag in the key being replaced, so the old
    // key must be read before Set overwrites it: flag set gives 0, flag clear gives 1.
    const TrackKey key = NewTrackKey(firstKeyFlag_, TrackKeyFirstFlag(GetVariantKey()) ? 0 : 1);
    variant_.Set<uint64_t, V::kTrackKey>(key);
    return key;
}

// Adds up the legs between successive route points, with none from the last back to the first,
// then passes the sum with type, nation and present code to StandardLengthForType and stores what
// that leaves. Type and nation must be set beforehand.
void CFileTkk::ComputeTrackLength()
{
    double length = 0;
    if (points_.size() < 2)
    {
        const int32_t zero = 0;
        const float none = 0;
        SetStandardLength(variant_, &zero, &none);
    }
    else
        for (size_t i = 1; i < points_.size(); ++i)
        {
            const SRoutePoint& a = points_[i - 1];
            const SRoutePoint& b = points_[i];
            length += HaversineDistance(
                a.Get<int32_t, SRoutePoint::kLatitude>() * 1e-7, a.Get<int32_t, SRoutePoint::kLongitude>() * 1e-7,
                b.Get<int32_t, SRoutePoint::kLatitude>() * 1e-7, b.Get<int32_t, SRoutePoint::kLongitude>() * 1e-7);
        }
    std::wstring nation, subNation;
    GetDisplayNationCodes(variant_, nation, subNation);
    int32_t code = variant_.Get<int32_t, V::kLengthCode>();
    StandardLengthForType(variant_.Get<int32_t, V::kTrackType>(), length, nation, code);
    variant_.Set<int32_t, V::kLengthCode>(code);
    variant_.Set<float, V::kLength>(static_cast<float>(length));
    modified_ = 1;
}

void CFileTkk::ComputeBoundingBox(bool recentre)
{
    // Scalars in registers: the route's bytes may alias any member or array, which would make
    // the compiler store and reload them for every point.
    int32_t latLo = INT32_MAX, lonLo = INT32_MAX, altLo = INT32_MAX;
    // The limits start inverted so that the first point counted replaces them. With fewer than 4
    // route points and no gates they stay so, and GetBoundingBox reports a minimum of 214.7483647
    // above a maximum of -214.7483648 degrees.
    int32_t latHi = INT32_MIN, lonHi = INT32_MIN, altHi = INT32_MIN;
    auto count = [&](int32_t lat, int32_t lon, int32_t alt) {
        latLo = std::min(latLo, lat);
        lonLo = std::min(lonLo, lon);
        altLo = std::min(altLo, alt);
        latHi = std::max(latHi, lat);
        lonHi = std::max(lonHi, lon);
        altHi = std::max(altHi, alt);
    };
    if (points_.size() >= 4)
        for (const SRoutePoint& p : points_)
            count(p.Get<int32_t, SRoutePoint::kLatitude>(), p.Get<int32_t, SRoutePoint::kLongitude>(),
                  p.Get<int32_t, SRoutePoint::kAltitude>());
    else
    {
        const int32_t gates = CountGateGroupEntries(variant_.GateBlock(), kCurrentGateKind);
        for (int32_t i = 0; i < gates; ++i)
        {
            const SGateEntry e = ReadGateEntry(::GetGateEntry(variant_.GateBlock(), i, kCurrentGateKind));
            count(e.latitude, e.longitude, e.altitude);
        }
    }
    // Minimum latitude, longitude and altitude, then the maximum of each; GetBoundingBox picks
    // indexes 0, 1, 3 and 4 from this order.
    box_ = {latLo, lonLo, altLo, latHi, lonHi, altHi};
    centre_ = STkkCentre{};
    // Summed as doubles because int32_t could overflow: two longitudes of 179 degrees are
    // 1790000000 each and add up to 3580000000, above 2147483647.
    auto mid = [](int32_t lo, int32_t hi) { return (static_cast<double>(lo) + static_cast<double>(hi)) / 2; };
    centre_.latitude = mid(box_[0], box_[3]) * 1e-7;
    centre_.longitude = mid(box_[1], box_[4]) * 1e-7;
    centre_.altitude = mid(box_[2], box_[5]) * 0.001;
    if (!recentre)
        return;
    const double distance =
        HaversineDistance(variant_.Get<int32_t, V::kLatitude>() * 1e-7, variant_.Get<int32_t, V::kLongitude>() * 1e-7,
                          centre_.latitude, centre_.longitude);
    // A shift of up to 1.0 leaves the record and modified_ alone, so reading a track whose
    // reference point already fits is no change. A larger shift is one, even when LeggiFile asked
    // for it.
    if (distance > 1.0)
    {
        modified_ = 1;
        // Rounded because scaling to degrees and back may end just below the integer, and a plain
        // cast would then lose one unit.
        variant_.Set<int32_t, V::kLatitude>(RoundHalfAway(centre_.latitude * 10000000.0));
        variant_.Set<int32_t, V::kLongitude>(RoundHalfAway(centre_.longitude * 10000000.0));
        variant_.Set<int32_t, V::kAltitude>(RoundHalfAway(centre_.altitude * 1000.0));
    }
}

// The name is stored twice, in the header and in longName_, and both change together. More than
// 256 wide characters are refused with nothing changed. The UTF-8 size is a second limit: 200
// two-byte letters pass the first test but take 400 bytes, so both fields end up empty and the
// result is true.
bool CFileTkk::SetNomeLungo(const std::wstring& name)
{
    if (!Guard("CFileTkk::SetNomeLungo"))
        return false;
    if (name.size() > kMaxLongName)
    {
        LogMessage(klog::kTkk, klog::kError, {kFile, "CFileTkk::SetNomeLungo"}, L"long name %s is too long",
                   name.c_str());
        return false;
    }
    const std::string utf8 = WStringToUtf8(name);
    header_.Clear<STagHeaderTKK::kLongName, kMaxLongName>();
    longName_.Clear<0, kMaxLongName>();
    if (utf8.size() <= kMaxLongName)
    {
        header_.SetText<STagHeaderTKK::kLongName, kMaxLongName>(utf8);
        longName_.SetText<0, kMaxLongName>(utf8);
    }
    modified_ = 1;
    return true;
}

void CFileTkk::SetTagDatiPlus(const STrackAddressTexts& texts)
{
    if (!Guard("CFileTkk::SetTagDatiPlus"))
        return;
    address_ = texts;
    modified_ = 1;
}

void CFileTkk::SetDatiFondoStradale(int32_t flags)
{
    if (!Guard("CFileTkk::SetDatiFondoStradale"))
        return;
    surface_ = flags;
    modified_ = 1;
}

// An empty route is ignored, so this can replace a route but not remove it. Length and box read
// points_ and therefore come last.
void CFileTkk::SetTagDatiPuntiTracciato(const std::vector<SRoutePoint>& points)
{
    if (!Guard("CFileTkk::SetTagDatiPuntiTracciato") || points.empty())
        return;
    if (points.size() > kMaxRoutePoints)
    {
        // The + 1 keeps the result within the limit: 20000 points give 20000 / 8000 + 1 = 3, so
        // indexes 0, 3, 6 and so on stay, 6667 in all. The first point is kept, the last only if
        // the step lands on it.
        const size_t step = points.size() / kMaxRoutePoints + 1;
        points_.clear();
        points_.reserve(points.size() / step + 1);
        for (size_t i = 0; i < points.size(); i += step)
            points_.push_back(points[i]);
    }
    else
        points_ = points;
    modified_ = 1;
    ComputeTrackLength();
    ComputeBoundingBox(true);
}

// Copies the record first, then lays the two names over what the copy brought. A name whose UTF-8
// form exceeds its field is stored empty; false means only that Guard refused.
bool CFileTkk::SetTagInfoVariante(const std::wstring& longName, const std::wstring& shortName,
                                  const STagInfoVarianteTKK_fw& variant)
{
    if (!Guard("CFileTkk::SetTagInfoVariante"))
        return false;
    CopyTagVarianteInfo(variant_, variant);
    const std::string shortUtf8 = WStringToUtf8(shortName);
    variant_.Clear<V::kShortName, V::kShortNameSize>();
    if (shortUtf8.size() <= V::kShortNameSize)
        variant_.SetText<V::kShortName, V::kShortNameSize>(shortUtf8);
    const std::string longUtf8 = WStringToUtf8(longName);
    longName_.Clear<0, kMaxLongName>();
    header_.Clear<STagHeaderTKK::kLongName, kMaxLongName>();
    if (longUtf8.size() <= kMaxLongName)
    {
        longName_.SetText<0, kMaxLongName>(longUtf8);
        header_.SetText<STagHeaderTKK::kLongName, kMaxLongName>(longUtf8);
    }
    if (!firstKeyFlag_)
        variant_.Set<uint8_t, V::kGateKind>(4);
    // The test looks at the caller's record, not at the copy: a zero key there gets a new one made
    // from the two key flags.
    if (variant.Get<uint64_t, V::kTrackKey>() == 0)
        variant_.Set<uint64_t, V::kTrackKey>(NewTrackKey(firstKeyFlag_, secondKeyFlag_));
    ComputeBoundingBox(true);
    modified_ = 1;
    return true;
}

TrackKey CFileTkk::GetVariantKey() const { return variant_.Get<uint64_t, V::kTrackKey>(); }

std::wstring CFileTkk::GetNomeLungo() const
{
    // Taken from the header, not from longName_. The setters keep both alike, but a file can hold
    // different texts in "Ptkk" and "V_sw".
    return Utf8ToWString(header_.Text<STagHeaderTKK::kLongName, kMaxLongName>());
}

std::wstring CFileTkk::GetNomeCorto() const { return Utf8ToWString(variant_.Text<V::kShortName, V::kShortNameSize>()); }

void CFileTkk::GetVariantDate(std::tm& time) const { UnpackDate(variant_.Get<uint32_t, V::kDate>(), time); }

void CFileTkk::SetTrackComment(const std::wstring& text)
{
    SetAddressText(&STrackAddressTexts::comment, text, "CFileTkk::SetTrackComment");
}

bool CFileTkk::GetNationAndSubNationCode(std::wstring& nation, std::wstring& subNation) const
{
    return GetDisplayNationCodes(variant_, nation, subNation);
}

void CFileTkk::SetNationAndSubNationCode(const std::wstring& nation, const std::wstring& subNation)
{
    if (!Guard("CFileTkk::SetNationAndSubNationCode"))
        return;
    SetNationCodesFromIso(variant_, nation, subNation);
    modified_ = 1;
}

int32_t CFileTkk::GetTrackType() const { return variant_.Get<int32_t, V::kTrackType>(); }

void CFileTkk::SetTrackAddress(const std::wstring& text)
{
    SetAddressText(&STrackAddressTexts::address, text, "CFileTkk::SetTrackAddress");
}

void CFileTkk::SetTrackTelephone(const std::wstring& text)
{
    SetAddressText(&STrackAddressTexts::telephone, text, "CFileTkk::SetTrackTelephone");
}

void CFileTkk::SetTrackURL(const std::wstring& text)
{
    SetAddressText(&STrackAddressTexts::web_site, text, "CFileTkk::SetTrackURL");
}

void CFileTkk::SetTrackPostalCode(const std::wstring& text)
{
    SetAddressText(&STrackAddressTexts::postal_code, text, "CFileTkk::SetTrackPostalCode");
}

void CFileTkk::SetCitta(const std::wstring& text)
{
    SetAddressText(&STrackAddressTexts::city, text, "CFileTkk::SetCitta");
}

bool CFileTkk::GetZotsHeader(SZotsHeader& header) const
{
    if (zotsHeaders_.empty())
        return false;
    header = zotsHeaders_[0];
    return true;
}

bool CFileTkk::GetZotsItems(std::vector<SZotsItem>& items) const
{
    items = zotsItems_;
    return !items.empty();
}

bool CFileTkk::SetZotsHeader(const SZotsHeader& header)
{
    if (IsZotsHeaderEmpty(header))
        return false;
    zotsHeaders_.assign(1, header);
    return true;
}

// Items reach a saved file only while a header is held too, since BuildFileBytes writes "zots"
// only then. An empty list is refused.
bool CFileTkk::SetZotsItems(const std::vector<SZotsItem>& items)
{
    if (items.empty())
        return false;
    zotsItems_ = items;
    return true;
}

bool CFileTkk::GetDragLine(SDragLine& line) const
{
    if (GetTrackType() != 5 || dragLines_.empty())
        return false;
    line = dragLines_[0];
    return true;
}

// Replaces the line already held and never adds one, so without a drag line from the file the
// result is false.
bool CFileTkk::SetDragLine(const SDragLine& line)
{
    if (GetTrackType() != 5 || dragLines_.empty())
        return false;
    dragLines_[0] = line;
    return true;
}

void CFileTkk::GetTrackLogo(std::wstring& path) const { path = logo_.empty() ? std::wstring() : logoPath_; }

void CFileTkk::SetTrackLogo(const std::wstring& path)
{
    if (!Guard("CFileTkk::SetTrackLogo"))
        return;
    // A bare name is no image file: it only drops the logo.
    const size_t name = tkkio::NameStart(path);
    if (name == 0)
    {
        logo_.clear();
        return;
    }
    if (SaveTrackFileLogoBuffer(logo_, path))
    {
        // Only the bare name is kept. BuildFileBytes stores it with the image, and LeggiFile later
        // uses its extension for a path beside the track.
        logoPath_ = path.substr(name);
        modified_ = 1;
    }
    else
    {
        logoPath_.clear();
        logo_.clear();
    }
}

float CFileTkk::GetTrackLengthValue() const { return variant_.Get<float, V::kLength>(); }

void CFileTkk::SetTrackLength(const int32_t* code, const float* length)
{
    if (!Guard("CFileTkk::SetTrackLength"))
        return;
    SetStandardLength(variant_, code, length);
    modified_ = 1;
}

bool CFileTkk::IsClosedCircuit() const { return IsClosedCircuitType(GetTrackType()); }

// Inserts the size before the final "icon.png", which is 8 characters long: for 64 by 48,
// ".icon.png" at the end becomes ".64x48.icon.png". LeggiFile leaves iconPath_ empty when there is
// no route, and the result is then empty.
void CFileTkk::GetLogoFileNames(std::wstring& path, int32_t width, int32_t height) const
{
    path.clear();
    if (iconPath_.size() < 8)
        return;
    std::wstring size;
    FormatWString(size, L"%dx%d.", width, height);
    path = iconPath_;
    path.insert(path.size() - 8, size);
}

uint8_t CFileTkk::GetCurrentGateGroupKind() const { return variant_.Get<uint8_t, V::kGateKind>(); }

const uint8_t* CFileTkk::GetGateEntry(int32_t index, uint8_t kind) const
{
    return ::GetGateEntry(variant_.GateBlock(), index, kind);
}

int32_t CFileTkk::GetGateGroup(const uint8_t*& first, uint8_t kind) const
{
    first = ::GetGateEntry(variant_.GateBlock(), 0, kind);
    return CountGateGroupEntries(variant_.GateBlock(), kind);
}

// Being created or read successfully is not enough: a gate kind outside 1 to 4 also makes the
// track invalid.
bool CFileTkk::IsValid() const
{
    const uint8_t kind = GetCurrentGateGroupKind();
    return valid_ != 0 && kind >= 1 && kind <= 4;
}

// The two members come from the file name or from createMe, the third flag from the key inside the
// record, so they can differ.
bool CFileTkk::HasNoKeyFlags() const
{
    return !firstKeyFlag_ && !secondKeyFlag_ && !TrackKeyFirstFlag(GetVariantKey());
}

bool CFileTkk::GetVariantFlagBit0() const { return (variant_.Get<uint32_t, V::kFlags>() & 1u) != 0; }

// Widens each byte to a character, so the text has length 8 even when no 8-character name was
// read; it then holds zero characters and is not empty.
void CFileTkk::GetKeyText(std::wstring& text) const { text.assign(keyText_.begin(), keyText_.end()); }

void CFileTkk::GetBoundingBox(double& latMin, double& lonMin, double& latMax, double& lonMax) const
{
    latMin = box_[0] * 1e-7;
    lonMin = box_[1] * 1e-7;
    latMax = box_[3] * 1e-7;
    lonMax = box_[4] * 1e-7;
}

void CFileTkk::SetLarghezzaPista(int32_t width)
{
    if (!Guard("CFileTkk::SetLarghezzaPista"))
        return;
    SetTrackWidth(variant_.GateBlock(), width, kCurrentGateKind);
    modified_ = 1;
}

void CFileTkk::SetLineeSplitLLH(int32_t index, const uint8_t entry[kGateEntrySize], uint8_t kind)
{
    if (!Guard("CFileTkk::SetLineeSplitLLH"))
        return;
    SetGateEntry(variant_.GateBlock(), index, entry, kind);
    // With fewer than 4 route points the gates define the box, so a changed gate can move the box
    // and the reference point.
    ComputeBoundingBox(true);
    modified_ = 1;
}

void CFileTkk::ClearGateEntry(int32_t index, uint8_t kind)
{
    ::ClearGateEntry(variant_.GateBlock(), index, kind);
    ComputeBoundingBox(true);
    modified_ = 1;
}

void CFileTkk::SetTrackAnglePlot(float angle)
{
    if (!Guard("CFileTkk::SetTrackAnglePlot"))
        return;
    variant_.Set<float, V::kPlotRotation>(angle);
    modified_ = 1;
}

void CFileTkk::SetTrackLengthValue(float length)
{
    if (!Guard("CFileTkk::SetTrackLengthValue"))
        return;
    const int32_t code = variant_.Get<int32_t, V::kLengthCode>();
    SetStandardLength(variant_, &code, &length);
    modified_ = 1;
}

// The stored length and its code stay as they are; ComputeTrackLength reads the type and has to
// run afterwards to bring them in line.
void CFileTkk::SetTrackTypeCircuitKey(int32_t type)
{
    if (!Guard("CFileTkk::SetTrackTypeCircuitKey"))
        return;
    variant_.Set<int32_t, V::kTrackType>(type);
    modified_ = 1;
}

int32_t CFileTkk::GetTrackWidth() const { return ::GetTrackWidth(variant_.GateBlock(), kCurrentGateKind); }

float CFileTkk::GetTrackAnglePlot() const { return variant_.Get<float, V::kPlotRotation>(); }

int32_t CFileTkk::GetTrackLength() const { return variant_.Get<int32_t, V::kLengthCode>(); }

std::wstring CFileTkk::GetSurfaceDisplayName() const { return SurfaceDisplayName(surface_, false); }

std::wstring CFileTkk::GetTrackLengthName() const { return StandardLengthName(GetTrackLength()); }

std::wstring CFileTkk::GetTrackTypeDisplayName() const { return TrackTypeDisplayName(GetTrackType(), false); }

// An atom takes 20 bytes besides its payload. An absent one counts 0, which lets the offsets be
// plain sums.
int32_t CFileTkk::GetPtsAtomSize() const
{
    return points_.empty() ? 0 : 20 + static_cast<int32_t>(SRoutePoint::kSize * points_.size());
}

// 1088 is the "Vnfo" offset of 288 plus the 800 bytes of the variant's atoms. Offset 0 stands for
// an absent atom.
int32_t CFileTkk::GetPtsAtomOffset() const { return points_.empty() ? 0 : 1088; }

int32_t CFileTkk::GetZotsAtomSize() const
{
    if (zotsHeaders_.empty())
        return 0;
    return 20 + static_cast<int32_t>(SZotsHeader::kSize * zotsHeaders_.size() + SZotsItem::kSize * zotsItems_.size());
}

int32_t CFileTkk::GetZotsAtomOffset() const { return zotsHeaders_.empty() ? 0 : 1088 + GetPtsAtomSize(); }

int32_t CFileTkk::GetDlneAtomSize() const { return dragLines_.empty() ? 0 : 28; }

int32_t CFileTkk::GetDlneAtomOffset() const
{
    // Route, "zots", drag line is the order in which BuildFileBytes appends them; these sums hold
    // only while that order does.
    return dragLines_.empty() ? 0 : 1088 + GetPtsAtomSize() + GetZotsAtomSize();
}
