/* An example host: loads the reader library at run time, opens a session file and prints what
 * a host gets from it. Written against export/kelmatlab.h only.
 *   demo-host <path of libkelmatlab.so> <session file> */
#ifdef _WIN32
#include <windows.h>
// The two platform branches give the same type and four macro names, so the code below needs no
// further platform checks; a change to one branch needs its match in the other.
typedef HMODULE library;
#define OPEN_LIBRARY(path) LoadLibraryA(path)
#define LIBRARY_SYMBOL(lib, name) ((void*)GetProcAddress(lib, name))
#define CLOSE_LIBRARY(lib) FreeLibrary(lib)
#define LIBRARY_ERROR() "LoadLibrary failed"
#else
#include <dlfcn.h>
typedef void* library;
// RTLD_NOW makes unresolved symbols fail here, at load, instead of at a later call; RTLD_LOCAL
// keeps the library's symbols out of the lookups of libraries loaded after it.
#define OPEN_LIBRARY(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#define LIBRARY_SYMBOL(lib, name) dlsym(lib, name)
#define CLOSE_LIBRARY(lib) dlclose(lib)
#define LIBRARY_ERROR() dlerror()
#endif
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "export/kelmatlab.h"

// clang-format off
#define FUNCTIONS(X) \
    X(open_file) \
    X(close_file_i) \
    X(get_last_open_error) \
    X(get_library_date) \
    X(get_library_time) \
    X(get_channels_count) \
    X(get_channel_name) \
    X(get_channel_units) \
    X(get_channel_samples_count) \
    X(get_channel_samples) \
    X(get_laps_count) \
    X(get_lap_info) \
    X(get_session_duration) \
    X(get_track_name) \
    X(get_racer_name) \
    X(get_vehicle_name) \
    X(get_championship_name) \
    X(get_session_type_name) \
    X(get_date_and_time) \
    X(get_logger_id) \
    X(get_number_of_devices) \
    X(get_device_id) \
    X(set_GPS_sample_freq) \
    X(get_GPS_channels_count) \
    X(get_GPS_channel_name) \
    X(get_GPS_channel_units) \
    X(get_GPS_channel_samples_count) \
    X(get_GPS_channel_samples) \
    X(get_GPS_raw_channels_count) \
    X(get_GPS_raw_channel_name) \
    X(get_GPS_raw_channel_units) \
    X(get_GPS_raw_channel_samples_count) \
    X(get_GPS_raw_channel_samples) \
    X(get_lap_channel_samples_count)
// clang-format on

#define DECLARE(name) static __typeof__(&name) p_##name;
// One static pointer for each listed name, typed from the header's prototype. __typeof__ does not
// evaluate its operand, so the program links without the library. The pointers stay null until
// RESOLVE fills them in main.
FUNCTIONS(DECLARE)

static const char* Text(const char* text) { return text ? text : "(none)"; }

// `count` is the channel's total and `first` the most pairs to print, so the arrays need only the
// smaller of the two. With count 250 and first 3, three pairs are printed and then " ...". `unit`
// must not be null, as its first character is read; an empty one adds nothing.
static void PrintFirst(const char* label, int count, const double* times, const double* values, int first,
                       const char* unit)
{
    int i;
    printf("    %s", label);
    // From 1e5 in magnitude, %.6g would lose digits or turn to an exponent: 1234567.8 would print
    // as 1.23457e+06, where %.2f gives 1234567.80.
    for (i = 0; i < count && i < first; ++i)
        printf(fabs(values[i]) >= 1e5 ? " %.3f:%.2f" : " %.3f:%.6g", times[i], values[i]);
    printf("%s%s%s\n", count > first ? " ..." : "", unit[0] ? " " : "", unit);
}

// Exits with 2 on missing arguments, with 1 when the library, one of its exports or the session
// cannot be opened, and with 0 otherwise, even if some channels gave no samples.
int main(int argc, char** argv)
{
    library lib;
    int index, n, i;
    double start = 0, duration = 0, seconds = 0;
    const kelmatlab_date_time* dt;
    if (argc < 3)
    {
        fprintf(stderr, "usage: %s <libkelmatlab.so | kelmatlab.dll> <session file>\n", argv[0]);
        return 2;
    }
    lib = OPEN_LIBRARY(argv[1]);
    if (!lib)
    {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], LIBRARY_ERROR());
        return 1;
    }
