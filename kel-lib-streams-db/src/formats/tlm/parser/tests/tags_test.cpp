// The tag dispatch: session texts, the track, record sets, named values and the other small
// tags applied during the walk.
#include <gtest/gtest.h>

#include "kel-lib-streams-db/src/formats/tlm/parser/tests/tlm-test-support.h"

using namespace testsupport;
using namespace tlmtest;

namespace
{
// Gives access to session fields the tests read directly, such as trackRecord and namedValues. The
// parser must exist already, so call it after Parse or Load.
SLmSession* Current(const ParsedSession& s) { return s.parser->GetCurrentSession(); }
} // namespace

// A repeated single text replaces the earlier one, so VEH ends as "Second" and CMP as "Cut". PDLT
// instead collects its texts in file order.
TEST(TlmTags, SessionTexts)
{
    TlmSessionWriter w;
    w.Text("RCR", "Racer").Text("VEH", "First").Text("VEH", "Second").Text("VET", "Kart");
    w.Text("CMP", "Cup").Text("NTE", "Notes").Text("VTY", "Race").Text("RACM", "Drag");
    w.Text("PRFD", "prfd").Text("TRTY", "Oval").Text("HWNF", "hw");
    w.Text("PDLT", "t1").Text("PDLT", "t2").Text("PDLG", "g1");
    w.Text("CMP", "Cut", false); // without a NUL: the payload's bytes
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    EXPECT_EQ(s.parser->GetRacerName(), "Racer");
    EXPECT_EQ(s.parser->GetVehicleName(), "Second");
    EXPECT_EQ(s.parser->GetVehicleType(), "Kart");
    EXPECT_EQ(s.parser->GetChampionshipName(), "Cut");
    EXPECT_EQ(s.parser->GetNotes(), "Notes");
    EXPECT_EQ(s.parser->GetSessionTypeName(), "Race");
    EXPECT_EQ(s.parser->GetRaceModeName(), "Drag");
    EXPECT_EQ(s.parser->GetPrfdText(), "prfd");
    EXPECT_EQ(s.parser->GetTrackType(), "Oval");
    EXPECT_EQ(s.parser->GetHwnfText(), "hw");
    EXPECT_EQ(s.parser->GetPdltTexts(), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(s.parser->GetPdlgTexts(), (std::vector<std::string>{"g1"}));
}

TEST(TlmTags, Track)
{
    {
        // 95 bytes: only the name, from the text.
        TlmBytes payload = LeBytes().Text("Short", 95);
        ParsedSession s;
        ASSERT_TRUE(s.Parse(TlmSessionWriter().Tag("TRK ", payload).Bytes()).ok);
        EXPECT_EQ(s.parser->GetTrackName(), "Short");
        // The 8-byte value read at offset 88 in the next case ends at byte 96, so a 95-byte
        // payload is one byte short of holding it. The position then stays at zero while the name
        // is still taken.
        EXPECT_EQ(s.parser->GetTrackReference().latitude, 0);
    }
    {
        ParsedSession s;
        ASSERT_TRUE(s.Parse(TlmSessionWriter().TrackRecord("Circuit", 12, 451234567, 91234567, 77).Bytes()).ok);
        EXPECT_EQ(s.parser->GetTrackName(), "Circuit");
        EXPECT_EQ(s.parser->GetTrackReference().latitude, 451234567);
        EXPECT_EQ(s.parser->GetTrackReference().longitude, 91234567);
        uint64_t guid;
        // The session keeps the record as raw bytes; memcpy reads the number without relying on
        // the buffer's alignment.
        std::memcpy(&guid, Current(s)->trackRecord.data() + 88, 8);
        EXPECT_EQ(guid, 77u);
    }
    {
        // A name that fills its 32 bytes is cut there, not read into the track id.
        ParsedSession s;
        // The id 0x41414141 is four 'A' bytes, so reading past the name field would show up as
        // "AAAA" after the 32 'T's.
        ASSERT_TRUE(s.Parse(TlmSessionWriter().TrackRecord(std::string(40, 'T'), 0x41414141, 1, 2).Bytes()).ok);
        EXPECT_EQ(s.parser->GetTrackName(), std::string(32, 'T'));
    }
}

TEST(TlmTags, NamesAreComparedWholly)
{
    // "TRK" (three letters) is not the track tag: it goes to the debug tags.
    ParsedSession s;
    TlmSessionWriter w;
    w.Text("TRK", "NotATrack");
    // Load and ParsaFile are used in place of Parse because the debug tags must be registered
    // before the walk that collects them.
    s.Load(w.Bytes());
    s.parser->SetDebugTags({{"TRK", ".trk"}});
    ASSERT_TRUE(s.parser->ParsaFile().ok);
    EXPECT_TRUE(s.parser->GetTrackName().empty());
    const auto& collected = s.parser->GetDebugTags().at("TRK").second;
    // The payload is collected whole: nine letters and the terminating NUL make 10 bytes.
    EXPECT_EQ(std::string(collected.begin(), collected.end()), std::string("NotATrack", 10));
}

TEST(TlmTags, RecordSets)
{
    TlmSessionWriter w;
    w.Odo("Total", 0);
    w.Odo("Total", 1).Odo("Total", 0x21).Odo("Trip", 1);
    w.Tag("ODO", LeBytes().Text("Short", 32).U16(1).bytes()); // 34 bytes: skipped
    w.Odo(std::string(32, 'L'), 1);                           // name cut at its field
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    std::vector<std::wstring> names;
    s.parser->GetRecordSetNames(names);
    // Names come out sorted, not in file order: the 'L' name was written last and is listed first.
    // A repeated name is listed once, and "Short" is missing because its record was skipped.
    EXPECT_EQ(names, (std::vector<std::wstring>{std::wstring(32, L'L'), L"Total", L"Trip"}));
    std::vector<SOdoRecord> total;
    s.parser->GetRecordSet(L"Total", total);
    // Three "Total" records were written and two are kept, the one with flags 0x21 last.
    ASSERT_EQ(total.size(), 2u);
    EXPECT_EQ(total[1].flags, 0x21u);
}

TEST(TlmTags, NamedValues)
{
    TlmSessionWriter w;
    w.Gnv("Pressure", 1.5f);
    // Unlike the track and ODO names, which may fill all 32 bytes of their field, this name gives
    // up its last byte when no NUL is present.
    w.Tag("GNV", LeBytes().Text(std::string(16, 'X'), 16).F32(2.5f).bytes()); // no NUL: 15 characters
    w.Tag("GNV", LeBytes().Text("Odd", 16).F32(3.5f).U8(0).bytes());          // 21 bytes: ignored
    w.Ssp(18, 80, 1524);
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    const auto& values = Current(s)->namedValues;
    // The count shows that "Odd" was dropped: a payload must be exactly 16 + 4 = 20 bytes, and one
    // byte more is enough to reject it.
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(values.at("Pressure"), 1.5f);
    EXPECT_EQ(values.at(std::string(15, 'X')), 2.5f);
    const auto& ints = Current(s)->namedInts;
    // One SSP tag fills all three entries, under fixed names.
    EXPECT_EQ(ints.at("Drive Gear Teeth"), 18);
    EXPECT_EQ(ints.at("Driven Gear Teeth"), 80);
    EXPECT_EQ(ints.at("Wheel Circumference"), 1524);
}

TEST(TlmTags, PdrlTexts)
{
    struct Case
    {
        std::string text;
        std::array<std::string, 4> texts;
    };
    // The first three commas split the text, and the fourth slot takes the rest with its commas
    // removed, so "d,e,f" becomes "def". An empty field keeps its slot, as in "a,,c", and slots
    // without a field stay empty.
    const Case cases[] = {
        {"a,b,c,d,e,f", {"a", "b", "c", "def"}},
        {"alone", {"alone", "", "", ""}},
        {"", {"", "", "", ""}},
        {"a,,c", {"a", "", "c", ""}},
    };
    for (const Case& c : cases)
    {
        ParsedSession s;
        ASSERT_TRUE(s.Parse(TlmSessionWriter().Text("PDRL", c.text).Bytes()).ok) << c.text;
        // Even an empty text adds a record, so the count is 1 in every case.
        ASSERT_EQ(s.parser->GetTextRecords().size(), 1u) << c.text;
        EXPECT_EQ(s.parser->GetTextRecords()[0].value, 0u);
        EXPECT_EQ(s.parser->GetTextRecords()[0].texts, c.texts) << c.text;
    }
}
