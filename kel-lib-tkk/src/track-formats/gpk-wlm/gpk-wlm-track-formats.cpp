/*
 * Adapts the GPK and WLM point readers to the read callback that the format table holds. Each
 * callback reads into a vector of its own record type, then appends the latitude and longitude of
 * the usable records to the outline. A failed read returns before the outline is touched.
 */
#include "kel-lib-tkk/src/track-formats/gpk-wlm/gpk-wlm-track-formats.h"

#include "kel-lib-streams-db/src/formats/gpk-wlm/ParserGPKWLM.h"
#include "kel-lib-tkk/src/track-formats/track-file-formats.h"

namespace
{
// Recorded positions (latitude and longitude first) at (0, 0) are samples without a fix.
template <class Record>
void KeepPositions(const std::vector<Record>& read, std::vector<SLatLon>& kept)
{
    // One non-zero value is enough to keep a record: (0, 9.2) stays, (0, 0) goes.
    for (const Record& p : read)
        if (p.latitude != 0 || p.longitude != 0)
            kept.push_back({p.latitude, p.longitude});
}

bool ReadGpkTrack(const std::wstring& path, const STrackReadOptions& /*options*/, STrackFileRead& out,
                  std::wstring& message)
{
    // The reader's signature asks for the origin; the outline has no use for it.
    double originLatitude = 0, originLongitude = 0;
    std::vector<SGpkPoint> read;
    if (!ReadGpkPoints(path, originLatitude, originLongitude, read, message))
        return false;
    KeepPositions(read, out.outline);
    return true;
}

bool ReadWlmTrack(const std::wstring& path, const STrackReadOptions& /*options*/, STrackFileRead& out,
                  std::wstring& message)
{
    std::vector<SWlmPoint> read;
    if (!ReadWlmPoints(path, read, message))
        return false;
    KeepPositions(read, out.outline);
    return true;
}
} // namespace

void RegisterGpkWlmTrackFormats(CTrackFileFormats& formats)
{
    // The extensions as written.
    formats.Register({ETrackFileKind::Gpk, L"gpk", false, ReadGpkTrack});
    formats.Register({ETrackFileKind::Wlm, L"wlm", false, ReadWlmTrack});
}
