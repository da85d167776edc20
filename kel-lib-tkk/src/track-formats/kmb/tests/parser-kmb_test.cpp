/*
 * Checks the KMB reader and writer against an image that the tests build themselves, byte by byte.
 * The cases cover a round trip through a file, the dropping of repeated points, and the error text
 * of each kind of refused input. Points are compared as stored integers, which keeps rounding in
 * degrees out of the comparisons.
 */
#include "kel-lib-tkk/src/track-formats/kmb/parser-kmb.h"

#include "kel-lib-util-func/src/text/byte-order.h"
#include "tests/support/log-capture.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace
{
// A point in stored units, without the spare field.
struct Pair
{
    int32_t lat, lon;
};

// A KMB image as the writer lays it out, of the stored pairs and extra bytes after them.
std::string Image(const std::vector<Pair>& pairs, size_t extra = 0)
{
    // Built without MakeKmbImage, so that a mistake in the writer's layout cannot hide in the
    // expected bytes.
    std::string bytes(256 + 8 * pairs.size() + extra, '\0');
    bytes.replace(84, 5, "00.01");
    bytes.replace(92, 14, "000.000.0001AB");
    bytes.replace(108, 3, "KEL");
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        WriteLE<int32_t>(&bytes[256 + 8 * i], pairs[i].lat);
        WriteLE<int32_t>(&bytes[256 + 8 * i + 4], pairs[i].lon);
    }
    uint32_t sum = 0;
    // Skips the checksum word and stops before a tail of fewer than 4 bytes, as the parser's own
    // sum does.
    for (size_t at = 4; at + 4 <= bytes.size(); at += 4)
        sum += ReadLE32(&bytes[at]);
    WriteLE32(&bytes[0], sum);
    return bytes;
}

std::vector<Pair> Read(const std::vector<SKmbPoint>& points)
{
    std::vector<Pair> out;
    for (const SKmbPoint& p : points)
    {
        EXPECT_EQ(p.spare, 0);
        out.push_back({p.latitude, p.longitude});
    }
    return out;
}

// Needed to compare vectors of pairs; it sits in the namespace of Pair so that the lookup from the
// standard library finds it.
bool operator==(const Pair& a, const Pair& b) { return a.lat == b.lat && a.lon == b.lon; }

const Pair A{455000000, 92000000}, B{455100000, 92100000}, C{455200000, 92000000};
} // namespace

TEST(KmbFile, WriteAndReadBack)
{
    const testsupport::TempDir dir;
    const std::wstring path = dir.wstr() + L"track.kmb";
    // The small values test rounding: 2.5e-7 goes away from zero to 3, while 1.05e-6 scales to
    // just under 10.5 as a double and so is stored as 10.
    const std::vector<SLatLon> points = {{45.5, 9.2}, {2.5e-7, -2.5e-7}, {1.05e-6, -90.0}};
    ASSERT_TRUE(WriteKmbTrackFile(path, points));
    const std::string bytes = dir.Read("track.kmb");
    // 256 header bytes and three points of 8.
    ASSERT_EQ(bytes.size(), 280u);
    EXPECT_EQ(bytes.substr(84, 8), std::string("00.01\0\0\0", 8));
    EXPECT_EQ(bytes.substr(92, 16), std::string("000.000.0001AB\0\0", 16));
    EXPECT_EQ(bytes.substr(108, 4), std::string("KEL\0", 4));
    // The gaps between the checksum, the texts and the first point must be zero: 4 to 83 here, 111
    // to 255 below.
    EXPECT_EQ(bytes.substr(4, 80), std::string(80, '\0'));
    EXPECT_EQ(bytes.substr(111, 145), std::string(145, '\0'));
    EXPECT_EQ(bytes, Image({{455000000, 92000000}, {3, -3}, {10, -900000000}}));

    std::vector<SKmbPoint> read;
    // Old text shows that a successful load clears the error.
    std::wstring error = L"old";
    ASSERT_TRUE(LoadKmbTrackFile(path, read, error));
    EXPECT_EQ(error, L"");
    EXPECT_EQ(Read(read), (std::vector<Pair>{{455000000, 92000000}, {3, -3}, {10, -900000000}}));

    EXPECT_FALSE(WriteKmbTrackFile(dir.wstr() + L"two.kmb", {{1, 1}, {2, 2}}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "two.kmb"));
    // The directory does not exist, so the failure comes from the write and not from the number of
    // points.
    EXPECT_FALSE(WriteKmbTrackFile(dir.wstr() + L"missing/x.kmb", points));
}

