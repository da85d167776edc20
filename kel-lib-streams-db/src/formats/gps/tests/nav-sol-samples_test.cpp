/*
 * Pins the rules by which a trace accepts, re-times or refuses navigation samples, and what it
 * answers afterwards. Each test feeds AddRawSample with a sample and the highest master clock the
 * stream has reached, in microseconds, while the samples hold milliseconds. The trace keeps a
 * reference for the next check, the accepted samples, the received samples and statistics, and
 * these can move apart: a refused sample may still move the reference. Later tests shift or
 * rebuild times and check which of these follow. The double variant is tested at the end.
 */
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"

#include "kel-lib-funzioni/src/gps-time.h"
#include "kel-lib-streams-db/src/formats/gps/tests/gps-fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using gpsfix::Blank;

namespace
{
// One call of AddRawSample: the sample and the highest master clock of the stream at that moment,
// in microseconds.
struct Offer
{
    SGpsRawSample sample;
    uint64_t highestUs;
};

// Another navigation solution than Blank's at the same times.
SGpsRawSample Other(uint32_t mclk, uint32_t itow)
{
    SGpsRawSample s = Blank(mclk, itow);
    // A different position keeps the sample from being refused as a repeated solution, which
    // records no event, so that the clock check itself is reached.
    s.ecefX = 777;
    return s;
}

// Covers the three event lists only; samples without fix, bad lengths and resets are counted
// elsewhere.
size_t EventCount(const SStatGPS& s)
{
    return s.clockDefinitelyWrong.size() + s.clockFixed.size() + s.duplicateClocks.size();
}
} // namespace

TEST(NavSolSamples, RepeatsAreRefused)
{
    CNavSolSamples trace;
    // An all-zero sample is refused even as the first one, but it still counts as received.
    SGpsRawSample zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_FALSE(trace.AddRawSample(0, &zero));
    EXPECT_TRUE(trace.GetAcceptedSamples().empty());

    const SGpsRawSample a = Blank(1000, 5000);
    EXPECT_TRUE(trace.AddRawSample(1000000, &a));
    // The same solution under another master clock: refused, nothing recorded.
    SGpsRawSample sameSolution = a;
    sameSolution.timeMs = 1100;
    EXPECT_FALSE(trace.AddRawSample(1100000, &sameSolution));
    EXPECT_EQ(EventCount(trace.GetStatistics()), 0u);
    // The same master clock with another solution: replaces the reference, listed as duplicate.
    SGpsRawSample sameClock = Blank(1000, 5100);
    // The return value is false and the accepted list stays at one, yet the reference now holds
    // ITOW 5100.
    EXPECT_FALSE(trace.AddRawSample(1100000, &sameClock));
    ASSERT_EQ(trace.GetStatistics().duplicateClocks.size(), 1u);
    EXPECT_EQ(GpsItow(trace.GetLastAccepted()), 5100u);
    EXPECT_EQ(trace.GetAcceptedSamples().size(), 1u);
    // All four offers are kept as received, whether they were accepted or not.
    EXPECT_EQ(trace.GetReceivedSamples().size(), 4u);
    EXPECT_EQ(trace.GetStatistics().goodSamples, 1u);
}

