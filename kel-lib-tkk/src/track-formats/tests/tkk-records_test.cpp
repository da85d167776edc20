/*
 * Checks the fixed-size byte records of the TKK format: default values, field offsets, gate
 * entries, copies, the summary made from a variant, its sort orders, and the zots texts and spans.
 * The tests write through the typed setters or the entry helpers, then look at the raw bytes or
 * read the fields back. Records are often filled with a visible pattern first, so that bytes an
 * initialiser or builder leaves out would show.
 */
#include "kel-lib-tkk/src/track-formats/tkk-records.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using V = STagInfoVarianteTKK_fw;
using S = STrackSummary;

// Goes through a 16-byte buffer because SetGateEntry takes an entry in its stored form, not the
// struct. An index outside the group writes nothing.
void PutEntry(uint8_t* block, int32_t index, uint8_t kind, SGateEntry e)
{
    uint8_t bytes[16];
    WriteGateEntry(bytes, e);
    SetGateEntry(block, index, bytes, kind);
}

// Counting non-zero bytes proves that nothing besides the expected fields was written, which
// reading fields one by one can't show.
size_t NonZeroBytes(const uint8_t* at, size_t n)
{
    return static_cast<size_t>(std::count_if(at, at + n, [](uint8_t b) { return b != 0; }));
}
} // namespace

TEST(TkkRecords, InitialValues)
{
    V v;
    v.bytes.fill(0xAB);
    InitTagVarianteInfo(v);
    EXPECT_EQ((v.Get<int32_t, V::kUnused60>()), 50);
    EXPECT_EQ((v.Get<int32_t, V::kTrackType>()), 1);
    EXPECT_EQ((v.Get<uint8_t, V::kGateKind>()), 1);
    // Three bytes, since 50, 1 and 1 each fit in the lowest byte of their field.
    EXPECT_EQ(NonZeroBytes(v.bytes.data(), v.kSize), 3u);

    SVariantIndex index;
    InitVariantIndex(index);
    for (size_t w = 0; w < 4; ++w)
        EXPECT_EQ(index.Word(w), 0xFFFF);
    S s;
    s.bytes.fill(1);
    InitTrackSummary(s);
    EXPECT_EQ(NonZeroBytes(s.bytes.data(), s.kSize), 1u);
    EXPECT_EQ(s.bytes[53], 1);
}

TEST(TkkRecords, FieldsSitAtTheirOffsets)
{
    // Every field written with a distinct value, then found at its byte offset, unaligned ones too.
    V v;
    InitTagVarianteInfo(v);
    v.Set<uint32_t, V::kDate>(0x11223344u);
    v.Set<int32_t, V::kLatitude>(-2);
    v.Set<uint64_t, V::kTrackKey>(0x0102030405060708ull);
    v.Set<uint16_t, V::kGateBlock>(0xBEEF);
    // Bytes are listed from the lowest address up, so -2 is FE FF FF FF. Offset 76 starts the gate
    // block: 0xBEEF fills its first two bytes and the third is the kind 1 left by the initialiser.
    const struct
    {
        size_t offset;
        std::vector<uint8_t> bytes;
    } expected[] = {
        {36, {0x44, 0x33, 0x22, 0x11}},
        {48, {0xFE, 0xFF, 0xFF, 0xFF}},
        {468, {8, 7, 6, 5, 4, 3, 2, 1}},
        {76, {0xEF, 0xBE, 1, 0}},
        {60, {50, 0, 0, 0}},
        {72, {1, 0, 0, 0}},
    };
    for (const auto& e : expected)
        EXPECT_TRUE(std::equal(e.bytes.begin(), e.bytes.end(), v.bytes.begin() + static_cast<ptrdiff_t>(e.offset)))
            << "offset " << e.offset;
}

