/* The C interface of the session reader: open a session file by path, list and read its
 * channels, laps, GPS channels and metadata. Pure C99; loadable by a host's header parser.
 *
 * Every function takes the index that open_file returned first (where it takes one) and runs to
 * completion on the caller's thread; call one function at a time. Channel, GPS channel, raw GPS
 * type, device and lap numbers count from 0. Times are seconds, except get_GPS_channel_samples,
 * which gives milliseconds. Texts handed out stay owned by the library: channel names, units and
 * session texts until the file is closed, GPS channel names and units until the next call of the
 * same getter, the last-open error until the next open_file; the others are constants.
 *
 * Common result codes: -1 no open file has the index; a null pointer or a non-positive count
 * given by the host is refused with KELMATLAB_E_ARGUMENT and nothing is written; an internal
 * failure (out of memory) gives KELMATLAB_E_INTERNAL, or a null text. */
#ifndef KELMATLAB_H
#define KELMATLAB_H

#include <stdint.h>

/* The export attribute is the library's own business: its build defines KELMATLAB_BUILDING. A
 * consumer sees plain declarations, so that a host's header parser reads them as C; on Windows a
 * consumer that links the import library may define KELMATLAB_DLLIMPORT. */
#if defined(KELMATLAB_BUILDING)
#if defined(_WIN32)
#define KELMATLAB_API __declspec(dllexport)
#else
#define KELMATLAB_API __attribute__((visibility("default")))
#endif
#elif defined(_WIN32) && defined(KELMATLAB_DLLIMPORT)
#define KELMATLAB_API __declspec(dllimport)
#else
#define KELMATLAB_API
#endif

/* Codes every function with an int result shares. */
#define KELMATLAB_E_INDEX (-1) /* no open file has the index */
#define KELMATLAB_E_ARGUMENT (-7)
#define KELMATLAB_E_INTERNAL (-8)

/* open_file */
#define KELMATLAB_OPEN_PARSE_FAILED 0
#define KELMATLAB_OPEN_NO_PARSER (-2)
#define KELMATLAB_OPEN_NOT_SESSION_PARSER (-3)
#define KELMATLAB_OPEN_NO_SUPER_PARSER (-4)
#define KELMATLAB_OPEN_REGISTRY_FAILED (-5)
#define KELMATLAB_OPEN_BAD_EXTENSION (-6)

/* close_file_n */
#define KELMATLAB_CLOSE_NOT_OPEN (-2)

/* The getters of an open file's session */
#define KELMATLAB_E_NO_SUPER_PARSER (-2)
#define KELMATLAB_E_CHANNEL (-3)     /* channel and GPS channel counts, channel samples */
#define KELMATLAB_E_LAP_CHANNEL (-2) /* lap channel counts and samples */
#define KELMATLAB_E_NO_LAP (-1)      /* lap getters: no lap with the number */
#define KELMATLAB_NO_SESSION 0       /* lap and duration getters: the file holds no session */
#define KELMATLAB_NO_LAP_INFO 0      /* get_lap_info: no session, or no lap with the number */
#define KELMATLAB_OUTPUTS_SET 1      /* get_lap_info, get_session_duration: the outputs are written */

/* GPS getters */
#define KELMATLAB_E_GPS_CHANNEL_SAMPLES (-4) /* get_GPS_channel_samples: no such channel */
#define KELMATLAB_E_LAP_GPS_CHANNEL (-3)     /* lap GPS channel getters: no such channel */
#define KELMATLAB_E_NO_RAW_GPS (-2)          /* raw GPS getters: no raw sample held */
#define KELMATLAB_E_LAP_NO_RAW_GPS (-3)      /* get_lap_GPS_raw_channel_samples_count */
#define KELMATLAB_E_RAW_TYPE_COUNT (-3)      /* get_GPS_raw_channel_samples_count: type outside 0 to 8 */
#define KELMATLAB_E_RAW_TYPE_SAMPLES (-4)    /* get_GPS_raw_channel_samples: type outside 0 to 8 */
#define KELMATLAB_GPS_RAW_TYPES 9            /* raw types 0 to 8 */
/* get_GPS_channels_count: the resampling grid, which spans each file's window (from its start to
 * its end, and on while its GPS samples last), would hold more than KELMATLAB_GPS_GRID_MAX_POINTS
 * points over all files of the session (a damaged time, such as a record days away from the
 * others). Nothing is made or kept: the other GPS channel getters answer as for a file without
 * GPS, and set_GPS_sample_freq may choose a lower frequency before the next count. */
#define KELMATLAB_E_GPS_GRID_TOO_LARGE (-9)
/* 24 hours at the highest frequency (100 Hz), about 590 MB of resampled channels: every real
 * session fits at every frequency. */
#define KELMATLAB_GPS_GRID_MAX_POINTS 8640000

/* set_GPS_sample_freq */
#define KELMATLAB_GPS_FREQ_SET 0
#define KELMATLAB_GPS_FREQ_IN_USE 1
#define KELMATLAB_GPS_FREQ_OUT_OF_RANGE 2
#define KELMATLAB_GPS_FREQ_MIN 1.0
#define KELMATLAB_GPS_FREQ_MAX 100.0