TEST(NavSolSamples, ClockChecks)
{
    // The result and the acceptance are separate: a sample whose clock is corrected is accepted
    // although AddRawSample returns false. acceptedMclk is compared only where accepted is true.
    struct Case
    {
        const char* what;
        Offer offer;
        bool result;
        bool accepted;
        uint32_t acceptedMclk;
        size_t definitely, fixed;
    };
    // The reference: mclk 10000 at ITOW 50000 of week 2000.
    const std::vector<Case> cases = {
        {"in order", {Blank(10100, 50100), 0}, true, true, 10100, 0, 0},
        {"master clock back", {Blank(9900, 50100), 0}, false, false, 0, 1, 0},
        {"GPS time does not advance", {Other(10100, 50000), 0}, false, false, 0, 1, 0},
        {"5 s ahead, consistent with GPS time", {Blank(15200, 50200), 10200000}, false, true, 10200, 0, 1},
        {"next GPS week", {Blank(15200, 100, 3, 2001), 10200000}, false, true, 10200, 0, 1},
        {"ahead without fix", {Blank(15200, 50200, 0), 10200000}, false, false, 0, 0, 0},
        {"ahead beyond what GPS time allows", {Blank(25000, 65000), 10200000}, false, false, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        CNavSolSamples trace;
        SGpsRawSample first = Blank(10000, 50000);
        // This case is picked by its text, so the two strings must stay equal. The reference moves
        // to 100 ms before the end of week 2000; ITOW 100 of week 2001 is then 200 ms later and
        // again predicts 10200.
        if (std::string(c.what) == "next GPS week")
            SetGpsItow(first, static_cast<uint32_t>(kGpsWeekMs) - 100);
        ASSERT_TRUE(trace.AddRawSample(10000000, &first)) << c.what;
        // A highestUs of 0 stands for the sample's own time, meaning that it is not ahead of the
        // stream.
        const bool r = trace.AddRawSample(c.offer.highestUs != 0 ? c.offer.highestUs : c.offer.sample.timeMs * 1000ull,
                                          &c.offer.sample);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(trace.GetAcceptedSamples().size(), c.accepted ? 2u : 1u) << c.what;
        if (c.accepted)
        {
            EXPECT_EQ(trace.GetAcceptedSamples().back().timeMs, c.acceptedMclk) << c.what;
        }
        EXPECT_EQ(trace.GetStatistics().clockDefinitelyWrong.size(), c.definitely) << c.what;
        EXPECT_EQ(trace.GetStatistics().clockFixed.size(), c.fixed) << c.what;
        EXPECT_EQ(trace.GetReceivedSamples().size(), 2u) << c.what;
    }
}

TEST(NavSolSamples, EventsAndCounts)
{
    unsigned char file[4096] = {};
    // The trace is given the start of the buffer, which lets an event record where its sample
    // lies. The records begin at byte 8, so the second one is at 8 + sizeof(SGpsRawSample), the
    // value checked below.
    CNavSolSamples trace(file);
    auto* records = reinterpret_cast<SGpsRawSample*>(file + 8);
    records[0] = Blank(10000, 50000);
    records[1] = Blank(15200, 50200);
    records[2] = Blank(16000, 50300, 0);
    records[3] = Blank(30000, 60000, 7);
    EXPECT_TRUE(trace.AddRawSample(10000000, &records[0]));
    // Ahead of the stream at 10200 but consistent with GPS time: stored at 10200 and listed as
    // fixed, hence false.
    EXPECT_FALSE(trace.AddRawSample(10200000, &records[1]));
    // Without fix and in time: accepted and counted by fix kind.
    EXPECT_TRUE(trace.AddRawSample(16000000, &records[2]));
    // Without fix and ahead: refused, counted.
    EXPECT_FALSE(trace.AddRawSample(16000000, &records[3]));
    const SStatGPS& s = trace.GetStatistics();
    ASSERT_EQ(s.clockFixed.size(), 1u);
    const SGpsClockEvent& e = *s.clockFixed[0];
    EXPECT_EQ(e.masterClock, 15200u);
    // The highest clock was passed as 10200000 microseconds and is recorded in milliseconds.
    EXPECT_EQ(e.highestMasterClock, 10200u);
    EXPECT_EQ(e.lastGoodMasterClock, 10000u);
    EXPECT_EQ(e.value, 8u + sizeof(SGpsRawSample));
    // The first record and the corrected one. The two without fix are counted under kinds 0 and 7
    // instead, the refused one included.
    EXPECT_EQ(s.goodSamples, 2u);
    EXPECT_EQ(s.errorsByFix.at(0), 1u);
    EXPECT_EQ(s.errorsByFix.at(7), 1u);
    EXPECT_TRUE(trace.HasSamples());
    // Three samples were accepted, while the sync record count covers all four received.
    EXPECT_EQ(trace.GetSampleCount(), 3u);
    EXPECT_EQ(trace.GetSyncRecordCount(), 4u);
}

TEST(NavSolSamples, ReferenceFollowsGpsTimeOverRefusedSamples)
{
    CNavSolSamples trace;
    const SGpsRawSample a = Blank(10000, 50000);
    ASSERT_TRUE(trace.AddRawSample(10000000, &a));
    // 15 s ahead by GPS time while the stream allows 1 s: refused, the reference moves on.
    const SGpsRawSample b = Blank(40000, 65000);
    EXPECT_FALSE(trace.AddRawSample(10000000, &b));
    // 10000 plus the ITOW advance of 15000, not the 40000 the sample carried.
    EXPECT_EQ(trace.GetLastAccepted().timeMs, 25000u);
    EXPECT_EQ(GpsItow(trace.GetLastAccepted()), 65000u);
    EXPECT_EQ(trace.GetAcceptedSamples().size(), 1u);
    // The next sample compares against the moved reference.
    const SGpsRawSample c = Blank(25100, 65100);
    EXPECT_TRUE(trace.AddRawSample(25100000, &c));
}

TEST(NavSolSamples, EmptyTraceAnswers)
{
    CNavSolSamples trace;
    // With no samples the first time is the largest value and the last time is 0, so neither can
    // pass for a real range.
    EXPECT_EQ(trace.GetFirstSampleTime(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(trace.GetLastSampleTime(), 0u);
    // Starting from 5 shows that both outputs are overwritten with 0. GetCalendarTime behaves
    // differently: it returns false and leaves the record as it was.
    int16_t week = 5;
    uint32_t itow = 5;
    trace.GetLastWeekAndItow(week, itow);
    EXPECT_EQ(week, 0);
    EXPECT_EQ(itow, 0u);
    EXPECT_EQ(trace.GetQualityScore(), 0.0);
    std::tm record{};
    record.tm_year = 99;
    EXPECT_FALSE(trace.GetCalendarTime(record));
    EXPECT_EQ(record.tm_year, 99);
    EXPECT_EQ(trace.GetGpsTimeOffset(), 0);
    EXPECT_FALSE(trace.HasSamples());
    EXPECT_EQ(trace.RebuildGpsTimeFromMasterclock(1, 2, 3), 0);
}

TEST(NavSolSamples, QualityScoreAndValidSamples)
{
    CNavSolSamples trace;
    SGpsRawSample a = Blank(1000, 5000);
    a.positionAccCm = 100;
    SGpsRawSample b = Blank(1100, 5100, 0);
    b.positionAccCm = 9999;
    SGpsRawSample c = Blank(1200, 5200, 4);
    c.positionAccCm = 300;
    for (const SGpsRawSample* s : {&a, &b, &c})
        ASSERT_TRUE(trace.AddRawSample(uint64_t{s->timeMs} * 1000, s));
    // The mean position accuracy of the samples with a fix, (100 + 300) / 2. The 9999 of the
    // sample without fix stays out, and fix kind 4 counts as a fix.
    EXPECT_DOUBLE_EQ(trace.GetQualityScore(), 200.0);
    std::vector<SGpsRawSample> valid;
    trace.CopyValidSamples(valid);
    ASSERT_EQ(valid.size(), 2u);
    EXPECT_EQ(valid[1].timeMs, 1200u);

    // Samples only without a fix score 0.
    CNavSolSamples noFix;
    ASSERT_TRUE(noFix.AddRawSample(1100000, &b));
    EXPECT_EQ(noFix.GetQualityScore(), 0.0);

    CNavSolSamplesDouble d;
    // The double trace answers 10 even when it is empty, where the other type gives 0.
    EXPECT_EQ(d.GetQualityScore(), 10.0);
}

TEST(NavSolSamples, GpsTimeReads)
{
    CNavSolSamples trace;
    // Week 2000 starts on 2018-05-06; ITOW of 1 day 2 h 3 min 4.5 s.
    SGpsRawSample noFix = Blank(500, 1000, 0);
    // 26 h 3 min 4 s is 93784000 ms. The start of the week plus one day gives 7 May, 02:03:04,
    // with no leap second correction. The half second in fracTowNs must not round the seconds up
    // to 5.
    SGpsRawSample a = Blank(1000, ((24 + 2) * 60 + 3) * 60000 + 4000);
    a.fracTowNs = 500000000;
    SGpsRawSample b = Blank(1100, GpsItow(a) + 100);
    for (const SGpsRawSample* s : {&noFix, &a, &b})
        ASSERT_TRUE(trace.AddRawSample(uint64_t{s->timeMs} * 1000, s));
    std::tm t{};
    ASSERT_TRUE(trace.GetCalendarTime(t));
    EXPECT_EQ(t.tm_year, 118);
    EXPECT_EQ(t.tm_mon, 4);
    EXPECT_EQ(t.tm_mday, 7);
    EXPECT_EQ(t.tm_hour, 2);
    EXPECT_EQ(t.tm_min, 3);
    EXPECT_EQ(t.tm_sec, 4);
    EXPECT_EQ(t.tm_isdst, 0);
    // GPS time minus master clock at the first sample with a fix, in microseconds: its clock of
    // 1000 ms is the 1000000 subtracted. The fraction of the ITOW is not part of it.
    EXPECT_EQ(trace.GetGpsTimeOffset(), static_cast<int64_t>(GpsWeekTimeToUs(2000, GpsItow(a))) - 1000000);
    EXPECT_EQ(trace.GetFirstSampleTime(), 500000u);
    EXPECT_EQ(trace.GetLastSampleTime(), 1100000u);
    int16_t week = 0;
    uint32_t itow = 0;
    trace.GetLastWeekAndItow(week, itow);
    EXPECT_EQ(week, 2000);
    EXPECT_EQ(itow, GpsItow(b));
}

TEST(NavSolSamples, SyncPointsAndNoFixHistograms)
{
    CNavSolSamples trace;
    const std::vector<SGpsRawSample> samples = {Blank(0, 0, 0),    Blank(1000, 5000),    Blank(1100, 5100, 0),
                                                Blank(1210, 5200), Blank(1300, 5250, 0), Blank(1500, 5350, 0)};
    for (const SGpsRawSample& s : samples)
        trace.AddRawSample(uint64_t{s.timeMs} * 1000, &s);
    std::vector<SGpsSyncPoint> sync;
    trace.GetSyncPoints(sync);
    // Only the two samples with a fix make sync points. From the first to the second the master
    // clock advances 210 ms and ITOW 200 ms, a drift of 10.
    ASSERT_EQ(sync.size(), 2u);
    EXPECT_EQ(sync[0].timeUs, 1000000u);
    EXPECT_EQ(sync[0].driftMs, 0);
    EXPECT_EQ(sync[1].driftMs, 10);

    // The samples without fix: (0, 0) does not start the walk; 1100/5100 does.
    GpsStepHistogram itowSteps, mclkSteps;
    // An old entry has to be gone afterwards: the histograms are filled anew, not added to.
    itowSteps["stale"] = 1;
    trace.BuildNoFixIntervalHistograms(itowSteps, mclkSteps);
    // The walk goes 1100/5100, 1300/5250, 1500/5350, passing over the sample with a fix at 1210.
    // The master clock steps are 200 twice, the ITOW steps 150 and 100.
    EXPECT_EQ(mclkSteps, (GpsStepHistogram{{"200", 2}}));
    EXPECT_EQ(itowSteps, (GpsStepHistogram{{"100", 1}, {"150", 1}}));
}

TEST(NavSolSamples, ShiftAndRebuildTimes)
{
    CNavSolSamples trace;
    const SGpsRawSample a = Blank(1000, 5000);
    const SGpsRawSample b = Blank(2000, 6000);
    trace.AddRawSample(1000000, &a);
    trace.AddRawSample(2000000, &b);
    // The arguments are the old and the new start, so every time moves by -500 ms. Accepted
    // samples, received samples and the reference must all follow, or the next sample would be
    // checked against an old clock.
    trace.ShiftTimes(1000000, 500000);
    EXPECT_EQ(trace.GetFirstSampleTime(), 500000u);
    EXPECT_EQ(trace.GetReceivedSamples()[1].timeMs, 1500u);
    EXPECT_EQ(trace.GetLastAccepted().timeMs, 1500u);

    // ITOW = mclk - ref + refItow: exactly one week stays, one more ms wraps into the next week.
    const uint32_t week = static_cast<uint32_t>(kGpsWeekMs);
    // After the shift the clocks are 500 and 1500. The first gets exactly one week and keeps week
    // 1999; the second gets one week + 1000 ms, which becomes ITOW 1000 of week 2000. The result
    // equals the clock of the last sample, in ms.
    EXPECT_EQ(trace.RebuildGpsTimeFromMasterclock(500, 1999, week), 1500);
    EXPECT_EQ(GpsItow(trace.GetAcceptedSamples()[0]), week);
    EXPECT_EQ(GpsWeek(trace.GetAcceptedSamples()[0]), 1999);
    EXPECT_EQ(GpsItow(trace.GetAcceptedSamples()[1]), 1000u);
    EXPECT_EQ(GpsWeek(trace.GetAcceptedSamples()[1]), 2000);
    // Computed again from the master clock: 500 - 500 + week + 1 is one past the limit, so now the
    // first sample wraps as well.
    trace.RebaseWeekAndItow(500, 1999, week + 1);
    EXPECT_EQ(GpsItow(trace.GetAcceptedSamples()[0]), 1u);
    EXPECT_EQ(GpsWeek(trace.GetAcceptedSamples()[0]), 2000);
}

// The received samples stay as they were offered, byte for byte, whatever becomes of the
// accepted ones: re-timed, moved with the session, given GPS time anew, followed by more.
TEST(NavSolSamples, ReceivedSamplesStayAsOffered)
{
    CNavSolSamples trace;
    const Offer offers[] = {
        {Blank(1000, 5000), 1000000}, // accepted as it is
        {Blank(9000, 5100), 1100000}, // ahead of the stream: accepted at 1100 from GPS time
        {Blank(1000, 5200), 1200000}, // before the last accepted: refused
        {Blank(1200, 5300), 1200000}, // accepted as it is
    };
    std::vector<SGpsRawSample> offered;
    for (const Offer& o : offers)
    {
        trace.AddRawSample(o.highestUs, &o.sample);
        offered.push_back(o.sample);
    }
    // Compares whole records as bytes, so a changed field of any kind shows. It refers to offered
    // itself, which the test updates whenever the received samples are meant to change.
    const auto expectOffered = [&](const char* when) {
        const std::vector<SGpsRawSample> received = trace.GetReceivedSamples();
        ASSERT_EQ(received.size(), offered.size()) << when;
        for (size_t i = 0; i < offered.size(); ++i)
            EXPECT_EQ(std::memcmp(&received[i], &offered[i], sizeof(SGpsRawSample)), 0) << when << ", sample " << i;
    };
    ASSERT_EQ(trace.GetAcceptedSamples().size(), 3u);
    EXPECT_EQ(trace.GetAcceptedSamples()[1].timeMs, 1100u);
    expectOffered("after adding");

    // The shift is the one step that changes received samples, and only in their time. The second
    // one goes from 9000 to 8500, while its accepted copy goes from 1100 to 600.
    trace.ShiftTimes(1000000, 500000);
    for (SGpsRawSample& s : offered)
        s.timeMs -= 500;
    EXPECT_EQ(trace.GetAcceptedSamples()[1].timeMs, 600u);
    expectOffered("after the shift");

    // The accepted clocks are now 500, 600 and 700, so the third gets ITOW 700 - 500 + 0 = 200.
    // The received samples keep the GPS time they came with.
    trace.RebuildGpsTimeFromMasterclock(500, 2000, 0);
    EXPECT_EQ(GpsItow(trace.GetAcceptedSamples()[2]), 200u);
    expectOffered("after the rebuild");

    const SGpsRawSample later = Blank(800, 5400);
    EXPECT_TRUE(trace.AddRawSample(800000, &later));
    offered.push_back(later);
    expectOffered("after a later sample");
    EXPECT_EQ(trace.GetSyncRecordCount(), offered.size());
}

TEST(NavSolSamples, SettersOfTheTrace)
{
    CNavSolSamples trace;
    trace.SetSampleRate(5.0f);
    EXPECT_EQ(trace.GetSampleRate(), 5.0f);
    // The acceleration period is 100 ms although the sample rate was just set to 5.
    EXPECT_EQ(trace.GetAccelerationPeriodMs(), 100u);
    trace.SetIntValue(42);
    EXPECT_EQ(trace.GetId(), 42);
    trace.SetName(L"GPS1");
    // Setting a trace's own name again must not lose it, even if the argument refers to the stored
    // text.
    trace.SetName(trace.GetName());
    EXPECT_EQ(trace.GetName(), L"GPS1");
    trace.SetName(L"");
    EXPECT_TRUE(trace.GetName().empty());
}

TEST(NavSolSamplesDouble, AcceptanceAndConversions)
{
    CNavSolSamplesDouble trace;
    EXPECT_EQ(trace.GetFirstSampleTime(), std::numeric_limits<uint64_t>::max());
    SGpsRawSampleDouble a;
    std::memset(&a, 0, sizeof a);
    a.timeMs = 1000.7f;
    SetGpsItow(a, 5000);
    SetGpsWeek(a, 2000);
    a.fixKind = 3;
    a.ecefX = 123456.9;
    a.ecefVz = -55.5;
    a.positionAccCm = 77;
    a.satellites = 8;
    EXPECT_TRUE(trace.AddRawSample(1000000, &a));
    EXPECT_FALSE(trace.AddRawSample(1000000, &a));
    SGpsRawSampleDouble b = a;
    b.timeMs = 1100.0f;
    SetGpsItow(b, 5100);
    // A sample without a valid fix kind is still accepted when its times are in order; it only
    // goes to errorsByFix and is left out by CopyValidSamples.
    b.fixKind = 250; // outside 3..249: counted without fix
    EXPECT_TRUE(trace.AddRawSample(1100000, &b));
    EXPECT_EQ(trace.GetStatistics().goodSamples, 1u);
    EXPECT_EQ(trace.GetStatistics().errorsByFix.at(250), 1u);
    // The clock of 1000.7 ms is cut to whole milliseconds before it becomes microseconds.
    EXPECT_EQ(trace.GetFirstSampleTime(), 1000000u);
    std::vector<SGpsRawSample> valid;
    trace.CopyValidSamples(valid);
    ASSERT_EQ(valid.size(), 1u);
    // Conversion to the integer record cuts toward zero instead of rounding: 1000.7 gives 1000,
    // 123456.9 gives 123456 and -55.5 gives -55.
    EXPECT_EQ(valid[0].timeMs, 1000u);
    EXPECT_EQ(valid[0].ecefX, 123456);
    EXPECT_EQ(valid[0].ecefVz, -55);
    EXPECT_EQ(valid[0].positionAccCm, 77u);
    EXPECT_EQ(GpsItow(valid[0]), 5000u);
    EXPECT_EQ(valid[0].satellites, 8);
    // The double trace reports 0 here although it holds two accepted samples, so GetSampleCount
    // cannot tell whether it is empty.
    EXPECT_EQ(trace.GetSampleCount(), 0u);

    // A time that is not a number is refused.
    SGpsRawSampleDouble c = b;
    c.timeMs = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(trace.AddRawSample(1200000, &c));
    EXPECT_EQ(trace.GetAcceptedSamples().size(), 2u);
}
