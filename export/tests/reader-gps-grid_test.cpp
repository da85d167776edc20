// The GPS grid spans each file's window, from its start, and is bounded: a record days away from
// the rest makes the first GPS call refuse at once instead of taking seconds and gigabytes.
#include <climits>

#include "export/tests/reader-fixture.h"

using namespace readertest;

namespace
{
constexpr uint32_t kDayMs = 86400000u;
constexpr uint32_t kFarMs = 49 * kDayMs + 1000; // seven weeks after the first GPS sample
constexpr uint16_t kRpm = 1;

enum class EFar
{
    ChannelFirst, // a channel sample at 49 days before everything else: the file's window spans it
    ChannelLast,  // the same after the GPS samples, which the parser drops as a jump of its clock
    GpsLast,      // the channel sample first and a GPS sample at 49 days (seven weeks later) last
};

// Five GPS samples at 10 Hz from 1 s, an RPM sample beside each, and the far record.
testsupport::TlmBytes FarSession(EFar far)
{
    using namespace testsupport;
    TlmSessionWriter w;
    w.Cnf(TlmCnf().Channel(MakeTlmChannel(kRpm, "Engine RPM", samplesession::kNumberCode, kTlmFmtU16, 2, 100000)));
    if (far != EFar::ChannelLast)
        w.RecordS<uint16_t>(kFarMs, kRpm, 1);
    for (uint32_t k = 0; k < 5; ++k)
    {
        const uint32_t t = 1000 + 100 * k;
        w.RecordS<uint16_t>(t, kRpm, static_cast<uint16_t>(5000 + k));
        w.Gps("GPS", samplesession::GpsAt(t, k * 0.1, 100.0, 10.0, 8));
    }
    if (far == EFar::ChannelLast)
        w.RecordS<uint16_t>(kFarMs, kRpm, 1);
    if (far == EFar::GpsLast)
    {
        TlmGpsSample s = samplesession::GpsAt(kFarMs, 0.5, 100.0, 10.0, 8);
        s.week = 2007;
        s.itowMs = 300001000u;
        w.Gps("GPS", s);
    }
    return w.Bytes();
}

// RPM at 10 Hz from 1 s to 11.9 s (an 11 s window) and GPS at 10 Hz from 2 s, one second later.
testsupport::TlmBytes LateGpsSession()
{
    using namespace testsupport;
    TlmSessionWriter w;
    w.Cnf(TlmCnf().Channel(MakeTlmChannel(kRpm, "Engine RPM", samplesession::kNumberCode, kTlmFmtU16, 2, 100000)));
    for (uint32_t t = 1000; t < 12000; t += 100)
    {
        w.RecordS<uint16_t>(t, kRpm, static_cast<uint16_t>(t));
        if (t >= 2000)
            w.Gps("GPS", samplesession::GpsAt(t, (t - 2000) * 0.001, 100.0, 10.0, 8));
    }
    return w.Bytes();
}

// get_GPS_channels_count in a child whose address space may grow by no more than 64 MiB: a grid
// that follows a far record would need gigabytes. INT_MIN when the child did not answer.
int BoundedGpsCount(int index)
{
    const std::string said = InChild([index] {
        if (!LimitAddressSpaceGrowth(uint64_t{64} << 20))
            return std::string("no limit");
        return std::to_string(get_GPS_channels_count(index));
    });
    try
    {
        return std::stoi(said);
    }
    catch (const std::exception&)
    {
        ADD_FAILURE() << said;
        return INT_MIN;
    }
}
} // namespace

TEST_F(ReaderTest, GpsThatStartsLateStillCoversTheFilesWindow)
{
    struct Case
    {
        double hz;
        int points; // the 11 s window at the rate
    };
    for (const Case c : {Case{10.0, 110}, Case{20.0, 220}})
    {
        ASSERT_EQ(set_GPS_sample_freq(c.hz), 0) << c.hz;
        const int index = Open(Write("late-gps.tlm", LateGpsSession()));
        ASSERT_GT(index, 0) << get_last_open_error();
        ASSERT_EQ(get_GPS_channels_count(index), 13) << c.hz;
        const int speed = FindGpsChannel(index, "GPS Speed");
        const int lat = FindGpsChannel(index, "GPS Latitude");
        ASSERT_EQ(get_GPS_channel_samples_count(index, speed), c.points) << c.hz;
        ASSERT_EQ(get_GPS_channel_samples_count(index, lat), c.points) << c.hz;

        std::vector<double> t(static_cast<size_t>(c.points)), v(t.size()), lt(t.size()), lv(t.size());
        ASSERT_EQ(get_GPS_channel_samples(index, speed, t.data(), v.data(), c.points), c.points) << c.hz;
        ASSERT_EQ(get_GPS_channel_samples(index, lat, lt.data(), lv.data(), c.points), c.points) << c.hz;
        const double periodMs = 1000.0 / c.hz;
        // Where the RPM channel starts, then every period to the window's end (milliseconds).
        EXPECT_EQ(ChannelSamples(index, 0).times.front(), 0.0) << c.hz;
        for (size_t k = 0; k < t.size(); ++k)
            ASSERT_NEAR(t[k], static_cast<double>(k) * periodMs, 1e-6) << c.hz << " point " << k;
        // Before the first GPS sample (at 1 s) the grid holds its values unchanged.
        const size_t first = static_cast<size_t>(c.hz);
        for (size_t k = 0; k < first; ++k)
        {
            EXPECT_EQ(v[k], v[first]) << c.hz << " point " << k;
            EXPECT_EQ(lv[k], lv[first]) << c.hz << " point " << k;
        }
        EXPECT_NEAR(v[first + 5], 10.0, 0.5) << c.hz;
        close_file_i(index);
    }
    EXPECT_EQ(set_GPS_sample_freq(10.0), 0);
}

