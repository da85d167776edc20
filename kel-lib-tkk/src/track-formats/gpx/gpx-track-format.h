#pragma once
// The GPX row of the track file formats.
class CTrackFileFormats;

void RegisterGpxTrackFormat(CTrackFileFormats& formats);
