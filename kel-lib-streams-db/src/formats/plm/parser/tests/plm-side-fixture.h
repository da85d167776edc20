#pragma once
// A PLM file object whose application folder is a temporary folder holding the side files, and
// sessions of 10 Hz rows over drag runs, read with the raw samples as the loaded values.
#include <memory>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"
#include "tests/support/temp-dir.h"

namespace plmtest
{
struct SideFileReader
{
    testsupport::TempDir app, sessions;
    CDBSensori database;
    CSensori sensori{nullptr, &database};
    std::unique_ptr<CPLM> plm;
    int code = -1;

    std::wstring SessionPath() const { return sessions.wstr() + L"t.plm"; }
    // A fresh file object over the bytes, as each open of the session makes one.
    int Read(const PlmBytes& bytes)
    {
        plm = std::make_unique<CPLM>(app.wstr(), L"/nowhere/work", nullptr, &sensori, nullptr, -1);
        auto source = BorrowSessionBytes(bytes.data(), bytes.size());
        return plm->ReadPlmBytes(*source, SessionPath(), 1, 0, 1, code);
    }
    int Row(const std::string& name) const
    {
        for (int r = 0; r < plm->RowCount(); ++r)
            if (plm->RowName(r) == name)
                return r;
        return -1;
    }
};

inline PlmRowSpec RawRow(const std::string& name, std::vector<uint16_t> raw, int16_t rateCode = 2)
{
    PlmRowSpec r;
    r.name = name;
    r.rateCode = rateCode;
    r.raw = std::move(raw);
    return r;
}

// Version 600 with the logger id, one run sheet per run number and laps of the given times and
// runs.
inline PlmBytes DragSession(std::vector<PlmRowSpec> rows, std::vector<std::pair<uint32_t, int16_t>> laps,
                            uint32_t loggerId = 1234, const std::string& racer = "Racer")
{
    PlmSessionSpec s;
    s.version = 600;
    s.racer = racer;
    s.rows = std::move(rows);
    for (const auto& [time, run] : laps)
    {
        s.laps.push_back(PlmLapSpec{time, time, static_cast<int16_t>(s.laps.size() + 1), run});
        if (s.runSheets.empty() || s.runSheets.back() != static_cast<uint16_t>(run))
            s.runSheets.push_back(static_cast<uint16_t>(run));
    }
    PlmImage image = testsupport::LayoutPlm(s);
    testsupport::PlmPut32(image.header, 143, loggerId);
    return testsupport::SerializePlm(image);
}
} // namespace plmtest
