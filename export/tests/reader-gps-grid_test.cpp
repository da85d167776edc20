// The GPS grid covers the GPS samples' own time range and is bounded: a record days away from the
// rest neither stretches the grid nor makes the first GPS call take seconds and gigabytes.
#include <chrono>

#include "export/tests/reader-fixture.h"

using namespace readertest;

namespace
{
constexpr uint32_t kDayMs = 86400000u;
constexpr uint32_t kFarMs = 49 * kDayMs + 1000; // seven weeks after the first GPS sample
constexpr uint16_t kRpm = 1;

enum class EFar
{
    ChannelFirst, // a channel sample at 49 days before everything else
    ChannelLast,  // the same after the GPS samples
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

// get_GPS_channels_count and the seconds it took.
int TimedGpsCount(int index, double& seconds)
{
    const auto t0 = std::chrono::steady_clock::now();
    const int n = get_GPS_channels_count(index);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return n;
}
} // namespace

TEST_F(ReaderTest, FarRecordOutsideTheGpsSamplesLeavesTheGridOnTheirRange)
{
    ASSERT_EQ(set_GPS_sample_freq(100.0), 0);
    for (EFar far : {EFar::ChannelFirst, EFar::ChannelLast})
    {
        const std::string which = far == EFar::ChannelFirst ? "channel first" : "channel last";
        const int index = Open(Write(which + ".tlm", FarSession(far)));
        ASSERT_GT(index, 0) << which << ": " << get_last_open_error();
        double seconds = 0;
        ASSERT_EQ(TimedGpsCount(index, seconds), 13) << which;
        EXPECT_LT(seconds, 1.0) << which;
        // 1.0 s to 1.4 s at 100 Hz, whatever the session's window.
        const int speed = FindGpsChannel(index, "GPS Speed");
        ASSERT_EQ(get_GPS_channel_samples_count(index, speed), 41) << which;
        double t[41], v[41];
        ASSERT_EQ(get_GPS_channel_samples(index, speed, t, v, 41), 41) << which;
        EXPECT_NEAR(t[40] - t[0], 400.0, 1e-9) << which << ": milliseconds";
        EXPECT_NEAR(v[20], 10.0, 0.5) << which;
        close_file_i(index);
    }
    EXPECT_EQ(set_GPS_sample_freq(10.0), 0);
}

TEST_F(ReaderTest, GpsGridBeyondTheMaximumIsRefusedAtOnce)
{
    ASSERT_EQ(set_GPS_sample_freq(10.0), 0);
    const int index = Open(Write("gps-far.tlm", FarSession(EFar::GpsLast)));
    ASSERT_GT(index, 0) << get_last_open_error();
    ASSERT_EQ(get_GPS_raw_channels_count(index), 9);
    ASSERT_EQ(get_GPS_raw_channel_samples_count(index, 0), 6) << "the far sample is accepted";

    // 49 days at 10 Hz are 42 million points.
    double seconds = 0;
    EXPECT_EQ(TimedGpsCount(index, seconds), KELMATLAB_E_GPS_GRID_TOO_LARGE);
    EXPECT_LT(seconds, 1.0);
    EXPECT_EQ(get_GPS_channels_count(index), KELMATLAB_E_GPS_GRID_TOO_LARGE) << "and again";

    // The other getters answer as for a file without GPS channels.
    double t[4], v[4];
    EXPECT_EQ(get_GPS_channel_name(index, 0), nullptr);
    EXPECT_EQ(get_GPS_channel_units(index, 0), nullptr);
    EXPECT_EQ(get_GPS_channel_samples_count(index, 0), KELMATLAB_E_CHANNEL);
    EXPECT_EQ(get_GPS_channel_samples(index, 0, t, v, 4), KELMATLAB_E_GPS_CHANNEL_SAMPLES);
    EXPECT_EQ(set_GPS_sample_freq(20.0), 0) << "nothing is held";
    EXPECT_EQ(set_GPS_sample_freq(10.0), 0);
    EXPECT_EQ(get_GPS_raw_channel_samples_count(index, 0), 6) << "the raw samples stay";
}
