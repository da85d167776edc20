#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <thread>

#include "kel-lib-streams-db/src/formats/plm/parser/PLMvers500.h"
#include "kel-lib-streams-db/src/formats/plm/parser/ParserPLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"
#include "platform/fs.h"
#include "platform/thread.h"
#include "tests/support/plm/plm-memory-image.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

using namespace plmtest;
using testsupport::MemoryChannelSpec;
using testsupport::MemoryDataWriter;
using testsupport::MemoryImageSpec;
namespace fs = std::filesystem;

namespace
{
// Allocations of at least this many bytes fail on the thread that set it.
thread_local size_t tFailAllocationsFrom = SIZE_MAX;

struct AllocationLimit
{
    explicit AllocationLimit(size_t from) { tFailAllocationsFrom = from; }
    ~AllocationLimit() { tFailAllocationsFrom = SIZE_MAX; }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};
} // namespace

void* operator new(size_t size)
{
    if (size >= tFailAllocationsFrom)
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Every unaligned form is replaced, so that no block of one allocator reaches the other's free
// (a sanitizer's own forms would otherwise meet ours).
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return operator new(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// The compiler takes the blocks for operator new's and the frees for mismatches.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace
{
uint16_t U16(const PlmBytes& b, size_t at) { return plm::Get<uint16_t>(b.data(), at); }
uint32_t U32(const PlmBytes& b, size_t at) { return plm::Get<uint32_t>(b.data(), at); }

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

MemoryChannelSpec Channel(uint8_t number, const std::string& name, uint8_t kind = 1, uint8_t rate = 2)
{
    MemoryChannelSpec c;
    c.number = number;
    c.name = name;
    c.kind = kind;
    c.rateCode = rate;
    c.sensorId = static_cast<int16_t>(100 + number);
    c.displayMax = 10.0f + number;
    return c;
}

// Two fixed channels sampled once per frame each.
MemoryImageSpec TwoChannels()
{
    MemoryImageSpec s;
    s.channels = {Channel(0, "RPM"), Channel(3, "Water")};
    s.sequence = {0, 24, 3};
    return s;
}

// The converter run on an image written as the work folder's PAA; the PLA's bytes afterwards.
struct Conversion
{
    testsupport::TempDir work;
    uint32_t code = 0xFFFF;
    bool ok = false;
    PlmBytes pla;

    // `fromMemory`: the converter is also given the image's bytes, as the open gives them. With
    // `release` too, they are let go after the first pass: overwritten there, so that a later
    // read of them would show; `releases` counts the calls.
    int releases = 0;
    Conversion(const PlmBytes& image, int deviceKind, bool fromMemory = false, std::function<bool()> release = nullptr)
    {
        work.Write("ANALYSIS.PAA", std::string(image.begin(), image.end()));
        CPLMvers500 converter(work.wstr());
        PlmBytes copy = image;
        if (fromMemory && release)
            converter.UseImage(copy, [&] {
                ++releases;
                std::fill(copy.begin(), copy.end(), uint8_t{0xA5});
                return release();
            });
        else if (fromMemory)
            converter.UseImage(image);
        ok = converter.ConvertLoggerMemory(deviceKind, code);
        const std::string bytes = work.Read("ANALYSIS.PLA");
        pla.assign(bytes.begin(), bytes.end());
    }
    uint32_t DataStart() const { return 2048 + 1024 * U16(pla, 96) + 256 * U16(pla, 98); }
    const uint8_t* Lap(int i) const { return pla.data() + 2048 + 1024 * U16(pla, 96) + 256 * i; }
    const uint8_t* Record(int i) const { return pla.data() + 2048 + 1024 * i; }
    // A channel's samples: the slots follow one another in record order.
    std::vector<uint16_t> Samples(int record) const
    {
        size_t at = DataStart();
        for (int i = 0; i < record; ++i)
            at += 2 * plm::Get<uint32_t>(Record(i), plm::chan::kSampleCount);
        std::vector<uint16_t> out(plm::Get<uint32_t>(Record(record), plm::chan::kSampleCount));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = U16(pla, at + 2 * i);
        return out;
    }
};

Conversion Convert(const MemoryImageSpec& shape, const MemoryDataWriter& data)
{
    return Conversion(testsupport::BuildMemoryImage(shape, data), shape.deviceKind);
}

// A file object whose work folder is a folder of its own, reading a session from another one.
// The session's bytes passed on to the file's; a test overrides what it watches or changes.
struct ForwardedBytes : ISessionBytes
{
    std::unique_ptr<ISessionBytes> file;
    const uint8_t* Data() const override { return file->Data(); }
    uint64_t Size() const override { return file->Size(); }
    std::wstring Error() const override { return file->Error(); }
    void Release() override { file->Release(); }
    uint64_t Reached() const override { return file->Reached(); }
    bool Reach(uint64_t end) override { return file->Reach(end); }
    void Forget(uint64_t offset) override { file->Forget(offset); }
};

struct Opened
{
    testsupport::TempDir sessions, work;
    CDBSensori database;
    CSensori sensori{nullptr, &database};
    CPLM plm{L"/nowhere/app", work.path().wstring(), nullptr, &sensori, nullptr, -1};
    int code = -1;
    int result = -1;
    std::set<std::string> before;
    PlmBytes bytes;
    // When `prepare` sets it, the session's bytes are read through it.
    ForwardedBytes* through = nullptr;

    explicit Opened(const PlmBytes& file, const std::function<void(Opened&)>& prepare = {}) : bytes(file)
    {
        sessions.Write("s.plm", std::string(file.begin(), file.end()));
        before = Names(sessions.path());
        if (prepare)
            prepare(*this);
        const std::wstring path = (sessions.path() / "s.plm").wstring();
        if (through == nullptr)
        {
            result = plm.ReadPlmFile(path, 1, 0, 0, code);
            return;
        }
        through->file = ReadSessionFile(path);
        result = plm.ReadPlmBytes(*through, path, 1, 0, 0, code);
        through->file.reset();
    }
    bool FoldersClean() const
    {
        const std::string again = sessions.Read("s.plm");
        return Names(work.path()).empty() && Names(sessions.path()) == before &&
               again == std::string(bytes.begin(), bytes.end());
    }
    std::vector<uint16_t> Raw(int row)
    {
        const uint16_t* p = plm.RowRaw(row);
        return p ? std::vector<uint16_t>(p, p + plm.RowSampleCount(row)) : std::vector<uint16_t>();
    }
};

TEST(PlmVers500, SessionOpensWithTheSamplesDecodedFromItsMemoryImage)
{
    MemoryImageSpec shape = TwoChannels();
    MemoryDataWriter data(shape);
    data.Frame({100, 200});
    data.Frame({101, 201});
    data.Frame({102, 0xFFFF}); // a lone erased word: a sample of 0
    data.Frames(5, 300);
    PlmSessionSpec session = Version500Session(shape, data, {PlmLapSpec{3000, 0, 1, 1}, PlmLapSpec{2000, 0, 2, 1}});
    session.racer = "Racer";
    session.rows[0].rateCode = 1;
    Opened o(testsupport::WritePlm(session));
    ASSERT_EQ(o.result, 1) << o.code;
    EXPECT_EQ(o.code, 0);
    ASSERT_EQ(o.plm.RowCount(), 2);
    EXPECT_EQ(o.plm.RowName(0), "RPM");
    EXPECT_EQ(o.plm.RowName(1), "Water");
    EXPECT_EQ(o.Raw(0), data.Expected().at(0));
    const std::vector<uint16_t> water = o.Raw(1);
    EXPECT_EQ(water, data.Expected().at(3));
    ASSERT_EQ(water.size(), 8u);
    EXPECT_EQ((std::vector<uint16_t>(water.begin(), water.begin() + 3)), (std::vector<uint16_t>{200, 201, 0}));
    ASSERT_EQ(o.plm.LapCount(), 2);
    EXPECT_EQ(plm::Get<uint32_t>(o.plm.LapRecord(1), plm::lap::kTime), 2000u);
    EXPECT_EQ(o.plm.VehicleName(), "Car");
    EXPECT_EQ(o.plm.RacerName(), "Racer");
    EXPECT_EQ(o.plm.TrailingLength(), session.trailing.size());
    EXPECT_TRUE(o.FoldersClean());
}

// On one processor the work files are written in place rather than behind the conversion: the
// rows hold the same samples, over several pieces of the work files.
TEST(PlmVers500, OnOneProcessorTheWorkFilesAreWrittenInPlace)
{
    MemoryImageSpec shape = TwoChannels();
    MemoryDataWriter data(shape);
    data.Frames(700000, 3); // 2.8 MB of image: three pieces
    const PlmBytes file = testsupport::WritePlm(Version500Session(shape, data, {PlmLapSpec{3000, 0, 1, 1}}));
    Opened both(file);
    ASSERT_EQ(both.result, 1) << both.code;
    const testsupport::NarrowedProcessors narrowed(1);
    ASSERT_TRUE(narrowed.ok());
    Opened one(file);
    ASSERT_EQ(one.result, 1) << one.code;
    ASSERT_EQ(one.plm.RowCount(), both.plm.RowCount());
    for (int row = 0; row < both.plm.RowCount(); ++row)
    {
        EXPECT_FALSE(both.Raw(row).empty()) << row;
        EXPECT_EQ(one.Raw(row), both.Raw(row)) << row;
    }
    EXPECT_TRUE(one.FoldersClean());
}

// A session of more channels than the staging rooms of full size fit: each slot's samples still
// reach its row whole and in order, through rooms written many times.
TEST(PlmVers500, ManyChannelsDecodeThroughSmallerRooms)
{
    MemoryImageSpec shape;
    shape.deviceKind = 7; // channels past 32 are kept
    for (uint8_t n = 0; n < 24; ++n)
        shape.channels.push_back(Channel(n, "C" + std::to_string(n)));
    for (uint8_t n = 32; n < 56; ++n)
        shape.channels.push_back(Channel(n, "E" + std::to_string(n)));
    for (const MemoryChannelSpec& c : shape.channels)
        shape.sequence.push_back(c.number);
    MemoryDataWriter data(shape);
    data.Frames(200000, 1); // 400,000 bytes a slot: four rooms of 86,016 bytes and a part
    Opened o(testsupport::WritePlm(Version500Session(shape, data, {PlmLapSpec{3000, 0, 1, 1}})));
    ASSERT_EQ(o.result, 1) << o.code;
    ASSERT_EQ(o.plm.RowCount(), 48);
    for (int row = 0; row < o.plm.RowCount(); ++row)
    {
        const uint8_t number = static_cast<uint8_t>(row < 24 ? row : 32 + (row - 24));
        EXPECT_EQ(o.Raw(row), data.Expected().at(number)) << row;
    }
    EXPECT_TRUE(o.FoldersClean());
}

// A sink takes the rows from the converted file a window at a time, after the work files are gone.
TEST(PlmVers500, RowsHandedToASinkHoldWhatAKeepingOpenHolds)
{
    struct Sink : IPlmRowSink
    {
        std::map<int, std::vector<float>> rows;
        void TakeRow(int row, const float* samples, uint32_t count) override
        {
            rows[row].assign(samples, samples + count);
        }
        void TakePiece(int row, uint32_t first, uint32_t, const float* samples, uint32_t count) override
        {
            if (first == 0)
                rows[row].clear();
            rows[row].insert(rows[row].end(), samples, samples + count);
        }
    } sink;
    MemoryImageSpec shape = TwoChannels();
    MemoryDataWriter data(shape);
    // More samples than the first window of the converted file's bytes holds.
    while (data.Size() < (13u << 20))
        data.Frames(1000, 7);
    const PlmBytes file = testsupport::WritePlm(Version500Session(shape, data));
    Opened keeping(file);
    Opened handing(file, [&](Opened& o) { o.plm.SetRowSink(&sink); });
    ASSERT_EQ(keeping.result, 1) << keeping.code;
    ASSERT_EQ(handing.result, 1) << handing.code;
    EXPECT_FALSE(keeping.plm.RowsHandedAway());
    EXPECT_TRUE(handing.plm.RowsHandedAway());
    ASSERT_EQ(sink.rows.size(), 2u);
    for (int row = 0; row < 2; ++row)
    {
        EXPECT_EQ(sink.rows[row].size(), data.Expected().at(row == 0 ? 0 : 3).size()) << row;
        EXPECT_EQ(sink.rows[row], Floats(keeping.plm, row)) << row;
    }
    EXPECT_TRUE(handing.FoldersClean());
}

// The rows are read from the converted work file as they load: that file cut underneath fails the
// open with a text that names it, and is removed all the same.
TEST(PlmVers500, AConvertedFileCutWhileTheRowsLoadNamesItself)
{
    struct Sink : IPlmRowSink
    {
        fs::path pla;
        bool cut = false;
        void Cut()
        {
            if (cut)
                return;
            cut = true;
            std::error_code ec;
            fs::resize_file(pla, 4096, ec);
            cut = !ec;
        }
        void TakeRow(int, const float*, uint32_t) override { Cut(); }
        void TakePiece(int, uint32_t, uint32_t, const float*, uint32_t) override { Cut(); }
    } sink;
    MemoryImageSpec shape = TwoChannels();
    MemoryDataWriter data(shape);
    // Rows longer than the first window of the converted file's bytes.
    while (data.Size() < (13u << 20))
        data.Frames(1000, 7);
    Opened o(testsupport::WritePlm(Version500Session(shape, data)), [&](Opened& self) {
        sink.pla = self.work.path() / "ANALYSIS.PLA";
        self.plm.SetRowSink(&sink);
    });
    if (!sink.cut && testsupport::kOpenFilesResistChange)
        GTEST_SKIP() << "an open file cannot be cut here";
    ASSERT_TRUE(sink.cut);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.code, kPlmErrorOpening);
    const std::wstring cause = o.plm.FailureCause(), start = L"The work file changed while it was read: ";
    EXPECT_EQ(cause.rfind(start, 0), 0u);
    EXPECT_TRUE(cause.ends_with(L"ANALYSIS.PLA"));
    EXPECT_TRUE(o.FoldersClean());
}

// The memory image is read from the session as it converts, while its PAA is written on a second
// thread: a session cut while the image is read fails the open with a text that names it, and no
// work file stays.
TEST(PlmVers500, ASessionCutWhileItConvertsNamesItself)
{
    // The session's bytes, cut at the image's start on the third read of them past it.
    struct CutOnReach : ForwardedBytes
    {
        fs::path path;
        uint64_t imageAt = 0;
        int reaches = 0;
        bool cut = false;
        bool Reach(uint64_t end) override
        {
            if (end > imageAt && ++reaches == 3)
            {
                std::error_code ec;
                fs::resize_file(path, imageAt, ec);
                cut = !ec;
            }
            return file->Reach(end);
        }
    };
    MemoryImageSpec shape = TwoChannels();
    MemoryDataWriter data(shape);
    // Larger than the session's bytes read at once.
    while (data.Size() < (12u << 20))
        data.Frames(1000, 7);
    const PlmBytes file = testsupport::WritePlm(Version500Session(shape, data));
    testsupport::TempDir sessions, work;
    sessions.Write("s.plm", std::string(file.begin(), file.end()));
    CutOnReach bytes;
    bytes.path = sessions.path() / "s.plm";
    bytes.file = ReadSessionFile(bytes.path.wstring());
    bytes.imageAt = U32(file, plm::kHeaderSize + plm::ses::kMemoryImageOffset);
    CDBSensori database;
    CSensori sensori{nullptr, &database};
    CPLM plm{L"/nowhere/app", work.path().wstring(), nullptr, &sensori, nullptr, -1};
    // With a sink the image is read as it converts.
    struct Sink : IPlmRowSink
    {
        void TakeRow(int, const float*, uint32_t) override {}
        void TakePiece(int, uint32_t, uint32_t, const float*, uint32_t) override {}
    } sink;
    plm.SetRowSink(&sink);
    int code = -1;
    const int result = plm.ReadPlmBytes(bytes, bytes.path.wstring(), 1, 0, 0, code);
    if (!bytes.cut && testsupport::kOpenFilesResistChange)
        GTEST_SKIP() << "an open file cannot be cut here";
    ASSERT_TRUE(bytes.cut);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(code, kPlmErrorOpening);
    EXPECT_EQ(plm.FailureCause(), L"The session file changed while it was read: " + bytes.path.wstring());
    EXPECT_TRUE(Names(work.path()).empty());
}

// The converted file is opened again when the rows load: one that is not what was read back (cut,
// or written again) names itself, and one that changes nothing reads. Past its end nothing is
// reached.
TEST(PlmVers500, AConvertedFileChangedBeforeItIsReadAgainNamesItself)
{
    testsupport::TempDir work;
    const fs::path path = work.path() / "ANALYSIS.PLA";
    const std::wstring changed = L"The work file changed while it was read: " + path.wstring();
    auto stateNow = [&] {
        SFileState state;
        platform::fs::File f;
        EXPECT_TRUE(f.Open(path.wstring(), platform::fs::File::Mode::ReadRegular));
        EXPECT_TRUE(f.Info(state.size, state.lastWriteTime));
        return state;
    };
    const std::string bytes(100000, 'x');
    work.Write("ANALYSIS.PLA", bytes);
    const SFileState state = stateNow();
    {
        const auto same = ReadWorkFile(path.wstring(), state);
        EXPECT_TRUE(same->Reach(bytes.size()));
        EXPECT_FALSE(same->Reach(bytes.size() + 1));
        EXPECT_EQ(same->Error(), L"");
    }
    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"cut", [&] { fs::resize_file(path, 4096); }},
        {"emptied", [&] { fs::resize_file(path, 0); }},
        {"removed", [&] { fs::remove(path); }},
        {"written again, same size",
         [&] {
             work.Write("ANALYSIS.PLA", bytes);
             testsupport::SetLastWriteTime(path, 1000000000);
         }},
    };
    for (const Case& c : cases)
    {
        work.Write("ANALYSIS.PLA", bytes);
        testsupport::SetLastWriteTime(path, 1500000000);
        const SFileState before = stateNow();
        c.change();
        const auto again = ReadWorkFile(path.wstring(), before);
        EXPECT_FALSE(again->Reach(4096)) << c.what;
        EXPECT_EQ(again->Data(), nullptr) << c.what;
        EXPECT_EQ(again->Error(), changed) << c.what;
    }
}

