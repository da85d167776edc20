#include "kel-lib-zip2/src/zip-archive/zip-internal.h"

#include "platform/fs.h"

#include <new>
#include <zlib.h>

namespace zip_internal
{
namespace
{
// minizip asks for positions the platform file does not report: the stream keeps its own.
struct Stream
{
    platform::fs::File file;
    uint64_t position = 0;
    bool failed = false;
};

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
    if (!stream->file.Open(platform::fs::FromSystemPath(static_cast<const char*>(name)), how))
    {
        delete stream;
        return nullptr;
    }
    return stream;
}

uLong Read(voidpf, voidpf s, void* data, uLong size)
{
    auto* stream = static_cast<Stream*>(s);
    const int64_t n = stream->file.ReadFull(data, size);
    if (n < 0)
    {
        stream->failed = true;
        return 0;
    }
    stream->position += static_cast<uint64_t>(n);
    return static_cast<uLong>(n);
}

uLong Write(voidpf, voidpf s, const void* data, uLong size)
{
    auto* stream = static_cast<Stream*>(s);
    if (!stream->file.WriteAll(data, size))
    {
        stream->failed = true;
        return 0;
    }
    stream->position += size;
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
        base = stream->file.Size();
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    const int64_t at = base + static_cast<int64_t>(offset);
    if (base < 0 || !stream->file.Seek(at))
        return -1;
    stream->position = static_cast<uint64_t>(at);
    return 0;
}

int Close(voidpf, voidpf s)
{
    auto* stream = static_cast<Stream*>(s);
    const bool ok = stream->file.Close();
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
    return (last == '/' || last == '\\') ? folder + relative : folder + "/" + relative;
}
} // namespace zip_internal
