/*
 * Writes zip archives through minizip: opens a file to create or extend, adds single files or a
 * folder tree, and closes it. The folder walk hands its files to AddFileToZip, which gathers time,
 * size class and, for encryption, the CRC before the entry is opened, then copies the contents
 * through the caller's buffer. Without a password minizip deflates; with one the entry is opened
 * raw and WriteEncrypted compresses and encrypts by itself. A ZipWriter carries handle and buffer
 * from call to call and has to end in CloseZipWriter, whereas ZipFolderToFile does everything in
 * one call.
 */
#include "kel-lib-zip2/src/zip-archive/zip-archive.h"
#include "kel-lib-zip2/src/zip-archive/zip-internal.h"

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/random.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <zlib.h>

#include <minizip/zip.h>

namespace
{
constexpr uint64_t kSourceBufferSize = 16384;
// The zip format uses this value in a 32-bit size field to say that the real size is in the zip64
// data, so a file of exactly this size already needs zip64.
constexpr uint64_t kLargeFileSize = 0xFFFFFFFFull;

std::wstring Wide(const char* path) { return platform::fs::FromSystemPath(path); }

bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

// Deflates (or stores, at level 0) and encrypts the source into the open raw entry.
int WriteEncrypted(zipFile archive, platform::fs::File& source, int level, const char* password, uint32_t crc,
                   char* buffer, uint64_t bufferSize)
{
    // One cipher object serves the whole entry. Its keys change with the bytes it has encrypted,
    // so the header goes first and the data follows in file order.
    zip_internal::TraditionalCipher cipher(password);
    uint8_t header[12];
    if (!platform::ReadSystemEntropy(header, 11))
        return ZIP_ERRNO;
    // A CRC of 0x12345678 puts 0x12 here.
    header[11] = static_cast<uint8_t>(crc >> 24); // lets a reader check the password
    for (uint8_t& b : header)
        b = cipher.Encrypt(b);
    if (zipWriteInFileInZip(archive, header, sizeof header) != ZIP_OK)
        return ZIP_ERRNO;

    // The stored road copies up to bufferSize bytes into this buffer at once, so it must not be
    // smaller than that.
    std::vector<uint8_t> out(bufferSize + 64);
    // Encrypts the first n bytes in place and writes them; each batch may pass through here only
    // once.
    auto emit = [&](size_t n) {
        for (size_t i = 0; i < n; ++i)
            out[i] = cipher.Encrypt(out[i]);
        return zipWriteInFileInZip(archive, out.data(), static_cast<unsigned>(n));
    };
    z_stream z{};
    const bool deflating = level != 0;
    // Negative window bits give raw deflate data without zlib header and trailer, which is what a
    // zip entry holds. The value matches the one given when the entry was opened.
    if (deflating && deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return ZIP_INTERNALERROR;
    int code = ZIP_OK;
    for (bool end = false; !end && code == ZIP_OK;)
    {
        const int64_t n = source.Read(buffer, bufferSize);
        if (n < 0)
        {
            code = ZIP_ERRNO;
            break;
        }
        // A read of 0 bytes marks the end, but the pass still runs: deflate holds back data that
        // only Z_FINISH brings out.
        end = n == 0;
        if (!deflating)
        {
            std::memcpy(out.data(), buffer, static_cast<size_t>(n));
            code = emit(static_cast<size_t>(n));
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(buffer);
        z.avail_in = static_cast<uInt>(n);
        // A full output buffer means that more may be waiting, so deflate is called again. Room
        // left over means that the whole input has been taken.
        do
        {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int r = deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
            // Only this code is a failure. Z_BUF_ERROR can come up when the call before filled the
            // buffer exactly and nothing is left; produced is then 0 and the loop ends.
            if (r == Z_STREAM_ERROR)
                code = ZIP_INTERNALERROR;
            else if (const size_t produced = out.size() - z.avail_out; produced > 0)
                code = emit(produced);
        } while (code == ZIP_OK && z.avail_out == 0);
    }
    if (deflating)
        deflateEnd(&z);
    return code;
}
} // namespace

int ZipFileExists(const char* path)
{
    platform::fs::File f;
    return !IsEmpty(path) && f.Open(Wide(path), platform::fs::File::Mode::Read) ? 1 : 0;
}

// Modes 1 and 2 hold only for a file that can be opened; everything else becomes 0.
int ZipEffectiveMode(const char* path, int mode)
{
    if ((mode == 1 || mode == 2) && ZipFileExists(path))
        return mode;
    return 0;
}

// Packs the local modification time into the DOS form, date in the upper half. 2024-03-15 14:30:45
// gives the date (44 << 9) | (3 << 5) | 15 = 0x586F and the time (14 << 11) | (30 << 5) | 22 =
// 0x73D6, together 0x586F73D6. Returns 1, or 0 with the value set to 0.
int GetFileDosDateTime(const char* path, uint32_t& dosDateTime)
{
    dosDateTime = 0;
    platform::fs::FileStat st;
    std::tm t{};
    if (IsEmpty(path) || platform::fs::Stat(Wide(path), st) != platform::SysError::None ||
        !platform::BreakLocalTime(st.modificationTime, t))
        return 0;
    // DOS years start at 1980. An earlier year is taken as 1980, since the unsigned subtraction
    // would wrap and spill into the result.
    const uint32_t year = t.tm_year < 80 ? 0u : static_cast<uint32_t>(t.tm_year - 80);
    const uint32_t date = (year << 9) | (static_cast<uint32_t>(t.tm_mon + 1) << 5) | static_cast<uint32_t>(t.tm_mday);
    const uint32_t time = (static_cast<uint32_t>(t.tm_hour) << 11) | (static_cast<uint32_t>(t.tm_min) << 5) |
                          static_cast<uint32_t>(t.tm_sec / 2);
    dosDateTime = (date << 16) | time;
    return 1;
}

// The way back: 0x586F73D6 gives 14:30:44, as the format keeps seconds in steps of two. Here 0 is
// success and -1 failure, unlike GetFileDosDateTime.
int SetFileTimesFromDos(const char* path, uint32_t dosDateTime)
{
    const uint32_t date = dosDateTime >> 16;
    const uint32_t time = dosDateTime & 0xFFFFu;
    std::tm t{};
    // tm_year counts from 1900 and the DOS year from 1980, hence 80; tm_mon starts at 0, hence the
    // 1 taken off below.
    t.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
    t.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    t.tm_mday = static_cast<int>(date & 0x1F);
    t.tm_hour = static_cast<int>((time >> 11) & 0x1F);
    t.tm_min = static_cast<int>((time >> 5) & 0x3F);
    t.tm_sec = static_cast<int>(time & 0x1F) * 2;
    // In std::tm a negative value says that it is not known whether daylight saving applies.
    t.tm_isdst = -1;
    const int64_t seconds = platform::MakeLocalTime(t);
    return !IsEmpty(path) && seconds >= 0 && platform::fs::SetLastWriteTime(Wide(path), seconds) ? 0 : -1;
}

// Reads the file in pieces into the caller's buffer, whose contents are lost. crc gets its value
// only after the whole file was read and is 0 on failure.
int GetFileCrc32(const char* path, char* buffer, uint64_t bufferSize, uint32_t& crc)
{
    crc = 0;
    platform::fs::File f;
    if (IsEmpty(path) || buffer == nullptr || bufferSize == 0 || !f.Open(Wide(path), platform::fs::File::Mode::Read))
        return -1;
    uLong sum = crc32(0L, Z_NULL, 0);
    for (;;)
    {
        const int64_t n = f.Read(buffer, bufferSize);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        sum = crc32(sum, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(n));
    }
    crc = static_cast<uint32_t>(sum);
    return 0;
}

int IsLargeFile(const char* path)
{
    platform::fs::File f;
    if (IsEmpty(path) || !f.Open(Wide(path), platform::fs::File::Mode::Read))
        return 0;
    const int64_t size = f.Size();
    return size >= 0 && static_cast<uint64_t>(size) >= kLargeFileSize ? 1 : 0;
}

// Mode 1 refuses a file that exists, mode 2 extends one that exists, and the remaining cases start
// a new archive. createMode reports what was done, 2 or 0, so asking for 2 without a file comes
// back as 0.
ZipHandle OpenZipForWriting(const char* path, int& createMode)
{
    if (IsEmpty(path))
        return nullptr;
    const bool exists = ZipFileExists(path) != 0;
    if (createMode == 1 && exists)
        return nullptr;
    createMode = (createMode == 2 && exists) ? 2 : 0;
    zlib_filefunc64_def functions = zip_internal::PlatformFileFunctions();
    return zipOpen2_64(path, createMode == 2 ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE, nullptr, &functions);
}

int AddFileToZip(ZipHandle archive, const char* nameInZip, const char* sourcePath, int level, const char* password,
                 uint64_t bufferSize, char* buffer)
{
    if (archive == nullptr || IsEmpty(nameInZip) || IsEmpty(sourcePath) || buffer == nullptr || bufferSize == 0)
        return kZipBadArgument;
    zip_fileinfo info{};
    uint32_t dos = 0;
    GetFileDosDateTime(sourcePath, dos);
    info.dosDate = dos;
    uint32_t crc = 0;
    const bool encrypted = password != nullptr;
    // The encryption header carries a byte of the CRC and precedes the data, so the source is read
    // once for the CRC and once more for the contents.
    if (encrypted)
        GetFileCrc32(sourcePath, buffer, bufferSize, crc);
    const int zip64 = IsLargeFile(sourcePath);
    // For an encrypted entry the raw flag makes minizip store the bytes as they come, and the flag
    // base of 1 sets the bit that marks the entry as encrypted. minizip gets no password, because
    // the encryption is done here.
    int code = zipOpenNewFileInZip4_64(archive, nameInZip, &info, nullptr, 0, nullptr, 0, nullptr,
                                       level != 0 ? Z_DEFLATED : 0, level, encrypted ? 1 : 0, -MAX_WBITS, 8,
                                       Z_DEFAULT_STRATEGY, nullptr, 0, 0, encrypted ? 1 : 0, zip64);
    if (code != ZIP_OK)
        return code;
    platform::fs::File source;
    if (!source.Open(Wide(sourcePath), platform::fs::File::Mode::Read))
        return kZipIoError; // the entry is finished, empty, by the next one or the close
    if (encrypted)
    {
        code = WriteEncrypted(archive, source, level, password, crc, buffer, bufferSize);
        if (code < 0)
            return kZipIoError;
        // In raw mode minizip has not seen the plain data, so the uncompressed size and the CRC
        // must be handed to it.
        return zipCloseFileInZipRaw64(archive, static_cast<ZPOS64_T>(source.Size()), crc);
    }
    for (;;)
    {
        const int64_t n = source.Read(buffer, bufferSize);
        if (n < 0)
            return kZipIoError;
        if (n == 0)
            break;
        code = zipWriteInFileInZip(archive, buffer, static_cast<unsigned>(n));
        if (code < 0)
            return kZipIoError;
    }
    return zipCloseFileInZip(archive);
}

namespace
{
// Walks depth first and stops at the first non-zero code. Folders get no entry of their own, so an
// empty one leaves no trace in the archive, and one that cannot be listed adds nothing.
int AddFolderFilesToZip(ZipHandle archive, const std::string& folder, size_t cut, int level, const char* password,
                        char* buffer)
{
    std::vector<platform::fs::FolderEntry> entries;
    // Links are listed as what they are: a link to a folder above would make the walk endless.
    if (!platform::fs::ListFolder(Wide(folder.c_str()) + L"/*.*", entries, true))
        return 0;
    for (const auto& e : entries)
    {
        const std::string child = folder + "/" + platform::fs::ToSystemPath(e.name);
        int code = 0;
        if (e.isFolder)
            code = AddFolderFilesToZip(archive, child, cut, level, password, buffer);
        else
        {
            platform::fs::FileStat st;
            // A link is listed as no folder even if it leads to one; Stat then tells where it
            // leads. Links to folders are left out, links to files are added like files.
            if (e.isLink && platform::fs::Stat(Wide(child.c_str()), st) == platform::SysError::None && st.isFolder)
                continue;
            const std::string name = cut < child.size() ? child.substr(cut) : child;
            code = AddFileToZip(archive, name.c_str(), child.c_str(), level, password, kSourceBufferSize, buffer);
        }
        if (code != 0)
            return code;
    }
    return 0;
}
} // namespace

int AddFolderTreeToZip(ZipHandle archive, const char* folderPath, int baseLength, int level, const char* password)
{
    if (archive == nullptr || IsEmpty(folderPath))
        return kZipBadArgument;
    std::string folder = folderPath;
    // The walk puts its own '/' before each name, so one at the end is taken off; a lone "/"
    // stays.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const size_t length = folder.size();
    const size_t base = baseLength < 0 ? 0 : static_cast<size_t>(baseLength);
    // For the folder "/data/in" of length 8, a baseLength of 6 names the file a.txt "in/a.txt".
    // From 8 on the cut is 9, which also takes the slash and gives "a.txt".
    const size_t cut = base >= length ? length + 1 : base;
    // One buffer serves the whole walk, and running out of memory becomes a code instead of an
    // exception.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kSourceBufferSize]);
    if (buffer == nullptr)
        return kZipNoMemory;
    return AddFolderFilesToZip(archive, folder, cut, level, password, buffer.get());
}

// A null archive in the result means failure, and the buffer is then already freed, so nothing is
// left to release.
ZipWriter OpenZipWriter(const char* path, int& createMode)
{
    ZipWriter writer;
    writer.bufferSize = kSourceBufferSize;
    writer.buffer = new (std::nothrow) char[kSourceBufferSize];
    if (writer.buffer == nullptr)
        return ZipWriter{nullptr, kSourceBufferSize, nullptr};
    writer.archive = OpenZipForWriting(path, createMode);
    if (writer.archive == nullptr)
    {
        delete[] writer.buffer;
        writer.buffer = nullptr;
    }
    return writer;
}

int ZipWriterAddFile(ZipWriter& writer, const char* nameInZip, const char* sourcePath, int level, const char* password)
{
    return AddFileToZip(writer.archive, nameInZip, sourcePath, level, password, writer.bufferSize, writer.buffer);
}

int ZipWriterAddFolder(ZipWriter& writer, const char* folderPath, int baseLength, int level, const char* password)
{
    // The folder walk allocates its own buffer; the writer's is used only for single files.
    return AddFolderTreeToZip(writer.archive, folderPath, baseLength, level, password);
}

// Both members are set to null, so a second call frees nothing twice and returns kZipBadArchive.
// zipClose writes the central directory, without which the added entries could not be found.
int CloseZipWriter(ZipWriter& writer)
{
    delete[] writer.buffer;
    writer.buffer = nullptr;
    if (writer.archive == nullptr)
        return kZipBadArchive;
    const int code = zipClose(writer.archive, nullptr);
    writer.archive = nullptr;
    return code == ZIP_OK ? 0 : kZipBadArchive;
}

int ZipFolderToFile(const char* archivePath, int& createMode, int level, const char* folderPath, int baseLength,
                    const char* password)
{
    ZipHandle archive = OpenZipForWriting(archivePath, createMode);
    if (archive == nullptr)
        return kZipIoError;
    const int code = AddFolderTreeToZip(archive, folderPath, baseLength, level, password);
    // Closed whatever the walk returned, so files added before a failure stay in a complete
    // archive. A failing close takes precedence over the code of the walk.
    if (zipClose(archive, nullptr) != ZIP_OK)
        return kZipNoMemory;
    return code;
}