// The converter reads the image's head three times before its pass reads forwards: an image that
// starts just below a large page of the session keeps that head until the pass is past it.
TEST(PlmVers500, AnImageJustBelowALargePageEdgeOpens)
{
    MemoryImageSpec shape = TwoChannels();
    MemoryDataWriter data(shape);
    // Larger than the session's bytes read at once.
    while (data.Size() < (9u << 20))
        data.Frames(1000, 7);
    auto session = [&](size_t laps) {
        return testsupport::WritePlm(
            Version500Session(shape, data, std::vector<PlmLapSpec>(laps, PlmLapSpec{1000, 0, 1, 1})));
    };
    auto imageAt = [](const PlmBytes& f) { return U32(f, plm::kHeaderSize + plm::ses::kMemoryImageOffset); };
    constexpr uint32_t kEdge = 2u << 20;
    // Each lap moves the image 256 bytes on: the head's second read (at 7696) lands past the edge.
    const size_t laps = 1 + (kEdge - 4096 - imageAt(session(1))) / 256;
    const PlmBytes file = session(laps);
    ASSERT_LT(imageAt(file), kEdge);
    ASSERT_GT(imageAt(file) + 7696, kEdge);
    struct Sink : IPlmRowSink
    {
        std::vector<float> water;
        void TakeRow(int row, const float* v, uint32_t n) override { TakePiece(row, 0, n, v, n); }
        void TakePiece(int row, uint32_t, uint32_t, const float* v, uint32_t n) override
        {
            if (row == 1)
                water.insert(water.end(), v, v + n);
        }
    } sink;
    Opened keeping(file);
    ASSERT_EQ(keeping.result, 1) << keeping.code;
    EXPECT_EQ(keeping.Raw(1), data.Expected().at(3));
    EXPECT_TRUE(keeping.FoldersClean());
    // Whatever the memory given back still holds: nothing of the head is forgotten.
    struct ForgetLog : ForwardedBytes
    {
        uint64_t lowest = UINT64_MAX;
        void Forget(uint64_t offset) override
        {
            lowest = std::min(lowest, offset);
            ForwardedBytes::Forget(offset);
        }
    } log;
    Opened handing(file, [&](Opened& o) {
        o.plm.SetRowSink(&sink);
        o.through = &log;
    });
    ASSERT_EQ(handing.result, 1) << handing.code;
    EXPECT_EQ(sink.water, Floats(keeping.plm, 1));
    EXPECT_TRUE(handing.FoldersClean());
    ASSERT_NE(log.lowest, UINT64_MAX) << "the pass gave nothing back";
    EXPECT_GE(log.lowest, imageAt(file) + CPLMvers500::kBlockSize);
}

