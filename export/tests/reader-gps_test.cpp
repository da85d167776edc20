// Resampled and raw GPS channels through the shared library.
#include <cmath>
#include <numbers>

#include "export/tests/reader-fixture.h"

using namespace readertest;

namespace
{
// Expected names in index order: ResampledGpsChannels compares entry ch with channel ch, so the
// order counts as much as the spelling.
const char* const kGpsNames[] = {"GPS Speed",   "GPS Nsat",     "GPS LatAcc",   "GPS LonAcc",      "GPS Slope",
                                 "GPS Heading", "GPS Gyro",     "GPS Altitude", "GPS PosAccuracy", "GPS SpdAccuracy",
                                 "GPS Radius",  "GPS Latitude", "GPS Longitude"};
} // namespace

// The rate is set without a file index, so it is shared by the files of the process and outlives
// them. The answers checked are 0 for set, 2 for a rate that is not accepted and 1 while resampled
// data is held.
TEST_F(ReaderTest, SampleFrequencyIsSetBeforeAnyGpsDataIsHeld)
{
    EXPECT_EQ(set_GPS_sample_freq(0.5), 2);
    EXPECT_EQ(set_GPS_sample_freq(150.0), 2);
    // NaN compares false with every number, so a plain below-or-above range check would let it
    // pass.
    EXPECT_EQ(set_GPS_sample_freq(std::nan("")), 2);
    ASSERT_EQ(set_GPS_sample_freq(20.0), 0);

    samplesession::SOptions o;
    o.gpsHz = 20;
    const int index = Open(Sample("gps20.tlm", o));
    ASSERT_GT(index, 0) << get_last_open_error();
    // The count call is what builds the resampled channels; from here until the close the rate is
    // locked.
    ASSERT_EQ(get_GPS_channels_count(index), 13);
    double t[3], v[3];
    ASSERT_EQ(get_GPS_channel_samples(index, 0, t, v, 3), 3);
    EXPECT_DOUBLE_EQ(t[1] - t[0], 50.0) << "20 Hz, times in ms";
    EXPECT_EQ(set_GPS_sample_freq(10.0), 1) << "refused while a file holds GPS channels";
    // Read again to see that the refused change left the spacing at 1000 / 20 = 50 ms.
    ASSERT_EQ(get_GPS_channel_samples(index, 0, t, v, 3), 3);
    EXPECT_DOUBLE_EQ(t[1] - t[0], 50.0);

    close_file_i(index);
    // Closing the file that held the data unlocks the rate, and 10 Hz is set for the tests that
    // follow.
    EXPECT_EQ(set_GPS_sample_freq(10.0), 0);
}

