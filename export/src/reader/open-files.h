#pragma once
// The registry of open files: what the library keeps for each file the host opened, under the
// small positive index the host names it by.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/gps-sample.h"
#include "kel-lib-streams-db/src/formats/gps/GpsChannels.h"

class ILmParser;
class CSuperParser;

class SFileTLM
{
public:
    SFileTLM() = default;
    // Closes the file: deletes the super parser, then the parser (whose channels delete their
    // backing files), then removes the work folder.
    virtual ~SFileTLM();
    SFileTLM(const SFileTLM&) = delete;
    SFileTLM& operator=(const SFileTLM&) = delete;

    // The window operations of the lap getters, over [start, end) in microseconds. Each copies at
    // most `max` pairs in order and returns the number copied.
    // Raw samples of one type (0 to 8; another type copies nothing); times in seconds.
    virtual int GetRawGpsSamplesInWindow(int type, uint64_t start, uint64_t end, double* times, double* values,
                                         int max) const;
    // The channel's values at the time-axis points inside the window; times in seconds.
    virtual int GetDoubleGpsSamplesInWindow(const SGpsChannelData<double>& channel, uint64_t start, uint64_t end,
                                            double* times, double* values, int max) const;
    virtual int GetFloatGpsSamplesInWindow(const SGpsChannelData<float>& channel, uint64_t start, uint64_t end,
                                           double* times, double* values, int max) const;

    int CountRawGpsSamplesInWindow(uint64_t start, uint64_t end) const;
    int CountGpsAxisPointsInWindow(uint64_t start, uint64_t end) const;

    // Searches of the time axis (t in us) and of the raw samples (t in ms). Index: the first
    // with time >= t; After: the first > t (both the last index when none); AtOrBefore: the last
    // <= t; Before: the last < t (both 0 when none).
    size_t FindAxisIndex(uint64_t t) const;
    size_t FindAxisIndexAfter(uint64_t t) const;
    size_t FindAxisIndexAtOrBefore(uint64_t t) const;
    size_t FindAxisIndexBefore(uint64_t t) const;
    size_t FindRawSampleIndex(uint32_t t) const;
    size_t FindRawSampleIndexAfter(uint32_t t) const;
    size_t FindRawSampleIndexAtOrBefore(uint32_t t) const;
    size_t FindRawSampleIndexBefore(uint32_t t) const;

    // Raw type 0 to 8 of a sample, as the host gets it.
    static double RawValue(const SGpsRawSample& sample, int type);
    static bool IsRawType(int type) { return type >= 0 && type < kRawTypes; }
    static constexpr int kRawTypes = 9; // the exports' KELMATLAB_GPS_RAW_TYPES

    std::string path; // byte for byte as the host gave it
    std::unique_ptr<ILmParser> parser;
    std::unique_ptr<CSuperParser> superParser;
    std::vector<SGpsChannelData<float>> floatChannels;
    std::vector<SGpsChannelData<double>> doubleChannels;
    std::vector<uint64_t> gpsAxis;
    std::vector<SGpsRawSample> rawSamples;
    // Work folder of this open (removed with the entry).
    std::wstring workFolder;
    // The GPS vectors are filled once per open.
    bool gpsResampled = false;
    bool rawCollected = false;

private:
    // [first, last] of the axis points / raw samples inside the window; false when none.
    bool AxisWindow(uint64_t start, uint64_t end, size_t& first, size_t& last) const;
    bool RawWindow(uint64_t start, uint64_t end, size_t& first, size_t& last) const;
};

using OpenFileRegistry = std::map<int32_t, std::unique_ptr<SFileTLM>>;

// The process-wide registry, in ascending index order.
OpenFileRegistry& GetOpenFiles();
// The entry under the index, or null.
SFileTLM* FindOpenFile(int32_t index);
// Closes every open file (at exit).
void CloseAllOpenFiles();
// Closes every open file and frees the registry (at unload); a later use makes a new one.
void DestroyOpenFiles();
