#pragma once
// Writes the GPS files that lie beside a PLM session: GPK positions files and WLM raw logs.
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/plm/plm-session-writer.h"

namespace testsupport
{
struct GpkPointSpec
{
    int32_t timeMs = 0;
    double east = 0.0, north = 0.0, up = 0.0; // metres from the origin
    double velocity[3] = {};
};

// One PROV chunk (origin in ECEF metres) and one PSOL chunk; `count` overrides the announced
// number of records.
PlmBytes WriteGpk(double originX, double originY, double originZ, const std::vector<GpkPointSpec>& points,
                  std::optional<uint32_t> count = std::nullopt);

struct WlmSampleSpec
{
    uint32_t loggerMs = 0;
    uint32_t towMs = 0;
    int16_t week = 2200;
    uint8_t fix = 3;
    int32_t x = 0, y = 0, z = 0;    // ECEF, cm
    int32_t vx = 0, vy = 0, vz = 0; // ECEF, cm/s
    uint8_t satellites = 9;
};

// One HEAD chunk and one NSOL chunk; `count` overrides the announced number of records. A file of
// several blocks is their bytes one after the other.
PlmBytes WriteWlmBlock(const std::vector<WlmSampleSpec>& samples, std::optional<uint32_t> count = std::nullopt);

// `n` samples `periodMs` apart from `firstMs` on a circle of `radius` metres round (lat, lon), one
// lap per `n` samples, at the speed that takes.
std::vector<WlmSampleSpec> WlmCircle(double latitude, double longitude, double radius, uint32_t n, uint32_t periodMs,
                                     uint32_t firstMs);
} // namespace testsupport
