// File kinds, work folders, the expansion of compressed sessions and the parser factory.
#include "export/src/reader/parser-factory.h"

#include <memory>

#include "kel-lib-streams-db/src/formats/ILmParser.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/files/path-helpers.h"
#include "kel-lib-util-func/src/text/calendar-time.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-utils/src/utils/app-folders.h"
#include "kel-lib-zip2/src/lz77.h"
#include "logging/log.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/path-separators.h"
#include "platform/remover.h"

namespace
{

bool PathExists(const std::wstring& path)
{
    platform::fs::FileStat st;
    return platform::fs::Stat(path, st) != platform::SysError::NotFound || platform::fs::IsSymbolicLink(path);
}

// Why no folder can be made in `folder`. The system says only that a part of the path is missing
// when the folder itself is a file: that is told apart.
std::wstring NoFolderCause(const std::wstring& folder, platform::SysError error)
{
    const size_t end = folder.find_last_not_of(L"/\\");
    platform::fs::FileStat st;
    if (error == platform::SysError::NotFound && end != std::wstring::npos &&
        platform::fs::Stat(folder.substr(0, end + 1), st) == platform::SysError::None && !st.isFolder)
        return L"not a folder";
    return Utf8ToWString(platform::SysErrorText(error));
}

size_t SystemLength(std::wstring_view text) { return platform::fs::ToSystemPath(text).size(); }

// A folder name holds at most 255 bytes; the stamp, its dash and a suffix take 21 of them.
constexpr size_t kStemBytesMax = 128;
constexpr size_t kStemHashDigits = 8;

// FNV-1a of the stem's system bytes, as hexadecimal digits.
std::wstring StemHash(const std::wstring& stem)
{
    uint32_t h = 2166136261u;
    for (const char c : platform::fs::ToSystemPath(stem))
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    std::wstring out(kStemHashDigits, L'0');
    for (size_t i = kStemHashDigits; i-- > 0; h >>= 4)
        out[i] = L"0123456789abcdef"[h & 0xF];
    return out;
}

// The session's own file in the work folder: its stem and `extension`.
std::wstring WorkFolderSessionPath(const std::wstring& path, const std::wstring& extension,
                                   const std::wstring& workFolder)
{
    std::wstring stem = GetWorkFolderStem(path);
    if (stem.empty())
        stem = L"session";
    return workFolder + stem + extension;
}

// The text of a failed expansion: the stream's fault, or the file's cause.
std::wstring ExpansionReason(int32_t rc, const SLz77Failure& failure, const std::wstring& target)
{
    switch (rc)
    {
    case ILz77::kFileError:
    {
        const std::wstring cause = Utf8ToWString(platform::SysErrorText(failure.cause));
        return failure.atSource ? cause : cause + L" while writing " + target;
    }
    case ILz77::kDataError: return L"the data is not a zlib stream";
    case ILz77::kOutOfMemory: return L"out of memory";
    case ILz77::kTruncated: return L"the stream ends before its end";
    default: return L"zlib error " + std::to_wstring(rc);
    }
}
} // namespace

CSessionFormats& GetReaderSessionFormats() { return CSessionFormats::GetInstance(); }

int GetSessionFileKind(const std::wstring& path) { return GetReaderSessionFormats().KindOf(path); }

bool IsSessionFileKind(int kind) { return GetReaderSessionFormats().IsSessionKind(kind); }

std::wstring GetWorkFolderStem(const std::wstring& path)
{
    const std::wstring stem = GetSessionStem(path);
    if (SystemLength(stem) <= kStemBytesMax)
        return stem;
    std::wstring kept;
    size_t bytes = 0;
    for (const wchar_t c : stem)
    {
        bytes += SystemLength(std::wstring_view(&c, 1));
        if (bytes > kStemBytesMax - 1 - kStemHashDigits)
            break;
        kept.push_back(c);
    }
    return kept + L"~" + StemHash(stem);
}

std::wstring CreateWorkFolder(const std::wstring& path, const std::wstring& tempFolder, std::wstring* cause)
{
    std::wstring ignored;
    std::wstring& why = cause != nullptr ? *cause : ignored;
    why = Utf8ToWString(platform::SysErrorText(platform::SysError::NotFound));
    std::wstring temp = tempFolder;
    if (temp.empty() || !platform::IsPathSeparator(temp.back()))
        temp = CAppFolders::GetInstance().GetTempFolder();
    if (temp.empty())
        return {};
    const wchar_t separator = path.find(L'/') != std::wstring::npos ? L'/' : L'\\';
    const std::wstring stem = GetWorkFolderStem(path);
    std::wstring name = temp;
    if (!stem.empty())
        name += stem + L"-";
    name += GetUtcTimeStamp();
    // Only the work folder is made: a missing temporary folder is not, since nothing would remove
    // it again. The stamp changes once a second: a suffix keeps the opens of one second apart.
    platform::SysError error = platform::SysError::Exists;
    for (int n = 1; n <= 1000; ++n)
    {
        const std::wstring candidate = n == 1 ? name : name + L"-" + std::to_wstring(n);
        if (platform::fs::MakeFolder(candidate))
        {
            why.clear();
            return candidate + separator;
        }
        error = platform::LastSysError();
        if (!PathExists(candidate))
            break; // not there and not makeable: the temporary folder is missing or cannot be written
    }
    why = NoFolderCause(temp, error);
    return {};
}

