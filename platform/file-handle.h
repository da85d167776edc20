#pragma once
// The system's handle of an open file, one type for every service of the layer: a descriptor on
// POSIX, the value of a handle on Windows; and the making of room when the process may open no
// more files.
#include <cstdint>

namespace platform
{
using FileHandle = std::intptr_t;
// No file: -1 is no descriptor, and no handle of a file that Windows opened.
inline constexpr FileHandle kNoFile = -1;

// Closes one descriptor that the library holds open only for later use (an idle one of a cache of
// open files above this layer): true when it closed one, false when it has none to give up.
using IdleFileCloser = bool (*)() noexcept;
// Every open of the layer that the system refuses for too many open files, of the process or of
// the system, calls the closer and tries again for as long as it closes one, so that no open of
// the library fails while idle descriptors of its own could make room. The closer is called on
// the opening thread and opens no file itself; null (the default) is none.
void SetIdleFileCloser(IdleFileCloser closer) noexcept;
} // namespace platform