// Kinds 1 to 4 name a group directly, and kCurrentGateKind means the kind byte stored in the
// block. Any other kind must give null or 0.
TEST(TkkRecords, GateEntriesByGroupAndKind)
{
    V v;
    InitTagVarianteInfo(v);
    uint8_t* block = v.GateBlock();
    PutEntry(block, 0, 3, {1, 2, 0, 900});
    PutEntry(block, 1, 3, {0, 0, 5, 900}); // only the altitude set: still an entry
    // Entry 2 stays empty, so the count below ends at 2 although entry 3 is filled.
    PutEntry(block, 3, 3, {7, 7, 0, 900});
    // Group 3, entry 1 begins at 4 + 96 * 2 + 16 in the block, 76 further in the record.
    EXPECT_EQ((ReadLE32s(v.At(76 + 4 + 96 * 2 + 16 + 8))), 5);
    uint8_t* first = nullptr;
    EXPECT_EQ(GetGateGroup(block, first, 3), 2);
    EXPECT_EQ(first, v.At(76 + 4 + 192));
    EXPECT_EQ(GetTrackWidth(block, 3), 900);

    // A group has six entries of 16 bytes, so index 6 of group 3 would land on entry 0 of group 4.
    // The count of group 4 at the end of the test would then be 1.
    PutEntry(block, 6, 3, {9, 9, 9, 9});
    EXPECT_EQ(GetGateEntry(block, 6, 3), nullptr);
    EXPECT_EQ(GetGateEntry(block, -1, 3), nullptr);
    EXPECT_EQ(NonZeroBytes(v.At(V::kFlags), 12), 0u) << "an index past the group wrote nothing";

    // The block now names group 3 itself, so kCurrentGateKind reaches the same two entries.
    v.Set<uint8_t, V::kGateKind>(3);
    EXPECT_EQ(CountGateGroupEntries(block, kCurrentGateKind), 2);
    for (const uint8_t none : {0, 6})
    {
        EXPECT_EQ(GetGateEntry(block, 0, none), nullptr);
        EXPECT_EQ(GetGateGroup(block, first, none), 0);
        // The pointer was valid after the call for group 3, so null here shows that it is reset.
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(GetTrackWidth(block, none), 0);
    }
    // A stored kind goes through the same range check as a passed one: 9 names no group.
    v.Set<uint8_t, V::kGateKind>(9);
    EXPECT_EQ(CountGateGroupEntries(block, kCurrentGateKind), 0);

    SetTrackWidth(block, 1200, 3);
    EXPECT_EQ(ReadGateEntry(GetGateEntry(block, 0, 3)).trackWidth, 1200);
    // Clearing zeroes the width along with the position. Entry 1 still has its data, but counting
    // stops at the empty entry 0.
    ClearGateEntry(block, 0, 3);
    EXPECT_EQ(GetTrackWidth(block, 3), 0) << "clearing entry 0 clears the group's width";
    EXPECT_EQ(CountGateGroupEntries(block, 3), 0);
    EXPECT_EQ(CountGateGroupEntries(block, 4), 0);
}

TEST(TkkRecords, CopiesDropBit31OfEveryDate)
{
    V v, copy;
    InitTagVarianteInfo(v);
    v.Set<uint32_t, V::kDate>(0x8000ABCDu);
    CopyTagVarianteInfo(copy, v);
    EXPECT_EQ((copy.Get<uint32_t, V::kDate>()), 0xABCDu);
    // With bit 31 put back the records are equal byte for byte, so the copy changed nothing else.
    copy.Set<uint32_t, V::kDate>(0x8000ABCDu);
    EXPECT_EQ(copy.bytes, v.bytes);

    SZotsItem item, itemCopy;
    item.Set<uint32_t, SZotsItem::kStart>(0x80000001u);
    item.Set<uint32_t, SZotsItem::kEnd>(0xFFFFFFFFu);
    // -1 has bit 31 set too and must survive, as only the two dates are masked.
    item.Set<int32_t, SZotsItem::kValue>(-1);
    CopyZotsItem(itemCopy, item);
    EXPECT_EQ((itemCopy.Get<uint32_t, SZotsItem::kStart>()), 1u);
    EXPECT_EQ((itemCopy.Get<uint32_t, SZotsItem::kEnd>()), 0x7FFFFFFFu);
    EXPECT_EQ((itemCopy.Get<int32_t, SZotsItem::kValue>()), -1);

    S s, sc;
    InitTrackSummary(s);
    // The same value goes into both date fields to show that kSecondDate is copied whole while
    // kDate loses bit 31.
    s.Set<uint32_t, S::kDate>(0x80000002u);
    s.Set<uint32_t, S::kSecondDate>(0x80000002u);
    CopyTrackSummary(sc, s);
    EXPECT_EQ((sc.Get<uint32_t, S::kDate>()), 2u);
    EXPECT_EQ((sc.Get<uint32_t, S::kSecondDate>()), 0x80000002u);
}

