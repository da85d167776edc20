#pragma once
// A PLM file seen by the math-channel manager: named rows with their period, rate, expression
// and samples, and a lap table.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kel-lib-streams-db/src/formats/plm/sensors/PLMGestMathChan.h"

namespace mathtest
{
struct Row
{
    std::string name;
    int16_t periodMs = 100;
    std::vector<float> values;
    std::string expression;
};

class Rows : public IPlmMathRows
{
public:
    std::vector<Row> rows;
    // Pairs of start and length in ms. The default lap covers 1,000 seconds from time 0.
    std::vector<std::pair<uint32_t, uint32_t>> laps{{0, 1000000}};

    int Add(Row r)
    {
        rows.push_back(std::move(r));
        return static_cast<int>(rows.size()) - 1;
    }
    int MathRowCount() const override { return static_cast<int>(rows.size()); }
    std::string MathRowName(int r) const override { return In(r) ? rows[r].name : std::string(); }
    std::string MathRowExpression(int r) const override { return In(r) ? rows[r].expression : std::string(); }
    uint32_t MathRowSampleCount(int r) const override
    {
        return In(r) ? static_cast<uint32_t>(rows[r].values.size()) : 0;
    }
    int16_t MathRowPeriodMs(int r) const override { return In(r) ? rows[r].periodMs : 0; }
    int16_t MathRowRateHz(int r) const override
    {
        // Whole-number division: 100 ms gives 10 Hz, 30 ms gives 33. A period of zero or less
        // gives 0 instead of dividing.
        return In(r) && rows[r].periodMs > 0 ? static_cast<int16_t>(1000 / rows[r].periodMs) : 0;
    }
    float* MathRowFloats(int r) override { return In(r) && !rows[r].values.empty() ? rows[r].values.data() : nullptr; }
    int MathLapCount() const override { return static_cast<int>(laps.size()); }
    // Unlike the row getters, the lap getters do not check their index.
    uint32_t MathLapStartMs(int lap) const override { return laps[lap].first; }
    uint32_t MathLapLengthMs(int lap) const override { return laps[lap].second; }

private:
    bool In(int r) const { return r >= 0 && r < MathRowCount(); }
};
} // namespace mathtest
