// Rows handed to a sink while the file object reads: the same samples as a read that keeps every
// row, and rows kept whenever a later step reads them again.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>

#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PLMGestMathChan.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

using namespace plmtest;

namespace
{
struct SinkReader : IPlmRowSink
{
    explicit SinkReader(const std::wstring& app = L"/nowhere/app", const std::wstring& work = L"/nowhere/work")
        : math(nullptr, app), plm(app, work, nullptr, &sensori, &math, -1)
    {
    }
    CDBSensori database;
    CSensori sensori{nullptr, &database};
    CPLMGestMathChan math;
    CPLM plm;
    int code = -1;
    std::vector<int> order;
    std::vector<std::vector<float>> taken;

    void TakeRow(int row, const float* samples, uint32_t count) override
    {
        order.push_back(row);
        if (taken.size() <= static_cast<size_t>(row))
            taken.resize(static_cast<size_t>(row) + 1);
        taken[static_cast<size_t>(row)].assign(samples, samples + count);
    }
    // Each piece handed: its row, first sample and count; the pieces are joined into the row.
    std::vector<std::tuple<int, uint32_t, uint32_t>> pieces;
    std::function<void(int row, uint32_t first)> onPiece;
    void TakePiece(int row, uint32_t first, uint32_t, const float* samples, uint32_t count) override
    {
        pieces.emplace_back(row, first, count);
        if (onPiece)
            onPiece(row, first);
        if (first == 0)
            TakeRow(row, samples, count);
        else
            taken[static_cast<size_t>(row)].insert(taken[static_cast<size_t>(row)].end(), samples, samples + count);
    }
    int Read(ISessionBytes& bytes, bool withSink)
    {
        plm.SetRowSink(withSink ? this : nullptr);
        return plm.ReadPlmBytes(bytes, L"/s/t.plm", 1, 1, 0, code);
    }
    int Read(const PlmBytes& bytes, bool withSink)
    {
        auto source = BorrowSessionBytes(bytes.data(), bytes.size());
        return Read(*source, withSink);
    }
    // Every row's samples as the read left them, or as the sink took them.
    std::vector<std::vector<float>> Rows() const
    {
        std::vector<std::vector<float>> rows;
        for (int row = 0; row < plm.RowCount(); ++row)
            rows.push_back(plm.RowsHandedAway() ? taken.at(static_cast<size_t>(row)) : Floats(plm, row));
        return rows;
    }
};

// Bytes that end early when read past `limit`, as a file cut while it is read.
class CCutBytes : public ISessionBytes
{
public:
    CCutBytes(const PlmBytes& bytes, uint64_t limit) : bytes_(bytes), limit_(limit) {}
    const uint8_t* Data() const override { return bytes_.data(); }
    uint64_t Size() const override { return bytes_.size(); }
    bool Reach(uint64_t end) override { return end <= limit_; }

private:
    const PlmBytes& bytes_;
    uint64_t limit_;
};

PlmRowSpec Row(const std::string& name, int16_t sensor, int16_t rateCode, uint32_t n)
{
    PlmRowSpec r;
    r.name = name;
    r.sensorId = sensor;
    r.rateCode = rateCode;
    for (uint32_t k = 0; k < n; ++k)
        r.raw.push_back(static_cast<uint16_t>((k * 37 + n) % 1024));
    return r;
}

// Rows of different rates and lengths, smoothed, inverted, scaled, and a speed row the distance
// table is built from.
PlmSessionSpec Plain(uint16_t version)
{
    PlmSessionSpec s;
    s.version = version;
    PlmRowSpec smoothed = Row("Smoothed", 0, 4, 200);
    smoothed.filterWord = 2;
    PlmRowSpec inverted = Row("Inverted", 0, 2, 40);
    inverted.invert = 1;
    inverted.scale = 2.5f;
    inverted.offset = -3.0f;
    s.rows = {Row("First", 0, 3, 80), smoothed, Row("Speed", 111, 2, 40), inverted, Row("Last", 0, 5, 400)};
    s.referenceRow = 2;
    s.laps = {PlmLapSpec{2000, 0, 1, 1}, PlmLapSpec{2000, 0, 2, 1}};
    if (version >= 600)
        s.runSheets = {1};
    return s;
}
} // namespace

