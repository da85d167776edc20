#pragma once
// The KMB row of the track file formats.
class CTrackFileFormats;

void RegisterKmbTrackFormat(CTrackFileFormats& formats);
