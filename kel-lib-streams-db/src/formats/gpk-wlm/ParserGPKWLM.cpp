/*
 * Reads two tagged binary logs of positions, both laid out as a chunk header with one leading
 * record, then a chunk header with a run of records. GPK positions are local offsets from an
 * origin in the leading record; WLM positions are earth-centred coordinates. Both become latitude
 * and longitude points with speed, and WLM records can also go raw into a GPS trace once their
 * time of week is repaired. The parser classes start from the file path and refuse a file with
 * fewer than three samples to use.
 */
#include "kel-lib-streams-db/src/formats/gpk-wlm/ParserGPKWLM.h"

#include <cmath>
#include <cstring>

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-streams-db/src/formats/gps/GpsTraces.h"
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/byte-cursor.h"
#include "kel-lib-util-func/src/text/byte-order.h"

namespace
{
const wchar_t kReadError[] = L"Error reading file";

// The single-precision 0.01 widened, as the loggers' decoders scale centimetres.
constexpr double kCentimetre = static_cast<double>(0.01f);

bool HasTag(const uint8_t* record, const char* tag) { return record != nullptr && std::memcmp(record, tag, 4) == 0; }

// A chunk header of that tag followed by a record of the same tag.
const uint8_t* TakeChunkAndRecord(ByteCursor& in, const char* tag, size_t recordSize)
{
    if (!HasTag(in.Take(gpkwlm::kChunkHeaderSize), tag))
        return nullptr;
    const uint8_t* record = in.Take(recordSize);
    return HasTag(record, tag) ? record : nullptr;
}

// A chunk header of that tag, then the records of that tag up to `count`; `each` gets every one.
template <class Each>
bool TakeRecords(ByteCursor& in, const char* tag, size_t size, uint32_t count, Each each)
{
    if (!HasTag(in.Take(gpkwlm::kChunkHeaderSize), tag))
        return false;
    // The stored count is an upper limit, not a promise: with a count of 100 and 40 whole records
    // before the data ends, 40 are delivered and the result is still true.
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* record = in.Take(size);
        if (!HasTag(record, tag))
            break; // another tag, or the file ends inside the record
        each(record);
    }
    return true;
}

bool ReadWhole(const std::wstring& path, std::vector<uint8_t>& bytes)
{
    return IFileSystem::LeggiFileAsBinary(path, bytes);
}

double Length(double a, double b, double c) { return std::sqrt(a * a + b * b + c * c); }

// Appends (latitude, longitude) unless it repeats the last position kept.
template <class Append>
void KeepNewPosition(double x, double y, double z, double& lastLat, double& lastLon, Append append)
{
    double lat = 0.0, lon = 0.0, height = 0.0;
    EcefToGeodetic(x, y, z, lat, lon, height);
    // The comparison is exact, ignores height and looks only at the last kept position, so A, A,
    // B, A yields A, B, A. Callers start from 0, 0, so a leading position of exactly that value is
    // not kept.
    if (lat == lastLat && lon == lastLon)
        return;
    append(lat, lon);
    lastLat = lat;
    lastLon = lon;
}
} // namespace

bool ReadGpkChunks(std::span<const uint8_t> bytes, SGpkProvRecord& prov, std::vector<SGpkPsolRecord>& records)
{
    ByteCursor in(bytes);
    const uint8_t* p = TakeChunkAndRecord(in, "PROV", gpkwlm::kProvRecordSize);
    if (p == nullptr)
        return false;
    prov.count = ReadLE<uint32_t>(p + 10);
    prov.originX = ReadLE<double>(p + 14);
    prov.originY = ReadLE<double>(p + 22);
    prov.originZ = ReadLE<double>(p + 30);
    return TakeRecords(in, "PSOL", gpkwlm::kPsolRecordSize, prov.count, [&](const uint8_t* r) {
        SGpkPsolRecord rec;
        rec.timeMs = ReadLE<int32_t>(r + 4);
        rec.east = ReadLE<double>(r + 16);
        rec.north = ReadLE<double>(r + 24);
        rec.up = ReadLE<double>(r + 32);
        for (int k = 0; k < 3; ++k)
            rec.velocity[k] = ReadLE<double>(r + 48 + 8 * k);
        records.push_back(rec);
    });
}

