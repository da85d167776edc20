// Sessions with more channels than the process may hold open files, and backing files that go
// missing under an open session.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/tests/reader-fixture.h"
#include "tests/support/tlm/tlm-session-writer.h"

namespace
{
using namespace readertest;

using testsupport::OpenDescriptors;

// `channels` float channels "C<id>" (ids from 1), each with `samples` samples: sample k of
// channel id at 1000 + 10 k ms, value id + k; `perRecord` samples of a channel to a record.
testsupport::TlmBytes ManyChannels(uint16_t channels, uint32_t samples, uint32_t perRecord = 1)
{
    using namespace testsupport;
    TlmSessionWriter w;
    TlmCnf cnf;
    for (uint16_t id = 1; id <= channels; ++id)
        cnf.Channel(MakeTlmChannel(id, "C" + std::to_string(id), samplesession::kNumberCode, kTlmFmtFloat, 4, 10000));
    w.Cnf(cnf);
    for (uint32_t k = 0; k < samples; k += perRecord)
        for (uint16_t id = 1; id <= channels; ++id)
        {
            if (perRecord == 1)
            {
                w.RecordS<float>(1000 + 10 * k, id, static_cast<float>(id + k));
                continue;
            }
            std::vector<float> values;
            for (uint32_t j = k; j < std::min(samples, k + perRecord); ++j)
                values.push_back(static_cast<float>(id + j));
            w.RecordM<float>(1000 + 10 * k, id, values);
        }
    return w.Bytes();
}

class ReaderDescriptorsTest : public ReaderTest
{
protected:
    // Removes the backing files of every open session's work folder; returns how many went.
    size_t RemoveBackingFiles()
    {
        size_t removed = 0;
        for (const auto& e : fs::recursive_directory_iterator(Tmp()))
            if (e.path().extension() == ".tmp")
                removed += fs::remove(e.path()) ? 1 : 0;
        return removed;
    }
};
} // namespace

