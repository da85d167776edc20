// Whole-file reads and writes.
#include "kel-lib-util-func/src/files/filesystem.h"

#include "kel-lib-util-func/src/files/filesystem-internal.h"
#include "logging/log.h"

#include <new>

namespace IFileSystem
{
using platform::fs::File;

namespace
{
// 65536 bytes, which ReadText takes from the stack for its read buffer.
constexpr size_t kChunk = 1 << 16;
constexpr const char* kBinaryRead = "IFileSystem::LeggiFileAsBinary";
constexpr const char* kTextWrite = "IFileSystem::ScriviTextSuFile";
constexpr const char* kTextAppend = "IFileSystem::AppendTextToFile";

// The helpers below log as their caller, the operation that was asked for.

// Opens and sizes a file for a binary read.
bool OpenSized(const std::wstring& path, File& f, int64_t& size, const klog::Site& caller)
{
    // A negative size counts as a failed open; size is not set at all when the open itself fails.
    if (!f.Open(path, File::Mode::ReadRegular) || (size = f.Size()) < 0)
    {
        LogMessage(klog::kUtilFunc, klog::kDebug, caller, L"Can't open file %s", path.c_str());
        return false;
    }
    return true;
}

void LogZero(const std::wstring& path, const klog::Site& caller)
{
    LogMessage(klog::kUtilFunc, klog::kDebug, caller, L"Zero length file %s", path.c_str());
}

void LogShortRead(const std::wstring& path, const klog::Site& caller)
{
    LogMessage(klog::kUtilFunc, klog::kDebug, caller, L"Can't read file %s", path.c_str());
}

template <class Container>
bool AppendBinary(const std::wstring& path, Container& bytes, const klog::Site& caller)
{
    File f;
    int64_t size;
    if (!OpenSized(path, f, size, caller))
        return false;
    if (size == 0)
    {
        LogZero(path, caller);
        return false;
    }
    // The file is added behind what the container already holds: 3 bytes held and a 5-byte file
    // give 8, with the read starting at index 3. On failure the container keeps its earlier
    // contents.
    const size_t old = bytes.size();
    try
    {
        // A size the container cannot hold or allocate throws before the contents change, so the
        // handler has nothing to undo.
        bytes.resize(old + static_cast<size_t>(size));
    }
    catch (const std::exception&)
    {
        LogShortRead(path, caller);
        return false;
    }
    if (!f.ReadExact(bytes.data() + old, static_cast<size_t>(size)))
    {
        bytes.resize(old);
        LogShortRead(path, caller);
        return false;
    }
    return true;
}

// The whole file in text mode (CR LF read as LF), into bytes.
bool ReadText(const std::wstring& path, const klog::Site& caller, std::string& out)
{
    // The result is empty after any failure, since bytes are gathered in raw and moved over only
    // at the end. Unlike the binary reads, an empty file succeeds here.
    out.clear();
    File f;
    if (!f.Open(path, File::Mode::ReadRegular))
    {
        LogMessage(klog::kUtilFunc, klog::kDebug, caller, L"Can't open file %s", path.c_str());
        return false;
    }
    int64_t size = f.Size();
    std::string raw;
    try
    {
        // The size only spares reallocations. The loop reads until no bytes are left, so a size
        // that is unknown or has changed does no harm.
        if (size > 0)
            raw.reserve(static_cast<size_t>(size));
        char buf[kChunk];
        for (;;)
        {
            int64_t n = f.Read(buf, sizeof buf);
            if (n == 0)
                break;
            if (n < 0)
            {
                LogMessage(klog::kUtilFunc, klog::kDebug, caller, L"Can't read file %s", path.c_str());
                return false;
            }
            raw.append(buf, static_cast<size_t>(n));
        }
        out.reserve(raw.size());
        // Runs over the whole text rather than each buffer, so a CR LF pair split between two
        // reads is still found. A CR goes only when an LF follows it directly: "a\r\nb\rc" becomes
        // "a\nb\rc".
        for (size_t i = 0; i < raw.size(); ++i)
            if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
                out.push_back(raw[i]);
    }
    catch (const std::exception&)
    {
        out.clear();
        LogMessage(klog::kUtilFunc, klog::kDebug, caller, L"Can't read file %s", path.c_str());
        return false;
    }
    return true;
}

// Replaces the whole file by the bytes; a failure is logged with its cause and leaves the old
// file as it was.
bool ReplaceWhole(const std::wstring& path, const void* data, size_t length, const klog::Site& caller,
                  const wchar_t* message)
{
    std::wstring failure;
    if (platform::fs::ReplaceFileContents(platform::fs::ToSystemPath(path), data, length, &failure))
        return true;
    LogMessage(klog::kUtilFunc, klog::kDebug, caller, message, path.c_str());
    // The cause is passed as an argument, not as the format, so a percent sign in it is printed as
    // it is.
    LogMessage(klog::kUtilFunc, klog::kDebug, caller, L"%s", failure.c_str());
    return false;
}

// Text mode: LF written as CR LF.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    // Each LF gets a CR even if one stands before it, so "\r\n" is written as "\r\r\n". ReadText
    // drops exactly the added CR, which makes a written text read back unchanged.
    for (const char c : text)
    {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// Writes bytes in text mode: the whole file replaced, or appended to.
bool WriteText(const std::wstring& path, const std::string& text, const klog::Site& caller, bool append = false)
{
    std::string bytes;
    // The conversion is done before the file is touched, so running out of memory leaves it as it
    // was.
    try
    {
        bytes = WithCrLf(text);
    }
    catch (const std::bad_alloc&)
    {
        LogMessage(klog::kUtilFunc, klog::kDebug, caller, L"Can't write file %s", path.c_str());
        return false;
    }
    // A replacement happens whole or not at all, while a failed append may leave part of the text
    // in the file.
    if (!append)
        return ReplaceWhole(path, bytes.data(), bytes.size(), caller, L"Can't open file %s");
    File f;
    if (!f.Open(path, File::Mode::Append))
    {
        LogMessage(klog::kUtilFunc, klog::kDebug, caller, L"Can't open file %s", path.c_str());
        return false;
    }
    bool ok = f.WriteAll(bytes.data(), bytes.size());
    // Close stands first so that it runs even after a failed write; its own failure also makes the
    // result false.
    ok = f.Close() && ok;
    if (!ok)
        LogMessage(klog::kUtilFunc, klog::kDebug, caller, L"Can't write file %s", path.c_str());
    return ok;
}
} // namespace

bool LeggiFileAsBinary(const std::wstring& path, uint8_t*& buffer, uint32_t& length)
{
    File f;
    int64_t size;
    if (!OpenSized(path, f, size, kBinaryRead))
        return false;
    // length has 32 bits, so a larger file is refused before buffer or length changes.
    if (size > static_cast<int64_t>(UINT32_MAX))
    {
        LogMessage(klog::kUtilFunc, klog::kDebug, kBinaryRead, L"File too large %s", path.c_str());
        return false;
    }
    const uint32_t oldLength = length;
    length = static_cast<uint32_t>(size);
    // An empty file also returns false, but with length already set to 0; buffer is left alone.
    if (size == 0)
    {
        LogZero(path, kBinaryRead);
        return false;
    }
    uint8_t* fresh = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
    // The new block is filled completely before the old one is released, so a failed read costs
    // the caller nothing. The old buffer must be null or come from new[], and the caller has to
    // release the new one with delete[].
    if (fresh == nullptr || !f.ReadExact(fresh, static_cast<size_t>(size)))
    {
        delete[] fresh;
        length = oldLength; // the caller's buffer is still the one it had
        LogShortRead(path, kBinaryRead);
        return false;
    }
    delete[] buffer;
    buffer = fresh;
    return true;
}

bool LeggiFileAsBinary(const std::wstring& path, std::string& bytes) { return AppendBinary(path, bytes, kBinaryRead); }

bool LeggiFileAsBinary(const std::wstring& path, std::vector<uint8_t>& bytes)
{
    return AppendBinary(path, bytes, kBinaryRead);
}

bool LeggiFileAsText(const std::wstring& path, std::string& text)
{
    return ReadText(path, "IFileSystem::LeggiFileAsText", text);
}

bool LeggiFileAsText(const std::wstring& path, std::wstring& text)
{
    text.clear();
    std::string bytes;
    if (!ReadText(path, "IFileSystem::LeggiFileAsText", bytes))
        return false;
    text.resize(bytes.size());
    // Each byte becomes the character of the same value, without UTF-8 decoding. The unsigned cast
    // keeps byte 0xE9 as U+00E9 where a signed char would give a negative value.
    for (size_t i = 0; i < bytes.size(); ++i)
        text[i] = static_cast<unsigned char>(bytes[i]);
    return true;
}

bool LeggiFileAsTextLines(const std::wstring& path, std::vector<std::string>& lines)
{
    lines.clear();
    std::string text;
    if (!ReadText(path, "IFileSystem::LeggiFileAsTextLines", text))
        return false;
    size_t start = 0;
    for (;;)
    {
        size_t lf = text.find('\n', start);
        if (lf == std::string::npos)
        {
            // The text after the last LF is always added, even when empty: "a\nb\n" gives "a", "b"
            // and "", and an empty file gives one empty line.
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return true;
}

bool ScriviTextSuFile(const std::wstring& path, const std::string& text) { return WriteText(path, text, kTextWrite); }

bool AppendTextToFile(const std::wstring& path, const std::string& text)
{
    return WriteText(path, text, kTextAppend, true);
}

bool ScriviTextSuFile(const std::wstring& path, const std::vector<std::string>& lines)
{
    std::string text;
    // Empty lines are left out and one more LF closes the text: "a", "", "b" become "a\nb\n\n",
    // and an empty list becomes a single "\n". Reading such a file back as lines therefore does
    // not return the same list.
    for (const std::string& line : lines)
        if (!line.empty())
        {
            text += line;
            text.push_back('\n');
        }
    text.push_back('\n');
    return WriteText(path, text, kTextWrite);
}

bool ScriviTextSuFile(const std::wstring& path, const std::wstring& text)
{
    std::string bytes(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
    {
        // One byte per character: a character above U+00FF cannot be stored, and the file is
        // left as it was rather than written with a changed text.
        if (static_cast<uint32_t>(text[i]) > 0xFF)
        {
            LogMessage(klog::kUtilFunc, klog::kDebug, kTextWrite, L"Character out of range for file %s", path.c_str());
            return false;
        }
        bytes[i] = static_cast<char>(text[i]);
    }
    return WriteText(path, bytes, kTextWrite);
}

bool WriteFileAsBinary(const std::wstring& path, const void* data, uint32_t length)
{
    return detail::WriteBinary(path, data, length);
}

bool detail::WriteBinary(const std::wstring& path, const void* data, size_t length)
{
    constexpr const char* kSite = "IFileSystem::WriteFileAsBinary";
    // Empty data is refused before the file is touched, so an existing file is not emptied this
    // way. CreateFileChunk relies on this for a chunk at the very end of its source.
    if (path.empty() || data == nullptr || length == 0)
    {
        LogMessage(klog::kUtilFunc, klog::kDebug, kSite, L"Can't create file %s", path.c_str());
        return false;
    }
    return ReplaceWhole(path, data, length, kSite, L"Can't create file %s");
}
} // namespace IFileSystem
