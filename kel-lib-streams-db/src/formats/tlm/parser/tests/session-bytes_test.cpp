// The TLM parser's two roads in: a path (the file mapped) and bytes already in memory; and the
// sibling session read through the importer the PLM reader provides.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "kel-lib-streams-db/src/formats/ILmGpsTrace.h"
#include "kel-lib-streams-db/src/formats/ISiblingSessionImporter.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/tests/tlm-test-support.h"
#include "tests/support/test-system.h"
#include "tools/sample-session.h"

using namespace tlmtest;

namespace
{
struct SSummary
{
    std::vector<std::string> channels;
    std::vector<std::vector<std::pair<uint64_t, double>>> samples;
    std::vector<std::pair<uint64_t, uint64_t>> laps; // start, duration
    std::set<std::string> traces;
    std::string racer;
    std::string track;

    bool operator==(const SSummary&) const = default;
};

SSummary Summarise(CParserKel_2Gv4& parser)
{
    SSummary s;
    for (ILmChannel* c : parser.GetChannels())
    {
        s.channels.push_back(c->GetName());
        s.samples.push_back(Samples(c));
    }
    for (const auto& [number, session] : parser.GetSessions())
        for (const auto& [key, lap] : session->laps)
            s.laps.emplace_back(lap->start, lap->duration);
    parser.GetGpsTraceNames(s.traces);
    s.racer = parser.GetRacerName();
    s.track = parser.GetTrackName();
    return s;
}

class FakeSiblingImporter : public ISiblingSessionImporter
{
public:
    bool ReadSessionTexts(const std::wstring& path, const std::wstring& workFolder, SSiblingSessionTexts& out) override
    {
        ++calls;
        askedPath = path;
        askedFolder = workFolder;
        out = texts;
        return true;
    }
    SSiblingSessionTexts texts;
    int calls = 0;
    std::wstring askedPath, askedFolder;
};
} // namespace

TEST(TlmSessionBytes, PathAndBytesParseTheSame)
{
    samplesession::SOptions options;
    options.laps = 2;
    options.lapMs = 1500;
    options.splits = true;
    const testsupport::TlmBytes bytes = testsupport::TlmSessionWriter().Raw(samplesession::Build(options)).Bytes();

    ParsedSession fromPath;
    ASSERT_TRUE(fromPath.Parse(bytes).ok);

    testsupport::TempDir work;
    CParserKel_2Gv4 fromBytes(nullptr, work.wstr(), L"", BorrowSessionBytes(bytes.data(), bytes.size()));
    ASSERT_TRUE(fromBytes.ParsaFile().ok);

    const SSummary expected = Summarise(*fromPath.parser);
    ASSERT_EQ(expected.channels.size(), 3u);
    ASSERT_EQ(expected.laps.size(), 2u);
    ASSERT_FALSE(expected.traces.empty());
    EXPECT_FALSE(expected.samples[0].empty());
    EXPECT_EQ(Summarise(fromBytes), expected);
    EXPECT_EQ(fromBytes.GetFileType(), kSessionKindTlm);
}

TEST(TlmSessionBytes, NoBytesReadAsAnEmptyFile)
{
    testsupport::TempDir work;
    CParserKel_2Gv4 parser(nullptr, work.wstr(), L"", BorrowSessionBytes(nullptr, 10));
    const SParseResult result = parser.ParsaFile();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, L"Zero length file");
}

// Bytes held in memory and the file read in windows reach as far as their bytes and no further,
// with no error for a reach past the end.
TEST(TlmSessionBytes, BothRoadsReachNoFurtherThanTheirBytes)
{
    const std::string data(5000, 'x');
    testsupport::TempDir work;
    work.Write("s.tlm", data);
    const std::unique_ptr<ISessionBytes> roads[] = {
        BorrowSessionBytes(reinterpret_cast<const uint8_t*>(data.data()), data.size()),
        ReadSessionFile((work.path() / "s.tlm").wstring())};
    for (const auto& bytes : roads)
    {
        EXPECT_TRUE(bytes->Reach(data.size()));
        EXPECT_FALSE(bytes->Reach(data.size() + 1));
        EXPECT_EQ(bytes->Error(), L"");
    }
    EXPECT_FALSE(BorrowSessionBytes(nullptr, 10)->Reach(0));
}

