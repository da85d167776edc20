// File kinds, work folders, the expansion of compressed sessions and the parser factory.
#include "export/src/parser-factory.h"

#include <memory>

#include "kel-lib-streams-db/src/formats/Parser.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmSessionFormat.h"
#include "kel-lib-util-func/src/calendar-time.h"
#include "kel-lib-util-func/src/filesystem.h"
#include "kel-lib-utils/src/app-folders.h"
#include "kel-lib-zip2/src/lz77.h"
#include "platform/fs.h"

namespace
{
bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The path cut before its last '.' (of the file name) followed by ".tlm".
std::wstring ExpandedSibling(const std::wstring& path)
{
    // A '.' counts as the start of an extension only after the last separator: "/a/run.tlz" gives
    // "/a/run.tlm", while "/a.b/run" has its last '.' in a folder name and gives "/a.b/run.tlm".
    const size_t sep = path.find_last_of(L"/\\");
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep))
        return path + L".tlm";
    return path.substr(0, dot) + L".tlm";
}

bool PathExists(const std::wstring& path)
{
    // An answer other than NotFound counts as a taken name, so a path that cannot be examined is
    // not written over. The link test adds a link for which Stat answers NotFound.
    platform::fs::FileStat st;
    return platform::fs::Stat(path, st) != platform::SysError::NotFound || platform::fs::IsSymbolicLink(path);
}
} // namespace

CSessionFormats& GetReaderSessionFormats()
{
    // One line per session format of the reader.
    static CSessionFormats& formats = []() -> CSessionFormats& {
        // Runs on the first call only; if registration throws, the static stays uninitialised and
        // the next call tries again.
        CSessionFormats& table = CSessionFormats::GetInstance();
        RegisterTlmSessionFormats(table);
        return table;
    }();
    return formats;
}

int GetSessionFileKind(const std::wstring& path) { return GetReaderSessionFormats().KindOf(path); }

bool IsSessionFileKind(int kind) { return GetReaderSessionFormats().IsSessionKind(kind); }

std::wstring GetSessionStem(const std::wstring& path)
{
    const size_t sep = path.find_last_of(L"/\\");
    const size_t dot = path.rfind(L'.');
    if (sep == std::wstring::npos || dot == std::wstring::npos)
        return {};
    if (dot < sep)
        return path.substr(sep + 1);
    // For "/data/run.1.tlz" the separator is at 5 and the last '.' at 11, so 5 characters from 6
    // give "run.1".
    return path.substr(sep + 1, dot - sep - 1);
}

std::wstring CreateWorkFolder(const std::wstring& path, const std::wstring& tempFolder)
{
    std::wstring temp = tempFolder;
    // The folder name is appended directly to this text, so a given folder without a trailing
    // separator is passed over for the application's temporary folder.
    if (temp.empty() || !IsSeparator(temp.back()))
        temp = CAppFolders::GetInstance().GetTempFolder();
    if (temp.empty())
        return {};
    const wchar_t separator = path.find(L'/') != std::wstring::npos ? L'/' : L'\\';
    const std::wstring stem = GetSessionStem(path);
    std::wstring name = temp;
    if (!stem.empty())
        name += stem + L"-";
    name += GetUtcTimeStamp();
    // The parent has to exist before the loop, which takes a failed creation with nothing at the
    // candidate as the end of the search.
    IFileSystem::CreateMissingFolders(temp, true);
    // The stamp changes once a second: a suffix keeps the opens of one second apart.
    for (int n = 1; n <= 1000; ++n)
    {
        const std::wstring candidate = n == 1 ? name : name + L"-" + std::to_wstring(n);
        // Creating first and testing only after a failure leaves no gap in which another open
        // could take the name.
        if (platform::fs::MakeFolder(candidate))
            return candidate + separator;
        if (!PathExists(candidate))
            return {}; // not there and not makeable: the temporary folder cannot be written
    }
    return {};
}

void RemoveWorkFolder(const std::wstring& folder)
{
    if (!folder.empty())
        IFileSystem::RemovePaths(false, folder, true);
}

std::wstring ExpandCompressedSession(const std::wstring& path, const std::wstring& workFolder)
{
    const std::wstring beside = ExpandedSibling(path);
    // An existing sibling is not taken for the expanded session: it stays untouched and the work
    // folder is tried instead.
    if (!PathExists(beside))
    {
        const int32_t rc = ILz77::DecodeFile(path, beside);
        if (rc == 0)
            return beside;
        if (rc != -1) // the stream itself is bad: another target will not help
            return {};
    }
    if (workFolder.empty())
        return {};
    // Beside the session there is a file of that name already, or the folder is not writable.
    std::wstring stem = GetSessionStem(path);
    // A bare name such as "run.tlz" has no separator and therefore an empty stem; it expands to
    // "session.tlm".
    if (stem.empty())
        stem = L"session";
    const std::wstring inWork = workFolder + stem + L".tlm";
    if (PathExists(inWork))
        return {};
    return ILz77::DecodeFile(path, inWork) == 0 ? inWork : std::wstring();
}

std::wstring UnpackCompressedSessionFile(const std::wstring& path)
{
    try
    {
        const std::wstring beside = ExpandedSibling(path);
        if (PathExists(beside) || ILz77::DecodeFile(path, beside) != 0)
            return {};
        platform::fs::FileStat st;
        if (platform::fs::Stat(beside, st) != platform::SysError::None)
            return {};
        // An empty result left behind would make the existence test above refuse the next attempt.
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

ILmParser* CreateParserForFile(IGestInfoWIP* progress, const std::wstring& path, const std::wstring& workFolder)
{
    try
    {
        CSessionFormats& formats = GetReaderSessionFormats();
        SSessionFormat format;
        if (!formats.Find(path, format) || format.create == nullptr)
            return nullptr;
        SSessionParserRequest request{progress, path, workFolder, formats.GetSiblingImporter()};
        if (format.compressed)
        {
            // From here the parser sees the expanded file: for "/data/run.tlz" normally
            // "/data/run.tlm", or the copy in the work folder.
            request.path = ExpandCompressedSession(path, workFolder);
            if (request.path.empty())
                return nullptr;
        }
        // Held by a unique_ptr so that an exception while the info line is added frees the parser;
        // ownership passes to the caller only at release.
        std::unique_ptr<ILmParser> parser = format.create(request);
        if (parser != nullptr && format.compressed)
            if (auto* base = dynamic_cast<CParser*>(parser.get()))
                base->GetInfoLines().push_back(request.path);
        return parser.release();
    }
    catch (...)
    {
        return nullptr;
    }
}