TEST(PlmVers500, EveryLayoutKindAndBothLayoutsDecode)
{
    struct Case
    {
        const char* what;
        uint8_t deviceKind;
        uint32_t deviceType;
        std::array<uint8_t, 4> firmware;
    };
    const Case cases[] = {
        {"unmapped device type: kind 3", 0, 0, {0, 1, 3, 0}},
        {"kind 4 uses the first entry", 0, 21, {0, 1, 3, 0}},
        {"kind 9", 9, 22, {0, 1, 3, 0}},
        {"kind 10", 10, 24, {0, 1, 3, 0}},
        {"kind 255 uses the first entry", 0, 26, {0, 1, 3, 0}},
        {"kind 6 uses the first entry", 5, 27, {0, 1, 3, 0}},
        {"kind 7 with extra channels", 7, 37, {0, 1, 3, 0}},
        {"kind 7 layout, fixed channels only", 0, 37, {0, 1, 3, 0}},
        {"old layout: 01 02 FF", 0, 0, {9, 1, 2, 0xFF}},
        {"new layout whatever byte 0: 01 03 00", 0, 0, {0xFF, 1, 3, 0}},
    };
    for (const Case& c : cases)
    {
        MemoryImageSpec shape = TwoChannels();
        shape.deviceKind = c.deviceKind;
        shape.deviceType = c.deviceType;
        shape.firmware = c.firmware;
        if (c.deviceKind == 7)
        {
            shape.channels.push_back(Channel(40, "Extra"));
            shape.sequence = {0, 40, 3, 250};
        }
        MemoryDataWriter data(shape);
        data.Frames(40, 11);
        Opened o(testsupport::WritePlm(Version500Session(shape, data)));
        ASSERT_EQ(o.result, 1) << c.what << " code " << o.code;
        ASSERT_EQ(o.plm.RowCount(), c.deviceKind == 7 ? 3 : 2) << c.what;
        EXPECT_EQ(o.Raw(1), data.Expected().at(3)) << c.what;
        if (c.deviceKind == 7)
        {
            EXPECT_EQ(o.plm.RowName(2), "Extra") << c.what;
            EXPECT_EQ(o.Raw(2), data.Expected().at(40)) << c.what;
        }
        EXPECT_TRUE(o.FoldersClean()) << c.what;
    }
}

TEST(PlmVers500, FramesWithAWrongSumKeepTheirCountButWriteZeros)
{
    MemoryImageSpec shape = TwoChannels();
    MemoryDataWriter data(shape);
    data.Frame({1, 2}, true); // the first frame: checked before the pass writes anything
    data.Frame({3, 4});
    data.FrameMarker();
    data.Frame({5, 6}, true);
    data.Skip(0xD000, 0x9001, 0xFFFF); // words of a skip are never read as anything
    data.Frame({7, 8});
    const Conversion c = Convert(shape, data);
    ASSERT_TRUE(c.ok) << c.code;
    EXPECT_EQ(c.Samples(0), (std::vector<uint16_t>{0, 3, 0, 7}));
    EXPECT_EQ(c.Samples(1), (std::vector<uint16_t>{0, 4, 0, 8}));
    // Both bad frames are counted in the closing lap.
    EXPECT_EQ(U16(c.pla, 98), 1);
    EXPECT_EQ(plm::Get<int16_t>(c.Lap(0), 41), 2);
}

TEST(PlmVers500, ARunOf256ErasedWordsEndsTheDataAShorterOneIsZeros)
{
    for (const size_t run : {255u, 256u})
    {
        MemoryImageSpec shape = TwoChannels();
        shape.endRun = false;
        MemoryDataWriter data(shape);
        data.Frame({1, 2});
        data.Erased(run);
        data.Frame({3, 4});
        const Conversion c = Convert(shape, data);
        ASSERT_TRUE(c.ok) << run;
        // 255 erased words are 255 samples of 0, the odd one makes the following frame's
        // first word the second channel's; 256 end the data before the frame.
        const uint32_t count = plm::Get<uint32_t>(c.Record(0), plm::chan::kSampleCount) +
                               plm::Get<uint32_t>(c.Record(1), plm::chan::kSampleCount);
        EXPECT_EQ(count, run == 256 ? 2u : 2u + 255u + 2u) << run;
    }
}

