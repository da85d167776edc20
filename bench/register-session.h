#pragma once
// The registration every session benchmark shares: a fixed number of runs of one session size,
// timed in milliseconds of real time (the runs write and read files).
#include <benchmark/benchmark.h>

#include <cstdint>

inline void RegisterSessionBenchmark(const char* name, void (*fn)(benchmark::State&), int64_t arg, int iterations)
{
    benchmark::RegisterBenchmark(name, fn)
        ->Arg(arg)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations)
        ->UseRealTime();
}
