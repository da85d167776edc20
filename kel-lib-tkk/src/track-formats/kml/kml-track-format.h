#pragma once
// The KML row of the track file formats.
class CTrackFileFormats;

void RegisterKmlTrackFormat(CTrackFileFormats& formats);
