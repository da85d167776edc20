#pragma once
// The reader's tests drive the shared library through its C interface only. Each test gets a
// folder of its own for the session files and a temporary folder (TMPDIR) inside it, so that
// the work folders the library makes can be looked at.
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
#include "kel-lib-util-func/src/text-conversion.h"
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
// Opens `path` in a forked child where no file may grow past 1 MiB, as on a full disk: 0 when the
// open failed with a text that names the cause and a work folder beginning `folderStart` (the
// folder's own name follows it), 2 when it did not fail, 3 when the text is another; -1 when the
// child did not end normally.
inline int OpenOnAFullDisk(const std::string& path, const std::string& folderStart)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool failed = open_file(path.c_str()) == 0;
        const std::string text = get_last_open_error();
        const std::string expected =
            "Something went bad: no space left on device while storing the samples in " + folderStart;
        const bool named =
            text.rfind(expected, 0) == 0 && text.back() == '/' && text.find("//", expected.size()) == std::string::npos;
        std::_Exit(!failed ? 2 : named ? 0 : 3);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
} // namespace readertest
