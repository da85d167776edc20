// The math-channel evaluator and the manager's passes over a small file of named rows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/plm/sensors/tests/math-test-support.h"
#include "kel-lib-streams-db/src/formats/transforms/Filtri.h"

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Evaluates `expression` into a row of `n` samples at 100 ms over rows A (a) and B (b), the
// output preset to -9 so untouched samples show.
std::vector<float> Eval(const std::string& expression, std::vector<float> a, std::vector<float> b = {}, size_t n = 0,
                        int32_t* result = nullptr)
{
    mathtest::Rows rows;
    if (n == 0)
        n = a.size();
    rows.Add({"A", 100, std::move(a), ""});
    rows.Add({"B", 100, b.empty() ? std::vector<float>(n, 0.0f) : std::move(b), ""});
    const int out = rows.Add({"Out", 100, std::vector<float>(n, -9.0f), expression});
    CPLMGestMathChan manager(nullptr, L"/app");
    const int32_t r = manager.ComputeMathChannel(&rows, out);
    if (result)
        *result = r;
    return rows.rows[out].values;
}

void ExpectSame(const std::vector<float>& got, const std::vector<float>& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << what << " sample " << i;
        else
            EXPECT_FLOAT_EQ(got[i], want[i]) << what << " sample " << i;
}
} // namespace

TEST(MathEvaluator, OpcodesAndEdgeCases)
{
    struct Case
    {
        std::string expression;
        std::vector<float> a, b, want;
    } cases[] = {
        {"deriv(A)", {1, 3, 6}, {}, {10, 20, 30}},
        {"integ(A)", {1, 3, 6}, {}, {0, 0.1f, 0.4f}},
        {"time()", {0, 0, 0}, {}, {0, 0.1f, 0.2f}},
        {"5 / 0", {0}, {}, {0}},
        {"5 / 0.0001", {0}, {}, {50000}},
        {"5 / A", {0, 2}, {}, {0, 2.5f}},
        {"IF(A, 1, 2)", {0, kNaN, 3}, {}, {2, 1, 1}},
        {"min(1, A)", {kNaN}, {}, {kNaN}},
        {"min(A, 1)", {kNaN}, {}, {1}},
        {"max(A, B)", {1, kNaN, 5}, {2, 2, 4}, {2, 2, 5}},
        {"NE(A, B)", {1, kNaN}, {1, kNaN}, {0, 1}},
        {"EQ(A, B) + GT(A, B) * 10 + LE(A,B) * 100", {1, 2, 3}, {2, 2, 2}, {100, 101, 10}},
        {"med(A, B)", {1}, {4}, {2.5f}},
        {"high_pass(A, 2) + low_pass(A, 2) * 10", {1, 2, 3}, {}, {10, 0, 3}},
        {"band_pass(A, 1, 3)", {1, 2, 3}, {}, {0, 2, 0}},
        {"bit_and(A, 6) + bit_or(A, 8) * 100", {5, 1e30f, kNaN}, {}, {1304, 800, 800}},
        {"bit_xor(A, 3)", {6, -1}, {}, {5, 4294967292.0f}},
        {"abs(A) + sqrt(9) + ln(1) + log(100) + exp(0)", {-2}, {}, {8}},
        {"sin(0) + cos(0) + atan2(1, 0)", {0}, {}, {1}},
        {"A ^ 2 - 2 * 3", {3}, {}, {3}},
        {"bike_angle(A, 0)", {100, 0}, {}, {0, 0}},
        {"bike_angle(A, B)", {300, 300}, {1e6f, -1e6f}, {70, -70}},
        // The right factor of a product carrying a minus: the product lacks an operand, out = 0.
        {"A * -B", {3, 4}, {1, 1}, {0, 0}},
    };
    for (const Case& c : cases)
        ExpectSame(Eval(c.expression, c.a, c.b), c.want, c.expression);
}

