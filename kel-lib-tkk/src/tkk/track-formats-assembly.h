#pragma once
// The track file formats, assembled here, above every format's target: the loaders link no
// reader and only look paths up in the table this fills.

// Registers every track file format in the process-wide table. Done once; later calls do nothing.
void AssembleTrackFileFormats();
