// Channels, laps and metadata through the shared library.
#include <cmath>

#include "export/tests/reader-fixture.h"

using namespace readertest;

// Goes from a channel's name to its index, from the index to a count, and from the count to
// buffers that the copy call fills. The end asks the same getters after a close, where -1 (unknown
// file) replaces -3 (bad channel).
TEST_F(ReaderTest, ChannelsWithNamesUnitsAndSamples)
{
    const int index = Open(Sample("channels.tlm"));
    ASSERT_GT(index, 0) << get_last_open_error();
    ASSERT_EQ(get_channels_count(index), 3);
    // Looked up by name so that the order of the channels in the file does not matter. FindChannel
    // answers -1 for a missing name, so the three are asserted before they serve as indexes.
    const int rpm = FindChannel(index, "Engine RPM");
    const int water = FindChannel(index, "Water Temp");
    const int throttle = FindChannel(index, "Throttle Pos");
    ASSERT_GE(rpm, 0);
    ASSERT_GE(water, 0);
    ASSERT_GE(throttle, 0);

    const char* noSpaces = get_channel_name_no_spaces(index, rpm);
    ASSERT_NE(noSpaces, nullptr);
    EXPECT_STREQ(noSpaces, "Engine_RPM");
    // Two char pointers are compared by address here, not by text: the second call has to hand
    // back the same buffer, and an equal text at a new address would fail.
    EXPECT_EQ(get_channel_name_no_spaces(index, rpm), noSpaces) << "the copy is kept";
    EXPECT_NE(get_channel_units(index, rpm), nullptr);

    // Rates 10, 1 and 20 Hz over 60 s; values as the sample session writes them.
    struct Case
    {
        int ch;
        int count;
        double period;
        double value0, value1;
    };
    const Case cases[] = {{rpm, 600, 0.1, 5000, 5050}, {water, 60, 1.0, 80, 81}, {throttle, 1200, 0.05, 0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(get_channel_name(index, c.ch));
        ASSERT_EQ(get_channel_samples_count(index, c.ch), c.count);
        const Series s = ChannelSamples(index, c.ch);
        ASSERT_EQ(s.values.size(), static_cast<size_t>(c.count));
        EXPECT_DOUBLE_EQ(s.values[0], c.value0);
        EXPECT_DOUBLE_EQ(s.values[1], c.value1);
        EXPECT_NEAR(s.times[1] - s.times[0], c.period, 1e-9);
        // n samples span n - 1 periods: Water Temp has 60 samples 1.0 s apart, so its last time
        // lies 59 s after its first.
        EXPECT_NEAR(s.times.back() - s.times.front(), c.period * (c.count - 1), 1e-6);
    }

    // A count that is not exactly the total copies nothing.
    const int n = get_channel_samples_count(index, rpm);
    // Room for one sample more than the channel has, so that even a call for n + 1 that did copy
    // would stay inside the buffers. The -7.0 fill shows whether anything was written.
    std::vector<double> t(static_cast<size_t>(n) + 1, -7.0), v(static_cast<size_t>(n) + 1, -7.0);
    EXPECT_EQ(get_channel_samples(index, rpm, t.data(), v.data(), n - 1), 0);
    EXPECT_EQ(get_channel_samples(index, rpm, t.data(), v.data(), n + 1), 0);
    EXPECT_EQ(t[0], -7.0);
    EXPECT_EQ(v[0], -7.0);

    // Refusals.
    EXPECT_EQ(get_channel_samples(index, rpm, nullptr, v.data(), n), KELMATLAB_E_ARGUMENT);
    EXPECT_EQ(get_channel_samples(index, rpm, t.data(), nullptr, n), KELMATLAB_E_ARGUMENT);
    EXPECT_EQ(get_channel_samples(index, rpm, t.data(), v.data(), 0), KELMATLAB_E_ARGUMENT);
    EXPECT_EQ(get_channel_samples(index, rpm, t.data(), v.data(), -5), KELMATLAB_E_ARGUMENT);
    EXPECT_EQ(t[0], -7.0);
    // Channels run from 0 to 2, so 3 is the first index past the end. The copy call gets valid
    // buffers and a positive count, which leaves the channel as the reason for the -3.
    for (int bad : {-1, 3, 1000})
    {
        EXPECT_EQ(get_channel_name(index, bad), nullptr) << bad;
        EXPECT_EQ(get_channel_name_no_spaces(index, bad), nullptr) << bad;
        EXPECT_EQ(get_channel_units(index, bad), nullptr) << bad;
        EXPECT_EQ(get_channel_samples_count(index, bad), -3) << bad;
        EXPECT_EQ(get_channel_samples(index, bad, t.data(), v.data(), 1), -3) << bad;
    }
    // A successful close returns the index itself. The index also stays in the fixture's list, so
    // TearDown closes it a second time and ignores the answer.
    ASSERT_EQ(close_file_i(index), index);
    EXPECT_EQ(get_channels_count(index), -1);
    EXPECT_EQ(get_channel_name(index, 0), nullptr);
    EXPECT_EQ(get_channel_samples_count(index, 0), -1);
    EXPECT_EQ(get_channel_samples(index, 0, t.data(), v.data(), 1), -1);
}

// Lap times and lap windows are checked against the sample's three laps of 20 s, with split
// records mixed in.
TEST_F(ReaderTest, LapsAndLapWindows)
{
    samplesession::SOptions o;
    o.splits = true;
    const int index = Open(Sample("laps.tlm", o));
    ASSERT_GT(index, 0) << get_last_open_error();
    ASSERT_EQ(get_laps_count(index), 3) << "splits are not laps";
    double start = -1, duration = -1;
    for (int lap = 0; lap < 3; ++lap)
    {
        ASSERT_EQ(get_lap_info(index, lap, &start, &duration), 1) << lap;
        EXPECT_NEAR(start, lap * 20.0, 1e-9) << lap;
        EXPECT_NEAR(duration, 20.0, 1e-9) << lap;
    }
    ASSERT_EQ(get_lap_info(index, -1, &start, &duration), 1);
    EXPECT_NEAR(start, 0.0, 1e-9) << "a negative lap is the first";
    // Laps run from 0 to 2. A lap past the end gives 0 here, but -1 from the lap sample getters
    // further down.
    EXPECT_EQ(get_lap_info(index, 3, &start, &duration), 0);
    EXPECT_EQ(get_lap_info(index, 0, nullptr, &duration), KELMATLAB_E_ARGUMENT);
    EXPECT_EQ(get_lap_info(index, 0, &start, nullptr), KELMATLAB_E_ARGUMENT);

    // The window of a lap is [start, start + duration): a sample at the end is the next lap's.
    const int rpm = FindChannel(index, "Engine RPM");
    // The sum shows that the windows neither overlap nor leave gaps: 3 laps of 200 samples make
    // the channel's 600. If the sample at 20 s fell into both laps 0 and 1, lap 0 would count 201.
    int total = 0;
    for (int lap = 0; lap < 3; ++lap)
    {
        const int n = get_lap_channel_samples_count(index, lap, rpm);
        EXPECT_EQ(n, 200) << lap;
        Series s;
        s.times.resize(static_cast<size_t>(n));
        s.values.resize(static_cast<size_t>(n));
        ASSERT_EQ(get_lap_channel_samples(index, lap, rpm, s.times.data(), s.values.data(), n), n);
        EXPECT_NEAR(s.times.front(), lap * 20.0, 1e-9) << lap;
        EXPECT_LT(s.times.back(), (lap + 1) * 20.0) << lap;
        EXPECT_EQ(get_lap_channel_samples(index, lap, rpm, s.times.data(), s.values.data(), n - 1), 0);
        total += n;
    }
    EXPECT_EQ(total, get_channel_samples_count(index, rpm));
    double t[4], v[4];
    // The codes differ from the whole-channel getters: an unknown channel is -2 here and -3 there,
    // and -1 stands for a lap out of range as well as for a closed file.
    EXPECT_EQ(get_lap_channel_samples_count(index, 0, 99), -2);
    EXPECT_EQ(get_lap_channel_samples_count(index, 3, rpm), -1);
    EXPECT_EQ(get_lap_channel_samples(index, 0, 99, t, v, 4), -2);
    EXPECT_EQ(get_lap_channel_samples(index, 7, rpm, t, v, 4), -1);
    EXPECT_EQ(get_lap_channel_samples(index, 0, rpm, t, nullptr, 200), KELMATLAB_E_ARGUMENT);
    EXPECT_EQ(get_lap_channel_samples(index, 0, rpm, t, v, 0), KELMATLAB_E_ARGUMENT);

    double seconds = -1;
    ASSERT_EQ(get_session_duration(index, &seconds), 1);
    EXPECT_GE(seconds, 60.0);
    EXPECT_EQ(get_session_duration(index, nullptr), KELMATLAB_E_ARGUMENT);

    close_file_i(index);
    EXPECT_EQ(get_laps_count(index), -1);
    EXPECT_EQ(get_lap_info(index, 0, &start, &duration), -1);
    EXPECT_EQ(get_lap_channel_samples_count(index, 0, 0), -1);
    EXPECT_EQ(get_session_duration(index, &seconds), -1);
}

TEST_F(ReaderTest, OneLapSession)
{
    samplesession::SOptions o;
    o.laps = 1;
    const int index = Open(Sample("one.tlm", o));
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_EQ(get_laps_count(index), 1);
    double start = 0, duration = 0;
    ASSERT_EQ(get_lap_info(index, 0, &start, &duration), 1);
    EXPECT_NEAR(duration, 20.0, 1e-9);
    // No later lap bounds the window here, yet it still holds 20 s x 10 Hz = 200 samples.
    EXPECT_EQ(get_lap_channel_samples_count(index, 0, FindChannel(index, "Engine RPM")), 200);
}

TEST_F(ReaderTest, MetadataTextsDateAndIdents)
{
    const int index = Open(Sample("meta.tlm"));
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_STREQ(get_track_name(index), "Circle Park");
    EXPECT_STREQ(get_racer_name(index), "Alex Driver");
    EXPECT_STREQ(get_vehicle_name(index), "Kart 125");
    EXPECT_STREQ(get_championship_name(index), "Winter Cup");
    EXPECT_STREQ(get_session_type_name(index), "Practice");

    const kelmatlab_date_time* dt = get_date_and_time(index);
    ASSERT_NE(dt, nullptr);
    EXPECT_EQ(dt->seconds, 30);
    EXPECT_EQ(dt->minutes, 5);
    EXPECT_EQ(dt->hours, 10);
    EXPECT_EQ(dt->day_of_month, 14);
    EXPECT_EQ(dt->month, 2);
    EXPECT_EQ(dt->years_since_1900, 123);

    EXPECT_EQ(get_logger_id(index), static_cast<int>(samplesession::kLoggerSerial));
    ASSERT_EQ(get_number_of_devices(index), 2);
    EXPECT_EQ(get_device_id(index, 0), static_cast<int>(samplesession::kDeviceSerialB)) << "ascending serial";
    EXPECT_EQ(get_device_id(index, 1), static_cast<int>(samplesession::kDeviceSerialA));
    // An out-of-range device gives 0 rather than a negative code: -1 can be a real answer, as
    // IdentSerialsAreThoseOfTheFirstRecord shows for an unset serial.
    EXPECT_EQ(get_device_id(index, 2), 0);
    EXPECT_EQ(get_device_id(index, -1), 0);

    // Unknown index: null texts and 0 idents (not -1).
    close_file_i(index);
    EXPECT_EQ(get_track_name(index), nullptr);
    EXPECT_EQ(get_racer_name(index), nullptr);
    EXPECT_EQ(get_vehicle_name(index), nullptr);
    EXPECT_EQ(get_championship_name(index), nullptr);
    EXPECT_EQ(get_session_type_name(index), nullptr);
    EXPECT_EQ(get_date_and_time(index), nullptr);
    EXPECT_EQ(get_logger_id(index), 0);
    EXPECT_EQ(get_number_of_devices(index), 0);
    EXPECT_EQ(get_device_id(index, 0), 0);
}

TEST_F(ReaderTest, SessionWithoutTextsOrIdents)
{
    samplesession::SOptions o;
    o.texts = false;
    o.idents = false;
    o.dateTime = false;
    o.gpsHz = 0;
    const int index = Open(Sample("bare.tlm", o));
    ASSERT_GT(index, 0) << get_last_open_error();
    // For an open file a missing text is an empty string, and null is the answer for an index that
    // is not open, so a host can tell the two apart.
    ASSERT_NE(get_track_name(index), nullptr);
    EXPECT_STREQ(get_track_name(index), "");
    EXPECT_STREQ(get_racer_name(index), "");
    EXPECT_EQ(get_logger_id(index), 0);
    EXPECT_EQ(get_number_of_devices(index), 0);
    ASSERT_NE(get_date_and_time(index), nullptr);
}

TEST_F(ReaderTest, SessionWithoutSamplesOrLaps)
{
    testsupport::TlmSessionWriter w;
    w.Text("VEH", "Parked");
    const int index = Open(Write("parked.tlm", w.Bytes()));
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_STREQ(get_vehicle_name(index), "Parked");
    EXPECT_EQ(get_channels_count(index), 0);
    EXPECT_EQ(get_channel_name(index, 0), nullptr);
    // How many laps such a session has is left open. The count itself serves as the lap index
    // below, which is one past the end whatever its value.
    const int laps = get_laps_count(index);
    EXPECT_GE(laps, 0);
    double start = -7, duration = -7, seconds = -7;
    EXPECT_EQ(get_lap_info(index, laps, &start, &duration), 0);
    EXPECT_EQ(start, -7);
    const int rc = get_session_duration(index, &seconds);
    EXPECT_TRUE(rc == 1 || (rc == 0 && seconds == -7)) << rc;
    EXPECT_EQ(get_GPS_channels_count(index), 0);
    // The raw list counts its 9 channels even without GPS data, while the resampled list is empty.
    EXPECT_EQ(get_GPS_raw_channels_count(index), 9);
}

// An ident list is filed under the first serial that is set, but the host gets the serial of the
// list's first record.
TEST_F(ReaderTest, IdentSerialsAreThoseOfTheFirstRecord)
{
    testsupport::TlmSessionWriter w;
    // 0xFFFFFFFF marks an unset serial. The logger's list is therefore filed under 77, yet
    // get_logger_id reads the first record and, as a signed 32-bit int, returns -1.
    w.Src({samplesession::IdentityRecord(100, 0xFFFFFFFFu), samplesession::IdentityRecord(100, 77)});
    w.Islv({samplesession::IdentityRecord(200, 0xFFFFFFFFu), samplesession::IdentityRecord(200, 5)});
    w.Islv({samplesession::IdentityRecord(201, 9)});
    const int index = Open(Write("idents.tlm", w.Bytes()));
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_EQ(get_logger_id(index), -1);
    // Each Islv call adds one device. They are ordered by the serial they are filed under, 5
    // before 9, so the one whose first record is unset comes first.
    ASSERT_EQ(get_number_of_devices(index), 2);
    EXPECT_EQ(get_device_id(index, 0), -1) << "filed under 5, first record unset";
    EXPECT_EQ(get_device_id(index, 1), 9);
}