TEST(MathEvaluator, ErrorEndsAndFailedCompiles)
{
    int32_t result = -1;
    // A name that matches no row fails the tokenize: the row keeps its samples.
    ExpectSame(Eval("C * 2", {1, 2}, {}, 0, &result), {-9, -9}, "unknown name");
    EXPECT_EQ(result, 0);
    ExpectSame(Eval("", {1}, {}, 0, &result), {-9}, "empty");
    EXPECT_EQ(result, 0);
    ExpectSame(Eval("A * 2", {1, 2}, {}, 0, &result), {2, 4}, "plain");
    EXPECT_EQ(result, 1);

    // The evaluator on its own: an underflow writes the top of what is left.
    CPLMTokenizer tok;
    CPLMMathParser parser(&tok);
    CInterpreter interp(nullptr, &tok, &parser);
    parser.EmitPlmCodeFloat(0, 4.0f);
    parser.EmitPlmCodeFloat(0, 5.0f);
    parser.EmitPlmCodePair(24, 2); // min
    parser.EmitPlmCodeByte(5);     // + with one operand left
    PlmMathInputs none;
    float out = -1.0f;
    EXPECT_EQ(interp.Execute(0, &none, &out), 0);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(interp.Execute(0, nullptr, &out), 0);
    // A code without instructions leaves the output as it was.
    CPLMMathParser emptyCode(&tok);
    CInterpreter idle(nullptr, &tok, &emptyCode);
    out = 7.0f;
    EXPECT_EQ(idle.Execute(0, &none, &out), 0);
    EXPECT_EQ(out, 7.0f);
    // Opcode 1 with no constant-table entry fails; opcode 3 without that input fails.
    CPLMMathParser missing(&tok);
    CInterpreter reader(nullptr, &tok, &missing);
    missing.EmitPlmCodeShort(3, 0);
    out = 7.0f;
    EXPECT_EQ(reader.Execute(0, &none, &out), 0);
    EXPECT_EQ(out, 0.0f);
}

TEST(MathPasses, InputSlotsResamplingAndShortInputs)
{
    mathtest::Rows rows;
    rows.Add({"Engine", 100, {1, 2, 3, 4}, ""});
    rows.Add({"Speed #1", 100, {10, 20, 30, 40}, ""});
    const int out = rows.Add({"Out", 100, std::vector<float>(4, 0.0f), "Speed #1 + Engine * Speed #1"});
    CPLMGestMathChan m(nullptr, L"/app");
    m.RegisterIdentifiers(rows);
    int32_t code = 0, length = 0;
    uint16_t pos = 0;
    ASSERT_TRUE(m.Tokenizer().Tokenize(L"Speed #1 + Engine * Speed #1", code, pos, length));
    ASSERT_TRUE(m.Compiler().Compile(code, pos));
    PlmMathInputs inputs;
    EXPECT_EQ(m.CollectInputs(&rows, out, &inputs), 2);
    const uint8_t* c = m.Compiler().Code();
    // Operands rewritten into slots in first-seen order: Speed #1 -> 0, Engine -> 1.
    EXPECT_EQ((std::vector<int>{c[2], c[6], c[10]}), (std::vector<int>{0, 1, 0}));
    ExpectSame(std::vector<float>(inputs[0]->first, inputs[0]->first + 4), {10, 20, 30, 40}, "slot 0");
    ExpectSame(std::vector<float>(inputs[1]->first, inputs[1]->first + 4), {1, 2, 3, 4}, "slot 1");
    m.Tokenizer().ClearTokens();
    m.Tokenizer().ClearIdentifiers();

    // A 100 ms input on a 50 ms row: linear between the two samples around each time; the
    // last two outputs hold the last input.
    mathtest::Rows grid;
    grid.Add({"Volt", 100, {1, 3, 7}, ""});
    const int fine = grid.Add({"Out", 50, std::vector<float>(6, -1.0f), "Volt * 2"});
    const int wide = grid.Add({"Long", 50, std::vector<float>(9, -1.0f), "Volt"});
    const int coarse = grid.Add({"Coarse", 200, std::vector<float>(2, -1.0f), "Volt"});
    EXPECT_EQ(m.ComputeMathChannel(&grid, fine), 1);
    ExpectSame(grid.rows[fine].values, {2, 4, 6, 10, 14, 14}, "100 ms on 50 ms");
    m.ComputeMathChannel(&grid, wide);
    ExpectSame(grid.rows[wide].values, {1, 2, 3, 5, 7, 7, 0, 0, 0}, "short input");
    m.ComputeMathChannel(&grid, coarse);
    // Covered count: truncation of 3 x 100 / 200.
    ExpectSame(grid.rows[coarse].values, {1, 0}, "100 ms on 200 ms");

    std::vector<float> buffer(4, 5.0f);
    ResamplePlmRow(grid, 9, 0, 50, buffer.data(), 4);
    ExpectSame(buffer, {0, 0, 0, 0}, "row out of range");
    ResamplePlmRow(grid, 0, 1, 100, buffer.data(), 4);
    ExpectSame(buffer, {3, 7, 0, 0}, "start offset");
}

