/*
 * Checks the records that hold settings: equality, merging, copying chosen pairs between record
 * types, and defaults. The two Impostazioni records keep a flag array beside a string array, and
 * the tests treat a flag and its string as separate state, so a string may be non-empty while its
 * flag is clear. The plain records are checked for initial values and for the order of constructor
 * arguments.
 */
#include "kel-lib-utils/src/app-utils/settings-records.h"

#include <gtest/gtest.h>

namespace
{
// The index in each string makes it unique, so a value taken from the wrong slot shows.
SImpostazioniForced AllSet(const std::wstring& tag)
{
    SImpostazioniForced r;
    for (size_t i = 0; i < SImpostazioniForced::kPairs; ++i)
    {
        r.has_value[i] = true;
        r.value[i] = tag + std::to_wstring(i);
    }
    return r;
}
} // namespace

TEST(SettingsRecords, EqualityNoticesEveryFlagAndString)
{
    EXPECT_EQ(SImpostazioniForced(), SImpostazioniForced());
    for (size_t i = 0; i < SImpostazioniForced::kPairs; ++i)
    {
        // Each record differs from the default in one place only, so a comparison that skips any
        // flag or string fails at that index.
        SImpostazioniForced flag, text;
        flag.has_value[i] = true;
        text.value[i] = L"x";
        EXPECT_NE(flag, SImpostazioniForced()) << "flag " << i;
        EXPECT_NE(text, SImpostazioniForced()) << "text " << i;
        SImpostazioniForced copy = text;
        EXPECT_EQ(copy, text) << i;
    }
    SImpostazioniLastPerPC a, b;
    b.value[1] = L"y";
    EXPECT_NE(a, b);
    a = b;
    EXPECT_EQ(a, b);
}

TEST(SettingsRecords, MergeCopiesSetPairsAndOnlyClearsTheOthers)
{
    SImpostazioniForced target = AllSet(L"old");
    SImpostazioniForced source;
    source.has_value[3] = true;
    source.value[3] = L"new";
    source.value[5] = L"ignored"; // its flag is clear
    // Every flag is taken from the source, but a string only where the source flag is set. Slot 3
    // becomes "new"; slot 5 loses its flag and keeps "old5".
    target.MergeFrom(source);
    for (size_t i = 0; i < SImpostazioniForced::kPairs; ++i)
    {
        EXPECT_EQ(target.has_value[i], i == 3) << i;
        EXPECT_EQ(target.value[i], i == 3 ? L"new" : L"old" + std::to_wstring(i)) << i;
    }

    SImpostazioniLastPerPC last;
    last.has_value = {true, true};
    last.value = {L"a", L"b"};
    SImpostazioniLastPerPC clear;
    clear.value = {L"x", L"y"};
    last.MergeFrom(clear);
    EXPECT_EQ(last.has_value, (std::array<bool, 2>{false, false}));
    EXPECT_EQ(last.value, (std::array<std::wstring, 2>{L"a", L"b"}));
}

TEST(SettingsRecords, SetFromForcedTakesPairsTwoAndFour)
{
    SImpostazioniForced forced;
    forced.has_value[4] = true;
    forced.value[4] = L"four";
    forced.value[2] = L"two, clear";
    SImpostazioniLastPerPC last;
    last.has_value = {true, false};
    last.value = {L"kept", L""};
    // Pair 2 goes to slot 0 and pair 4 to slot 1, by the same rule as merging: slot 0 loses its
    // flag but keeps "kept".
    last.SetFromForced(forced);
    EXPECT_EQ(last.has_value, (std::array<bool, 2>{false, true}));
    EXPECT_EQ(last.value, (std::array<std::wstring, 2>{L"kept", L"four"}));

    last.SetFromForced(AllSet(L"f"));
    EXPECT_EQ(last.value, (std::array<std::wstring, 2>{L"f2", L"f4"}));
}

TEST(SettingsRecords, SetsCompareByContentNotInsertionOrder)
{
    SSetsOfProperties a, b;
    a.sets[6] = {L"speed", L"rpm", L"gear"};
    for (const wchar_t* name : {L"gear", L"speed", L"rpm"})
        b.sets[6].insert(name);
    EXPECT_EQ(a, b);
    b.sets[7].insert(L"rpm");
    EXPECT_NE(a, b);
    SSetsOfProperties moved;
    // The same names under another index must not compare equal.
    moved.sets[5] = a.sets[6];
    EXPECT_NE(a, moved);
}

TEST(SettingsRecords, PlainRecordsDefaultsAndArgumentOrder)
{
    const SSettingsEntry empty;
    EXPECT_EQ(empty.flag1, 1);
    EXPECT_EQ(empty.flag2, 0);
    // The OR is 0 only if all four numbers are 0.
    EXPECT_EQ(empty.number1 | empty.number2 | empty.number16 | empty.number3, 0);

    // The third text comes right after the key, ahead of the first. Many arguments share a type,
    // so a swap would still compile; distinct values reveal it. flag2 is not an argument and keeps
    // its default.
    const SSettingsEntry e("key", L"three", L"one", L"two", L"four", L"five", 11, 22, -3, 0, 33);
    EXPECT_EQ(e.key, "key");
    EXPECT_EQ(e.text1, L"one");
    EXPECT_EQ(e.text2, L"two");
    EXPECT_EQ(e.text3, L"three");
    EXPECT_EQ(e.text4, L"four");
    EXPECT_EQ(e.text5, L"five");
    EXPECT_EQ(e.number1, 11);
    EXPECT_EQ(e.number2, 22);
    EXPECT_EQ(e.number16, -3);
    EXPECT_EQ(e.flag1, 0);
    EXPECT_EQ(e.number3, 33);
    EXPECT_EQ(e.flag2, 0);

    const STextTriple t(L"a", L"b", L"c");
    EXPECT_EQ(t.first + t.second + t.third, L"abc");

    const SMediumBlock m;
    EXPECT_EQ(m.header, 1);
    EXPECT_EQ(m.data.size(), 48u);
    // The braces give an all-zero array, so the block must clear its bytes and not leave them
    // indeterminate.
    EXPECT_EQ(m.data, (std::array<uint8_t, 48>{}));
    EXPECT_EQ(m.trailer, 0);
    EXPECT_EQ(SSmallBlock().data.size(), 8u);
    EXPECT_EQ(SLargeBlock().data.size(), 200u);
    const SIndexFlag f;
    EXPECT_EQ(f.kind, 1);
    EXPECT_EQ(f.index, -1);
    EXPECT_EQ(f.flag, 0);
}