// A block whose tail holds an end run is the last read: a run one word short, wherever it lies
// against the words searched for it, lets the blocks behind it be read.
TEST(PlmVers500, AnEndRunInABlockTailStopsTheReadingAShorterOneDoesNot)
{
    for (const size_t run : {255u, 256u})
        for (const size_t shift : {0u, 1u, 2u, 3u, 130u, 255u, 256u})
        {
            MemoryImageSpec shape = TwoChannels();
            shape.endRun = false;
            MemoryDataWriter data(shape);
            size_t before = 0, after = 0;
            while (data.Size() + 6 + 2 * (shift + run) <= CPLMvers500::kBlockSize - 2000)
            {
                data.Frame({1, 2});
                before += 2;
            }
            for (size_t i = 0; i < shift; ++i)
                data.Word(7);
            data.Erased(run);
            while (data.Size() <= CPLMvers500::kBlockSize + 4000)
            {
                data.Frame({3, 4});
                after += 2;
            }
            const Conversion c = Convert(shape, data);
            ASSERT_TRUE(c.ok) << run << " " << shift;
            const uint32_t count = plm::Get<uint32_t>(c.Record(0), plm::chan::kSampleCount) +
                                   plm::Get<uint32_t>(c.Record(1), plm::chan::kSampleCount);
            EXPECT_EQ(count, before + shift + (run == 256 ? 0 : run + after)) << run << " " << shift;
        }
}

TEST(PlmVers500, LapsTakeTheirMeasuredDurationBeyond500Ms)
{
    // Two channels: 2 words a second; 20 words measure (20 - 1.5) / 2 s = 9250 ms.
    struct Case
    {
        uint32_t stored, expected;
        uint16_t flags;
    };
    for (const Case& k : {Case{9751, 9250, 0x8000}, Case{9750, 9750, 0}, Case{8749, 9250, 0x8000}, Case{8750, 8750, 0}})
    {
        MemoryImageSpec shape = TwoChannels();
        MemoryDataWriter data(shape);
        data.Frames(10);
        data.LapGroup(1, 7, k.stored, 0x0005, 3);
        const Conversion c = Convert(shape, data);
        ASSERT_TRUE(c.ok);
        ASSERT_EQ(U16(c.pla, 98), 1) << k.stored; // no closing lap: the data ends on the group
        EXPECT_EQ(plm::Get<uint32_t>(c.Lap(0), 4), k.expected) << k.stored;
        EXPECT_EQ(plm::Get<uint16_t>(c.Lap(0), 39), 0x0005 | k.flags) << k.stored;
        EXPECT_EQ(plm::Get<int16_t>(c.Lap(0), 16), 7);
        EXPECT_EQ(plm::Get<uint32_t>(c.Lap(0), 34), 20u);
        EXPECT_EQ(c.Lap(0)[38], 1);
        EXPECT_EQ(plm::Get<int16_t>(c.Lap(0), plm::lap::kRun), 3);
        EXPECT_EQ(plm::Get<uint16_t>(c.Lap(0), 112), 1);
    }
}

TEST(PlmVers500, The1024thLapIsDroppedButItsTimeCountsAndAClosingLapFollowsData)
{
    MemoryImageSpec shape = TwoChannels();
    MemoryDataWriter data(shape);
    for (int lap = 1; lap <= 1024; ++lap)
    {
        data.Frame({1, 2}); // 2 words: 250 ms
        data.LapGroup(lap == 3 ? 1 : 0, static_cast<uint16_t>(lap), lap == 1024 ? 400 : 250);
    }
    const Conversion c = Convert(shape, data);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(U16(c.pla, 98), 1023);
    EXPECT_EQ(U32(c.pla, 88), 1023u * 250 + 400);
    EXPECT_EQ(plm::Get<uint32_t>(c.Lap(1022), 0), 1022u * 250);
    EXPECT_EQ(plm::Get<int16_t>(c.Lap(1022), 16), 1023);
    // Best lap: the kind-1 lap, third.
    EXPECT_EQ(U16(c.pla, 125), 3);

    MemoryDataWriter closing(shape);
    closing.Frame({1, 2});
    closing.LapGroup(0, 4, 250, 0, 9);
    closing.Frames(3);
    const Conversion d = Convert(shape, closing);
    ASSERT_EQ(U16(d.pla, 98), 2);
    EXPECT_EQ(d.Lap(1)[38], 10);
    EXPECT_EQ(plm::Get<int16_t>(d.Lap(1), 16), 5);
    EXPECT_EQ(plm::Get<uint32_t>(d.Lap(1), 4), 2250u); // (6 - 1.5) / 2 s
    EXPECT_EQ(plm::Get<uint32_t>(d.Lap(1), 0), 250u);
}

TEST(PlmVers500, OldFirmwareTakesLapTimesFromItsTableAndLapEndsCloseThem)
{
    MemoryImageSpec shape = TwoChannels();
    shape.firmware = {0, 1, 2, 0xFF};
    shape.oldLapTimes = {3000, 4000};
    MemoryDataWriter data(shape);
    data.Frames(4); // 8 words: 3250 ms
    data.LapEnd(1);
    data.Frames(4);
    data.LapEnd(3);
    const Conversion c = Convert(shape, data);
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(U16(c.pla, 98), 2);
    EXPECT_EQ(plm::Get<uint32_t>(c.Lap(0), 4), 3000u); // 250 ms off: kept
    EXPECT_EQ(plm::Get<uint32_t>(c.Lap(1), 4), 3250u); // 750 ms off: measured
    EXPECT_EQ(plm::Get<uint16_t>(c.Lap(1), 39), 0x8000);
    EXPECT_EQ(plm::Get<int16_t>(c.Lap(1), 16), 2);
    EXPECT_EQ(c.Lap(1)[38], 3);
    EXPECT_EQ(c.pla[131], 1);
    EXPECT_EQ(c.Samples(0), data.Expected().at(0));
}

TEST(PlmVers500, SplitGroupsFillTheirSlotWithoutClosingTheLap)
{
    MemoryImageSpec shape = TwoChannels();
    MemoryDataWriter data(shape);
    data.Frames(2);
    data.LapGroup(14, 99, 1234, 0, 1, 2);
    data.Frames(2);
    data.LapGroup(15, 99, 2345, 0, 1, 11); // slots past 10 are slot 1
    data.Frames(2);
    data.LapGroup(1, 6, 2750, 0, 5); // 12 words: 5250 ms measured, 2500 off
    const Conversion c = Convert(shape, data);
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(U16(c.pla, 98), 1);
    const uint8_t* lap = c.Lap(0);
    EXPECT_EQ(plm::Get<int32_t>(lap, 43 + 4), 1234);
    EXPECT_EQ(lap[85 + 1], 14);
    EXPECT_EQ(plm::Get<int32_t>(lap, 43), 2345);
    EXPECT_EQ(lap[85], 15);
    EXPECT_EQ(plm::Get<int16_t>(lap, 16), 6);
    EXPECT_EQ(plm::Get<uint32_t>(lap, 34), 12u);
    EXPECT_EQ(plm::Get<uint32_t>(lap, 4), 5250u);
}

TEST(PlmVers500, GroupsCutByTheWindowEndFinishInTheNextWindow)
{
    // Frames of 3 words (6 bytes) fill the first MiB up to 4 bytes before its end; the lap's
    // time is what its 349524 words measure.
    constexpr uint32_t kMeasured = 174761250;
    struct Case
    {
        const char* what;
        size_t markers; // frame markers (one word each) before the group
        bool lapGroup;
    };
    for (const Case& k :
         {Case{"lap group, cut after its second word", 0, true}, Case{"lap group, cut after its marker", 1, true},
          Case{"skip, cut after one word", 0, false}, Case{"skip, cut after its marker", 1, false}})
    {
        MemoryImageSpec shape = TwoChannels();
        MemoryDataWriter data(shape);
        while (data.Size() + 6 <= CPLMvers500::kWindowSize)
            data.Frame({0x0101, 0x0202});
        for (size_t i = 0; i < k.markers; ++i)
            data.FrameMarker();
        if (k.lapGroup)
            data.LapGroup(1, 1, kMeasured, 0, 4);
        else
            data.Skip(0xD000, 0xD000, 0xD000);
        data.Frame({0x0303, 0x0404});
        const Conversion c = Convert(shape, data);
        ASSERT_TRUE(c.ok) << k.what;
        const std::vector<uint16_t> first = c.Samples(0);
        EXPECT_EQ(first.back(), 0x0303) << k.what;
        EXPECT_EQ(c.Samples(1).back(), 0x0404) << k.what;
        EXPECT_EQ(std::count(first.begin(), first.end(), 0), 0) << k.what; // no frame error
        if (k.lapGroup)
        {
            EXPECT_EQ(plm::Get<uint32_t>(c.Lap(0), 4), kMeasured) << k.what;
            EXPECT_EQ(plm::Get<int16_t>(c.Lap(0), plm::lap::kRun), 4) << k.what;
        }
    }
}