TEST(TlmSiblingSession, TextsComeFromTheImporterWhereTheyAreNotEmpty)
{
    const testsupport::TlmBytes bytes = testsupport::TlmSessionWriter().Raw(samplesession::Build()).Bytes();
    FakeSiblingImporter importer;
    importer.texts = {"Other Racer", "", "Other Kart", "Race", "notes"};

    // No importer: nothing is read, even with the sibling there.
    ParsedSession plain;
    plain.dir.Write("session.plm", "x");
    ASSERT_TRUE(plain.Parse(bytes).ok);
    EXPECT_EQ(plain.parser->GetRacerName(), "Alex Driver");

    // The parser over session.tlm in `s` with `work/` as its work folder and the importer set.
    auto parseWithImporter = [&](ParsedSession& s) {
        s.dir.Write("session.tlm", std::string(bytes.begin(), bytes.end()));
        std::filesystem::create_directories(s.dir.path() / "work");
        s.parser = std::make_unique<CParserKel_2Gv4>(nullptr, s.dir.wstr() + L"work/", s.FilePath());
        s.parser->SetSiblingImporter(&importer);
        return s.parser->ParsaFile().ok;
    };

    // No sibling file: the importer is not asked.
    ParsedSession alone;
    ASSERT_TRUE(parseWithImporter(alone));
    EXPECT_EQ(importer.calls, 0);

    ParsedSession s;
    s.dir.Write("session.plm", "x");
    ASSERT_TRUE(parseWithImporter(s));
    EXPECT_EQ(importer.calls, 1);
    EXPECT_EQ(importer.askedPath, s.dir.wstr() + L"session.plm");
    EXPECT_EQ(importer.askedFolder, s.dir.wstr() + L"work/plm/");
    EXPECT_TRUE(std::filesystem::is_directory(s.dir.path() / "work" / "plm"));
    EXPECT_EQ(s.parser->GetRacerName(), "Other Racer");
    EXPECT_EQ(s.parser->GetChampionshipName(), "Winter Cup") << "an empty text is not copied";
    EXPECT_EQ(s.parser->GetVehicleName(), "Other Kart");
    EXPECT_EQ(s.parser->GetSessionTypeName(), "Race");
    EXPECT_EQ(s.parser->GetNotes(), "notes");
    EXPECT_EQ(s.parser->GetTrackName(), "Circle Park") << "the track name stays the session's own";

    // The sibling's name is found without regard to case.
    ParsedSession upper;
    upper.dir.Write("session.PLM", "x");
    ASSERT_TRUE(parseWithImporter(upper));
    EXPECT_EQ(importer.calls, 2);
#ifdef _WIN32
    // The file system compares names without case: the name the session gives opens it.
    EXPECT_EQ(importer.askedPath, upper.dir.wstr() + L"session.plm");
#else
    EXPECT_EQ(importer.askedPath, upper.dir.wstr() + L"session.PLM");
#endif
}

TEST(TlmSiblingSession, TheSiblingLiesBesideTheSessionTheHostNamed)
{
    // The file parsed is the session's expansion in the work folder; the host named the
    // compressed session beside its sibling.
    const testsupport::TlmBytes bytes = testsupport::TlmSessionWriter().Raw(samplesession::Build()).Bytes();
    FakeSiblingImporter importer;
    importer.texts.racer = "Other Racer";
    testsupport::TempDir dir;
    dir.Write("session.plm", "x");
    std::filesystem::create_directories(dir.path() / "work");
    const std::filesystem::path expanded = dir.Write("work/session.tlm", std::string(bytes.begin(), bytes.end()));
    CParserKel_2Gv4 parser(nullptr, dir.wstr() + L"work/", expanded.wstring());
    parser.SetSiblingImporter(&importer);
    parser.SetOutputPath(dir.wstr() + L"session.tlz");
    ASSERT_TRUE(parser.ParsaFile().ok);
    EXPECT_EQ(importer.calls, 1);
    EXPECT_EQ(importer.askedPath, dir.wstr() + L"session.plm");
    EXPECT_EQ(parser.GetRacerName(), "Other Racer");
}

