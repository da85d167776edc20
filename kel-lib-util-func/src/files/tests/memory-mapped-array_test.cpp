#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kel-lib-util-func/src/files/memory-mapped-array.h"
#include "logging/log-setup.h"
#include "logging/log.h"
#include "platform/fs.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

namespace
{
namespace fs = std::filesystem;
constexpr uint32_t kGran = platform::kMapGranularity;

void Put(uint8_t* p, uint64_t t, float v)
{
    std::memcpy(p, &t, 8);
    std::memcpy(p + 8, &v, 4);
}
uint64_t TimeOf(const uint8_t* p)
{
    uint64_t t;
    std::memcpy(&t, p, 8);
    return t;
}

// Appends `count` 12-byte records whose time is their index.
void Append(MemoryMappedArray& a, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
    {
        uint8_t* p = nullptr;
        a.NextWriteRecord(&p);
        ASSERT_NE(p, nullptr) << "record " << i;
        Put(p, i, static_cast<float>(i) * 0.5f);
    }
}

class MemoryMappedArrayTest : public ::testing::Test
{
protected:
    testsupport::TempDir dir;
    std::wstring Path(const char* name) const { return dir.wstr() + std::wstring(name, name + std::strlen(name)); }
    fs::path FsPath(const char* name) const { return dir.path() / name; }
    // The error log written while `act` runs.
    template <class Act>
    static std::string ErrorLogOf(Act act)
    {
        testsupport::TempDir logDir;
        logDir.Write("log-options.txt", "[GLOBAL]\r\nerror 1\r\n");
        const fs::path log = logDir.path() / "mma.log";
        SetLogFilePath(log.string().c_str());
        act();
        ShutdownLogger();
        SetLogFilePath("");
        return testsupport::ReadFileBytes(log);
    }
};
} // namespace

TEST_F(MemoryMappedArrayTest, EmptyAppendLeavesAnEmptyFileOrNone)
{
    {
        MemoryMappedArray a(Path("0.tmp"), 12, MemoryMappedArray::kModeAppend, false);
        EXPECT_EQ(fs::file_size(FsPath("0.tmp")), kGran * 12u); // one window while mapped
        EXPECT_EQ(a.GetRecordCount(), 0u);
        a.Close();
        EXPECT_EQ(fs::file_size(FsPath("0.tmp")), 0u);
        EXPECT_EQ(a.GetRecordCount(), 0u);
        EXPECT_FALSE(a.HasFailed());
    }
    EXPECT_TRUE(fs::exists(FsPath("0.tmp")));
    {
        MemoryMappedArray a(Path("1.tmp"), 16, MemoryMappedArray::kModeAppend, true);
    }
    EXPECT_FALSE(fs::exists(FsPath("1.tmp")));
}

TEST_F(MemoryMappedArrayTest, WindowChangeCutsAndGrowsTheFile)
{
    MemoryMappedArray a(Path("w.tmp"), 12, MemoryMappedArray::kModeAppend, true);
    Append(a, kGran);
    EXPECT_EQ(a.GetRecordCount(), kGran);
    uint8_t* first = nullptr;
    EXPECT_TRUE(a.NextWriteRecord(&first)); // first record of window 1
    ASSERT_NE(first, nullptr);
    Put(first, kGran, 1.0f);
    EXPECT_EQ(fs::file_size(FsPath("w.tmp")), 2u * kGran * 12u);
    uint8_t* second = nullptr;
    EXPECT_FALSE(a.NextWriteRecord(&second));
    EXPECT_EQ(second, first + 12);
    Put(second, kGran + 1, 2.0f);
    a.Close();
    EXPECT_EQ(fs::file_size(FsPath("w.tmp")), (kGran + 2u) * 12u);
}

TEST_F(MemoryMappedArrayTest, RecordsReadBackAcrossWindows)
{
    MemoryMappedArray a(Path("r.tmp"), 12, MemoryMappedArray::kModeAppend, true);
    Append(a, 70000);
    EXPECT_EQ(a.GetRecordCount(), 70000u);
    a.Close();
    EXPECT_EQ(a.GetRecordCount(), 0u);

    uint8_t* view = nullptr;
    a.Reopen(MemoryMappedArray::kModeRead, &view);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(a.GetRecordCount(), 70000u);
    EXPECT_EQ(a.GetWholeView(), nullptr);
    EXPECT_EQ(a.GetWholeSize(), 0u);
    uint64_t n = 0, windows = 0;
    uint8_t* p = nullptr;
    for (;;)
    {
        windows += a.NextReadRecord(&p) ? 1 : 0;
        if (p == nullptr)
            break;
        ASSERT_EQ(TimeOf(p), n);
        ++n;
    }
    EXPECT_EQ(n, 70000u);
    EXPECT_EQ(windows, 1u);
    EXPECT_FALSE(a.NextReadRecord(&p)); // stays at the end
    EXPECT_EQ(p, nullptr);

    // In place: shift every time, then read again.
    a.Reopen(MemoryMappedArray::kModeReadWrite, &view);
    while (a.NextReadRecord(&p), p != nullptr)
        Put(p, TimeOf(p) + 1000, 0.0f);
    a.Close();
    a.Reopen(MemoryMappedArray::kModeRead, &view);
    a.NextReadRecord(&p);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(TimeOf(p), 1000u);
    EXPECT_FALSE(a.HasFailed());
}

