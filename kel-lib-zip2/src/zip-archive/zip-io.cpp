#include "kel-lib-zip2/src/zip-archive/zip-internal.h"

#include "platform/fs.h"
#include "platform/path-separators.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>
#include <zlib.h>

namespace zip_internal
{
namespace
{
// minizip asks for positions the platform file does not report: the stream keeps its own.
// It reads the headers a few bytes at a time and seeks before every piece of entry data, so an
// archive opened for reading is read ahead: seeks only move the position, and a read outside
// what is held refills it from there.
// An archive that is written is made beside its path (an append starts from a copy of the old
// one) and takes its name at the close only when every write succeeded: a failed write leaves the
// old archive, or none, as it was.
struct Stream
{
    platform::fs::File read;
    platform::fs::FileReplacement replacement;
    bool writes = false;
    platform::fs::File& file() { return writes ? replacement.Out() : read; }
    uint64_t position = 0;
    bool failed = false;
    std::vector<char> ahead; // empty unless the archive is only read
    uint64_t aheadAt = 0;    // file offset of ahead[0]
    size_t aheadSize = 0;
    uint64_t fileAt = 0; // where the file itself stands
};

constexpr size_t kReadAheadSize = size_t(64) << 10;
constexpr uint64_t kUnknownOffset = ~uint64_t(0); // after a failed call

bool SeekFile(Stream& stream, uint64_t at)
{
    if (stream.fileAt != at && !stream.file().Seek(static_cast<int64_t>(at)))
        return false;
    stream.fileAt = at;
    return true;
}

// Reads from the file at the stream's position; -1 on an error.
int64_t ReadFile(Stream& stream, void* data, size_t size)
{
    if (!SeekFile(stream, stream.position))
        return -1;
    const int64_t n = stream.file().ReadFull(data, size);
    stream.fileAt = n < 0 ? kUnknownOffset : stream.fileAt + static_cast<uint64_t>(n);
    return n;
}

int64_t ReadAhead(Stream& stream, char* data, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        if (stream.position >= stream.aheadAt && stream.position < stream.aheadAt + stream.aheadSize)
        {
            const size_t from = static_cast<size_t>(stream.position - stream.aheadAt);
            const size_t n = std::min(size - done, stream.aheadSize - from);
            std::memcpy(data + done, stream.ahead.data() + from, n);
            done += n;
            stream.position += n;
            continue;
        }
        // A piece as large as the buffer goes straight to the caller.
        const bool direct = size - done >= stream.ahead.size();
        const int64_t n = direct ? ReadFile(stream, data + done, size - done)
                                 : ReadFile(stream, stream.ahead.data(), stream.ahead.size());
        if (n < 0)
            return -1;
        if (direct)
        {
            done += static_cast<size_t>(n);
            stream.position += static_cast<uint64_t>(n);
            break;
        }
        stream.aheadAt = stream.position;
        stream.aheadSize = static_cast<size_t>(n);
        if (n == 0)
            break;
    }
    return static_cast<int64_t>(done);
}

// The fresh archive beside `path`, for an append holding a copy of the old one.
bool BeginReplacement(Stream& stream, const std::wstring& path, bool append)
{
    if (!stream.replacement.Begin(path))
        return false;
    if (!append)
        return true;
    platform::fs::File old;
    int64_t size = -1;
    if (!old.Open(path, platform::fs::File::Mode::Read) || (size = old.Size()) < 0 ||
        !stream.replacement.Out().CopyFrom(old, 0, static_cast<uint64_t>(size)))
    {
        stream.replacement.Discard();
        return false;
    }
    stream.fileAt = kUnknownOffset;
    return true;
}

voidpf Open(voidpf, const void* name, int mode)
{
    if (name == nullptr)
        return nullptr;
    using Mode = platform::fs::File::Mode;
    Mode how = Mode::Read;
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ)
        how = Mode::Read;
    else if (mode & ZLIB_FILEFUNC_MODE_EXISTING)
        how = Mode::ReadWrite; // appending to an archive reads its directory and writes behind it
    else if (mode & ZLIB_FILEFUNC_MODE_CREATE)
        how = Mode::WriteTruncate;
    auto* stream = new (std::nothrow) Stream;
    if (stream == nullptr)
        return nullptr;
    const std::wstring path = platform::fs::FromSystemPath(static_cast<const char*>(name));
    stream->writes = how != Mode::Read;
    if (!(stream->writes ? BeginReplacement(*stream, path, how == Mode::ReadWrite) : stream->read.Open(path, how)))
    {
        delete stream;
        return nullptr;
    }
    if (how == Mode::Read)
    {
        try
        {
            stream->ahead.resize(kReadAheadSize);
        }
        catch (const std::bad_alloc&)
        {
            // Read piece by piece as asked.
        }
    }
    return stream;
}

