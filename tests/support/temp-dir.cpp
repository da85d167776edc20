#include "tests/support/temp-dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace testsupport
{
TempDir::TempDir()
{
#if defined(_WIN32)
    // No mkdtemp: a random name under the system's temporary folder, made only if it is new.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt)
    {
        const auto p = std::filesystem::temp_directory_path() / ("kel-test-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(p, ec))
            path_ = p;
    }
    if (path_.empty())
        throw std::runtime_error("no temporary folder could be made");
#else
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kel-test-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
#endif
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const
{
    std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string TempDir::Read(const std::string& name) const
{
    std::ifstream f(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
} // namespace testsupport