TEST(PlmRowSink, HandedRowsHoldWhatAKeepingReadHolds)
{
    PlmSessionSpec math = Plain(600);
    const PlmRowSpec twice = testsupport::CalculatedRow(
        "Twice", 3, "First * 2"); // over the first row, which a hand-away would release first
    math.rows.push_back(twice);
    PlmSessionSpec thermocouple = Plain(700);
    thermocouple.rows[0].sensorId = 45; // reference temperature, converted again by the row after
    thermocouple.rows[1].sensorId = 3;
    const struct
    {
        const char* name;
        PlmSessionSpec shape;
        bool handedAway;
    } cases[] = {
        {"chunked", Plain(700), true},         {"flat", Plain(451), true},   {"math row", math, false},
        {"thermocouple", thermocouple, false}, {"slots", Plain(550), false},
    };
    for (const auto& c : cases)
    {
        const PlmBytes bytes = testsupport::WritePlm(c.shape);
        SinkReader keeping, handing;
        ASSERT_TRUE(keeping.Read(bytes, false)) << c.name << " code " << keeping.code;
        ASSERT_TRUE(handing.Read(bytes, true)) << c.name << " code " << handing.code;
        EXPECT_FALSE(keeping.plm.RowsHandedAway()) << c.name;
        EXPECT_EQ(handing.plm.RowsHandedAway(), c.handedAway) << c.name;
        EXPECT_EQ(handing.Rows(), keeping.Rows()) << c.name;
        EXPECT_EQ(handing.plm.DistanceTable(), keeping.plm.DistanceTable()) << c.name;
        if (!c.handedAway)
        {
            EXPECT_TRUE(handing.order.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(handing.order, (std::vector<int>{0, 1, 2, 3, 4})) << c.name;
        // Only the distance table's speed row stays.
        for (int row = 0; row < handing.plm.RowCount(); ++row)
            EXPECT_EQ(handing.plm.RowFloats(row) != nullptr, row == 2) << c.name << " row " << row;
        EXPECT_EQ(Floats(handing.plm, 2), Floats(keeping.plm, 2)) << c.name;
        // Bytes one off their alignment: every row is copied before it is loaded.
        PlmBytes shifted(bytes.size() + 1);
        std::copy(bytes.begin(), bytes.end(), shifted.begin() + 1);
        auto unaligned = BorrowSessionBytes(shifted.data() + 1, bytes.size());
        SinkReader copying;
        ASSERT_TRUE(copying.Read(*unaligned, true)) << c.name << " code " << copying.code;
        EXPECT_EQ(copying.Rows(), keeping.Rows()) << c.name;
    }
}

// Long rows have their statistics' sum taken on a second thread while they are handed over: the
// headers must be those of a keeping read, the means those of the sum in sample order.
TEST(PlmRowSinkThread, LongRowsHaveTheStatisticsOfAKeepingRead)
{
    constexpr uint32_t kLong = 70000; // beyond what is summed in place
    PlmSessionSpec s;
    s.version = 700;
    PlmRowSpec scaled = Row("Scaled", 0, 5, kLong);
    scaled.scale = 0.37f; // sums that round differently in another order
    scaled.offset = -11.3f;
    PlmRowSpec smoothed = Row("Smoothed", 10, 5, kLong); // a sensor's smoothing: measured after it
    smoothed.scale = 1.7f;
    PlmRowSpec inverted = Row("Inverted", 0, 5, kLong);
    inverted.invert = 1;
    inverted.filterWord = 1;
    inverted.scale = 0.1f;
    for (size_t k = 0; k < inverted.raw.size(); k += 5)
        inverted.raw[k] = 0; // zeros for the second mean
    s.rows = {scaled, Row("Short", 0, 2, kLong / 10), smoothed, inverted, Row("Speed", 111, 2, kLong / 10)};
    s.referenceRow = 4;
    s.laps = {PlmLapSpec{350000, 0, 1, 1}, PlmLapSpec{350000, 0, 2, 1}};
    s.runSheets = {1};
    const PlmBytes bytes = testsupport::WritePlm(s);
    // With the sums and hand-overs on their threads, and in place on one processor.
    for (const bool oneProcessor : {false, true})
    {
        SCOPED_TRACE(oneProcessor ? "one processor" : "every processor");
        std::optional<testsupport::NarrowedProcessors> narrowed;
        if (oneProcessor)
        {
            narrowed.emplace(1);
            ASSERT_TRUE(narrowed->ok());
        }
        SinkReader keeping, handing;
        keeping.plm.SetLoadFilters(1);
        handing.plm.SetLoadFilters(1);
        ASSERT_TRUE(keeping.Read(bytes, false)) << keeping.code;
        ASSERT_TRUE(handing.Read(bytes, true)) << handing.code;
        ASSERT_TRUE(handing.plm.RowsHandedAway());
        const std::vector<std::vector<float>> rows = handing.Rows();
        ASSERT_EQ(rows, keeping.Rows());
        for (int row = 0; row < handing.plm.RowCount(); ++row)
        {
            const SPlmChannelHeader& h = *handing.plm.ChannelHeader(row);
            const SPlmChannelHeader& k = *keeping.plm.ChannelHeader(row);
            for (const auto& [name, a, b] : {std::tuple{"minimum", h.minimum, k.minimum},
                                             {"maximum", h.maximum, k.maximum},
                                             {"mean", h.mean, k.mean},
                                             {"mean of non-zero", h.meanNonZero, k.meanNonZero}})
                EXPECT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b)) << name << " of row " << row;
            float sum = 0.0f;
            uint32_t nonZero = 0;
            for (const float x : rows[static_cast<size_t>(row)])
            {
                sum += x;
                nonZero += x != 0.0f;
            }
            EXPECT_EQ(h.mean, sum / static_cast<float>(rows[static_cast<size_t>(row)].size())) << row;
            EXPECT_EQ(h.meanNonZero, nonZero ? sum / static_cast<float>(nonZero) : 0.0f) << row;
        }
    }
}