TEST(PlmVers500, ThePlaHoldsHeaderRecordsSamplesPaddingAndTheImage)
{
    MemoryImageSpec shape = TwoChannels();
    shape.channels.push_back(Channel(5, "Off", 0, 10)); // never counted
    shape.channels.push_back(Channel(6, "ZeroHz", 1, 10));
    shape.sequence = {0, 3, 6};
    shape.deviceType = 99;
    shape.referenceRow = 1;
    shape.byte78 = 0x42;
    shape.flagBytes = {1, 1, 0, 1};
    shape.deviceWord16 = 0xA1B2C3D4;
    shape.deviceWord24 = 0x00051234;
    shape.word154 = 77;
    shape.byte147 = 9;
    MemoryDataWriter data(shape);
    data.Frames(4, 50);
    const PlmBytes image = testsupport::BuildMemoryImage(shape, data);
    const Conversion c(image, 0);
    ASSERT_TRUE(c.ok);
    const PlmBytes& p = c.pla;
    EXPECT_EQ(U16(p, 0), 20556);
    EXPECT_EQ(U16(p, 2), 500);
    EXPECT_EQ(p[46], '-');
    EXPECT_EQ(p[52], ' ');
    EXPECT_EQ(U32(p, 84), p.size());
    // The channel of rate code 10 has no record, and the header says so.
    EXPECT_EQ(U16(p, 96), 2);
    EXPECT_EQ(U16(p, 100), 2);
    EXPECT_EQ(U16(p, 98), 1);
    EXPECT_EQ(U32(p, 121), 2u * 8);
    EXPECT_EQ(U32(p, 92), 4u * 8);
    EXPECT_EQ(U32(p, 104), 3500u); // 12 words at 3 a second
    EXPECT_EQ(U16(p, 118), 1);
    EXPECT_EQ(p[133], 0x42);
    EXPECT_EQ(p[134], 0x85);
    EXPECT_EQ(p[135], 255);
    EXPECT_EQ(U16(p, 136), 0x1234);
    EXPECT_EQ(U32(p, 138), 0x00215050u);
    EXPECT_EQ(U32(p, 143), 0xA1B2C3D4u);
    EXPECT_EQ(U32(p, 150 + 12), 99u);
    EXPECT_EQ(U16(p, 150 + 16), 9);
    EXPECT_EQ(U16(p, 150 + 18), 1);
    EXPECT_EQ(U16(p, 150 + 20), 77);
    const uint8_t* water = c.Record(1);
    EXPECT_EQ(plm::FieldText(water, 0, 20), "Water");
    EXPECT_EQ(plm::Get<int32_t>(water, 30), 1);
    EXPECT_EQ(plm::Get<int16_t>(water, 64), 103);
    EXPECT_EQ(plm::Get<uint32_t>(water, 72), 4u);
    EXPECT_EQ(plm::Get<float>(water, 80), 13.0f);
    EXPECT_EQ(plm::Get<float>(water, 132), 1.0f);
    EXPECT_EQ(water[660], 3);
    EXPECT_EQ(c.Samples(1), data.Expected().at(3));
    // Zero padding to the next 64 KiB, then the image in whole blocks.
    const uint32_t imageAt = U32(p, 150);
    EXPECT_EQ(imageAt, 65536u);
    const uint32_t end = c.DataStart() + 2 * 8;
    EXPECT_TRUE(std::all_of(p.begin() + end, p.begin() + imageAt, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(p.size() - imageAt, (image.size() + 65535) / 65536 * 65536);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), p.begin() + imageAt));
}

TEST(PlmVers500, ASampleAreaEndingOnABlockIsFollowedByAWholeBlockOfPadding)
{
    MemoryImageSpec shape;
    shape.channels = {Channel(0, "Only")};
    shape.sequence = {0};
    MemoryDataWriter data(shape);
    data.Frames((65536 - 3328) / 2); // 2048 + 1024 + 256 + 2 x samples = 65536
    const Conversion c = Convert(shape, data);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.DataStart(), 3328u);
    EXPECT_EQ(U32(c.pla, 150), 131072u);
}

TEST(PlmVers500, SamplesGoOnlyToKeptRecordsInRecordOrder)
{
    // Device kind 7: extra channel 33 is defined, 200 names a channel number without a record,
    // fixed channel 2 is off; extra channel 34 is kept but never sampled.
    MemoryImageSpec shape;
    shape.deviceKind = 7;
    shape.deviceType = 37;
    shape.channels = {Channel(1, "A"), Channel(2, "Off", 0), Channel(33, "X"), Channel(34, "Y")};
    shape.sequence = {33, 200, 1, 2};
    MemoryDataWriter data(shape);
    data.Frames(3, 10);
    const Conversion c = Convert(shape, data);
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(U16(c.pla, 96), 3);
    EXPECT_EQ(c.Record(0)[660], 1);
    EXPECT_EQ(c.Record(1)[660], 33);
    EXPECT_EQ(c.Record(2)[660], 34);
    EXPECT_EQ(c.Samples(0), data.Expected().at(1));
    EXPECT_EQ(c.Samples(1), data.Expected().at(33));
    EXPECT_TRUE(c.Samples(2).empty());
    EXPECT_EQ(U32(c.pla, 121), 2u * 6);
}

TEST(PlmVers500, FailuresGiveTheirCodeAndLeaveNoPla)
{
    struct Case
    {
        const char* what;
        std::function<void(MemoryImageSpec&)> change;
        uint32_t code;
    };
    const Case cases[] = {
        {"every channel off", [](MemoryImageSpec& s) { s.channels[0].kind = s.channels[1].kind = 0; }, 1001},
        {"a sequence without a channel byte",
         [](MemoryImageSpec& s) {
             s.sequence = {24, 31, 250};
         },
         1001},
        {"extra channels only count for device kind 7", [](MemoryImageSpec& s) { s.channels = {Channel(40, "E")}; },
         1001},
    };
    for (const Case& k : cases)
    {
        MemoryImageSpec shape = TwoChannels();
        k.change(shape);
        MemoryDataWriter data(shape);
        data.Frames(3);
        const Conversion c = Convert(shape, data);
        EXPECT_FALSE(c.ok) << k.what;
        EXPECT_EQ(c.code, k.code) << k.what;
        EXPECT_TRUE(c.pla.empty()) << k.what;
    }
    // A PLA that cannot be created.
    MemoryImageSpec shape = TwoChannels();
    MemoryDataWriter data(shape);
    data.Frames(3);
    testsupport::TempDir work;
    const PlmBytes image = testsupport::BuildMemoryImage(shape, data);
    work.Write("ANALYSIS.PAA", std::string(image.begin(), image.end()));
    fs::create_directory(work.path() / "ANALYSIS.PLA");
    CPLMvers500 converter(work.wstr());
    uint32_t code = 0;
    EXPECT_FALSE(converter.ConvertLoggerMemory(0, code));
    EXPECT_EQ(code, 1003u);
    // No PAA, or one too short for its header: no code.
    CPLMvers500 missing(L"/nowhere/at/all/");
    EXPECT_FALSE(missing.ConvertLoggerMemory(0, code));
    EXPECT_EQ(code, 0u);
}

