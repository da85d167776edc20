#pragma once
// The GPS channels the library derives: their descriptors (a process-wide registry, filled on
// first lookup and never changed afterwards), the 88-byte derived-sample record the descriptors
// locate their values in, and the resampled channel of the GPS getters.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

struct SGpsChannelDesc
{
    std::wstring name;
    // The name with blanks as '_', built on first request (GetNameNoSpaces).
    mutable std::wstring nameNoSpaces;
    uint32_t fid = 0;
    std::wstring unit;
    uint32_t flags = 0;    // 0x200 for the satellite count
    int32_t dataType = 6;  // 6: 4-byte values, 5: 1-byte values
    int32_t valueKind = 0; // 0 float, 1 double, 2 unsigned byte, 8 unsigned 64-bit count
    uint64_t valueSize = 4;
    uint64_t valueOffset = 0; // within SGpsDerivedSample

    const std::wstring& GetNameNoSpaces() const;
};

void InitGpsChannelDescriptor(SGpsChannelDesc& desc);
void DestroyGpsChannelDescriptor(SGpsChannelDesc& desc);
// The name becomes a copy of `name` (unless it is the descriptor's own), and the blank-free cache
// is emptied so that it is rebuilt from the new name.
void AssignNameClearText(SGpsChannelDesc& desc, const std::wstring& name);

// Fills the registry when it is empty.
void RegisterPredefinedGpsChannels();
// The registry in registration order.
const std::vector<SGpsChannelDesc>& GetPredefinedChannels();
// Exact, case-sensitive name match; null when there is none.
const SGpsChannelDesc* FindPredefinedChannel(const std::wstring& name);

// Names of the float channels 0..10 and the double channels 0..1 of the resampled lists; empty
// for other indexes.
const char* GetGpsFloatChannelName(int index);
const char* GetGpsDoubleChannelName(int index);
// The channel name of a GPS measure code; empty for other codes.
std::wstring GetGpsChannelNameByFid(uint32_t fid);

#pragma pack(push, 1)
// One accepted sample with a fix, as the derived-sample table holds it.
struct SGpsDerivedSample
{
    uint64_t masterClockUs = 0;
    uint64_t gpsTimeMs = 0; // week x 604800000 + ITOW
    double latitude = 0.0;  // degrees
    double longitude = 0.0;
    float height = 0.0f;            // m
    float speed = 0.0f;             // 3-D, m/s
    float heading = 0.0f;           // degrees
    float heading2 = 0.0f;          // the same value
    float lateralAcc = 0.0f;        // g
    float inlineAcc = 0.0f;         // g
    float yawRate = 0.0f;           // deg/s
    float slope = 0.0f;             // degrees
    float radius = 0.0f;            // m
    float positionAccuracy = 0.0f;  // cm
    float positionAccuracy2 = 0.0f; // the same value
    float speedAccuracy = 0.0f;     // m/s
    uint32_t zero80 = 0;
    uint8_t satellites = 0;
    uint16_t zero85 = 0;
    uint8_t zero87 = 0;
};
#pragma pack(pop)
static_assert(sizeof(SGpsDerivedSample) == 88);
static_assert(offsetof(SGpsDerivedSample, height) == 32 && offsetof(SGpsDerivedSample, speed) == 36 &&
              offsetof(SGpsDerivedSample, lateralAcc) == 48 && offsetof(SGpsDerivedSample, radius) == 64 &&
              offsetof(SGpsDerivedSample, positionAccuracy) == 68 && offsetof(SGpsDerivedSample, speedAccuracy) == 76 &&
              offsetof(SGpsDerivedSample, satellites) == 84);

// One resampled GPS channel: its descriptor (null for an unused entry), the running minimum and
// maximum of the values the grid walk wrote, its nominal display range and the values.
template <class T>
struct SGpsChannelData
{
    const SGpsChannelDesc* desc = nullptr;
    T minValue = std::numeric_limits<T>::max();
    T maxValue = std::numeric_limits<T>::lowest();
    T rangeLow = 0;
    T rangeHigh = 0;
    std::vector<T> values;
};

// Entries of the float list (13, of which 11 used) and of the double list (2).
enum EGpsFloatChannel : int
{
    kGpsSpeed = 0,
    kGpsNsat,
    kGpsLatAcc,
    kGpsLonAcc,
    kGpsSlope,
    kGpsHeading,
    kGpsGyro,
    kGpsAltitude,
    kGpsPosAccuracy,
    kGpsSpdAccuracy,
    kGpsRadius,
    kGpsFloatChannelsUsed,
};
enum EGpsDoubleChannel : int
{
    kGpsLatitude = 0,
    kGpsLongitude,
    kGpsDoubleChannelsUsed,
};
constexpr size_t kGpsFloatListSize = 13;
constexpr size_t kGpsDoubleListSize = 2;

class CGPSSamples;
// Sizes empty lists (13 float and 2 double entries) and sets descriptors and ranges; lists of any
// other size are left untouched. Values, minima and maxima stay as they are.
void BuildGpsChannelDescriptors(const CGPSSamples* trace, std::vector<SGpsChannelData<float>>& floats,
                                std::vector<SGpsChannelData<double>>& doubles);
