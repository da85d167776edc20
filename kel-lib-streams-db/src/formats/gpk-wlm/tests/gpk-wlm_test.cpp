// The GPK and WLM readers and their small parsers, over files the project's writers make.
#include <gtest/gtest.h>

#include "kel-lib-streams-db/src/formats/gpk-wlm/ParserGPKWLM.h"
#include "kel-lib-streams-db/src/formats/gpk-wlm/tests/gpk-wlm-fixture.h"
#include "kel-lib-util-func/src/text/byte-order.h"

using namespace gpkwlmtest;

TEST(GpkReader, PointsStopAtTheEndAndRepeatsAreLeftOut)
{
    const SXyz o = Ecef(45.0, 9.0);
    auto point = [](int32_t t, double east) {
        GpkPointSpec p;
        p.timeMs = t;
        p.east = east;
        p.velocity[2] = 2.0;
        return p;
    };
    // The third repeats the second; the fourth returns to the first position.
    PlmBytes bytes = testsupport::WriteGpk(o.x, o.y, o.z, {point(0, 1), point(10, 2), point(20, 2), point(30, 1)},
                                           1000u); // announced far more than there are
    bytes.resize(bytes.size() + 100, 'P');         // and a short record at the end
    double lat = 0, lon = 0;
    std::vector<SGpkPoint> points;
    std::wstring error;
    ASSERT_TRUE(ReadGpkPoints(bytes, lat, lon, points, error));
    EXPECT_NEAR(lat, 45.0, 1e-6);
    EXPECT_NEAR(lon, 9.0, 1e-9);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].timeMs, 30);
    EXPECT_DOUBLE_EQ(points[0].speed, 2.0);
    EXPECT_GT(points[1].longitude, points[0].longitude);

    // A first point exactly at latitude 0, longitude 0 is left out.
    const SXyz zero = Ecef(0.0, 0.0);
    points.clear();
    ASSERT_TRUE(ReadGpkPoints(testsupport::WriteGpk(zero.x, zero.y, zero.z, {point(0, 0), point(5, 7)}), lat, lon,
                              points, error));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].timeMs, 5);

    EXPECT_EQ(CParserGPK(L"/w/", L"/s/x.gpk").GetFileType(), 11);
    EXPECT_EQ(CParserWLM(L"/w/", L"/s/x.wlm").GetFileType(), 10);

    // Wrong first chunks, or nothing: the error text.
    for (PlmBytes broken : {PlmBytes{}, PlmBytes(200, 'x'), PlmBytes(bytes.begin(), bytes.begin() + 40)})
    {
        error.clear();
        EXPECT_FALSE(ReadGpkPoints(broken, lat, lon, points, error));
        EXPECT_EQ(error, L"Error reading file");
    }
}

TEST(WlmReader, BlocksContinueInTimeAndEndAtTheFilesEnd)
{
    std::vector<WlmSampleSpec> first = WlmSamples(3), second = WlmSamples(2);
    first.back().loggerMs = 60000;
    second[0].loggerMs = 10;
    second[1].loggerMs = 20;
    PlmBytes bytes = testsupport::WriteWlmBlock(first);
    const PlmBytes block2 = testsupport::WriteWlmBlock(second, 9u); // announces more than it holds
    bytes.insert(bytes.end(), block2.begin(), block2.end());
    std::vector<SGpsRawSample> samples;
    ASSERT_TRUE(ReadWlmRawSamples(bytes, samples));
    ASSERT_EQ(samples.size(), 5u);
    EXPECT_EQ(samples[3].timeMs, 60010u);
    EXPECT_EQ(samples[4].timeMs, 60020u);

    // A short last record ends the run.
    PlmBytes cut = bytes;
    cut.resize(cut.size() - 10);
    ASSERT_TRUE(ReadWlmRawSamples(cut, samples));
    EXPECT_EQ(samples.size(), 4u);

    // After a whole block, anything but a HEAD chunk fails the file.
    PlmBytes trailer = testsupport::WriteWlmBlock(first);
    trailer.insert(trailer.end(), 48, 'z');
    EXPECT_FALSE(ReadWlmRawSamples(trailer, samples));
    EXPECT_FALSE(ReadWlmRawSamples(PlmBytes{}, samples));
    EXPECT_TRUE(samples.empty());
}