TEST_F(MemoryMappedArrayTest, ShortFilesAndPartialRecords)
{
    struct Case
    {
        size_t bytes;
        int records;
    } cases[] = {{36, 3}, {40, 3}, {11, 0}, {12, 1}};
    for (const Case& c : cases)
    {
        dir.Write("s.bin", std::string(c.bytes, 'x'));
        MemoryMappedArray a(Path("s.bin"), 12, MemoryMappedArray::kModeRead, false);
        EXPECT_EQ(a.GetRecordCount(), static_cast<uint64_t>(c.records)) << c.bytes;
        int n = 0;
        uint8_t* p = nullptr;
        while (a.NextReadRecord(&p), p != nullptr)
            ++n;
        EXPECT_EQ(n, c.records) << c.bytes;
    }
}

TEST_F(MemoryMappedArrayTest, WholeFileView)
{
    const std::string bytes = "0123456789abcdef";
    dir.Write("whole.bin", bytes);
    MemoryMappedArray a(Path("whole.bin"), 1, MemoryMappedArray::kModeReadWhole, false);
    ASSERT_NE(a.GetWholeView(), nullptr);
    EXPECT_EQ(a.GetWholeSize(), bytes.size());
    EXPECT_EQ(std::memcmp(a.GetWholeView(), bytes.data(), bytes.size()), 0);
    uint8_t* p = reinterpret_cast<uint8_t*>(1);
    EXPECT_FALSE(a.NextReadRecord(&p));
    EXPECT_EQ(p, nullptr);
    EXPECT_FALSE(a.NextWriteRecord(&p));
    EXPECT_EQ(p, nullptr);
    a.Close();
    EXPECT_EQ(a.GetWholeView(), nullptr);
    EXPECT_TRUE(fs::exists(FsPath("whole.bin")));
}

TEST_F(MemoryMappedArrayTest, MissingEmptyAndClosed)
{
    for (int32_t mode : {MemoryMappedArray::kModeRead, MemoryMappedArray::kModeReadWhole})
    {
        MemoryMappedArray a(Path("missing.bin"), 12, mode, false);
        uint8_t* p = reinterpret_cast<uint8_t*>(1);
        EXPECT_FALSE(a.NextReadRecord(&p));
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(a.GetWholeView(), nullptr);
        EXPECT_EQ(a.GetWholeSize(), 0u);
        EXPECT_TRUE(a.HasFailed());
        EXPECT_NE(a.GetFailureCode(), 0);
    }
    EXPECT_FALSE(fs::exists(FsPath("missing.bin")));

    // An empty file is no failure, only nothing to read.
    dir.Write("empty.bin", "");
    MemoryMappedArray e(Path("empty.bin"), 1, MemoryMappedArray::kModeReadWhole, false);
    EXPECT_EQ(e.GetWholeView(), nullptr);
    EXPECT_FALSE(e.HasFailed());

    MemoryMappedArray c(Path("never.tmp"), 12, MemoryMappedArray::kModeClosed, true);
    EXPECT_FALSE(fs::exists(FsPath("never.tmp")));
    uint8_t* untouched = reinterpret_cast<uint8_t*>(&c);
    c.Reopen(MemoryMappedArray::kModeClosed, &untouched);
    EXPECT_EQ(untouched, reinterpret_cast<uint8_t*>(&c));
    EXPECT_EQ(c.GetRecordCount(), 0u);
}

TEST_F(MemoryMappedArrayTest, ReopenForAppendStartsAgain)
{
    MemoryMappedArray a(Path("again.tmp"), 16, MemoryMappedArray::kModeAppend, true);
    for (int i = 0; i < 10; ++i)
    {
        uint8_t* p = nullptr;
        a.NextWriteRecord(&p);
        ASSERT_NE(p, nullptr);
    }
    uint8_t* view = nullptr;
    a.Reopen(MemoryMappedArray::kModeAppend, &view);
    ASSERT_NE(view, nullptr);
    uint8_t* p = nullptr;
    a.NextWriteRecord(&p);
    EXPECT_EQ(p, view);
    a.Close();
    EXPECT_EQ(fs::file_size(FsPath("again.tmp")), 16u);
}