#ifdef __cplusplus
extern "C"
{
#endif

    /* The date and time of a session; a day of month of 0 means no date. */
    typedef struct kelmatlab_date_time
    {
        int32_t seconds;
        int32_t minutes;
        int32_t hours;
        int32_t day_of_month; /* 1 to 31 */
        int32_t month;        /* 0 to 11 */
        int32_t years_since_1900;
        int32_t weekday;     /* 0 Sunday */
        int32_t day_of_year; /* 0 to 365 */
        int32_t daylight_flag;
    } kelmatlab_date_time;

    /* ---- Opening and closing ---- */

    /* The index (> 0) of the open file; 0 the file could not be read (get_last_open_error says why);
     * -2 no parser for the file; -3 not a session parser; -4 no super parser; -5 registry failure;
     * -6 the extension is not ".tlm", ".hlm", ".tlz", ".hlz" or ".plm". A path already open returns
     * its index. */
    KELMATLAB_API int open_file(const char* path);
    /* The index, or -1 when no file is open under it. */
    KELMATLAB_API int close_file_i(int index);
    /* The index of the closed file, or -2 when no open file has this path. */
    KELMATLAB_API int close_file_n(const char* path);
    KELMATLAB_API const char* get_last_open_error(void);
    KELMATLAB_API const char* get_library_date(void);
    KELMATLAB_API const char* get_library_time(void);

    /* ---- Channels ---- */

    KELMATLAB_API int get_channels_count(int index);
    KELMATLAB_API const char* get_channel_name(int index, int channel);
    KELMATLAB_API const char* get_channel_name_no_spaces(int index, int channel);
    KELMATLAB_API const char* get_channel_units(int index, int channel);
    KELMATLAB_API int get_channel_samples_count(int index, int channel);
    /* Copies every sample when count equals get_channel_samples_count; else 0 and nothing copied. */
    KELMATLAB_API int get_channel_samples(int index, int channel, double* times, double* values, int count);

    /* ---- Laps ---- */

    KELMATLAB_API int get_laps_count(int index);
    KELMATLAB_API int get_lap_info(int index, int lap, double* start, double* duration);
    KELMATLAB_API int get_lap_channel_samples_count(int index, int lap, int channel);
    KELMATLAB_API int get_lap_channel_samples(int index, int lap, int channel, double* times, double* values,
                                              int count);
    KELMATLAB_API int get_session_duration(int index, double* seconds);

    /* ---- Resampled GPS channels ---- */

    /* 0 done; 2 frequency outside 1 to 100 Hz; 1 refused while an open file holds GPS channels. */
    KELMATLAB_API int set_GPS_sample_freq(double frequency);
    KELMATLAB_API int get_GPS_channels_count(int index);
    KELMATLAB_API const char* get_GPS_channel_name(int index, int channel);
    KELMATLAB_API const char* get_GPS_channel_name_no_spaces(int index, int channel);
    KELMATLAB_API const char* get_GPS_channel_units(int index, int channel);
    KELMATLAB_API int get_GPS_channel_samples_count(int index, int channel);
    /* Times in milliseconds; copies min(max, samples). */
    KELMATLAB_API int get_GPS_channel_samples(int index, int channel, double* times, double* values, int max);
    KELMATLAB_API int get_lap_GPS_channel_samples_count(int index, int lap, int channel);
    KELMATLAB_API int get_lap_GPS_channel_samples(int index, int lap, int channel, double* times, double* values,
                                                  int max);

    /* ---- Raw GPS channels (types 0 to 8) ---- */

    KELMATLAB_API int get_GPS_raw_channels_count(int index);
    KELMATLAB_API const char* get_GPS_raw_channel_name(int index, int type);
    KELMATLAB_API const char* get_GPS_raw_channel_name_no_spaces(int index, int type);
    KELMATLAB_API const char* get_GPS_raw_channel_units(int index, int type);
    KELMATLAB_API int get_GPS_raw_channel_samples_count(int index, int type);
    KELMATLAB_API int get_GPS_raw_channel_samples(int index, int type, double* times, double* values, int max);
    KELMATLAB_API int get_lap_GPS_raw_channel_samples_count(int index, int lap);
    KELMATLAB_API int get_lap_GPS_raw_channel_samples(int index, int lap, int type, double* times, double* values,
                                                      int max);

    /* ---- Metadata ---- */

    KELMATLAB_API const char* get_track_name(int index);
    KELMATLAB_API const char* get_racer_name(int index);
    KELMATLAB_API const char* get_vehicle_name(int index);
    KELMATLAB_API const char* get_championship_name(int index);
    KELMATLAB_API const char* get_session_type_name(int index);
    KELMATLAB_API const kelmatlab_date_time* get_date_and_time(int index);
    /* Serial numbers are unsigned 32-bit values carried in an int; 0 when there is none. */
    KELMATLAB_API int get_logger_id(int index);
    KELMATLAB_API int get_number_of_devices(int index);
    KELMATLAB_API int get_device_id(int index, int device);

#ifdef __cplusplus
}
#endif

#endif /* KELMATLAB_H */
