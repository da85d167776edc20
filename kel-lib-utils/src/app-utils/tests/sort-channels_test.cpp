/*
 * Checks how channel sort keys are built, compared and turned into headings. A sorter made with a
 * start mode and a flag that allows custom sort fills a key with a device group, a type group and
 * an item, which are compared in that order. The groups begin with a fixed-width prefix, so plain
 * text comparison puts them in the wanted order, and the heading functions cut that prefix off for
 * display. Mode and custom order live in the sorter, so the calls within a test build on one
 * another, while each test makes its own sorters.
 */
#include "kel-lib-utils/src/app-utils/sort-channels.h"

#include "kel-lib-util-func/src/identity/nomi-devices.h"
#include "kel-lib-utils/src/utils/app-folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
SChannelSortInfo Channel(const wchar_t* name, int32_t sourceKind = 1, uint32_t deviceCode = 0, uint32_t serial = 0,
                         uint32_t fid = 0)
{
    SChannelSortInfo c;
    c.name = name;
    c.sourceKind = sourceKind;
    c.deviceCode = deviceCode;
    c.serialNumber = serial;
    c.fid = fid;
    return c;
}

// Packs phi from bit 0, obj from bit 7 and pos from bit 15. Nothing is masked, so phi must stay
// below 128 and obj below 256 or they spill into the next field. Fid(17, 23, 6) is 17 + 2944 +
// 196608 = 199569.
uint32_t Fid(uint32_t phi, uint32_t obj, uint32_t pos) { return phi | obj << 7 | pos << 15; }

SChannelSortKey Key(const ISortChannels& s, const SChannelSortInfo& c)
{
    SChannelSortKey k;
    s.PopulateGroup(k, c);
    return k;
}

// A device code that has a name.
uint32_t KnownDevice()
{
    // Codes up to 3 are passed over because low codes can have fixed headings: the device table
    // below expects "Master" for 0 and "2nd processor" for 2. A result of 0 means none was found,
    // which the caller must check.
    for (size_t i = 0; i < DeviceNameCount(); ++i)
        if (DeviceNameCodeAt(i) > 3)
            return DeviceNameCodeAt(i);
    return 0;
}