// Every channel opens and reads under the usual limit of 1024 open files, and reading them
// leaves no descriptor per channel behind.
TEST_F(ReaderDescriptorsTest, FiveThousandChannelsOpenAndReadUnderALimitOf1024)
{
    constexpr uint16_t kChannels = 5000;
    constexpr uint32_t kSamples = 3;
    const std::string path = Write("many.tlm", ManyChannels(kChannels, kSamples));
    // Where there are no limits the channels still outnumber what the C runtime's descriptors allow.
    std::optional<testsupport::ScopedLimit> limit;
    if (!testsupport::kNoResourceLimits)
    {
        limit.emplace(Limit::kOpenFiles, 1024);
        ASSERT_TRUE(limit->ok());
    }
    const size_t before = OpenDescriptors();

    const int index = Open(path);
    ASSERT_GT(index, 0) << get_last_open_error();
    ASSERT_EQ(get_channels_count(index), kChannels);
    int wrong = 0;
    for (int ch = 0; ch < kChannels; ++ch)
    {
        const std::string name = get_channel_name(index, ch);
        const double id = std::stod(name.substr(1));
        const Series s = ChannelSamples(index, ch);
        const bool right = s.values.size() == kSamples && s.values[0] == id && s.values[kSamples - 1] == id + 2 &&
                           s.times[1] > s.times[0];
        if (!right && ++wrong <= 3)
            ADD_FAILURE() << name << ": " << s.values.size() << " samples";
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(OpenDescriptors(), before + 80) << "descriptors left open by the reads";
    // A second session opens beside the first.
    EXPECT_GT(Open(Write("again.tlm", ManyChannels(300, 2))), 0) << get_last_open_error();
}

// A host with few descriptors to spare still opens a session of many more channels: the parse
// gives up held descriptors as the limit is met, and only a host with none to spare fails, saying
// why.
TEST_F(ReaderDescriptorsTest, ASessionOpensWithOneDescriptorToSpare)
{
    KEL_SKIP_WITHOUT_RESOURCE_LIMITS();
    KEL_SKIP_UNDER_SANITIZERS_WITHOUT_DESCRIPTORS();
    constexpr uint16_t kChannels = 100;
    constexpr uint32_t kSamples = 10000; // past the first write-ahead of every channel
    // 4 MB: the session is read whole before the channels are made, and gives its descriptor back.
    const std::string path = Write("hundred.tlm", ManyChannels(kChannels, kSamples, 100));
    struct Case
    {
        int spare;
        std::string answer;
    };
    const Case cases[] = {
        {1, "opened"},
        {20, "opened"},
        {0, "0 Cannot open " + path + ": too many open files"},
    };
    for (const Case& k : cases)
    {
        const std::string answer = InChild([&] {
            if (!SetSoftLimit(Limit::kOpenFiles, FileLimitWithSpare(k.spare)))
                return std::string("no limit");
            const int index = open_file(path.c_str());
            if (index <= 0)
                return std::to_string(index) + " " + get_last_open_error();
            if (get_channels_count(index) != kChannels)
                return "channels: " + std::to_string(get_channels_count(index));
            for (int ch = 0; ch < kChannels; ++ch)
            {
                const double id = std::stod(std::string(get_channel_name(index, ch)).substr(1));
                std::vector<double> times(kSamples), values(kSamples);
                if (get_channel_samples(index, ch, times.data(), values.data(), kSamples) != kSamples ||
                    values[0] != id || values[kSamples - 1] != id + kSamples - 1)
                    return "samples of channel " + std::to_string(ch);
            }
            return std::string(close_file_i(index) == index ? "opened" : "not closed");
        });
        EXPECT_EQ(answer, k.answer) << k.spare << " to spare";
    }
    EXPECT_TRUE(WorkFolders().empty());
}

// A session past the first window of its read keeps its descriptor through the parse: with it the
// one to spare is taken, and the channel that finds none for its backing file says so.
TEST_F(ReaderDescriptorsTest, AChannelWithoutADescriptorForItsBackingFileNamesTheCause)
{
    KEL_SKIP_WITHOUT_RESOURCE_LIMITS();
    KEL_SKIP_UNDER_SANITIZERS_WITHOUT_DESCRIPTORS();
    constexpr uint32_t kSamples = 2500000; // about 10 MB
    const std::string path = Write("long.tlm", ManyChannels(1, kSamples, 1000));
    ASSERT_GT(fs::file_size(path), uintmax_t{8} << 20);
    const std::string answer = InChild([&] {
        if (!SetSoftLimit(Limit::kOpenFiles, FileLimitWithSpare(1)))
            return std::string("no limit");
        const int index = open_file(path.c_str());
        return std::to_string(index) + " " + get_last_open_error();
    });
    const std::string start = "0 Something went bad: Can't use memory mapped file for 1/0 channel(s) - i.e. ";
    const std::string end = "001.tmp: too many open files";
    EXPECT_EQ(answer.rfind(start, 0), 0u) << answer;
    EXPECT_TRUE(answer.size() > end.size() && answer.compare(answer.size() - end.size(), end.size(), end) == 0)
        << answer;
    EXPECT_TRUE(WorkFolders().empty());
}

// A backing file that is gone leaves the channel's count as it is and makes the copy fail with
// an error code, not a short or empty success.
TEST_F(ReaderDescriptorsTest, AMissingBackingFileIsAnErrorNotAnEmptyChannel)
{
    const int index = Open(Write("lost.tlm", ManyChannels(2, 5)));
    ASSERT_GT(index, 0) << get_last_open_error();
    ASSERT_EQ(get_channels_count(index), 2);
    ASSERT_EQ(RemoveBackingFiles(), 2u);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ(get_channel_samples_count(index, ch), 5) << ch;
        std::vector<double> times(5, -1), values(5, -1);
        EXPECT_EQ(get_channel_samples(index, ch, times.data(), values.data(), 5), KELMATLAB_E_INTERNAL) << ch;
        // A count that does not match still gives 0, as for any channel.
        EXPECT_EQ(get_channel_samples(index, ch, times.data(), values.data(), 4), 0) << ch;
    }
}

// The lap getters read a window of the backing file: one that is gone is an error code, never a
// lap without samples.
TEST_F(ReaderDescriptorsTest, AMissingBackingFileFailsTheLapGettersNotAnEmptyLap)
{
    const int index = Open(Sample("laps.tlm"));
    ASSERT_GT(index, 0) << get_last_open_error();
    const int rpm = FindChannel(index, "Engine RPM");
    ASSERT_GE(rpm, 0);
    ASSERT_EQ(get_laps_count(index), 3);
    ASSERT_EQ(get_lap_channel_samples_count(index, 0, rpm), 200);
    ASSERT_GT(RemoveBackingFiles(), 0u);
    for (int lap = 0; lap < 3; ++lap)
    {
        EXPECT_EQ(get_lap_channel_samples_count(index, lap, rpm), KELMATLAB_E_INTERNAL) << lap;
        std::vector<double> times(200, -1), values(200, -1);
        EXPECT_EQ(get_lap_channel_samples(index, lap, rpm, times.data(), values.data(), 200), KELMATLAB_E_INTERNAL)
            << lap;
    }
}
