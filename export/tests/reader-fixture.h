#pragma once
// The reader's tests drive the shared library through its C interface only. Each test gets a
// folder of its own for the session files and a temporary folder (TMPDIR) inside it, so that
// the work folders the library makes can be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/kelmatlab.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-zip2/src/lz77.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"
#include "tools/sample-session.h"

namespace readertest
{
namespace fs = std::filesystem;

// A path as the host hands it over, in the system's narrow text (the active code page on Windows,
// whose narrow forms of std::filesystem are neither that nor each other's inverse), as wide text
// and as a path; and a path's or name's bytes as the host would hand them over, '/' between names.
inline std::wstring HostWide(const std::string& bytes)
{
    std::wstring wide;
    EXPECT_TRUE(platform::SystemTextToWide(bytes, wide)) << bytes;
    return wide;
}
inline fs::path HostPath(const std::string& bytes)
{
#ifdef _WIN32
    return fs::path(HostWide(bytes));
#else
    return fs::path(bytes);
#endif
}
inline std::string HostBytes(const fs::path& path)
{
#ifdef _WIN32
    return WStringToAnsi(path.generic_wstring());
#else
    return path.generic_string();
#endif
}

class ReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tmp_ = dir_.path() / "tmp";
        fs::create_directories(tmp_);
        tmpVariable_.Set(tmp_.string() + "/");
    }
    void TearDown() override
    {
        for (int index : opened_)
            close_file_i(index);
    }
    // Points the system's temporary folder elsewhere for the rest of the test.
    void SetTemporaryFolder(const std::string& folder) { tmpVariable_.Set(folder); }

    // Writes bytes to <folder>/<name> and returns the path.
    std::string Write(const std::string& name, const testsupport::TlmBytes& bytes)
    {
        const fs::path p = dir_.path() / HostPath(name);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return HostBytes(p);
    }
    std::string Sample(const std::string& name, const samplesession::SOptions& o = samplesession::SOptions())
    {
        return Write(name, samplesession::Build(o));
    }
    // The session compressed at <name> (from a plain copy that is removed again).
    std::string Compressed(const std::string& name, const testsupport::TlmBytes& bytes)
    {
        const std::string plain = Write(name + ".plain", bytes);
        const std::string packed = HostBytes(dir_.path() / HostPath(name));
        EXPECT_EQ(ILz77::EncodeFile(HostWide(plain), HostWide(packed)), 0);
        fs::remove(HostPath(plain));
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
    // What the temporary folder holds once the library's remover has done what it was given.
    std::vector<std::string> WorkFolders() const
    {
        testsupport::WaitForRemovalsUnder(tmp_);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp_))
            names.push_back(HostBytes(e.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
    const fs::path& Folder() const { return dir_.path(); }
    const fs::path& Tmp() const { return tmp_; }

private:
    testsupport::TempDir dir_;
    fs::path tmp_;
    testsupport::ScopedEnv tmpVariable_{testsupport::kTempFolderVariable, std::nullopt};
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
using testsupport::AddressSpaceInUse;
using testsupport::FileLimitWithSpare;
using testsupport::InChild;
using testsupport::Limit;
using testsupport::SetSoftLimit;

// Lets the process's address space grow by no more than `spare` bytes; false when the limit
// cannot be set. Under the sanitizers, whose own mappings leave no room for a limit, and where the
// system has no limits, nothing is limited and the answer is true.
inline bool LimitAddressSpaceGrowth(uint64_t spare)
{
#if defined(KEL_ADDRESS_SANITIZER)
    (void)spare;
    return true;
#else
    return testsupport::kNoResourceLimits || SetSoftLimit(Limit::kAddressSpace, AddressSpaceInUse() + spare);
#endif
}

// Opens `path` in a child where no file may grow past 1 MiB: 0 when the open failed with a
// text that names the file size limit and a work folder beginning `folderStart` (the folder's own
// name follows it), 2 when it did not fail, 3 when the text is another; -1 when the child did not
// end normally.
inline int OpenOnAFullDisk(const std::string& path, const std::string& folderStart)
{
    const std::string answer = InChild([&] {
        if (!SetSoftLimit(Limit::kFileSize, 1 << 20))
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
