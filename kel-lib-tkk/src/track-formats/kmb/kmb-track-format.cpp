/*
 * Loads a KMB file and converts its integer points to degrees for the outline, so that a stored
 * 455000000 becomes 45.5.
 */
#include "kel-lib-tkk/src/track-formats/kmb/kmb-track-format.h"

#include "kel-lib-tkk/src/track-formats/kmb/parser-kmb.h"
#include "kel-lib-tkk/src/track-formats/track-file-formats.h"

namespace
{
constexpr double kDegreesPerUnit = 1e-7;

bool ReadKmbTrack(const std::wstring& path, const STrackReadOptions& /*options*/, STrackFileRead& out,
                  std::wstring& message)
{
    std::vector<SKmbPoint> read;
    if (!LoadKmbTrackFile(path, read, message))
        return false;
    // The loader leaves the spare field at 0, so only (0, 0) is dropped. Its own pass removes such
    // pairs at the start; this catches later ones.
    for (const SKmbPoint& p : read)
        if (p.latitude != 0 || p.longitude != 0 || p.spare != 0)
            out.outline.push_back({p.latitude * kDegreesPerUnit, p.longitude * kDegreesPerUnit});
    return true;
}
} // namespace

void RegisterKmbTrackFormat(CTrackFileFormats& formats)
{
    // The extension as written: "KMB" is not one.
    formats.Register({ETrackFileKind::Kmb, L"kmb", false, ReadKmbTrack});
}