TEST(TlmSessionBytes, FileReadInWindowsParsesAsBytesInMemory)
{
    // A file road that holds a window of the file at a time: a session several windows long, with
    // records of every kind, long blocks, cut records whose pieces lie far apart, long tags and
    // stray bytes at every alignment against the window's ends, parses as the same bytes held
    // whole in memory.
    using namespace testsupport;
    TlmSessionWriter w;
    TlmCnf cnf;
    cnf.Channel(MakeTlmChannel(1, "S1", kNumberCode, kTlmFmtU16, 2, 10000));
    cnf.Channel(MakeTlmChannel(2, "M2", kNumberCode, kTlmFmtU16, 2, 1000));
    cnf.Channel(MakeTlmChannel(3, "A3", kNumberCode, kTlmFmtU8, 1, 1000));
    cnf.Channel(MakeTlmChannel(4, "A4", kNumberCode, kTlmFmtU16, 2, 1000));
    cnf.Channel(MakeTlmChannel(5, "C5", kNumberCode, kTlmFmtU16, 2, 1000));
    cnf.Acd(10, 103, {3, 4});
    cnf.Grp(20, {3, 4});
    w.Cnf(cnf);
    w.Date("03/04/2025").Time("10:11:12"); // kept for after the walk, which has moved far on
    uint32_t t = 1000;
    for (uint32_t i = 0; w.Size() < (26u << 20); ++i, t += 20)
    {
        w.RecordS<uint16_t>(t, 1, static_cast<uint16_t>(i));
        if (i % 7 == 0)
            w.RecordM(t, 2, std::vector<uint16_t>(i % 5 == 0 ? 40000 : 1 + i % 3000, static_cast<uint16_t>(i)));
        if (i % 3 == 0)
            w.RecordG(t, 20, LeBytes().U8(static_cast<uint8_t>(i)).U16(static_cast<uint16_t>(i)));
        if (i % 5 == 0)
            w.RecordA(t + 5, 10, LeBytes().U8(static_cast<uint8_t>(i)).U16(static_cast<uint16_t>(i)));
        if (i % 2003 == 0)
        {
            // An 'S' record of channel 5 in three pieces, the last one megabytes on.
            w.Piece(kTlmPieceS, 5, 0, false, LeBytes().U32(t), true);
            w.Piece(kTlmPieceS, 5, 1, false, {0x05}, false);
        }
        if (i % 2003 == 2000)
            w.Piece(kTlmPieceS, 5, 2, true, {0x01}, true);
        if (i % 20011 == 0)
            w.Text("NTE", std::string(1 + i % 700000, 'n'));
        if (i % 9973 == 0)
            w.Raw(TlmBytes{'x', '<', 'h', 'y'});
    }
    w.Text("RCR", "Last");
    const TlmBytes bytes = w.Bytes();

    ParsedSession fromFile;
    ASSERT_TRUE(fromFile.Parse(bytes).ok);
    testsupport::TempDir work;
    CParserKel_2Gv4 inMemory(nullptr, work.wstr(), L"", BorrowSessionBytes(bytes.data(), bytes.size()));
    ASSERT_TRUE(inMemory.ParsaFile().ok);

    const SSummary expected = Summarise(inMemory);
    ASSERT_EQ(expected.channels.size(), 5u);
    EXPECT_GE(expected.samples[4].size(), 4u);
    EXPECT_EQ(expected.racer, "Last");
    EXPECT_TRUE(Summarise(*fromFile.parser) == expected);
    EXPECT_EQ(fromFile.parser->GetNotes(), inMemory.GetNotes());
    EXPECT_EQ(fromFile.parser->GetDateTime()->tm_mday, 4);
    EXPECT_EQ(inMemory.GetDateTime()->tm_mday, 4);
}

// A record cut short by the end of the bytes, for every record kind and length of its head: the
// walk reads nothing past the last byte. The bytes end just before a page that cannot be read.
TEST(TlmSessionBytes, RecordHeadsCutByTheEndAreNotReadPast)
{
    samplesession::SOptions options;
    options.laps = 1;
    const testsupport::TlmBytes session = testsupport::TlmSessionWriter().Raw(samplesession::Build(options)).Bytes();
    for (const char kind : {'S', 'M', 'G', 'A'})
        for (size_t cut = 1; cut < 11; ++cut)
        {
            testsupport::TlmBytes bytes = session;
            const uint8_t head[] = {'(', static_cast<uint8_t>(kind), 1, 0, 0, 0, 1, 0, 2, 0, 0};
            bytes.insert(bytes.end(), head, head + cut);
            const testsupport::PageBytes area(bytes.size(), true);
            ASSERT_NE(area.data(), nullptr);
            uint8_t* at = area.data();
            std::copy(bytes.begin(), bytes.end(), at);
            {
                testsupport::TempDir work;
                CParserKel_2Gv4 parser(nullptr, work.wstr(), L"", BorrowSessionBytes(at, bytes.size()));
                EXPECT_TRUE(parser.ParsaFile().ok) << kind << " cut after " << cut;
            }
        }
}
