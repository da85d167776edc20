#include "kel-lib-tkk/src/track-formats/kml/kml-track-format.h"

#include "kel-lib-gettext-2/src/Engine.h"
#include "kel-lib-tkk/src/track-formats/kml/parser-kml.h"
#include "kel-lib-tkk/src/track-formats/track-file-formats.h"
#include "kel-lib-util-func/src/text/format-string.h"

namespace
{
bool ReadKmlTrack(const std::wstring& path, const STrackReadOptions& options, STrackFileRead& out,
                  std::wstring& message)
{
    SKmlTrackData record;
    const EKmlFileRead first = ReadKmlTrackFile(path, ' ', record, options.allFolders);
    if (first != EKmlFileRead::Track)
    {
        // Recorders write one coordinate tuple a line. The first reading may have left points.
        InitKmlTrackData(record);
        const EKmlFileRead second = ReadKmlTrackFile(path, '\n', record, options.allFolders);
        if (second != EKmlFileRead::Track)
        {
            // A file that was read and parsed is not unreadable: it holds no track this reader
            // knows (another program's KML, say).
            if (first == EKmlFileRead::Unreadable || second == EKmlFileRead::Unreadable)
                FormatWString(message, gettext(L"Cannot read xml file %s"), path.c_str());
            else
                FormatWString(message, gettext(L"No track folder of the expected layout found in %s"), path.c_str());
            return false;
        }
        out.recorded = true;
    }
    out.description = record.description;
    for (const SKmlPoint& p : record.gatePoints)
        if (p.latitude != 0 || p.longitude != 0)
            out.gates.push_back({p.latitude, p.longitude});
    // A point whose three values are all 0 carries no position.
    for (const SKmlPoint& p : record.checks.smoothedRoute.size() >= 4 ? record.checks.smoothedRoute : record.route)
        if (!IsZeroPoint(p))
            out.outline.push_back({p.latitude, p.longitude});
    return true;
}
} // namespace

void RegisterKmlTrackFormat(CTrackFileFormats& formats)
{
    formats.Register({ETrackFileKind::Kml, L"kml", true, ReadKmlTrack});
}