TEST_F(ReaderTest, ResampledGpsChannels)
{
    ASSERT_EQ(set_GPS_sample_freq(10.0), 0);
    const int index = Open(Sample("gps.tlm"));
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_EQ(get_GPS_channel_name(index, 0), nullptr) << "nothing before the count";
    ASSERT_EQ(get_GPS_channels_count(index), 13);
    for (int ch = 0; ch < 13; ++ch)
    {
        ASSERT_NE(get_GPS_channel_name(index, ch), nullptr) << ch;
        EXPECT_STREQ(get_GPS_channel_name(index, ch), kGpsNames[ch]);
        EXPECT_NE(get_GPS_channel_units(index, ch), nullptr);
    }
    EXPECT_STREQ(get_GPS_channel_name_no_spaces(index, 8), "GPS_PosAccuracy");
    EXPECT_STREQ(get_GPS_channel_units(index, 0), "m/s");

    const int speed = FindGpsChannel(index, "GPS Speed");
    const int count = get_GPS_channel_samples_count(index, speed);
    ASSERT_GT(count, 500);
    EXPECT_EQ(get_GPS_channels_count(index), 13) << "a second count does not add the data again";
    EXPECT_EQ(get_GPS_channel_samples_count(index, speed), count);

    double t[5], v[5];
    // Five of some 600 points may be asked for: the number is the buffers' capacity, and the call
    // copies that many from the start. The ordinary channels would copy nothing for such a count.
    ASSERT_EQ(get_GPS_channel_samples(index, speed, t, v, 5), 5);
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(t[j], 100.0 * j, 1e-9) << "milliseconds from the first point";
    // The circumference for a radius of 100 m, about 628.3 m, driven in 20 s gives 31.4 m/s.
    const double expectedSpeed = 2 * std::numbers::pi * 100.0 / 20.0; // the sample's circle
    EXPECT_NEAR(v[2], expectedSpeed, 0.5);
    // The other side of the capacity rule: with room for ten more, the call returns the number of
    // points that exist.
    std::vector<double> all(static_cast<size_t>(count) + 10), allv(static_cast<size_t>(count) + 10);
    EXPECT_EQ(get_GPS_channel_samples(index, speed, all.data(), allv.data(), count + 10), count);

    // Latitude is a double channel of the list.
    const int lat = FindGpsChannel(index, "GPS Latitude");
    ASSERT_EQ(get_GPS_channel_samples(index, lat, t, v, 1), 1);
    EXPECT_NEAR(v[0], 45.6, 0.01);

    // One lap: [20 s, 40 s) at 10 Hz holds 200 points, times in seconds.
    ASSERT_EQ(get_lap_GPS_channel_samples_count(index, 1, speed), 200);
    std::vector<double> lt(200), lv(200);
    ASSERT_EQ(get_lap_GPS_channel_samples(index, 1, speed, lt.data(), lv.data(), 200), 200);
    // Lap times keep counting from the session's start, so lap 1 opens at 20.0, not 0. At 0.1 s
    // apart its 200th point is at 20 + 19.9 = 39.9 s, and 40.0 s belongs to the next lap.
    EXPECT_NEAR(lt[0], 20.0, 1e-9);
    EXPECT_NEAR(lt[1], 20.1, 1e-9);
    EXPECT_NEAR(lt[199], 39.9, 1e-9);
    ASSERT_EQ(get_lap_GPS_channel_samples(index, 1, lat, lt.data(), lv.data(), 3), 3);
    EXPECT_NEAR(lv[0], 45.6, 0.01);

    // Refusals: channel out of range is -3 for the lap getters too.
    for (int bad : {-1, 13, 99})
    {
        EXPECT_EQ(get_GPS_channel_name(index, bad), nullptr) << bad;
        EXPECT_EQ(get_GPS_channel_name_no_spaces(index, bad), nullptr) << bad;
        EXPECT_EQ(get_GPS_channel_units(index, bad), nullptr) << bad;
        EXPECT_EQ(get_GPS_channel_samples_count(index, bad), -3) << bad;
        // The whole-file copy call answers a bad channel with -4, but its count and both lap
        // getters answer with -3.
        EXPECT_EQ(get_GPS_channel_samples(index, bad, t, v, 5), -4) << bad;
        EXPECT_EQ(get_lap_GPS_channel_samples_count(index, 0, bad), -3) << bad;
        EXPECT_EQ(get_lap_GPS_channel_samples(index, 0, bad, t, v, 5), -3) << bad;
    }
    EXPECT_EQ(get_lap_GPS_channel_samples_count(index, 3, speed), -1);
    EXPECT_EQ(get_lap_GPS_channel_samples(index, 3, speed, t, v, 5), -1);
    t[0] = -7;
    EXPECT_EQ(get_GPS_channel_samples(index, speed, t, v, 0), KELMATLAB_E_ARGUMENT);
    EXPECT_EQ(get_GPS_channel_samples(index, speed, nullptr, v, 5), KELMATLAB_E_ARGUMENT);
    EXPECT_EQ(get_lap_GPS_channel_samples(index, 0, speed, t, v, -1), KELMATLAB_E_ARGUMENT);
    EXPECT_EQ(get_lap_GPS_channel_samples(index, 0, speed, t, nullptr, 5), KELMATLAB_E_ARGUMENT);
    EXPECT_EQ(t[0], -7);

    close_file_i(index);
    EXPECT_EQ(get_GPS_channels_count(index), -1);
    EXPECT_EQ(get_GPS_channel_samples_count(index, 0), -1);
    EXPECT_EQ(get_GPS_channel_samples(index, 0, t, v, 5), -1);
    EXPECT_EQ(get_lap_GPS_channel_samples_count(index, 0, 0), -1);
    EXPECT_EQ(get_GPS_channel_name(index, 0), nullptr);
}

