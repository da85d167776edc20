#pragma once
// A PLM file object over the project's sensor database, and the sessions the tests start from.
#include <memory>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/SessionBytes.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/DBSensori.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"
#include "tests/support/plm/plm-session-writer.h"
#include "tests/support/temp-dir.h"

namespace plmtest
{
using testsupport::PlmBytes;
using testsupport::PlmImage;
using testsupport::PlmLapSpec;
using testsupport::PlmRowSpec;
using testsupport::PlmSessionSpec;

struct Reader
{
    CDBSensori database;
    CSensori sensori{nullptr, &database};
    CPLM plm{L"/nowhere/app", L"/nowhere/work", nullptr, &sensori, nullptr, -1};
    int code = -1;

    // Reads the bytes as a file at `path`; the read's return value.
    int Read(const PlmBytes& bytes, int loadFlag = 0, int readData = 1, const std::wstring& path = L"/s/t.plm")
    {
        auto source = BorrowSessionBytes(bytes.data(), bytes.size());
        return plm.ReadPlmBytes(*source, path, readData, 0, loadFlag, code);
    }
};

// A file object whose application folder is a fresh temporary folder of its own, for side files.
struct AppFolderReader
{
    testsupport::TempDir app;
    CDBSensori database;
    CSensori sensori{nullptr, &database};
    std::unique_ptr<CPLM> plm;

    // Reads the bytes as a file at `path` with the raw samples as values and no speed smoothing;
    // the read's return value.
    int Read(const PlmBytes& bytes, const std::wstring& path = L"/s/t.plm")
    {
        plm = std::make_unique<CPLM>(app.wstr(), app.wstr(), nullptr, &sensori, nullptr, -1);
        plm->SetSpeedSmoothing(0);
        int code = -1;
        auto source = BorrowSessionBytes(bytes.data(), bytes.size());
        return plm->ReadPlmBytes(*source, path, 1, 0, 1, code);
    }
};

// A row's float samples as loaded.
inline std::vector<float> Floats(const CPLM& plm, int row)
{
    const float* f = plm.RowFloats(row);
    return f ? std::vector<float>(f, f + plm.RowSampleCount(row)) : std::vector<float>();
}

inline bool IsOldest(uint16_t v) { return v == 100 || v == 200 || v == 320; }

// Two physical rows (10 Hz and 20 Hz) and two laps of one run; oldest versions carry floats.
inline PlmSessionSpec BaseSession(uint16_t version)
{
    PlmSessionSpec s;
    s.version = version;
    s.vehicle = "Car";
    s.track = "Track";
    s.racer = "Racer";
    s.note = "A note";
    s.championship = version >= 500 ? "Championship" : "";
    s.loggerVersion = {0x12, 0x34, 0x56};
    s.packedVersion = 0x00215051;
    PlmRowSpec rpm;
    rpm.name = "RPM";
    rpm.sensorId = 77;
    rpm.rateCode = 2;
    rpm.raw = {100, 200, 300, 400};
    PlmRowSpec speed;
    speed.name = " Speed ";
    speed.sensorId = 111;
    speed.rateCode = 3;
    speed.raw = {10, 20, 30, 40, 50, 60, 70, 80};
    if (IsOldest(version))
    {
        rpm.rateCode = 1;   // stored as the old code: 10 Hz
        speed.rateCode = 2; // 20 Hz
        rpm.values = {1.0f, 2.0f, 3.0f, 4.0f};
        speed.values = {1, 2, 3, 4, 5, 6, 7, 8};
        s.duration = 400;
    }
    s.rows = {rpm, speed};
    s.laps = {PlmLapSpec{300, 0, 1, 1}, PlmLapSpec{100, 0, 2, 1}};
    if (version >= 600)
        s.runSheets = {1};
    return s;
}
} // namespace plmtest
