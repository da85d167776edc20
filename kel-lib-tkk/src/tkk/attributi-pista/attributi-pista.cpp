#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"
#include "kel-lib-tkk/src/track-formats/track-codes.h"
#include "kel-lib-tkk/src/track-formats/track-file-formats.h"
#include "platform/clock.h"

#include <cfloat>
#include <iomanip>
#include <sstream>

IAttributiPista* IAttributiPista::createMe(bool metricUnits, const std::wstring& initialTkkPath,
                                           const std::wstring& initialName)
{
    return new CAttributiPista(metricUnits, initialTkkPath, initialName);
}

CAttributiPista::CAttributiPista(bool metricUnits, const std::wstring& initialTkkPath, const std::wstring& initialName)
    : identity_(metricUnits), initialTkkPath_(initialTkkPath)
{
    Reset();
    if (!initialName.empty())
        identity_.NameNewTrack(initialName);
}

CAttributiPista::~CAttributiPista() = default;

void CAttributiPista::Reset()
{
    file_.reset();
    loaders_.ForgetLoadedPath();
    ITrackLastInfo* last = GetTrackLastInfo();
    gates_.ResetGates(last->GetLatMin(), last->GetLonMin(), last->GetLatMax(), last->GetLonMax());
    identity_.Reset();

    if (!initialTkkPath_.empty())
    {
        loaders_.LoadTKKFile(initialTkkPath_, false);
        identity_.ClearModified();
    }
    ResetCurrentPosition();
    edits_.RunChecks();
}

void CAttributiPista::ResetCurrentPosition()
{
    if (!outline_.GetOutline().empty())
    {
        outline_.SetPosition(outline_.GetOutline().front());
        return;
    }
    ITrackLastInfo* last = GetTrackLastInfo();
    outline_.SetPosition(
        SLatLon{(last->GetLatMax() + last->GetLatMin()) / 2, (last->GetLonMax() + last->GetLonMin()) / 2});
}

bool CAttributiPista::SetShortName(const std::wstring& text)
{
    identity_.SetShortName(text);
    return edits_.RunChecks();
}

bool CAttributiPista::SetWebSiteCheck(bool verdict, const std::wstring& text)
{
    identity_.SetWebSiteCheck(verdict, text);
    return edits_.RunChecks();
}

bool CAttributiPista::CopyZotsFrom(const IAttributiPista& other)
{
    SZotsHeader header{};
    std::vector<SZotsItem> items;
    other.GetZotsHeader(header);
    other.GetZotsItems(items);
    return SetZots(header, items);
}

const std::wstring& CAttributiPista::GetLogoPath()
{
    if (file_)
        file_->WriteLogoFile();
    return identity_.GetLogoPath();
}

void CAttributiPista::SetTrackType(uint32_t code)
{
    if (identity_.ChangeTrackType(code))
    {
        SetOpenCircuit(!IsClosedCircuitType(static_cast<int32_t>(code)));
        if (outline_.IsRecorded())
            edits_.SplitLaps();
    }
    identity_.FitStandardLength();
    identity_.MarkModified();
}

bool CAttributiPista::SetNationAndSubNation(const std::wstring& code, const std::wstring& subCode)
{
    identity_.SetNationAndSubNation(code, subCode);
    return edits_.RunChecks();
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
    const float previous = outline_.GetPlotAngle();
    if (outline_.SetPlotAngle(angle))
        identity_.MarkModified();
    return previous;
}

float CAttributiPista::RotatePlot(bool counterClockwise)
{
    identity_.MarkModified();
    return outline_.RotatePlot(counterClockwise);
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
    gates_.SetOpenCircuit(open);
    identity_.MarkModified();
}

int32_t CAttributiPista::SetGateAtCurrentPosition(uint64_t index)
{
    const std::vector<SLatLon>& gates = gates_.GetGates();
    if (index >= gates.size())
        return -2;
    const SLatLon position = outline_.GetPosition();
    if (gates_.IsTakenByAnotherGate(index, position))
        return -1;
    gates_.PlaceGate(index, position);
    if (outline_.IsOpenCircuit())
    {
        if (gates.size() >= 2 && index <= 1 && IsPlaced(gates[0]) && IsPlaced(gates[1]))
            edits_.SplitLaps();
    }
    else if ((laps_.IsLapSelected() || outline_.IsRecorded()) && outline_.HasOutline() && index == 0)
        edits_.SplitLaps();
    if (!outline_.HasOutline())
        gates_.UpdateExtentFromGate(position, false);
    edits_.RunChecks();
    identity_.MarkModified();
    return 0;
}

uint64_t CAttributiPista::DeleteGate(uint64_t index)
{
    if (gates_.RemoveGate(index))
    {
        identity_.MarkModified();
        edits_.RunChecks();
    }
    return gates_.GetGates().size();
}

void CAttributiPista::GetGateLines(std::vector<SSegment>& out)
{
    out.clear();
    if (gates_.GetGates().empty())
        return;
    gates_.GetGateLines(out, identity_.GetTrackWidth());
}

void CAttributiPista::SelectLap(uint64_t lap)
{
    if (!laps_.ChooseLap(lap))
        return;
    identity_.MarkModified();
    edits_.ComputeLength();
}

bool CAttributiPista::StepSelectedLap(bool forward)
{
    bool moved = false;
    if (!laps_.StepLap(forward, moved))
        return false;
    if (moved)
        identity_.MarkModified();
    edits_.ComputeLength();
    identity_.UpdateLengthText();
    return true;
}

bool CAttributiPista::SetPositionNear(double latitude, double longitude, double& distance)
{
    if (!laps_.MovePositionNear(latitude, longitude, distance))
        return false;
    edits_.RunChecks();
    return true;
}

bool CAttributiPista::SetPositionFromPlot(int32_t x, int32_t y, const STrackPlot& plot)
{
    if (!laps_.MovePositionToPlot(x, y, plot))
        return false;
    edits_.RunChecks();
    return true;
}

bool CAttributiPista::LoadGPKFile(const std::wstring& path, bool force, std::wstring& message)
{
    return loaders_.LoadRecordedFile(path, force, ETrackFileKind::Gpk, message);
}

bool CAttributiPista::LoadWLMFile(const std::wstring& path, bool force, std::wstring& message)
{
    return loaders_.LoadRecordedFile(path, force, ETrackFileKind::Wlm, message);
}

bool CAttributiPista::LoadGPXFile(const std::wstring& path, bool force, std::wstring& message)
{
    return loaders_.LoadRecordedFile(path, force, ETrackFileKind::Gpx, message);
}

bool CAttributiPista::IsSameTrack(const IAttributiPista* other, double& distance, double maxCentre, double maxNorthEast,
                                  double maxSouthWest) const
{
    const auto* o = dynamic_cast<const CAttributiPista*>(other);
    if (o == nullptr)
    {
        distance = DBL_MAX;
        return false;
    }
    return output_.IsSameTrack(o->output_, distance, maxCentre, maxNorthEast, maxSouthWest);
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