bool ReadGpkPoints(std::span<const uint8_t> bytes, double& originLatitude, double& originLongitude,
                   std::vector<SGpkPoint>& points, std::wstring& error)
{
    SGpkProvRecord prov;
    std::vector<SGpkPsolRecord> records;
    if (!ReadGpkChunks(bytes, prov, records))
    {
        error = kReadError;
        return false;
    }
    double height = 0.0;
    EcefToGeodetic(prov.originX, prov.originY, prov.originZ, originLatitude, originLongitude, height);
    double lastLat = 0.0, lastLon = 0.0;
    for (const SGpkPsolRecord& r : records)
    {
        SXyz offset;
        // The offset is only rotated into earth-centred axes here, by the origin's latitude and
        // longitude; the origin's own coordinates must be added before converting back to latitude
        // and longitude.
        RotateLocalToEcef(originLatitude, originLongitude, SXyz{r.east, r.north, r.up}, offset);
        KeepNewPosition(prov.originX + offset.x, prov.originY + offset.y, prov.originZ + offset.z, lastLat, lastLon,
                        [&](double lat, double lon) {
                            points.emplace_back(lat, lon, r.east, r.north, r.up, r.timeMs,
                                                Length(r.velocity[0], r.velocity[1], r.velocity[2]));
                        });
    }
    return true;
}

bool ReadGpkPoints(const std::wstring& path, double& originLatitude, double& originLongitude,
                   std::vector<SGpkPoint>& points, std::wstring& error)
{
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, bytes))
    {
        error = kReadError;
        return false;
    }
    return ReadGpkPoints(bytes, originLatitude, originLongitude, points, error);
}

SWlmSolution DecodeWlmSolution(const uint8_t* r)
{
    SWlmSolution s;
    s.loggerTimeMs = ReadLE<uint32_t>(r + 4);
    s.timeOfWeekMs = ReadLE<uint32_t>(r + 8);
    s.field12 = ReadLE<uint32_t>(r + 12);
    s.week = ReadLE<int16_t>(r + 16);
    s.fixKind = r[18];
    s.byte19 = r[19];
    // The widened single-precision factor is slightly below 0.01, so a stored 637813700 becomes
    // about 6378136.86, not 6378137; a plain 0.01 would move such a position by some 14
    // centimetres.
    s.x = ReadLE<int32_t>(r + 20) * kCentimetre;
    s.y = ReadLE<int32_t>(r + 24) * kCentimetre;
    s.z = ReadLE<int32_t>(r + 28) * kCentimetre;
    s.quality = ReadLE<uint32_t>(r + 32);
    s.vx = ReadLE<int32_t>(r + 36) * kCentimetre;
    s.vy = ReadLE<int32_t>(r + 40) * kCentimetre;
    s.vz = ReadLE<int32_t>(r + 44) * kCentimetre;
    s.field48 = ReadLE<uint32_t>(r + 48);
    s.field52 = ReadLE<uint16_t>(r + 52);
    s.satellites = r[55];
    const uint16_t denominator = ReadLE<uint16_t>(r + 56);
    // The divisor is stored before the dividend: 20 at offset 56 and 30 at offset 58 give 1.5. A
    // zero divisor gives 0 instead of a division by zero.
    s.ratio = denominator == 0 ? 0.0f : static_cast<float>(ReadLE<uint16_t>(r + 58)) / denominator;
    return s;
}

bool ReadWlmRawSamples(std::span<const uint8_t> bytes, std::vector<SGpsRawSample>& samples)
{
    samples.clear();
    ByteCursor in(bytes);
    // The data may hold several HEAD and NSOL pairs. The body runs before the end test, so empty
    // input fails for want of a HEAD; a broken later pair also fails, leaving the earlier samples
    // in the vector.
    do
    {
        const uint8_t* head = TakeChunkAndRecord(in, "HEAD", gpkwlm::kHeadRecordSize);
        if (head == nullptr)
            return false;
        const size_t before = samples.size();
        // The copy starts after the four-byte tag, so a field's offset in the sample is four less
        // than in DecodeWlmSolution.
        const bool ok =
            TakeRecords(in, "NSOL", gpkwlm::kNsolRecordSize, ReadLE<uint32_t>(head + 14),
                        [&](const uint8_t* r) { samples.push_back(CopyStoredRecord<SGpsRawSample>(r + 4)); });
        if (!ok)
            return false;
        if (before > 0 && samples.size() > before)
        {
            // A later run continues from the last time of the run before. If that is 60000, stored
            // times 0 and 100 become 60000 and 60100; it is already shifted itself, so the shifts
            // add up over the runs.
            const uint32_t shift = samples[before - 1].timeMs;
            for (size_t i = before; i < samples.size(); ++i)
                samples[i].timeMs += shift;
        }
    } while (!in.AtEnd());
    return true;
}

bool ReadWlmRawSamples(const std::wstring& path, std::vector<SGpsRawSample>& samples)
{
    samples.clear();
    std::vector<uint8_t> bytes;
    return ReadWhole(path, bytes) && ReadWlmRawSamples(bytes, samples);
}

