/*
 * Carries out the track operations that concern more than one part. An edit first changes the part
 * that holds the data and then, as that edit needs, marks the track modified, runs the checks or
 * computes the length again. The constructor ends in Reset, which lays out a blank track from the
 * last track's extent and then loads the initial TKK file when there is one. The date and number
 * helpers at the end use no track.
 */
#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"
#include "kel-lib-tkk/src/track-formats/track-codes.h"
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
    // Named only now, because Reset also resets the identity that holds the name.
    if (!initialName.empty())
        identity_.NameNewTrack(initialName);
}

CAttributiPista::~CAttributiPista() = default;

void CAttributiPista::Reset()
{
    file_.Detach();
    loaders_.ForgetLoadedPath();
    ITrackLastInfo* last = GetTrackLastInfo();
    gates_.ResetGates(last->GetLatMin(), last->GetLonMin(), last->GetLatMax(), last->GetLonMax());
    identity_.Reset();

    if (!initialTkkPath_.empty())
    {
        loaders_.LoadTKKFile(initialTkkPath_, false);
        // Loading the initial file is no edit, so the track starts out unmodified.
        identity_.ClearModified();
    }
    // Comes after the load, since the position is taken from the first outline point; the checks
    // run last, to judge the finished state.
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
    // No outline yet: the middle of the last track's extent is taken, so latitudes 45.0 and 45.2
    // give 45.1.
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

void CAttributiPista::SetTrackType(uint32_t code)
{
    if (identity_.ChangeTrackType(code))
    {
        // The open state is set before the laps are split, since open and closed circuits are
        // split in different ways.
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

float CAttributiPista::SetPlotAngle(float angle)
{
    // Read before the change, as the caller gets the angle that was replaced.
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

void CAttributiPista::SetOpenCircuit(bool open)
{
    gates_.SetOpenCircuit(open);
    identity_.MarkModified();
}

uint64_t CAttributiPista::DeleteGate(uint64_t index)
{
    if (gates_.RemoveGate(index))
    {
        // A refused index changes nothing, so neither the mark nor the checks are due then.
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
    // Reached also when the step succeeds without moving: the length is computed again, but the
    // track is not marked modified.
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
    // A failed call may leave some fields filled, so all of them go back to 0.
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
    // Keeps the decimal point a dot whatever the global locale is. The precision counts
    // significant digits, not decimals: 45.123456789012 at 10 gives 45.12345679.
    stream.imbue(std::locale::classic());
    stream << std::setprecision(precision) << value;
    out = stream.str();
}
} // namespace

void FormatDouble10(double value, std::wstring& out) { FormatDoubleWithPrecision(value, 10, out); }
void FormatDouble11(double value, std::wstring& out) { FormatDoubleWithPrecision(value, 11, out); }
