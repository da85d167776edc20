#include "kel-lib-zip2/src/lz77.h"

#include <algorithm>
#include <memory>
#include <new>
#define ZLIB_CONST
#include <zlib.h>

#include "logging/log.h"
#include "platform/fs.h"

static_assert(ILz77::kOk == Z_OK && ILz77::kFileError == Z_ERRNO && ILz77::kDataError == Z_DATA_ERROR &&
              ILz77::kOutOfMemory == Z_MEM_ERROR && ILz77::kTruncated == Z_BUF_ERROR);

namespace
{
constexpr size_t kChunk = 16384;

// Expanded output is gathered and written kOutputBatch bytes at a time: the page cache takes
// large writes at a fraction of the cost of one write per 16 KiB, which would be a good part of
// what the inflate that fills them costs. inflate itself still works on 16 KiB of room per call.
constexpr size_t kOutputBatch = size_t(512) << 10;
static_assert(kOutputBatch % kChunk == 0);

// Where a run's input comes from: pieces of kChunk bytes, fewer only at the end.
class IByteSource
{
public:
    // The next piece (`data` points at it until the next call): its count, 0 past the end, -1 on
    // an error.
    virtual int64_t Next(const unsigned char*& data) = 0;

protected:
    ~IByteSource() = default;
};

// Where a run's output goes, kChunk bytes of room at a time.
class IByteSink
{
public:
    // Room for kChunk bytes, valid until Produced; null when there is none (FailureResult).
    virtual unsigned char* Room() = 0;
    virtual void Produced(size_t count) = 0;
    // Stores what is still held; false when it cannot (FailureResult).
    virtual bool Finish() = 0;
    // The result of a run that the sink failed.
    virtual int32_t FailureResult() const = 0;

protected:
    ~IByteSink() = default;
};

class CMemorySource final : public IByteSource
{
public:
    CMemorySource(const uint8_t* data, size_t size) : data_(data), left_(size) {}

    int64_t Next(const unsigned char*& data) override
    {
        const size_t count = std::min(left_, kChunk);
        data = data_;
        data_ += count;
        left_ -= count;
        return static_cast<int64_t>(count);
    }

private:
    const unsigned char* data_;
    size_t left_;
};

// The vector grows by itself (geometrically), the bytes past what was produced cut at the end.
class CMemorySink final : public IByteSink
{
public:
    explicit CMemorySink(std::vector<uint8_t>& out) : out_(out) { out_.clear(); }

    unsigned char* Room() override
    {
        try
        {
            if (out_.size() < used_ + kChunk)
                out_.resize(used_ + kChunk);
        }
        catch (const std::exception&) // bad_alloc, or length_error past the vector's maximum
        {
            return nullptr;
        }
        return out_.data() + used_;
    }
    void Produced(size_t count) override { used_ += count; }
    bool Finish() override
    {
        out_.resize(used_);
        return true;
    }
    int32_t FailureResult() const override { return ILz77::kOutOfMemory; }

private:
    std::vector<uint8_t>& out_;
    size_t used_ = 0;
};

// The two files of one run. The source must be a regular file: a FIFO or a device could block a
// read for good. The destination is written beside its path and takes its name only when the run
// succeeded, so a file there stays whole on any failure; a destination that is the source itself
// is refused. An empty path or one with a NUL opens nothing.
class CFilePair final : public IByteSource, public IByteSink
{
public:
    SLz77Failure failure;

    // False when the batch buffer cannot be had (kOutOfMemory).
    bool Allocate()
    {
        batch_.reset(new (std::nothrow) unsigned char[kOutputBatch]);
        return batch_ != nullptr;
    }

    bool Open(const std::wstring& source, const std::wstring& destination)
    {
        if (!in_.Open(source, platform::fs::File::Mode::ReadRegular))
            return Failed(in_.Error(), true);
        if (in_.IsSameFile(destination))
            return Failed(platform::SysError::Exists, false);
        return out_.Begin(destination) || Failed(out_.Cause(), false);
    }

