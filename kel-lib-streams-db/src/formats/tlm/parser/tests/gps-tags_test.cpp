// GPS tags of TLM sessions: one trace per tag name, inverted "BPS" samples, versions and sizes
// that add nothing, and the master clock the accepted samples move.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "kel-lib-streams-db/src/formats/tlm/parser/tests/gps-tags-peek.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/tests/tlm-test-support.h"

using namespace testsupport;
using namespace tlmtest;

namespace
{
// Builds a valid-looking sample whose GPS time runs in step with its logger time: itowMs is
// 300000000 plus timeMs, so a later timeMs is later on both clocks unless a test changes one. The
// step divides timeMs to move the first coordinate by one unit per sample, e.g. Fix(1000, 50) adds
// 20 and Fix(1050, 50) adds 21. It must not be zero.
TlmGpsSample Fix(uint32_t timeMs, uint32_t step)
{
    TlmGpsSample g;
    g.timeMs = timeMs;
    g.itowMs = 300000000 + timeMs;
    g.week = 2300;
    g.fixKind = 3;
    g.ecef[0] = 442000000 + static_cast<int32_t>(timeMs / step);
    g.ecef[1] = 85000000;
    g.ecef[2] = 454000000;
    g.positionAccCm = 150;
    g.velocity[0] = 1000;
    g.speedAccCmS = 40;
    g.satellites = 9;
    return g;
}

// A trace that is missing, or is not of the float kind, comes back as an empty peek with
// floatTrace false, so the tests check floatTrace or the sample counts before they look at single
// samples.
SGpsTracePeek Trace(ParsedSession& s, const std::string& name) { return PeekGpsTrace(s.parser->GetGpsTrace(name)); }
} // namespace

// Two tag names interleaved in one session must not mix their samples, although both move the same
// master clock.
TEST(TlmGpsTags, TracesAtTenAndTwentyHertz)
{
    TlmSessionWriter w;
    for (uint32_t i = 0; i < 40; ++i)
    {
        const uint32_t t = 1000 + 50 * i;
        w.Gps("GPS1", Fix(t, 50));
        // Even steps only, so "GPS" gets every second time: 1000, 1100 and so on, 20 samples
        // against the 40 of "GPS1".
        if (i % 2 == 0)
            w.Gps("GPS", Fix(t, 100));
    }
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);

    const SGpsTracePeek ten = Trace(s, "GPS");
    const SGpsTracePeek twenty = Trace(s, "GPS1");
    ASSERT_TRUE(ten.floatTrace);
    ASSERT_TRUE(twenty.floatTrace);
    ASSERT_EQ(ten.accepted.size(), 20u);
    ASSERT_EQ(twenty.accepted.size(), 40u);
    EXPECT_EQ(ten.name, L"GPS");
    EXPECT_EQ(twenty.name, L"GPS1");
    // The last even i is 38, giving 2900 ms, while "GPS1" runs on to i = 39 and 2950 ms.
    EXPECT_EQ(ten.accepted.back().timeMs, 1000u + 50 * 38);
    EXPECT_EQ(twenty.accepted.back().timeMs, 1000u + 50 * 39);
    // The clock counts microseconds while samples carry milliseconds: 2950 ms becomes 2950000. It
    // follows the latest sample of either trace.
    EXPECT_EQ(s.parser->GetMasterClock(), uint64_t{1000 + 50 * 39} * 1000);
    std::set<std::string> names;
    s.parser->GetGpsTraceNames(names);
    EXPECT_EQ(names, (std::set<std::string>{"GPS", "GPS1"}));
}

TEST(TlmGpsTags, EveryTagNameIsItsOwnTrace)
{
    const char* names[] = {"GPS", "GPS1", "GPS2", "GPS3", "GPS4", "GPS5", "GPS6", "GPS7", "GPS8", "BPS", "BPS1"};
    TlmSessionWriter w;
    uint32_t t = 100; // within a second of the clock, which the first samples start
    // t grows before each use, so the first name gets 200 ms and the eleventh 1200 ms. No name
    // shares a time with another, and each stays 100 ms from its neighbour.
    for (const char* name : names)
        w.Gps(name, Fix(t += 100, 100));
    w.Gps("GPS9", Fix(t += 100, 100)); // not a GPS tag
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    for (const char* name : names)
    {
        const SGpsTracePeek trace = Trace(s, name);
        EXPECT_TRUE(trace.floatTrace) << name;
        EXPECT_EQ(trace.accepted.size(), 1u) << name;
    }
    EXPECT_EQ(s.parser->GetGpsTrace("GPS9"), nullptr);
}

// The received list holds samples as decoded, before acceptance is decided, so it shows the
// inversion even for the "GPS" sample, whose acceptance is left unchecked here.
TEST(TlmGpsTags, BpsSamplesAreInverted)
{
    const TlmGpsSample sample = Fix(500, 100);
    const TlmBytes plain = sample.Bytes();
    TlmBytes inverted = plain;
    for (uint8_t& b : inverted)
        b = static_cast<uint8_t>(~b);

    TlmSessionWriter w;
    w.Tag("BPS", inverted, 1);
    w.Tag("GPS", inverted, 1); // the same bytes in a GPS tag: a nonsense sample
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    const SGpsTracePeek bps = Trace(s, "BPS");
    const SGpsTracePeek gps = Trace(s, "GPS");
    ASSERT_EQ(bps.received.size(), 1u);
    ASSERT_EQ(gps.received.size(), 1u);
    // 56 bytes is the whole sample. The "BPS" bytes must come back as the plain ones, and the
    // "GPS" bytes must stay exactly as written.
    EXPECT_EQ(std::memcmp(&bps.received[0], plain.data(), 56), 0);
    EXPECT_EQ(std::memcmp(&gps.received[0], inverted.data(), 56), 0);
    EXPECT_EQ(bps.accepted.size(), 1u);
    EXPECT_EQ(bps.name, L"BPS");
}