uLong Read(voidpf, voidpf s, void* data, uLong size)
{
    auto* stream = static_cast<Stream*>(s);
    int64_t n = 0;
    if (!stream->ahead.empty())
        n = ReadAhead(*stream, static_cast<char*>(data), size);
    else if ((n = ReadFile(*stream, data, size)) > 0)
        stream->position += static_cast<uint64_t>(n);
    if (n < 0)
    {
        stream->failed = true;
        return 0;
    }
    return static_cast<uLong>(n);
}

uLong Write(voidpf, voidpf s, const void* data, uLong size)
{
    auto* stream = static_cast<Stream*>(s);
    if (!SeekFile(*stream, stream->position) || !stream->file().WriteAll(data, size))
    {
        stream->fileAt = kUnknownOffset;
        stream->failed = true;
        return 0;
    }
    stream->position += size;
    stream->fileAt = stream->position;
    return size;
}

ZPOS64_T Tell(voidpf, voidpf s) { return static_cast<Stream*>(s)->position; }

long Seek(voidpf, voidpf s, ZPOS64_T offset, int origin)
{
    auto* stream = static_cast<Stream*>(s);
    int64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = static_cast<int64_t>(stream->position);
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = stream->file().Size();
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    const int64_t at = base + static_cast<int64_t>(offset);
    if (base < 0 || at < 0)
        return -1;
    // The file follows at the next read or write.
    stream->position = static_cast<uint64_t>(at);
    return 0;
}

int Close(voidpf, voidpf s)
{
    auto* stream = static_cast<Stream*>(s);
    bool ok = false;
    if (!stream->writes)
        ok = stream->read.Close();
    else if (stream->failed)
        stream->replacement.Discard();
    else
        ok = stream->replacement.Commit();
    delete stream;
    return ok ? 0 : -1;
}

int Error(voidpf, voidpf s) { return static_cast<Stream*>(s)->failed ? 1 : 0; }
} // namespace

zlib_filefunc64_def PlatformFileFunctions()
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = Open;
    functions.zread_file = Read;
    functions.zwrite_file = Write;
    functions.ztell64_file = Tell;
    functions.zseek64_file = Seek;
    functions.zclose_file = Close;
    functions.zerror_file = Error;
    functions.opaque = nullptr;
    return functions;
}

TraditionalCipher::TraditionalCipher(const char* password) : keys_{0x12345678u, 0x23456789u, 0x34567890u}
{
    for (const char* p = password; *p != '\0'; ++p)
        Update(static_cast<uint8_t>(*p));
}

void TraditionalCipher::Update(uint8_t plain)
{
    const z_crc_t* table = get_crc_table();
    keys_[0] = table[(keys_[0] ^ plain) & 0xFFu] ^ (keys_[0] >> 8);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFFu)) * 134775813u + 1u;
    keys_[2] = table[(keys_[2] ^ (keys_[1] >> 24)) & 0xFFu] ^ (keys_[2] >> 8);
}

uint8_t TraditionalCipher::KeyStream() const
{
    const uint32_t t = (keys_[2] | 2u) & 0xFFFFu;
    return static_cast<uint8_t>((t * (t ^ 1u)) >> 8);
}

uint8_t TraditionalCipher::Encrypt(uint8_t plain)
{
    const uint8_t out = plain ^ KeyStream();
    Update(plain);
    return out;
}

std::string JoinPath(const std::string& folder, const std::string& relative)
{
    if (folder.empty())
        return relative;
    const char last = folder.back();
    return platform::IsPathSeparator(last) ? folder + relative : folder + "/" + relative;
}
} // namespace zip_internal