bool ReadWlmPoints(std::span<const uint8_t> bytes, std::vector<SWlmPoint>& points, std::wstring& error)
{
    ByteCursor in(bytes);
    // Only the first HEAD and NSOL pair is read here, while ReadWlmRawSamples goes on to the end
    // of the data.
    const uint8_t* head = TakeChunkAndRecord(in, "HEAD", gpkwlm::kHeadRecordSize);
    std::vector<SWlmSolution> solutions;
    if (head == nullptr || !TakeRecords(in, "NSOL", gpkwlm::kNsolRecordSize, ReadLE<uint32_t>(head + 14),
                                        [&](const uint8_t* r) { solutions.push_back(DecodeWlmSolution(r)); }))
    {
        error = kReadError;
        return false;
    }
    double lastLat = 0.0, lastLon = 0.0;
    for (const SWlmSolution& s : solutions)
        KeepNewPosition(s.x, s.y, s.z, lastLat, lastLon, [&](double lat, double lon) {
            points.emplace_back(lat, lon, Length(s.vx, s.vy, s.vz), static_cast<int32_t>(s.loggerTimeMs));
        });
    return true;
}

bool ReadWlmPoints(const std::wstring& path, std::vector<SWlmPoint>& points, std::wstring& error)
{
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, bytes))
    {
        error = kReadError;
        return false;
    }
    return ReadWlmPoints(bytes, points, error);
}

SParseResult CParserGPK::ParsaFile()
{
    double lat = 0.0, lon = 0.0;
    std::wstring error;
    if (!ReadGpkPoints(filePath_, lat, lon, points_, error))
        return {false, L"Can't read GPK"};
    // The points that become speed samples count, not those the channel would leave out.
    size_t kept = 0;
    int64_t lastKept = kGpkNoTimeKept;
    // Each time is tested against the last kept one, so a rejected point does not move the
    // reference. Rejected points stay in points_.
    for (const SGpkPoint& p : points_)
        if (IsGpkTimeKept(p.timeMs, lastKept))
        {
            lastKept = p.timeMs;
            ++kept;
        }
    if (kept < 3)
        return {false, L"No points in GPK"};
    return {true, L""};
}

void RepairWlmTimeOfWeek(std::vector<SGpsRawSample>& samples)
{
    // Offset 4 of the sample is the time of week, which DecodeWlmSolution reads at 8 of the tagged
    // record. The variable week below holds this value too, not a week number.
    auto tow = [](const SGpsRawSample& s) { return ReadLE<uint32_t>(reinterpret_cast<const uint8_t*>(&s) + 4); };
    uint32_t correction = 0;
    uint32_t previousTime = samples.empty() ? 0 : samples[0].timeMs;
    uint32_t previousTow = samples.empty() ? 0 : tow(samples[0]);
    for (size_t i = 1; i < samples.size(); ++i)
    {
        auto* bytes = reinterpret_cast<uint8_t*>(&samples[i]);
        const uint32_t time = samples[i].timeMs;
        const uint32_t week = tow(samples[i]);
        // The time of week should advance with the logger time. For logger times 1000, 1100, 1200
        // and times of week 5000, 605100, 605200, the second sample has dt 100 and dw 600100, so
        // the correction takes off 600000 and leaves 5100; the third advances evenly, keeps the
        // correction and becomes 5200. A step from 5000 back to 4900 wraps dw to 4294967196, far
        // above the limit.
        const uint32_t dt = time - previousTime;
        const uint32_t dw = week - previousTow;
        // Unsigned: a step back of the time of week is a jump too.
        if (dw > dt + 500u)
            correction = dt - dw;
        WriteLE<uint32_t>(bytes + 4, week + correction);
        previousTime = time;
        previousTow = week;
    }
}

SParseResult CParserWLM::ReadIntoParser(CParser& target)
{
    std::vector<SGpsRawSample> samples;
    if (!ReadWlmRawSamples(filePath_, samples))
        return {false, L"Can't read file WLM"};
    if (samples.size() < 3)
        return {false, L"No points in file WLM"};
    RepairWlmTimeOfWeek(samples);
    // The time is widened to 64 bits before the factor from milliseconds to microseconds; in 32
    // bits the product would overflow after 4294967 ms, about 71 minutes.
    if (ILmGpsTrace* trace = FindOrMakeGpsTrace(target.GetGpsTraces(), "GPS", 1, nullptr))
        for (const SGpsRawSample& s : samples)
            trace->AddRawSample(uint64_t{s.timeMs} * 1000, &s);
    return {true, L""};
}