TEST(SortChannels, ModesAndStrategies)
{
    std::unique_ptr<ISortChannels> noCustom(ISortChannels::createMe(4, false));
    // Mode 4 needs custom sort to be allowed; without it the sorter starts in mode 3.
    EXPECT_EQ(noCustom->GetSortMode(), 3);
    EXPECT_EQ(Key(*noCustom, Channel(L"Rpm")).typeGroup, L"01 ");
    EXPECT_EQ(noCustom->ValidateSortMode(4), 3);

    std::unique_ptr<ISortChannels> s(ISortChannels::createMe(2, true));
    EXPECT_EQ(Key(*s, Channel(L"Rpm")).item, L"Rpm");
    // The result tells whether the requested number differs from the stored mode, compared before
    // clamping; 9 is then stored as 4.
    EXPECT_TRUE(s->SetSortMode(9));
    EXPECT_EQ(s->GetSortMode(), 4);
    // The custom order is still empty, so an unlisted name gets its length, 0, as position.
    EXPECT_EQ(Key(*s, Channel(L"Rpm")).item, L"0000 Rpm");
    EXPECT_TRUE(s->SetSortMode(9)); // 9 is not the stored 4
    EXPECT_FALSE(s->SetSortMode(4));
    // Setting does not raise low values: 0 is stored as 0, although ValidateSortMode(0) answers 1.
    EXPECT_TRUE(s->SetSortMode(0));
    EXPECT_EQ(s->GetSortMode(), 0);
    EXPECT_EQ(Key(*s, Channel(L"Rpm")).typeGroup, L"01 ");
    EXPECT_TRUE(s->SetSortMode(1));
    SChannelSortInfo cfg = Channel(L"Rpm");
    cfg.group = 0x1A;
    cfg.cfgIndex = 7;
    // In mode 1 the group is written as eight hex digits, 0x1A giving "s0000001a ", and the index
    // as three decimal digits. The device prefix is ten characters long, so nothing is left for a
    // heading.
    const SChannelSortKey k = Key(*s, cfg);
    EXPECT_EQ(k.deviceGroup, L"s0000001a ");
    EXPECT_EQ(k.typeGroup, L"");
    EXPECT_EQ(k.item, L"007 Rpm");
    EXPECT_EQ(GetDeviceGroupHeading(k.deviceGroup), L"");

    const struct
    {
        int32_t mode, allowed, notAllowed, clamped;
    } cases[] = {{-5, 1, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {3, 3, 3, 3}, {4, 4, 3, 4}, {5, 4, 3, 4}, {99, 4, 3, 4}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(s->ValidateSortMode(c.mode), c.allowed) << c.mode;
        EXPECT_EQ(noCustom->ValidateSortMode(c.mode), c.notAllowed) << c.mode;
        EXPECT_EQ(ClampSortMode(c.mode), c.clamped) << c.mode;
    }
}

TEST(SortChannels, MenuItems)
{
    std::map<int32_t, std::wstring> items;
    std::unique_ptr<ISortChannels> custom(ISortChannels::createMe(4, true));
    custom->GetSortMenuItems(items);
    // The size is asserted first because reading a missing key with [] would insert it.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[1], L"Sort by Configuration");
    EXPECT_EQ(items[4], L"Custom Sort");
    EXPECT_EQ(items[5], L"-");
    EXPECT_EQ(items[7], L"Reset Channels Order");

    // An entry already in the map is not overwritten, and it counts towards the four. In mode 2
    // the sorter offers four entries, not the seven of mode 4.
    std::map<int32_t, std::wstring> four{{2, L"kept"}};
    std::unique_ptr<ISortChannels> alphab(ISortChannels::createMe(2, true));
    alphab->GetSortMenuItems(four);
    EXPECT_EQ(four.size(), 4u);
    EXPECT_EQ(four[2], L"kept");
    std::map<int32_t, std::wstring> three;
    std::unique_ptr<ISortChannels>(ISortChannels::createMe(4, false))->GetSortMenuItems(three);
    EXPECT_EQ(three.size(), 3u);
}

TEST(SortChannels, CustomOrder)
{
    std::unique_ptr<ISortChannels> s(ISortChannels::createMe(4, true));
    s->PromoteInCustomOrder({L"A", L"B", L"C"});
    // Promoted names move to the front in the given order and the others keep theirs: A B C
    // becomes C A B.
    s->PromoteInCustomOrder({L"C", L"A"});
    std::vector<std::wstring> out;
    EXPECT_EQ(s->GetCustomOrder(out, {}), (std::vector<std::wstring>{L"C", L"A", L"B"}));
    // With a list given, only its names come back: C and A in custom order, then the unknown D; B
    // is left out.
    EXPECT_EQ(s->GetCustomOrder(out, {L"A", L"D", L"C"}), (std::vector<std::wstring>{L"C", L"A", L"D"}));
    // Repeats within one promotion are kept, so the order now has five entries and A stands at
    // index 3.
    s->PromoteInCustomOrder({L"E", L"E"});
    EXPECT_EQ(s->GetCustomOrder(out, {}), (std::vector<std::wstring>{L"E", L"E", L"C", L"A", L"B"}));
    EXPECT_EQ(Key(*s, Channel(L"A")).item, L"0003 A");
    EXPECT_EQ(Key(*s, Channel(L"a")).item, L"0005 a"); // case counts; not in the order: its length
    EXPECT_EQ(Key(*s, Channel(L"E")).typeGroup, L"");
}

TEST(SortChannels, DeviceGroups)
{
    const uint32_t known = KnownDevice();
    ASSERT_NE(known, 0u);
    const std::wstring name = INomiDevices::GetNomeStrumento(known, true);
    std::unique_ptr<ISortChannels> s(ISortChannels::createMe(3, false));
    // The prefix holds the serial in hex, 123456 being 0001e240, while the heading shows it in
    // decimal and omits it when 0. Serial 0xFFFFFFFF decides the heading whatever the device.
    // Device 0 otherwise gets "m", which sorts before the "s" of the others.
    const struct
    {
        uint32_t device, serial;
        std::wstring group, heading;
    } cases[] = {
        {known, 123456, L"s0001e240 " + name + L" - Serial 123456", name + L" - Serial 123456"},
        {known, 0, L"s00000000 " + name, name},
        {0, 0xFFFFFFFF, L"sffffffff Tarsin3", L"Tarsin3"},
        {known, 0xFFFFFFFF, L"sffffffff Tarsin3", L"Tarsin3"},
        {0, 255, L"m000000ff Master - Serial 255", L"Master - Serial 255"},
        {0, 0, L"m00000000 Master", L"Master"},
        {2, 0, L"s00000000 2nd processor", L"2nd processor"},
    };
    for (const auto& c : cases)
    {
        const SChannelSortKey k = Key(*s, Channel(L"x", 1, c.device, c.serial));
        EXPECT_EQ(k.deviceGroup, c.group);
        EXPECT_EQ(GetDeviceGroupHeading(k.deviceGroup), c.heading);
    }
    // Text shorter than the prefix is returned whole.
    EXPECT_EQ(GetDeviceGroupHeading(L"short"), L"short");
}

TEST(SortChannels, TypeGroupsAndItems)
{
    std::unique_ptr<ISortChannels> s(ISortChannels::createMe(3, false));
    // The two-digit number fixes the order of the groups. Rows such as 19, 100, 103 and 65005 pin
    // the edges of the known source kinds. The last rows show a source 3 channel leaving the ECU
    // group only for certain phi, obj and pos values.
    const struct
    {
        int32_t source;
        uint32_t fid;
        const wchar_t* group;
    } cases[] = {
        {1, 0, L"01 "},
        {2, 0, L"01 "},
        {3, 0, L"02 ECU channels"},
        {9, 0, L"02 ECU channels"},
        {12, 0, L"02 ECU channels"},
        {13, 0, L"02 ECU channels"},
        {4, 0, L"03 Calculated channels"},
        {8, 0, L"03 Calculated channels"},
        {18, 0, L"03 Calculated channels"},
        {10, 0, L"04 CAN2 channels"},
        {11, 0, L"05 Custom CAN channels"},
        {101, 0, L"06 CAN1-Output channels"},
        {102, 0, L"07 CAN2-Output channels"},
        {14, 0, L"08 Digital Status channels"},
        {65000, 0, L"09 Tarsin3 Generic channels"},
        {65001, 0, L"10 Tarsin3 Kel Math channels"},
        {65002, 0, L"11 Tarsin3 User Math channels"},
        {65003, 0, L"12 Tarsin3 Erroneous Math channels"},
        {65004, 0, L"12 Tarsin3 Erroneous Math channels"},
        {15, 0, L"13 CAN Kel Camera channels"},
        {16, 0, L"14 CAN Stream Channels"},
        {17, 0, L"15 Bluetooth Channels"},
        {0, 0, L"99 Generic channels"},
        {19, 0, L"99 Generic channels"},
        {100, 0, L"99 Generic channels"},
        {103, 0, L"99 Generic channels"},
        {65005, 0, L"99 Generic channels"},
        {-1, 0, L"99 Generic channels"},
        {3, Fid(26, 3, 0), L"03 GPS channels"},
        {3, Fid(26, 3, 1), L"02 ECU channels"},
        {3, Fid(26, 1, 3), L"03 Lap channels"},
        {3, Fid(26, 11, 5), L"03 Lap channels"},
        {3, Fid(25, 11, 0), L"02 ECU channels"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Key(*s, Channel(L"x", c.source, 0, 0, c.fid)).typeGroup, c.group) << c.source << " " << c.fid;
    // The item starts with phi and obj, three digits each; pos 6 does not appear.
    EXPECT_EQ(Key(*s, Channel(L"Oil", 1, 0, 0, Fid(17, 23, 6))).item, L"017 023 Oil");
    EXPECT_EQ(GetTypeGroupHeading(L"01 "), L"");
    EXPECT_EQ(GetTypeGroupHeading(L"02 ECU channels"), L"ECU channels");
    EXPECT_EQ(GetTypeGroupHeading(L"ab"), L"ab");
}

TEST(SortChannels, KeyOrderFoldsAsciiCaseOnly)
{
    // Only the first part differs between the two keys, so it alone decides.
    const auto less = [](std::wstring a, std::wstring b) { return LessChannelSortKey({a, L"", L""}, {b, L"", L""}); };
    EXPECT_TRUE(less(L"Sab", L"sac"));
    EXPECT_FALSE(less(L"sac", L"Sab"));
    EXPECT_FALSE(less(L"ABC", L"abc"));
    EXPECT_FALSE(less(L"abc", L"ABC"));
    EXPECT_TRUE(less(L"ab", L"abc"));
    EXPECT_TRUE(less(L"_", L"A"));            // '_' lies between the cases: folded, every letter follows it
    EXPECT_FALSE(less(L"\u00e9", L"\u00c9")); // only ASCII folds
    EXPECT_TRUE(less(L"\u00c9", L"\u00e9"));
    // The device groups are equal once folded, so the type group decides and the items, which
    // would say the opposite, are not reached.
    EXPECT_TRUE(LessChannelSortKey({L"a", L"01 x", L"z"}, {L"A", L"02 a", L"a"}));
    EXPECT_TRUE(LessChannelSortKey({L"a", L"01 x", L"A"}, {L"A", L"01 X", L"b"}));

    std::vector<SChannelSortKey> keys = {{L"s1", L"02 b", L"001 x"}, {L"m0", L"99 z", L"x"}, {L"s1", L"01 ", L"y"}};
    // "m0" comes first despite its type 99, since the device group outranks the type; the two "s1"
    // keys are then split by 01 and 02.
    std::sort(keys.begin(), keys.end(), LessChannelSortKey);
    EXPECT_EQ(keys[0].deviceGroup, L"m0");
    EXPECT_EQ(keys[1].typeGroup, L"01 ");
}

TEST(SortChannels, ButtonLookAndCaptions)
{
    std::wstring icon, alternate, tip, caption, second = L"x";
    GetSortModeButtonLook(4, icon, alternate, tip);
    const std::wstring kel = CAppFolders::GetInstance().GetKelFolder();
    EXPECT_EQ(icon, kel + L"icons/live_measures/ico_20x20_custom_sort.png");
    EXPECT_EQ(alternate, kel + L"icons/live_measures/ico_20x20_custom_sort_b.png");
    EXPECT_EQ(tip, L"Now sorted alphabetically, click to change");
    GetSortModeButtonLook(1, icon, alternate, tip);
    EXPECT_EQ(icon, kel + L"icons/live_measures/ico_20x20_sorted_by_cfg.png");
    // An unknown mode clears all three strings, which still hold the values of the previous call.
    GetSortModeButtonLook(5, icon, alternate, tip);
    EXPECT_TRUE(icon.empty() && alternate.empty() && tip.empty());
    // The second caption starts as "x" to prove that the call empties it.
    GetSortModeCaption(3, caption, second);
    EXPECT_EQ(caption, L"Sorted by Channel Type");
    EXPECT_EQ(second, L"");
    GetSortModeCaption(0, caption, second);
    EXPECT_EQ(caption, L"");
}
} // namespace
