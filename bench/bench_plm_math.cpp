// A math-channel expression compiled and evaluated over rows of ten million samples, beside the
// same expression written in C++ over the same arrays. The compiled side includes everything a
// math row costs: tokenize, compile, the input copies onto the row's grid and the pass.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kel-lib-streams-db/src/formats/plm/sensors/PLMGestMathChan.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/tests/math-test-support.h"

namespace
{
// Two benchmarks share one set of in-memory rows, built at first use and kept for the whole
// process. One hands the rows and the index of the row holding the expression to the channel
// manager, the other runs a plain loop over the vectors' storage. Both count iterations times
// samples as items, so their rates compare directly.
constexpr size_t kSamples = 10000000;
constexpr const char* kExpression = "max(Speed #1,Speed #2) * 0.2777778 + deriv(Engine) / 9.80665";

// The order of the Add calls fixes the row indices: the native loop reads rows 0 to 2 and writes
// row 3, and the compiled run asks for row 3.
mathtest::Rows& Session()
{
    static mathtest::Rows rows = [] {
        mathtest::Rows r;
        r.laps = {{0, 1u << 31}};
        std::vector<float> a(kSamples), b(kSamples), e(kSamples);
        for (size_t i = 0; i < kSamples; ++i)
        {
            // The two speeds swing between 60 and 140 at different rates, so they cross repeatedly
            // and the maximum is taken from either one.
            a[i] = static_cast<float>(100.0 + 40.0 * std::sin(static_cast<double>(i) * 0.001));
            b[i] = static_cast<float>(100.0 + 40.0 * std::cos(static_cast<double>(i) * 0.0013));
            e[i] = static_cast<float>(8000.0 + 3000.0 * std::sin(static_cast<double>(i) * 0.0007));
        }
        r.Add({"Speed #1", 100, std::move(a), ""});
        r.Add({"Speed #2", 100, std::move(b), ""});
        r.Add({"Engine", 100, std::move(e), ""});
        r.Add({"Out", 100, std::vector<float>(kSamples), kExpression});
        return r;
    }();
    return rows;
}

void BM_MathChannelCompiled(benchmark::State& state)
{
    mathtest::Rows& rows = Session();
    CPLMGestMathChan manager(nullptr, L"/app");
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager.ComputeMathChannel(&rows, 3));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}

void BM_MathChannelNative(benchmark::State& state)
{
    mathtest::Rows& rows = Session();
    const float* a = rows.rows[0].values.data();
    const float* b = rows.rows[1].values.data();
    const float* e = rows.rows[2].values.data();
    float* out = rows.rows[3].values.data();
    // Must agree with the 100 given for each row, taken as milliseconds: 100 ms is 0.1 s.
    const float dt = 0.1f;
    for (auto _ : state)
    {
        // Restarting from zero makes each pass identical. The first sample's slope is then (8000 -
        // 0) / 0.1 = 80000.
        float previous = 0.0f;
        for (size_t i = 0; i < kSamples; ++i)
        {
            const float fastest = a[i] > b[i] ? a[i] : b[i];
            out[i] = fastest * 0.2777778f + (e[i] - previous) / dt / 9.80665f;
            previous = e[i];
        }
        benchmark::DoNotOptimize(out);
        // Together with the escaped pointer this makes the compiler treat the stored samples as
        // read, so it can't drop the loop.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}
} // namespace

BENCHMARK(BM_MathChannelCompiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MathChannelNative)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
