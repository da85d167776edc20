// A session of more than 4 GiB is read whole: offsets and lengths are 64-bit. The file is sparse
// (a hole between its first and last records), so it costs no disk space.
#include <gtest/gtest.h>

#include <cstdio>

#include "kel-lib-streams-db/src/formats/tlm/parser/tests/tlm-test-support.h"
#include "tests/support/test-system.h"

using namespace testsupport;
using namespace tlmtest;

TEST(TlmLargeFile, SessionBeyondFourGiBIsReadWhole)
{
    ParsedSession s;
    TlmSessionWriter head;
    head.Cnf(TlmCnf().Channel(MakeTlmChannel(1, "Speed", kNumberCode, kTlmFmtU16, 2, 1000000)));
    head.RecordS<uint16_t>(1000, 1, 11);
    TlmSessionWriter tail;
    tail.RecordS<uint16_t>(2000, 1, 22);
    tail.Text("RCR", "Far away");
    const uint64_t tailSize = tail.Size();

    // The parser is built by hand below, so its work folder must exist before that.
    std::filesystem::create_directories(s.dir.path() / "work");
    const std::string path = (s.dir.path() / "session.tlm").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(head.FlushTo(f));
    ASSERT_EQ(std::fclose(f), 0);
    // An offset cut to 32 bits would come out as 1000 instead of 4294968296, and the second sample
    // and the racer name would not be found.
    const uint64_t tailAt = (uint64_t{1} << 32) + 1000;
    // Growing the file fills the gap with zeros. The first handle is closed before this, so its
    // buffered bytes are already in place.
    std::filesystem::resize_file(path, tailAt);
    // Append mode puts the tail at the new end, which is exactly tailAt.
    f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(tail.FlushTo(f));
    ASSERT_EQ(std::fclose(f), 0);
    const int64_t allocated = AllocatedBytes(path);
    // A file system without holes would store the full 4 GiB; more than 64 MiB on disk, or no
    // answer, skips the test.
    if (allocated < 0 || allocated > (int64_t{64} << 20))
        GTEST_SKIP() << "the temporary folder keeps no sparse files";

    s.parser = std::make_unique<CParserKel_2Gv4>(nullptr, s.WorkFolder(), s.FilePath());
    ASSERT_EQ(s.parser->GetFileSize(), static_cast<uint64_t>(tailAt) + tailSize);
    const SParseResult r = s.parser->ParsaFile();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(s.parser->GetRacerName(), "Far away");
    EXPECT_EQ(Samples(s.Channel("Speed")), (std::vector<std::pair<uint64_t, double>>{{1000000, 11}, {2000000, 22}}));
}
