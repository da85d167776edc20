/*
 * Checks both identifier managers and the time-based identifiers. Manager tests build their own
 * objects and so do not affect each other, whereas the time counters belong to the process and
 * keep their values from one call to the next. The arithmetic is therefore tested on fixed times
 * and counters, and the functions that read the clock only on the parts that do not depend on the
 * moment of the run.
 */
#include "kel-lib-utils/src/units/identifier-managers.h"

#include "kel-lib-util-func/src/text/calendar-time.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

TEST(SingleCharIds, HandsOutTheAlphabetThenNone)
{
    CSingleCharIDMngr m;
    std::wstring order;
    for (int i = 0; i < 36; ++i)
        order += m.GetNewId();
    EXPECT_EQ(order, GetIdAlphabet());
    EXPECT_EQ(GetIdAlphabetSize(), 36);
    // Two draws in a row show that an exhausted manager keeps giving the same answer.
    EXPECT_EQ(m.GetNewId(), L'_');
    EXPECT_TRUE(IsNoIdChar(m.GetNewId()));

    EXPECT_TRUE(m.ReleaseId(L'5'));
    EXPECT_TRUE(m.IsIdFree(L'5'));
    EXPECT_TRUE(m.ReleaseId(L'k'));
    EXPECT_EQ(m.GetNewId(), L'5'); // the first free one, not the last released
    EXPECT_EQ(m.GetNewId(), L'k');
    EXPECT_FALSE(m.IsIdFree(L'k'));
}

TEST(SingleCharIds, ReleaseOutsideTheAlphabet)
{
    CSingleCharIDMngr m;
    // The alphabet has lower-case letters only, so 'A' and 'Z' are refused like '_'. Releasing '0'
    // and 'z' succeeds although neither was handed out, because the result tells only whether the
    // character has a table entry.
    const struct
    {
        wchar_t id;
        bool released;
    } cases[] = {{L'_', false}, {L'A', false}, {L'Z', false}, {L' ', false}, {L'0', true}, {L'z', true}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(m.ReleaseId(c.id), c.released) << static_cast<int>(c.id);
        EXPECT_EQ(m.IsIdFree(c.id), c.released) << static_cast<int>(c.id);
    }
    m.Init(); // the table stays as it is
    EXPECT_EQ(m.GetNewId(), L'0');
    EXPECT_EQ(m.GetNewId(), L'1');
}

TEST(MultiCharIds, CountingOrderLastCharacterFastest)
{
    CMultiCharIDMngr m(3);
    std::vector<std::wstring> got;
    // Thirty-eight draws go past the first carry: index 35 is "00z", index 36 is "010", and the
    // last one, index 37, is "011". That is why "012" is the next new identifier once the two
    // released ones are taken again.
    for (int i = 0; i < 38; ++i)
        got.push_back(m.GetNewId());
    const struct
    {
        size_t index;
        const wchar_t* id;
    } expected[] = {{0, L"000"}, {1, L"001"}, {9, L"009"}, {10, L"00a"}, {35, L"00z"}, {36, L"010"}, {37, L"011"}};
    for (const auto& e : expected)
        EXPECT_EQ(got[e.index], e.id) << e.index;

    // Always the first free one, wherever the released identifier lies.
    EXPECT_TRUE(m.ReleaseId(L"00z"));
    EXPECT_TRUE(m.ReleaseId(L"001"));
    EXPECT_EQ(m.GetNewId(), L"001");
    EXPECT_EQ(m.GetNewId(), L"00z");
    EXPECT_EQ(m.GetNewId(), L"012");
}

TEST(MultiCharIds, LengthTwoRunsOutAtItsCapacity)
{
    CMultiCharIDMngr m(2);
    EXPECT_EQ(m.GetCapacity(), 1296);
    std::wstring last;
    for (int i = 0; i < 1296; ++i)
        last = m.GetNewId();
    // The last of the 36 * 36 identifiers must still be handed out before the null identifier
    // appears.
    EXPECT_EQ(last, L"zz");
    EXPECT_EQ(m.GetNewId(), L"__");
    EXPECT_TRUE(m.IsNullId(m.GetNewId()));

    m.ReleaseAll();
    EXPECT_EQ(m.GetNewId(), L"00");
}

TEST(MultiCharIds, FreeAndReleaseOfUnknownIdentifiers)
{
    CMultiCharIDMngr m(2);
    EXPECT_TRUE(m.IsIdFree(L"7q"));
    EXPECT_FALSE(m.IsIdFree(L""));
    // Releasing "7q" enters it as free, yet "00" comes first because the search follows counting
    // order and not the order of entry.
    EXPECT_TRUE(m.ReleaseId(L"7q"));
    EXPECT_TRUE(m.IsIdFree(L"7q"));
    EXPECT_EQ(m.GetNewId(), L"00");
    EXPECT_FALSE(m.IsIdFree(L"00"));
    EXPECT_EQ(m.GetLength(), 2u);
    EXPECT_EQ(m.GetNullId(), L"__");
}

