// The large sessions of the parse and open benchmarks, the floor they are measured against, and
// the peak resident memory of one open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport
{
struct BenchSession
{
    uint64_t bytes = 0;
    std::vector<uint64_t> samplesPerChannel; // by channel id
    uint64_t samples = 0;
};

// Where a logger's clock stands when a session starts: hours after the logger was switched on,
// never 0, so that the open shifts every channel as it does for a recorded session.
constexpr uint32_t kBenchFirstSampleMs = (3 * 3600 + 7 * 60) * 1000;

// Writes about `targetBytes` of 100 channels from 10 to 1000 Hz in 'S' and 'M' records, the
// first sample at `firstMs`; false when the file cannot be written.
bool WriteBenchSession(const std::string& path, uint64_t targetBytes, BenchSession& out,
                       uint32_t firstMs = kBenchFirstSampleMs);

// The floor of a parse: one read of the session file, and 12 bytes per decoded sample written
// once, into one file per channel in `folder`. Returns the bytes read.
uint64_t RunParseFloor(const std::string& sessionPath, const std::filesystem::path& folder,
                       const std::vector<uint64_t>& samplesPerChannel);

// The session sizes to measure, in MiB: KEL_BENCH_MIB ("128,512") when set, otherwise 128, 512
// and 1024. (KEL_BENCH_OPEN_MIB, a single size, is still read.)
std::vector<uint64_t> BenchSessionSizesMiB();

// How far the resident memory rose above where it stood while `work` ran (peak), and how much of
// that it still held when it was done (held), in bytes; measured in a child process of its own so
// that no earlier run's heap counts; zeros when it cannot be measured. `work`, then `after`, run in
// the child only; `worked` is what `work` answered (a failed open's memory is no open's).
struct ResidentGrowth
{
    uint64_t peak = 0;
    uint64_t held = 0;
    bool worked = false;
};
ResidentGrowth MeasureResidentGrowth(const std::function<bool()>& work, const std::function<void()>& after = {});
} // namespace testsupport