// Windows share rule: one writer and no other user, or any number of readers.
TEST_F(MemoryMappedArrayTest, AFileOpenForWritingIsNotOpenedAgain)
{
    MemoryMappedArray writer(Path("shared.tmp"), 12, MemoryMappedArray::kModeAppend, false);
    Append(writer, 3);
    MemoryMappedArray second(Path("shared.tmp"), 12, MemoryMappedArray::kModeAppend, false);
    EXPECT_TRUE(second.HasFailed());
    uint8_t* p = nullptr;
    EXPECT_FALSE(second.NextWriteRecord(&p));
    EXPECT_EQ(p, nullptr);
    MemoryMappedArray reader(Path("shared.tmp"), 12, MemoryMappedArray::kModeRead, false);
    EXPECT_TRUE(reader.HasFailed());
    writer.Close();

    MemoryMappedArray r1(Path("shared.tmp"), 12, MemoryMappedArray::kModeRead, false);
    MemoryMappedArray r2(Path("shared.tmp"), 12, MemoryMappedArray::kModeRead, false);
    EXPECT_FALSE(r1.HasFailed());
    EXPECT_FALSE(r2.HasFailed());
    EXPECT_EQ(r2.GetRecordCount(), 3u);
    MemoryMappedArray blocked(Path("shared.tmp"), 12, MemoryMappedArray::kModeReadWrite, false);
    EXPECT_TRUE(blocked.HasFailed());
}

// A window that cannot be mapped (here: the file may not grow past one window) is a failure the
// owner sees, and the records written before it stay in the file.
TEST_F(MemoryMappedArrayTest, FailedWindowChangeIsStickyAndVisible)
{
    if (testsupport::kNoResourceLimits)
        GTEST_SKIP() << testsupport::kNoResourceLimits;
    std::optional<testsupport::ScopedLimit> limit;
    limit.emplace(testsupport::Limit::kFileSize, uint64_t{kGran} * 12 + 4096);
    ASSERT_TRUE(limit->ok());

    MemoryMappedArray a(Path("limit.tmp"), 12, MemoryMappedArray::kModeAppend, false);
    Append(a, kGran);
    EXPECT_FALSE(a.HasFailed());
    uint8_t* p = reinterpret_cast<uint8_t*>(1);
    a.NextWriteRecord(&p);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(a.HasFailed());
    EXPECT_NE(a.GetFailureCode(), 0);
    EXPECT_EQ(a.GetRecordCount(), kGran);
    a.NextWriteRecord(&p);
    EXPECT_EQ(p, nullptr);
    a.Close();
    EXPECT_TRUE(a.HasFailed()); // still visible after Close

    limit.reset();
    EXPECT_EQ(fs::file_size(FsPath("limit.tmp")), static_cast<uintmax_t>(kGran) * 12);
}

// A piece the background thread cannot write (here: the file may not grow past 50,000 bytes,
// set once the window is reserved) fails the array as a write in place would, with its code and
// a log line; the scope ends with nothing in flight. A second scope meanwhile does nothing.
TEST_F(MemoryMappedArrayTest, AFailedWriteOnTheBackgroundThreadFailsTheArray)
{
    if (testsupport::kNoResourceLimits)
        GTEST_SKIP() << testsupport::kNoResourceLimits;
    std::string log;
    {
        MemoryMappedArray::BackgroundWrites writes;
        ASSERT_TRUE(writes.Active());
        EXPECT_FALSE(MemoryMappedArray::BackgroundWrites().Active());
        MemoryMappedArray a(Path("bg-limit.tmp"), 12, MemoryMappedArray::kModeAppend, false);
        a.SetWriteAhead(true);
        std::optional<testsupport::ScopedLimit> limit;
        // Half a piece: the first piece's write fails.
        limit.emplace(testsupport::Limit::kFileSize, a.WriteAheadRecords() * 12 / 2);
        ASSERT_TRUE(limit->ok());
        Append(a, a.WriteAheadRecords() + 2); // one piece handed over
        EXPECT_TRUE(a.HasFailed());
        EXPECT_EQ(a.GetFailureCode(), EFBIG);
        limit.reset();
        log = ErrorLogOf([&] { a.Close(); });
        EXPECT_TRUE(a.HasFailed());
        EXPECT_EQ(a.GetFailureCode(), EFBIG);
    }
    EXPECT_NE(log.find("System Error Code : 0x1b"), std::string::npos) << log;
}

TEST_F(MemoryMappedArrayTest, ZeroRecordSizeMapsNothing)
{
    MemoryMappedArray a(Path("zero.tmp"), 0, MemoryMappedArray::kModeAppend, true);
    uint8_t* p = reinterpret_cast<uint8_t*>(1);
    EXPECT_FALSE(a.NextWriteRecord(&p));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(a.GetRecordCount(), 0u);
    EXPECT_TRUE(a.HasFailed());
}

TEST_F(MemoryMappedArrayTest, OpenFailureIsLogged)
{
    const std::string text =
        ErrorLogOf([&] { MemoryMappedArray a(Path("absent.bin"), 12, MemoryMappedArray::kModeRead, false); });
    const std::string expected =
        "Could not Open File " + dir.str() + "absent.bin for Memory Mapping. System Error Code : 0x2";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_NE(text.find("MemoryMappedArray::MapFileIntoMemoryRead"), std::string::npos) << text;
}

