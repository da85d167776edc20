#pragma once
// Whole files or buffers to one zlib stream (RFC 1950) and back, through fixed buffers: the file
// road's memory use does not grow with the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    // The results of a run; the values are zlib's own statuses of the same meaning. A failed
    // inflateInit or deflateInit gives its status, which may be another negative value.
    enum Result : int32_t
    {
        kOk = 0,
        kFileError = -1,   // a file cannot be opened, read or written, or source and destination are one
        kDataError = -3,   // the data is not a valid stream (or asks for a dictionary)
        kOutOfMemory = -4, // zlib, or the buffer of the memory road, ran out of memory
        kTruncated = -5,   // the input ended before the end of the stream (an empty input too)
    };

    // Expands the zlib stream in `source` into `destination` (created, or emptied when it
    // exists). kOk once the stream ended; input after the end of the stream is ignored. On
    // failure the partial destination is removed and the result is kFileError (nothing is
    // changed when both name the same file), kDataError, kOutOfMemory or kTruncated.
    // The source of both must be a regular file (opened without waiting; anything else is
    // kFileError), so a run never blocks on a FIFO or a device. `failure`, when given, gets the
    // cause of kFileError.
    static int32_t DecodeFile(const std::wstring& source, const std::wstring& destination,
                              SLz77Failure* failure = nullptr);
    // Compresses `source` into `destination` as one zlib stream at the default level. kOk when
    // the stream was finished and written; on failure the partial destination is removed and the
    // result is kFileError (open, read or write failed, or the same file), kDataError or
    // kOutOfMemory.
    static int32_t EncodeFile(const std::wstring& source, const std::wstring& destination);

    // The same from `size` bytes at `data` into `out` (replaced; emptied on failure), with the
    // results of the file road but kFileError, which the memory road never gives: kOutOfMemory
    // also when `out` cannot grow.
    static int32_t Decode(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
    static int32_t Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
};

// Length in bytes of a file open as a C run-time descriptor; the position is left where it was.
// -1 when the descriptor cannot seek.
int64_t GetFileLength(int fd);