    // Closes both; the destination takes its name only after a run that succeeded and was stored
    // whole. Returns the final result.
    int32_t Close(int32_t result)
    {
        if (in_.IsOpen())
            in_.Close();
        if (out_.Out().IsOpen())
        {
            if (result != ILz77::kOk)
                out_.Discard();
            else if (!out_.Commit())
            {
                Failed(out_.Cause(), false);
                result = ILz77::kFileError;
            }
        }
        return result;
    }

    int64_t Next(const unsigned char*& data) override
    {
        const int64_t got = in_.ReadFull(input_, kChunk);
        if (got < 0)
            Failed(platform::LastSysError(), true);
        data = input_;
        return got;
    }

    // The batch is written once the next kChunk bytes would not fit in it.
    unsigned char* Room() override
    {
        if (pending_ + kChunk > kOutputBatch)
        {
            if (!Write(pending_))
                return nullptr;
            pending_ = 0;
        }
        return batch_.get() + pending_;
    }
    void Produced(size_t count) override { pending_ += count; }
    bool Finish() override
    {
        const bool written = Write(pending_);
        pending_ = 0;
        return written;
    }
    int32_t FailureResult() const override { return ILz77::kFileError; }

private:
    platform::fs::File in_;
    platform::fs::FileReplacement out_;
    unsigned char input_[kChunk];
    std::unique_ptr<unsigned char[]> batch_;
    size_t pending_ = 0; // bytes in batch_ not written yet

    // Notes the first cause; false.
    bool Failed(platform::SysError cause, bool atSource)
    {
        if (failure.cause == platform::SysError::None)
            failure = {cause == platform::SysError::None ? platform::SysError::Other : cause, atSource};
        return false;
    }

    bool Write(size_t count)
    {
        return count == 0 || out_.Write(batch_.get(), count) || Failed(platform::LastSysError(), false);
    }
};

// A zlib stream that ends itself.
class CStream
{
public:
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;
    explicit CStream(bool inflating) : inflating_(inflating)
    {
        status_ = inflating ? inflateInit(&zs) : deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    }
    ~CStream()
    {
        if (status_ != Z_OK)
            return;
        if (inflating_)
            inflateEnd(&zs);
        else
            deflateEnd(&zs);
    }
    int InitStatus() const { return status_; }

    z_stream zs{};

private:
    bool inflating_;
    int status_;
};

// The one expansion loop of both roads. Ends on the first failure; what was expanded reaches the
// sink whatever the outcome, and a sink that fails is the result.
int32_t InflateAll(z_stream& zs, IByteSource& source, IByteSink& sink, const char* function)
{
    uint32_t total = 0;
    int status = Z_OK;
    int32_t result = ILz77::kOk;
    for (;;)
    {
        const unsigned char* piece = nullptr;
        const int64_t got = source.Next(piece);
        if (got < 0)
        {
            result = ILz77::kFileError;
            break;
        }
        if (got == 0)
        {
            // The input ended before the stream did.
            result = status == Z_OK || status == Z_BUF_ERROR ? ILz77::kTruncated : ILz77::kDataError;
            break;
        }
        const bool atEnd = got < static_cast<int64_t>(kChunk);
        total += static_cast<uint32_t>(got);
        LogMessage(klog::kZip2, klog::kDebug, {"kel-lib-zip2/src/lz77", function}, L"Received %10u B - Ctr % 10u B\n",
                   static_cast<unsigned>(got), static_cast<unsigned>(total));

        zs.next_in = piece;
        zs.avail_in = static_cast<uInt>(got);
        do
        {
            unsigned char* room = sink.Room();
            if (room == nullptr)
            {
                result = sink.FailureResult();
                break;
            }
            zs.next_out = room;
            zs.avail_out = kChunk;
            status = inflate(&zs, atEnd ? Z_FINISH : Z_NO_FLUSH);
            sink.Produced(kChunk - zs.avail_out);
            if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_STREAM_ERROR)
            {
                result = ILz77::kDataError;
                break;
            }
            if (status == Z_MEM_ERROR)
            {
                result = ILz77::kOutOfMemory;
                break;
            }
        } while (status != Z_STREAM_END && zs.avail_out == 0);
        if (result != ILz77::kOk || status == Z_STREAM_END)
            break;
    }
    if (result != sink.FailureResult() && !sink.Finish())
        result = sink.FailureResult();
    return result;
}

