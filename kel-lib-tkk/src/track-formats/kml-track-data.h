#pragma once
// The working form of one track of a KML track database: outline, gate points, description,
// check results, smoothed outline, cluster links and colour.
#include "kel-lib-tkk/src/track-formats/track-description.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SKmlPoint
{
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
};
static_assert(sizeof(SKmlPoint) == 24);

inline bool IsZeroPoint(const SKmlPoint& p) { return p.latitude == 0 && p.longitude == 0 && p.altitude == 0; }

// The second half of an entry is the accuracy of the route point of the same index.
struct SKmlPointAccuracy
{
    uint32_t reserved = 0;
    uint32_t accuracy = 0;
};
static_assert(sizeof(SKmlPointAccuracy) == 8);

struct SKmlTrackData;

// Plain value semantics: copies carry every member, the cluster pointers as pointers.
struct SKmlTrackCheckData
{
    double maxTurnAngle = 0.0;
    double totalTurnAngle = 0.0;
    double minPointDistance = 0.0;
    double closureAngle = 0.0;
    double firstLastDistance = 0.0;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    std::vector<SKmlPoint> sharpCornerPoints;
    std::vector<SKmlPoint> closeNeighbourPoints;
    std::vector<SKmlPoint> smoothedRoute;
    // Not owned: they belong to the caller and outlive every record pointing to them.
    SKmlTrackData* master = nullptr;
    SKmlTrackData* anchor = nullptr;
    int32_t clusterType = 0;
    int32_t clusterRole = 0;
    int32_t colour = 1;
};

// A copy starts with an empty date of the last change, empty keyed values and spare route and a
// box to compute again; an assignment or exchange leaves those (and the accuracies) where they are.
struct SKmlTrackData
{
    std::vector<SKmlPoint> route;
    std::vector<SKmlPoint> gatePoints;
    STrackDescription description;
    SKmlTrackCheckData checks;
    std::map<std::string, SKmlPoint> keyedValues;
    std::vector<SKmlPoint> spareRoute;
    std::vector<SKmlPointAccuracy> pointAccuracies;
    SKmlPoint boxMaximum;
    SKmlPoint boxMinimum;
    SKmlPoint boxCentre;

    SKmlTrackData() = default;
    SKmlTrackData(const SKmlTrackData& other);
    SKmlTrackData(SKmlTrackData&& other) noexcept;
    SKmlTrackData& operator=(SKmlTrackData other) noexcept;
    ~SKmlTrackData() = default;

    // Exchanges route, gate points, check block and the description's first 21 fields.
    void Exchange(SKmlTrackData& other) noexcept;
};

// Every member as in a new record (an assignment would keep what stays with the record).
void InitKmlTrackData(SKmlTrackData& record);
inline void InitKmlTrackCheckData(SKmlTrackCheckData& block) { block = SKmlTrackCheckData(); }
inline void ExchangeKmlTrackCheckData(SKmlTrackCheckData& a, SKmlTrackCheckData& b) { std::swap(a, b); }
inline void AssignKmlTrackCheckData(SKmlTrackCheckData& target, SKmlTrackCheckData source)
{
    std::swap(target, source);
}
inline void ExchangeKmlTrackData(SKmlTrackData& a, SKmlTrackData& b) { a.Exchange(b); }
inline void AssignKmlTrackData(SKmlTrackData& target, SKmlTrackData source) { target.Exchange(source); }
// Guids compared code unit by code unit; a proper prefix sorts first.
bool KmlTrackDataLessByGuid(const SKmlTrackData& a, const SKmlTrackData& b);
