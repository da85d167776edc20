/*
 * Reads the reference laps of a folder tree into two maps keyed by path and keeps the index files
 * that describe them. BuildIndexes has to run first, since WriteAllIdx, WriteDefaultIdx and
 * IsDefaultLap answer from the map it fills. The index text is UTF-8, converted from and to wide
 * strings at the file boundary.
 */
#include "kel-lib-tkk/src/tkk/dati-pred-ref-lap/pred-ref-lap-index.h"

#include "kel-lib-tkk/src/tkk/tkk-io.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/files/path-helpers.h"
#include "kel-lib-util-func/src/text/calendar-time.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "platform/fs.h"
#include "platform/path-separators.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr const wchar_t* kDefaultIdx = L"default.idx";

// Index files are read and written byte for byte: their lines end in "|" CR LF as they stand.
bool ReadIndexText(const std::wstring& path, std::string& text)
{
    text.clear();
    return platform::fs::ReadRegularFile(path, text) == platform::SysError::None;
}

bool WriteIndexText(const std::wstring& path, const std::string& text)
{
    return tkkio::ReplaceWholeFile(path, text.data(), text.size());
}

std::wstring DefaultIdxOf(const std::wstring& lapPath) { return GetParentFolder(lapPath, true) + kDefaultIdx; }

void ReadLaps(const std::vector<std::wstring>& paths, CPredRfLapIndex::Laps& laps)
{
    for (const std::wstring& path : paths)
    {
        SPredRfLap lap;
        // A file that cannot be read as a lap is left out without stopping the rest.
        if (!lap.ReadFromFile(path))
            continue;
        lap.file_stem = GetFileNameNoExt(path);
        laps.insert_or_assign(path, std::move(lap));
    }
}
} // namespace

void CPredRfLapIndex::BuildIndexes(const std::wstring& folder)
{
    today_best_laps_.clear();
    all_laps_.clear();
    std::vector<std::wstring> paths;
    IFileSystem::ListFilesByExtension(false, folder, paths, L"cfx");
    // The extension search returns every cfx file; only paths containing "todaybst.cfx", in
    // exactly this case, are today's best laps.
    std::erase_if(paths, [](const std::wstring& p) { return p.find(L"todaybst.cfx") == std::wstring::npos; });
    ReadLaps(paths, today_best_laps_);
    paths.clear();
    IFileSystem::ListFilesByExtension(false, folder, paths, L"prl");
    ReadLaps(paths, all_laps_);

    const bool endsWithSeparator = !folder.empty() && platform::IsPathSeparator(folder.back());
    WriteAllIdx(folder + (endsWithSeparator ? L"" : L"/") + L"all.idx");

    std::vector<std::wstring> subfolders;
    IFileSystem::ListSubfolders(false, folder, subfolders, L"*.*");
    for (const std::wstring& name : subfolders)
    {
        // The name is joined straight to `folder`, which is why the folder must end with a
        // separator.
        const std::wstring sub = folder + name + L"/";
        std::vector<std::wstring> laps;
        IFileSystem::ListFiles(sub, laps, L"*.prl");
        // An existing default is kept as long as the lap it names is still in the folder: "lap1"
        // needs a "lap1.prl". Otherwise the first lap listed takes its place.
        std::string named;
        if (ReadIndexText(sub + kDefaultIdx, named) &&
            std::find(laps.begin(), laps.end(), Utf8ToWString(named) + L".prl") != laps.end())
            continue;
        // WriteDefaultIdx looks this path up in all_laps_, so a first lap that could not be read
        // gets no index written.
        if (!laps.empty())
            WriteDefaultIdx(sub + laps.front());
    }
}

bool CPredRfLapIndex::WriteAllIdx(const std::wstring& path) const
{
    std::string text;
    for (const auto& [lapPath, lap] : all_laps_)
    {
        std::wstring stamp;
        TmToTimeStamp(lap.date_time, stamp);
        // The as_const gives all four pointers the same type, which the braced list needs. A line
        // reads stamp, tkk_name, track_name, guid and comment, with the separator between them.
        for (const std::wstring* field : {&std::as_const(stamp), &lap.tkk_name, &lap.track_name, &lap.guid})
            text += WStringToUtf8(*field) + kIndexFieldSeparator;
        text += WStringToUtf8(lap.usr_comment) + kIndexLineEnd;
    }
    if (!text.empty())
        return WriteIndexText(path, text);
    // With no laps an old index is deleted rather than left stale; having none to delete also
    // counts as success.
    return !IFileSystem::FileExists(path) || IFileSystem::DeleteFilePath(path);
}

bool CPredRfLapIndex::WriteDefaultIdx(const std::wstring& lapPath) const
{
    const auto lap = all_laps_.find(lapPath);
    if (lap == all_laps_.end())
        return false;
    return WriteIndexText(DefaultIdxOf(lapPath), WStringToUtf8(lap->second.file_stem));
}

// A readable default.idx decides alone, even if it names a lap that is gone. Without one, a lap is
// the default only if it is the single prl file in its folder.
bool CPredRfLapIndex::IsDefaultLap(const Laps::value_type& entry) const
{
    if (all_laps_.find(entry.first) == all_laps_.end())
        return false;
    std::string named;
    if (ReadIndexText(DefaultIdxOf(entry.first), named))
        return named == WStringToUtf8(entry.second.file_stem);
    std::vector<std::wstring> laps;
    IFileSystem::ListFiles(GetParentFolder(entry.first, true), laps, L"*.prl");
    return laps.size() == 1;
}

bool ReadTwoFieldIndex(const std::wstring& path, std::vector<std::wstring>& values)
{
    std::string text;
    if (!ReadIndexText(path, text))
        return false;
    std::vector<std::string> lines;
    SplitString(text, kIndexLineEnd, lines);
    for (const std::string& line : lines)
    {
        std::vector<std::string> fields;
        SplitString(line, kIndexFieldSeparator, fields);
        // Values are appended to what the caller's vector already holds, and the first field is
        // dropped.
        if (fields.size() != 2)
            return false;
        values.push_back(Utf8ToWString(fields[1]));
    }
    return true;
}