// A wrong size or an unsupported version must leave no mark at all: clock at 0, no trace after the
// walk and no timeline text. The right size is 56 bytes, so the first two cases miss it by one
// byte on either side.
TEST(TlmGpsTags, TagsThatAddNoSample)
{
    struct Case
    {
        const char* what;
        TlmBytes payload;
        uint8_t version;
    };
    const TlmBytes good = Fix(5000, 100).Bytes();
    const Case cases[] = {
        {"55 bytes", TlmBytes(good.begin(), good.end() - 1), 1},
        {"57 bytes",
         [&] {
             TlmBytes b = good;
             b.push_back(0);
             return b;
         }(),
         1},
        {"empty", TlmBytes(), 1},
        {"version 2", good, 2},
        {"version 100 (double trace)", good, 100},
    };
    for (const Case& c : cases)
    {
        ScopedOptions options;
        // Without this option an empty timeline would prove nothing, because the lines are wanted
        // only when it is set.
        options->statsWhenSamples = true;
        TlmSessionWriter w;
        w.Text("RCR", "x");
        w.Tag("GPS", c.payload, c.version);
        ParsedSession s;
        ASSERT_TRUE(s.Parse(w.Bytes()).ok) << c.what;
        EXPECT_EQ(s.parser->GetMasterClock(), 0u) << c.what;
        EXPECT_EQ(s.parser->GetGpsTrace("GPS"), nullptr) << c.what << ": an empty trace is removed";
        EXPECT_EQ(s.parser->GetTimeline().log.str(), "") << c.what;
    }
}

// A name first met with version 100 keeps its double trace: later version-1 samples are refused,
// leave the clock, and still write their timeline line.
TEST(TlmGpsTags, DoubleTraceRefusesLaterSamples)
{
    ScopedOptions options;
    options->statsWhenSamples = true;
    TlmSessionWriter w;
    // Order matters: the version 100 tag has to come first, since the first tag of a name fixes
    // the kind of its trace.
    w.Gps("GPS", Fix(5000, 100), 100);
    w.Gps("GPS", Fix(6000, 100), 1);
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    EXPECT_EQ(s.parser->GetGpsTrace("GPS"), nullptr) << "left empty, so removed after the walk";
    EXPECT_EQ(s.parser->GetMasterClock(), 0u);
    EXPECT_EQ(s.parser->GetTimeline().log.str(), "6000, 6000, 6000 GPSv1\n");
}

TEST(TlmGpsTags, RefusedSampleLeavesTheClockButIsInTheTimeline)
{
    ScopedOptions options;
    options->statsWhenSamples = true;
    TlmSessionWriter w;
    w.Gps("GPS", Fix(500, 100));
    w.Gps("GPS", Fix(500, 100)); // the same record again
    TlmGpsSample early = Fix(400, 100);
    // GPS time becomes 300005400, after the 300000500 of the first sample, so the refusal can only
    // come from timeMs going back from 500 to 400.
    early.itowMs += 5000; // GPS time later, master clock earlier: refused
    w.Gps("GPS", early);
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    const SGpsTracePeek trace = Trace(s, "GPS");
    EXPECT_EQ(trace.accepted.size(), 1u);
    // Refused samples remain in the received list, which is why it holds 3 while only 1 was
    // accepted.
    EXPECT_EQ(trace.received.size(), 3u);
    EXPECT_EQ(s.parser->GetMasterClock(), 500000u);
    // Each line starts with the sample time, and the differences after it are 500 - 0, 500 - 500
    // and 400 - 500. They are signed, so a step back shows as -100.
    EXPECT_EQ(s.parser->GetTimeline().log.str(), "500, 500, 500 GPSv1\n500, 0, 0 GPSv1\n400, -100, -100 GPSv1\n");
}

TEST(TlmGpsTags, GpsSamplesMoveTheClockThatLapsAreJudgedBy)
{
    // A lap 61 s after the last GPS sample is far; without the GPS samples it would not be.
    TlmSessionWriter w;
    for (uint32_t t = 1000; t <= 3000; t += 100)
        w.Gps("GPS", Fix(t, 100));
    TlmLapRecord lap;
    lap.lap = 1;
    lap.lapTimeMs = 500;
    // 64000 ms, which is 61 s past the 3000 ms where the GPS samples leave the clock.
    lap.clockMs = 3000 + 61000;
    w.LapV3(lap);
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    // The far lap is noted as a bad clock and does not pull the master clock forward to 64000 ms.
    EXPECT_EQ(s.parser->GetMasterClock(), 3000000u);
    EXPECT_EQ(s.parser->badMasterClocks.size(), 1u);
}
