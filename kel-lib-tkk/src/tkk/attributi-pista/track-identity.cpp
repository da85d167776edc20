/*
 * Holds the descriptive data of a track, its type, surface and length codes, and the display texts
 * derived from them. Data enters from a TKK file through LoadFrom, from Reset and NameNewTrack for
 * a new track, or from the individual setters. The setters for descriptive fields and codes mark
 * the track as modified, while loading, resetting and naming do not. The derived names and the
 * length text are stored, not computed on reading, so code that changes a source value has to
 * refresh them.
 */
#include "kel-lib-tkk/src/tkk/attributi-pista/track-identity.h"

#include "kel-lib-gettext-2/src/Engine.h"
#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"
#include "kel-lib-tkk/src/track-formats/track-codes.h"
#include "kel-lib-util-func/src/identity/nomi-nazioni.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-util-func/src/text/text-conversion-utf8.h"

#include <algorithm>

namespace
{
// The characters in reverse order; a character of two UTF-16 units keeps its units in order.
std::wstring Reversed(const std::wstring& text)
{
    std::wstring out(text.rbegin(), text.rend());
    // Plain reversal turns a surrogate pair into low then high; the swap restores the order and
    // the extra step passes over the finished pair. Writing the bound as i + 1 keeps an empty text
    // from wrapping below zero.
    for (size_t i = 0; i + 1 < out.size(); ++i)
        if (textcodec::IsLowSurrogate(static_cast<char32_t>(out[i])) &&
            textcodec::IsHighSurrogate(static_cast<char32_t>(out[i + 1])))
        {
            std::swap(out[i], out[i + 1]);
            ++i;
        }
    return out;
}

void LookUpNames(const std::wstring& nationCode, const std::wstring& subNationCode, std::wstring& nationName,
                 std::wstring& regionName)
{
    // Cleared first because a code that names nothing leaves the output as it was, and the names
    // of the previous nation would remain.
    nationName.clear();
    regionName.clear();
    GetNomiNazioni()->GetNomeNazione(nationCode, nationName);
    GetNomiNazioni()->GetNomeRegione(nationCode, subNationCode, regionName);
}
} // namespace

// Marks the track as modified even when the new text equals the old one.
void CTrackIdentity::Change(std::wstring& field, const std::wstring& text)
{
    field = text;
    modified_ = 1;
}

void CTrackIdentity::Reset()
{
    modified_ = 0;
    variantDate_ = std::tm{};
    for (std::wstring* text :
         {&longName_, &shortName_, &city_, &address_, &telephone_, &postalCode_, &webSite_, &comment_, &logoPath_,
          &nationName_, &regionName_, &trackTypeName_, &surfaceName_, &nationCode_, &subNationCode_})
        text->clear();
    trackType_ = 1;
    surface_ = 1;
    standardLength_ = 0;
    length_ = 0.0f;
    originalTrack_ = developerTrack_ = userTrack_ = outlineChanged_ = 0;

    trackTypeName_ = TrackTypeDisplayName(1, false);
    surfaceName_ = SurfaceDisplayName(1, false);
    // Comes last, since the text is built from the length and the standard code set above. The
    // choice of units is not reset and still applies.
    UpdateLengthText();
}

// Long and short name start out equal, and the nation and region codes come from the last track
// info.
void CTrackIdentity::NameNewTrack(const std::wstring& name)
{
    longName_ = name;
    shortName_ = name;
    GetTrackLastInfo()->GetNationCodes(nationCode_, subNationCode_);
    // Not LookUpNames: a code that names nothing keeps the names of the initial file, if any.
    GetNomiNazioni()->GetNomeNazione(nationCode_, nationName_);
    GetNomiNazioni()->GetNomeRegione(nationCode_, subNationCode_, regionName_);
}

void CTrackIdentity::LoadFrom(const CFileTkk& f)
{
    shortName_ = f.GetNomeCorto();
    longName_ = f.GetNomeLungo();
    city_ = f.GetCitta();
    address_ = f.GetTrackAddress();
    telephone_ = f.GetTrackTelephone();
    postalCode_ = f.GetTrackPostalCode();
    webSite_ = f.GetTrackURL();
    comment_ = f.GetTrackComment();
    f.GetTrackLogo(logoPath_);

    // The list serves as an optional value: one entry means a header is present, none means it is
    // absent. The entry is created for the file to fill and dropped again if the file has no
    // header.
    zotsHeader_.assign(1, SZotsHeader());
    if (!f.GetZotsHeader(zotsHeader_[0]))
        zotsHeader_.clear();
    f.GetZotsItems(zotsItems_);

    f.GetNationAndSubNationCode(nationCode_, subNationCode_);
    LookUpNames(nationCode_, subNationCode_, nationName_, regionName_);

    AssignTrackType(static_cast<uint32_t>(f.GetTrackType()));
    surface_ = static_cast<uint32_t>(f.GetDatiFondoStradale());
    surfaceName_ = SurfaceDisplayName(static_cast<int32_t>(surface_), false);
    standardLength_ = static_cast<uint32_t>(f.GetTrackLength());
    length_ = f.GetTrackLengthValue();
    // Needs both the standard code and the measured length, so it follows the two assignments.
    UpdateLengthText();
    f.GetVariantDate(variantDate_);

    // At most one of the three flags ends up set. The first key flag takes precedence over the
    // second, a file with no key flags is a user track, and a file with neither of these two flags
    // but some other one leaves all three at 0.
    originalTrack_ = developerTrack_ = userTrack_ = 0;
    if (f.GetKeyFirstFlag())
        originalTrack_ = 1;
    else if (f.HasNoKeyFlags())
        userTrack_ = 1;
    else
        developerTrack_ = f.GetKeySecondFlag() ? 1 : 0;
}

