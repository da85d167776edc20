/*
 * Runs the GPX parser and copies its points into the outline as latitude and longitude.
 */
#include "kel-lib-tkk/src/track-formats/gpx/gpx-track-format.h"

#include "kel-lib-tkk/src/track-formats/gpx/parser-gpx.h"
#include "kel-lib-tkk/src/track-formats/track-file-formats.h"

namespace
{
bool ReadGpxTrack(const std::wstring& path, const STrackReadOptions& /*options*/, STrackFileRead& out,
                  std::wstring& /*message*/)
{
    std::vector<SKmlPoint> read;
    // The parser stores altitude 0 in each point, so the zero test below drops exactly those at
    // latitude and longitude 0.
    if (!IGPXFileParser::ReadGPXFile(path, read, out.description))
        return false;
    // A point whose three values are all 0 carries no position.
    for (const SKmlPoint& p : read)
        if (!IsZeroPoint(p))
            out.outline.push_back({p.latitude, p.longitude});
    return true;
}
} // namespace

void RegisterGpxTrackFormat(CTrackFileFormats& formats)
{
    formats.Register({ETrackFileKind::Gpx, L"gpx", true, ReadGpxTrack});
}
