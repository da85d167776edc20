#pragma once
// Writes PLM session files for tests in every version the reader knows: 100/200/320 (oldest
// records with float samples), 400/450/451 (flat), 500 (tables and a logger memory image), 550
// (two 64 KiB raw slots) and 600/700 (chunks with byte sums).
//
// Two steps: LayoutPlm turns a small description into the byte images of every block and record,
// with the header's counts, sizes and stored length filled in; SerializePlm lays those images out
// in the version's order and computes the chunk sums. Between the two a test may change any byte
// of any image (counts, sizes, stored length, magic, version), override a chunk sum or cut the
// result, so broken files are as easy to build as sound ones. In the chunked layout the file's
// first bytes name the image's version whatever its header says, so a header given another
// version is a second header that disagrees with them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{
using PlmBytes = std::vector<uint8_t>;

struct PlmRowSpec
{
    std::string name = "ch";
    std::string sensorField; // unit text or encoded sensor field, up to 10 bytes
    int16_t sensorId = 0;
    int16_t kind = 0;
    int16_t rateCode = 2; // oldest versions: the old code 0..5 as stored
    int16_t filterWord = 0;
    std::array<float, 5> params{};
    float scale = 1.0f;
    float offset = 0.0f;
    float displayMin = 0.0f;
    float displayMax = 0.0f;
    int32_t keepHeaderWords = 0;
    uint8_t rowFlag = 0;
    // Calibration record (versions 500 and up).
    uint32_t calSensorCode = 0;
    uint32_t calSubCode = 0;
    uint8_t invert = 0;
    uint8_t stepped = 0;
    uint8_t rawFlag = 0;
    // Samples: raw 16-bit values (versions 400 and up) or physical floats (oldest versions).
    std::vector<uint16_t> raw;
    std::vector<float> values;
    // A calculated row: no samples in the file.
    bool calculated = false;
    std::string expression;
    int32_t calculatedMarker = 1;
    int16_t calcKind = 0;
    // Sample count stored in the record; by default the samples given (0 for calculated rows).
    std::optional<uint32_t> sampleCount;
};

struct PlmLapSpec
{
    uint32_t time = 1000;
    uint32_t trueTime = 0;
    int16_t number = 1;
    int16_t run = 1;
    uint8_t kind = 0;
    uint16_t valid = 1;
    uint32_t samples = 0;
};

struct PlmSessionSpec
{
    uint16_t version = 451;
    std::vector<PlmRowSpec> rows; // physical rows first, then calculated ones
    std::vector<PlmLapSpec> laps;
    std::vector<uint16_t> runSheets; // run numbers of the stored run sheets (600, 700)
    uint16_t record64Count = 0;
    std::string dateTime = "17-12-2026 10:20:30";
    std::string vehicle, track, racer, note, championship;
    uint32_t sessionType = 0;
    uint32_t deviceType = 0;
    uint32_t serial = 0;
    uint32_t loggerModel = 0;
    uint8_t loggerKind = 0;
    std::array<uint8_t, 3> loggerVersion{}; // header bytes 137, 136, 142
    uint32_t packedVersion = 0;
    int16_t referenceRow = -1;
    uint32_t duration = 0; // 0: the longest row (period x count)
    PlmBytes trailing;     // 500: the logger memory image; 550: the trailing area
};

// The byte images of one file, before they are laid out.
struct PlmImage
{
    uint16_t version = 0;
    PlmBytes header, session, names, event, identity;
    std::vector<PlmBytes> channels, calibrations, oldChannels, laps, lapExtensions, runSheets, records64;
    PlmBytes samples;      // raw block (400+, 600, 700) or float data (oldest)
    PlmBytes slot0, slot1; // 550
    PlmBytes trailing;
    // Chunk sums to store instead of the computed ones, by chunk ordinal (0 header, 1 names,
    // 2 identity, then rows, laps, run sheets, 64-byte records).
    std::map<size_t, uint32_t> sumOverrides;
};

// Where SerializePlm put things, for tests that cut or poke the result.
struct PlmLayout
{
    std::vector<size_t> chunkStarts; // 600, 700
    size_t samplesStart = 0;         // raw block, float data, or slot 0 (550)
};

PlmImage LayoutPlm(const PlmSessionSpec& shape);
PlmBytes SerializePlm(const PlmImage& image, PlmLayout* layout = nullptr);
inline PlmBytes WritePlm(const PlmSessionSpec& shape) { return SerializePlm(LayoutPlm(shape)); }
// A calculated row of the math-channel sensor, defined by `expression` over other rows.
inline PlmRowSpec CalculatedRow(std::string name, int16_t rateCode, std::string expression)
{
    PlmRowSpec row;
    row.name = std::move(name);
    row.sensorId = 71;
    row.rateCode = rateCode;
    row.calculated = true;
    row.expression = std::move(expression);
    return row;
}

// Little-endian pokes into an image or a file.
void PlmPut16(PlmBytes& bytes, size_t offset, uint16_t value);
void PlmPut32(PlmBytes& bytes, size_t offset, uint32_t value);
uint32_t PlmGet32(const PlmBytes& bytes, size_t offset);
// Stored length (header offset 84) set to the bytes' real size, as after a change of the image.
void PlmFixStoredLength(PlmImage& image);
} // namespace testsupport