TEST(MathPasses, LapResetsOutputStartAndNoLaps)
{
    mathtest::Rows rows;
    rows.laps = {{200, 300}, {500, 300}};
    rows.Add({"One", 100, std::vector<float>(8, 1.0f), ""});
    const int t = rows.Add({"T", 100, std::vector<float>(8, -1.0f), "time()"});
    const int lap = rows.Add({"L", 100, std::vector<float>(8, -1.0f), "lap_integ(One)"});
    const int all = rows.Add({"I", 100, std::vector<float>(8, -1.0f), "integ(One)"});
    CPLMGestMathChan m(nullptr, L"/app");
    for (int r : {t, lap, all})
        EXPECT_EQ(m.ComputeMathChannel(&rows, r), 1);
    // Output from the first lap's start (sample 2) on; sample i is the pass's i-th; the running
    // time passes the first lap's end (500 ms) at i = 5.
    ExpectSame(rows.rows[t].values, {-1, -1, 0, 0.1f, 0.2f, 0.3f, 0.4f, 0}, "time");
    ExpectSame(rows.rows[lap].values, {-1, -1, 0, 0.1f, 0.2f, 0.3f, 0.4f, 0}, "lap_integ");
    ExpectSame(rows.rows[all].values, {-1, -1, 0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, "integ");

    rows.laps.clear();
    const int idle = rows.Add({"N", 100, std::vector<float>(3, -1.0f), "One * 2"});
    EXPECT_EQ(m.ComputeMathChannel(&rows, idle), 1);
    ExpectSame(rows.rows[idle].values, {-1, -1, -1}, "no laps");
}

TEST(MathPasses, SmoothingOncePerPassAndPassCounts)
{
    const std::vector<float> spike = {0, 0, 0, 0, 0, 30, 0, 0, 0, 0, 0, 0};
    auto smoothed = [&](int times) {
        std::vector<float> v = spike;
        for (int i = 0; i < times; ++i)
            CFiltri::SmoothMovingAverage(v.data(), static_cast<uint32_t>(v.size()), 5);
        return v;
    };
    // 100 ms rows are 10 Hz: half window 5. gear first: three passes; slip first: two.
    ExpectSame(Eval("IF(0, gear(A, B, 1, 6), A)", spike), smoothed(3), "gear");
    ExpectSame(Eval("IF(0, slip(A, B), A)", spike), smoothed(2), "slip");
    ExpectSame(Eval("IF(0, slip(A, B) + gear(A, B, 1, 6), A)", spike), smoothed(2), "slip before gear");
    ExpectSame(Eval("IF(0, bike_acclat(A, B), A)", spike), smoothed(1), "bike_acclat");
    ExpectSame(Eval("A", spike), spike, "no smoothing");
}

TEST(MathPasses, SlipAndGear)
{
    // Slip: pass 0 learns the mean of r / v over every sample (zeros included); pass 1 divides.
    ExpectSame(Eval("slip(A, B)", {200, 200, 50}, {1, 2, 2}), {2, 1, 0.25f}, "slip");
    // Slip before gear: two passes, so gear answers ratios.
    ExpectSame(Eval("slip(A,B) * 0 + gear(A, B, 1, 6)", {2000, 2000}, {10, 20}), {0.005f, 0.01f}, "ratios");

    // Two gears: ratios cluster at 0.01 and 0.02; the third pass assigns 1 and 2.
    std::vector<float> rpm(40, 3000), speed;
    for (int i = 0; i < 40; ++i)
        speed.push_back(i < 20 ? 30.0f : 60.0f);
    mathtest::Rows rows;
    rows.Add({"R", 100, rpm, ""});
    rows.Add({"V", 1000, speed, ""}); // 1 Hz: no smoothing of inputs at this row's rate
    const int out = rows.Add({"G", 1000, std::vector<float>(40, 0.0f), "gear(R, V, 1, 2)"});
    CPLMGestMathChan m(nullptr, L"/app");
    rows.rows[1].periodMs = 1000;
    rows.rows[0].periodMs = 1000;
    ASSERT_EQ(m.ComputeMathChannel(&rows, out), 1);
    EXPECT_EQ(rows.rows[out].values[0], 1.0f);
    EXPECT_EQ(rows.rows[out].values[39], 2.0f);
    // The highest ratio lands in the last bin (clamped), not past the histogram.
    EXPECT_EQ(m.Interpreter().GearBin(0, 49), 20u);
    EXPECT_EQ(m.Interpreter().GearBin(0, 0), 20u);

    // Equal highest and lowest ratios give no finite bin: nothing counted; a gear range of 20
    // stops at the ten ratio centres.
    mathtest::Rows flat;
    flat.Add({"R", 1000, std::vector<float>(5, 3000), ""});
    flat.Add({"V", 1000, std::vector<float>(5, 30), ""});
    const int g = flat.Add({"G", 1000, std::vector<float>(5, 0.0f), "gear(R, V, 1, 21)"});
    CPLMGestMathChan m2(nullptr, L"/app");
    ASSERT_EQ(m2.ComputeMathChannel(&flat, g), 1);
    for (size_t b = 0; b < 50; ++b)
        EXPECT_EQ(m2.Interpreter().GearBin(0, b), 0u);
    EXPECT_GE(flat.rows[g].values[0], 1.0f);
    EXPECT_LE(flat.rows[g].values[0], 10.0f);
}

TEST(MathPasses, GearRatioPeaks)
{
    // Peaks picked highest first among local maxima; flat tops keep their last bin; sorted.
    CPLMTokenizer tok;
    CPLMMathParser parser(&tok);
    CInterpreter interp(nullptr, &tok, &parser);
    interp.ResetPassState(true);
    mathtest::Rows rows;
    rows.Add({"R", 1000, {}, ""});
    // Build bins through the evaluator: ratios 0..0.049 over [0, 0.05) land in bins by hundredth.
    parser.EmitPlmCodeShort(3, 0);
    parser.EmitPlmCodeShort(3, 1);
    parser.EmitPlmCodeFloat(0, 1);
    parser.EmitPlmCodeFloat(0, 3);
    parser.EmitPlmCodePair(36, 4);
    auto feed = [&](uint16_t pass, float ratio, int times) {
        PlmMathInputs in;
        in.push_back(std::make_unique<SPlmMathInput>());
        in.push_back(std::make_unique<SPlmMathInput>());
        in[0]->values = {10000.0f};
        in[1]->values = {ratio * 10000.0f};
        in[0]->first = in[0]->cursor = in[0]->values.data();
        in[1]->first = in[1]->cursor = in[1]->values.data();
        float out = 0;
        for (int i = 0; i < times; ++i)
            interp.Execute(pass, &in, &out);
        return out;
    };
    feed(0, 0.001f, 1);
    feed(0, 0.05f, 1);
    // Bins 10 (5), 11 (5, flat top: last survives), 30 (9), 40 (7).
    for (auto [bin, count] : {std::pair{10, 5}, {11, 5}, {30, 9}, {40, 7}})
        feed(1, 0.001f + (0.049f * (static_cast<float>(bin) + 0.5f) / 50.0f), count);
    interp.ComputeGearRatios();
    const float lo = 0.001f, span = 0.049f;
    EXPECT_FLOAT_EQ(interp.GearRatioCentre(0, 0), span * 11.5f / 50 + lo);
    EXPECT_FLOAT_EQ(interp.GearRatioCentre(0, 1), span * 30.5f / 50 + lo);
    EXPECT_FLOAT_EQ(interp.GearRatioCentre(0, 2), span * 40.5f / 50 + lo);
    EXPECT_FLOAT_EQ(interp.GearRatioCentre(0, 3), span * 0.5f / 50 + lo);
}

TEST(MathPasses, BlocksOfSamplesMatchOneRunPerSample)
{
    // 700 samples over three laps: runs of samples cross the block size and stop at lap starts.
    mathtest::Rows rows;
    rows.laps = {{0, 23000}, {23000, 31000}, {54000, 40000}};
    std::vector<float> a(700);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<float>((i * 37) % 101) * 0.25f;
    rows.Add({"A", 100, a, ""});
    const int out =
        rows.Add({"Out", 100, std::vector<float>(700, 0.0f), "deriv(A) + integ(A) + lap_integ(A) + time()"});
    CPLMGestMathChan m(nullptr, L"/app");
    ASSERT_EQ(m.ComputeMathChannel(&rows, out), 1);
    const float dt = 0.1f;
    float memory = 0, integ = 0, lapInteg = 0, time = 0;
    uint64_t elapsed = 0, lapEnd = 23000;
    size_t lap = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        elapsed += 100;
        if (elapsed > lapEnd && lap + 1 < rows.laps.size())
        {
            ++lap;
            lapEnd = rows.laps[lap].first + rows.laps[lap].second;
            lapInteg = time = 0;
        }
        const float d = (a[i] - memory) / dt;
        memory = a[i];
        const float want = ((d + integ) + lapInteg) + time;
        integ += a[i] * dt;
        lapInteg += a[i] * dt;
        time += dt;
        ASSERT_FLOAT_EQ(rows.rows[out].values[i], want) << "sample " << i;
    }
}

TEST(MathPasses, RowReadInPlaceOnlyWhenNothingChangesIt)
{
    // An expression over its own row reads the samples as they were before the pass.
    mathtest::Rows rows;
    rows.Add({"A", 100, {1, 2, 3}, ""});
    const int self = rows.Add({"Self", 100, {5, 6, 7}, "Self + A"});
    CPLMGestMathChan m(nullptr, L"/app");
    ASSERT_EQ(m.ComputeMathChannel(&rows, self), 1);
    ExpectSame(rows.rows[self].values, {6, 8, 10}, "own row");
    // Smoothing works on a copy: the source row keeps its samples.
    const std::vector<float> spike = {0, 0, 0, 0, 0, 30, 0, 0, 0, 0, 0, 0};
    rows.Add({"S", 100, spike, ""});
    const int out = rows.Add({"O", 100, std::vector<float>(12, 0.0f), "bike_acclat(S, 0) + S"});
    ASSERT_EQ(m.ComputeMathChannel(&rows, out), 1);
    ExpectSame(rows.rows[2].values, spike, "source row");
}
