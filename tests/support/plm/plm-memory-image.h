#pragma once
// Generates logger memory images, as a version-500 session carries them behind its tables: the
// memory header, the channel-sequence table, the channel definitions, the device block and a data
// area of 16-bit words (sample frames closed by their 0xD0 sums, 0xD1 skips, 0xD2 lap-information
// groups, lap ends, erased runs), in the old layout (data at 0x6000, a lap table at 8192) or the
// new one (data at 0x10000). Version500Session wraps an image into a session file description for
// the PLM writer, with one row per channel the conversion keeps.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/plm/plm-session-writer.h"

namespace testsupport
{
struct MemoryChannelSpec
{
    uint8_t number = 0; // 0..23 fixed channels, 32..95 extra channels (device kind 7)
    std::string name = "ch";
    std::string sensorField;
    int16_t sensorId = 0;
    uint8_t kind = 1; // 0: the channel is off
    uint8_t calcKind = 0;
    uint8_t rateCode = 2; // 10: 0 Hz, no record
    float displayMin = 0.0f, displayMax = 0.0f;
    std::array<float, 5> params{};
};

struct MemoryImageSpec
{
    uint8_t deviceKind = 0;  // the session header's logger kind, given to the conversion
    uint32_t deviceType = 0; // device block +4: picks the memory layout
    std::array<uint8_t, 4> firmware{0, 1, 3, 0};
    std::vector<MemoryChannelSpec> channels;
    // One frame of the acquisition sequence; the rest of the table is filler (255).
    std::vector<uint8_t> sequence;
    uint16_t referenceRow = 0;       // header u16 at 76
    uint16_t deviceCodeOverride = 0; // header u16 at 142
    uint8_t byte78 = 0, byte147 = 0;
    uint16_t word154 = 0;
    std::array<uint8_t, 4> flagBytes{}; // header bytes 72, 73, 74, 146
    uint32_t deviceWord16 = 0, deviceWord24 = 0;
    std::vector<uint32_t> oldLapTimes; // old layout: the lap table at 8192
    bool endRun = true;                // 256 erased words after the data
};

// The data area's words with the running byte sum the decoder checks.
class MemoryDataWriter
{
public:
    explicit MemoryDataWriter(const MemoryImageSpec& shape);

    // One word through the running sum; an erased word the decoder reads as a sample counts as
    // zero bytes, inside a skip it counts as it stands.
    void Word(uint16_t w, bool erasedIsZero = true);
    // One word per channel byte of the sequence, each noted as the channel's decoded value
    // (0 for an erased word or a frame with a wrong sum), then the 0xD0 sum.
    void Frame(const std::vector<uint16_t>& values, bool wrongSum = false);
    // Frames of a constant value per channel position: `count` frames of value base + frame.
    void Frames(size_t count, uint16_t base = 0);
    void FrameMarker() { Word(0x9000); }
    void LapEnd(uint8_t kind) { Word(static_cast<uint16_t>(0x9000 | kind)); }
    void Skip(uint16_t a = 1, uint16_t b = 2, uint16_t c = 3);
    // 0xD2 of `kind`, lap number and split slot, the 32-bit time, flags and the 0xD0-style
    // word whose high byte is the tag.
    void LapGroup(uint8_t kind, uint16_t lap, uint32_t timeMs, uint16_t flags = 0, uint8_t tag = 1, uint8_t slot = 0);
    void Erased(size_t count);
    size_t Size() const { return bytes_.size(); }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // Decoded values per channel number, in order.
    const std::map<uint8_t, std::vector<uint16_t>>& Expected() const { return expected_; }
    size_t FrameWords() const { return order_.size(); }

private:
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> order_; // channel number of each word of a frame
    std::map<uint8_t, std::vector<uint16_t>> expected_;
    uint8_t sum_ = 0;
};

// The whole memory image: the first 64 KiB (or 0x6000 bytes in the old layout) and the data.
PlmBytes BuildMemoryImage(const MemoryImageSpec& shape, const MemoryDataWriter& data);

// True when the firmware bytes select the old layout.
bool IsOldMemoryLayout(const MemoryImageSpec& shape);

// A version-500 session carrying the image: one row per kept channel (fixed channels first,
// in channel-number order) with the channel's decoded sample count, the given laps.
PlmSessionSpec Version500Session(const MemoryImageSpec& shape, const MemoryDataWriter& data,
                                 std::vector<PlmLapSpec> laps = {PlmLapSpec{}});
} // namespace testsupport
