// The session-info tags appended to a TLM file.
#include <gtest/gtest.h>

#include <list>

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/SessionInfoWriter.h"
#include "tests/support/temp-dir.h"

// The flags are set in a scrambled order, so the expected list shows that the order comes from the
// writer and not from the calls. Being set decides whether a tag appears, not having text:
// kSessionType is set to "" and still gives an empty VTY, while kUnused gives no tag although it
// has text.
TEST(SessionInfoWriter, TagsInTheirFixedOrder)
{
    SSessionInfoOverrides o;
    o.Set(SSessionInfoOverrides::kNotes, L"n");
    o.Set(SSessionInfoOverrides::kVehicleType, L"vt");
    o.Set(SSessionInfoOverrides::kRaceMode, L"rm");
    o.Set(SSessionInfoOverrides::kSessionType, L"");
    o.Set(SSessionInfoOverrides::kUnused, L"never");
    o.Set(SSessionInfoOverrides::kChampionship, L"c\u00fc");
    o.Set(SSessionInfoOverrides::kVehicle, L"v");
    o.Set(SSessionInfoOverrides::kRacer, L"r");
    const std::vector<uint8_t> bytes = BuildSessionInfoTags(o);
    std::list<SAtomTagInfo> tags;
    DecodeAtomTagsToList(bytes.data(), bytes.size(), tags);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"RCR", "r"}, {"VEH", "v"}, {"CMP", "c\xc3\xbc"}, {"VTY", ""}, {"RACM", "rm"}, {"VET", "vt"}, {"NTE", "n"}};
    ASSERT_EQ(tags.size(), expected.size());
    auto it = tags.begin();
    for (const auto& [name, text] : expected)
    {
        EXPECT_EQ(it->name, name);
        // The length comes from the tag, so a stored terminator would fail the comparison.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(it->payload), it->payloadLength), text) << name;
        EXPECT_EQ(it->version, 0) << name;
        ++it;
    }
}

TEST(SessionInfoWriter, AppendsEveryCall)
{
    testsupport::TempDir dir;
    dir.Write("s.tlm", "abc");
    SSessionInfoOverrides none;
    EXPECT_TRUE(AppendSessionInfoTags(none, dir.wstr() + L"s.tlm"));
    EXPECT_EQ(dir.Read("s.tlm"), "abc") << "no flag: nothing appended";
    SSessionInfoOverrides racer;
    racer.Set(SSessionInfoOverrides::kRacer, L"Z");
    EXPECT_TRUE(AppendSessionInfoTags(racer, dir.wstr() + L"s.tlm"));
    // The one-byte text "Z" costs 21 bytes, 20 of them around the payload.
    EXPECT_EQ(dir.Read("s.tlm").size(), 3u + 21u);
    EXPECT_TRUE(AppendSessionInfoTags(racer, dir.wstr() + L"s.tlm"));
    // A repeated call adds a second RCR and leaves the first in place: 3 + 2 * 21 bytes.
    EXPECT_EQ(dir.Read("s.tlm").size(), 3u + 42u);
    EXPECT_FALSE(AppendSessionInfoTags(racer, dir.wstr() + L"no/such/folder/s.tlm"));
}
