#pragma once
// The TKK file a track may own: attached by the loader that reads it or the writer that makes it,
// read by the others, and the queries answered from it (size, key, key text, route points).
#include "kel-lib-tkk/src/track-formats/track-keys.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/projection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileTkk;

class CTrackFile
{
public:
    // Both out of line, where the file's type is complete.
    CTrackFile();
    ~CTrackFile();

    // The attached file, or null.
    CFileTkk* Get() const { return file_.get(); }
    bool IsAttached() const { return file_ != nullptr; }
    // `file` in place of the one attached before.
    CFileTkk& Attach(std::unique_ptr<CFileTkk> file);
    void Detach();

    // 0 without a file.
    uint64_t GetFileSize() const;
    TrackKey GetVariantKey() const;
    // Empty without a file.
    void GetKeyText(std::wstring& out) const;
    // A logo read with the track is written out to its own file, where its path points.
    void WriteLogoFile() const;
    // The route points as degrees and metres, rebuilt on every call, so the list follows the file
    // attached now and its current route.
    const std::vector<SLatLonPoint>& GetPoints();

private:
    std::unique_ptr<CFileTkk> file_;
    std::vector<SLatLonPoint> points_;
};
