// A session file that another thread cuts while the parser opens and walks it: every open fails
// cleanly or succeeds, and none raises a signal. The cut comes at delays spread over the whole
// open, so that it lands in the read as well as in the walk.
#include <gtest/gtest.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "kel-lib-streams-db/src/formats/tlm/parser/tests/tlm-test-support.h"
#include "tests/support/test-system.h"

using namespace testsupport;
using namespace tlmtest;

namespace
{
// About 12 MiB of 'S' and 'M' records of two channels: more than the reader's first window.
TlmBytes BigSession()
{
    TlmSessionWriter w;
    w.Text("RCR", "Cut");
    w.Cnf(TlmCnf()
              .Channel(MakeTlmChannel(1, "Speed", kNumberCode, kTlmFmtU16, 2, 1000))
              .Channel(MakeTlmChannel(2, "Rpm", kNumberCode, kTlmFmtU16, 2, 10000)));
    const std::vector<uint16_t> block(50, 7);
    for (uint32_t t = 1000; w.Size() < (12u << 20); t += 50)
    {
        w.RecordM(t, 1, block);
        for (uint32_t k = 0; k < 5; ++k)
            w.RecordS<uint16_t>(t + k * 10, 2, static_cast<uint16_t>(t + k));
    }
    w.Text("VEH", "End");
    return w.Bytes();
}

using Clock = std::chrono::steady_clock;
} // namespace

TEST(TlmSessionCut, CutDuringTheOpenFailsCleanlyOrSucceeds)
{
    const TlmBytes bytes = BigSession();
    const std::string content(bytes.begin(), bytes.end());

    // How long one undisturbed open takes, to spread the cuts over it.
    ParsedSession timing;
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(timing.Parse(bytes).ok);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);

    constexpr int kOpens = 50;
    int failed = 0;
    for (int i = 0; i < kOpens; ++i)
    {
        ParsedSession s;
        std::filesystem::create_directories(s.dir.path() / "work");
        const std::filesystem::path path = s.dir.Write("session.tlm", content);
        const auto delay = whole * i / kOpens;
        const uintmax_t keep = content.size() * static_cast<size_t>(i % 5) / 5;
        std::thread cutter([&] {
            std::this_thread::sleep_for(delay);
            std::error_code ec;
            std::filesystem::resize_file(path, keep, ec);
            EXPECT_TRUE(!ec || testsupport::kOpenFilesResistChange) << ec.message();
        });
        s.parser = std::make_unique<CParserKel_2Gv4>(nullptr, s.WorkFolder(), s.FilePath());
        const SParseResult r = s.parser->ParsaFile();
        cutter.join();
        if (!r.ok)
        {
            ++failed;
            EXPECT_FALSE(r.message.empty()) << "open " << i;
            if (r.message.rfind(L"The session file changed", 0) == 0)
            {
                EXPECT_EQ(r.message, L"The session file changed while it was read: " + s.FilePath());
            }
        }
        else
        {
            EXPECT_EQ(s.parser->GetRacerName(), "Cut") << "open " << i;
        }
    }
    RecordProperty("failedOpens", failed);
}
