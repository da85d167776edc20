#pragma once
// GPK and WLM files made by the project's writers, and a session folder to put them in beside a
// work folder.
#include <filesystem>
#include <string>
#include <vector>

#include "kel-lib-funzioni/src/geodesy.h"
#include "tests/support/plm/plm-sibling-writer.h"
#include "tests/support/temp-dir.h"

namespace gpkwlmtest
{
using testsupport::GpkPointSpec;
using testsupport::PlmBytes;
using testsupport::WlmSampleSpec;

inline std::string AsString(const PlmBytes& b) { return std::string(b.begin(), b.end()); }

// A session folder for a session and its sibling files, and a work folder beside it.
struct SessionFolder
{
    testsupport::TempDir dir;
    std::wstring work;
    SessionFolder()
    {
        std::filesystem::create_directories(dir.path() / "work");
        work = dir.wstr() + L"work/";
    }
    std::wstring Put(const std::string& name, const PlmBytes& bytes) const
    {
        return dir.Write(name, AsString(bytes)).wstring();
    }
};

// ECEF (m) of a latitude and longitude at height 0.
inline SXyz Ecef(double lat, double lon)
{
    SXyz p;
    GeodeticToEcef(lat, lon, 0.0, p.x, p.y, p.z);
    return p;
}

inline PlmBytes Gpk(const std::vector<int32_t>& timesMs)
{
    const SXyz o = Ecef(45.0, 9.0);
    std::vector<GpkPointSpec> points;
    for (size_t i = 0; i < timesMs.size(); ++i)
    {
        GpkPointSpec p;
        p.timeMs = timesMs[i];
        p.east = 10.0 * static_cast<double>(i + 1);
        p.velocity[0] = 3.0;
        p.velocity[1] = 4.0;
        points.push_back(p);
    }
    return testsupport::WriteGpk(o.x, o.y, o.z, points);
}

inline std::vector<WlmSampleSpec> WlmSamples(uint32_t n)
{
    return testsupport::WlmCircle(45.0, 9.0, 50.0, n, 100, 1000);
}
} // namespace gpkwlmtest
