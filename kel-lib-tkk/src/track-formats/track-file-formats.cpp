/*
 * Keeps a mutex-guarded list of track file formats, one row per kind, and finds the row for a path
 * by its extension.
 */
#include "kel-lib-tkk/src/track-formats/track-file-formats.h"

#include "kel-lib-util-func/src/files/path-helpers.h"

CTrackFileFormats& CTrackFileFormats::GetInstance()
{
    static CTrackFileFormats instance;
    return instance;
}

void CTrackFileFormats::Register(const STrackFileFormat& format)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (STrackFileFormat& row : formats_)
    {
        if (row.kind == format.kind)
        {
            row = format;
            return;
        }
    }
    formats_.push_back(format);
}

bool CTrackFileFormats::Find(const std::wstring& path, STrackFileFormat& format) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const STrackFileFormat& row : formats_)
    {
        // Rows are tried in the order their kinds were first registered, so of two matching
        // extensions the earlier wins.
        if (HasExtension(path, row.extension, row.foldCase))
        {
            format = row;
            return true;
        }
    }
    return false;
}
