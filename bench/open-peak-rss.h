#pragma once
// The peak resident memory of one open and close of a session through the exports, beside the
// size of the session: shared by the open benchmarks of every format.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "export/kelmatlab.h"
#include "tests/support/tlm/bench-session.h"

inline void ReportOpenPeakRss(benchmark::State& state, const std::string& path, uint64_t fileBytes)
{
    testsupport::ResidentGrowth growth;
    for (auto _ : state)
    {
        int index = 0;
        growth = testsupport::MeasureResidentGrowth([&] { return (index = open_file(path.c_str())) > 0; },
                                                    [&] {
                                                        if (index > 0)
                                                            close_file_i(index);
                                                    });
    }
    if (!growth.worked)
        state.SkipWithError("the open failed, or this system gives no peak of resident memory");
    state.counters["sessionMiB"] = static_cast<double>(fileBytes) / (1 << 20);
    state.counters["peakMiB"] = static_cast<double>(growth.peak) / (1 << 20);
    state.counters["xSession"] = static_cast<double>(growth.peak) / static_cast<double>(fileBytes);
    state.counters["heldMiB"] = static_cast<double>(growth.held) / (1 << 20);
}
