#pragma once
// The system's handle of an open file, one type for every service of the layer: a descriptor on
// POSIX, the value of a handle on Windows.
#include <cstdint>

namespace platform
{
using FileHandle = std::intptr_t;
// No file: -1 is no descriptor, and no handle of a file that Windows opened.
inline constexpr FileHandle kNoFile = -1;
} // namespace platform