// Looks the export up by its spelled-out name and stores it through a void**, since ISO C defines
// no conversion from an object pointer to a function pointer. The return leaves main, so the macro
// works only inside it, and before the first p_ call.
#define RESOLVE(name)                                                                                                  \
    *(void**)(&p_##name) = LIBRARY_SYMBOL(lib, #name);                                                                 \
    if (!p_##name)                                                                                                     \
    {                                                                                                                  \
        fprintf(stderr, "missing export %s\n", #name);                                                                 \
        return 1;                                                                                                      \
    }
    FUNCTIONS(RESOLVE)

    printf("library built %s %s\n", p_get_library_date(), p_get_library_time());
    index = p_open_file(argv[2]);
    // Only an index above 0 is a session. The error text is fetched and printed before the unload,
    // since the pointer used to get it leads into the library.
    if (index <= 0)
    {
        printf("open_file(%s) = %d: %s\n", argv[2], index, p_get_last_open_error());
        CLOSE_LIBRARY(lib);
        return 1;
    }
    printf("open_file(%s) = %d\n", argv[2], index);

    printf("metadata:\n");
    printf("  track \"%s\", racer \"%s\", vehicle \"%s\"\n", Text(p_get_track_name(index)),
           Text(p_get_racer_name(index)), Text(p_get_vehicle_name(index)));
    printf("  championship \"%s\", session type \"%s\"\n", Text(p_get_championship_name(index)),
           Text(p_get_session_type_name(index)));
    dt = p_get_date_and_time(index);
    // The month counts from 0 and the year from 1900: 124 and 0 print as 2024-01.
    if (dt)
        printf("  date %04d-%02d-%02d time %02d:%02d:%02d\n", dt->years_since_1900 + 1900, dt->month + 1,
               dt->day_of_month, dt->hours, dt->minutes, dt->seconds);
    printf("  logger %u, devices %d:", (unsigned)p_get_logger_id(index), p_get_number_of_devices(index));
    for (i = 0; i < p_get_number_of_devices(index); ++i)
        printf(" %u", (unsigned)p_get_device_id(index, i));
    printf("\n");

    n = p_get_channels_count(index);
    printf("channels: %d\n", n);
    for (i = 0; i < n; ++i)
    {
        int count = p_get_channel_samples_count(index, i);
        printf("  %d \"%s\" [%s] %d samples\n", i, Text(p_get_channel_name(index, i)),
               Text(p_get_channel_units(index, i)), count);
        // Also keeps a negative count from becoming a huge size_t in the allocations.
        if (count > 0)
        {
            double* t = malloc(sizeof(double) * (size_t)count);
            double* v = malloc(sizeof(double) * (size_t)count);
            // Samples are printed only if the call delivered exactly the count asked for. When one
            // allocation failed, the frees below still hold, as free accepts null.
            if (t && v && p_get_channel_samples(index, i, t, v, count) == count)
                PrintFirst("first (s:value):", count, t, v, 4, "");
            free(t);
            free(v);
        }
    }

    n = p_get_laps_count(index);
    printf("laps: %d\n", n);
    for (i = 0; i < n; ++i)
        if (p_get_lap_info(index, i, &start, &duration) == 1)
            printf("  lap %d start %.3f s duration %.3f s, %d samples of channel 0\n", i, start, duration,
                   p_get_lap_channel_samples_count(index, i, 0));
    if (p_get_session_duration(index, &seconds) == 1)
        printf("session duration: %.3f s\n", seconds);

    // Set before the GPS channels are counted and read; the "10 Hz" in the heading below is fixed
    // text and must change with it.
    p_set_GPS_sample_freq(10.0);
    n = p_get_GPS_channels_count(index);
    printf("GPS channels at 10 Hz: %d\n", n);
    for (i = 0; i < n; ++i)
    {
        int count = p_get_GPS_channel_samples_count(index, i);
        double t[3], v[3];
        int got = p_get_GPS_channel_samples(index, i, t, v, 3);
        printf("  %d \"%s\" [%s] %d samples\n", i, Text(p_get_GPS_channel_name(index, i)),
               Text(p_get_GPS_channel_units(index, i)), count);
        // `got` is at most the 3 asked for and bounds the loop to the small arrays, while `count`
        // only decides the " ...". Times are labelled ms here, but s for the logged and raw GPS
        // channels.
        if (got > 0)
            PrintFirst("first (ms:value):", count, t, v, got, "");
    }

    n = p_get_GPS_raw_channels_count(index);
    printf("raw GPS channels: %d\n", n);
    for (i = 0; i < n; ++i)
    {
        int count = p_get_GPS_raw_channel_samples_count(index, i);
        double t[2], v[2];
        int got = p_get_GPS_raw_channel_samples(index, i, t, v, 2);
        printf("  %d \"%s\" [%s] %d samples\n", i, Text(p_get_GPS_raw_channel_name(index, i)),
               Text(p_get_GPS_raw_channel_units(index, i)), count);
        if (got > 0)
            PrintFirst("first (s:value):", count, t, v, got, "");
    }

    printf("close_file_i(%d) = %d\n", index, p_close_file_i(index));
    // Comes last: after the unload no p_ pointer may be called.
    CLOSE_LIBRARY(lib);
    return 0;
}
