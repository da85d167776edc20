#pragma once
// The seed corpora of the fuzzers of the components' file readers, made by the components' own
// writers (and, for the formats the library only reads, by small generators). Each seed is the
// byte that picks the reader and its options, then the file.
#include <string>

// Writes the folders track-formats, track-files, track-loaders, device-files, srec, zip and
// app-files below the folder (which ends with a separator); false when a seed cannot be made.
bool WriteComponentSeeds(const std::string& folder);