TEST_F(ReaderTest, RawGpsChannels)
{
    const int index = Open(Sample("raw.tlm"));
    ASSERT_GT(index, 0) << get_last_open_error();
    // Raw samples are collected by get_GPS_raw_channels_count, so before it the name is null, the
    // count is -2 and the lap count is -3, although the file does hold GPS data.
    EXPECT_EQ(get_GPS_raw_channel_name(index, 7), nullptr) << "nothing before the count";
    EXPECT_EQ(get_GPS_raw_channel_samples_count(index, 0), -2);
    EXPECT_EQ(get_lap_GPS_raw_channel_samples_count(index, 0), -3);
    ASSERT_EQ(get_GPS_raw_channels_count(index), 9);
    EXPECT_STREQ(get_GPS_raw_channel_name(index, 7), "ITOW");
    EXPECT_STREQ(get_GPS_raw_channel_units(index, 7), "ms");
    EXPECT_STREQ(get_GPS_raw_channel_name(index, 6), "N Satellites");
    EXPECT_STREQ(get_GPS_raw_channel_name_no_spaces(index, 6), "N_Satellites");
    EXPECT_STREQ(get_GPS_raw_channel_units(index, 3), "m/s");
    const int n = get_GPS_raw_channel_samples_count(index, 0);
    EXPECT_EQ(n, 600) << "10 Hz over 60 s";
    EXPECT_EQ(get_GPS_raw_channels_count(index), 9);
    EXPECT_EQ(get_GPS_raw_channel_samples_count(index, 0), n) << "collected once";

    double t[3], v[3];
    ASSERT_EQ(get_GPS_raw_channel_samples(index, 7, t, v, 3), 3);
    // Raw times are in seconds, so 10 Hz shows as 0.1, where the resampled getters would give 100
    // ms. ITOW carries milliseconds as its value, hence the step of 100 below.
    EXPECT_NEAR(t[1] - t[0], 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(v[0], 300001000.0) << "ITOW of the first sample, written at 1000 ms";
    EXPECT_DOUBLE_EQ(v[1] - v[0], 100.0);
    ASSERT_EQ(get_GPS_raw_channel_samples(index, 8, t, v, 1), 1);
    EXPECT_DOUBLE_EQ(v[0], 2000.0);
    ASSERT_EQ(get_GPS_raw_channel_samples(index, 6, t, v, 1), 1);
    EXPECT_DOUBLE_EQ(v[0], 8.0);
    ASSERT_EQ(get_GPS_raw_channel_samples(index, 0, t, v, 1), 1);
    // No angle in degrees comes near 1e6, so the bound tells earth-centred metres from a latitude
    // or longitude.
    EXPECT_GT(std::fabs(v[0]), 1e6) << "ECEF metres";

    // Laps: the raw samples of [20 s, 40 s).
    const int lapCount = get_lap_GPS_raw_channel_samples_count(index, 1);
    EXPECT_EQ(lapCount, 200);
    std::vector<double> lt(200), lv(200);
    ASSERT_EQ(get_lap_GPS_raw_channel_samples(index, 1, 7, lt.data(), lv.data(), 200), lapCount);
    // The lap's first sample lies 20 s after the session's first, whose time is still in t[0] from
    // the last copy; a call that reused t for something else in between would break the
    // comparison.
    EXPECT_NEAR(lt[0] - 20.0, t[0], 1e-9);
    // A raw channel past the end copies 0 samples in the lap getter; the whole-file getter answers
    // -4 for the same channel 9.
    EXPECT_EQ(get_lap_GPS_raw_channel_samples(index, 1, 9, lt.data(), lv.data(), 200), 0);
    EXPECT_EQ(get_lap_GPS_raw_channel_samples_count(index, 3), -1);

    for (int bad : {-1, 9})
    {
        EXPECT_EQ(get_GPS_raw_channel_name(index, bad), nullptr) << bad;
        EXPECT_EQ(get_GPS_raw_channel_name_no_spaces(index, bad), nullptr) << bad;
        EXPECT_EQ(get_GPS_raw_channel_units(index, bad), nullptr) << bad;
        EXPECT_EQ(get_GPS_raw_channel_samples_count(index, bad), -3) << bad;
        EXPECT_EQ(get_GPS_raw_channel_samples(index, bad, t, v, 3), -4) << bad;
    }
    EXPECT_EQ(get_GPS_raw_channel_samples(index, 0, t, v, 0), KELMATLAB_E_ARGUMENT);
    EXPECT_EQ(get_GPS_raw_channel_samples(index, 0, nullptr, v, 3), KELMATLAB_E_ARGUMENT);
    EXPECT_EQ(get_lap_GPS_raw_channel_samples(index, 0, 0, t, v, 0), KELMATLAB_E_ARGUMENT);

    close_file_i(index);
    EXPECT_EQ(get_GPS_raw_channels_count(index), -1);
    EXPECT_EQ(get_GPS_raw_channel_samples_count(index, 0), -1);
    EXPECT_EQ(get_GPS_raw_channel_samples(index, 0, t, v, 3), -1);
    EXPECT_EQ(get_lap_GPS_raw_channel_samples_count(index, 0), -1);
    EXPECT_EQ(get_lap_GPS_raw_channel_samples(index, 0, 0, t, v, 3), -1);
    EXPECT_EQ(get_GPS_raw_channel_name(index, 0), nullptr);
}

TEST_F(ReaderTest, SessionWithoutGps)
{
    samplesession::SOptions o;
    o.gpsHz = 0;
    const int index = Open(Sample("nogps.tlm", o));
    ASSERT_GT(index, 0) << get_last_open_error();
    // Without GPS samples the resampled list is empty while the raw list still counts 9, so the
    // raw count does not tell whether there is data; the null name and the -2 do.
    EXPECT_EQ(get_GPS_channels_count(index), 0);
    EXPECT_EQ(get_GPS_channel_samples_count(index, 0), -3);
    EXPECT_EQ(get_GPS_raw_channels_count(index), 9);
    EXPECT_EQ(get_GPS_raw_channel_name(index, 0), nullptr);
    EXPECT_EQ(get_GPS_raw_channel_samples_count(index, 0), -2);
    EXPECT_EQ(get_lap_GPS_raw_channel_samples_count(index, 0), -3);
    double t[1], v[1];
    EXPECT_EQ(get_lap_GPS_raw_channel_samples(index, 0, 0, t, v, 1), 0);
    // The resampled count was asked for, but it built no channels, so the rate is not locked
    // although the file is still open.
    EXPECT_EQ(set_GPS_sample_freq(10.0), 0) << "no resampled data is held";
}
