/*
 * Builds a session image in memory, has the file object parse it, and gives tests direct access to
 * the measure objects and raw records that result. The Read overloads pass from sensor and
 * parameters to a session spec to bytes, so they all end in the same parser call. M, Stored and
 * Cal need a Read that loaded the records.
 */
#pragma once
// A version-600 file object over a converter with a units manager of its own, whose first row
// carries the sensor id and parameters a measure-settings test starts from.
#include <array>

#include "kel-lib-streams-db/src/formats/plm/parser/PLMMisura.h"
#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/tests/sensors-test-support.h"

namespace plmtest
{
constexpr float U = kPlmParameterUnset;
using Params = std::array<float, 5>;

struct Measures
{
    Sensors sensors;
    // Declared after `sensors`, since it is given the address of a member of it and must be
    // destroyed first.
    CPLM plm{L"/nowhere/app", L"/nowhere/work", nullptr, &sensors.sensori, nullptr, -1};
    int code = -1;

    bool Read(const PlmBytes& bytes, int readData = 1)
    {
        auto source = BorrowSessionBytes(bytes.data(), bytes.size());
        return plm.ReadPlmBytes(*source, L"/s/t.plm", readData, 0, 0, code) == 1;
    }
    bool Read(const PlmSessionSpec& shape, int readData = 1) { return Read(testsupport::WritePlm(shape), readData); }
    bool Read(int16_t sensor, const Params& params = {}, int readData = 1)
    {
        return Read(Session(sensor, params), readData);
    }
    static PlmSessionSpec Session(int16_t sensor, const Params& params)
    {
        PlmSessionSpec s = BaseSession(600);
        s.rows[0].sensorId = sensor;
        s.rows[0].params = params;
        // The low five bits start at zero under a set pattern, so a filter write that spills into
        // the upper bits shows.
        s.rows[0].filterWord = static_cast<int16_t>(0xABC0);
        return s;
    }
    CPLMMisura& M(int row = 0) { return *plm.MeasureSet()->At(row); }
    Params Stored(int row = 0) const
    {
        Params p;
        for (int i = 0; i < 5; ++i)
            p[i] = plm::Get<float>(plm.ChannelRecord(row), plm::chan::kSensorParams + 4 * i);
        return p;
    }
    uint8_t* Cal(int row = 0) { return plm.CalibrationRecord(row); }
};
} // namespace plmtest