void CTrackIdentity::ReadDateFrom(const CFileTkk& file) { file.GetVariantDate(variantDate_); }

// In an untranslated interface, "Ring" becomes "Ring Reverse" and a short name "ABC" becomes
// "CBA".
void CTrackIdentity::ReverseNames()
{
    longName_ += L" ";
    longName_ += gettext(L"Reverse");
    shortName_ = Reversed(shortName_);
}

void CTrackIdentity::SetLongName(const std::wstring& text) { Change(longName_, text); }

void CTrackIdentity::SetShortName(const std::wstring& text) { Change(shortName_, text); }

void CTrackIdentity::GetShortNameWithRegion(std::wstring& out) const
{
    out = shortName_;
    // With region "TX", "ABC" becomes "ABC TX", while "ABC TX" stays as it is. The search is for
    // the code anywhere in the name and respects case. Nations without a region table get no
    // suffix.
    if (!subNationCode_.empty() && shortName_.find(subNationCode_) == std::wstring::npos && HasRegionTable(nationCode_))
        out += L" " + subNationCode_;
}

void CTrackIdentity::SetCity(const std::wstring& text) { Change(city_, text); }

void CTrackIdentity::SetAddress(const std::wstring& text) { Change(address_, text); }

void CTrackIdentity::SetTelephone(const std::wstring& text) { Change(telephone_, text); }

void CTrackIdentity::SetPostalCode(const std::wstring& text) { Change(postalCode_, text); }

void CTrackIdentity::SetWebSite(const std::wstring& text)
{
    Change(webSite_, text);
    // An empty address needs no check, so it gets a positive verdict and no text. For any other
    // address the earlier verdict stays until SetWebSiteCheck stores a new one.
    if (text.empty())
    {
        webSiteVerdict_ = 1;
        webSiteText_.clear();
    }
}

void CTrackIdentity::SetWebSiteCheck(bool verdict, const std::wstring& text)
{
    webSiteVerdict_ = verdict ? 1 : 0;
    webSiteText_ = text;
}

void CTrackIdentity::SetComment(const std::wstring& text) { Change(comment_, text); }

bool CTrackIdentity::GetZotsHeader(SZotsHeader& out) const
{
    if (zotsHeader_.empty())
        return false;
    out = zotsHeader_.front();
    return true;
}

// Unlike GetZotsHeader, which leaves `out` alone when there is nothing, this overwrites it with an
// empty list.
bool CTrackIdentity::GetZotsItems(std::vector<SZotsItem>& out) const
{
    out = zotsItems_;
    return !zotsItems_.empty();
}

bool CTrackIdentity::SetZots(const SZotsHeader& header, const std::vector<SZotsItem>& items)
{
    // Tested before anything is stored, so a rejected call keeps the previous header and items
    // together.
    if (IsZotsHeaderEmpty(header))
        return false;
    zotsHeader_.assign(1, header);
    zotsItems_ = items;
    modified_ = 1;
    return true;
}

bool CTrackIdentity::GetDragLine(SDragLine& out) const
{
    if (dragLine_.empty())
        return false;
    out = dragLine_.front();
    return true;
}

// Replaces an existing drag line but cannot create one; false means there was none to replace.
bool CTrackIdentity::SetDragLine(const SDragLine& line)
{
    if (dragLine_.empty())
        return false;
    dragLine_.front() = line;
    return true;
}

void CTrackIdentity::SetLogoPath(const std::wstring& path) { Change(logoPath_, path); }

void CTrackIdentity::ClearLogoPath()
{
    logoPath_.clear();
    modified_ = 1;
}

void CTrackIdentity::SetNationAndSubNation(const std::wstring& code, const std::wstring& subCode)
{
    nationCode_ = code;
    subNationCode_ = subCode;
    LookUpNames(nationCode_, subNationCode_, nationName_, regionName_);
    modified_ = 1;
}

// Sets code and name together without marking the track as modified, which lets LoadFrom share it
// with ChangeTrackType.
void CTrackIdentity::AssignTrackType(uint32_t code)
{
    trackType_ = code;
    trackTypeName_ = TrackTypeDisplayName(static_cast<int32_t>(code), false);
}