// The open shared by the read and the write names each operation's own line, not the line of
// the helper that logs.
TEST_F(MemoryMappedArrayTest, OpenFailuresNameTheLineOfTheirOperation)
{
    const std::string text = ErrorLogOf([&] {
        MemoryMappedArray read(Path("absent.bin"), 12, MemoryMappedArray::kModeRead, false);
        MemoryMappedArray write(Path("no-folder/absent.bin"), 12, MemoryMappedArray::kModeAppend, false);
    });
    std::string lineOf[2];
    const char* functions[2] = {"MemoryMappedArray::MapFileIntoMemoryRead:",
                                "MemoryMappedArray::MapFileIntoMemoryWrite:"};
    for (int i = 0; i < 2; ++i)
    {
        const size_t at = text.find(functions[i]);
        ASSERT_NE(at, std::string::npos) << functions[i] << "\n" << text;
        const size_t from = at + std::strlen(functions[i]);
        lineOf[i] = text.substr(from, text.find('}', from) - from);
    }
    EXPECT_FALSE(lineOf[0].empty());
    EXPECT_NE(lineOf[0], lineOf[1]) << text;
}

namespace
{
// The times of the 12-byte records of a file, read past the array.
std::vector<uint64_t> FileTimes(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint64_t> times;
    for (size_t at = 0; at + 12 <= bytes.size(); at += 12)
        times.push_back(TimeOf(reinterpret_cast<const uint8_t*>(bytes.data()) + at));
    return times;
}

std::vector<uint64_t> Iota(uint64_t first, uint64_t count)
{
    std::vector<uint64_t> v(count);
    for (uint64_t i = 0; i < count; ++i)
        v[i] = first + i;
    return v;
}
} // namespace

// Appended records reach the file when their window is released: at a window change, Reopen,
// Close and destruction. Readers that reopen see every record.
TEST_F(MemoryMappedArrayTest, TheFileHoldsExactlyTheRecordsAtEveryUnmap)
{
    MemoryMappedArray a(Path("f.tmp"), 12, MemoryMappedArray::kModeAppend, false);
    Append(a, kGran + 5);
    // Window 0 went to the file at the change; window 1 is still held.
    std::vector<uint64_t> times = FileTimes(FsPath("f.tmp"));
    ASSERT_EQ(times.size(), 2u * kGran);
    EXPECT_EQ(std::vector<uint64_t>(times.begin(), times.begin() + kGran), Iota(0, kGran));

    uint8_t* view = nullptr;
    a.Reopen(MemoryMappedArray::kModeRead, &view); // no Close: the reopen releases window 1
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(a.GetRecordCount(), kGran + 5u);
    EXPECT_EQ(FileTimes(FsPath("f.tmp")), Iota(0, kGran + 5));
    uint64_t n = 0;
    uint8_t* p = nullptr;
    while (a.NextReadRecord(&p), p != nullptr)
        ASSERT_EQ(TimeOf(p), n++);
    EXPECT_EQ(n, kGran + 5u);

    // Appending again starts at record 0 and the file is cut to what is written.
    a.Reopen(MemoryMappedArray::kModeAppend, &view);
    for (uint64_t i = 0; i < 3; ++i)
    {
        a.NextWriteRecord(&p);
        ASSERT_NE(p, nullptr);
        Put(p, 100 + i, 0.0f);
    }
    a.Close();
    EXPECT_EQ(FileTimes(FsPath("f.tmp")), Iota(100, 3));
    EXPECT_EQ(fs::file_size(FsPath("f.tmp")), 36u);

    // Destruction without Close stores the records too.
    {
        MemoryMappedArray b(Path("g.tmp"), 12, MemoryMappedArray::kModeAppend, false);
        Append(b, 10);
    }
    EXPECT_EQ(FileTimes(FsPath("g.tmp")), Iota(0, 10));
    EXPECT_FALSE(a.HasFailed());
}

// With write-ahead the records before the last one handed out reach the file as the window
// fills, and the last one may still be changed through the view, in every window.
TEST_F(MemoryMappedArrayTest, WriteAheadStoresAllButTheLastRecordEarly)
{
    MemoryMappedArray a(Path("w.tmp"), 12, MemoryMappedArray::kModeAppend, false);
    a.SetWriteAhead(true);
    const uint64_t total = kGran + 20000;
    uint8_t* last = nullptr;
    for (uint64_t i = 0; i < total; ++i)
    {
        if (last != nullptr)
            Put(last, TimeOf(last) - 1000000, 0.0f); // a late change of the previous record
        uint8_t* p = nullptr;
        a.NextWriteRecord(&p);
        ASSERT_NE(p, nullptr) << "record " << i;
        Put(p, i + 1000000, 0.0f);
        last = p;
        if (i == 10000)
        {
            // Window 0 is still held, yet most of its records are in the file already.
            const std::vector<uint64_t> early = FileTimes(FsPath("w.tmp"));
            ASSERT_GE(early.size(), 8192u);
            EXPECT_EQ(std::vector<uint64_t>(early.begin(), early.begin() + 8192), Iota(0, 8192));
        }
    }
    Put(last, TimeOf(last) - 1000000, 0.0f);
    a.Close();
    EXPECT_FALSE(a.HasFailed());
    EXPECT_EQ(FileTimes(FsPath("w.tmp")), Iota(0, total));
}

