/*
 * Puts together a logger's memory as bytes, along with the sample values a decoder should find in
 * it. MemoryDataWriter appends words to the data area while keeping a running byte sum and noting
 * the expected value of each sample. BuildMemoryImage fills the header and tables at fixed offsets
 * and puts those words behind them, and Version500Session adds the matching rows. The writer takes
 * its channel order from the shape it is constructed with, so the same shape must be given to the
 * later calls.
 */
#include "tests/support/plm/plm-memory-image.h"

#include <algorithm>
#include <cstring>

#include "kel-lib-streams-db/src/formats/plm/parser/PlmFormat.h"

namespace testsupport
{
namespace
{
// Sequence bytes that take up no word in a frame: the gap between fixed and extra channel numbers,
// and the top values, which include the 255 that pads the table.
bool IsFiller(uint8_t b) { return (b >= 24 && b <= 31) || b >= 250; }

// One 60-byte definition: name at 0, sensor field at 20, id at 30, display range at 32 and 36,
// five parameters from 40 to 59. A sensor field longer than 10 bytes is cut so that it cannot run
// into the id.
void PutDefinition(PlmBytes& image, size_t at, const MemoryChannelSpec& c)
{
    uint8_t* d = image.data() + at;
    plm::PutFieldText(d, 0, 20, c.name);
    std::memcpy(d + 20, c.sensorField.data(), std::min<size_t>(c.sensorField.size(), 10));
    plm::Put<int16_t>(d, 30, c.sensorId);
    plm::Put<float>(d, 32, c.displayMin);
    plm::Put<float>(d, 36, c.displayMax);
    for (size_t i = 0; i < 5; ++i)
        plm::Put<float>(d, 40 + 4 * i, c.params[i]);
}
} // namespace

MemoryDataWriter::MemoryDataWriter(const MemoryImageSpec& shape)
{
    for (uint8_t b : shape.sequence)
        if (!IsFiller(b))
            order_.push_back(b);
}

// Stores the low byte first and adds both bytes to the sum modulo 256: 0x1234 is written as 34 12
// and adds 0x46. An erased word adds nothing by default; with erasedIsZero false it adds 0xFE.
void MemoryDataWriter::Word(uint16_t w, bool erasedIsZero)
{
    bytes_.push_back(static_cast<uint8_t>(w));
    bytes_.push_back(static_cast<uint8_t>(w >> 8));
    if (w != 0xFFFF || !erasedIsZero)
        sum_ = static_cast<uint8_t>(sum_ + (w & 0xFF) + (w >> 8));
}

// Values beyond the channels of the sequence are ignored.
void MemoryDataWriter::Frame(const std::vector<uint16_t>& values, bool wrongSum)
{
    for (size_t i = 0; i < values.size() && i < order_.size(); ++i)
    {
        Word(values[i]);
        expected_[order_[i]].push_back(wrongSum || values[i] == 0xFFFF ? 0 : values[i]);
    }
    // The low byte is the sum of everything since the last closing word, so skips and markers in
    // between count too. Values 0x0001 and 0x0203 close with 0xD006. Word adds the closing word
    // itself to the sum, hence the reset after it.
    Word(static_cast<uint16_t>(0xD000 | static_cast<uint8_t>(sum_ + (wrongSum ? 1 : 0))));
    sum_ = 0;
}

void MemoryDataWriter::Frames(size_t count, uint16_t base)
{
    std::vector<uint16_t> values(order_.size());
    for (size_t f = 0; f < count; ++f)
    {
        // Values run from 1 to 0x8000, so a sample is never zero, which Expected uses for lost
        // ones, and never reaches the marker words from 0x9000 up. With base 0, frame 2 and
        // position 3 the value is 2 + 21 + 1 = 24.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<uint16_t>((base + f + 7 * i) % 0x8000 + 1);
        Frame(values);
    }
}

void MemoryDataWriter::Skip(uint16_t a, uint16_t b, uint16_t c)
{
    // The sum is not reset, so all four words go into the next closing word.
    Word(0xD100);
    Word(a, false);
    Word(b, false);
    Word(c, false);
}

void MemoryDataWriter::LapGroup(uint8_t kind, uint16_t lap, uint32_t timeMs, uint16_t flags, uint8_t tag, uint8_t slot)
{
    Word(static_cast<uint16_t>(0xD200 | kind));
    // Twelve bits of lap number with the slot above them: lap 5 in slot 2 is 0x2005.
    Word(static_cast<uint16_t>((lap & 0x0FFF) | slot << 12));
    // Low half first: 70000 ms is 0x11170, written as 0x1170 and then 0x0001.
    Word(static_cast<uint16_t>(timeMs));
    Word(static_cast<uint16_t>(timeMs >> 16));
    Word(flags);
    // The argument is worked out before Word runs, so it holds the sum of the words before this
    // one. The group closes the sum just as a frame does.
    Word(static_cast<uint16_t>(tag << 8 | sum_));
    sum_ = 0;
}

void MemoryDataWriter::Erased(size_t count)
{
    for (size_t i = 0; i < count; ++i)
        Word(0xFFFF);
}

bool IsOldMemoryLayout(const MemoryImageSpec& shape)
{
    // The first firmware byte plays no part. The default 0, 1, 3, 0 gives 0x010300 and the new
    // layout; 0, 1, 2, 9 gives 0x010209 and the old one.
    const uint32_t v = uint32_t{shape.firmware[1]} << 16 | uint32_t{shape.firmware[2]} << 8 | shape.firmware[3];
    return v < 0x010300;
}

PlmBytes BuildMemoryImage(const MemoryImageSpec& shape, const MemoryDataWriter& data)
{
    const size_t dataAt = IsOldMemoryLayout(shape) ? 0x6000 : 0x10000;
    PlmBytes image(dataAt, 0);
    uint8_t* h = image.data();
    const bool extras = shape.deviceKind == 7;
    for (const MemoryChannelSpec& c : shape.channels)
    {
        if (c.number < 24)
        {
            h[c.number] = c.kind;
            h[24 + c.number] = c.calcKind;
            h[48 + c.number] = c.rateCode;
            PutDefinition(image, 6144 + 60 * size_t{c.number}, c);
        }
        else
        {
            // Channel 32 becomes index 0 and channel 95 index 63, which just fills the three
            // 64-byte tables. Numbers 24 to 31 have no place in either branch and must not be
            // used.
            const size_t e = c.number - 32u;
            h[7696 + e] = c.kind;
            h[7760 + e] = c.calcKind;
            h[7824 + e] = c.rateCode;
            PutDefinition(image, 2208 + 60 * e, c);
        }
    }
    h[72] = shape.flagBytes[0];
    h[73] = shape.flagBytes[1];
    h[74] = shape.flagBytes[2];
    h[146] = shape.flagBytes[3];
    plm::Put<uint16_t>(h, 76, shape.referenceRow);
    h[78] = shape.byte78;
    plm::Put<uint16_t>(h, 142, shape.deviceCodeOverride);
    h[147] = shape.byte147;
    plm::Put<uint16_t>(h, 154, shape.word154);
    std::memcpy(h + 192, shape.firmware.data(), 4);
    // Extra channel definitions start at 2208, so with device kind 7 the table has to stop at
    // 2200. For other kinds it runs to 5200, over that area.
    const size_t tableSize = extras ? 2000 : 5000;
    std::memset(h + 200, 0xFF, tableSize);
    std::memcpy(h + 200, shape.sequence.data(), std::min(shape.sequence.size(), tableSize));
    for (size_t i = 0; i < shape.oldLapTimes.size() && i < 255; ++i)
        plm::Put<uint32_t>(h, 8192 + 4 * i, shape.oldLapTimes[i]);
    // Holds for the new layout alone: the old one ends at 0x6000, before the device block at
    // 32768.
    if (image.size() >= 32768 + 128)
    {
        plm::Put<uint32_t>(h, 32768 + 4, shape.deviceType);
        plm::Put<uint32_t>(h, 32768 + 16, shape.deviceWord16);
        plm::Put<uint32_t>(h, 32768 + 24, shape.deviceWord24);
    }
    // The header area was sized to dataAt, so the words begin exactly there.
    image.insert(image.end(), data.Bytes().begin(), data.Bytes().end());
    if (shape.endRun)
        image.insert(image.end(), 512, 0xFF);
    return image;
}

PlmSessionSpec Version500Session(const MemoryImageSpec& shape, const MemoryDataWriter& data,
                                 std::vector<PlmLapSpec> laps)
{
    PlmSessionSpec s;
    s.version = 500;
    s.loggerKind = shape.deviceKind;
    s.vehicle = "Car";
    s.track = "Track";
    s.packedVersion = 0x00215050;
    std::vector<MemoryChannelSpec> kept;
    // Channels that are off get no row. A fixed channel also drops out at rate code 10, while an
    // extra one depends on the device kind and not on its rate.
    for (const MemoryChannelSpec& c : shape.channels)
        if (c.kind != 0 && (c.number < 24 ? c.rateCode != 10 : shape.deviceKind == 7))
            kept.push_back(c);
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    for (const MemoryChannelSpec& c : kept)
    {
        PlmRowSpec row;
        row.name = c.name;
        row.sensorField = c.sensorField;
        row.sensorId = c.sensorId;
        row.kind = c.kind;
        row.rateCode = c.rateCode;
        row.displayMin = c.displayMin;
        row.displayMax = c.displayMax;
        row.params = c.params;
        // A channel missing from the sequence has no expected values; its row stays, with no
        // samples.
        const auto found = data.Expected().find(c.number);
        if (found != data.Expected().end())
            row.raw = found->second;
        s.rows.push_back(row);
    }
    s.laps = std::move(laps);
    // The samples travel inside the image: for version 500 the writer stores this block in place
    // of a sample area.
    s.trailing = BuildMemoryImage(shape, data);
    return s;
}
} // namespace testsupport
