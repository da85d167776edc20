/* Loads the runtime probe with dlopen, as a host loads libkelmatlab, runs each of its checks and
 * unloads it. Exits 0 when every check holds.
 *   runtime-probe-host <path of the probe library> */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    static const char* const checks[] = {"probe_exceptions", "probe_threads", "probe_random"};
    int failed = 0;
    unsigned i;
    void* handle;
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <probe library>\n", argv[0]);
        return 2;
    }
    handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL)
    {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    for (i = 0; i < sizeof checks / sizeof checks[0]; ++i)
    {
        int (*check)(void);
        *(void**)&check = dlsym(handle, checks[i]);
        if (check == NULL)
        {
            printf("%s: missing\n", checks[i]);
            failed = 1;
            continue;
        }
        if (check() == 1)
            printf("%s: ok\n", checks[i]);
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