TEST_F(MemoryMappedArrayTest, InPlaceChangesReachTheFileInEveryWindow)
{
    const uint64_t n = 2 * kGran + 7;
    MemoryMappedArray a(Path("p.tmp"), 12, MemoryMappedArray::kModeAppend, false);
    Append(a, n);
    a.Close();
    uint8_t* view = nullptr;
    a.Reopen(MemoryMappedArray::kModeReadWrite, &view);
    uint8_t* p = nullptr;
    while (a.NextReadRecord(&p), p != nullptr)
        Put(p, TimeOf(p) + 1000000, 0.0f);
    a.Close();
    EXPECT_EQ(FileTimes(FsPath("p.tmp")), Iota(1000000, n));
    EXPECT_FALSE(a.HasFailed());
}

// Runs are what NextReadRecord would give one by one, never across a window.
TEST_F(MemoryMappedArrayTest, RunsOfRecordsStayInsideOneWindow)
{
    const uint64_t n = kGran + 10;
    MemoryMappedArray a(Path("runs.tmp"), 12, MemoryMappedArray::kModeAppend, true);
    Append(a, n);
    uint8_t* run = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(a.NextReadRecords(&run, 10), 0u); // not in append mode
    EXPECT_EQ(run, nullptr);
    uint8_t* view = nullptr;
    a.Reopen(MemoryMappedArray::kModeRead, &view);
    EXPECT_EQ(a.NextReadRecords(&run, 0), 0u);
    uint64_t next = 0;
    std::vector<uint32_t> sizes;
    while (const uint32_t count = a.NextReadRecords(&run, 5000))
    {
        ASSERT_LE(count, 5000u);
        ASSERT_FALSE(next < kGran && next + count > kGran) << "run across windows at " << next;
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(TimeOf(run + 12 * i), next + i);
        next += count;
        sizes.push_back(count);
    }
    EXPECT_EQ(next, n);
    EXPECT_EQ(run, nullptr);
    EXPECT_EQ(sizes.back(), 10u);
    uint8_t* p = nullptr;
    EXPECT_FALSE(a.NextReadRecord(&p)); // stays at the end
    EXPECT_EQ(p, nullptr);
}

// Arrays filled side by side (the channels of a parse) keep their own records through their
// window changes, and an array never sees what another one wrote before it.
TEST_F(MemoryMappedArrayTest, ArraysFilledSideBySideKeepTheirOwnRecords)
{
    const uint64_t n = kGran + 100;
    {
        MemoryMappedArray a(Path("a.tmp"), 12, MemoryMappedArray::kModeAppend, false);
        MemoryMappedArray b(Path("b.tmp"), 12, MemoryMappedArray::kModeAppend, false);
        for (uint64_t i = 0; i < n; ++i)
        {
            uint8_t* p = nullptr;
            a.NextWriteRecord(&p);
            ASSERT_NE(p, nullptr);
            Put(p, i, 0.0f);
            b.NextWriteRecord(&p);
            ASSERT_NE(p, nullptr);
            Put(p, 5000000 + i, 0.0f);
        }
        uint8_t* view = nullptr;
        a.Reopen(MemoryMappedArray::kModeRead, &view);
        uint8_t* p = nullptr;
        uint64_t read = 0;
        while (a.NextReadRecord(&p), p != nullptr) // to the end: a gives its window up
            ++read;
        EXPECT_EQ(read, n);
        b.Close();
    }
    EXPECT_EQ(FileTimes(FsPath("a.tmp")), Iota(0, n));
    EXPECT_EQ(FileTimes(FsPath("b.tmp")), Iota(5000000, n));

    MemoryMappedArray c(Path("c.tmp"), 12, MemoryMappedArray::kModeAppend, false);
    Append(c, 2);
    c.Close();
    EXPECT_EQ(FileTimes(FsPath("c.tmp")), Iota(0, 2));
}