TEST_F(ReaderTest, FarRecordOutsideTheFilesWindowLeavesTheGridOnIt)
{
    ASSERT_EQ(set_GPS_sample_freq(100.0), 0);
    const int index = Open(Write("channel-last.tlm", FarSession(EFar::ChannelLast)));
    ASSERT_GT(index, 0) << get_last_open_error();
    ASSERT_EQ(ChannelSamples(index, 0).times.size(), 5u) << "the far sample is not kept";
    ASSERT_EQ(BoundedGpsCount(index), 13);
    ASSERT_EQ(get_GPS_channels_count(index), 13);
    // The one-second window at 100 Hz: the GPS samples' 0.4 s, then their last values.
    const int speed = FindGpsChannel(index, "GPS Speed");
    ASSERT_EQ(get_GPS_channel_samples_count(index, speed), 100);
    double t[100], v[100];
    ASSERT_EQ(get_GPS_channel_samples(index, speed, t, v, 100), 100);
    EXPECT_NEAR(t[99] - t[0], 990.0, 1e-9) << "milliseconds";
    EXPECT_NEAR(v[20], 10.0, 0.5);
    EXPECT_EQ(v[99], v[40]);
    close_file_i(index);
    EXPECT_EQ(set_GPS_sample_freq(10.0), 0);
}

TEST_F(ReaderTest, GpsGridBeyondTheMaximumIsRefusedAtOnce)
{
    // Seven weeks at 10 Hz are 42 million points, whether the far record widens the file's window
    // or carries the GPS samples on; at 100 Hz ten times as many.
    struct Case
    {
        EFar far;
        double hz;
        const char* name;
    };
    for (const Case c : {Case{EFar::ChannelFirst, 10.0, "channel first"}, Case{EFar::ChannelFirst, 100.0, "at 100 Hz"},
                         Case{EFar::GpsLast, 10.0, "GPS last"}})
    {
        ASSERT_EQ(set_GPS_sample_freq(c.hz), 0) << c.name;
        const int index = Open(Write("far.tlm", FarSession(c.far)));
        ASSERT_GT(index, 0) << c.name << ": " << get_last_open_error();
        ASSERT_EQ(get_GPS_raw_channels_count(index), 9) << c.name;
        const int raw = get_GPS_raw_channel_samples_count(index, 0);
        ASSERT_EQ(raw, c.far == EFar::GpsLast ? 6 : 5) << c.name << ": a far GPS sample is accepted";

        EXPECT_EQ(BoundedGpsCount(index), KELMATLAB_E_GPS_GRID_TOO_LARGE) << c.name;
        EXPECT_EQ(get_GPS_channels_count(index), KELMATLAB_E_GPS_GRID_TOO_LARGE) << c.name << ", and again";

        // The other getters answer as for a file without GPS channels.
        double t[4], v[4];
        EXPECT_EQ(get_GPS_channel_name(index, 0), nullptr) << c.name;
        EXPECT_EQ(get_GPS_channel_units(index, 0), nullptr) << c.name;
        EXPECT_EQ(get_GPS_channel_samples_count(index, 0), KELMATLAB_E_CHANNEL) << c.name;
        EXPECT_EQ(get_GPS_channel_samples(index, 0, t, v, 4), KELMATLAB_E_GPS_CHANNEL_SAMPLES) << c.name;
        EXPECT_EQ(set_GPS_sample_freq(20.0), 0) << c.name << ": nothing is held";
        EXPECT_EQ(get_GPS_raw_channel_samples_count(index, 0), raw) << c.name << ": the raw samples stay";
        close_file_i(index);
    }
    EXPECT_EQ(set_GPS_sample_freq(10.0), 0);
}