TEST(MultiCharIds, LengthZeroGivesTheEmptyNullId)
{
    // Here the null identifier and the result of every draw are the same empty text, so a caller
    // cannot get a usable identifier from length 0.
    CMultiCharIDMngr m(0);
    EXPECT_EQ(m.GetNullId(), L"");
    EXPECT_EQ(m.GetNewId(), L"");
    EXPECT_EQ(m.GetNewId(), L"");
    EXPECT_TRUE(m.IsNullId(L""));
}

TEST(MultiCharIds, CapacitySaturatesAtTheInt32Maximum)
{
    // Length 5 is the longest whose count fits, and length 100 shows that the multiplication stops
    // at the limit and does not overflow.
    const struct
    {
        uint32_t length;
        int32_t capacity;
    } cases[] = {{0, 36},         {1, 36},         {2, 1296},       {3, 46656},       {5, 60466176},
                 {6, 2147483647}, {7, 2147483647}, {8, 2147483647}, {100, 2147483647}};
    for (const auto& c : cases)
        EXPECT_EQ(CMultiCharIDMngr(c.length).GetCapacity(), c.capacity) << c.length;
}

TEST(MultiCharIds, CopiesHandOutTheSameAndThenGoTheirOwnWay)
{
    CMultiCharIDMngr source(2);
    source.GetNewId();
    source.GetNewId();
    CMultiCharIDMngr assigned(5);
    assigned.GetNewId();
    // Assignment replaces the length, capacity and null identifier along with the entries, so
    // nothing of the length 5 remains. All three managers then have "00" and "01" in use, and
    // later draws or releases in one must not show in another.
    assigned = source;
    CMultiCharIDMngr copied(source);
    EXPECT_EQ(assigned.GetCapacity(), 1296);
    EXPECT_EQ(assigned.GetNullId(), L"__");

    EXPECT_EQ(source.GetNewId(), L"02");
    EXPECT_EQ(assigned.GetNewId(), L"02");
    EXPECT_EQ(assigned.GetNewId(), L"03");
    EXPECT_EQ(copied.GetNewId(), L"02");
    EXPECT_TRUE(source.IsIdFree(L"03"));
    assigned.ReleaseId(L"00");
    EXPECT_FALSE(source.IsIdFree(L"00"));
}

std::tm Utc(const char* iso) { return ParseIsoTime(iso); }

TEST(TimeIds, DigitsOfTheTimeAndCounter)
{
    const std::tm t = Utc("2026-12-14T19:54:32Z");
    EXPECT_EQ(MakeTimeStampText(t, 17), L"20261214195432017");
    EXPECT_EQ(MakeTimeBasedId64(t, 17), 20261214195432017ull);
    EXPECT_EQ(MakeTimeBasedId(Utc("2026-01-01T00:00:00Z"), 1), 1u);
    // 1 February lies 31 whole days after the start of the year; one more second makes 2,678,401
    // seconds, and the factor 100 leaves two digits for the counter.
    EXPECT_EQ(MakeTimeBasedId(Utc("2026-02-01T00:00:01Z"), 0), (31u * 24 * 3600 + 1) * 100);

    const uint32_t yearEnd = MakeTimeBasedId(Utc("2026-12-31T23:59:59Z"), 99);
    // The value passes the signed 32-bit range, so storing it in an int32_t would change it.
    EXPECT_GT(yearEnd, 2147483648u);
    EXPECT_EQ(yearEnd, 3214079999u);
}

TEST(TimeIds, CountersOfTheCurrentTime)
{
    // The first after start-up: the 32-bit identifier ends in 01, the 64-bit one and the text in 000.
    EXPECT_EQ(GetTimeBasedId() % 100, 1u);
    EXPECT_EQ(GetTimeBasedId() % 100, 2u);
    EXPECT_EQ(GetTimeBasedId64() % 1000, 0u);
    EXPECT_EQ(GetTimeBasedId64() % 1000, 1u);
    const std::wstring text = GetTimeStampText();
    // The check stops the test before substr, which throws when its start lies beyond the end of
    // the text. The first 14 characters are the date and time.
    ASSERT_EQ(text.size(), 17u);
    EXPECT_EQ(text.substr(14), L"000");
    EXPECT_EQ(GetTimeStampText().substr(14), L"001");
}

TEST(TimeIds, RandomTimeStampText)
{
    for (int i = 0; i < 20; ++i)
    {
        // The second may change during the call, so the stamp is allowed to match the time read
        // just before or just after it.
        const std::wstring before = GetUtcTimeStamp();
        // Kept as a reference so that the address can be compared below. That comparison has to
        // come last, because its call rewrites the text the other checks read.
        const std::wstring& text = GetRandomTimeStampText();
        const std::wstring after = GetUtcTimeStamp();
        ASSERT_EQ(text.size(), 22u) << text;
        const std::wstring stamp = text.substr(0, 15);
        EXPECT_TRUE(stamp == before || stamp == after) << text;
        // The number has four digits padded to six, so two zeros follow the underscore and the
        // number itself starts at index 18.
        EXPECT_EQ(text.substr(15, 3), L"_00") << text;
        const int number = std::stoi(text.substr(18));
        EXPECT_GE(number, 1000) << text;
        EXPECT_LE(number, 9999) << text;
        EXPECT_EQ(&GetRandomTimeStampText(), &text); // one shared text, rewritten by each call
    }
}

} // namespace