TEST(PlmRowSink, AFileCutWhileRowsAreReadFailsTheRead)
{
    // The last row's samples, the file's last bytes, lie past the header blocks read first.
    PlmSessionSpec shape = Plain(700);
    shape.rows.back() = Row("Last", 0, 5, 40000);
    const PlmBytes bytes = testsupport::WritePlm(shape);
    SinkReader whole;
    ASSERT_TRUE(whole.Read(bytes, true));
    CCutBytes cut(bytes, bytes.size() - 2);
    SinkReader reader;
    EXPECT_EQ(reader.Read(cut, true), 0);
    EXPECT_EQ(reader.code, kPlmErrorOpening);
    EXPECT_EQ(reader.order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(PlmRowSink, SideFilesInTheApplicationFolderKeepEveryRow)
{
    // Their rows and the export read the session's rows by name after the load.
    const PlmBytes bytes = testsupport::WritePlm(Plain(700));
    for (const char* name : {"FIA.txt", "VOR-limiter.txt", "Exporter.txt"})
    {
        testsupport::TempDir app;
        app.Write(name, "");
        SinkReader reader(app.wstr());
        ASSERT_TRUE(reader.Read(bytes, true)) << name;
        EXPECT_FALSE(reader.plm.RowsHandedAway()) << name;
        EXPECT_NE(reader.plm.RowFloats(0), nullptr) << name;
    }
}

// A long row whose steps go sample by sample loads in pieces: with pieces a few samples long,
// every row crosses many of them and ends in a short one, and must still give the samples and the
// statistics of a read that keeps every row, bit for bit.
TEST(PlmRowSink, RowsLoadedInPiecesHoldWhatAKeepingReadHolds)
{
    PlmSessionSpec s = Plain(700);
    PlmRowSpec zeros = Row("Zeros", 0, 5, 333);
    zeros.invert = 1; // inverted zeros: the extremes take the sign of the first one
    zeros.scale = 0.37f;
    for (size_t k = 150; k < zeros.raw.size(); k += 7)
        zeros.raw[k] = 0;
    PlmRowSpec digits = Row("Digits", 0, 4, 101);
    digits.rawFlag = 1; // the set bits as digits
    // Low pass runs through the work files, their lag moving the samples between pieces.
    PlmRowSpec twice = zeros;
    twice.name = "Twice";
    twice.filterWord = 2;
    PlmRowSpec once = Row("Once", 0, 5, 517);
    once.filterWord = 1;
    once.scale = 3.1f;
    for (size_t k = 0; k < once.raw.size(); ++k)
        once.raw[k] = static_cast<uint16_t>(k % 61 < 30 ? 900 : 100); // a lag to find
    s.rows.push_back(zeros);
    s.rows.push_back(digits);
    s.rows.push_back(twice);
    s.rows.push_back(once);
    const PlmBytes bytes = testsupport::WritePlm(s);
    PlmBytes shifted(bytes.size() + 1);
    std::copy(bytes.begin(), bytes.end(), shifted.begin() + 1);
    SinkReader keeping;
    ASSERT_TRUE(keeping.Read(bytes, false)) << keeping.code;
    testsupport::TempDir work;
    for (const uint32_t piece : {8u, 13u, 64u})
        for (const bool aligned : {true, false})
        {
            SinkReader handing(L"/nowhere/app", work.wstr());
            handing.plm.SetRowPieceSamples(piece);
            auto source = aligned ? BorrowSessionBytes(bytes.data(), bytes.size())
                                  : BorrowSessionBytes(shifted.data() + 1, bytes.size());
            ASSERT_TRUE(handing.Read(*source, true)) << piece << " code " << handing.code;
            ASSERT_TRUE(handing.plm.RowsHandedAway());
            EXPECT_EQ(handing.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8})) << piece;
            testsupport::WaitForRemovalsUnder(work.path());
            EXPECT_TRUE(std::filesystem::is_empty(work.path())) << "work files left behind";
            EXPECT_EQ(handing.Rows(), keeping.Rows()) << piece;
            for (int row = 0; row < handing.plm.RowCount(); ++row)
            {
                const SPlmChannelHeader& h = *handing.plm.ChannelHeader(row);
                const SPlmChannelHeader& k = *keeping.plm.ChannelHeader(row);
                for (const auto& [a, b] : {std::pair{h.minimum, k.minimum},
                                           {h.maximum, k.maximum},
                                           {h.mean, k.mean},
                                           {h.meanNonZero, k.meanNonZero}})
                    EXPECT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b)) << piece << " row " << row;
            }
        }
    // Cut inside the last row, loading in pieces past the header blocks read first: its pieces
    // before the cut are handed, never its last one, the read fails and leaves no work file.
    PlmSessionSpec longer = s;
    longer.rows.push_back(Row("Long", 0, 5, 40000));
    const PlmBytes longBytes = testsupport::WritePlm(longer);
    testsupport::TempDir cutWork;
    SinkReader cutReader(L"/nowhere/app", cutWork.wstr());
    cutReader.plm.SetRowPieceSamples(8);
    CCutBytes cut(longBytes, longBytes.size() - 20);
    EXPECT_EQ(cutReader.Read(cut, true), 0);
    EXPECT_EQ(cutReader.code, kPlmErrorOpening);
    const int last = static_cast<int>(longer.rows.size()) - 1;
    uint32_t handedOfLast = 0;
    for (const auto& [row, first, count] : cutReader.pieces)
        if (row == last)
        {
            EXPECT_LT(first + count, 40000u);
            handedOfLast += count;
        }
    EXPECT_GT(handedOfLast, 0u);
    testsupport::WaitForRemovalsUnder(cutWork.path());
    EXPECT_TRUE(std::filesystem::is_empty(cutWork.path())) << "work files left behind";
}

