#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

#include "kel-lib-gettext-2/src/Engine.h"
#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"
#include "kel-lib-tkk/src/track-formats/track-codes.h"
#include "kel-lib-util-func/src/identity/nomi-nazioni.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace
{
// Farther than this from the centre of its file, an original track has been moved.
constexpr double kPositionMoved = 50.0;
} // namespace

IAttributiPista* IAttributiPista::createMe(bool metricUnits, const std::wstring& initialTkkPath,
                                           const std::wstring& initialName)
{
    return new CAttributiPista(metricUnits, initialTkkPath, initialName);
}

CAttributiPista::CAttributiPista(bool metricUnits, const std::wstring& initialTkkPath, const std::wstring& initialName)
    : metricUnits_(metricUnits ? 1 : 0), initialTkkPath_(initialTkkPath),
      positionMessage_(gettext(L"Track position is too far from original Kel track"))
{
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
    ITrackLastInfo* last = GetTrackLastInfo();
    ResetGates(last->GetLatMin(), last->GetLonMin(), last->GetLatMax(), last->GetLonMax());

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
    if (CTrackOutline::SetPlotAngle(angle))
        modified_ = 1;
    return previous;
}

float CAttributiPista::RotatePlot(bool counterClockwise)
{
    modified_ = 1;
    return CTrackOutline::RotatePlot(counterClockwise);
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

void CAttributiPista::SetOpenCircuit(bool open)
{
    CTrackGates::SetOpenCircuit(open);
    modified_ = 1;
}

bool CAttributiPista::AddGate(uint64_t index, double latitude, double longitude)
{
    bool added = false;
    if (!AppendGate(index, latitude, longitude, added))
        return false;
    if (added)
    {
        RunChecks();
        modified_ = 1;
    }
    return true;
}

int32_t CAttributiPista::SetGate(uint64_t index, double latitude, double longitude, bool runChecks)
{
    if (index >= gates_.size())
        return -2;
    const SLatLon position{latitude, longitude};
    if (IsTakenByAnotherGate(index, position))
        return -1;
    gates_[index] = position;
    if (!HasOutline())
        UpdateExtentFromGate(position, true);
    else if (recordedOutline_ && ((!openCircuit_ && index == 0) || (openCircuit_ && index == 1)))
        SplitLaps();
    if (runChecks)
        RunChecks();
    modified_ = 1;
    return 0;
}

int32_t CAttributiPista::SetGateAtCurrentPosition(uint64_t index)
{
    if (index >= gates_.size())
        return -2;
    if (IsTakenByAnotherGate(index, position_))
        return -1;
    gates_[index] = position_;
    if (openCircuit_)
    {
        if (gates_.size() >= 2 && index <= 1 && IsPlaced(gates_[0]) && IsPlaced(gates_[1]))
            SplitLaps();
    }
    else if ((IsLapSelected() || recordedOutline_) && HasOutline() && index == 0)
        SplitLaps();
    if (!HasOutline())
        UpdateExtentFromGate(position_, false);
    RunChecks();
    modified_ = 1;
    return 0;
}

uint64_t CAttributiPista::DeleteGate(uint64_t index)
{
    if (RemoveGate(index))
    {
        modified_ = 1;
        RunChecks();
    }
    return gates_.size();
}

void CAttributiPista::GetGateLines(std::vector<SSegment>& out)
{
    out.clear();
    if (gates_.empty())
        return;
    CTrackGates::GetGateLines(out, GetTrackWidth());
}

const std::vector<SSegment>& CAttributiPista::GetAnchorGates(uint64_t count)
{
    return CTrackGates::GetAnchorGates(count, GetTrackWidth());
}

void CAttributiPista::GetAnchorGatePoints(uint64_t count, std::vector<std::vector<SLatLon>>& out)
{
    CTrackGates::GetAnchorGatePoints(count, GetTrackWidth(), out);
}

bool CAttributiPista::RunChecks()
{
    CheckGates();
    if (originalTrack_ && file_)
    {
        const STkkCentre& centre = file_->GetCentre();
        const double d = HaversineDistance(origin_.latitude, origin_.longitude, centre.latitude, centre.longitude);
        const double diagonal = HaversineDistance(minLatitude_, minLongitude_, maxLatitude_, maxLongitude_);
        if (d > kPositionMoved && d > diagonal)
        {
            AddMessage(positionMessage_);
            AddMessage(L"(" + FormatLength(static_cast<float>(d)) + L")");
        }
    }

    std::wstring name;
    if (!GetNomiNazioni()->GetNomeNazione(nationCode_, name))
        AddMessage(gettext(L"Invalid nation choice"));
    if (!GetNomiNazioni()->GetNomeRegione(nationCode_, subNationCode_, name))
        AddMessage(gettext(L"Invalid subnation choice"));
    return true;
}

bool CAttributiPista::CheckNewPosition(const SLatLon& centre, std::wstring& message) const
{
    message.clear();
    if (!originalTrack_)
        return true;
    if (!HasOutline())
    {
        const std::vector<uint32_t>& far = GetFarGates();
        if (gates_.empty() || far.empty())
            return true;
        const uint64_t index = *std::min_element(far.begin(), far.end());
        if (index == 0)
            message = gettext(L"Start line is far from track");
        else if (!openCircuit_)
            FormatWString(message, gettext(L"Line of Split n. %llu is far from track"),
                          static_cast<unsigned long long>(index));
        else if (index == 1)
            message = gettext(L"Finish line is far from track");
        return false;
    }
    const double d = HaversineDistance(origin_.latitude, origin_.longitude, centre.latitude, centre.longitude);
    const double diagonal = HaversineDistance(minLatitude_, minLongitude_, maxLatitude_, maxLongitude_);
    if (d <= kPositionMoved || d <= diagonal)
        return true;
    message = positionMessage_ + L"(" + FormatLength(static_cast<float>(d)) + L")";
    return false;
}

bool CAttributiPista::SplitLaps()
{
    uint64_t k = 0;
    if (openCircuit_)
    {
        if (gates_.size() < 2)
            return false;
        k = SplitOpenLaps(gates_[0], gates_[1]);
    }
    else if (!gates_.empty())
        k = SplitClosedLaps(gates_[0]);
    if (k == 0)
        return false;
    if ((!IsLapSelected() || selectedLap_ >= k) && lapBoundaries_.size() >= 2)
    {
        selectedLap_ = k > 1 ? 1 : 0;
        modified_ = 1;
        ComputeLength();
    }
    // The open split selects its first lap itself; that lap is measured all the same.
    else if (IsLapSelected())
        ComputeLength();
    return true;
}

void CAttributiPista::SelectLap(uint64_t lap)
{
    if (!ChooseLap(lap))
        return;
    modified_ = 1;
    ComputeLength();
}

bool CAttributiPista::SelectPreviousLap() { return StepSelectedLap(false); }

bool CAttributiPista::SelectNextLap() { return StepSelectedLap(true); }

bool CAttributiPista::StepSelectedLap(bool forward)
{
    bool moved = false;
    if (!StepLap(forward, moved))
        return false;
    if (moved)
        modified_ = 1;
    ComputeLength();
    UpdateLengthText();
    return true;
}

bool CAttributiPista::SetPositionNear(double latitude, double longitude, double& distance)
{
    if (!MovePositionNear(latitude, longitude, distance))
        return false;
    RunChecks();
    return true;
}

bool CAttributiPista::SetPositionFromPlot(int32_t x, int32_t y, const STrackPlot& plot)
{
    if (!MovePositionToPlot(x, y, plot))
        return false;
    RunChecks();
    return true;
}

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
