// Writes the input as a session file, opens it as ".tlm", compressed as ".tlz" and as ".plm", and
// split into a ".plm" session and its ".wlm" or ".gpk" sibling; calls every getter with valid and
// invalid numbers and closes it.
//
// The split form: byte 0 picks the sibling (even: WLM, odd: GPK), bytes 1 to 4 (little-endian) the
// length of the PLM part, cut to what follows; the rest is the sibling.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "export/kelmatlab.h"
#include "fuzz/fuzz-support.h"

namespace
{
std::string g_dir;

void Touch(const char* text)
{
    if (text)
    {
        volatile size_t n = 0;
        while (text[n])
            n = n + 1;
    }
}

void Exercise(int index, int pick)
{
    std::vector<double> t(64), v(64);
    const int numbers[] = {-1, 0, 1, 2, pick, 1 << 30};
    const int channels = get_channels_count(index);
    for (int ch : {-1, 0, channels - 1, channels, pick})
    {
        Touch(get_channel_name(index, ch));
        Touch(get_channel_name_no_spaces(index, ch));
        Touch(get_channel_units(index, ch));
        const int n = get_channel_samples_count(index, ch);
        if (n > 0 && n < (1 << 22))
        {
            std::vector<double> tt(static_cast<size_t>(n)), vv(static_cast<size_t>(n));
            get_channel_samples(index, ch, tt.data(), vv.data(), n);
        }
        get_channel_samples(index, ch, t.data(), v.data(), 64);
        get_channel_samples(index, ch, nullptr, nullptr, 0);
    }
    const int laps = get_laps_count(index);
    double a = 0, b = 0;
    for (int lap : {-1, 0, laps - 1, laps, pick})
    {
        get_lap_info(index, lap, &a, &b);
        for (int ch : {0, channels, pick})
        {
            const int n = get_lap_channel_samples_count(index, lap, ch);
            if (n > 0 && n < (1 << 22))
            {
                std::vector<double> tt(static_cast<size_t>(n)), vv(static_cast<size_t>(n));
                get_lap_channel_samples(index, lap, ch, tt.data(), vv.data(), n);
            }
            get_lap_channel_samples(index, lap, ch, t.data(), v.data(), 64);
        }
    }
    get_session_duration(index, &a);
    Touch(get_track_name(index));
    Touch(get_racer_name(index));
    Touch(get_vehicle_name(index));
    Touch(get_championship_name(index));
    Touch(get_session_type_name(index));
    if (const kelmatlab_date_time* dt = get_date_and_time(index))
        a = dt->seconds + dt->daylight_flag;
    get_logger_id(index);
    const int devices = get_number_of_devices(index);
    for (int d : numbers)
        get_device_id(index, d);
    get_device_id(index, devices);

    // Every opened input is resampled, at the default rate or at the highest (the largest grid).
    set_GPS_sample_freq(0.0);
    set_GPS_sample_freq(pick % 4 == 1 ? 100.0 : 10.0);
    const int gps = get_GPS_channels_count(index);
    get_GPS_channels_count(index);
    for (int ch : {-1, 0, gps - 1, gps, pick})
    {
        Touch(get_GPS_channel_name(index, ch));
        Touch(get_GPS_channel_name_no_spaces(index, ch));
        Touch(get_GPS_channel_units(index, ch));
        get_GPS_channel_samples_count(index, ch);
        get_GPS_channel_samples(index, ch, t.data(), v.data(), 64);
        for (int lap : {-1, 0, laps, pick})
        {
            get_lap_GPS_channel_samples_count(index, lap, ch);
            get_lap_GPS_channel_samples(index, lap, ch, t.data(), v.data(), 64);
        }
    }
    get_GPS_raw_channels_count(index);
    for (int type : {-1, 0, 7, 8, 9, pick})
    {
        Touch(get_GPS_raw_channel_name(index, type));
        Touch(get_GPS_raw_channel_name_no_spaces(index, type));
        Touch(get_GPS_raw_channel_units(index, type));
        get_GPS_raw_channel_samples_count(index, type);
        get_GPS_raw_channel_samples(index, type, t.data(), v.data(), 64);
        for (int lap : {-1, 0, laps, pick})
        {
            get_lap_GPS_raw_channel_samples_count(index, lap);
            get_lap_GPS_raw_channel_samples(index, lap, type, t.data(), v.data(), 64);
        }
    }
    get_GPS_raw_channels_count(index);
}

void OpenReadClose(const std::string& path, int pick)
{
    const int index = open_file(path.c_str());
    Touch(get_last_open_error());
    Touch(get_library_date());
    Touch(get_library_time());
    if (index > 0)
    {
        Exercise(index, pick);
        if (pick % 2 == 0)
            close_file_i(index);
        else
            close_file_n(path.c_str());
    }
    Exercise(index, pick); // closed or never open: every getter refuses
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = fuzzsupport::MakeFolder("open");
    const std::string tmp = g_dir + "/tmp/";
    mkdir(tmp.c_str(), 0700);
    setenv("TMPDIR", tmp.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int pick = size > 0 ? static_cast<int>(data[0]) - 128 : 7;
    const std::string plain = g_dir + "/input.tlm";
    if (fuzzsupport::WriteFile(plain, data, size))
        OpenReadClose(plain, pick);
    std::remove(plain.c_str());

    // The same bytes compressed: expanded beside the file ("packed.tlm"), then parsed.
    uLongf packedSize = compressBound(static_cast<uLong>(size));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, data, static_cast<uLong>(size), 1) == Z_OK)
    {
        const std::string tlz = g_dir + "/packed.tlz";
        if (fuzzsupport::WriteFile(tlz, packed.data(), packedSize))
            OpenReadClose(tlz, pick);
        std::remove(tlz.c_str());
        std::remove((g_dir + "/packed.tlm").c_str());
    }
    // And as they are, as a compressed session that is not one.
    const std::string raw = g_dir + "/raw.tlz";
    if (fuzzsupport::WriteFile(raw, data, size))
        OpenReadClose(raw, pick);
    std::remove(raw.c_str());
    std::remove((g_dir + "/raw.tlm").c_str());

    // As a PLM session of its own.
    const std::string plm = g_dir + "/input.plm";
    if (fuzzsupport::WriteFile(plm, data, size))
        OpenReadClose(plm, pick);
    std::remove(plm.c_str());

    // Split into a PLM session and one sibling beside it.
    if (size >= 5)
    {
        uint32_t length = 0;
        for (int i = 4; i >= 1; --i)
            length = (length << 8) | data[i];
        const size_t rest = size - 5;
        const size_t plmLength = length < rest ? length : rest;
        const std::string session = g_dir + "/pair.plm";
        const std::string sibling = g_dir + ((data[0] & 1) == 0 ? "/pair.wlm" : "/pair.gpk");
        if (fuzzsupport::WriteFile(session, data + 5, plmLength) &&
            fuzzsupport::WriteFile(sibling, data + 5 + plmLength, rest - plmLength))
            OpenReadClose(session, pick);
        std::remove(session.c_str());
        std::remove(sibling.c_str());
    }
    return 0;
}