TEST(PlmVers500, MessageTable)
{
    const std::pair<uint32_t, const wchar_t*> cases[] = {
        {0, L"All OK."},
        {1001, L"The file has no channels stored."},
        {1002, L"Insufficient memory to perform the operation. Try to close other applications."},
        {1003, L"Error opening the file."},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(CPLMvers500::Message(code).text, text) << code;
    EXPECT_EQ(CPLMvers500::Message(1003).id, L"MSG_ERR_OPENING");
    EXPECT_EQ(CPLMvers500::Message(77).id, L"MSG_ENDTABLE");
}

TEST(PlmVers500, TheOpenFailsSoundlyAndCleansTheWorkFolder)
{
    MemoryImageSpec shape = TwoChannels();
    MemoryDataWriter data(shape);
    data.Frames(6, 3);
    struct Case
    {
        const char* what;
        std::function<void(PlmSessionSpec&)> session;
        std::function<void(PlmBytes&)> file;
        int code;
    };
    const Case cases[] = {
        {"image offset past the end",
         {},
         [](PlmBytes& f) { testsupport::PlmPut32(f, 150, static_cast<uint32_t>(f.size() + 1)); },
         1},
        {"every channel off in the image", [](PlmSessionSpec& s) { s.trailing[0] = s.trailing[3] = 0; }, {}, 1001},
        {"rows announce more samples than decoded", [](PlmSessionSpec& s) { s.rows[1].sampleCount = 7; }, {}, 5},
    };
    for (const Case& k : cases)
    {
        PlmSessionSpec session = Version500Session(shape, data);
        if (k.session)
            k.session(session);
        testsupport::PlmImage image = testsupport::LayoutPlm(session);
        testsupport::PlmFixStoredLength(image);
        PlmBytes file = testsupport::SerializePlm(image);
        if (k.file)
            k.file(file);
        Opened o(file);
        EXPECT_EQ(o.result, 0) << k.what;
        EXPECT_EQ(o.code, k.code) << k.what;
        EXPECT_EQ(o.plm.ChannelRecord(0), nullptr) << k.what;
        EXPECT_TRUE(o.FoldersClean()) << k.what;
    }
}

TEST(PlmVers500, ConverterFailuresOfTheOpenGiveItsCodeAndText)
{
    // Nine sampled channels: their staging buffers together are larger than the window.
    MemoryImageSpec nine;
    for (uint8_t n = 0; n < 9; ++n)
    {
        nine.channels.push_back(Channel(n, "c" + std::to_string(n)));
        nine.sequence.push_back(n);
    }
    MemoryDataWriter data(nine);
    data.Frames(4, 9);
    const PlmBytes file = testsupport::WritePlm(Version500Session(nine, data));
    constexpr size_t kWindow = CPLMvers500::kWindowSize + CPLMvers500::kBlockSize;
    struct Case
    {
        const char* what;
        size_t failFrom; // allocations that fail during the open
        bool plaIsFolder;
        int code;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"no memory for the window", kWindow, false, 1002,
         L"Insufficient memory to perform the operation. Try to close other applications."},
        {"no memory for the staging buffers, the PLA already created", kWindow + 1, false, 1002,
         L"Insufficient memory to perform the operation. Try to close other applications."},
        {"the PLA cannot be created", SIZE_MAX, true, 1003, L"Error opening the file."},
    };
    for (const Case& k : cases)
    {
        std::optional<AllocationLimit> limit;
        Opened o(file, [&](Opened& self) {
            if (k.plaIsFolder)
                fs::create_directory(self.work.path() / "ANALYSIS.PLA");
            limit.emplace(k.failFrom);
        });
        limit.reset();
        EXPECT_EQ(o.result, 0) << k.what;
        EXPECT_EQ(o.code, k.code) << k.what;
        EXPECT_EQ(PlmResultMessage(o.code).text, k.text) << k.what;
        EXPECT_EQ(o.plm.ChannelRecord(0), nullptr) << k.what;
        if (k.plaIsFolder)
            fs::remove(o.work.path() / "ANALYSIS.PLA");
        EXPECT_TRUE(o.FoldersClean()) << k.what;
    }
    // The same session opens when memory suffices.
    Opened o(file);
    ASSERT_EQ(o.result, 1) << o.code;
    EXPECT_EQ(o.Raw(8), data.Expected().at(8));
}

// The work files are written on a second thread; a write refused there (here: files may not grow
// past a size the PAA passes, or the PLA) fails the open as a write in place would.
TEST(PlmVers500, AWorkFileWriteFailingOnTheThreadFailsTheOpenAndLeavesNoWorkFile)
{
    if (!platform::SecondProcessorRunsWork())
        GTEST_SKIP() << "one processor: nothing runs behind the open";
    MemoryImageSpec shape = TwoChannels();
    MemoryDataWriter data(shape);
    data.Frames(5, 2000);
    const PlmSessionSpec session = Version500Session(shape, data);
    const PlmBytes file = testsupport::WritePlm(session);
    const size_t image = session.trailing.size();
    if (testsupport::kNoResourceLimits)
        GTEST_SKIP() << testsupport::kNoResourceLimits;
    struct Case
    {
        const char* what;
        size_t limit;
        int code;
    };
    const Case cases[] = {
        {"the PAA", image - 1, kPlmErrorOpening},
        {"the PLA, longer than the PAA", image, kVers500ErrorOpening},
    };
    for (const Case& k : cases)
    {
        std::optional<testsupport::ScopedLimit> limit;
        Opened o(file, [&](Opened&) {
            limit.emplace(testsupport::Limit::kFileSize, k.limit);
            ASSERT_TRUE(limit->ok());
        });
        limit.reset();
        EXPECT_EQ(o.result, 0) << k.what;
        EXPECT_EQ(o.code, k.code) << k.what;
        EXPECT_EQ(o.plm.ChannelRecord(0), nullptr) << k.what;
        EXPECT_TRUE(o.FoldersClean()) << k.what;
    }
    // Without the limit the same session opens.
    Opened o(file);
    ASSERT_EQ(o.result, 1) << o.code;
    EXPECT_EQ(o.Raw(1), data.Expected().at(3));
}

TEST(PlmVers500, StaleLongerWorkFilesAreTruncated)
{
    MemoryImageSpec shape = TwoChannels();
    shape.endRun = false; // the data end at the end of the PAA
    MemoryDataWriter data(shape);
    data.Frames(5, 20);
    Opened o(testsupport::WritePlm(Version500Session(shape, data)), [](Opened& self) {
        const std::string samples(4 << 20, '\x01');
        self.work.Write("ANALYSIS.PAA", samples);
        self.work.Write("ANALYSIS.PLA", samples);
    });
    ASSERT_EQ(o.result, 1) << o.code;
    EXPECT_EQ(o.Raw(1), data.Expected().at(3));
    EXPECT_TRUE(o.FoldersClean());
}

TEST(PlmVers500, AStaleLongerPlaIsRewrittenWhole)
{
    // The open removes its work files, so the converter's own output is compared: a longer PLA
    // left in the folder must not keep its tail behind the new one.
    MemoryImageSpec shape = TwoChannels();
    MemoryDataWriter data(shape);
    data.Frames(5, 20);
    const PlmBytes image = testsupport::BuildMemoryImage(shape, data);
    const Conversion fresh(image, shape.deviceKind);
    ASSERT_TRUE(fresh.ok) << fresh.code;
    testsupport::TempDir work;
    work.Write("ANALYSIS.PAA", std::string(image.begin(), image.end()));
    work.Write("ANALYSIS.PLA", std::string(4 << 20, '\x01'));
    CPLMvers500 converter(work.wstr());
    uint32_t code = 0xFFFF;
    ASSERT_TRUE(converter.ConvertLoggerMemory(shape.deviceKind, code)) << code;
    const std::string bytes = work.Read("ANALYSIS.PLA");
    // The two conversions may stamp different seconds.
    PlmBytes pla(bytes.begin(), bytes.end()), expected = fresh.pla;
    for (PlmBytes* p : {&pla, &expected})
        if (p->size() >= plm::hdr::kDateTime + plm::hdr::kDateTimeSize)
            std::fill_n(p->begin() + plm::hdr::kDateTime, plm::hdr::kDateTimeSize, uint8_t{0});
    EXPECT_EQ(pla, expected);
}

