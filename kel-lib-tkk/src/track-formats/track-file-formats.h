#pragma once
// The track file formats and their readers: one row per format, filled in by the format's own
// target (RegisterKmlTrackFormat, RegisterKmbTrackFormat, RegisterGpxTrackFormat,
// RegisterGpkWlmTrackFormats). The track attributes' loaders look a path up here and call the
// row's reader; no loader names a reader.
//
// A format is registered by an explicit call from the track library's assembly
// (AssembleTrackFileFormats), not by a static object in the format's target: an object file of a
// static library that nothing references is never pulled into the link.
#include <mutex>
#include <string>
#include <vector>

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-tkk/src/track-formats/track-description.h"

enum class ETrackFileKind
{
    Kml,
    Kmb,
    Gpx,
    Gpk,
    Wlm,
};

// What a reader is asked besides the path.
struct STrackReadOptions
{
    bool allFolders = false; // KML: folders without a description are tracks too
};

// What a reader gives: the outline and the gates in degrees, the points that carry no position
// left out, and what the file says of the track.
struct STrackFileRead
{
    std::vector<SLatLon> outline;
    std::vector<SLatLon> gates;
    STrackDescription description;
    // The file is a recorder's (one coordinate tuple a line), whatever the caller says.
    bool recorded = false;
};

// Reads the file; false when it cannot be read, with the reason in `message` where the format
// gives one.
using TrackFileReader = bool (*)(const std::wstring& path, const STrackReadOptions& options, STrackFileRead& out,
                                 std::wstring& message);

struct STrackFileFormat
{
    ETrackFileKind kind = ETrackFileKind::Kml;
    std::wstring extension; // without its dot
    bool foldCase = true;   // false: the extension as written, case counting
    TrackFileReader read = nullptr;
};

class CTrackFileFormats
{
public:
    static CTrackFileFormats& GetInstance();

    // Adds a format; a row of the same kind is replaced.
    void Register(const STrackFileFormat& format);
    // The row whose extension is the path's; false when none is.
    bool Find(const std::wstring& path, STrackFileFormat& format) const;

private:
    mutable std::mutex mutex_;
    std::vector<STrackFileFormat> formats_;
};
