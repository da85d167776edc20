/*
 * Checks packed dates, the two forms of track key built on them, and the generator that keeps keys
 * distinct. A time becomes 31 bits, which are joined with two flags and a random value; the
 * shorter form is written as eight base-36 characters and parsed back. The generator tests put in
 * their own clock, random values and sleep, so that each wait and redraw can be counted; the last
 * test uses the process-wide functions.
 */
#include "kel-lib-tkk/src/track-formats/track-keys.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace
{
// Takes calendar numbers; std::tm counts years from 1900 and months from 0.
std::tm Time(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

std::string Encode(uint64_t v)
{
    // Eight digits and the ending zero that the conversion to std::string relies on.
    char text[9];
    EncodeBase36Key(v, text);
    return text;
}
} // namespace

TEST(TrackKeys, WorkedExampleInEveryForm)
{
    const std::tm t = Time(2020, 6, 15, 12, 34, 56);
    PackedDate d = 0;
    PackDate(d, t);
    // From the top bits down the fields hold 5 (2020 less 2015), 5 (June from 0), 14 (day from 0),
    // 12, 34 and 56, in 5, 4, 5, 5, 6 and 6 bits.
    EXPECT_EQ(d, 0x155CC8B8u);
    EXPECT_EQ(PackTrackKeyText(1, 0, t, 0x2A), 0x155CC8B82Aull);
    EXPECT_EQ(Encode(0x155CC8B82Aull), "165e5qne");
    // A zero first flag sets bit 40 and a non-zero second flag bit 39, above the date in bits 8 to
    // 38: 0x155CC8B82A plus 0x18000000000 gives 0x1955CC8B82A.
    EXPECT_EQ(PackTrackKeyText(0, 1, t, 0x2A), 0x1955CC8B82Aull);
    EXPECT_EQ(Encode(0x1955CC8B82Aull), "m7t9et62");
    EXPECT_EQ(PackTrackKey(1, 0, t, 0x1234), 0x155CC8B81234ull);
    // The flags sit in opposite order in the two forms.
    EXPECT_EQ(PackTrackKey(0, 0, t, 0), 0x155CC8B8ull << 16 | 1ull << 47);
    // The second flag counts as set for any non-zero value: 3 sets bit 48 alone.
    EXPECT_EQ(PackTrackKey(1, 3, t, 0), 0x155CC8B8ull << 16 | 1ull << 48);
    EXPECT_EQ(PackTrackKeyText(0, 0, t, 0), 0x155CC8B8ull << 8 | 1ull << 40);

    std::tm back{};
    // Both start with the opposite of the expected result, so the parser has to write them.
    bool first = false, second = true;
    ASSERT_TRUE(ParseTrackKeyText(L"165e5qne.tkk", back, first, second));
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(back.tm_year, 120);
    EXPECT_EQ(back.tm_mon, 5);
    EXPECT_EQ(back.tm_mday, 15);
    EXPECT_EQ(back.tm_hour * 3600 + back.tm_min * 60 + back.tm_sec, 12 * 3600 + 34 * 60 + 56);

    uint8_t f = 0, s = 0;
    std::tm k{};
    k.tm_wday = 4;
    // Bit 47 is clear, which reads as a first flag of 1, and the added bit 48 gives a second flag
    // of 1.
    UnpackTrackKey(0x155CC8B81234ull | 1ull << 48, f, s, k);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(k.tm_mday, 15);
    EXPECT_EQ(k.tm_wday, 4) << "fields beyond the six are left alone";
    EXPECT_TRUE(TrackKeyFirstFlag(PackTrackKey(1, 0, t, 0)));
    EXPECT_FALSE(TrackKeyFirstFlagInverse(PackTrackKey(1, 0, t, 0)));
    EXPECT_TRUE(TrackKeyFirstFlagInverse(PackTrackKey(0, 0, t, 0)));
}

TEST(TrackKeys, Base36Edges)
{
    EXPECT_EQ(Encode(0), "00000000");
    // The largest number of 41 bits still fits in eight digits, as 36 to the power 8 is above 2 to
    // the power 41.
    EXPECT_EQ(Encode((1ull << 41) - 1), "s27to3cv");
    uint64_t acc = 0;
    EXPECT_TRUE(DecodeBase36Key("00000000", acc));
    EXPECT_EQ(acc, 0u);
    // The decoder adds to what the variable holds, so it is reset before each call.
    acc = 0;
    ASSERT_TRUE(DecodeBase36Key("s27to3cv", acc));
    EXPECT_EQ(acc, (1ull << 41) - 1);
    // Decoding starts at the last character: the upper-case one fails at once, nothing added.
    acc = 0;
    EXPECT_FALSE(DecodeBase36Key("165e5qnE", acc));
    EXPECT_EQ(acc, 0u);
    acc = 0;
    EXPECT_FALSE(DecodeBase36Key("1 5e5qne", acc));
    uint64_t part = 0;
    // Zeros in the first two places leave the sum of the last six digits, which is what the failed
    // call had added.
    ASSERT_TRUE(DecodeBase36Key("005e5qne", part));
    EXPECT_EQ(acc, part) << "the part decoded before the blank stays added";
    std::tm t{};
    bool a = false, b = false;
    EXPECT_FALSE(ParseTrackKeyText(L"165e5qn", t, a, b));
    EXPECT_FALSE(ParseTrackKeyText(L"165E5QNE", t, a, b));
}

TEST(TrackKeys, FieldsWrapAndDatesCompareYearFirst)
{
    // The year has 5 bits counted from 2015: 2047 is 32 and wraps to 2015, while 2014 is -1 and
    // wraps to 2046.
    struct Case
    {
        std::tm in;
        int year, day;
    } cases[] = {
        {Time(2047, 1, 1, 0, 0, 0), 2015, 1},
        {Time(2014, 1, 1, 0, 0, 0), 2046, 1},
        {Time(2046, 12, 31, 23, 59, 59), 2046, 31},
        {Time(2015, 3, 31, 0, 0, 0), 2015, 31},
    };
    for (const Case& c : cases)
    {
        PackedDate d = 0;
        PackDate(d, c.in);
        std::tm out;
        // Set beforehand to show that UnpackDate clears the whole std::tm, whereas UnpackTrackKey
        // leaves the other fields alone.
        out.tm_wday = 3;
        UnpackDate(d, out);
        EXPECT_EQ(out.tm_year + 1900, c.year);
        EXPECT_EQ(out.tm_mday, c.day);
        EXPECT_EQ(out.tm_wday, 0) << "the whole record is cleared first";
    }

    // PackDate keeps bit 31 of its target, CopyPackedDate drops it and the comparison ignores it.
    PackedDate flagged = 0x80000000u;
    PackDate(flagged, Time(2020, 6, 15, 12, 34, 56));
    EXPECT_EQ(flagged, 0x80000000u | 0x155CC8B8u);
    PackedDate copy = 1;
    CopyPackedDate(copy, flagged);
    EXPECT_EQ(copy, 0x155CC8B8u);
    EXPECT_TRUE(PackedDateEquals(copy, flagged));

    // The later date has the smaller day, so an order that looked at the day before the month
    // would fail.
    PackedDate june = 0, july = 0;
    PackDate(june, Time(2020, 6, 15, 0, 0, 0));
    PackDate(july, Time(2020, 7, 1, 0, 0, 0));
    EXPECT_TRUE(PackedDateIsEarlier(june, july));
    EXPECT_TRUE(PackedDateIsNotLater(june, july));
    EXPECT_TRUE(PackedDateIsLater(july, june));
    EXPECT_TRUE(PackedDateIsNotEarlier(july, june));
    EXPECT_TRUE(PackedDateDiffers(june, july));
    EXPECT_TRUE(PackedDateIsNotLater(june, june));
    EXPECT_FALSE(PackedDateIsEarlier(june, june));
}

namespace
{
// A clock that stands still unless moved and random values given in advance.
struct FakeSources
{
    std::tm now = Time(2021, 3, 4, 5, 6, 7);
    std::deque<int32_t> values;
    std::vector<uint32_t> sleeps;

    // The returned functions hold a pointer to this object, which must therefore outlive the
    // generator using them.
    SKeySources Get()
    {
        return {[this](std::tm& t) { t = now; },
                [this] {
                    // Each test must queue enough values, since front() on an empty deque is
                    // undefined.
                    const int32_t v = values.front();
                    values.pop_front();
                    return v;
                },
                [this](uint32_t ms) { sleeps.push_back(ms); }};
    }
};
} // namespace

TEST(TrackKeyGenerator, SameSecondSameValueWaitsAndDrawsAgain)
{
    for (const auto form : {CTrackKeyGenerator::Form::Key, CTrackKeyGenerator::Form::Text})
    {
        FakeSources fake;
        // The text keeps 8 bits of the value: 0x105 repeats 5 there, not in a key.
        fake.values = {5, 5, 9, form == CTrackKeyGenerator::Form::Text ? 0x105 : 5, 11};
        CTrackKeyGenerator gen(form, fake.Get());
        // The first key takes 5. The second call draws 5 again, sleeps 25 ms and takes 9; the
        // third meets a repeat of 5, sleeps once more and takes 11.
        const uint64_t a = gen.Next(1, 0);
        const uint64_t b = gen.Next(1, 0);
        EXPECT_NE(a, b);
        EXPECT_EQ(fake.sleeps, std::vector<uint32_t>{25});
        const uint64_t c = gen.Next(1, 0);
        EXPECT_NE(c, a);
        EXPECT_NE(c, b);
        EXPECT_EQ(fake.sleeps, (std::vector<uint32_t>{25, 25}));
        EXPECT_TRUE(fake.values.empty());
    }
}

TEST(TrackKeyGenerator, NewSecondOrOtherFlagsStartsAfresh)
{
    FakeSources fake;
    // One 7 for each call: none of the four may need a second draw.
    fake.values = {7, 7, 7, 7};
    CTrackKeyGenerator gen(CTrackKeyGenerator::Form::Key, fake.Get());
    const uint64_t a = gen.Next(1, 0);
    const uint64_t b = gen.Next(0, 0); // another flag pair: the set was emptied
    fake.now.tm_sec = 8;
    const uint64_t c = gen.Next(0, 0); // a new second
    // Back to the first pair: the set holds only the key of the new second, so 7 is free again.
    fake.now.tm_sec = 8;
    const uint64_t d = gen.Next(1, 0);
    EXPECT_TRUE(fake.sleeps.empty());
    // The low 16 bits of a key are the random value, so the keys compared below differ only in
    // their flags or second.
    EXPECT_EQ(a & 0xFFFF, 7u);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(c, d);
}

TEST(TrackKeyGenerator, ProcessGeneratorsGiveDistinctValidKeys)
{
    std::set<uint64_t> keys;
    std::set<std::wstring> texts;
    for (int i = 0; i < 20; ++i)
    {
        keys.insert(NewTrackKey(1, 0));
        const std::wstring text = NewTrackKeyText(1, 0);
        std::tm t{};
        bool first = false, second = true;
        ASSERT_TRUE(ParseTrackKeyText(text, t, first, second)) << std::string(text.begin(), text.end());
        EXPECT_TRUE(first);
        EXPECT_FALSE(second);
        texts.insert(text);
    }
    // A set drops duplicates, so 20 entries after 20 rounds mean that none came twice.
    EXPECT_EQ(keys.size(), 20u);
    EXPECT_EQ(texts.size(), 20u);
}
