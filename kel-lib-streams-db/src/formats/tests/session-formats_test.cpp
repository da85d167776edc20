// The table of session formats: lookup by extension, rows replaced by kind, and which kinds are
// sessions.
#include <gtest/gtest.h>

#include <filesystem>

#include "kel-lib-streams-db/src/formats/ILmParser.h"
#include "kel-lib-streams-db/src/formats/SessionFormats.h"

namespace
{
std::unique_ptr<ILmParser> CreateNothing(const SSessionParserRequest&) { return nullptr; }
} // namespace

TEST(SessionFormats, RowsByExtensionAndKind)
{
    CSessionFormats formats;
    // Before any reader registers: the foreign kinds are only recognised, anything else (".plm"
    // too) is unknown.
    SSessionFormat found;
    EXPECT_FALSE(formats.Find(L"/d/Run.PLM", found));
    EXPECT_FALSE(formats.IsSessionKind(kSessionKindPlm));
    EXPECT_EQ(formats.KindOf(L"clip.MP4"), kSessionKindMp4);
    EXPECT_FALSE(formats.IsSessionKind(kSessionKindMp4));
    EXPECT_EQ(formats.KindOf(L"run.tlm"), kSessionKindUnknown);
    EXPECT_FALSE(formats.IsSessionKind(kSessionKindUnknown));

    formats.Register({kSessionKindTlm, {L".tlm", L".hlm"}, CreateNothing, L"", true});
    formats.Register({kSessionKindPlm, {L".plm"}, CreateNothing, L"", true});
    struct Case
    {
        const wchar_t* path;
        ESessionFileKind kind;
    };
    const Case cases[] = {
        {L"run.tlm", kSessionKindTlm},       {L"RUN.HLM", kSessionKindTlm}, {L"a.plm", kSessionKindPlm},
        {L"a.tlm.bak", kSessionKindUnknown}, {L"tlm", kSessionKindUnknown}, {L"", kSessionKindUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formats.KindOf(c.path), c.kind) << std::filesystem::path(c.path).string();
    ASSERT_TRUE(formats.Find(L"a.plm", found));
    EXPECT_EQ(found.create, CreateNothing);
}