bool CTrackIdentity::ChangeTrackType(uint32_t code)
{
    // Read before the assignment overwrites the old type. The result is true when the change
    // crosses between closed and open circuit types, and false between two types of the same kind.
    const bool wasClosed = IsClosedCircuitType(static_cast<int32_t>(trackType_));
    AssignTrackType(code);
    modified_ = 1;
    return IsClosedCircuitType(static_cast<int32_t>(code)) != wasClosed;
}

void CTrackIdentity::SetSurface(uint32_t code)
{
    surface_ = code;
    surfaceName_ = SurfaceDisplayName(static_cast<int32_t>(code), false);
    modified_ = 1;
}

void CTrackIdentity::SetStandardLength(uint32_t code)
{
    standardLength_ = code;
    UpdateLengthText();
    modified_ = 1;
}

// StandardLengthForType receives the present code and may replace it, judging by type, measured
// length and nation. An unchanged code leaves the text as it is, and the track is not marked as
// modified.
void CTrackIdentity::FitStandardLength()
{
    int32_t code = static_cast<int32_t>(standardLength_);
    StandardLengthForType(static_cast<int32_t>(trackType_), length_, nationCode_, code);
    if (static_cast<uint32_t>(code) == standardLength_)
        return;
    standardLength_ = static_cast<uint32_t>(code);
    UpdateLengthText();
}

// The text is rebuilt on a real change of units; `out` receives the current text in either case.
std::wstring& CTrackIdentity::SetMetricUnits(std::wstring& out, bool metric)
{
    const uint8_t flag = metric ? 1 : 0;
    if (flag != metricUnits_)
    {
        metricUnits_ = flag;
        UpdateLengthText();
    }
    out = lengthText_;
    return out;
}

std::wstring CTrackIdentity::FormatLength(float metres) const
{
    std::wstring text;
    // Written as a negated comparison so that NaN gives an empty text too, as zero and negative
    // lengths do.
    if (!(metres > 0.0f))
        return text;
    // The added 0.5 rounds to whole units, because the cast cuts off the fraction: 804.6 gives
    // "805 m", and 2414 gives "2.41 km".
    if (metricUnits_)
    {
        if (metres < 1000.0f)
            FormatWString(text, L"%u m", static_cast<unsigned>(metres + 0.5f));
        else
            FormatWString(text, L"%.2f km", static_cast<double>(metres * 0.001f));
        return text;
    }
    // A length of 400 metres is about 0.2485 miles and shows as "1312 ft"; 2414 metres shows as
    // "1.50 mi".
    const float miles = metres * 6.21371e-4f;
    if (miles < 1.0f)
        FormatWString(text, L"%u ft", static_cast<unsigned>(miles * 5280.0f + 0.5f));
    else
        FormatWString(text, L"%.2f mi", static_cast<double>(miles));
    return text;
}

void CTrackIdentity::UpdateLengthText()
{
    const int32_t code = static_cast<int32_t>(standardLength_);
    // The name of a standard length takes precedence over the measured value.
    lengthText_ = IsStandardLengthCode(code) ? StandardLengthName(code) : FormatLength(length_);
}

// Both indices are included: start 0 and end 3 add up three distances over four points. The gap
// from the last point back to the first is not added. An empty or out-of-range span resets the
// length and the standard code to 0.
void CTrackIdentity::MeasureLength(const Route& points, uint64_t start, uint64_t end)
{
    if (start >= end || end >= points.size())
    {
        length_ = 0.0f;
        standardLength_ = 0;
        return;
    }
    float sum = 0.0f;
    for (uint64_t i = start; i < end; ++i)
        sum += static_cast<float>(points[i].DistanceTo(points[i + 1]));
    length_ = sum;
    int32_t code = static_cast<int32_t>(standardLength_);
    // Runs after length_ is stored, because the new length takes part in choosing the code.
    StandardLengthForType(static_cast<int32_t>(trackType_), length_, nationCode_, code);
    standardLength_ = static_cast<uint32_t>(code);
}

double CTrackIdentity::GetTrackWidth()
{
    // A width of 0.0 stands for not yet computed; the first result is kept and returned by later
    // calls.
    if (trackWidth_ != 0.0)
        return trackWidth_;
    // These two types get 40 whatever their length. For the others the width depends on length:
    // 800 metres gives 20, 1500 gives 20 + 1500 * 0.0005 * 20 = 35, and from 2000 on it stays at
    // 40.
    if (trackType_ == 3 || trackType_ == 10)
        trackWidth_ = 40.0;
    else if (length_ < 1000.0f)
        trackWidth_ = 20.0;
    else if (length_ < 2000.0f)
        trackWidth_ = 20.0 + length_ * 0.0005 * 20.0;
    else
        trackWidth_ = 40.0;
    return trackWidth_;
}