// Steps of the converter on their own.
TEST(PlmVers500Steps, ResetPrepareAndDuration)
{
    CPLMvers500 v(L"/nowhere/");
    v.sampleCounts[7] = 5;
    v.errorList[0] = 9;
    v.lapCount = 3;
    v.frameNumber = 12;
    v.totalSamples = 4;
    EXPECT_TRUE(v.ResetScanState());
    EXPECT_EQ(v.sampleCounts[7], 0u);
    EXPECT_EQ(v.errorList[0], 0u);
    EXPECT_EQ(v.lapCount + v.frameNumber + v.totalSamples, 0u);

    // Three kept channels, two laps: the sample area starts at 2048 + 3 x 1024 + 2 x 256.
    v.kept[0] = v.kept[1] = v.kept[32] = true;
    v.keptChannels = 3;
    v.lapCount = 2;
    v.sampleCounts[0] = 100;
    v.sampleCounts[32] = 50;
    v.sampleCounts[40] = 9; // no record: no slot
    EXPECT_EQ(v.PrepareWritePass(), 0);
    EXPECT_EQ(v.dataStart, 5632u);
    ASSERT_EQ(v.slots.size(), 2u);
    EXPECT_EQ(v.slotOf[0], 0);
    EXPECT_EQ(v.slots[0].fileStart, 5632u);
    EXPECT_EQ(v.slots[0].stagingOffset, 0u);
    EXPECT_EQ(v.slotOf[32], 1);
    EXPECT_EQ(v.slots[1].fileStart, 5832u);
    EXPECT_EQ(v.slots[1].stagingOffset, 131072u);
    EXPECT_EQ(v.frameNumber, 1u);

    struct ListCase
    {
        std::vector<uint32_t> list;
        bool real;
        uint16_t index;
    };
    for (const ListCase& k : {ListCase{{1, 7}, false, 0}, ListCase{{5, 7, 0}, true, 2}, ListCase{{}, true, 0}})
    {
        v.errorList.fill(0);
        std::copy(k.list.begin(), k.list.end(), v.errorList.begin());
        EXPECT_EQ(v.PrepareWritePass(), k.index);
        EXPECT_EQ(v.realSamples, k.real);
    }
    v.errorList.fill(3);
    EXPECT_EQ(v.PrepareWritePass(), 1999);

    v.sampleRate = 100;
    v.lapSamples = 1;
    EXPECT_EQ(v.GetMeasuredRecordDuration(), 0.0f);
    v.lapSamples = 201;
    EXPECT_EQ(v.GetMeasuredRecordDuration(), 1995.0f);
    EXPECT_EQ(v.MeasuredMs(201), 1995u);
    // At 1 sample a second, 5 million samples last longer than 32 bits of ms hold.
    v.sampleRate = 1;
    EXPECT_EQ(v.MeasuredMs(4000000), 3999998464u);
    EXPECT_EQ(v.MeasuredMs(5000000), UINT32_MAX);
    v.sampleRate = 0;
    EXPECT_EQ(v.GetMeasuredRecordDuration(), 0.0f);
}

// Up to 32 slots each have a room of 128 KiB; more share 4 MiB in whole pages.
TEST(PlmVers500Steps, ManySlotsShareTheStagingBudget)
{
    for (const auto& [slots, room] : {std::pair{32u, 131072u}, std::pair{40u, 102400u}, std::pair{96u, 40960u}})
    {
        SCOPED_TRACE(slots);
        CPLMvers500 v(L"/nowhere/");
        ASSERT_TRUE(v.ResetScanState());
        for (uint32_t i = 0; i < slots; ++i)
        {
            const size_t number = i < 24 ? i : 32 + (i - 24);
            v.kept[number] = true;
            v.sampleCounts[number] = 10;
        }
        v.keptChannels = slots;
        v.PrepareWritePass();
        ASSERT_EQ(v.slots.size(), slots);
        EXPECT_EQ(v.slots[1].stagingOffset, room);
        EXPECT_LE(uint64_t{v.slots.back().stagingOffset} + room, uint64_t{CPLMvers500::kStagingBudget});
    }
}

TEST(PlmVers500Steps, LayoutRecords)
{
    SAnalysisLayoutRecord r;
    CPLMvers500::GetLayoutRecord(7, r);
    EXPECT_EQ(r.kind, 7);
    EXPECT_EQ(r.regions[1][1], 2000);
    EXPECT_EQ(r.regions[3][0], 2208);
    EXPECT_EQ(r.regions[4][0], 7696);
    EXPECT_EQ(r.regions[4][1], 192);
    EXPECT_EQ(r.regions[5][0], 7952);
    // The kinds without extra channels: a 5000-byte sequence table, no extra-channel regions.
    for (const int32_t kind : {3, 5, 9, 10})
    {
        CPLMvers500::GetLayoutRecord(kind, r);
        EXPECT_EQ(r.kind, kind);
        EXPECT_EQ(r.regions[1][1], 5000) << kind;
        EXPECT_EQ(r.regions[2][0], 6144) << kind;
        for (size_t region = 3; region < 6; ++region)
            EXPECT_EQ(r.regions[region][0], -1) << kind;
    }
    CPLMvers500::GetLayoutRecord(4, r);
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.regions[3][0], -1);
    const std::pair<uint32_t, int32_t> kinds[] = {{21, 4}, {44, 9}, {10002, 10}, {9999, 255},
                                                  {36, 6}, {50, 7}, {51, 3},     {0, 3}};
    for (const auto& [device, kind] : kinds)
        EXPECT_EQ(CPLMvers500::LayoutKindOfDevice(device), kind) << device;
}

TEST(PlmVers500Steps, FinishPendingWordSkipReadsOnlyWithinTheWindow)
{
    CPLMvers500 v(L"/nowhere/");
    v.window.assign(CPLMvers500::kWindowSize, 0);
    v.window[0] = 1;
    v.window[2] = 2;
    v.window[4] = 50;
    v.pendingSkip = 2;
    v.FinishPendingWordSkip();
    EXPECT_EQ(v.position, 4u);
    EXPECT_EQ(v.pendingSkip, 0u);
    EXPECT_EQ(v.sum, 3);
    EXPECT_EQ(v.sumBefore, 1);
    // At the window's last word only that word is read.
    v.position = CPLMvers500::kWindowSize - 2;
    v.pendingSkip = 1;
    v.FinishPendingWordSkip();
    EXPECT_EQ(v.position, CPLMvers500::kWindowSize);
    EXPECT_EQ(v.pendingSkip, 0u);
}

TEST(PlmVers500Steps, BestAnalysisLap)
{
    auto laps = [](std::vector<std::pair<uint32_t, uint8_t>> l) {
        std::vector<SAnalysisLap> out;
        for (auto [time, kind] : l)
        {
            SAnalysisLap a;
            a.duration = time;
            a.kind = kind;
            a.tag = static_cast<uint16_t>(out.size() + 10);
            out.push_back(a);
        }
        return out;
    };
    struct Case
    {
        std::vector<SAnalysisLap> laps;
        uint16_t number;
        uint32_t time;
    };
    const Case cases[] = {
        {laps({{70000, 1}, {65000, 0}, {66000, 1}}), 3, 66000},
        {laps({{70000, 0}, {65000, 0}, {66000, 0}}), 2, 65000},
        {laps({{5000, 1}, {5000, 1}}), 1, 5000},
        {laps({}), 0, 0xFFFFFFFFu},
        {laps({{0xFFFFFFFFu, 0}}), 0, 0xFFFFFFFFu},
    };
    for (const Case& k : cases)
    {
        const SAnalysisBestLap best = SelectBestAnalysisLap(k.laps);
        EXPECT_EQ(best.number, k.number);
        EXPECT_EQ(best.time, k.time);
        EXPECT_EQ(best.tag, k.number && k.number != 0xFFFF ? k.number + 9 : 0);
    }
}

