#pragma once
// Whole files to one zlib stream (RFC 1950) and back, file to file through fixed buffers:
// memory use does not grow with the file.
#include <cstdint>
#include <string>

#include "platform/system-error.h"

// Why a run failed at a file: the system's cause, and whether it was the source (else the
// destination). None for a failure of the stream itself.
struct SLz77Failure
{
    platform::SysError cause = platform::SysError::None;
    bool atSource = false;
};

class ILz77
{
public:
    // Expands the zlib stream in `source` into `destination` (created, or emptied when it
    // exists). 0 once the stream ended; input after the end of the stream is ignored. On failure
    // the partial destination is removed and the result is:
    //   -1 (Z_ERRNO)       the source or the destination cannot be opened, read or written, or
    //                      both name the same file (nothing is changed then);
    //   -3 (Z_DATA_ERROR)  the data is not a valid stream (or asks for a dictionary);
    //   -4 (Z_MEM_ERROR)   zlib ran out of memory;
    //   -5 (Z_BUF_ERROR)   the source ended before the end of the stream (an empty source too);
    //   another negative   the status of a failed inflateInit, before any file is opened.
    // The source of both must be a regular file (opened without waiting; anything else is -1),
    // so a run never blocks on a FIFO or a device. `failure`, when given, gets the cause of -1.
    static int32_t DecodeFile(const std::wstring& source, const std::wstring& destination,
                              SLz77Failure* failure = nullptr);
    // Compresses `source` into `destination` as one zlib stream at the default level. 0 when the
    // stream was finished and written; on failure the partial destination is removed and the
    // result is -1 (open, read or write failed, or the same file), -3, -4, or the status of a
    // failed deflateInit.
    static int32_t EncodeFile(const std::wstring& source, const std::wstring& destination);
};

// Length in bytes of a file open as a C run-time descriptor; the position is left where it was.
// -1 when the descriptor cannot seek.
int64_t GetFileLength(int fd);
