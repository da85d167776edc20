/* Loads the runtime probe with dlopen, as a host loads libkelmatlab, runs each of its checks and
 * unloads it. Exits 0 when every check holds. The check that moves the system clock, for every
 * process of the machine, runs only when asked for (scripts/check-debian11 does, as root), and
 * is skipped where the clock cannot be set.
 *   runtime-probe-host <path of the probe library> [--move-clock] */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    static const char* const checks[] = {"probe_exceptions", "probe_threads", "probe_random", "probe_waits",
                                         "probe_clock_moved"};
    int failed = 0, moveClock;
    unsigned i;
    void* handle;
    if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "--move-clock") != 0))
    {
        fprintf(stderr, "usage: %s <probe library> [--move-clock]\n", argv[0]);
        return 2;
    }
    moveClock = argc == 3;
    handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL)
    {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    for (i = 0; i < sizeof checks / sizeof checks[0]; ++i)
    {
        int (*check)(void);
        int result;
        const int movesClock = strcmp(checks[i], "probe_clock_moved") == 0;
        *(void**)&check = dlsym(handle, checks[i]);
        if (check == NULL)
        {
            printf("%s: missing\n", checks[i]);
            failed = 1;
            continue;
        }
        if (movesClock && !moveClock)
        {
            printf("%s: skipped (it moves the system clock of the whole machine: --move-clock)\n", checks[i]);
            continue;
        }
        result = check();
        if (result == 1)
            printf("%s: ok\n", checks[i]);
        else if (movesClock && result == 2)
            printf("%s: skipped (this process may not set the system clock)\n", checks[i]);
        else
        {
            printf("%s: FAILED\n", checks[i]);
            failed = 1;
        }
    }
    if (dlclose(handle) != 0)
    {
        fprintf(stderr, "dlclose: %s\n", dlerror());
        failed = 1;
    }
    return failed;
}
