# Cross-builds the Windows x64 DLL and its tests with Debian's MinGW-w64 (POSIX threads flavour,
# for std::thread). KEL_WIN_DEPS names the prefix that scripts/win-deps fills with the libraries
# cross-built for it; the tests run under wine. Everything links statically, so neither the DLL nor
# a test program needs a MinGW runtime DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KEL_MINGW_TRIPLE}-windres)
# MinGW's GCC lets optimized code keep values in caller-saved registers across a call to an inline
# or template function that its own copy of the function leaves alone (-fipa-ra), whereas the
# linker keeps whichever copy it meets first, perhaps one compiled with other flags (a test's, a
# library's) that overwrites them. Every object compiled with this file assumes no more than the
# calling convention: ours and those of the C++ libraries scripts/win-deps builds with it. minizip
# and libxml2 are compiled without it: C libraries, they share no inline or template copy with
# ours. The preset `windows` sets the same, so that a tree configured before keeps no other flags.
set(CMAKE_C_FLAGS_INIT "-fno-ipa-ra")
set(CMAKE_CXX_FLAGS_INIT "-fno-ipa-ra")

# Try-compiles read this file again: they must see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KEL_WIN_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${KEL_MINGW_TRIPLE} ${KEL_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
find_program(KEL_WINE NAMES wine64 wine)
if(KEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KEL_WINE})
endif()
