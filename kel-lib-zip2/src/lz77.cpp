#include "kel-lib-zip2/src/lz77.h"

#include <memory>
#include <new>
#include <zlib.h>

#include "logging/log.h"
#include "platform/fs.h"

namespace
{
constexpr size_t kChunk = 16384;

// Expanded output is gathered and written kOutputBatch bytes at a time: the page cache takes
// large writes at a fraction of the cost of one write per 16 KiB, which would be a good part of
// what the inflate that fills them costs. inflate itself still works on 16 KiB of room per call.
constexpr size_t kOutputBatch = size_t(512) << 10;
static_assert(kOutputBatch % kChunk == 0);

// The two files of one run. The source must be a regular file: a FIFO or a device could block a
// read for good. Opening the destination empties it, so a destination that is the source itself
// is refused before it is opened. An empty path or one with a NUL opens nothing.
struct FilePair
{
    platform::fs::File in;
    platform::fs::File out;
    std::wstring outPath;
    bool atEnd = false; // the last read met the end of the source
    SLz77Failure failure;

    bool Open(const std::wstring& source, const std::wstring& destination)
    {
        if (!in.Open(source, platform::fs::File::Mode::ReadRegular))
            return Failed(in.Error(), true);
        if (in.IsSameFile(destination))
            return Failed(platform::SysError::Exists, false);
        outPath = destination;
        return out.Open(destination, platform::fs::File::Mode::WriteTruncate) || Failed(out.Error(), false);
    }

    // Notes the first cause; false.
    bool Failed(platform::SysError cause, bool atSource)
    {
        if (failure.cause == platform::SysError::None)
            failure = {cause == platform::SysError::None ? platform::SysError::Other : cause, atSource};
        return false;
    }

    // Closes both; on failure (or when the destination cannot be stored whole) the destination
    // is removed. Returns the final result.
    int32_t Finish(int32_t result)
    {
        if (in.IsOpen())
            in.Close();
        if (out.IsOpen())
        {
            if (!out.Close() && result == Z_OK)
            {
                Failed(platform::LastSysError(), false);
                result = Z_ERRNO;
            }
            if (result != Z_OK)
                platform::fs::RemoveFile(outPath);
        }
        return result;
    }

    // Fills `data` with up to kChunk bytes of the source: the count, fewer only at its end; -1 on
    // an error.
    int64_t Read(unsigned char* data)
    {
        const int64_t got = in.ReadFull(data, kChunk);
        atEnd = got >= 0 && got < static_cast<int64_t>(kChunk);
        if (got < 0)
            Failed(platform::LastSysError(), true);
        return got;
    }

    bool Write(const unsigned char* data, size_t count)
    {
        return count == 0 || out.WriteAll(data, count) || Failed(platform::LastSysError(), false);
    }
};
} // namespace

int32_t ILz77::DecodeFile(const std::wstring& source, const std::wstring& destination, SLz77Failure* failure)
{
    unsigned char inBuf[kChunk];
    // inflate fills 16 KiB of it per call, one slice after the other; full, it goes to the file.
    std::unique_ptr<unsigned char[]> outBuf(new (std::nothrow) unsigned char[kOutputBatch]);
    if (!outBuf)
        return Z_MEM_ERROR;
    z_stream zs{};
    int status = inflateInit(&zs);
    if (status != Z_OK)
        return status;

    FilePair files;
    if (!files.Open(source, destination))
    {
        inflateEnd(&zs);
        files.Finish(Z_ERRNO);
        if (failure != nullptr)
            *failure = files.failure;
        return Z_ERRNO;
    }

    size_t pending = 0; // expanded bytes in outBuf not written yet
    uint32_t total = 0;
    int32_t result = Z_OK;
    status = Z_OK;
    for (;;)
    {
        const int64_t got = files.Read(inBuf);
        if (got < 0)
        {
            result = Z_ERRNO;
            break;
        }
        const bool atEnd = files.atEnd;
        if (got == 0)
        {
            // The source ended before the stream did.
            result = status == Z_OK || status == Z_BUF_ERROR ? Z_BUF_ERROR : Z_DATA_ERROR;
            break;
        }
        total += static_cast<uint32_t>(got);
        LogMessage(klog::kZip2, klog::kDebug, {"kel-lib-zip2/src/lz77", "ILz77::DecodeFile"},
                   L"Received %10u B - Ctr % 10u B\n", static_cast<unsigned>(got), static_cast<unsigned>(total));

        zs.next_in = inBuf;
        zs.avail_in = static_cast<uInt>(got);
        do
        {
            if (pending + kChunk > kOutputBatch)
            {
                if (!files.Write(outBuf.get(), pending))
                {
                    result = Z_ERRNO;
                    break;
                }
                pending = 0;
            }
            zs.next_out = outBuf.get() + pending;
            zs.avail_out = kChunk;
            status = inflate(&zs, atEnd ? Z_FINISH : Z_NO_FLUSH);
            pending += kChunk - zs.avail_out;
            if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_STREAM_ERROR)
            {
                result = Z_DATA_ERROR;
                break;
            }
            if (status == Z_MEM_ERROR)
            {
                result = Z_MEM_ERROR;
                break;
            }
        } while (status != Z_STREAM_END && zs.avail_out == 0);
        if (result != Z_OK || status == Z_STREAM_END)
            break;
    }
    // What was expanded goes to the file whatever the outcome, and a write that fails is the
    // result, as when every slice was written as soon as it was expanded.
    if (result != Z_ERRNO && !files.Write(outBuf.get(), pending))
        result = Z_ERRNO;
    inflateEnd(&zs);
    result = files.Finish(result);
    if (failure != nullptr)
        *failure = result == Z_ERRNO ? files.failure : SLz77Failure();
    return result;
}

int32_t ILz77::EncodeFile(const std::wstring& source, const std::wstring& destination)
{
    unsigned char inBuf[kChunk];
    unsigned char outBuf[kChunk];
    z_stream zs{};
    int status = deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    if (status != Z_OK)
        return status;

    FilePair files;
    if (!files.Open(source, destination))
    {
        deflateEnd(&zs);
        files.Finish(Z_ERRNO);
        return Z_ERRNO;
    }

    int32_t result = Z_OK;
    for (;;)
    {
        const int64_t got = files.Read(inBuf);
        if (got < 0)
        {
            result = Z_ERRNO;
            break;
        }
        const int flush = files.atEnd ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = inBuf;
        zs.avail_in = static_cast<uInt>(got);
        do
        {
            zs.next_out = outBuf;
            zs.avail_out = kChunk;
            status = deflate(&zs, flush);
            if (!files.Write(outBuf, kChunk - zs.avail_out))
            {
                result = Z_ERRNO;
                break;
            }
            if (status == Z_MEM_ERROR || status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_STREAM_ERROR)
            {
                result = status == Z_MEM_ERROR ? Z_MEM_ERROR : Z_DATA_ERROR;
                break;
            }
        } while (zs.avail_out == 0);
        if (result != Z_OK || status == Z_STREAM_END)
            break;
    }
    deflateEnd(&zs);
    return files.Finish(result);
}

int64_t GetFileLength(int fd) { return platform::fs::DescriptorLength(fd); }
