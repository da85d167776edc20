/*
 * Judges a track's gates, position and nation codes and collects the complaints as translated
 * texts in one list. A run starts with the gates, which empties the list and rebuilds the indexes
 * of gates far from a closed outline; position and nation texts are appended after, so the first
 * message favours the gates. Those far indexes outlive the run: whether a gate is near the track,
 * and whether a new position is acceptable while there is no outline, are answered from the last
 * run and not measured again.
 */
#include "kel-lib-tkk/src/tkk/attributi-pista/track-checks.h"

#include "kel-lib-gettext-2/src/Engine.h"
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"
#include "kel-lib-util-func/src/identity/nomi-nazioni.h"
#include "kel-lib-util-func/src/text/format-string.h"

#include <algorithm>

namespace
{
constexpr double kTooClose = 21.0;
// Distances strictly between this and the next limit count as far, those above the next limit as
// very far.
constexpr double kFar = 15.0;
constexpr double kVeryFar = 100.0;
// Farther than this from the centre of its file, an original track has been moved.
constexpr double kPositionMoved = 50.0;

// Index 0 is the start/finish line and has its own text; other indexes are printed as they are, so
// gate 3 reads as split 3.
void FarMessage(std::wstring& out, uint64_t index, bool veryFar)
{
    if (index == 0)
        out = gettext(veryFar ? L"Start/Finish line is very far from track" : L"Start/Finish line is far from track");
    else
        FormatWString(out,
                      gettext(veryFar ? L"Line of Split n. %llu is very far from track"
                                      : L"Line of Split n. %llu is far from track"),
                      static_cast<unsigned long long>(index));
}

bool Between(double value, double low, double high) { return low < value && value < high; }
} // namespace

std::wstring& GatePairMessage(std::wstring& out, uint64_t first, uint64_t second, bool tooClose)
{
    // When one index is 0 the pair is the start/finish and a split, and the split is the index
    // that is not 0: the pair 0 and 3 names split 3.
    if (first != 0 && second != 0)
        FormatWString(out,
                      gettext(tooClose ? L"Lines of Splits n. %d and n. %d are too close."
                                       : L"Lines of Splits n. %d and n. %d are too far."),
                      static_cast<int>(first), static_cast<int>(second));
    else
        FormatWString(out,
                      gettext(tooClose ? L"Lines of Start/Finish and Split n. %d are too close"
                                       : L"Lines of Start/Finish and Split n. %d are too far."),
                      static_cast<int>(first != 0 ? first : second));
    return out;
}

// The outline and the gates are held by reference, so they must outlive this object. The position
// text is fetched once here and used by both Run and CheckNewPosition.
CTrackChecks::CTrackChecks(const CTrackOutline& outline, const CTrackGates& gates)
    : outline_(outline), gates_(gates), positionMessage_(gettext(L"Track position is too far from original Kel track"))
{
}

void CTrackChecks::Run(const CTrackIdentity& identity, const CFileTkk* file)
{
    // Has to come first: it clears the list, and would wipe out the messages added below.
    CheckGates();
    if (identity.IsOriginalTrack() && file)
    {
        const STkkCentre& centre = file->GetCentre();
        double d = 0;
        if (IsMovedAway({centre.latitude, centre.longitude}, d))
        {
            messages_.push_back(positionMessage_);
            messages_.push_back(L"(" + identity.FormatLength(static_cast<float>(d)) + L")");
        }
    }

    std::wstring name;
    if (!GetNomiNazioni()->GetNomeNazione(identity.GetNationCode(), name))
        messages_.push_back(gettext(L"Invalid nation choice"));
    if (!GetNomiNazioni()->GetNomeRegione(identity.GetNationCode(), identity.GetSubNationCode(), name))
        messages_.push_back(gettext(L"Invalid subnation choice"));
}

bool CTrackChecks::IsMovedAway(const SLatLon& centre, double& distance) const
{
    const SLatLon& origin = outline_.GetOrigin();
    distance = HaversineDistance(origin.latitude, origin.longitude, centre.latitude, centre.longitude);
    const double diagonal = HaversineDistance(outline_.GetMinLatitude(), outline_.GetMinLongitude(),
                                              outline_.GetMaxLatitude(), outline_.GetMaxLongitude());
    // Both limits must be passed, so a large track may shift further than a small one. With a
    // diagonal of 3000 a shift of 200 is accepted; with a diagonal of 40 a shift of 45 is accepted
    // too, but 60 is not.
    return distance > kPositionMoved && distance > diagonal;
}