platform::SysError ProbeSessionFile(const std::wstring& path, int64_t& size)
{
    platform::fs::File file;
    if (!file.Open(path, platform::fs::File::Mode::ReadRegular))
        return file.Error();
    size = file.Size();
    return size < 0 ? platform::LastSysError() : platform::SysError::None;
}

void RemoveWorkFolder(const std::wstring& folder)
{
    if (folder.empty())
        return;
    // The name is freed at once (a new open may take it), what it holds is removed later.
    std::wstring aside;
    if (platform::MoveAside(folder, &aside))
        platform::RunLater([aside] {
            // Listing the folder takes a descriptor: a host that has them all in use for a moment
            // would otherwise leave it behind. Any other failure is not waited out.
            for (int attempt = 0; attempt < 50 && !IFileSystem::RemovePaths(false, aside, true) &&
                                  platform::LastSysError() == platform::SysError::TooManyFiles;
                 ++attempt)
                platform::SleepMilliseconds(20);
        });
    else
        IFileSystem::RemovePaths(false, folder, true);
}

std::wstring ExpandCompressedSession(const std::wstring& path, const std::wstring& expandedExtension,
                                     const std::wstring& workFolder, std::wstring* reason)
{
    std::wstring ignored;
    std::wstring& why = reason != nullptr ? *reason : ignored;
    const std::wstring beside = ChangeExtension(path, expandedExtension);
    SLz77Failure failure;
    if (!PathExists(beside))
    {
        const int32_t rc = ILz77::DecodeFile(path, beside, &failure);
        if (rc == ILz77::kOk)
            return beside;
        why = ExpansionReason(rc, failure, beside);
        // The stream itself is bad, or the session cannot be read: another target will not help.
        if (rc != ILz77::kFileError || failure.atSource)
            return {};
    }
    // Beside the session there is a file of that name already, or the folder is not writable.
    return ExpandIntoWorkFolder(path, expandedExtension, workFolder, &why);
}

std::wstring ExpandIntoWorkFolder(const std::wstring& path, const std::wstring& expandedExtension,
                                  const std::wstring& workFolder, std::wstring* reason)
{
    std::wstring ignored;
    std::wstring& why = reason != nullptr ? *reason : ignored;
    if (workFolder.empty())
        return {};
    const std::wstring inWork = WorkFolderSessionPath(path, expandedExtension, workFolder);
    if (PathExists(inWork))
    {
        why = inWork + L" exists already";
        return {};
    }
    SLz77Failure failure;
    const int32_t rc = ILz77::DecodeFile(path, inWork, &failure);
    if (rc == ILz77::kOk)
        return inWork;
    why = ExpansionReason(rc, failure, inWork);
    return {};
}

std::wstring UnpackCompressedSessionFile(const std::wstring& path)
{
    try
    {
        SSessionFormat format;
        if (!GetReaderSessionFormats().Find(path, format) || !format.IsCompressed())
            return {};
        const std::wstring beside = ChangeExtension(path, format.expandedExtension);
        if (PathExists(beside) || ILz77::DecodeFile(path, beside) != ILz77::kOk)
            return {};
        platform::fs::FileStat st;
        if (platform::fs::Stat(beside, st) != platform::SysError::None)
            return {};
        if (st.size == 0)
        {
            platform::fs::RemoveFile(beside);
            return {};
        }
        return beside;
    }
    catch (...)
    {
        return {};
    }
}

std::wstring CopySessionIntoWorkFolder(const std::wstring& path, const SSessionFormat& format,
                                       const std::wstring& workFolder, std::wstring* reason)
{
    if (format.IsCompressed())
        return ExpandIntoWorkFolder(path, format.expandedExtension, workFolder, reason);
    const size_t dot = path.rfind(L'.');
    const std::wstring copy =
        WorkFolderSessionPath(path, dot != std::wstring::npos ? path.substr(dot) : L"", workFolder);
    if (workFolder.empty() || !platform::fs::CopyFile(path, copy, true))
    {
        if (reason != nullptr)
            *reason = L"the session could not be copied to " + copy;
        LogMessage(klog::kGlobal, klog::kError, "CreateParserForFile", L"Can't copy %s to %s", path.c_str(),
                   copy.c_str());
        return {};
    }
    return copy;
}

ILmParser* CreateParserForFile(IGestInfoWIP* progress, const std::wstring& path, const std::wstring& workFolder,
                               std::wstring* expansion, const SSessionInfoOverrides* overrides)
{
    try
    {
        CSessionFormats& formats = GetReaderSessionFormats();
        SSessionFormat format;
        if (!formats.Find(path, format) || format.create == nullptr)
            return nullptr;
        SSessionParserRequest request{progress, path, workFolder, formats.GetSiblingImporter(), path};
        if (overrides != nullptr && format.appendSessionInfo != nullptr)
        {
            request.path = CopySessionIntoWorkFolder(path, format, workFolder, expansion);
            if (request.path.empty())
                return nullptr;
            // A short write is logged there; the copy is parsed as it is.
            format.appendSessionInfo(*overrides, request.path);
        }
        else if (format.IsCompressed())
        {
            request.path = ExpandCompressedSession(path, format.expandedExtension, workFolder, expansion);
            if (request.path.empty())
                return nullptr;
            // Expanded beside the compressed file, the session goes by that name.
            if (request.path == ChangeExtension(path, format.expandedExtension))
                request.outputPath = request.path;
        }
        std::unique_ptr<ILmParser> parser = format.create(request);
        if (parser != nullptr && format.IsCompressed())
            parser->AddGeneratedFile(request.path);
        return parser.release();
    }
    catch (...)
    {
        return nullptr;
    }
}
