/* Loads the library, opens a session and unloads the library with the session still open: the
 * unload closes it and gives back its files, and returns.
 *   unload-open-host <library> <session file> */
#include <stdio.h>

#include "export/kelmatlab.h"

#if defined(_WIN32)
#include <windows.h>
#define OPEN_LIBRARY(path) LoadLibraryA(path)
#define FIND_SYMBOL(lib, name) ((void*)GetProcAddress(lib, name))
#define CLOSE_LIBRARY(lib) FreeLibrary(lib)
typedef HMODULE Library;
#else
#include <dlfcn.h>
#define OPEN_LIBRARY(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#define FIND_SYMBOL(lib, name) dlsym(lib, name)
#define CLOSE_LIBRARY(lib) dlclose(lib)
typedef void* Library;
#endif

int main(int argc, char** argv)
{
    typedef __typeof__(&open_file) OpenFile;
    Library lib;
    OpenFile openFile;
    int index;
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s <library> <session file>\n", argv[0]);
        return 2;
    }
    lib = OPEN_LIBRARY(argv[1]);
    if (lib == NULL)
    {
        fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    *(void**)&openFile = FIND_SYMBOL(lib, "open_file");
    index = openFile != NULL ? openFile(argv[2]) : -1;
    if (index < 1)
    {
        fprintf(stderr, "open_file(%s) = %d\n", argv[2], index);
        return 1;
    }
    /* What is timed: a hang here is the fault. */
    CLOSE_LIBRARY(lib);
    printf("unloaded with session %d open\n", index);
    return 0;
}
