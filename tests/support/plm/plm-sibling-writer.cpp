/*
 * Builds GPS test files in memory as a run of tagged blocks: each chunk is a 16-byte block with
 * its tag, followed by fixed-size records that start with the same tag. Fields are poked into a
 * zero-filled record at fixed byte offsets, and the finished record is appended to the output. The
 * announced record count is independent of the records written, so a caller can build a file that
 * promises more or fewer than it holds. WlmCircle makes samples that can be passed to
 * WriteWlmBlock.
 */
#include "tests/support/plm/plm-sibling-writer.h"

#include <cmath>
#include <cstring>

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-util-func/src/text/byte-order.h"

namespace testsupport
{
namespace
{
// The caller must keep at + sizeof(T) within the buffer: nothing here checks or grows it.
template <class T>
void Put(PlmBytes& b, size_t at, T v)
{
    WriteLE<T>(b.data() + at, v);
}

// Needs a size of at least 4 for the tag. The word at bytes 4 and 5 is only a default: records
// that keep their time at offset 4 overwrite it.
PlmBytes Tagged(const char* tag, size_t size)
{
    PlmBytes b(size, 0);
    std::memcpy(b.data(), tag, 4);
    if (size >= 6)
        Put<uint16_t>(b, 4, 256);
    return b;
}

void Append(PlmBytes& out, const PlmBytes& part) { out.insert(out.end(), part.begin(), part.end()); }
} // namespace

PlmBytes WriteGpk(double originX, double originY, double originZ, const std::vector<GpkPointSpec>& points,
                  std::optional<uint32_t> count)
{
    PlmBytes out = Tagged("PROV", 16);
    PlmBytes prov = Tagged("PROV", 64);
    Put<uint32_t>(prov, 10, count.value_or(static_cast<uint32_t>(points.size())));
    Put<double>(prov, 14, originX);
    Put<double>(prov, 22, originY);
    Put<double>(prov, 30, originZ);
    Append(out, prov);
    Append(out, Tagged("PSOL", 16));
    for (const GpkPointSpec& p : points)
    {
        PlmBytes rec = Tagged("PSOL", 144);
        Put<int32_t>(rec, 4, p.timeMs);
        Put<double>(rec, 16, p.east);
        Put<double>(rec, 24, p.north);
        Put<double>(rec, 32, p.up);
        for (int k = 0; k < 3; ++k)
            Put<double>(rec, 48 + 8 * k, p.velocity[k]);
        Append(out, rec);
    }
    return out;
}

PlmBytes WriteWlmBlock(const std::vector<WlmSampleSpec>& samples, std::optional<uint32_t> count)
{
    PlmBytes out = Tagged("HEAD", 16);
    PlmBytes head = Tagged("HEAD", 32);
    Put<uint32_t>(head, 14, count.value_or(static_cast<uint32_t>(samples.size())));
    Append(out, head);
    Append(out, Tagged("NSOL", 16));
    for (const WlmSampleSpec& s : samples)
    {
        PlmBytes rec = Tagged("NSOL", 64);
        Put<uint32_t>(rec, 4, s.loggerMs);
        Put<uint32_t>(rec, 8, s.towMs);
        Put<uint32_t>(rec, 12, 0);
        Put<int16_t>(rec, 16, s.week);
        rec[18] = s.fix;
        rec[19] = 0;
        Put<int32_t>(rec, 20, s.x);
        Put<int32_t>(rec, 24, s.y);
        Put<int32_t>(rec, 28, s.z);
        Put<uint32_t>(rec, 32, 150);
        Put<int32_t>(rec, 36, s.vx);
        Put<int32_t>(rec, 40, s.vy);
        Put<int32_t>(rec, 44, s.vz);
        Put<uint32_t>(rec, 48, 50);
        rec[55] = s.satellites;
        Append(out, rec);
    }
    return out;
}

std::vector<WlmSampleSpec> WlmCircle(double latitude, double longitude, double radius, uint32_t n, uint32_t periodMs,
                                     uint32_t firstMs)
{
    constexpr double kPi = 3.14159265358979323846;
    std::vector<WlmSampleSpec> out;
    const double metresPerDegree = 111320.0;
    // The speed that closes one lap in n periods: radius 100 m, n = 100 and periodMs = 100 give
    // 628.3 m in 10 s, so 62.83 m/s.
    const double speed = 2 * kPi * radius / (n * periodMs / 1000.0);
    for (uint32_t i = 0; i < n; ++i)
    {
        const double a = 2 * kPi * i / n;
        const double lat = latitude + radius * std::sin(a) / metresPerDegree;
        // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is taken
        // as 55660 m, half of metresPerDegree.
        const double lon = longitude + radius * std::cos(a) / (metresPerDegree * std::cos(latitude * kPi / 180));
        WlmSampleSpec s;
        s.loggerMs = firstMs + i * periodMs;
        s.towMs = 345600000 + s.loggerMs;
        GeodeticToEcefCm(lat, lon, 0.0, s.x, s.y, s.z);
        // East and north velocity along the circle, turned into ECEF.
        SXyz enu{-speed * std::sin(a) * 100, speed * std::cos(a) * 100, 0.0}, ecef;
        RotateEnuToEcef(lat, lon, enu, ecef);
        // The casts drop the fraction, so each component may be up to 1 cm/s nearer to zero.
        s.vx = static_cast<int32_t>(ecef.x);
        s.vy = static_cast<int32_t>(ecef.y);
        s.vz = static_cast<int32_t>(ecef.z);
        out.push_back(s);
    }
    return out;
}
} // namespace testsupport
