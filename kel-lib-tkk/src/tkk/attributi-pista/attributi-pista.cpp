#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

#include "kel-lib-gettext-2/src/Engine.h"
#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"
#include "kel-lib-tkk/src/track-formats/track-codes.h"
#include "kel-lib-util-func/src/identity/nomi-nazioni.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "platform/clock.h"

#include <cmath>
#include <iomanip>
#include <sstream>

IAttributiPista* IAttributiPista::createMe(bool metricUnits, const std::wstring& initialTkkPath,
                                           const std::wstring& initialName)
{
    return new CAttributiPista(metricUnits, initialTkkPath, initialName);
}

CAttributiPista::CAttributiPista(bool metricUnits, const std::wstring& initialTkkPath, const std::wstring& initialName)
    : metricUnits_(metricUnits ? 1 : 0), initialTkkPath_(initialTkkPath),
      positionMessage_(gettext(L"Track position is too far from original Kel track"))
{
    gates_.push_back(SLatLon());
    Reset();
    if (initialName.empty())
        return;
    longName_ = initialName;
    shortName_ = initialName;
    GetTrackLastInfo()->GetNationCodes(nationCode_, subNationCode_);
    GetNomiNazioni()->GetNomeNazione(nationCode_, nationName_);
    GetNomiNazioni()->GetNomeRegione(nationCode_, subNationCode_, regionName_);
}

CAttributiPista::~CAttributiPista() = default;

void CAttributiPista::Reset()
{
    file_.reset();
    lastLoadedPath_.clear();
    modified_ = 0;
    selectedLap_ = kNoLap;
    openCircuit_ = 0;
    localMinX_ = localMinY_ = localMaxX_ = localMaxY_ = 0.0;

    ITrackLastInfo* last = GetTrackLastInfo();
    minLatitude_ = last->GetLatMin();
    minLongitude_ = last->GetLonMin();
    maxLatitude_ = last->GetLatMax();
    maxLongitude_ = last->GetLonMax();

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

    outline_.clear();
    localOutline_.clear();
    lapBoundaries_.clear();
    gates_.clear();
    origin_ = SLatLon();
    gates_.push_back(SLatLon());

    gateGroupKindRead_ = 4;
    gateGroupKindToWrite_ = 4;
    trackTypeName_ = TrackTypeDisplayName(1, false);
    surfaceName_ = SurfaceDisplayName(1, false);
    UpdateLengthText();

    if (!initialTkkPath_.empty())
    {
        LoadTKKFile(initialTkkPath_, false);
        modified_ = 0;
    }
    ResetCurrentPosition();
    RunChecks();
}

void CAttributiPista::ResetCurrentPosition()
{
    if (!outline_.empty())
    {
        position_ = outline_.front();
        return;
    }
    ITrackLastInfo* last = GetTrackLastInfo();
    position_.latitude = (last->GetLatMax() + last->GetLatMin()) / 2;
    position_.longitude = (last->GetLonMax() + last->GetLonMin()) / 2;
}

void CAttributiPista::SetLongName(const std::wstring& text)
{
    longName_ = text;
    modified_ = 1;
}

bool CAttributiPista::SetShortName(const std::wstring& text)
{
    shortName_ = text;
    modified_ = 1;
    return RunChecks();
}

void CAttributiPista::GetShortNameWithRegion(std::wstring& out) const
{
    out = shortName_;
    if (!subNationCode_.empty() && shortName_.find(subNationCode_) == std::wstring::npos && HasRegionTable(nationCode_))
        out += L" " + subNationCode_;
}

void CAttributiPista::SetCity(const std::wstring& text)
{
    city_ = text;
    modified_ = 1;
}

void CAttributiPista::SetAddress(const std::wstring& text)
{
    address_ = text;
    modified_ = 1;
}

void CAttributiPista::SetTelephone(const std::wstring& text)
{
    telephone_ = text;
    modified_ = 1;
}

void CAttributiPista::SetPostalCode(const std::wstring& text)
{
    postalCode_ = text;
    modified_ = 1;
}

void CAttributiPista::SetWebSite(const std::wstring& text)
{
    webSite_ = text;
    modified_ = 1;
    if (text.empty())
    {
        webSiteVerdict_ = 1;
        webSiteText_.clear();
    }
}

void CAttributiPista::SetComment(const std::wstring& text)
{
    comment_ = text;
    modified_ = 1;
}

bool CAttributiPista::SetWebSiteCheck(bool verdict, const std::wstring& text)
{
    webSiteVerdict_ = verdict ? 1 : 0;
    webSiteText_ = text;
    return RunChecks();
}

bool CAttributiPista::GetZotsHeader(SZotsHeader& out) const
{
    if (zotsHeader_.empty())
        return false;
    out = zotsHeader_.front();
    return true;
}

bool CAttributiPista::GetZotsItems(std::vector<SZotsItem>& out) const
{
    out = zotsItems_;
    return !zotsItems_.empty();
}

