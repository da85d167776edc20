/*
 * Checks how the parser keeps sessions, laps and their texts. Setters write to a current session
 * and make one when there is none; that session enters the map only when a lap gives it a number.
 * Summaries such as lap count, best lap and duration are derived from the laps by
 * UpdateLapSummary, which GetSessions also brings up to date. The parser additionally holds a date
 * of its own, which can differ from that of the session.
 */
#include "kel-lib-streams-db/src/formats/SessionRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "kel-lib-streams-db/src/formats/tests/session-fakes.h"

using testsupport::FakeGpsTrace;
using testsupport::TestParser;

namespace
{
// Times are in microseconds.
constexpr uint64_t kSecond = 1000000;
// Best duration of a session without a timed lap, so that a real duration is smaller.
constexpr uint64_t kAllOnes = std::numeric_limits<uint64_t>::max();

// The setters make a session that has no place in the map yet. The first lap must adopt that
// session, number it 3 and enter it; making a new one would lose the vehicle and the racer.
// Comparing the pointers shows that it is the same object.
TEST(SessionRecords, TextsBeforeTheFirstLapStayWithTheNumberedSession)
{
    TestParser parser;
    parser.SetVehicleName("Kart 12");
    parser.SetRacerName("Rossi");
    SLmSession* current = parser.GetCurrentSession();
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(parser.GetSessions().empty());

    SLmLap* lap = parser.GetOrCreateLap(3, 1);
    ASSERT_NE(lap, nullptr);
    ASSERT_EQ(parser.GetSessions().size(), 1u);
    EXPECT_EQ(parser.GetSessions().at(3), current);
    EXPECT_EQ(current->number, 3);
    EXPECT_EQ(current->laps.at(1), lap);
    EXPECT_EQ(parser.GetVehicleName(), "Kart 12");
    EXPECT_EQ(parser.GetRacerName(), "Rossi");
}

TEST(SessionRecords, GetOrCreateLapFindsOrMakesSessionsAndLaps)
{
    TestParser parser;
    SLmLap* a = parser.GetOrCreateLap(1, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(parser.GetOrCreateLap(1, 1), a);
    SLmLap* b = parser.GetOrCreateLap(1, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    SLmSession* first = parser.GetCurrentSession();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->number, 1);
    EXPECT_EQ(first->laps.size(), 2u);

    // The current session already has number 1, so another number makes a second session instead
    // of renumbering the first.
    SLmLap* c = parser.GetOrCreateLap(2, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(parser.GetSessions().size(), 2u);
    EXPECT_EQ(parser.GetCurrentSession(), first); // the current session does not move
    EXPECT_EQ(parser.GetSessions().at(2)->number, 2);

    // An entry left null (by a format parser) gets a session; a null lap entry gets a lap.
    parser.GetSessions()[5] = nullptr;
    // Finding the key is not enough here: the entry exists but is null, and it has to be filled
    // before its laps can be reached.
    SLmLap* d = parser.GetOrCreateLap(5, 7);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(parser.GetSessions().at(5), nullptr);
    parser.GetSessions().at(5)->laps[8] = nullptr;
    EXPECT_NE(parser.GetOrCreateLap(5, 8), nullptr);
}

struct SummaryLap
{
    uint64_t start;
    uint64_t end;
    uint64_t duration;
};

// Duration is the end of the last lap minus the start of the first, so 270 - 10 = 260 seconds in
// the first case, and not the sum of the laps. A lap of duration 0 is not a candidate for the
// best; without a candidate the best lap is -1. An end before the start gives 0, since the
// unsigned difference would wrap to a huge value.
TEST(SessionRecords, LapSummary)
{
    struct Case
    {
        const char* label;
        std::vector<SummaryLap> laps;
        int32_t bestLap;
        uint64_t bestDuration;
        uint64_t duration;
    };
    const Case cases[] = {
        {"ties keep the earlier key",
         {{10 * kSecond, 100 * kSecond, 90 * kSecond},
          {100 * kSecond, 185 * kSecond, 85 * kSecond},
          {185 * kSecond, 270 * kSecond, 85 * kSecond}},
         2,
         85 * kSecond,
         260 * kSecond},
        // After the time shift the first lap starts at 0: that start counts.
        {"first lap at time 0",
         {{0, 90 * kSecond, 90 * kSecond}, {90 * kSecond, 175 * kSecond, 85 * kSecond}},
         2,
         85 * kSecond,
         175 * kSecond},
        // An incomplete lap without splits ends nothing: the end lies before the start.
        {"end before start is 0", {{50 * kSecond, 0, 0}}, -1, kAllOnes, 0},
        {"no laps", {}, -1, kAllOnes, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        SLmSession session;
        // Keys start at 1 and follow the order of the table, so a best lap of 2 is the second row.
        int32_t key = 1;
        for (const SummaryLap& l : c.laps)
        {
            auto* lap = new SLmLap();
            lap->start = l.start;
            lap->end = l.end;
            lap->duration = l.duration;
            session.laps[key++] = lap;
        }
        session.UpdateLapSummary();
        EXPECT_EQ(session.lapCount, static_cast<int32_t>(c.laps.size()));
        EXPECT_EQ(session.bestLap, c.bestLap);
        EXPECT_EQ(session.bestLapDuration, c.bestDuration);
        EXPECT_EQ(session.duration, c.duration);
    }
}

// The last lap has a start but no end, so its end is taken from its splits: 95 + 100 + 30 = 225,
// less the start at 5, makes 220 seconds. The open lap cannot be the best, although its splits
// exist. The null entry behind it must not hide it as the last real lap.
TEST(SessionRecords, LapSummaryRunsToTheSplitsOfAnOpenLastLap)
{
    SLmSession session;
    auto* first = new SLmLap();
    first->start = 5 * kSecond;
    first->end = 95 * kSecond;
    first->duration = 90 * kSecond;
    session.laps[1] = first;
    auto* open = new SLmLap();
    open->start = 95 * kSecond;
    auto* s1 = new SLmSplit();
    s1->start = 95 * kSecond;
    s1->duration = 100 * kSecond;
    s1->end = s1->start + s1->duration;
    auto* s2 = new SLmSplit();
    s2->start = s1->end;
    s2->duration = 30 * kSecond;
    s2->end = s2->start + s2->duration;
    open->splits[1] = s1;
    open->splits[2] = s2;
    session.laps[2] = open;
    session.laps[3] = nullptr; // counted, not read

    session.UpdateLapSummary();
    EXPECT_EQ(session.lapCount, 3);
    EXPECT_EQ(session.bestLap, 1);
    EXPECT_EQ(session.duration, (95 + 130 - 5) * kSecond);
}

// The text getters return references, so without a session they need an object that lives on: one
// shared empty text, compared here by address. Getters that return pointers answer null, except
// GetDateTime, which falls back to the parser's own record.
TEST(SessionRecords, GettersWithoutASessionGiveTheEmptyText)
{
    TestParser parser;
    EXPECT_EQ(&parser.GetVehicleName(), &EmptySessionText());
    EXPECT_EQ(&parser.GetTrackType(), &EmptySessionText());
    EXPECT_EQ(parser.GetTrackRecord(), nullptr);
    EXPECT_EQ(parser.GetSessionValues(), nullptr);
    EXPECT_EQ(parser.GetSessionTexts(), nullptr);
    EXPECT_EQ(parser.GetSessionInts(), nullptr);
    EXPECT_EQ(parser.GetDateTime(), &parser.GetOwnDateTime());
    EXPECT_EQ(parser.GetCurrentSession(), nullptr); // reading made nothing
}

// The field is read directly as well as through the getter; if a setter and its getter both used
// the same wrong field, a check by getter alone would pass.
TEST(SessionRecords, EveryTextSetterWritesItsField)
{
    using Setter = void (CParser::*)(const std::string&);
    using Getter = const std::string& (CParser::*)();
    struct Case
    {
        Setter set;
        Getter get;
        std::string SLmSession::*field;
    };
    const Case cases[] = {
        {&CParser::SetVehicleName, &CParser::GetVehicleName, &SLmSession::vehicle},
        {&CParser::SetTrackName, &CParser::GetTrackName, &SLmSession::track},
        {&CParser::SetRacerName, &CParser::GetRacerName, &SLmSession::racer},
        {&CParser::SetChampionshipName, &CParser::GetChampionshipName, &SLmSession::championship},
        {&CParser::SetSessionTypeName, &CParser::GetSessionTypeName, &SLmSession::sessionType},
        {&CParser::SetNotes, &CParser::GetNotes, &SLmSession::notes},
        {&CParser::SetHwnfText, &CParser::GetHwnfText, &SLmSession::hwnf},
        {&CParser::SetRaceModeName, &CParser::GetRaceModeName, &SLmSession::raceMode},
        {&CParser::SetVehicleType, &CParser::GetVehicleType, &SLmSession::vehicleType},
        {&CParser::SetPrfdText, &CParser::GetPrfdText, &SLmSession::prfd},
        {&CParser::SetTrackType, &CParser::GetTrackType, &SLmSession::trackType},
    };
    int i = 0;
    for (const Case& c : cases)
    {
        // The index of the row is the only label, since pointers to members have no readable form
        // in a failure message.
        SCOPED_TRACE(i++);
        // A new parser for each row, so a text written by an earlier row cannot satisfy this one.
        TestParser parser;
        (parser.*c.set)("text");
        ASSERT_NE(parser.GetCurrentSession(), nullptr);
        EXPECT_EQ(parser.GetCurrentSession()->*c.field, "text");
        EXPECT_EQ((parser.*c.get)(), "text");
    }
}

// Wide names and texts are converted to UTF-8 and share one map with the narrow ones. The second
// SetSessionInt therefore replaces 1500 by 1600 under the same key and the map keeps one entry.
TEST(SessionRecords, NamedValuesOverwriteAndConvertWideNames)
{
    TestParser parser;
    parser.SetSessionInt("Wheel Circumference", 1500);
    parser.SetSessionInt(L"Wheel Circumference", 1600);
    parser.SetSessionValue("Time Start Offset", 1.5f);
    parser.SetSessionValueWide(L"Temp \u00b0C", 21.0f);
    parser.SetSessionText("Event", "Time Trial");
    parser.SetSessionText(L"Lane", "Left");
    parser.SetSessionTextWide(L"Weather", L"Sunny \u2600");
    parser.SetSessionTextWide("Run Name", L"Run 1");
    ASSERT_NE(parser.GetSessionInts(), nullptr);
    EXPECT_EQ(parser.GetSessionInts()->at("Wheel Circumference"), 1600);
    EXPECT_EQ(parser.GetSessionInts()->size(), 1u);
    EXPECT_FLOAT_EQ(parser.GetSessionValues()->at("Time Start Offset"), 1.5f);
    // The literal is split because a hex escape takes every hex digit that follows: the C would
    // otherwise become part of \xb0.
    EXPECT_FLOAT_EQ(parser.GetSessionValues()->at("Temp \xc2\xb0"
                                                  "C"),
                    21.0f);
    EXPECT_EQ(parser.GetSessionTexts()->at("Event"), "Time Trial");
    EXPECT_EQ(parser.GetSessionTexts()->at("Lane"), "Left");
    EXPECT_EQ(parser.GetSessionTexts()->at("Weather"), "Sunny \xe2\x98\x80");
    EXPECT_EQ(parser.GetSessionTexts()->at("Run Name"), "Run 1");
}

// The 96-byte record is kept whole, while the name at its start and the two coordinates at offsets
// 36 and 40 are also taken out.
TEST(SessionRecords, TrackRecordSetsTheNameAndTheReference)
{
    std::array<uint8_t, 96> record{};
    // Eight bytes, so the zero after the seven letters is copied as well.
    std::memcpy(record.data(), "Mugello", 8);
    const int32_t latitude = 439975000, longitude = -113716000;
    std::memcpy(record.data() + 36, &latitude, 4);
    std::memcpy(record.data() + 40, &longitude, 4);
    record[95] = 0x5a;

    TestParser parser;
    parser.SetTrackRecord(record.data());
    EXPECT_EQ(parser.GetTrackName(), "Mugello");
    ASSERT_NE(parser.GetTrackRecord(), nullptr);
    EXPECT_EQ(std::memcmp(parser.GetTrackRecord(), record.data(), 96), 0);
    EXPECT_EQ(parser.GetTrackReference().latitude, latitude);
    EXPECT_EQ(parser.GetTrackReference().longitude, longitude);

    // A name without a terminator stops at the record's end.
    record.fill('A');
    parser.SetTrackRecord(record.data());
    EXPECT_EQ(parser.GetTrackName(), std::string(96, 'A'));
    // A null record is ignored and does not clear the name set before.
    parser.SetTrackRecord(nullptr);
    EXPECT_EQ(parser.GetTrackName(), std::string(96, 'A'));
}

// std::tm counts years from 1900 and months from 0, so July 2022 is stored as 122 and 6.
std::tm Calendar(int year, int month, int day)
{
    std::tm record{};
    record.tm_year = year - 1900;
    record.tm_mon = month - 1;
    record.tm_mday = day;
    record.tm_hour = 10;
    return record;
}

// SetDateTime writes both the session's date and the parser's own. SetDateTimeFromGps changes the
// own date alone, so after it the parser holds day 9 and the session still day 5.
TEST(SessionRecords, DateAndTime)
{
    TestParser parser;
    parser.SetDateTime(Calendar(2021, 6, 5));
    ASSERT_NE(parser.GetCurrentSession(), nullptr); // made by the setter
    EXPECT_EQ(parser.GetDateTime(), &parser.GetCurrentSession()->dateTime);
    EXPECT_EQ(parser.GetDateTime()->tm_mday, 5);
    EXPECT_EQ(parser.GetOwnDateTime().tm_mday, 5);

    // From the best trace into the parser's own record only.
    parser.SetDateTimeFromGps(); // no trace: nothing
    EXPECT_EQ(parser.GetOwnDateTime().tm_mday, 5);
    // This trace has a date too, but its score of 0 rules it out; day 1 would show that the choice
    // had ignored the score.
    parser.AddTrace("GPS", new FakeGpsTrace(0.0))->Calendar(Calendar(2022, 1, 1)); // never best
    parser.AddTrace("GPS1", new FakeGpsTrace(80.0))->Calendar(Calendar(2022, 7, 9));
    parser.SetDateTimeFromGps();
    EXPECT_EQ(parser.GetOwnDateTime().tm_mday, 9);
    EXPECT_EQ(parser.GetOwnDateTime().tm_mon, 6);
    EXPECT_EQ(parser.GetCurrentSession()->dateTime.tm_mday, 5);

    // The best trace can still be without a date. It then reports failure and the own record stays
    // zeroed.
    TestParser noFix;
    noFix.AddTrace("GPS", new FakeGpsTrace(80.0));
    noFix.SetDateTimeFromGps();
    EXPECT_EQ(noFix.GetOwnDateTime().tm_year, 0);
}

// The test never calls UpdateLapSummary: asking for the sessions does it. Laps changed afterwards
// need another call before the summary fits them again.
TEST(SessionRecords, GetSessionsUpdatesTheSummaries)
{
    TestParser parser;
    SLmLap* lap = parser.GetOrCreateLap(1, 1);
    lap->start = 0;
    lap->end = 60 * kSecond;
    lap->duration = 60 * kSecond;
    const LmSessionMap& sessions = parser.GetSessions();
    EXPECT_EQ(sessions.at(1)->lapCount, 1);
    EXPECT_EQ(sessions.at(1)->bestLap, 1);
    EXPECT_EQ(sessions.at(1)->duration, 60 * kSecond);
}

// The flag decides how the same four bytes are read: without it 1234 is converted to 1234.0, with
// it the bits are taken as a float.
TEST(SessionRecords, OdoReadingAndIdentFields)
{
    SOdoRecord record{};
    record.reading = 1234;
    EXPECT_FLOAT_EQ(record.Reading(), 1234.0f);
    const float f = -2.5f;
    std::memcpy(&record.reading, &f, 4);
    record.flags = SOdoRecord::kFlagFloat;
    EXPECT_FLOAT_EQ(record.Reading(), -2.5f);

    SLmIdentRecord ident{};
    // Stored low byte first, so 78 56 34 12 reads as 0x12345678. It is set before the device code
    // to show that writing the code leaves bytes 12 to 15 alone.
    ident[12] = 0x78;
    ident[13] = 0x56;
    ident[14] = 0x34;
    ident[15] = 0x12;
    SetIdentDeviceCode(ident, 20001);
    // 20001 is 0x4E21, so byte 8 holds the low part, 0x21.
    EXPECT_EQ(ident[8], 20001 & 0xff);
    EXPECT_EQ(GetIdentDeviceCode(ident), 20001u);
    EXPECT_EQ(GetIdentSerialNumber(ident), 0x12345678u);
}
} // namespace
