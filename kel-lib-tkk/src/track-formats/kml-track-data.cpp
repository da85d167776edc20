/*
 * Copying, assigning and resetting a track record treat its members differently. The constructors
 * take five members and leave the rest at their defaults, assignment goes through Exchange on a
 * by-value argument, and Exchange swaps just four members. A reset therefore needs more than an
 * assignment.
 */
#include "kel-lib-tkk/src/track-formats/kml-track-data.h"

#include <algorithm>
#include <utility>

SKmlTrackData::SKmlTrackData(const SKmlTrackData& other)
    : route(other.route), gatePoints(other.gatePoints), description(other.description), checks(other.checks),
      pointAccuracies(other.pointAccuracies)
{
}

SKmlTrackData::SKmlTrackData(SKmlTrackData&& other) noexcept
    : route(std::move(other.route)), gatePoints(std::move(other.gatePoints)), description(std::move(other.description)),
      checks(std::move(other.checks)), pointAccuracies(std::move(other.pointAccuracies))
{
}

SKmlTrackData& SKmlTrackData::operator=(SKmlTrackData other) noexcept
{
    Exchange(other);
    return *this;
}

void SKmlTrackData::Exchange(SKmlTrackData& other) noexcept
{
    if (&other == this)
        return;
    // The accuracies, keyed values, spare route and box are not swapped, so after an exchange they
    // may describe the other record's route.
    route.swap(other.route);
    gatePoints.swap(other.gatePoints);
    std::swap(checks, other.checks);
    description.Swap(other.description);
}

void InitKmlTrackData(SKmlTrackData& record)
{
    // This replaces just what Exchange swaps; the lines below empty the members it leaves alone.
    record = SKmlTrackData();
    InitTrackDescription(record.description);
    record.keyedValues.clear();
    record.spareRoute.clear();
    record.pointAccuracies.clear();
    record.boxMaximum = record.boxMinimum = record.boxCentre = SKmlPoint();
}

bool KmlTrackDataLessByGuid(const SKmlTrackData& a, const SKmlTrackData& b)
{
    const std::wstring &x = a.description.guid, &y = b.description.guid;
    // As unsigned code units, whatever the signedness of wchar_t.
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](wchar_t p, wchar_t q) {
        return static_cast<uint32_t>(p) < static_cast<uint32_t>(q);
    });
}