namespace
{
// Two arrays, one writing ahead and one not, take the same random appends (single records and
// runs, with late changes of the last record), reopens, closes and reads, and end by destruction:
// both give the records of a plain model at every step, through the view (the last two records),
// through reads and in their files. With `background` the pieces written ahead go through the
// background thread; the file is looked at once they are in (HasFailed waits for them).
void WriteAheadModel(const testsupport::TempDir& dir, bool background)
{
    const auto Path = [&](const char* name) { return dir.wstr() + std::wstring(name, name + std::strlen(name)); };
    const auto FsPath = [&](const char* name) { return dir.path() / name; };
    std::optional<MemoryMappedArray::BackgroundWrites> writes;
    if (background)
    {
        writes.emplace();
        ASSERT_TRUE(writes->Active());
    }
    struct Side
    {
        std::unique_ptr<MemoryMappedArray> array;
        uint8_t* last = nullptr;
        const char* name;
    };
    Side sides[2] = {{std::make_unique<MemoryMappedArray>(Path("ahead.tmp"), 12, MemoryMappedArray::kModeAppend, false),
                      nullptr, "ahead.tmp"},
                     {std::make_unique<MemoryMappedArray>(Path("plain.tmp"), 12, MemoryMappedArray::kModeAppend, false),
                      nullptr, "plain.tmp"}};
    sides[0].array->SetWriteAhead(true);
    const uint64_t ahead = sides[0].array->WriteAheadRecords();
    std::vector<uint64_t> model;
    std::mt19937_64 rng(99);
    const auto pick = [&](uint64_t n) { return static_cast<uint64_t>(rng() % n); };
    uint64_t clock = 0;

    // Appends records of the given times (the last one of each run written late when asked); a
    // record's previous one, when their window holds both, lies just before it.
    const auto append = [&](Side& s, const std::vector<uint64_t>& times, bool changeLast) {
        size_t i = 0;
        while (i < times.size())
        {
            const uint64_t index = model.size() - times.size() + i;
            if (changeLast && s.last != nullptr)
                Put(s.last, model[index - 1], 0.0f); // the final time, written late
            const uint32_t room = s.array->WriteRoom();
            uint8_t* p = nullptr;
            uint32_t n = 1;
            if (room != 0 && pick(2) == 0)
            {
                n = static_cast<uint32_t>(std::min<uint64_t>(1 + pick(room), times.size() - i));
                p = s.array->TakeWriteRecords(n);
            }
            else
                s.array->NextWriteRecord(&p);
            ASSERT_NE(p, nullptr) << s.name << " record " << index;
            if (index % kGran != 0)
            {
                ASSERT_EQ(TimeOf(p - 12), model[index - 1]) << s.name << " previous of " << index;
            }
            for (uint32_t k = 0; k < n; ++k)
                Put(p + 12 * k, changeLast && k + 1 == n ? 0 : times[i + k], 0.0f);
            s.last = p + 12 * (n - 1);
            i += n;
        }
    };
    const auto fileIs = [&](const Side& s, uint64_t prefix) {
        const std::vector<uint64_t> times = FileTimes(FsPath(s.name));
        ASSERT_GE(times.size(), prefix) << s.name;
        for (uint64_t i = 0; i < prefix; ++i)
            ASSERT_EQ(times[i], model[i]) << s.name << " record " << i;
    };

    for (int op = 0; op < 120; ++op)
    {
        SCOPED_TRACE(testing::Message() << "op " << op << ", " << model.size() << " records");
        const uint64_t kind = pick(20);
        if (kind < 16)
        {
            // Often up to or just past the next write-ahead or window boundary.
            const uint64_t to = model.size() + 1;
            const uint64_t boundary = pick(3) == 0 ? kGran : ahead;
            uint64_t count = (boundary - to % boundary) + pick(3);
            if (pick(3) == 0)
                count = 1 + pick(9000);
            const bool changeLast = pick(2) == 0;
            std::vector<uint64_t> times(count);
            for (uint64_t& t : times)
                t = ++clock;
            model.insert(model.end(), times.begin(), times.end());
            // The windows left are in the file; with write-ahead also all but the last
            // (write-ahead + 1) records of the held window.
            const uint64_t held = (model.size() - 1) / kGran * kGran;
            const bool look = pick(4) == 0 || (model.size() - count) / kGran != model.size() / kGran;
            for (Side& s : sides)
            {
                append(s, times, changeLast);
                if (changeLast)
                    Put(s.last, model.back(), 0.0f);
                ASSERT_EQ(s.array->GetRecordCount(), model.size()) << s.name;
                if (look && background)
                {
                    ASSERT_FALSE(s.array->HasFailed()) << s.name;
                }
                if (look)
                    fileIs(s,
                           &s == &sides[0] ? std::max(held, model.size() - std::min(model.size(), ahead + 1)) : held);
            }
        }
        else if (kind < 18) // read while filling, then append again from the start
        {
            for (Side& s : sides)
            {
                uint8_t* view = nullptr;
                s.array->Reopen(MemoryMappedArray::kModeRead, &view);
                ASSERT_EQ(s.array->GetRecordCount(), model.size()) << s.name;
                std::vector<uint64_t> got;
                uint8_t* run = nullptr;
                while (const uint32_t n = s.array->NextReadRecords(&run, 1 + static_cast<uint32_t>(pick(9000))))
                    for (uint32_t k = 0; k < n; ++k)
                        got.push_back(TimeOf(run + 12 * k));
                ASSERT_EQ(got, model) << s.name;
                s.array->Reopen(MemoryMappedArray::kModeAppend, &view);
                s.last = nullptr;
            }
            model.clear();
        }
        else if (kind < 19) // close, then append again from the start
        {
            for (Side& s : sides)
            {
                s.array->Close();
                ASSERT_EQ(FileTimes(FsPath(s.name)), model) << s.name;
                uint8_t* view = nullptr;
                s.array->Reopen(MemoryMappedArray::kModeAppend, &view);
                s.last = nullptr;
            }
            model.clear();
        }
        else // the next record's previous one is read through the view at once
        {
            for (Side& s : sides)
            {
                if (s.last != nullptr && model.size() % kGran != 0)
                {
                    uint8_t* p = nullptr;
                    s.array->NextWriteRecord(&p);
                    ASSERT_NE(p, nullptr);
                    ASSERT_EQ(TimeOf(p - 12), model.back()) << s.name;
                    Put(p, clock + 1, 0.0f);
                    s.last = p;
                }
            }
            if (sides[0].last != nullptr && model.size() % kGran != 0)
                model.push_back(++clock);
        }
    }
    for (Side& s : sides)
    {
        EXPECT_FALSE(s.array->HasFailed()) << s.name;
        s.array.reset(); // destruction stores the held records
        EXPECT_EQ(FileTimes(FsPath(s.name)), model) << s.name;
    }
}
} // namespace

