/*
 * Writes synthetic telemetry sessions of a chosen size, repeats the bare file traffic of parsing
 * one, and measures the memory a piece of work adds. WriteBenchSession lays out ticks of 100 ms
 * from a table of channel groups and counts the samples by channel id; RunParseFloor needs those
 * counts to know how much to write for each channel. MeasureResidentGrowth stands apart: it forks,
 * lets the child do the work and gets the figures back through a pipe.
 */
#include "tests/support/tlm/bench-session.h"

#include "tests/support/tlm/tlm-session-writer.h"

#include <fcntl.h>
#include <unistd.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#ifndef O_BINARY
#define O_BINARY 0 // POSIX makes no difference between text and binary files
#endif

namespace testsupport
{
namespace
{
constexpr uint32_t kNumberCode = TlmMeasureCode(11, 0, 0);

// Channel groups: ids, rate, and how the samples are recorded (a block of `block` samples per
// 'M' record, or 'S' records when block is 0).
struct Group
{
    uint16_t firstId;
    uint16_t count;
    uint32_t hz;
    uint32_t block;
};
// WriteBenchSession relies on exact divisions: hz must be a multiple of 10 and divide 1000, and
// block must divide the samples of one 100 ms tick (1000 Hz: 100 samples, 5 blocks of 20), or
// fewer samples are written than counted. Ids must stay within 1 to 100, which the count table is
// sized for.
constexpr Group kGroups[] = {
    {1, 10, 1000, 20}, // 'M' records of 20 ms
    {11, 20, 200, 10}, // 'M' records of 50 ms
    {31, 30, 50, 0},   // 'S' records
    {61, 40, 10, 0},   // 'S' records
};
} // namespace

bool WriteBenchSession(const std::string& path, uint64_t targetBytes, BenchSession& s, uint32_t firstMs)
{
    s = BenchSession{};
    s.samplesPerChannel.assign(101, 0);
    TlmSessionWriter w;
    w.Text("RCR", "Bench").Text("VEH", "Car").Text("TRK ", "Track");
    TlmCnf cnf;
    for (const Group& g : kGroups)
        for (uint16_t i = 0; i < g.count; ++i)
        {
            const uint16_t id = static_cast<uint16_t>(g.firstId + i);
            cnf.Channel(MakeTlmChannel(id, "Ch" + std::to_string(id), kNumberCode, kTlmFmtU16, 2, 1000000 / g.hz));
        }
    w.Cnf(cnf);

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // Must hold the largest block of kGroups, which is 20.
    std::vector<uint16_t> block(32);
    uint64_t written = 0;
    bool ok = true;
    // The size is checked once a tick, so the file ends with a whole tick and may pass the target
    // by part of one.
    for (uint32_t t = firstMs; ok && written + w.Size() < targetBytes; t += 100)
    {
        for (const Group& g : kGroups)
        {
            const uint32_t perTick = g.hz / 10; // samples per 100 ms
            const uint32_t periodMs = 1000 / g.hz;
            for (uint16_t i = 0; i < g.count; ++i)
            {
                const uint16_t id = static_cast<uint16_t>(g.firstId + i);
                if (g.block == 0)
                {
                    for (uint32_t k = 0; k < perTick; ++k)
                        w.RecordS<uint16_t>(t + k * periodMs, id, static_cast<uint16_t>(t + k + id));
                }
                else
                {
                    for (uint32_t b = 0; b < perTick / g.block; ++b)
                    {
                        for (uint32_t k = 0; k < g.block; ++k)
                            block[k] = static_cast<uint16_t>(t + b * g.block + k + id);
                        // A record carries the time of its first sample: at 200 Hz the second
                        // block of 10 starts 1 * 10 * 5 = 50 ms into the tick.
                        w.RecordM(t + b * g.block * periodMs, id, static_cast<uint16_t>(g.block), block.data(),
                                  g.block * sizeof(uint16_t));
                    }
                }
                s.samplesPerChannel[id] += perTick;
                s.samples += perTick;
            }
        }
        // Keeps the buffer near 8 MiB however large the session is; its size is added first
        // because FlushTo empties it.
        if (w.Size() > (8u << 20))
        {
            written += w.Size();
            ok = w.FlushTo(f);
        }
    }
    written += w.Size();
    ok = ok && w.FlushTo(f);
    // fclose stands first so that the file is closed even after a failed write, and its own
    // failure counts too.
    ok = std::fclose(f) == 0 && ok;
    s.bytes = written;
    return ok;
}

uint64_t RunParseFloor(const std::string& sessionPath, const std::filesystem::path& folder,
                       const std::vector<uint64_t>& samplesPerChannel)
{
    std::vector<char> in(1 << 20);
    std::vector<char> out(1 << 16, 7);
    uint64_t total = 0;
    const int fd = ::open(sessionPath.c_str(), O_RDONLY | O_BINARY);
    if (fd >= 0)
    {
        for (ssize_t n; (n = ::read(fd, in.data(), in.size())) > 0;)
            total += static_cast<uint64_t>(n);
        ::close(fd);
    }
    for (size_t id = 1; id < samplesPerChannel.size(); ++id)
    {
        const std::string name = (folder / ("floor" + std::to_string(id) + ".tmp")).string();
        const int wfd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0644);
        if (wfd < 0)
            continue;
        // 6000 samples make 72000 bytes, written as 65536 and then 6464.
        uint64_t left = samplesPerChannel[id] * 12;
        while (left > 0)
        {
            const size_t chunk = left < out.size() ? static_cast<size_t>(left) : out.size();
            if (::write(wfd, out.data(), chunk) != static_cast<ssize_t>(chunk))
                break;
            left -= chunk;
        }
        ::close(wfd);
    }
    return total;
}
std::vector<uint64_t> BenchSessionSizesMiB()
{
    std::vector<uint64_t> sizes;
    const char* list = std::getenv("KEL_BENCH_MIB");
    if (list == nullptr)
        list = std::getenv("KEL_BENCH_OPEN_MIB");
    if (list != nullptr)
    {
        std::stringstream in(list);
        for (std::string item; std::getline(in, item, ',');)
        {
            // atol gives 0 for text that is no number, so "128,x,512" yields 128 and 512; when
            // nothing is left, the defaults below apply.
            const long mib = std::atol(item.c_str());
            if (mib > 0)
                sizes.push_back(static_cast<uint64_t>(mib));
        }
    }
    if (sizes.empty())
        sizes = {128, 512, 1024};
    return sizes;
}