TEST(KmbFile, RepeatsAndLeadingZerosAreDropped)
{
    // Only neighbours count as repeats, so A, B, A keeps all three. A (0, 0) pair is dropped at
    // the start, where the last point is still zero, but kept after A. The two failing cases still
    // hand back the points that were left.
    const struct
    {
        std::vector<Pair> stored;
        bool ok;
        std::vector<Pair> read;
    } cases[] = {
        {{A, A, B, B, C}, true, {A, B, C}},
        {{{0, 0}, A, B, C}, true, {A, B, C}},
        {{A, {0, 0}, B, C}, true, {A, {0, 0}, B, C}},
        {{A, B, A}, true, {A, B, A}},
        {{A, A, B, B}, false, {A, B}},
        {{{0, 0}, {0, 0}, A}, false, {A}},
    };
    for (const auto& c : cases)
    {
        testsupport::LogCapture log;
        const std::string image = Image(c.stored);
        std::vector<SKmbPoint> points;
        std::wstring error = L"old";
        EXPECT_EQ(IKMBFileParser::ReadKMBFileByBuffer(reinterpret_cast<const uint8_t*>(image.data()),
                                                      static_cast<uint32_t>(image.size()), points, error),
                  c.ok);
        EXPECT_EQ(Read(points), c.read);
        // Too few points sets no error text, so the log is the only place where the reason
        // appears.
        EXPECT_EQ(error, L"");
        EXPECT_EQ(log.Finish().find("kmb file has too few points") != std::string::npos, !c.ok);
    }
}

TEST(KmbFile, EveryErrorText)
{
    const testsupport::TempDir dir;
    std::string badSum = Image({A, B, C});
    badSum[100] = 'x'; // a header byte: the checksum covers it
    std::string fixedSum = badSum;
    // The changed byte is the lowest of its little-endian word, so going from '0' to 'x' raises
    // the sum by 120 - 48 = 72. This file then loads, as the header texts are summed but not
    // compared.
    WriteLE32(&fixedSum[0], ReadLE32(&fixedSum[0]) + ('x' - '0'));
    // The 257-byte file fails because its size is no multiple of 4. The 252-byte one passes that
    // check but is shorter than the header, which leaves the path alone as the error. In
    // "word.kmb" the 4 bytes after the header are half a point and count as none.
    const struct
    {
        const char* name;
        std::string bytes;
        bool ok;
        std::wstring error; // the path follows where it ends in a blank or is empty
    } cases[] = {
        {"empty.kmb", "", false, L"Unexpected size of file "},
        {"odd.kmb", std::string(257, '\0'), false, L"Unexpected size of file "},
        {"short.kmb", std::string(252, '\0'), false, L""},
        {"header.kmb", Image({}), false, L"no point found for kmb buffer"},
        {"word.kmb", Image({}, 4), false, L"no point found for kmb buffer"},
        {"sum.kmb", badSum, false, L"Wrong checksum for kmb buffer"},
        {"fixed.kmb", fixedSum, true, L""},
        {"few.kmb", Image({A, B}), false, L""},
    };
    for (const auto& c : cases)
    {
        dir.Write(c.name, c.bytes);
        const std::wstring path = dir.wstr() + std::wstring(c.name, c.name + std::strlen(c.name));
        std::vector<SKmbPoint> points = {{1, 1, 0}};
        std::wstring error = L"old";
        EXPECT_EQ(LoadKmbTrackFile(path, points, error), c.ok) << c.name;
        EXPECT_EQ(error, c.ok ? L"" : c.error + path) << c.name;
    }
    std::vector<SKmbPoint> points;
    std::wstring error;
    const std::wstring missing = dir.wstr() + L"none.kmb";
    // The path is cut at the embedded null, so the message ends before "tail".
    EXPECT_FALSE(LoadKmbTrackFile(missing + std::wstring(1, L'\0') + L"tail", points, error));
    EXPECT_EQ(error, L"Opening file " + missing);
    // A directory does not open as a regular file.
    EXPECT_FALSE(LoadKmbTrackFile(dir.wstr(), points, error));
    EXPECT_EQ(error, L"Opening file " + dir.wstr());

    // Too short or no buffer: nothing of the caller's is touched.
    points = {{1, 2, 0}};
    error = L"kept";
    const std::string image = Image({A, B, C});
    // One byte short of the 256-byte header, though the image itself is valid.
    EXPECT_FALSE(
        IKMBFileParser::ReadKMBFileByBuffer(reinterpret_cast<const uint8_t*>(image.data()), 255, points, error));
    EXPECT_FALSE(IKMBFileParser::ReadKMBFileByBuffer(nullptr, 1000, points, error));
    EXPECT_EQ(points.size(), 1u);
    EXPECT_EQ(error, L"kept");
}
