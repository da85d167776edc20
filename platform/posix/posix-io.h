#pragma once
// Descriptor helpers the POSIX implementation files of the platform layer share; nothing outside
// them includes this header.
#include <cstddef>
#include <sys/types.h>

#include "platform/file-handle.h"

namespace platform::posix
{
// The descriptor a handle of the layer holds.
inline int Fd(FileHandle file) { return static_cast<int>(file); }

// open() with O_CLOEXEC, retried when a signal interrupts it and, when the process or the system
// has no descriptor left, for as long as idle ones are given up (SetIdleFileCloser); -1 on
// failure (errno says why).
int OpenRetry(const char* path, int flags, mode_t mode = 0);
// Opens without waiting: a FIFO with no peer would otherwise hold the caller (and the host) in
// open() for good. Reading such a FIFO then meets its end at once, writing fails; the descriptor
// blocks again for the reads and writes that follow.
int OpenNoWait(const char* path, int flags, mode_t mode = 0);
// read() retried when a signal interrupts it.
ssize_t ReadFd(int fd, void* data, size_t size);
// Writes all bytes; false when any could not be written.
bool WriteFd(int fd, const void* data, size_t size);
} // namespace platform::posix
