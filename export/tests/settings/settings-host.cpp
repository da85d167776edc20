// The user's settings in the program folder (the folder of the executable) end to end through the
// shared library: each case runs in a copy of this host in a program folder of its own, with the
// settings files beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/kelmatlab.h"
#include "export/tests/host-copy.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"
#include "tests/support/tlm/tlm-session-writer.h"

namespace
{
namespace fs = std::filesystem;
using hostcopy::ChildFolder;

// The user's own units profile: speed in miles per hour.
const std::string kMilesProfile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UserUnitsOfMeasure>\n"
                                  "  <PhysicalQuantity Val=\"16\" Text=\"Speed\">\n"
                                  "    <MeasuredObject Val=\"0\" Text=\"Generic\">\n"
                                  "      <Channel Name=\"Default\" Unit=\"mph\" Decimals=\"1\"/>\n"
                                  "    </MeasuredObject>\n  </PhysicalQuantity>\n</UserUnitsOfMeasure>\n";

// A session of `channels` float channels, "Speed" first and the others plain numbers, 10,000
// samples each (past the first write-ahead of every channel), 100 to a record.
testsupport::TlmBytes ManyChannels(uint16_t channels)
{
    using namespace testsupport;
    constexpr uint32_t kSamples = 10000, kPerRecord = 100;
    TlmSessionWriter w;
    TlmCnf cnf;
    for (uint16_t id = 1; id <= channels; ++id)
        cnf.Channel(MakeTlmChannel(id, id == 1 ? "Speed" : "C" + std::to_string(id),
                                   TlmMeasureCode(id == 1 ? 16 : 11, 0, 0), kTlmFmtFloat, 4, 10000));
    w.Cnf(cnf);
    for (uint32_t k = 0; k < kSamples; k += kPerRecord)
        for (uint16_t id = 1; id <= channels; ++id)
            w.RecordM<float>(1000 + 10 * k, id, std::vector<float>(kPerRecord, static_cast<float>(id)));
    return w.Bytes();
}
} // namespace

// ---- The parent tests: one process per case -----------------------------------------------------

// A host with few descriptors to spare opens a session of many channels, and the user's units
// profile is read and kept: never moved aside, never replaced by the defaults.
TEST(UserSettings, AUnitsProfileIsKeptWithFewDescriptorsToSpare)
{
    KEL_SKIP_UNDER_SANITIZERS_WITHOUT_DESCRIPTORS();
    if (testsupport::kNoResourceLimits)
        GTEST_SKIP() << testsupport::kNoResourceLimits;
    testsupport::TempDir dir;
    ASSERT_EQ(hostcopy::RunChild(dir.path(), "SettingsChild.ManyChannelsWithFewDescriptors",
                                 {{"user/profiles/units.xml", kMilesProfile}}),
              0);
    const fs::path profiles = dir.path() / "program" / "user" / "profiles";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(profiles))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"units.xml"});
}

// ---- The children, run only by the parents ---------------------------------------------------------

TEST(SettingsChild, ManyChannelsWithFewDescriptors)
{
    if (ChildFolder() == nullptr)
        GTEST_SKIP() << "run by UserSettings";
    const fs::path session = fs::path(ChildFolder()) / "sessions" / "hundred.tlm";
    {
        const testsupport::TlmBytes bytes = ManyChannels(100);
        std::ofstream(session, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const fs::path profile = fs::path(ChildFolder()) / "program" / "user" / "profiles" / "units.xml";
    // Each open in a process of its own: the profile is read once per process, at the first open.
    auto open = [&] {
        const int index = open_file(session.string().c_str());
        if (index <= 0)
            return std::to_string(index) + " " + get_last_open_error();
        const char* name = get_channel_name(index, 0);
        const char* unit = get_channel_units(index, 0);
        // The texts belong to the open session: copied before the close.
        const std::string answer =
            std::string(name != nullptr ? name : "no name") + " in " + (unit != nullptr ? unit : "no unit");
        return answer + (close_file_i(index) == index ? "" : ", not closed");
    };
    // With descriptors enough the library brings the profile up to date (its default entries, the
    // units of the imperial system) and then keeps it as it is.
    ASSERT_EQ(testsupport::InChild(open), "Speed in mph");
    const std::string settled = testsupport::ReadFileBytes(profile);
    ASSERT_EQ(testsupport::InChild(open), "Speed in mph");
    ASSERT_EQ(testsupport::ReadFileBytes(profile), settled);
    for (int spare : {16, 64})
    {
        EXPECT_EQ(testsupport::InChildWithSpareFiles(spare, open), "Speed in mph") << spare << " to spare";
        EXPECT_EQ(testsupport::ReadFileBytes(profile), settled) << spare << " to spare";
    }
}
