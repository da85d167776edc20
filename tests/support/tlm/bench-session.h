// The large session of the parse and open benchmarks, and the floor they are measured against.
#pragma once

#include <cstdint>
#include <filesystem>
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

// Writes about `targetBytes` of 100 channels from 10 to 1000 Hz in 'S' and 'M' records; false
// when the file cannot be written.
bool WriteBenchSession(const std::string& path, uint64_t targetBytes, BenchSession& out);

// The floor of a parse: one read of the session file, and 12 bytes per decoded sample written
// once, into one file per channel in `folder`. Returns the bytes read.
uint64_t RunParseFloor(const std::string& sessionPath, const std::filesystem::path& folder,
                       const std::vector<uint64_t>& samplesPerChannel);
} // namespace testsupport
