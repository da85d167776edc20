#pragma once
// The GPK and WLM rows of the track file formats, over the readers of the files beside a session.
class CTrackFileFormats;

void RegisterGpkWlmTrackFormats(CTrackFileFormats& formats);
