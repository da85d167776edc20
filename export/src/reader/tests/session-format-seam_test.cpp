// A session format added through the table alone opens through open_file like the TLM format:
// the reader needs no code of its own for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "export/kelmatlab.h"
#include "export/src/reader/parser-factory.h"
#include "kel-lib-streams-db/src/formats/ParsedChannel.h"
#include "kel-lib-streams-db/src/formats/Parser.h"
#include "kel-lib-streams-db/src/formats/SessionBytes.h"
#include "kel-lib-zip2/src/lz77.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

namespace
{
constexpr auto kFakeKind = static_cast<ESessionFileKind>(100);
constexpr auto kPackedFakeKind = static_cast<ESessionFileKind>(101);

// One channel of three samples per byte of the file; an empty file fails.
class CFakeParser : public CParser
{
public:
    using CParser::CParser;
    SParseResult ParsaFile() override
    {
        const std::unique_ptr<ISessionBytes> bytes = ReadSessionFile(filePath_);
        if (bytes->Size() == 0)
            return {false, L"fake: empty"};
        for (uint64_t i = 0; i < bytes->Size(); ++i)
        {
            auto* channel =
                new CParsedChannel<float>("fake " + std::to_string(i), static_cast<int32_t>(i), workFolder_);
            for (uint64_t t = 1; t <= 3; ++t)
                channel->AddValore(t * 1000, static_cast<float>(t));
            channel->CloseStorage();
            AddChannel(channel);
        }
        return {true, L""};
    }
    int GetFileType() override { return kFakeKind; }
};

std::unique_ptr<ILmParser> CreateFakeParser(const SSessionParserRequest& request)
{
    return std::make_unique<CFakeParser>(request.workFolder, request.path);
}
} // namespace

// Points the temporary folder at a folder of the test's own while it lives.
class SessionFormatSeam : public ::testing::Test
{
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv tmp_{testsupport::kTempFolderVariable, dir.str()};
};

TEST_F(SessionFormatSeam, AFormatAddedThroughTheTableOpens)
{
    GetReaderSessionFormats().Register({kFakeKind, {L".fake"}, CreateFakeParser, L"", true});
    dir.Write("four.FAKE", "abcd");
    dir.Write("empty.fake", "");

    const int index = open_file((dir.str() + "four.FAKE").c_str());
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_EQ(get_channels_count(index), 4);
    EXPECT_EQ(get_channel_samples_count(index, 3), 3);
    EXPECT_STREQ(get_channel_name(index, 3), "fake 3");
    EXPECT_EQ(close_file_i(index), index);

    // Its failures reach the host as the TLM parser's do; unknown extensions stay -6.
    EXPECT_EQ(open_file((dir.str() + "empty.fake").c_str()), 0);
    EXPECT_STREQ(get_last_open_error(), "fake: empty");
    dir.Write("x.fak", "abcd");
    EXPECT_EQ(open_file((dir.str() + "x.fak").c_str()), -6);
}

// A compressed format is its row alone too: the row names the extension it expands into.
TEST_F(SessionFormatSeam, ACompressedFormatExpandsIntoItsRowsExtension)
{
    GetReaderSessionFormats().Register({kFakeKind, {L".fake"}, CreateFakeParser, L"", true});
    GetReaderSessionFormats().Register({kPackedFakeKind, {L".fakez"}, CreateFakeParser, L".fake", true});
    dir.Write("plain", "abc");
    ASSERT_EQ(ILz77::EncodeFile(dir.wstr() + L"plain", dir.wstr() + L"three.fakez"), ILz77::kOk);

    const int index = open_file((dir.str() + "three.fakez").c_str());
    ASSERT_GT(index, 0) << get_last_open_error();
    EXPECT_EQ(get_channels_count(index), 3);
    EXPECT_EQ(dir.Read("three.fake"), "abc");
    EXPECT_EQ(close_file_i(index), index);
    EXPECT_EQ(UnpackCompressedSessionFile(dir.wstr() + L"three.fakez"), L"") << "three.fake exists already";
    std::filesystem::remove(dir.path() / "three.fake");
    EXPECT_EQ(UnpackCompressedSessionFile(dir.wstr() + L"three.fakez"), dir.wstr() + L"three.fake");
    EXPECT_EQ(UnpackCompressedSessionFile(dir.wstr() + L"plain.fake"), L"") << "not a compressed format";
}
