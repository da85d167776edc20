// The session-info override record through the parser factory: the tags go to a copy of the
// session in the open's work folder, and the diagnostic outputs keep the user's session name.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "export/src/reader/parser-factory.h"
#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/SessionInfoWriter.h"
#include "kel-lib-zip2/src/lz77.h"
#include "platform/remover.h"
#include "tests/support/temp-dir.h"

namespace
{
std::string Session()
{
    std::vector<uint8_t> bytes;
    const auto tag = [&](const char* name, const std::string& text) {
        AppendBinAtomTag(bytes, name, reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1, 1);
    };
    tag("TMD", "03/05/2024");
    tag("TMT", "14:07:09");
    tag("RCR", "Old racer");
    return std::string(bytes.begin(), bytes.end());
}

struct Opened
{
    std::unique_ptr<ILmParser> parser;
    CParserKel_2Gv4* tlm = nullptr;
};

Opened Open(const std::wstring& path, const std::wstring& work, const SSessionInfoOverrides* overrides)
{
    Opened o;
    o.parser.reset(CreateParserForFile(nullptr, path, work, nullptr, overrides));
    o.tlm = dynamic_cast<CParserKel_2Gv4*>(o.parser.get());
    return o;
}

size_t FilesIn(const std::filesystem::path& folder)
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        n += entry.is_regular_file() ? 1 : 0;
    return n;
}
} // namespace

TEST(SessionInfoOverrides, PlainSessionIsCopiedAndNeverChanged)
{
    testsupport::TempDir dir;
    const std::string original = Session();
    dir.Write("run.tlm", original);
    std::filesystem::create_directories(dir.path() / "work");
    const std::wstring work = dir.wstr() + L"work/";

    SSessionInfoOverrides overrides;
    overrides.Set(SSessionInfoOverrides::kRacer, L"Z");
    for (int call = 0; call < 2; ++call)
    {
        platform::WaitForRemovals(); // the last call's work folder may still be being removed
        std::filesystem::remove_all(dir.path() / "work");
        std::filesystem::create_directories(dir.path() / "work");
        Opened o = Open(dir.wstr() + L"run.tlm", work, &overrides);
        ASSERT_NE(o.tlm, nullptr);
        EXPECT_EQ(o.parser->GetFilePath(), work + L"run.tlm");
        EXPECT_EQ(o.tlm->GetOutputPath(), dir.wstr() + L"run.tlm");
        // One one-letter racer tag: 12 bytes of header, the letter, 8 bytes of trailer.
        EXPECT_EQ(dir.Read("work/run.tlm").size(), original.size() + 21);
        ASSERT_TRUE(o.parser->ParsaFile().ok);
        EXPECT_EQ(o.parser->GetRacerName(), "Z");
        EXPECT_EQ(dir.Read("run.tlm"), original) << "call " << call;
        EXPECT_EQ(FilesIn(dir.path()), 1u);
    }

    // Without the record the session itself is parsed and nothing is copied.
    Opened plain = Open(dir.wstr() + L"run.tlm", dir.wstr() + L"work2/", nullptr);
    ASSERT_NE(plain.tlm, nullptr);
    EXPECT_EQ(plain.parser->GetFilePath(), dir.wstr() + L"run.tlm");
    EXPECT_EQ(plain.tlm->GetOutputPath(), dir.wstr() + L"run.tlm");
}

TEST(SessionInfoOverrides, CompressedSessionIsExpandedInTheWorkFolder)
{
    testsupport::TempDir dir;
    dir.Write("plain", Session());
    ASSERT_EQ(ILz77::EncodeFile(dir.wstr() + L"plain", dir.wstr() + L"run.tlz"), 0);
    std::filesystem::remove(dir.path() / "plain");
    const std::string compressed = dir.Read("run.tlz");
    std::filesystem::create_directories(dir.path() / "work");
    const std::wstring work = dir.wstr() + L"work/";

    SSessionInfoOverrides overrides;
    overrides.Set(SSessionInfoOverrides::kVehicle, L"Kart \u00e8");
    Opened o = Open(dir.wstr() + L"run.tlz", work, &overrides);
    ASSERT_NE(o.tlm, nullptr);
    EXPECT_EQ(o.parser->GetFilePath(), work + L"run.tlm");
    EXPECT_EQ(o.tlm->GetOutputPath(), dir.wstr() + L"run.tlz") << "the expanded copy is not beside the session";
    ASSERT_TRUE(o.parser->ParsaFile().ok);
    EXPECT_EQ(o.parser->GetVehicleName(), "Kart \xc3\xa8");
    EXPECT_EQ(dir.Read("run.tlz"), compressed);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "run.tlm")) << "nothing expanded beside it";

    // Without the record the expansion lies beside the session and names the outputs.
    Opened beside = Open(dir.wstr() + L"run.tlz", dir.wstr() + L"work2/", nullptr);
    ASSERT_NE(beside.tlm, nullptr);
    EXPECT_EQ(beside.tlm->GetOutputPath(), dir.wstr() + L"run.tlm");
    // Once that file exists, the next expansion goes to the work folder, and the outputs keep the
    // compressed session's name rather than that other file's.
    std::filesystem::create_directories(dir.path() / "work3");
    Opened again = Open(dir.wstr() + L"run.tlz", dir.wstr() + L"work3/", nullptr);
    ASSERT_NE(again.tlm, nullptr);
    EXPECT_EQ(again.parser->GetFilePath(), dir.wstr() + L"work3/run.tlm");
    EXPECT_EQ(again.tlm->GetOutputPath(), dir.wstr() + L"run.tlz");
}

TEST(SessionInfoOverrides, NoCopyNoParser)
{
    testsupport::TempDir dir;
    dir.Write("run.tlm", Session());
    SSessionInfoOverrides overrides;
    overrides.Set(SSessionInfoOverrides::kRacer, L"Z");
    std::wstring reason;
    EXPECT_EQ(CreateParserForFile(nullptr, dir.wstr() + L"run.tlm", dir.wstr() + L"missing/", &reason, &overrides),
              nullptr);
    EXPECT_FALSE(reason.empty());
}
