#pragma once
// The reader's tests drive the shared library through its C interface only. Each test gets a
// folder of its own for the session files and a temporary folder (TMPDIR) inside it, so that
// the work folders the library makes can be looked at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/kelmatlab.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-zip2/src/lz77.h"
#include "platform/fs.h"
#include "tests/support/temp-dir.h"
#include "tools/sample-session.h"

namespace readertest
{
namespace fs = std::filesystem;

class ReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TMPDIR");
        hadTmp_ = old != nullptr;
        if (old)
            oldTmp_ = old;
        tmp_ = dir_.path() / "tmp";
        fs::create_directories(tmp_);
        setenv("TMPDIR", (tmp_.string() + "/").c_str(), 1);
    }
    void TearDown() override
    {
        for (int index : opened_)
            close_file_i(index);
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // Writes bytes to <folder>/<name> and returns the path.
    std::string Write(const std::string& name, const testsupport::TlmBytes& bytes)
    {
        const fs::path p = dir_.path() / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    std::string Sample(const std::string& name, const samplesession::SOptions& o = samplesession::SOptions())
    {
        return Write(name, samplesession::Build(o));
    }
    // The session compressed at <name> (from a plain copy that is removed again).
    std::string Compressed(const std::string& name, const testsupport::TlmBytes& bytes)
    {
        const std::string plain = Write(name + ".plain", bytes);
        const std::string packed = (dir_.path() / name).string();
        EXPECT_EQ(ILz77::EncodeFile(platform::fs::FromSystemPath(plain), platform::fs::FromSystemPath(packed)), 0);
        fs::remove(plain);
        return packed;
    }
    int Open(const std::string& path)
    {
        const int index = open_file(path.c_str());
        if (index > 0)
            opened_.push_back(index);
        return index;
    }
    // Names of the folders in the temporary folder.
    std::vector<std::string> WorkFolders() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    const fs::path& Folder() const { return dir_.path(); }
    const fs::path& Tmp() const { return tmp_; }

private:
    testsupport::TempDir dir_;
    fs::path tmp_;
    std::string oldTmp_;
    bool hadTmp_ = false;
    std::vector<int> opened_;
};

struct Series
{
    std::vector<double> times;
    std::vector<double> values;
};

inline Series ChannelSamples(int index, int ch)
{
    Series s;
    const int n = get_channel_samples_count(index, ch);
    if (n <= 0)
        return s;
    s.times.resize(static_cast<size_t>(n));
    s.values.resize(static_cast<size_t>(n));
    EXPECT_EQ(get_channel_samples(index, ch, s.times.data(), s.values.data(), n), n);
    return s;
}

inline int FindChannel(int index, const std::string& name)
{
    for (int ch = 0; ch < get_channels_count(index); ++ch)
        if (const char* n = get_channel_name(index, ch); n && name == n)
            return ch;
    return -1;
}

inline int FindGpsChannel(int index, const std::string& name)
{
    const int count = get_GPS_channels_count(index);
    for (int ch = 0; ch < count; ++ch)
        if (const char* n = get_GPS_channel_name(index, ch); n && name == n)
            return ch;
    return -1;
}
// Runs `body` in a forked child and gives back the text it returned; "(the child did not end
// normally)" when it died, with the signal that ended it in `signal` (0 when none did). Limits
// lowered in the child bind the child alone.
template <class Body>
std::string InChild(Body body, int* signal = nullptr)
{
    if (signal)
        *signal = 0;
    int channel[2];
    if (pipe(channel) != 0)
        return "(no pipe)";
    const pid_t child = fork();
    if (child < 0)
        return "(no child)";
    if (child == 0)
    {
        close(channel[0]);
        const std::string text = body();
        for (size_t at = 0; at < text.size();)
        {
            const ssize_t n = write(channel[1], text.data() + at, text.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        std::_Exit(0);
    }
    close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    const bool waited = waitpid(child, &status, 0) == child;
    if (waited && WIFSIGNALED(status) && signal)
        *signal = WTERMSIG(status);
    if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(the child did not end normally)";
    return text;
}

// Sets the soft limit of `resource`; false when it cannot be set.
inline bool SetSoftLimit(int resource, rlim_t soft)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || (limit.rlim_max != RLIM_INFINITY && soft > limit.rlim_max))
        return false;
    limit.rlim_cur = soft;
    return setrlimit(resource, &limit) == 0;
}

// The limit of open files that leaves exactly `spare` descriptors free: the number above the
// `spare`-th free one (the process may hold descriptors above it; they stay usable).
inline rlim_t FileLimitWithSpare(int spare)
{
    int fd = 0;
    for (int found = 0; found < spare; ++fd)
        found += fcntl(fd, F_GETFD) < 0 ? 1 : 0;
    return static_cast<rlim_t>(fd);
}

// The bytes of address space the process has taken.
inline rlim_t AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Lets the process's address space grow by no more than `spare` bytes; false when the limit
// cannot be set. Under the sanitizers, whose own mappings leave no room for a limit, nothing is
// limited and the answer is true.
inline bool LimitAddressSpaceGrowth(rlim_t spare)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)spare;
    return true;
#else
    return SetSoftLimit(RLIMIT_AS, AddressSpaceInUse() + spare);
#endif
}

// Opens `path` in a forked child where no file may grow past 1 MiB: 0 when the open failed with a
// text that names the file size limit and a work folder beginning `folderStart` (the folder's own
// name follows it), 2 when it did not fail, 3 when the text is another; -1 when the child did not
// end normally.
inline int OpenOnAFullDisk(const std::string& path, const std::string& folderStart)
{
    const std::string answer = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        if (!SetSoftLimit(RLIMIT_FSIZE, 1 << 20))
            return std::string("-1");
        const bool failed = open_file(path.c_str()) == 0;
        const std::string text = get_last_open_error();
        const std::string expected =
            "Something went bad: file size limit reached while storing the samples in " + folderStart;
        const bool named =
            text.rfind(expected, 0) == 0 && text.back() == '/' && text.find("//", expected.size()) == std::string::npos;
        return std::string(!failed ? "2" : named ? "0" : "3");
    });
    return answer == "0" ? 0 : answer == "2" ? 2 : answer == "3" ? 3 : -1;
}
} // namespace readertest