// The one compression loop of both roads, failing as InflateAll does.
int32_t DeflateAll(z_stream& zs, IByteSource& source, IByteSink& sink)
{
    int32_t result = ILz77::kOk;
    int status = Z_OK;
    for (;;)
    {
        const unsigned char* piece = nullptr;
        const int64_t got = source.Next(piece);
        if (got < 0)
        {
            result = ILz77::kFileError;
            break;
        }
        const int flush = got < static_cast<int64_t>(kChunk) ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = piece;
        zs.avail_in = static_cast<uInt>(got);
        do
        {
            unsigned char* room = sink.Room();
            if (room == nullptr)
            {
                result = sink.FailureResult();
                break;
            }
            zs.next_out = room;
            zs.avail_out = kChunk;
            status = deflate(&zs, flush);
            sink.Produced(kChunk - zs.avail_out);
            if (status == Z_MEM_ERROR || status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_STREAM_ERROR)
            {
                result = status == Z_MEM_ERROR ? ILz77::kOutOfMemory : ILz77::kDataError;
                break;
            }
        } while (zs.avail_out == 0);
        if (result != ILz77::kOk || status == Z_STREAM_END)
            break;
    }
    if (result != sink.FailureResult() && !sink.Finish())
        result = sink.FailureResult();
    return result;
}

// A file-to-file run: the stream is made before either file is opened, as a failed init changes
// nothing.
template <class Loop>
int32_t RunOnFiles(bool inflating, const std::wstring& source, const std::wstring& destination, SLz77Failure* failure,
                   Loop&& loop)
{
    CFilePair files;
    if (!files.Allocate())
        return ILz77::kOutOfMemory;
    CStream stream(inflating);
    if (stream.InitStatus() != Z_OK)
        return stream.InitStatus();
    int32_t result = ILz77::kFileError;
    if (files.Open(source, destination))
        result = loop(stream.zs, files);
    result = files.Close(result);
    if (failure != nullptr)
        *failure = result == ILz77::kFileError ? files.failure : SLz77Failure();
    return result;
}

template <class Loop>
int32_t RunInMemory(bool inflating, const uint8_t* data, size_t size, std::vector<uint8_t>& out, Loop&& loop)
{
    out.clear();
    CStream stream(inflating);
    if (stream.InitStatus() != Z_OK)
        return stream.InitStatus();
    CMemorySource source(data, size);
    CMemorySink sink(out);
    const int32_t result = loop(stream.zs, source, sink);
    if (result != ILz77::kOk)
        std::vector<uint8_t>().swap(out);
    return result;
}
} // namespace

int32_t ILz77::DecodeFile(const std::wstring& source, const std::wstring& destination, SLz77Failure* failure)
{
    return RunOnFiles(true, source, destination, failure,
                      [](z_stream& zs, CFilePair& files) { return InflateAll(zs, files, files, "ILz77::DecodeFile"); });
}

int32_t ILz77::EncodeFile(const std::wstring& source, const std::wstring& destination)
{
    return RunOnFiles(false, source, destination, nullptr,
                      [](z_stream& zs, CFilePair& files) { return DeflateAll(zs, files, files); });
}

int32_t ILz77::Decode(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    return RunInMemory(true, data, size, out, [](z_stream& zs, IByteSource& source, IByteSink& sink) {
        return InflateAll(zs, source, sink, "ILz77::Decode");
    });
}

int32_t ILz77::Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    return RunInMemory(false, data, size, out, DeflateAll);
}

int64_t GetFileLength(int fd) { return platform::fs::DescriptorLength(fd); }