bool CAttributiPista::SetZots(const SZotsHeader& header, const std::vector<SZotsItem>& items)
{
    if (IsZotsHeaderEmpty(header))
        return false;
    zotsHeader_.assign(1, header);
    zotsItems_ = items;
    modified_ = 1;
    return true;
}

bool CAttributiPista::CopyZotsFrom(const IAttributiPista& other)
{
    SZotsHeader header{};
    std::vector<SZotsItem> items;
    other.GetZotsHeader(header);
    other.GetZotsItems(items);
    return SetZots(header, items);
}

bool CAttributiPista::GetDragLine(SDragLine& out) const
{
    if (dragLine_.empty())
        return false;
    out = dragLine_.front();
    return true;
}

bool CAttributiPista::SetDragLine(const SDragLine& line)
{
    if (dragLine_.empty())
        return false;
    dragLine_.front() = line;
    return true;
}

void CAttributiPista::SetLogoPath(const std::wstring& path)
{
    logoPath_ = path;
    modified_ = 1;
}

const std::wstring& CAttributiPista::GetLogoPath()
{
    if (file_)
        file_->WriteLogoFile();
    return logoPath_;
}

void CAttributiPista::ClearLogoPath()
{
    logoPath_.clear();
    modified_ = 1;
}

std::wstring CAttributiPista::FormatLength(float metres) const
{
    std::wstring text;
    if (!(metres > 0.0f))
        return text;
    if (metricUnits_)
    {
        if (metres < 1000.0f)
            FormatWString(text, L"%u m", static_cast<unsigned>(metres + 0.5f));
        else
            FormatWString(text, L"%.2f km", static_cast<double>(metres * 0.001f));
        return text;
    }
    const float miles = metres * 6.21371e-4f;
    if (miles < 1.0f)
        FormatWString(text, L"%u ft", static_cast<unsigned>(miles * 5280.0f + 0.5f));
    else
        FormatWString(text, L"%.2f mi", static_cast<double>(miles));
    return text;
}

void CAttributiPista::UpdateLengthText()
{
    const int32_t code = static_cast<int32_t>(standardLength_);
    lengthText_ = IsStandardLengthCode(code) ? StandardLengthName(code) : FormatLength(length_);
}

std::wstring& CAttributiPista::SetMetricUnits(std::wstring& out, bool metric)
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

void CAttributiPista::SetStandardLength(uint32_t code)
{
    standardLength_ = code;
    UpdateLengthText();
    modified_ = 1;
}

uint64_t CAttributiPista::LapStartIndex() const
{
    const size_t k = lapBoundaries_.size();
    const size_t n = outline_.size();
    if (k < 3 || selectedLap_ >= k || n == 0)
        return 0;
    return std::min<uint64_t>(lapBoundaries_[selectedLap_], n - 1);
}

uint64_t CAttributiPista::LapEndIndex() const
{
    const size_t k = lapBoundaries_.size();
    if (k >= 3 && selectedLap_ < k - 1)
        return lapBoundaries_[selectedLap_ + 1];
    return outline_.empty() ? 0 : outline_.size() - 1;
}

uint64_t CAttributiPista::LapStartIndexSelected() const
{
    if (IsLapSelected() && selectedLap_ < lapBoundaries_.size())
        return lapBoundaries_[selectedLap_];
    return LapStartIndex();
}

uint64_t CAttributiPista::LapEndIndexSelected() const
{
    if (IsLapSelected() && selectedLap_ + 1 < lapBoundaries_.size())
        return lapBoundaries_[selectedLap_ + 1];
    return LapEndIndex();
}

void CAttributiPista::ComputeLength()
{
    const uint64_t start = LapStartIndexSelected();
    const uint64_t end = LapEndIndexSelected();
    if (start >= end || end >= localOutline_.size())
    {
        length_ = 0.0f;
        standardLength_ = 0;
        return;
    }
    float sum = 0.0f;
    for (uint64_t i = start; i < end; ++i)
        sum += static_cast<float>(localOutline_[i].DistanceTo(localOutline_[i + 1]));
    length_ = sum;
    int32_t code = static_cast<int32_t>(standardLength_);
    StandardLengthForType(static_cast<int32_t>(trackType_), length_, nationCode_, code);
    standardLength_ = static_cast<uint32_t>(code);
}

