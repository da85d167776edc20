#pragma once
// GPS operations over the parsed files of a session: each looks the named trace up in every
// file and skips the files that lack it (a trace of another kind than the GPS traces gives nothing).
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"

#include <cstdint>
#include <string>
#include <vector>

class CParser;
class CSuperParser;

// The mean of the files' reference points over X, Y and Z, with the latitude, longitude and
// height of that mean; all 0 when no file has the trace.
void GetGpsReferencePoint(CSuperParser& session, const std::string& name, SGpsPositionBlock& out);
// The accepted samples with a fix of every file, in file order.
void CopyValidGpsSamples(CSuperParser& session, const std::string& name, std::vector<SGpsRawSample>& out);
// Empties out, then appends the derived samples of every file.
void GetGpsDerivedSamples(CSuperParser& session, const std::string& name, std::vector<SGpsDerivedSample>& out);
// The resampled channels of every file over that file's window of the joined time axis.
void ResampleGpsChannels(CSuperParser& session, const std::string& name, uint64_t periodUs,
                         std::vector<SGpsChannelData<float>>& floats, std::vector<SGpsChannelData<double>>& doubles,
                         std::vector<uint64_t>& axis);
// RebuildGpsTimeFromMasterclock on every trace of one parser; returns 0.
int64_t RebuildGpsTimeFromMasterclock(CParser& parser, uint32_t refMclk, int16_t refWeek, uint32_t refItow);
