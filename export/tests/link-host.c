/* A host that carries its own zlib entry points (which fail) and loads the library at run time,
 * again and again: each round opens a compressed session, reads it, closes it and unloads the
 * library. The library must expand the session with its own zlib, and each unload must leave no
 * trace of it in the process's mappings.
 *   link-host <path of libkelmatlab.so> <compressed session> <rounds> [--any-mapping-count]
 * --any-mapping-count leaves the number of mappings unchecked (a run under a tool that maps memory
 * of its own, such as valgrind); the library must still be gone after each unload. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "export/kelmatlab.h"

/* The host's own zlib: exported to the global scope (the host links with --export-dynamic), so a
 * library that took its zlib from there would get these. */
static int g_hostZlibCalls = 0;
int inflateInit_(void* stream, const char* version, int size)
{
    (void)stream, (void)version, (void)size;
    ++g_hostZlibCalls;
    return -2; /* Z_STREAM_ERROR */
}
int inflate(void* stream, int flush)
{
    (void)stream, (void)flush;
    ++g_hostZlibCalls;
    return -2;
}

/* The number of mappings, and whether one of them is the file named by `name`. */
static int Mappings(const char* name, int* found)
{
    char line[4096];
    int count = 0;
    FILE* maps = fopen("/proc/self/maps", "r");
    *found = 0;
    if (maps == NULL)
        return -1;
    while (fgets(line, sizeof line, maps) != NULL)
    {
        ++count;
        if (strstr(line, name) != NULL)
            *found = 1;
    }
    fclose(maps);
    return count;
}

static int Round(const char* library, const char* session, int round)
{
    typedef __typeof__(&open_file) OpenFile;
    typedef __typeof__(&close_file_i) CloseFile;
    typedef __typeof__(&get_channels_count) ChannelsCount;
    typedef __typeof__(&get_last_open_error) LastOpenError;
    OpenFile openFile;
    CloseFile closeFile;
    ChannelsCount channelsCount;
    LastOpenError lastOpenError;
    int index, channels, ok = 1;
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL)
    {
        fprintf(stderr, "round %d: dlopen: %s\n", round, dlerror());
        return 0;
    }
    openFile = (OpenFile)dlsym(handle, "open_file");
    closeFile = (CloseFile)dlsym(handle, "close_file_i");
    channelsCount = (ChannelsCount)dlsym(handle, "get_channels_count");
    lastOpenError = (LastOpenError)dlsym(handle, "get_last_open_error");
    if (!openFile || !closeFile || !channelsCount || !lastOpenError)
    {
        fprintf(stderr, "round %d: a function is missing\n", round);
        dlclose(handle);
        return 0;
    }
    index = openFile(session);
    channels = index > 0 ? channelsCount(index) : 0;
    if (index <= 0 || channels <= 0)
    {
        const char* error = lastOpenError();
        fprintf(stderr, "round %d: open_file gave %d, %d channels: %s\n", round, index, channels,
                error ? error : "(no text)");
        ok = 0;
    }
    if (index > 0 && closeFile(index) != index)
    {
        fprintf(stderr, "round %d: close_file_i failed\n", round);
        ok = 0;
    }
    if (dlclose(handle) != 0)
    {
        fprintf(stderr, "round %d: dlclose: %s\n", round, dlerror());
        ok = 0;
    }
    return ok;
}

int main(int argc, char** argv)
{
    const char* library;
    const char* name;
    int rounds, r, found, first = 0, count, countMappings;
    countMappings = argc == 4;
    if (!countMappings && !(argc == 5 && strcmp(argv[4], "--any-mapping-count") == 0))
    {
        fprintf(stderr, "usage: %s <library> <compressed session> <rounds> [--any-mapping-count]\n", argv[0]);
        return 2;
    }
    library = argv[1];
    rounds = atoi(argv[3]);
    name = strrchr(library, '/') ? strrchr(library, '/') + 1 : library;
    if (dlsym(RTLD_DEFAULT, "inflate") != (void*)&inflate)
    {
        fprintf(stderr, "the host's inflate is not in the global scope: the test proves nothing\n");
        return 1;
    }
    for (r = 1; r <= rounds; ++r)
    {
        if (!Round(library, argv[2], r))
            return 1;
        count = Mappings(name, &found);
        if (found)
        {
            fprintf(stderr, "round %d: %s is still mapped after dlclose\n", r, name);
            return 1;
        }
        if (r == 1)
            first = count;
        else if (countMappings && count > first)
        {
            fprintf(stderr, "round %d: %d mappings, %d after the first round\n", r, count, first);
            return 1;
        }
    }
    if (g_hostZlibCalls != 0)
    {
        fprintf(stderr, "the library called the host's zlib %d times\n", g_hostZlibCalls);
        return 1;
    }
    printf("%d rounds: the library's own zlib, unloaded each time, %d mappings\n", rounds, first);
    return 0;
}