TEST_F(MemoryMappedArrayTest, WriteAheadMatchesPlainAppendingAndTheModel) { WriteAheadModel(dir, false); }

TEST_F(MemoryMappedArrayTest, WriteAheadThroughTheBackgroundThreadMatchesTheModel) { WriteAheadModel(dir, true); }

namespace
{
// Arrays filling their own files, one record each, until their opens have closed the least
// recently used descriptors: those of every array opened before them.
std::vector<std::unique_ptr<MemoryMappedArray>> Crowd(const testsupport::TempDir& dir, const char* prefix)
{
    std::vector<std::unique_ptr<MemoryMappedArray>> crowd;
    for (size_t i = 0; i < MemoryMappedArray::kFilesHeld; ++i)
    {
        const std::string name = dir.str() + prefix + std::to_string(i) + ".tmp";
        crowd.push_back(std::make_unique<MemoryMappedArray>(std::wstring(name.begin(), name.end()), 12,
                                                            MemoryMappedArray::kModeAppend, true));
        Append(*crowd.back(), 1);
    }
    return crowd;
}

using testsupport::OpenDescriptors;
} // namespace

namespace
{
// Far more arrays than the process may hold open files fill and read their files side by side:
// only a bounded number of descriptors is held, and every record reaches its own file, also when
// the pieces written ahead go through the background thread (which holds descriptors meanwhile),
// and when the process may open only `spare` more files than it has open.
void OutnumberingArrays(const testsupport::TempDir& dir, bool background,
                        size_t spare = MemoryMappedArray::kFilesHeld + 50)
{
    const auto Path = [&](const char* name) { return dir.wstr() + std::wstring(name, name + std::strlen(name)); };
    std::optional<MemoryMappedArray::BackgroundWrites> writes;
    if (background)
    {
        writes.emplace();
        ASSERT_TRUE(writes->Active());
    }
    constexpr size_t kArrays = MemoryMappedArray::kFilesHeld + 150;
    constexpr uint64_t kRecords = 9000; // past the first write-ahead
    const size_t before = OpenDescriptors();
    // The limit goes back on every way out, before the descriptors are counted (which takes one).
    // Where there are no limits the arrays still outnumber what they may hold.
    std::optional<testsupport::ScopedLimit> restore;
    if (!testsupport::kNoResourceLimits)
    {
        restore.emplace(testsupport::Limit::kOpenFiles, before + spare);
        ASSERT_TRUE(restore->ok());
    }

    std::vector<std::unique_ptr<MemoryMappedArray>> arrays;
    for (size_t i = 0; i < kArrays; ++i)
    {
        const std::string name = "n" + std::to_string(i) + ".tmp";
        arrays.push_back(
            std::make_unique<MemoryMappedArray>(Path(name.c_str()), 12, MemoryMappedArray::kModeAppend, true));
        arrays.back()->SetWriteAhead(i % 2 == 0);
    }
    for (uint64_t r = 0; r < kRecords; ++r)
        for (size_t i = 0; i < kArrays; ++i)
        {
            uint8_t* p = nullptr;
            arrays[i]->NextWriteRecord(&p);
            ASSERT_NE(p, nullptr) << i << " " << r;
            Put(p, r * kArrays + i, 0.0f);
        }
    EXPECT_LE(MemoryMappedArray::FilesHeld(), MemoryMappedArray::kFilesHeld);
    for (auto& a : arrays)
        a->Reopen(MemoryMappedArray::kModeRead, nullptr);
    bool same = true;
    for (uint64_t r = 0; r < kRecords && same; ++r)
        for (size_t i = 0; i < kArrays && same; ++i)
        {
            uint8_t* p = nullptr;
            arrays[i]->NextReadRecord(&p);
            same = p != nullptr && TimeOf(p) == r * kArrays + i;
            EXPECT_TRUE(same) << i << " " << r;
        }
    restore.reset();
    EXPECT_LE(OpenDescriptors(), before + MemoryMappedArray::kFilesHeld);
    for (auto& a : arrays)
        EXPECT_FALSE(a->HasFailed());
    arrays.clear();
    EXPECT_EQ(MemoryMappedArray::FilesHeld(), 0u);
}
} // namespace

