/*
 * Rereads a file's lines into a per-path map entry created before the read, so Lines returns
 * non-null even after a failed Reload.
 */
#include "kel-lib-util-func/src/files/text-file-cache.h"

#include "kel-lib-util-func/src/files/filesystem.h"

bool TextFileCache::Reload(const std::wstring& path)
{
    std::vector<std::string>& lines = files_[path];
    lines.clear();
    return IFileSystem::LeggiFileAsTextLines(path, lines);
}

const std::vector<std::string>* TextFileCache::Lines(const std::wstring& path) const
{
    auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second;
}