// The PLA of generated images, byte for byte, against checksums the converter gave before its
// decoding loops were rewritten: every record, lap, sample, padding byte and the image copy.
TEST(PlmVers500, ThePlaOfGeneratedImagesKeepsItsBytes)
{
    struct Case
    {
        const char* what;
        uint64_t checksum;
        std::function<PlmBytes(uint32_t&)> image;
    };
    // Values of every bit pattern a sample word may have; some are control words, some erased.
    auto lcg = [state = uint32_t{12345}]() mutable {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint16_t>(state >> 16);
    };
    auto mixed = [&](MemoryDataWriter& data, size_t bytes, bool laps) {
        for (size_t frame = 0; data.Size() < bytes; ++frame)
        {
            std::vector<uint16_t> values(data.FrameWords());
            for (uint16_t& v : values)
                v = static_cast<uint16_t>(lcg() & 0x7FFF);
            data.Frame(values, frame % 97 == 5);
            if (frame % 50 == 7)
                data.Skip(lcg(), 0xD200, 0xFFFF);
            if (frame % 333 == 11)
                data.Erased(3 + frame % 5);
            if (frame % 777 == 13)
                data.FrameMarker();
            if (laps && frame % 1000 == 999)
                data.LapGroup(static_cast<uint8_t>(frame % 3000 == 999 ? 14 : 1), static_cast<uint16_t>(frame / 1000),
                              static_cast<uint32_t>(frame % 7 * 400), 0x0003, static_cast<uint8_t>(frame % 5), 2);
            if (frame % 4096 == 2048)
                for (int i = 0; i < 64; ++i)
                    data.Word(lcg());
        }
    };
    const Case cases[] = {
        {"new layout: bad sums, skips, erased runs, laps, unkept channels, words at random", 11252552710890425303ull,
         [&](uint32_t& deviceKind) {
             MemoryImageSpec shape = TwoChannels();
             shape.channels.push_back(Channel(5, "Off", 1, 10));
             shape.channels.push_back(Channel(7, "Unused", 0));
             shape.sequence = {0, 24, 3, 5, 250, 0, 7, 3};
             MemoryDataWriter data(shape);
             mixed(data, 2300000, true);
             deviceKind = shape.deviceKind;
             return testsupport::BuildMemoryImage(shape, data);
         }},
        {"old layout with extra channels, lap ends and a lap table", 12600687575513324077ull,
         [&](uint32_t& deviceKind) {
             MemoryImageSpec shape = TwoChannels();
             shape.deviceKind = 7;
             shape.deviceType = 37;
             shape.firmware = {0, 1, 2, 0xFF};
             shape.oldLapTimes = {3000, 40000, 500};
             shape.channels.push_back(Channel(40, "Extra"));
             shape.channels.push_back(Channel(41, "Extra2", 2, 3));
             shape.sequence = {0, 40, 41, 26, 255, 3, 40};
             MemoryDataWriter data(shape);
             for (int lap = 0; lap < 4; ++lap)
             {
                 mixed(data, data.Size() + 300000, false);
                 data.LapEnd(static_cast<uint8_t>(lap % 2 ? 3 : 1));
             }
             mixed(data, data.Size() + 100000, false);
             deviceKind = shape.deviceKind;
             return testsupport::BuildMemoryImage(shape, data);
         }},
        {"groups cut at two window ends, no end run", 144835223146409333ull,
         [&](uint32_t& deviceKind) {
             MemoryImageSpec shape = TwoChannels();
             shape.endRun = false;
             MemoryDataWriter data(shape);
             while (data.Size() + 6 <= CPLMvers500::kWindowSize)
                 data.Frame({lcg(), 0x0202});
             data.LapGroup(1, 1, 1000, 0, 4);
             while (data.Size() + 6 <= 2 * CPLMvers500::kWindowSize)
                 data.Frame({0x0505, static_cast<uint16_t>(lcg() & 0x3FFF)});
             data.FrameMarker();
             data.Skip(0xD000, 0xD000, 0xD000);
             mixed(data, data.Size() + 50000, true);
             data.Erased(100);
             deviceKind = shape.deviceKind;
             return testsupport::BuildMemoryImage(shape, data);
         }},
    };
    for (const Case& k : cases)
    {
        uint32_t deviceKind = 0;
        const PlmBytes image = k.image(deviceKind);
        Conversion c(image, static_cast<int>(deviceKind));
        ASSERT_TRUE(c.ok) << k.what << " code " << c.code;
        // The conversion's time stamp is the only byte that may differ.
        std::fill_n(c.pla.begin() + plm::hdr::kDateTime, plm::hdr::kDateTimeSize, uint8_t{0});
        uint64_t h = 14695981039346656037ull;
        for (const uint8_t b : c.pla)
            h = (h ^ b) * 1099511628211ull;
        EXPECT_EQ(h, k.checksum) << k.what << " (" << c.pla.size() << " bytes)";
    }
}

// The image's bytes given to the converter make the PLA that its PAA makes: whole blocks and a
// cut last one, bad sums, skips, laps.
TEST(PlmVers500, TheImageGivenInMemoryConvertsAsItsPaa)
{
    for (const size_t tail : {0u, 6u, 1000u})
    {
        MemoryImageSpec shape = TwoChannels();
        shape.endRun = false;
        MemoryDataWriter data(shape);
        for (size_t frame = 0; data.Size() + 6 <= 3 * CPLMvers500::kBlockSize - tail; ++frame)
        {
            data.Frame({static_cast<uint16_t>(frame & 0x7FFF), 0x0101}, frame % 41 == 3);
            if (frame % 300 == 7)
                data.Skip();
            if (frame % 5000 == 4999)
                data.LapGroup(1, static_cast<uint16_t>(frame / 5000 + 1), 2000);
        }
        while (data.Size() < 3 * CPLMvers500::kBlockSize - tail)
            data.Word(0x0001);
        const PlmBytes image = testsupport::BuildMemoryImage(shape, data);
        Conversion fromFile(image, shape.deviceKind);
        Conversion fromMemory(image, shape.deviceKind, true);
        // The open's way: the bytes go after the first pass, the PAA is read from there on.
        Conversion released(image, shape.deviceKind, true, [] { return true; });
        ASSERT_TRUE(fromFile.ok && fromMemory.ok && released.ok) << tail;
        EXPECT_EQ(released.releases, 1);
        for (Conversion* c : {&fromFile, &fromMemory, &released})
            std::fill_n(c->pla.begin() + plm::hdr::kDateTime, plm::hdr::kDateTimeSize, uint8_t{0});
        EXPECT_EQ(fromFile.pla, fromMemory.pla) << tail;
        EXPECT_EQ(fromFile.pla, released.pla) << tail;
    }
    // Bytes that cannot be let go (the PAA's write failed) fail the conversion without a code.
    MemoryImageSpec shape = TwoChannels();
    MemoryDataWriter data(shape);
    data.Frames(5, 20);
    const Conversion refused(testsupport::BuildMemoryImage(shape, data), shape.deviceKind, true, [] { return false; });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.code, 0u);
}

// The helpers of the file object over a read session.
TEST(PlmHelpers, RowSearchesDistanceTableAndLapCounts)
{
    PlmSessionSpec s = BaseSession(451);
    PlmRowSpec third = s.rows[0];
    third.name = "T";
    s.rows.push_back(third);
    s.laps = {PlmLapSpec{1234, 0, 1, 1}};
    Reader r;
    ASSERT_EQ(r.Read(testsupport::WritePlm(s)), 1) << r.code;
    CPLM& plm = r.plm;
    auto setRows = [&](std::vector<int16_t> sensors, std::vector<int16_t> kinds) {
        for (int i = 0; i < 3; ++i)
        {
            plm::Put<int16_t>(plm.ChannelRecord(i), plm::chan::kSensorId, sensors[i]);
            plm::Put<int16_t>(plm.ChannelRecord(i), plm::chan::kKind, kinds[i]);
        }
    };
    setRows({12, 75, 45}, {1, 1, 3});
    EXPECT_EQ(plm.FindReferenceTemperatureRow(), 1);
    setRows({12, 13, 45}, {1, 1, 1});
    EXPECT_EQ(plm.FindReferenceTemperatureRow(), 2);
    plm::Put<int16_t>(plm.Header(), plm::hdr::kPhysicalCount, 2); // row 2 is now a calculated row
    EXPECT_EQ(plm.FindReferenceTemperatureRow(), -1);

    struct SpeedCase
    {
        int16_t selected;
        std::vector<int16_t> kinds;
        int16_t expected;
    };
    for (const SpeedCase& k : {SpeedCase{2, {1, 3, 3}, 2}, SpeedCase{0, {1, 3, 3}, 1}, SpeedCase{5, {1, 1, 3}, 2},
                               SpeedCase{-1, {1, 1, 1}, -1}})
    {
        setRows({1, 1, 1}, k.kinds);
        plm::Put<int16_t>(plm.Header(), plm::hdr::kReferenceRow, k.selected);
        EXPECT_EQ(plm.GetSpeedChannelIndex(), k.expected) << k.selected;
        EXPECT_EQ(plm.ReferenceRow(), k.selected);
    }

    EXPECT_EQ(plm.AllocDistanceTable(0), 1);
    EXPECT_TRUE(plm.DistanceTable().empty());
    EXPECT_EQ(plm.AllocDistanceTable(5), 1);
    EXPECT_EQ(plm.DistanceTable(), std::vector<float>(5, 0.0f));

    plm.ChannelHeader(0)->periodMs = 20;
    EXPECT_EQ(plm.GetLapSampleCount(0, 0), 61u);
    EXPECT_EQ(plm.GetLapDistanceSteps(0), 12u);
    for (const int16_t period : {0, -5})
    {
        plm.ChannelHeader(0)->periodMs = period;
        EXPECT_EQ(plm.GetLapSampleCount(0, 0), 0u) << period;
    }
    EXPECT_EQ(plm.GetLapSampleCount(9, 0), 0u);
    EXPECT_EQ(plm.GetLapDistanceSteps(4), 0u);
}
} // namespace