TEST_F(MemoryMappedArrayTest, ArraysOutnumberingTheOpenFileLimitKeepTheirRecords) { OutnumberingArrays(dir, false); }

TEST_F(MemoryMappedArrayTest, ArraysOutnumberingTheOpenFileLimitKeepTheirRecordsThroughTheThread)
{
    OutnumberingArrays(dir, true);
}

// With one descriptor to spare the arrays give up idle ones as they need them, and wait for the
// background writes that use the one there is.
TEST_F(MemoryMappedArrayTest, ArraysWithOneDescriptorToSpareKeepTheirRecords)
{
    KEL_SKIP_UNDER_SANITIZERS_WITHOUT_DESCRIPTORS();
    OutnumberingArrays(dir, false, 1);
    OutnumberingArrays(dir, true, 1);
}

// The sharing rule does not depend on the writer holding its descriptor, and the writer goes on
// once its descriptor was given to other files.
TEST_F(MemoryMappedArrayTest, TheSharingRuleHoldsWithoutADescriptor)
{
    MemoryMappedArray writer(Path("shared.tmp"), 12, MemoryMappedArray::kModeAppend, false);
    writer.SetWriteAhead(true);
    Append(writer, 3);
    const auto crowd = Crowd(dir, "c");
    MemoryMappedArray second(Path("shared.tmp"), 12, MemoryMappedArray::kModeAppend, false);
    EXPECT_TRUE(second.HasFailed());
    MemoryMappedArray reader(Path("shared.tmp"), 12, MemoryMappedArray::kModeRead, false);
    EXPECT_TRUE(reader.HasFailed());
    Append(writer, 5000);
    writer.Close();
    EXPECT_FALSE(writer.HasFailed());
    EXPECT_EQ(fs::file_size(FsPath("shared.tmp")), 5003u * 12u);

    MemoryMappedArray r1(Path("shared.tmp"), 12, MemoryMappedArray::kModeRead, false);
    const auto more = Crowd(dir, "d");
    MemoryMappedArray blocked(Path("shared.tmp"), 12, MemoryMappedArray::kModeReadWrite, false);
    EXPECT_TRUE(blocked.HasFailed());
    MemoryMappedArray r2(Path("shared.tmp"), 12, MemoryMappedArray::kModeRead, false);
    EXPECT_FALSE(r1.HasFailed());
    EXPECT_FALSE(r2.HasFailed());
}

// A file replaced while the array held no descriptor is not written: the array fails.
TEST_F(MemoryMappedArrayTest, AFileReplacedWhileItsDescriptorWasClosedIsAFailure)
{
    MemoryMappedArray a(Path("moved.tmp"), 12, MemoryMappedArray::kModeAppend, false);
    Append(a, 3);
    const auto crowd = Crowd(dir, "c");
    fs::rename(FsPath("moved.tmp"), FsPath("away.tmp"));
    dir.Write("moved.tmp", "other");
    a.Close();
    EXPECT_TRUE(a.HasFailed());
    EXPECT_EQ(fs::file_size(FsPath("moved.tmp")), 5u);
}

// The arrays' idle descriptors make room for any open of the library, not only for their own:
// with none to spare a settings file still reads, and a file written whole still replaces.
TEST_F(MemoryMappedArrayTest, IdleDescriptorsMakeRoomForEveryOpenOfTheLibrary)
{
    if (testsupport::kNoResourceLimits)
        GTEST_SKIP() << testsupport::kNoResourceLimits;
    KEL_SKIP_UNDER_SANITIZERS_WITHOUT_DESCRIPTORS();
    const auto crowd = Crowd(dir, "idle");
    const size_t held = MemoryMappedArray::FilesHeld();
    ASSERT_GE(held, 3u);
    dir.Write("settings.txt", "kept");
    std::string bytes;
    {
        const testsupport::ScopedLimit limit(testsupport::Limit::kOpenFiles, testsupport::FileLimitWithSpare(0));
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(platform::fs::ReadRegularFile(Path("settings.txt"), bytes), platform::SysError::None);
        EXPECT_TRUE(platform::fs::ReplaceFileContents(dir.str() + "whole.txt", "new", 3));
    }
    EXPECT_EQ(bytes, "kept");
    EXPECT_LT(MemoryMappedArray::FilesHeld(), held);
    for (const auto& a : crowd)
        EXPECT_FALSE(a->HasFailed());
}
