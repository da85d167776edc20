/*
 * Tests the ILz77 file and memory functions against zlib, so that a stream made by one side is
 * read by the other. The fixture supplies a temporary folder, in which W and P name the same file,
 * once as a wide string for the calls and once as a path for the checks. Failing cases look at the
 * result code and also at what is left behind: no partial file and an empty output vector. The
 * last test is for GetFileLength.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

#include "kel-lib-zip2/src/lz77.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

namespace
{
namespace fs = std::filesystem;

// Session-like bytes: text records with some noise, so they compress but not to nothing.
std::string Sample(size_t n, unsigned seed)
{
    // A fixed seed gives the same bytes on each run, as the standard defines the output of
    // mt19937.
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(n);
    while (s.size() < n)
    {
        s += "(A";
        for (int i = 0; i < 10 && s.size() < n; ++i)
            s.push_back(static_cast<char>(rng() % 7 == 0 ? rng() : 'a' + i));
    }
    // The two-character record start can take the text one byte past n, which is cut off here.
    s.resize(n);
    return s;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string Compress(const std::string& data)
{
    // compressBound gives the worst case; compress then writes the real length back into len.
    uLongf len = compressBound(data.size());
    std::string out(len, '\0');
    EXPECT_EQ(
        compress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.data()), data.size()),
        Z_OK);
    out.resize(len);
    return out;
}

class Lz77Test : public ::testing::Test
{
protected:
    testsupport::TempDir dir;
    std::wstring W(const char* name) const { return (dir.path() / name).wstring(); }
    fs::path P(const char* name) const { return dir.path() / name; }
};
} // namespace

TEST_F(Lz77Test, RoundTripsOfEveryBufferBoundary)
{
    // Output is written in batches of 512 KiB: sizes around them too.
    for (size_t n : {size_t(0), size_t(1), size_t(16383), size_t(16384), size_t(32768), size_t(300001),
                     size_t(512) << 10, (size_t(512) << 10) + 1, size_t(1) << 20})
    {
        // The size is also the seed, so each round has different data.
        const std::string data = Sample(n, static_cast<unsigned>(n));
        dir.Write("plain.tlm", data);
        ASSERT_EQ(ILz77::EncodeFile(W("plain.tlm"), W("packed.tlz")), ILz77::kOk) << n;
        const std::string packed = testsupport::ReadFileBytes(P("packed.tlz"));
        // A standard zlib stream: zlib itself reads it back.
        std::string check(n + 1, '\0');
        // One byte more than needed: a stream expanding to n + 1 bytes shows up in len, a longer
        // one fails with Z_BUF_ERROR, and n = 0 still has a buffer.
        uLongf len = check.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(check.data()), &len,
                             reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
                  Z_OK)
            << n;
        EXPECT_EQ(len, n);
        // For the sizes 0 and 1 the old text is longer than the output, so a file that is not
        // shortened would be noticed.
        dir.Write("out.tlm", "old contents are replaced");
        ASSERT_EQ(ILz77::DecodeFile(W("packed.tlz"), W("out.tlm")), ILz77::kOk) << n;
        EXPECT_EQ(testsupport::ReadFileBytes(P("out.tlm")), data) << n;

        // The memory road makes the same stream and reads it back into a buffer it replaces.
        std::vector<uint8_t> stream{1, 2, 3};
        ASSERT_EQ(ILz77::Encode(Bytes(data), data.size(), stream), ILz77::kOk) << n;
        // The vector started with three bytes of its own. Equality with the file shows that they
        // are gone and that both roads produce identical bytes.
        EXPECT_EQ(std::string(stream.begin(), stream.end()), packed) << n;
        std::vector<uint8_t> back{4, 5};
        ASSERT_EQ(ILz77::Decode(stream.data(), stream.size(), back), ILz77::kOk) << n;
        EXPECT_EQ(std::string(back.begin(), back.end()), data) << n;
    }
}

TEST_F(Lz77Test, InputAfterTheStreamIsIgnored)
{
    const std::string data = Sample(50000, 3);
    // A zlib stream marks its own end, so the decoder has to stop there and not report the rest as
    // damage.
    dir.Write("s.tlz", Compress(data) + "trailing bytes that are no stream");
    EXPECT_EQ(ILz77::DecodeFile(W("s.tlz"), W("s.tlm")), ILz77::kOk);
    EXPECT_EQ(testsupport::ReadFileBytes(P("s.tlm")), data);
    const std::string source = testsupport::ReadFileBytes(P("s.tlz"));
    std::vector<uint8_t> out;
    EXPECT_EQ(ILz77::Decode(Bytes(source), source.size(), out), ILz77::kOk);
    EXPECT_EQ(std::string(out.begin(), out.end()), data);
}

TEST_F(Lz77Test, FailedExpansionsReportAndLeaveNoPartialFile)
{
    const std::string data = Sample(200000, 5);
    const std::string packed = Compress(data);
    std::string corrupt = packed;
    // XOR with a non-zero value changes each of the 64 bytes. They lie in the middle, so the zlib
    // header and the checksum at the end stay intact.
    for (size_t i = packed.size() / 2; i < packed.size() / 2 + 64; ++i)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    std::string badCheck = packed;
    // The data itself still expands; only the comparison at the very end can find this.
    badCheck[badCheck.size() - 1] ^= 1; // Adler-32 trailer

    // A stream that needs a preset dictionary.
    std::string dictStream(256, '\0');
    {
        z_stream zs{};
        ASSERT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
        const char dict[] = "dictionary";
        // Set before the first deflate call, so the zlib header announces the dictionary and a
        // reader cannot go on without it.
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dict), sizeof dict);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>("dictionary text"));
        // The 15 characters of "dictionary text", without the terminator.
        zs.avail_in = 15;
        zs.next_out = reinterpret_cast<Bytef*>(dictStream.data());
        zs.avail_out = static_cast<uInt>(dictStream.size());
        ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
        // Cuts the buffer to what was produced; avail_out is the part left unused.
        dictStream.resize(dictStream.size() - zs.avail_out);
        deflateEnd(&zs);
    }

    // Missing input and wrong input have different codes. Cutting 2 of the 4 checksum bytes leaves
    // the data complete and still counts as truncated. The plain text fails at its first byte: '<'
    // is 0x3C, whose low four bits are 12, where zlib requires 8.
    struct Case
    {
        const char* what;
        std::string source;
        int32_t result;
    } cases[] = {
        {"empty source", "", ILz77::kTruncated},
        {"cut in the middle", packed.substr(0, packed.size() / 2), ILz77::kTruncated},
        {"cut before the checksum", packed.substr(0, packed.size() - 2), ILz77::kTruncated},
        {"plain session file", "<hRCR this is not a zlib stream at all", ILz77::kDataError},
        {"damaged data", corrupt, ILz77::kDataError},
        {"wrong checksum", badCheck, ILz77::kDataError},
        {"needs a dictionary", dictStream, ILz77::kDataError},
    };
    for (const Case& c : cases)
    {
        dir.Write("bad.tlz", c.source);
        EXPECT_EQ(ILz77::DecodeFile(W("bad.tlz"), W("bad.tlm")), c.result) << c.what;
        // The cases share one output name, so this check also makes sure that the next case starts
        // without a file.
        EXPECT_FALSE(fs::exists(P("bad.tlm"))) << c.what;
        // Starts with one byte, so that an empty vector afterwards proves it was cleared.
        std::vector<uint8_t> out{1};
        EXPECT_EQ(ILz77::Decode(Bytes(c.source), c.source.size(), out), c.result) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    std::vector<uint8_t> out;
    // A null pointer with size 0 is treated like the empty file above.
    EXPECT_EQ(ILz77::Decode(nullptr, 0, out), ILz77::kTruncated);
}

TEST_F(Lz77Test, FilesThatCannotBeOpened)
{
    // A valid stream, so the failures below come from the paths and not from the contents.
    dir.Write("x.tlz", Compress("abc"));
    EXPECT_EQ(ILz77::DecodeFile(W("missing.tlz"), W("m.tlm")), ILz77::kFileError);
    EXPECT_FALSE(fs::exists(P("m.tlm")));
    EXPECT_EQ(ILz77::DecodeFile(W("x.tlz"), W("no-folder/x.tlm")), ILz77::kFileError);
    EXPECT_EQ(ILz77::EncodeFile(W("missing.tlm"), W("m.tlz")), ILz77::kFileError);
    EXPECT_FALSE(fs::exists(P("m.tlz")));
    EXPECT_EQ(ILz77::EncodeFile(W("x.tlz"), W("no-folder/x.tlz")), ILz77::kFileError);
    EXPECT_EQ(ILz77::DecodeFile(L"", W("m.tlm")), ILz77::kFileError);
    // A folder where the expansion goes: its own cause, the folder left.
    fs::create_directory(P("folder.tlm"));
    SLz77Failure failure;
    EXPECT_EQ(ILz77::DecodeFile(W("x.tlz"), W("folder.tlm"), &failure), ILz77::kFileError);
    EXPECT_EQ(failure.cause, platform::SysError::NotRegular);
    EXPECT_FALSE(failure.atSource);
    EXPECT_TRUE(fs::is_directory(P("folder.tlm")));

    // The destination is the source: refused before the source is emptied.
    const std::string before = testsupport::ReadFileBytes(P("x.tlz"));
    EXPECT_EQ(ILz77::DecodeFile(W("x.tlz"), W("x.tlz")), ILz77::kFileError);
    // The same file spelled with "./": comparing the two path texts would not recognise it.
    EXPECT_EQ(ILz77::EncodeFile(W("x.tlz"), dir.wstr() + L"./x.tlz"), ILz77::kFileError);
    EXPECT_EQ(testsupport::ReadFileBytes(P("x.tlz")), before);
}

TEST_F(Lz77Test, WidePathsAndBackslashes)
{
    const std::string data = Sample(1000, 9);
    // The characters take two and three bytes in UTF-8, so a conversion that handles only one of
    // these lengths would fail.
    const std::wstring name = L"sessi\u00f3n-\u6e2c\u8a66";
    fs::create_directories(dir.path() / "sub");
    dir.Write("sub/p.tlm", data);
    const std::wstring base = dir.path().wstring();
    // Non-ASCII names reach the system as UTF-8.
    ASSERT_EQ(ILz77::EncodeFile(base + L"\\sub\\p.tlm", base + L"/" + name + L".tlz"), ILz77::kOk);
    ASSERT_EQ(ILz77::DecodeFile(base + L"/" + name + L".tlz", base + L"/sub/q.tlm"), ILz77::kOk);
    EXPECT_EQ(testsupport::ReadFileBytes(P("sub/q.tlm")), data);
    // Looks the name up through a UTF-8 literal, independently of the wide string used for
    // writing.
    EXPECT_TRUE(fs::exists(dir.path() / u8"sessi\u00f3n-\u6e2c\u8a66.tlz"));
}

// A destination that cannot take the whole output (here a file size limit, in the first batch
// or in the last one) fails the expansion, whichever write it is.
TEST_F(Lz77Test, AWriteThatFailsIsTheResult)
{
    // 1248576 bytes, which is two batches of 524288 and a last one of 200000. The limit of 50000
    // is hit in the first batch, and the limit of 1247576 in the last.
    const std::string data = Sample((size_t(1) << 20) + 200000, 21);
    dir.Write("w.tlz", Compress(data));
    if (testsupport::kNoResourceLimits)
        GTEST_SKIP() << testsupport::kNoResourceLimits;
    for (uint64_t limit : {uint64_t{50000}, uint64_t{data.size() - 1000}})
    {
        int32_t result = 0;
        {
            // The inner block ends the limit before the checks run, so that it applies to the
            // expansion alone.
            const testsupport::ScopedLimit fileSize(testsupport::Limit::kFileSize, limit);
            ASSERT_TRUE(fileSize.ok());
            result = ILz77::DecodeFile(W("w.tlz"), W("w.tlm"));
        }
        EXPECT_EQ(result, ILz77::kFileError) << limit;
        EXPECT_FALSE(fs::exists(P("w.tlm"))) << limit;
    }
    // The same call without a limit succeeds, which shows that the limit caused the failures
    // above.
    EXPECT_EQ(ILz77::DecodeFile(W("w.tlz"), W("w.tlm")), ILz77::kOk);
    EXPECT_EQ(testsupport::ReadFileBytes(P("w.tlm")), data);
}

TEST_F(Lz77Test, GetFileLengthKeepsThePosition)
{
    dir.Write("len.bin", std::string(12345, 'z'));
    testsupport::ReadDescriptor file(P("len.bin"));
    ASSERT_GE(file.fd(), 0);
    // Position 100 is neither the start nor the end, so a function that rewinds to 0 or stays at
    // 12345 would be caught.
    ASSERT_EQ(file.Seek(100), 100);
    EXPECT_EQ(GetFileLength(file.fd()), 12345);
    EXPECT_EQ(file.Position(), 100);
    EXPECT_EQ(GetFileLength(-1), -1);
}
