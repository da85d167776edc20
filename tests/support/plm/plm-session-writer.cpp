/*
 * Turns a session description into the bytes of a PLM file in two stages. LayoutPlm fills
 * fixed-size blocks and derives the counts and sizes in the header; SerializePlm then joins the
 * blocks in the order the version calls for, wrapping them in summed chunks for chunked versions.
 * The image between the stages is open to changes, so a test can spoil one block and leave the
 * rest consistent. After a change that alters the file's size, PlmFixStoredLength must run again
 * for the header to agree.
 */
#include "tests/support/plm/plm-session-writer.h"

#include <algorithm>
#include <cstring>

#include "kel-lib-streams-db/src/formats/plm/parser/PlmFormat.h"

namespace testsupport
{
namespace
{
template <class T>
void Put(PlmBytes& b, size_t off, T v)
{
    // Just the pointer is passed on, so the offset and the width of the type must lie within the
    // block; the same goes for PutText.
    plm::Put<T>(b.data(), off, v);
}

void PutText(PlmBytes& b, size_t off, size_t width, const std::string& text)
{
    plm::PutFieldText(b.data(), off, width, text);
}

// An explicit count wins even if it disagrees with the samples given, which lets a test declare a
// wrong one. Otherwise calculated rows count zero, the oldest versions count floats and the others
// raw words.
uint32_t SampleCount(const PlmRowSpec& row, bool oldest)
{
    if (row.sampleCount)
        return *row.sampleCount;
    if (row.calculated)
        return 0;
    return static_cast<uint32_t>(oldest ? row.values.size() : row.raw.size());
}

void Append(PlmBytes& out, const PlmBytes& part) { out.insert(out.end(), part.begin(), part.end()); }

// Starts from zeros, so whatever is not set below reads as zero.
PlmBytes ChannelRecord(const PlmRowSpec& row)
{
    PlmBytes rec(plm::kChannelRecordSize, 0);
    PutText(rec, plm::chan::kName, plm::chan::kNameSize, row.name);
    // Copied without a terminator and cut at the field's width, unlike the texts, which go through
    // PutText.
    std::memcpy(rec.data() + plm::chan::kSensorField, row.sensorField.data(),
                std::min(row.sensorField.size(), plm::chan::kSensorFieldSize));
    Put<int16_t>(rec, plm::chan::kFilterWord, row.filterWord);
    Put<int16_t>(rec, plm::chan::kSensorId, row.sensorId);
    Put<int16_t>(rec, plm::chan::kKind, row.kind);
    Put<int16_t>(rec, plm::chan::kRateCode, row.rateCode);
    Put<uint32_t>(rec, plm::chan::kSampleCount, SampleCount(row, false));
    Put<float>(rec, plm::chan::kDisplayMin, row.displayMin);
    Put<float>(rec, plm::chan::kDisplayMax, row.displayMax);
    for (size_t i = 0; i < row.params.size(); ++i)
        Put<float>(rec, plm::chan::kSensorParams + 4 * i, row.params[i]);
    Put<float>(rec, plm::chan::kScale, row.scale);
    Put<float>(rec, plm::chan::kOffset, row.offset);
    PutText(rec, plm::chan::kExpression, plm::chan::kExpressionSize, row.expression);
    // A physical row leaves the marker and the calculation kind at zero.
    if (row.calculated)
    {
        Put<int32_t>(rec, plm::chan::kCalculatedMarker, row.calculatedMarker);
        Put<int16_t>(rec, plm::chan::kCalcKind, row.calcKind);
    }
    rec[plm::chan::kRowFlag] = row.rowFlag;
    Put<int32_t>(rec, plm::chan::kKeepHeaderWords, row.keepHeaderWords);
    return rec;
}

// The oldest versions' record has no sample count or kind; LayoutPlm adds the row's samples as
// floats to the common sample area.
PlmBytes OldChannelRecord(const PlmRowSpec& row)
{
    PlmBytes rec(plm::kOldChannelRecordSize, 0);
    PutText(rec, plm::old::kName, 20, row.name);
    std::memcpy(rec.data() + plm::old::kSensorField, row.sensorField.data(),
                std::min<size_t>(row.sensorField.size(), 10));
    Put<int16_t>(rec, plm::old::kSensorId, row.sensorId);
    Put<float>(rec, plm::old::kDisplayMin, row.displayMin);
    Put<float>(rec, plm::old::kDisplayMax, row.displayMax);
    Put<int16_t>(rec, plm::old::kRateCode, row.rateCode);
    for (size_t i = 0; i < row.params.size(); ++i)
        Put<float>(rec, plm::old::kSensorParams + 4 * i, row.params[i]);
    return rec;
}

// Goes with the channel record of the same index; SerializePlm pairs the two lists by position.
PlmBytes CalibrationRecord(const PlmRowSpec& row)
{
    PlmBytes rec(plm::kCalibrationRecordSize, 0);
    Put<uint32_t>(rec, plm::cal::kSensorCode, row.calSensorCode);
    Put<uint32_t>(rec, plm::cal::kSubCode, row.calSubCode);
    rec[plm::cal::kInvert] = row.invert;
    rec[plm::cal::kStepped] = row.stepped;
    rec[plm::cal::kRaw] = row.rawFlag;
    return rec;
}

PlmBytes LapRecord(const PlmLapSpec& lap)
{
    PlmBytes rec(plm::kLapRecordSize, 0);
    Put<uint32_t>(rec, plm::lap::kTime, lap.time);
    Put<int16_t>(rec, plm::lap::kNumber, lap.number);
    Put<uint32_t>(rec, plm::lap::kSamples, lap.samples);
    rec[plm::lap::kKind] = lap.kind;
    Put<int16_t>(rec, plm::lap::kRun, lap.run);
    Put<uint16_t>(rec, plm::lap::kValid, lap.valid);
    Put<uint32_t>(rec, plm::lap::kTrueTime, lap.trueTime);
    return rec;
}

// Written byte by byte, low byte first, so the result does not depend on the host's byte order.
void AppendRaw(PlmBytes& out, const std::vector<uint16_t>& raw)
{
    for (uint16_t v : raw)
    {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
}

// The sum runs over the first block and carries on through the second, so a pair counts as one
// chunk. The chunk's own header is left out of it. An override replaces the stored sum and leaves
// the data as it is, which makes a chunk that fails its check.
PlmBytes Chunk(const PlmBytes& a, const PlmBytes* b, const std::map<size_t, uint32_t>& overrides, size_t ordinal)
{
    uint32_t sum = plm::ChunkByteSum(a.data(), a.size());
    if (b)
        sum = plm::ChunkByteSum(b->data(), b->size(), sum);
    if (auto it = overrides.find(ordinal); it != overrides.end())
        sum = it->second;
    PlmBytes out(plm::kChunkHeaderSize, 0);
    Put<uint32_t>(out, plm::kChunkSum, sum);
    Append(out, a);
    if (b)
        Append(out, *b);
    return out;
}
} // namespace

// These work on a finished block or file in place and do not bring sums or the stored length up to
// date.
void PlmPut16(PlmBytes& bytes, size_t offset, uint16_t value) { Put<uint16_t>(bytes, offset, value); }
void PlmPut32(PlmBytes& bytes, size_t offset, uint32_t value) { Put<uint32_t>(bytes, offset, value); }
uint32_t PlmGet32(const PlmBytes& bytes, size_t offset) { return plm::Get<uint32_t>(bytes.data(), offset); }

PlmImage LayoutPlm(const PlmSessionSpec& shape)
{
    const uint16_t v = shape.version;
    // Decides between two sets of records: the oldest versions get old channel records and float
    // samples, the others channel records with calibrations and raw words.
    const bool oldest = plm::IsOldestVersion(v);
    PlmImage img;
    img.version = v;
    img.header.assign(plm::kHeaderSize, 0);
    img.session.assign(plm::kSessionBlockSize, 0);
    img.names.assign(plm::kNamesBlockSize, 0);
    img.event.assign(plm::kEventBlockSize, 0);
    img.identity.assign(plm::kIdentityBlockSize, 0);

    int16_t physical = 0;
    // Both totals add up declared counts and not the samples present, so an explicit sampleCount
    // shows in the header sizes as well.
    uint64_t floatValues = 0, rawValues = 0;
    uint32_t duration = shape.duration;
    for (const PlmRowSpec& row : shape.rows)
    {
        const uint32_t count = SampleCount(row, oldest);
        floatValues += count;
        if (!row.calculated)
        {
            ++physical;
            rawValues += count;
        }
        // For the oldest versions the period is looked up one code higher than the stored one, and
        // codes above 5 use 2: a stored 3 looks up 4, a stored 7 looks up 2. The record itself
        // keeps the row's code.
        const int16_t code = oldest ? static_cast<int16_t>(row.rateCode > 5 ? 2 : row.rateCode + 1) : row.rateCode;
        // A duration of zero asks for the longest row's time, period times count: 100 samples at
        // 10 ms make 1000. The test is on shape.duration because the local value stops being zero
        // after the first row with samples.
        if (shape.duration == 0)
            duration = std::max<uint32_t>(duration, static_cast<uint32_t>(plm::RateOf(code).periodMs) * count);
        if (oldest)
        {
            img.oldChannels.push_back(OldChannelRecord(row));
            for (float f : row.values)
            {
                const size_t at = img.samples.size();
                img.samples.resize(at + 4);
                Put<float>(img.samples, at, f);
            }
            continue;
        }
        img.channels.push_back(ChannelRecord(row));
        img.calibrations.push_back(CalibrationRecord(row));
        if (row.calculated)
            continue;
        // The record has just been added, so a size of 1 means the first row. Its samples go to
        // the first slot and those of all later physical rows to the second. Version 500 adds none
        // here, as its samples are in the trailing memory image.
        if (v == plm::kVersion550)
            AppendRaw(img.channels.size() == 1 ? img.slot0 : img.slot1, row.raw);
        else if (v != plm::kVersion500)
            AppendRaw(img.samples, row.raw);
    }
    for (const PlmLapSpec& lap : shape.laps)
    {
        // Every lap gets an extension, all zeros, so the two lists keep the same length; the
        // versions without extensions leave them out when serialized.
        img.laps.push_back(LapRecord(lap));
        img.lapExtensions.push_back(PlmBytes(plm::kLapExtensionSize, 0));
    }
    for (uint16_t runNumber : shape.runSheets)
    {
        PlmBytes sheet(plm::kRunSheetSize, 0);
        Put<uint16_t>(sheet, plm::run::kNumber, runNumber);
        img.runSheets.push_back(sheet);
    }
    // Filled with 1, 2, 3 and so on, so that a reader mixing up two neighbouring records is
    // noticed.
    for (uint16_t i = 0; i < shape.record64Count; ++i)
        img.records64.push_back(PlmBytes(plm::kRecord64Size, static_cast<uint8_t>(i + 1)));
    img.trailing = shape.trailing;

    PlmBytes& h = img.header;
    Put<uint16_t>(h, plm::hdr::kMagic, plm::kMagic);
    Put<uint16_t>(h, plm::hdr::kVersion, v);
    PutText(h, plm::hdr::kDateTime, plm::hdr::kDateTimeSize, shape.dateTime);
    Put<uint32_t>(h, plm::hdr::kDuration, duration);
    // Four bytes per sample over all rows, including a calculated row that was given an explicit
    // count.
    Put<uint32_t>(h, plm::hdr::kFloatAreaSize, static_cast<uint32_t>(4 * floatValues));
    Put<int16_t>(h, plm::hdr::kRowCount, static_cast<int16_t>(shape.rows.size()));
    Put<int16_t>(h, plm::hdr::kLapCount, static_cast<int16_t>(shape.laps.size()));
    Put<int16_t>(h, plm::hdr::kPhysicalCount, physical);
    Put<int16_t>(h, plm::hdr::kCalculatedCount, static_cast<int16_t>(shape.rows.size() - physical));
    Put<int16_t>(h, plm::hdr::kReferenceRow, shape.referenceRow);
    h[plm::hdr::kLoggerKind] = shape.loggerKind;
    // Version 550 reports the bytes really placed in its slots; the other raw formats report two
    // bytes for each declared sample of a physical row.
    const uint64_t rawBytes = v == plm::kVersion550 ? img.slot0.size() + img.slot1.size() : 2 * rawValues;
    Put<uint32_t>(h, plm::hdr::kRawBlockSize, static_cast<uint32_t>(oldest ? img.samples.size() : rawBytes));
    h[plm::hdr::kLoggerVersion1] = shape.loggerVersion[0];
    h[plm::hdr::kLoggerVersion2] = shape.loggerVersion[1];
    h[plm::hdr::kLoggerVersion3] = shape.loggerVersion[2];
    Put<uint32_t>(h, plm::hdr::kPackedVersion, shape.packedVersion);

    Put<uint32_t>(img.session, plm::ses::kLoggerModel, shape.loggerModel);
    Put<uint16_t>(img.session, plm::ses::kRunSheetCount, static_cast<uint16_t>(shape.runSheets.size()));
    Put<uint16_t>(img.session, plm::ses::kRecord64Count, shape.record64Count);
    PutText(img.names, plm::names::kVehicle, plm::names::kTextSize, shape.vehicle);
    PutText(img.names, plm::names::kTrack, plm::names::kTextSize, shape.track);
    PutText(img.names, plm::names::kRacer, plm::names::kTextSize, shape.racer);
    PutText(img.names, plm::names::kNote, plm::names::kNoteSize, shape.note);
    PutText(img.event, plm::event::kChampionship, plm::event::kChampionshipSize, shape.championship);
    Put<uint32_t>(img.event, plm::event::kSessionType, shape.sessionType);
    Put<uint32_t>(img.identity, plm::ident::kDeviceType, shape.deviceType);
    Put<uint32_t>(img.identity, plm::ident::kSerial, shape.serial);
    // The image lies behind the leading blocks, rows and laps, so its offset follows from their
    // numbers: 3 rows and 2 laps give 2048 + 3072 + 512 = 5632.
    if (v == plm::kVersion500)
        Put<uint32_t>(img.session, plm::ses::kMemoryImageOffset,
                      static_cast<uint32_t>(2048 + 1024 * shape.rows.size() + 256 * shape.laps.size()));
    // Comes last because the length depends on all the blocks above.
    PlmFixStoredLength(img);
    return img;
}

// Changes nothing in the image, so it can be called repeatedly. A caller that passes no layout has
// the positions collected in a local one and dropped.
PlmBytes SerializePlm(const PlmImage& img, PlmLayout* layout)
{
    const uint16_t v = img.version;
    PlmLayout local;
    PlmLayout& where = layout ? *layout : local;
    where = PlmLayout{};
    PlmBytes out;
    if (plm::IsChunkedVersion(v))
    {
        // Chunks are numbered as they are written, and sumOverrides uses these numbers: 0 is
        // header and session, 1 names and event, 2 identity, and the channels begin at 3.
        size_t ordinal = 0;
        // Notes the start before appending, so chunkStarts points at a chunk's header and not at
        // its data.
        auto add = [&](const PlmBytes& a, const PlmBytes* b) {
            where.chunkStarts.push_back(out.size());
            Append(out, Chunk(a, b, img.sumOverrides, ordinal++));
        };
        add(img.header, &img.session);
        // The first chunk header carries the header's magic and the layout's version, outside
        // its sum: a header given another version makes a file whose two versions disagree.
        std::memcpy(out.data(), img.header.data(), 2);
        Put<uint16_t>(out, plm::hdr::kVersion, v);
        add(img.names, &img.event);
        add(img.identity, nullptr);
        // A calibration is optional by position: with fewer calibrations than channels, the
        // remaining channels become chunks of their own and not pairs.
        for (size_t i = 0; i < img.channels.size(); ++i)
            add(img.channels[i], i < img.calibrations.size() ? &img.calibrations[i] : nullptr);
        for (size_t i = 0; i < img.laps.size(); ++i)
            add(img.laps[i], i < img.lapExtensions.size() ? &img.lapExtensions[i] : nullptr);
        for (const PlmBytes& sheet : img.runSheets)
            add(sheet, nullptr);
        for (const PlmBytes& rec : img.records64)
            add(rec, nullptr);
        where.samplesStart = out.size();
        // The samples follow without a chunk header, so no sum covers them.
        Append(out, img.samples);
        return out;
    }
    // From here on there are no chunks or sums, and the identity block, run sheets and 64-type
    // records are not written even if the image holds them.
    Append(out, img.header);
    // Versions from 500 up to but not including 600 carry the session and event blocks, the
    // calibrations and the lap extensions; the remaining unchunked ones carry none of these.
    const bool withBlocks = v >= plm::kVersion500 && v < plm::kVersion600;
    if (withBlocks)
        Append(out, img.session);
    Append(out, img.names);
    if (withBlocks)
        Append(out, img.event);
    if (plm::IsOldestVersion(v))
    {
        for (const PlmBytes& rec : img.oldChannels)
            Append(out, rec);
        for (const PlmBytes& rec : img.laps)
            Append(out, rec);
        where.samplesStart = out.size();
        Append(out, img.samples);
        return out;
    }
    for (size_t i = 0; i < img.channels.size(); ++i)
    {
        Append(out, img.channels[i]);
        if (withBlocks && i < img.calibrations.size())
            Append(out, img.calibrations[i]);
    }
    for (size_t i = 0; i < img.laps.size(); ++i)
    {
        Append(out, img.laps[i]);
        if (withBlocks && i < img.lapExtensions.size())
            Append(out, img.lapExtensions[i]);
    }
    if (v == plm::kVersion550)
    {
        // The samples start at a place worked out from the row and lap counts, so the gap after
        // the tables is filled with zeros. Taking the larger size means the tables are never cut
        // if they already reach further.
        const size_t f = static_cast<size_t>(plm::Version550SlotStart(img.channels.size(), img.laps.size()));
        out.resize(std::max(out.size(), f), 0);
        where.samplesStart = f;
        Append(out, img.slot0);
        // A single row's file may end after its own slot's samples.
        if (img.channels.size() > 1 || !img.trailing.empty())
        {
            // Pads the first slot to its full size so that the second begins at a fixed distance
            // from f; the next padding does the same for the trailing block.
            out.resize(std::max(out.size(), f + plm::kSlotSize), 0);
            Append(out, img.slot1);
            out.resize(std::max(out.size(), f + 2 * plm::kSlotSize), 0);
        }
        Append(out, img.trailing);
        return out;
    }
    where.samplesStart = out.size();
    // Version 500 keeps its samples in the memory image, so samplesStart marks the image's
    // beginning there.
    Append(out, v == plm::kVersion500 ? img.trailing : img.samples);
    return out;
}

// Measures the file by serializing it once. The field has a fixed width, so writing the length
// does not change it, and chunk sums are worked out afresh at the next serialization, with the new
// length included.
void PlmFixStoredLength(PlmImage& image)
{
    Put<uint32_t>(image.header, plm::hdr::kStoredLength, 0);
    const PlmBytes bytes = SerializePlm(image);
    Put<uint32_t>(image.header, plm::hdr::kStoredLength, static_cast<uint32_t>(bytes.size()));
}
} // namespace testsupport