#if !defined(_WIN32)
namespace
{
// A "VmHWM:" or "VmRSS:" line of /proc/self/status, in bytes; 0 when there is none.
uint64_t StatusBytes(const char* key)
{
    // strtoull skips the blanks after the key, and the kernel counts in units of 1024 bytes:
    // "VmRSS: 2048 kB" gives 2097152.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, std::strlen(key), key) == 0)
            return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10) * 1024;
    return 0;
}
} // namespace
#endif

ResidentGrowth MeasureResidentGrowth(const std::function<bool()>& work, const std::function<void()>& after)
{
    ResidentGrowth growth;
#if defined(_WIN32)
    // No fork and no resident high-water mark to set back: not measured.
    (void)work;
    (void)after;
    return growth;
#else
    int fds[2];
    if (::pipe(fds) != 0)
        return growth;
    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close(fds[0]);
        ::close(fds[1]);
        return growth;
    }
    if (child == 0)
    {
        ::close(fds[0]);
        // The child starts with the parent's resident pages; "5" sets the high-water mark back to
        // the resident size of now, so that only what the work adds shows.
        const int reset = ::open("/proc/self/clear_refs", O_WRONLY);
        // Without the reset the peak would include the parent's, so the work is not run then and
        // zeros go back.
        if (reset >= 0 && ::write(reset, "5", 1) == 1)
        {
            const uint64_t before = StatusBytes("VmRSS:");
            growth.worked = work();
            const uint64_t peak = StatusBytes("VmHWM:");
            const uint64_t now = StatusBytes("VmRSS:");
            // The resident size can also fall during the work; the unsigned difference must not
            // wrap then.
            growth.peak = peak > before ? peak - before : 0;
            growth.held = now > before ? now - before : 0;
        }
        if (reset >= 0)
            ::close(reset);
        if (after)
            after();
        // The struct can cross as raw bytes because both ends are the same program. _exit then
        // skips the exit handlers and unflushed stdio buffers copied from the parent, which would
        // otherwise take effect twice.
        const ssize_t n = ::write(fds[1], &growth, sizeof growth);
        ::_exit(n == sizeof growth ? 0 : 1);
    }
    ::close(fds[1]);
    // With the parent's write end closed, a child that dies early gives end of file here instead
    // of an endless wait, and the result falls back to zeros.
    if (::read(fds[0], &growth, sizeof growth) != sizeof growth)
        growth = ResidentGrowth{};
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return growth;
#endif
}
} // namespace testsupport
