// File kinds, work folders, the expansion of compressed sessions and the parser factory.
#include "export/src/parser-factory.h"

#include <map>
#include <new>
#include <vector>

#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"
#include "kel-lib-util-func/src/calendar-time.h"
#include "kel-lib-util-func/src/filesystem.h"
#include "kel-lib-utils/src/app-folders.h"
#include "kel-lib-zip2/src/lz77.h"
#include "platform/fs.h"

namespace
{
struct SKindByExtension
{
    const wchar_t* extension;
    int kind;
};

// Tested in this order; the first the path ends with wins.
constexpr SKindByExtension kKinds[] = {
    {L".tlm", 2},  {L".tlz", 3},  {L".hlm", 2},  {L".hlz", 3},  {L".plm", 9},
    {L".mov", 12}, {L".ibt", 13}, {L".acc", 14}, {L".acp", 17}, {L".rf1", 7},
    {L".rf2", 15}, {L".csf", 16}, {L".tqm", 8},  {L".act", 5},  {L".mp4", 18},
};

std::wstring LowerAscii(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

bool EndsWith(const std::wstring& text, const wchar_t* suffix)
{
    const std::wstring s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The path cut before its last '.' (of the file name) followed by ".tlm".
std::wstring ExpandedSibling(const std::wstring& path)
{
    const size_t sep = path.find_last_of(L"/\\");
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep))
        return path + L".tlm";
    return path.substr(0, dot) + L".tlm";
}

bool PathExists(const std::wstring& path)
{
    platform::fs::FileStat st;
    return platform::fs::Stat(path, st) != platform::fs::StatError::NotFound || platform::fs::IsSymbolicLink(path);
}

void RemoveTree(const std::wstring& folder, int depth)
{
    if (depth > 16)
        return;
    std::wstring base = folder;
    if (!base.empty() && !IsSeparator(base.back()))
        base.push_back(L'/');
    std::vector<platform::fs::FolderEntry> entries;
    if (platform::fs::ListFolder(base + L"*", entries, true))
    {
        for (const platform::fs::FolderEntry& e : entries)
        {
            const std::wstring child = base + e.name;
            if (e.isFolder && !e.isLink)
                RemoveTree(child, depth + 1);
            else
                platform::fs::RemoveFile(child);
        }
    }
    std::wstring self = folder;
    while (self.size() > 1 && IsSeparator(self.back()))
        self.pop_back();
    platform::fs::RemoveFolder(self);
}
} // namespace

int GetSessionFileKind(const std::wstring& path)
{
    const std::wstring lower = LowerAscii(path);
    for (const SKindByExtension& k : kKinds)
        if (EndsWith(lower, k.extension))
            return k.kind;
    return kSessionKindUnknown;
}

std::wstring GetSessionStem(const std::wstring& path)
{
    const size_t sep = path.find_last_of(L"/\\");
    const size_t dot = path.rfind(L'.');
    if (sep == std::wstring::npos || dot == std::wstring::npos)
        return {};
    if (dot < sep)
        return path.substr(sep + 1);
    return path.substr(sep + 1, dot - sep - 1);
}

std::wstring CreateWorkFolder(const std::wstring& path, const std::wstring& tempFolder)
{
    std::wstring temp = tempFolder;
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
    IFileSystem::CreateMissingFolders(temp, true);
    // The stamp changes once a second: a suffix keeps the opens of one second apart.
    for (int n = 1; n <= 1000; ++n)
    {
        const std::wstring candidate = n == 1 ? name : name + L"-" + std::to_wstring(n);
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
        RemoveTree(folder, 0);
}

std::wstring ExpandCompressedSession(const std::wstring& path, const std::wstring& workFolder)
{
    const std::wstring beside = ExpandedSibling(path);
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
        if (platform::fs::Stat(beside, st) != platform::fs::StatError::None)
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

ILmParser* CreateParserForFile(IGestInfoWIP* progress, const std::wstring& path, const std::wstring& workFolder)
{
    try
    {
        const int kind = GetSessionFileKind(path);
        if (kind != kSessionKindTlm && kind != kSessionKindTlz)
            return nullptr; // the PLM reader is not part of this library yet
        std::wstring toParse = path;
        if (kind == kSessionKindTlz)
        {
            toParse = ExpandCompressedSession(path, workFolder);
            if (toParse.empty())
                return nullptr;
        }
        auto* parser = new CParserKel_2Gv4(progress, workFolder, toParse);
        try
        {
            if (kind == kSessionKindTlz)
                parser->GetInfoLines().push_back(toParse);
            std::map<std::string, std::string> tags;
            GetConverterOptions()->CollectDebugTags(tags);
            parser->SetDebugTags(tags);
        }
        catch (...)
        {
            delete parser;
            throw;
        }
        return parser;
    }
    catch (...)
    {
        return nullptr;
    }
}