double CAttributiPista::GetTrackWidth()
{
    if (trackWidth_ != 0.0)
        return trackWidth_;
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

void CAttributiPista::SetTrackType(uint32_t code)
{
    const bool wasClosed = IsClosedCircuitType(static_cast<int32_t>(trackType_));
    trackType_ = code;
    trackTypeName_ = TrackTypeDisplayName(static_cast<int32_t>(code), false);
    const bool closed = IsClosedCircuitType(static_cast<int32_t>(code));
    if (closed != wasClosed)
    {
        SetOpenCircuit(!closed);
        if (recordedOutline_)
            SplitLaps();
    }
    int32_t lengthCode = static_cast<int32_t>(standardLength_);
    StandardLengthForType(static_cast<int32_t>(code), length_, nationCode_, lengthCode);
    if (static_cast<uint32_t>(lengthCode) != standardLength_)
    {
        standardLength_ = static_cast<uint32_t>(lengthCode);
        UpdateLengthText();
    }
    modified_ = 1;
}

void CAttributiPista::SetSurface(uint32_t code)
{
    surface_ = code;
    surfaceName_ = SurfaceDisplayName(static_cast<int32_t>(code), false);
    modified_ = 1;
}

bool CAttributiPista::SetNation(const std::wstring& code) { return SetNationAndSubNation(code, std::wstring()); }

bool CAttributiPista::SetNationAndSubNation(const std::wstring& code, const std::wstring& subCode)
{
    nationCode_ = code;
    subNationCode_ = subCode;
    nationName_.clear();
    regionName_.clear();
    GetNomiNazioni()->GetNomeNazione(nationCode_, nationName_);
    GetNomiNazioni()->GetNomeRegione(nationCode_, subNationCode_, regionName_);
    modified_ = 1;
    return RunChecks();
}

uint64_t CAttributiPista::GetTkkFileSize() const { return file_ ? file_->GetFileSize() : 0; }

TrackKey CAttributiPista::GetVariantKey() const
{
    if (!file_)
        return 0;
    return file_->GetTagInfoVariante().Get<uint64_t, STagInfoVarianteTKK_fw::kTrackKey>();
}

void CAttributiPista::GetKeyText(std::wstring& out) const
{
    out.clear();
    if (file_)
        file_->GetKeyText(out);
}

float CAttributiPista::SetPlotAngle(float angle)
{
    const float previous = plotAngle_;
    if (angle != plotAngle_)
    {
        plotAngle_ = angle;
        modified_ = 1;
    }
    return previous;
}

float CAttributiPista::RotatePlot(bool counterClockwise)
{
    plotAngle_ += counterClockwise ? 5.0f : -5.0f;
    modified_ = 1;
    return plotAngle_;
}

const std::vector<SLatLonPoint>& CAttributiPista::GetTkkPoints()
{
    // Rebuilt on every call, so the list follows the file attached now and its current route.
    tkkPoints_.clear();
    if (!file_)
        return tkkPoints_;
    const auto& points = file_->GetTagDatiPuntiTracciato();
    tkkPoints_.reserve(points.size());
    for (const SRoutePoint& p : points)
        tkkPoints_.push_back({p.Get<int32_t, SRoutePoint::kLatitude>() * 1e-7,
                              p.Get<int32_t, SRoutePoint::kLongitude>() * 1e-7,
                              p.Get<int32_t, SRoutePoint::kAltitude>() * 0.001});
    return tkkPoints_;
}

void CAttributiPista::GetLocalOutlineCopy(std::vector<SPto>& out) const
{
    out.resize(localOutline_.size());
    for (size_t i = 0; i < localOutline_.size(); ++i)
        out[i] = SPto(localOutline_[i].x, localOutline_[i].y);
}

void CAttributiPista::RecomputeLocalExtent()
{
    localMinX_ = localMinY_ = localMaxX_ = localMaxY_ = 0.0;
    if (localOutline_.empty())
        return;
    localMinX_ = localMaxX_ = localOutline_.front().x;
    localMinY_ = localMaxY_ = localOutline_.front().y;
    for (const SPto& p : localOutline_)
    {
        localMinX_ = std::min(localMinX_, p.x);
        localMaxX_ = std::max(localMaxX_, p.x);
        localMinY_ = std::min(localMinY_, p.y);
        localMaxY_ = std::max(localMaxY_, p.y);
    }
}

bool CAttributiPista::SameRoute(const Route& a, const Route& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Differs(b[i]))
            return false;
    return true;
}

void CAttributiPista::RebuildOutlineFromLocal() { UnprojectLocalToLatLons(origin_, localOutline_, outline_); }

bool PackedDateToTm(PackedDate date, std::tm& out)
{
    UnpackDate(date, out);
    return true;
}

void NowAsPackedDate(PackedDate& out)
{
    std::tm now{};
    if (!platform::BreakUtcTime(platform::CurrentTime(), now))
        now = std::tm{};
    out = 0;
    PackDate(out, now);
}

namespace
{
void FormatDoubleWithPrecision(double value, int precision, std::wstring& out)
{
    std::wostringstream stream;
    stream.imbue(std::locale::classic());
    stream << std::setprecision(precision) << value;
    out = stream.str();
}
} // namespace

void FormatDouble10(double value, std::wstring& out) { FormatDoubleWithPrecision(value, 10, out); }
void FormatDouble11(double value, std::wstring& out) { FormatDoubleWithPrecision(value, 11, out); }
