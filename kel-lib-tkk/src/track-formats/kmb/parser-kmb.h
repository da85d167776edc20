#pragma once
// KMB track files: a 256-byte header (a checksum and three fixed texts) and the outline as pairs
// of 32-bit latitude and longitude in 1e-7 degree, little-endian.
#include "kel-lib-funzioni/src/geodesy.h"

#include <cstdint>
#include <string>
#include <vector>

// A point as stored: 1e-7 degree; the spare field is always 0.
struct SKmbPoint
{
    int32_t latitude = 0;
    int32_t longitude = 0;
    int32_t spare = 0;
};
static_assert(sizeof(SKmbPoint) == 12);

constexpr size_t kKmbHeaderSize = 256;

// True when the file was read and decoded; otherwise the error text says why, with the path.
bool LoadKmbTrackFile(const std::wstring& path, std::vector<SKmbPoint>& points, std::wstring& error);

class IKMBFileParser
{
public:
    // True when the checksum matches and more than 2 points remain once repeats are dropped. A
    // null buffer or one shorter than the header changes neither the list nor the error text.
    static bool ReadKMBFileByBuffer(const uint8_t* buffer, uint32_t size, std::vector<SKmbPoint>& points,
                                    std::wstring& error);
};

// The image of a KMB file of the points (rounded half away from zero); empty for fewer than 3.
std::vector<uint8_t> MakeKmbImage(const std::vector<SLatLon>& points);
// False, touching no file, for fewer than 3 points; false when the file cannot be written.
bool WriteKmbTrackFile(const std::wstring& path, const std::vector<SLatLon>& points);