TEST(TkkRecords, SummaryFromVariant)
{
    V v;
    InitTagVarianteInfo(v);
    v.SetText<V::kShortName, 28>("Monza");
    v.SetText<V::kNation, 4>("IT");
    v.SetText<V::kSubNation, 4>("MB");
    // Bit 31 is set here: the summary must hold 0x1234ABCD.
    v.Set<uint32_t, V::kDate>(0x9234ABCDu);
    v.Set<float, V::kLength>(5793.0f);
    v.Set<int32_t, V::kLatitude>(456200000);
    v.Set<int32_t, V::kLongitude>(92800000);
    v.Set<int32_t, V::kAltitude>(162000);
    v.Set<uint64_t, V::kTrackKey>(0x155CC8B81234ull);
    PutEntry(v.GateBlock(), 0, 1, {1, 1, 0, 10});
    PutEntry(v.GateBlock(), 1, 1, {2, 2, 0, 10});

    S s;
    // The summary isn't initialised but filled with 0xEE, so a byte that MakeTrackSummary leaves
    // alone would show in the checks.
    s.bytes.fill(0xEE);
    MakeTrackSummary(s, v, L"165e5qne", 300, 1200, 0, 7000);
    EXPECT_EQ(SummaryNameToWide(s), L"Monza");
    EXPECT_EQ(SummaryNameToNarrow(s), "Monza");
    EXPECT_EQ((s.Text<S::kNation, 4>()), "IT");
    EXPECT_EQ((s.Get<int32_t, S::kLatitude>()), 456200000);
    EXPECT_EQ((s.Get<int32_t, S::kLongitude>()), 92800000);
    EXPECT_EQ((s.Get<int32_t, S::kAltitude>()), 162000);
    EXPECT_EQ((s.Get<float, S::kLength>()), 5793.0f);
    // Byte 52 holds the number of entries in the variant's current group, byte 53 the kind of that
    // group.
    EXPECT_EQ(s.bytes[52], 2);
    EXPECT_EQ(s.bytes[53], 1);
    EXPECT_EQ((s.Get<uint16_t, S::kSpare>()), 0);
    EXPECT_EQ(SummaryKeyToWide(s), L"165e5qne");
    EXPECT_EQ(SummaryFileNameOfKey(s), L"165e5qne.tkk");
    EXPECT_EQ((s.Get<uint64_t, S::kTrackKey>()), 0x155CC8B81234ull);
    EXPECT_EQ((s.Get<uint32_t, S::kDate>()), 0x1234ABCDu);
    EXPECT_EQ((s.Get<int32_t, S::kVnfoOffset>()), 300);
    EXPECT_EQ((s.Get<int32_t, S::kPtsOffset>()), 1200);
    EXPECT_EQ((s.Get<int32_t, S::kZotsOffset>()), 0);
    EXPECT_EQ((s.Get<int32_t, S::kDlneOffset>()), 7000);
    EXPECT_EQ((s.Get<uint32_t, S::kSecondDate>()), 0u);
    EXPECT_EQ(NonZeroBytes(s.At(S::kReserved), 32), 0u);
    const auto key = KeyTextFromWide(L"165e5qne");
    EXPECT_EQ(CompareSummaryKey(s, key.data()), 0);

    // Kind 7 names no group: the count becomes 0, yet the kind is carried over unchanged.
    v.Set<uint8_t, V::kGateKind>(7);
    MakeTrackSummary(s, v, L"short", 0, 0, 0, 0);
    EXPECT_EQ(s.bytes[52], 0);
    EXPECT_EQ(s.bytes[53], 7);
    // A key of five characters is padded with zero bytes, and the narrow form returns all eight.
    EXPECT_EQ(SummaryKeyToNarrow(s), std::string("short\0\0\0", 8));
}

