/*
 * Checks GPS access over a session of two files joined by CSuperParser. The fixture puts synthetic
 * traces into two parsers and then builds the session; the tests read channels, raw samples and a
 * reference point back, by trace name or through the best trace of each file. Expected sizes and
 * start times are worked out from the span and offset of the sub-parser entries, so they follow
 * whatever axis Build lays out.
 */
#include "kel-lib-streams-db/src/formats/gps/GpsSession.h"

#include "kel-lib-streams-db/src/formats/Parser.h"
#include "kel-lib-streams-db/src/formats/SessionFormats.h"
#include "kel-lib-streams-db/src/formats/SuperParser.h"
#include "kel-lib-streams-db/src/formats/gps/tests/gps-fixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
// A parser that reads nothing: ParsaFile just reports success, and the traces come from AddTrace,
// which has to run before the session is built.
class GpsParser : public CParser
{
public:
    GpsParser() : CParser(L"", L"session.tlm") {}
    SParseResult ParsaFile() override { return {true, L""}; }
    int GetFileType() override { return kSessionKindTlm; }
    CNavSolSamples* AddTrace(const std::string& name, const std::vector<SGpsRawSample>& samples)
    {
        auto* trace = new CNavSolSamples;
        // Each sample's own time is passed as the stream's highest clock, so none counts as ahead
        // of the stream.
        for (const SGpsRawSample& s : samples)
            trace->AddRawSample(uint64_t{s.timeMs} * 1000, &s);
        GetGpsTraces()[name] = trace;
        return trace;
    }
};

class GpsSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two files of 20 s each at 10 Hz; the second also has a trace of another name.
        a_.AddTrace("GPS", gpsfix::Trace(1000, 100, 20.0, gpsfix::Straight(20)));
        b_.AddTrace("GPS", gpsfix::Trace(1000, 100, 20.0, gpsfix::Straight(20)));
        b_.AddTrace("GPS1", gpsfix::Trace(1000, 100, 5.0, gpsfix::Straight(5)));
        ASSERT_TRUE(super_.Build({{1.0, &a_}, {2.0, &b_}}));
    }
    // Declared before super_, so the parsers outlive the session that was built from their
    // addresses.
    GpsParser a_, b_;
    CSuperParser super_;
};
} // namespace

TEST_F(GpsSession, ChannelsOfEveryFileOnTheJoinedAxis)
{
    std::vector<SGpsChannelData<float>> floats;
    std::vector<SGpsChannelData<double>> doubles;
    std::vector<uint64_t> axis;
    ResampleGpsChannels(super_, "GPS", 100000, floats, doubles, axis);
    size_t expected = 0;
    // One grid point for each whole 100 ms of a file's span; the integer division drops a
    // remainder file by file, not once over the sum.
    for (const auto& [key, entry] : super_.GetSubParsers())
        expected += entry->span / 100000;
    EXPECT_EQ(axis.size(), expected);
    EXPECT_EQ(floats[kGpsSpeed].values.size(), expected);
    for (size_t k = 1; k < axis.size(); ++k)
        ASSERT_GT(axis[k], axis[k - 1]) << k;

    // Only the file that has it.
    std::vector<SGpsChannelData<float>> f1;
    std::vector<SGpsChannelData<double>> d1;
    std::vector<uint64_t> axis1;
    ResampleGpsChannels(super_, "GPS1", 100000, f1, d1, axis1);
    // The last entry is the file with key 2.0, the one that has GPS1. The axis must start at that
    // file's offset and not at the start of the session.
    const SSubParserEntry* second = super_.GetSubParsers().rbegin()->second;
    EXPECT_EQ(axis1.size(), second->span / 100000);
    EXPECT_EQ(axis1.front(), second->offset);
}

TEST_F(GpsSession, BestTracesResampledWithinTheGridBound)
{
    const std::vector<ILmGpsTrace*> best = super_.GetBestGpsTraces();
    ASSERT_EQ(best.size(), 2u);
    uint64_t total = 0;
    size_t i = 0;
    for (const auto& [key, entry] : super_.GetSubParsers())
    {
        ASSERT_NE(best[i], nullptr);
        uint64_t points = 0;
        // The bound is the largest possible value here, so counting cannot be refused. best[i] is
        // matched to the entries by order, one trace per file.
        ASSERT_TRUE(
            best[i++]->CountResampledPoints(100000, entry->offset, entry->offset + entry->span, ~uint64_t{0}, points));
        total += points;
    }
    ASSERT_GT(total, 0u);

    std::vector<SGpsChannelData<float>> floats;
    std::vector<SGpsChannelData<double>> doubles;
    std::vector<uint64_t> axis;
    // One point over the bound: refused before anything is made.
    EXPECT_FALSE(super_.ResampleBestGpsTraces(100000, total - 1, floats, doubles, axis));
    EXPECT_TRUE(floats.empty() && doubles.empty() && axis.empty());
    // The bound is inclusive: exactly total points are still allowed.
    ASSERT_TRUE(super_.ResampleBestGpsTraces(100000, total, floats, doubles, axis));
    EXPECT_EQ(axis.size(), total);

    // The best traces' samples with a fix, file after file.
    std::vector<SGpsRawSample> raw, each;
    super_.CollectRawGpsSamples(raw);
    for (ILmGpsTrace* trace : best)
        trace->CopyValidSamples(each);
    ASSERT_FALSE(raw.empty());
    ASSERT_EQ(raw.size(), each.size());
    const uint32_t last = raw.back().timeMs;
    const uint32_t eachLast = each.back().timeMs;
    EXPECT_EQ(last, eachLast);
}

TEST_F(GpsSession, SamplesAndReferenceOverFiles)
{
    std::vector<SGpsRawSample> valid;
    CopyValidGpsSamples(super_, "GPS", valid);
    // 20 s in steps of 100 ms gives 200 steps and 201 samples with both ends, for two files.
    EXPECT_EQ(valid.size(), 402u);
    // Starts with three elements to show that the call replaces old content instead of appending
    // to it.
    std::vector<SGpsDerivedSample> derived(3);
    GetGpsDerivedSamples(super_, "GPS", derived);
    EXPECT_EQ(derived.size(), 402u);

    SGpsPositionBlock ref;
    GetGpsReferencePoint(super_, "GPS", ref);
    // The track runs from 200 m west to 200 m east of the place, about 0.0026 degrees each way, so
    // the longitude tolerance also rejects a reference at either end.
    EXPECT_NEAR(ref.latitude, gpsfix::kLat0, 1e-4);
    EXPECT_NEAR(ref.longitude, gpsfix::kLon0, 1e-3);
    // An unknown name must clear the block, which still holds the values of the call before.
    GetGpsReferencePoint(super_, "none", ref);
    EXPECT_EQ(ref.x, 0.0);
    EXPECT_EQ(ref.latitude, 0.0);

    // Every trace of one parser, week as given.
    EXPECT_EQ(RebuildGpsTimeFromMasterclock(a_, 0, 2100, 1000), 0);
    auto* trace = dynamic_cast<CGPSSamples*>(a_.GetGpsTrace("GPS"));
    ASSERT_NE(trace, nullptr);
    int16_t week = 0;
    uint32_t itow = 0;
    trace->GetLastWeekAndItow(week, itow);
    EXPECT_EQ(week, 2100);
    EXPECT_EQ(itow, static_cast<CNavSolSamples*>(trace)->GetAcceptedSamples().back().timeMs + 1000);
}