bool CTrackChecks::CheckNewPosition(const SLatLon& centre, const CTrackIdentity& identity, std::wstring& message) const
{
    message.clear();
    if (!identity.IsOriginalTrack())
        return true;
    const std::vector<SLatLon>& gates = gates_.GetGates();
    if (!outline_.HasOutline())
    {
        // With no outline there is no extent to compare with, so the far gates noted by the last
        // run decide instead.
        if (gates.empty() || farGates_.empty())
            return true;
        const uint64_t index = *std::min_element(farGates_.begin(), farGates_.end());
        if (index == 0)
            message = gettext(L"Start line is far from track");
        else if (!outline_.IsOpenCircuit())
            FormatWString(message, gettext(L"Line of Split n. %llu is far from track"),
                          static_cast<unsigned long long>(index));
        else if (index == 1)
            message = gettext(L"Finish line is far from track");
        return false;
    }
    double d = 0;
    if (!IsMovedAway(centre, d))
        return true;
    message = positionMessage_ + L"(" + identity.FormatLength(static_cast<float>(d)) + L")";
    return false;
}

bool CTrackChecks::CheckPointNearTrack(const SLatLon& position, uint64_t index, std::wstring* message) const
{
    const Route& route = outline_.GetLocalOutline();
    const SLatLon& origin = outline_.GetOrigin();
    const size_t n = route.size();
    // A segment needs two points, both here and for the first and last segments taken below; with
    // fewer, the gate passes.
    if (outline_.GetOutline().size() < 2 || n < 2)
        return true;
    const double a = outline_.MinDistanceToOutline(position);
    SPto point;
    LatLonToLocalXY(position.latitude, position.longitude, origin.latitude, origin.longitude, point.x, point.y);
    const double toFirst = SSegment(route[0], route[1]).DistanceToLine(point);
    const double toLast = SSegment(route[n - 2], route[n - 1]).DistanceToLine(point);
    // The lines of the first and last segments count too: a gate beyond the end of an open
    // recording is still near the track when it lies along one of them.
    const bool far = Between(a, kFar, kVeryFar) && Between(toFirst, kFar, kVeryFar) && Between(toLast, kFar, kVeryFar);
    const bool veryFar = a > kVeryFar && toFirst > kVeryFar && toLast > kVeryFar;
    if (!far && !veryFar)
        return true;
    if (message)
        FarMessage(*message, index, veryFar);
    return false;
}

bool CTrackChecks::CheckGateNearTrack(uint64_t index, std::wstring* message) const
{
    const std::vector<SLatLon>& gates = gates_.GetGates();
    if (index >= gates.size())
        return true;
    return CheckPointNearTrack(gates[index], index, message);
}

bool CTrackChecks::CheckGatesNearOutline(std::wstring& text) const
{
    const std::vector<SLatLon>& gates = gates_.GetGates();
    if (!outline_.HasOutline())
        return true;
    bool near = true;
    std::wstring line;
    for (size_t i = 0; i < gates.size(); ++i)
    {
        const double a = outline_.MinDistanceToOutline(gates[i]);
        // Stricter than CheckPointNearTrack: the distance to the outline decides alone, without
        // the lines of the end segments, and open circuits are tested as well.
        if (!Between(a, kFar, kVeryFar) && !(a > kVeryFar))
            continue;
        FarMessage(line, i, a > kVeryFar);
        // Lines are added to what the caller's text already holds; it is not cleared here.
        text += line + L"\n";
        near = false;
    }
    return near;
}

void CTrackChecks::CheckGates()
{
    const std::vector<SLatLon>& gates = gates_.GetGates();
    messages_.clear();
    std::wstring text;
    for (size_t i = 0; i < gates.size(); ++i)
    {
        if (CTrackOutline::IsPlaced(gates[i]))
            continue;
        if (i == 0)
            text = gettext(L"Start/Finish line is not initialized");
        else
            FormatWString(text, gettext(L"Line of Split n. %llu is not initialized"),
                          static_cast<unsigned long long>(i));
        messages_.push_back(text);
    }
    for (size_t i = 0; i < gates.size(); ++i)
        for (size_t j = i + 1; j < gates.size(); ++j)
            if (gates[i].DistanceTo(gates[j]) < kTooClose)
                messages_.push_back(GatePairMessage(text, i, j, true));

    farGates_.clear();
    // On an open circuit the list stays empty, so IsGateNearTrack then answers true for all gates.
    if (!outline_.IsOpenCircuit())
        for (size_t i = 0; i < gates.size(); ++i)
            if (!CheckGateNearTrack(i, &text))
            {
                messages_.push_back(text);
                farGates_.push_back(static_cast<uint32_t>(i));
            }
}

bool CTrackChecks::IsGateNearTrack(uint64_t index) const
{
    // An index that was not noted as far counts as near, including one beyond the last gate.
    return std::find(farGates_.begin(), farGates_.end(), index) == farGates_.end();
}

const std::wstring& CTrackChecks::GetFirstMessage() const
{
    // A reference is returned, so the empty answer needs a string that lives on after the call.
    static const std::wstring empty;
    return messages_.empty() ? empty : messages_.front();
}