// Plain rows and, last, a row whose low pass runs go through the work files.
PlmSessionSpec WithLowPassRow()
{
    PlmSessionSpec s = Plain(700);
    PlmRowSpec once = Row("Once", 0, 5, 517);
    once.filterWord = 1;
    once.scale = 3.1f;
    s.rows.push_back(once);
    return s;
}

TEST(PlmRowSink, WithoutItsWorkFilesALowPassRowLoadsWhole)
{
    const PlmBytes bytes = testsupport::WritePlm(WithLowPassRow());
    SinkReader keeping;
    ASSERT_TRUE(keeping.Read(bytes, false));
    testsupport::TempDir work;
    const std::filesystem::path inTheWay = work.path() / "LOWPASS2.PLW";
    std::filesystem::create_directory(inTheWay);
    work.Write("LOWPASS2.PLW/kept", "kept");
    SinkReader reader(L"/nowhere/app", work.wstr());
    reader.plm.SetRowPieceSamples(8);
    ASSERT_TRUE(reader.Read(bytes, true)) << reader.code;
    EXPECT_EQ(reader.Rows(), keeping.Rows());
    // The plain long row still comes in pieces, the low pass row whole.
    const auto piecesOf = [&](int row) {
        return std::count_if(reader.pieces.begin(), reader.pieces.end(),
                             [=](const auto& p) { return std::get<0>(p) == row; });
    };
    EXPECT_GT(piecesOf(4), 1);
    EXPECT_EQ(piecesOf(5), 0);
    testsupport::WaitForRemovalsUnder(work.path());
    std::vector<std::filesystem::path> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(work.path()))
        left.push_back(e.path());
    EXPECT_EQ(left, (std::vector<std::filesystem::path>{inTheWay, inTheWay / "kept"}));
}

TEST(PlmRowSink, AWorkFileCutWhileItIsReadBackFailsTheRead)
{
    const PlmBytes bytes = testsupport::WritePlm(WithLowPassRow());
    testsupport::TempDir work;
    SinkReader reader(L"/nowhere/app", work.wstr());
    reader.plm.SetRowPieceSamples(8);
    bool cut = false;
    reader.onPiece = [&](int row, uint32_t first) {
        if (row != 5 || first != 16)
            return;
        for (const auto& e : std::filesystem::directory_iterator(work.path()))
        {
            std::error_code error;
            std::filesystem::resize_file(e.path(), 0, error);
            cut = cut || !error;
        }
    };
    const int read = reader.Read(bytes, true);
    if (!cut)
        GTEST_SKIP() << "an open work file cannot be cut on this system";
    EXPECT_EQ(read, 0);
    EXPECT_EQ(reader.code, kPlmErrorOpening);
    EXPECT_NE(reader.plm.FailureCause().find(L"LOWPASS1.PLW"), std::wstring::npos) << reader.plm.FailureCause();
    testsupport::WaitForRemovalsUnder(work.path());
    EXPECT_TRUE(std::filesystem::is_empty(work.path())) << "work files left behind";
}
