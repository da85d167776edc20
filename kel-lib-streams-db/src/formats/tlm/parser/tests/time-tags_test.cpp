// Date and time of TLM sessions ("TMD", "TMT") and their events ("EVT").
#include <gtest/gtest.h>

#include "kel-lib-streams-db/src/formats/tlm/parser/tests/tlm-test-support.h"
#include "kel-lib-util-func/src/text/calendar-time.h"

using namespace testsupport;
using namespace tlmtest;

namespace
{
// Calendar values in everyday numbering, except that weekday counts from 0 for Sunday and yearDay
// from 0 for 1 January.
struct DateTime
{
    int year, month, day, hour, minute, second, weekday, yearDay;
};

// Only year and month are shifted, since std::tm counts years from 1900 and months from 0; 31
// December 2023 keeps its yearDay of 364.
DateTime Of(const std::tm& t)
{
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday, t.tm_yday};
}

bool operator==(const DateTime& a, const DateTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.weekday == b.weekday && a.yearDay == b.yearDay;
}

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator.
std::ostream& operator<<(std::ostream& o, const DateTime& d)
{
    return o << d.year << "-" << d.month << "-" << d.day << " " << d.hour << ":" << d.minute << ":" << d.second
             << " wd " << d.weekday << " yd " << d.yearDay;
}
} // namespace

TEST(TlmTimeTags, DateAndTime)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> tags;
        DateTime expected;
    };
    // Each row gives tags in file order and the result of all of them. For 30 February 2024 the
    // day kept is the 29th, so yearDay is 31 + 28 = 59. Text that cannot be read leaves 1 January
    // 1990, 00:00:00, a Monday.
    const Case cases[] = {
        {"dots in the time", {{"TMD", "12/31/2023"}, {"TMT", "23.59.58"}}, {2023, 12, 31, 23, 59, 58, 0, 364}},
        {"colons, time first", {{"TMT", "08:05:09"}, {"TMD", "07/04/2021"}}, {2021, 7, 4, 8, 5, 9, 0, 184}},
        {"later tags overwrite",
         {{"TMD", "01/01/2020"}, {"TMT", "10:00:00"}, {"TMD", "03/15/2022"}},
         {2022, 3, 15, 10, 0, 0, 2, 73}},
        // Fields out of range are clamped, and weekday and day of year are those of the date kept.
        {"30 February", {{"TMD", "02/30/2024"}, {"TMT", "12:00:00"}}, {2024, 2, 29, 12, 0, 0, 4, 59}},
        {"year before 1990", {{"TMD", "06/15/1985"}, {"TMT", "25:61:61"}}, {1990, 6, 15, 23, 59, 59, 5, 165}},
        {"no separators", {{"TMD", "2023-12-31"}, {"TMT", "235958"}}, {1990, 1, 1, 0, 0, 0, 1, 0}},
        {"too short", {{"TMD", "12/31/202"}, {"TMT", "23:59:5"}}, {1990, 1, 1, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        TlmSessionWriter w;
        for (const auto& [name, text] : c.tags)
            w.Tag(name, TlmBytes(text.begin(), text.end()));
        ParsedSession s;
        ASSERT_TRUE(s.Parse(w.Bytes()).ok) << c.what;
        // The parser gives the date in three places, and all three have to agree.
        EXPECT_EQ(Of(*s.parser->GetDateTime()), c.expected) << c.what;
        EXPECT_EQ(Of(s.parser->GetOwnDateTime()), c.expected) << c.what;
        ASSERT_NE(s.parser->GetCurrentSession(), nullptr) << c.what;
        EXPECT_EQ(Of(s.parser->GetCurrentSession()->dateTime), c.expected) << c.what;
    }
}

TEST(TlmTimeTags, TextsWithTheirNulAreRead)
{
    TlmSessionWriter w;
    w.Date("05/06/2019").Time("07:08:09");
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    // 6 May 2019 is a Monday, and its yearDay is 31 + 28 + 31 + 30 + 5 = 125.
    EXPECT_EQ(Of(*s.parser->GetDateTime()), (DateTime{2019, 5, 6, 7, 8, 9, 1, 125}));
}

TEST(TlmTimeTags, FewerThanTwoTagsGiveTheCurrentTime)
{
    std::tm before;
    // Taken before the parse, so that the year comparison below also holds when the year turns
    // during the test.
    GetLocalTimeTm(before);
    TlmSessionWriter w;
    w.Date("12/31/2000");
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    const std::tm* t = s.parser->GetDateTime();
    EXPECT_GE(t->tm_year, before.tm_year);
    // A tm_year of 100 is the year 2000.
    EXPECT_NE(t->tm_year, 100) << "the lone date is not used";
}

TEST(TlmEvents, KeptAndRefusedEvents)
{
    TlmSessionWriter w;
    w.Event(7, 1, "Pit");
    w.Event(8, 2, "Other kind");
    w.Event(9, 1, "Caf\xC3\xA9");
    // A text length that does not match the payload, and a payload under 16 bytes.
    w.Tag("EVT", LeBytes().U32(10).U32(1).U16(5).Raw(TlmBytes(6, 0)).Text("abcd").bytes());
    // 4 + 4 + 2 + 5 = 15 bytes, one short of the minimum. The tag before it reaches 16 but
    // declares 5 text bytes for "abcd".
    w.Tag("EVT", LeBytes().U32(11).U32(1).U16(0).Raw(TlmBytes(5, 0)).bytes());
    w.Event(12, 1, "");
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    // The list starts with one default event; the count of 3 below shows that GetEvents replaces
    // the contents instead of appending.
    std::vector<SParserEvent> events{SParserEvent{}};
    s.parser->GetEvents(events);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].value, 7u);
    EXPECT_EQ(events[0].text, L"Pit");
    EXPECT_EQ(events[1].value, 9u);
    EXPECT_EQ(events[1].text, L"Caf\u00e9");
    EXPECT_EQ(events[2].value, 12u);
    EXPECT_EQ(events[2].text, L"");
}