TEST(WlmReader, SolutionsAndPoints)
{
    std::vector<WlmSampleSpec> specs = WlmSamples(4);
    specs[2] = specs[1]; // a repeated position is one point
    PlmBytes bytes = testsupport::WriteWlmBlock(specs);
    std::vector<SWlmPoint> points;
    std::wstring error;
    ASSERT_TRUE(ReadWlmPoints(bytes, points, error));
    EXPECT_EQ(points.size(), 3u);
    EXPECT_NEAR(points[0].latitude, 45.0, 1e-3);

    // The ratio of the values at 58 and 56, 0 over a zero denominator.
    uint8_t record[64] = {};
    WriteLE<uint16_t>(record + 56, 4);
    WriteLE<uint16_t>(record + 58, 3);
    WriteLE<int32_t>(record + 20, 100);
    EXPECT_FLOAT_EQ(DecodeWlmSolution(record).ratio, 0.75f);
    EXPECT_DOUBLE_EQ(DecodeWlmSolution(record).x, 100 * static_cast<double>(0.01f));
    WriteLE<uint16_t>(record + 56, 0);
    EXPECT_EQ(DecodeWlmSolution(record).ratio, 0.0f);
}

TEST(GpkWlmParsers, MessagesSayWhyNothingWasTaken)
{
    SessionFolder f;
    struct Case
    {
        const char* name;
        PlmBytes bytes; // empty: no file
        std::wstring message;
    } gpk[] =
        {
            {"none.gpk", {}, L"Can't read GPK"},
            {"two.gpk", Gpk({0, 100}), L"No points in GPK"},
            {"negative.gpk", Gpk({-30, -20, -10}), L"No points in GPK"},
            {"two kept.gpk", Gpk({-10, 0, 100}), L"No points in GPK"},
            {"three.gpk", Gpk({0, 100, 200}), L""},
        },
      wlm[] = {
          {"none.wlm", {}, L"Can't read file WLM"},
          {"two.wlm", testsupport::WriteWlmBlock(WlmSamples(2)), L"No points in file WLM"},
          {"three.wlm", testsupport::WriteWlmBlock(WlmSamples(3)), L""},
      };
    auto path = [&](const Case& c) { return c.bytes.empty() ? f.dir.wstr() + L"none" : f.Put(c.name, c.bytes); };
    for (const Case& c : gpk)
    {
        CParserGPK reader(f.work, path(c));
        const SParseResult r = reader.ParsaFile();
        EXPECT_EQ(r.ok, c.message.empty()) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
    }
    for (const Case& c : wlm)
    {
        CParserWLM reader(f.work, path(c));
        const SParseResult r = reader.ParsaFile();
        EXPECT_EQ(r.ok, c.message.empty()) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
    }
}

TEST(WlmReader, TimeOfWeekJumpsAreRepairedWithTheLatestCorrection)
{
    struct Case
    {
        std::vector<uint32_t> logger, tow, repaired;
    } cases[] = {
        {{0, 100, 200, 300}, {1000, 1100, 5000, 5100}, {1000, 1100, 1200, 1300}},
        // A second jump replaces the correction, measured from the times as read: the corrections
        // are not summed.
        {{0, 100, 200, 300}, {1000, 5000, 5100, 9000}, {1000, 1100, 1200, 5200}},
        // A step back counts as a jump.
        {{0, 100, 200}, {1000, 900, 1000}, {1000, 1100, 1200}},
        {{0, 100, 200}, {1000, 1100, 1700}, {1000, 1100, 1700}}, // 600 is within 100 + 500
    };
    for (const Case& c : cases)
    {
        std::vector<SGpsRawSample> samples(c.logger.size());
        for (size_t i = 0; i < samples.size(); ++i)
        {
            samples[i].timeMs = c.logger[i];
            WriteLE<uint32_t>(reinterpret_cast<uint8_t*>(&samples[i]) + 4, c.tow[i]);
        }
        RepairWlmTimeOfWeek(samples);
        std::vector<uint32_t> got;
        for (const SGpsRawSample& s : samples)
            got.push_back(ReadLE<uint32_t>(reinterpret_cast<const uint8_t*>(&s) + 4));
        EXPECT_EQ(got, c.repaired) << c.tow[1];
    }
}
