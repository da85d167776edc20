/*
 * Fills the process-wide format table by handing it in turn to the registration function of each
 * format, KML first and GPK/WLM last.
 */
#include "kel-lib-tkk/src/tkk/track-formats-assembly.h"

#include "kel-lib-tkk/src/track-formats/gpk-wlm/gpk-wlm-track-formats.h"
#include "kel-lib-tkk/src/track-formats/gpx/gpx-track-format.h"
#include "kel-lib-tkk/src/track-formats/kmb/kmb-track-format.h"
#include "kel-lib-tkk/src/track-formats/kml/kml-track-format.h"
#include "kel-lib-tkk/src/track-formats/track-file-formats.h"

void AssembleTrackFileFormats()
{
    // The initialiser of a function-local static runs once even when several threads arrive
    // together; the others wait for it.
    static const bool assembled = [] {
        CTrackFileFormats& formats = CTrackFileFormats::GetInstance();
        RegisterKmlTrackFormat(formats);
        RegisterKmbTrackFormat(formats);
        RegisterGpxTrackFormat(formats);
        RegisterGpkWlmTrackFormats(formats);
        return true;
    }();
    static_cast<void>(assembled);
}
