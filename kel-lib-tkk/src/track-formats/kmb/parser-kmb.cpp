/*
 * Reads and writes KMB track files through an image held whole in memory. Loading checks the file
 * size, reads all bytes and passes them to the buffer decoder, which verifies the checksum before
 * it decodes a point. Writing builds the complete image, puts the checksum in last and then
 * replaces the file's contents. Exceptions derived from std::exception end as a false result in
 * the loader, the decoder and the file writer.
 */
#include "kel-lib-tkk/src/track-formats/kmb/parser-kmb.h"

#include "kel-lib-util-func/src/text/byte-cursor.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "logging/log.h"
#include "platform/fs.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

namespace
{
constexpr const char* kFile = "parser-kmb.cpp";
// Latitude and longitude, 4 bytes each. SKmbPoint takes 12 because of its spare field, which is
// not stored, so points cannot be copied as one block.
constexpr size_t kPointSize = 8;

// Sum modulo 2^32 of the words after the first, as far as whole words go.
uint32_t Checksum(const uint8_t* bytes, size_t size)
{
    // Starting at offset 4 leaves out the checksum's own word, so the sum is the same before and
    // after it is stored.
    ByteCursor words({bytes, size}, 4);
    uint32_t sum = 0;
    for (uint32_t word = 0; words.Read(word);)
        sum += word;
    return sum;
}

// Adds half a unit away from zero and lets the cast cut the fraction: 2.5e-7 degree scales to 2.5,
// becomes 3.0 and is stored as 3; the negative value gives -3.
int32_t ToUnits(double degrees)
{
    const double scaled = degrees * 10000000.0;
    const double rounded = scaled >= 0 ? scaled + 0.5 : scaled - 0.5;
    // Beyond what 32 bits hold (no position is) the nearest end is stored rather than undefined.
    if (std::isnan(rounded))
        return 0;
    // The cast drops the fraction, so values down to just above INT32_MIN - 1 still fit; the upper
    // bound works the same way.
    if (rounded <= static_cast<double>(INT32_MIN) - 1.0)
        return INT32_MIN;
    if (rounded >= static_cast<double>(INT32_MAX) + 1.0)
        return INT32_MAX;
    return static_cast<int32_t>(rounded);
}

// Cuts the path at an embedded null, so the name that is opened and the name shown in errors are
// the same. Without one, find gives npos and the whole path is kept.
std::wstring PathText(const std::wstring& path) { return path.substr(0, path.find(L'\0')); }
} // namespace

bool IKMBFileParser::ReadKMBFileByBuffer(const uint8_t* buffer, uint32_t size, std::vector<SKmbPoint>& points,
                                         std::wstring& error)
{
    if (buffer == nullptr || size < kKmbHeaderSize)
        return false;
    error.clear();
    points.clear();
    try
    {
        ByteCursor cursor({buffer, size});
        uint32_t stored = 0;
        if (!cursor.Read(stored) || Checksum(buffer, size) != stored)
        {
            error = L"Wrong checksum for kmb buffer";
            return false;
        }
        // A tail shorter than a point is left out of the count, though its whole words still enter
        // the checksum: 260 bytes give (260 - 256) / 8 = 0 points.
        const size_t count = (size - kKmbHeaderSize) / kPointSize;
        if (count == 0)
        {
            error = L"no point found for kmb buffer";
            return false;
        }
        SKmbPoint last;
        cursor.Seek(kKmbHeaderSize);
        for (size_t i = 0; i < count; ++i)
        {
            SKmbPoint p{0, 0, 0};
            if (!cursor.Read(p.latitude) || !cursor.Read(p.longitude))
                break;
            // Repeats are dropped, and so are (0, 0) pairs at the start: the last point starts there.
            if (p.latitude == last.latitude && p.longitude == last.longitude)
                continue;
            points.push_back(p);
            last = p;
        }
    }
    catch (const std::exception&)
    {
        error = L"error loading kmb bin buffer for track";
        return false;
    }
    // Counted after repeats are dropped: A, A, B, B leaves two points and fails. The points stay
    // in the list and the error text stays empty; the reason goes only to the log.
    if (points.size() > 2)
        return true;
    LogMessage(klog::kTkk, klog::kError, {kFile, "IKMBFileParser::ReadKMBFileByBuffer"},
               L"kmb file has too few points");
    return false;
}

bool LoadKmbTrackFile(const std::wstring& path, std::vector<SKmbPoint>& points, std::wstring& error)
{
    error.clear();
    points.clear();
    const std::wstring shown = PathText(path);
    try
    {
        platform::fs::File file;
        if (!file.Open(shown, platform::fs::File::Mode::ReadRegular))
        {
            error = L"Opening file " + shown;
            return false;
        }
        const int64_t size = file.Size();
        if (size < 0)
        {
            error = L"Seeking size of file " + shown;
            return false;
        }
        // The upper limit keeps the later cast to 32 bits lossless. A 252-byte file passes here
        // and is refused by the decoder as shorter than the header.
        if (size < 1 || size > INT32_MAX || size % 4 != 0)
        {
            error = L"Unexpected size of file " + shown;
            return false;
        }
        std::vector<uint8_t> bytes;
        // The inner handler gives a failed allocation its own text; otherwise the outer one would
        // report it as a general loading error.
        try
        {
            bytes.resize(static_cast<size_t>(size));
        }
        catch (const std::bad_alloc&)
        {
            error = L"Can't alloc mem while reading file " + shown;
            return false;
        }
        if (!file.Seek(0) || !file.ReadExact(bytes.data(), bytes.size()))
        {
            error = L"Reading error file " + shown;
            return false;
        }
        file.Close();
        if (IKMBFileParser::ReadKMBFileByBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), points, error))
            return true;
        // The decoder's texts do not name the file, so the path is added here. For a short file or
        // too few points there is no text, and the error is the path alone.
        error += shown;
        return false;
    }
    catch (const std::exception&)
    {
        error = L"error loading track kmb bin file " + shown;
        return false;
    }
}

std::vector<uint8_t> MakeKmbImage(const std::vector<SLatLon>& points)
{
    if (points.size() < 3)
        return {};
    // Filled with zeros, so the header bytes between the fixed texts need no writing. Three points
    // make 256 + 3 * 8 = 280 bytes.
    std::vector<uint8_t> image(kKmbHeaderSize + kPointSize * points.size(), 0);
    std::memcpy(image.data() + 84, "00.01", 5);
    std::memcpy(image.data() + 92, "000.000.0001AB", 14);
    std::memcpy(image.data() + 108, "KEL", 3);
    uint8_t* at = image.data() + kKmbHeaderSize;
    for (const SLatLon& p : points)
    {
        WriteLE<int32_t>(at, ToUnits(p.latitude));
        WriteLE<int32_t>(at + 4, ToUnits(p.longitude));
        at += kPointSize;
    }
    // Must come last, because the sum covers the header texts and the points.
    WriteLE32(image.data(), Checksum(image.data(), image.size()));
    return image;
}

bool WriteKmbTrackFile(const std::wstring& path, const std::vector<SLatLon>& points)
{
    try
    {
        const std::vector<uint8_t> image = MakeKmbImage(points);
        // An empty image means too few points, and the short circuit then leaves the file alone.
        return !image.empty() &&
               platform::fs::ReplaceFileContents(platform::fs::ToSystemPath(path), image.data(), image.size());
    }
    catch (const std::exception&)
    {
        return false;
    }
}
