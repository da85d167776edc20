#include "kel-lib-tkk/src/tkk/attributi-pista/track-checks.h"

#include "kel-lib-gettext-2/src/Engine.h"
#include "kel-lib-util-func/src/text/format-string.h"

#include <algorithm>

namespace
{
constexpr double kTooClose = 21.0;
constexpr double kFar = 15.0;
constexpr double kVeryFar = 100.0;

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

bool CTrackChecks::CheckPointNearTrack(const SLatLon& position, uint64_t index, std::wstring* message) const
{
    const size_t n = localOutline_.size();
    if (outline_.size() < 2 || n < 2)
        return true;
    const double a = MinDistanceToOutline(position);
    SPto point;
    LatLonToLocalXY(position.latitude, position.longitude, origin_.latitude, origin_.longitude, point.x, point.y);
    const double toFirst = SSegment(localOutline_[0], localOutline_[1]).DistanceToLine(point);
    const double toLast = SSegment(localOutline_[n - 2], localOutline_[n - 1]).DistanceToLine(point);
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
    if (index >= gates_.size())
        return true;
    return CheckPointNearTrack(gates_[index], index, message);
}

bool CTrackChecks::CheckGatesNearOutline(std::wstring& text) const
{
    if (!HasOutline())
        return true;
    bool near = true;
    std::wstring line;
    for (size_t i = 0; i < gates_.size(); ++i)
    {
        const double a = MinDistanceToOutline(gates_[i]);
        if (!Between(a, kFar, kVeryFar) && !(a > kVeryFar))
            continue;
        FarMessage(line, i, a > kVeryFar);
        text += line + L"\n";
        near = false;
    }
    return near;
}

void CTrackChecks::CheckGates()
{
    messages_.clear();
    std::wstring text;
    for (size_t i = 0; i < gates_.size(); ++i)
    {
        if (IsPlaced(gates_[i]))
            continue;
        if (i == 0)
            text = gettext(L"Start/Finish line is not initialized");
        else
            FormatWString(text, gettext(L"Line of Split n. %llu is not initialized"),
                          static_cast<unsigned long long>(i));
        messages_.push_back(text);
    }
    for (size_t i = 0; i < gates_.size(); ++i)
        for (size_t j = i + 1; j < gates_.size(); ++j)
            if (gates_[i].DistanceTo(gates_[j]) < kTooClose)
                messages_.push_back(GatePairMessage(text, i, j, true));

    farGates_.clear();
    if (!openCircuit_)
        for (size_t i = 0; i < gates_.size(); ++i)
            if (!CheckGateNearTrack(i, &text))
            {
                messages_.push_back(text);
                farGates_.push_back(static_cast<uint32_t>(i));
            }
}

bool CTrackChecks::IsGateNearTrack(uint64_t index) const
{
    return std::find(farGates_.begin(), farGates_.end(), index) == farGates_.end();
}

const std::wstring& CTrackChecks::GetFirstMessage() const
{
    static const std::wstring empty;
    return messages_.empty() ? empty : messages_.front();
}