TEST(TkkRecords, SummaryOrdersAndKeyTexts)
{
    auto make = [](const char* nation, const char* sub, const char* name, int32_t lat, int32_t lon) {
        S s;
        InitTrackSummary(s);
        s.SetText<S::kNation, 4>(nation);
        s.SetText<S::kSubNation, 4>(sub);
        s.SetText<S::kShortName, 28>(name);
        s.Set<int32_t, S::kLatitude>(lat);
        s.Set<int32_t, S::kLongitude>(lon);
        return s;
    };
    // The values make the orders disagree: "AT" comes first by nation but last by latitude, and
    // itMi follows itBo by place but precedes it by name.
    const S at = make("AT", "ZZ", "Z", 5, 1), itBo = make("IT", "BO", "Z", 1, 2), itMi = make("IT", "MI", "A", 1, 1),
            itMi2 = make("IT", "MI", "B", 1, 1);
    EXPECT_TRUE(SummaryLessByPlace(at, itBo));
    EXPECT_TRUE(SummaryLessByPlace(itBo, itMi));
    EXPECT_TRUE(SummaryLessByPlace(itMi, itMi2));
    EXPECT_FALSE(SummaryLessByPlace(itMi2, itMi));
    EXPECT_TRUE(SummaryLessByName(itMi, itBo));
    // Both latitudes are 1, so the longitudes 1 and 2 decide.
    EXPECT_TRUE(SummaryLessByPosition(itMi, itBo));
    EXPECT_FALSE(SummaryLessByPosition(itBo, itMi));
    EXPECT_TRUE(SummaryLessByPosition(itBo, at));
    EXPECT_TRUE(SummarySameNation(itBo, itMi));
    EXPECT_FALSE(SummarySameSubNation(itBo, itMi));
    EXPECT_TRUE(SummarySameName(at, itBo));

    // Fewer than eight characters give an all-zero key rather than a padded one.
    EXPECT_EQ(KeyTextFromWide(L"165e5qn"), (std::array<uint8_t, 8>{}));
    EXPECT_EQ(KeyTextFromNarrow("1234567"), (std::array<uint8_t, 8>{}));
    // Only the first eight characters count, so a file name can be passed whole.
    const auto k = KeyTextFromNarrow("165e5qne.tkk");
    EXPECT_EQ(std::string(k.begin(), k.end()), "165e5qne");
    // Wide characters are cut to their low byte: 0x0141 becomes 0x41.
    EXPECT_EQ(KeyTextFromWide(std::wstring(L"\x0141") + L"2345678")[0], 0x41);
}

TEST(TkkRecords, ZotsTextsAndSpans)
{
    SZotsHeader h;
    InitZotsHeader(h);
    h.Set<int32_t, SZotsHeader::kValue>(42);
    EXPECT_TRUE(IsZotsHeaderEmpty(h)) << "the number alone does not count";
    // 31 bytes is the most a 32-byte field takes, as one byte stays zero to end the text.
    EXPECT_TRUE(SetZotsHeaderText(h, 3, std::string(31, 'x')));
    EXPECT_EQ(GetZotsHeaderText(h, 3), std::wstring(31, L'x'));
    EXPECT_FALSE(IsZotsHeaderEmpty(h));
    // A text that is too long is refused, but the old one is already gone by then.
    EXPECT_FALSE(SetZotsHeaderText(h, 3, std::string(32, 'x')));
    EXPECT_EQ(GetZotsHeaderText(h, 3), L"");
    EXPECT_TRUE(SetZotsHeaderText(h, 2, std::string(63, 'y')));
    EXPECT_FALSE(SetZotsHeaderText(h, 6, "a"));
    EXPECT_TRUE(SetZotsHeaderText(h, 5, "\xc3\xa8"));
    EXPECT_EQ(GetZotsHeaderText(h, 5), L"\u00e8");

    // 121 is the year 2021, and the month stays 0 for January.
    auto date = [](int mday, int hour) {
        std::tm t{};
        t.tm_year = 121;
        t.tm_mday = mday;
        t.tm_hour = hour;
        return t;
    };
    SZotsItem a, b;
    PackedDate start = 0, end = 0;
    PackDate(start, date(1, 10));
    PackDate(end, date(1, 12));
    a.Set<uint32_t, SZotsItem::kStart>(start);
    a.Set<uint32_t, SZotsItem::kEnd>(end);
    a.Set<int32_t, SZotsItem::kValue>(7);
    EXPECT_TRUE(ZotsItemContains(a, date(1, 11)));
    // Both ends are excluded: a span from 10 to 12 contains 11, but neither 10 nor 12.
    EXPECT_FALSE(ZotsItemContains(a, date(1, 10)));
    EXPECT_FALSE(ZotsItemContains(a, date(1, 12)));
    // An item with a value and no dates counts as set but can't answer a lookup by time.
    b.Set<int32_t, SZotsItem::kValue>(3);
    EXPECT_TRUE(IsZotsItemSet(b));
    EXPECT_FALSE(ZotsItemHasDates(b));
    bool dated = true;
    EXPECT_EQ(ZotsValueAt({b}, date(1, 11), dated), 0);
    EXPECT_FALSE(dated);
    // The undated b stands first, yet its 3 is passed over and a answers with 7.
    EXPECT_EQ(ZotsValueAt({b, a}, date(1, 11), dated), 7);
    EXPECT_TRUE(dated);
    // The result 0 with the flag true means that dated items exist but none covers the time. With
    // the flag false there was no dated item.
    EXPECT_EQ(ZotsValueAt({a}, date(2, 11), dated), 0);
    EXPECT_TRUE(dated);
}
