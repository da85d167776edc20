#pragma once
// The two GPS files beside a PLM session: the GPK positions file (offsets from a fixed origin)
// and the WLM raw log (the logger's navigation solutions), their readers, and the small parsers
// the PLM parser runs on them.
//
// Both are little-endian chunk files: a 16-byte chunk header, then records whose first four
// bytes repeat the chunk's tag; only tags are checked. The readers take the file whole and never
// read past its end: a record the file holds only in part ends the run of records, and no
// reservation is sized by a count the file announces.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/Parser.h"
#include "kel-lib-streams-db/src/formats/gps-sample.h"

namespace gpkwlm
{
constexpr size_t kChunkHeaderSize = 16;
constexpr size_t kProvRecordSize = 64;
constexpr size_t kPsolRecordSize = 144;
constexpr size_t kHeadRecordSize = 32;
constexpr size_t kNsolRecordSize = 64;
} // namespace gpkwlm

// The PROV record: how many PSOL records follow and the origin (ECEF, metres).
struct SGpkProvRecord
{
    uint32_t count = 0;
    double originX = 0.0, originY = 0.0, originZ = 0.0;
};

// One PSOL record: time, offset from the origin (east, north, up; metres) and velocity.
struct SGpkPsolRecord
{
    int32_t timeMs = 0;
    double east = 0.0, north = 0.0, up = 0.0;
    double velocity[3] = {};
};

struct SGpkPoint
{
    SGpkPoint() = default;
    SGpkPoint(double lat, double lon, double e, double n, double u, int32_t t, double v)
        : latitude(lat), longitude(lon), east(e), north(n), up(u), timeMs(t), speed(v)
    {
    }
    double latitude = 0.0, longitude = 0.0;
    double east = 0.0, north = 0.0, up = 0.0;
    int32_t timeMs = 0;
    double speed = 0.0;
};

// The decoded form of one NSOL record.
struct SWlmSolution
{
    uint32_t loggerTimeMs = 0;
    int16_t week = 0;
    uint32_t timeOfWeekMs = 0;
    uint32_t field12 = 0;
    uint8_t fixKind = 0;
    uint8_t byte19 = 0;
    double x = 0.0, y = 0.0, z = 0.0; // metres
    uint32_t quality = 0;
    double vx = 0.0, vy = 0.0, vz = 0.0; // m/s
    uint32_t field48 = 0;
    uint16_t field52 = 0;
    uint8_t satellites = 0;
    float ratio = 0.0f; // value at 58 / value at 56; 0 when that is 0
};

struct SWlmPoint
{
    SWlmPoint() = default;
    SWlmPoint(double lat, double lon, double v, int32_t t) : latitude(lat), longitude(lon), timeMs(t), speed(v) {}
    double latitude = 0.0, longitude = 0.0;
    int32_t timeMs = 0;
    double speed = 0.0;
};

// The chunk layer of a GPK file held in memory; false when its first chunks are not PROV, PROV
// and PSOL. The PSOL records are appended up to the announced count, the first of another tag or
// the end of the bytes.
bool ReadGpkChunks(std::span<const uint8_t> bytes, SGpkProvRecord& prov, std::vector<SGpkPsolRecord>& records);
// Points with their latitude and longitude; a point at the position of the one before (the first
// compared with 0, 0) is left out. Appends; "Error reading file" on failure.
bool ReadGpkPoints(const std::wstring& path, double& originLatitude, double& originLongitude,
                   std::vector<SGpkPoint>& points, std::wstring& error);
bool ReadGpkPoints(std::span<const uint8_t> bytes, double& originLatitude, double& originLongitude,
                   std::vector<SGpkPoint>& points, std::wstring& error);

SWlmSolution DecodeWlmSolution(const uint8_t* nsolRecord);
// Every block's raw samples, each block after the first continued in time from the last sample
// of the one before. Clears the vector first.
bool ReadWlmRawSamples(const std::wstring& path, std::vector<SGpsRawSample>& samples);
bool ReadWlmRawSamples(std::span<const uint8_t> bytes, std::vector<SGpsRawSample>& samples);
// The first block's points (positions repeated one after the other left out); "Error reading
// file" on failure.
bool ReadWlmPoints(const std::wstring& path, std::vector<SWlmPoint>& points, std::wstring& error);
bool ReadWlmPoints(std::span<const uint8_t> bytes, std::vector<SWlmPoint>& points, std::wstring& error);

// Whether the speed channel of a positions file keeps a point at `timeMs` after the one it kept
// at `lastKeptMs` (kGpkNoTimeKept before the first): a time before the session's start has no
// microsecond time of its own, and one not later than the last kept cannot follow it.
constexpr int64_t kGpkNoTimeKept = -1;
constexpr bool IsGpkTimeKept(int32_t timeMs, int64_t lastKeptMs) { return timeMs >= 0 && timeMs > lastKeptMs; }

// The positions file as a parser: ParsaFile reads its points ("Can't read GPK", "No points in
// GPK" when fewer than 3 of them would be kept as speed samples). GetPoints gives every point read.
class CParserGPK : public CParser
{
public:
    CParserGPK(const std::wstring& workFolder, const std::wstring& path) : CParser(workFolder, path) {}
    SParseResult ParsaFile() override;
    int32_t GetFileType() override { return 11; }
    const std::vector<SGpkPoint>& GetPoints() const { return points_; }

private:
    std::vector<SGpkPoint> points_;
};

// The raw log as a parser: its samples go into the "GPS" trace of a target parser.
class CParserWLM : public CParser
{
public:
    CParserWLM(const std::wstring& workFolder, const std::wstring& path) : CParser(workFolder, path) {}
    SParseResult ParsaFile() override { return ReadIntoParser(*this); }
    int32_t GetFileType() override { return 10; }
    // "Can't read file WLM", "No points in file WLM" under 3 samples.
    SParseResult ReadIntoParser(CParser& target);
};

// The time-of-week repair of a raw log: a step of the time of week more than 500 ms beyond the
// logger's step sets the correction to the difference, and every later sample takes the latest
// correction (corrections are not summed).
void RepairWlmTimeOfWeek(std::vector<SGpsRawSample>& samples);
