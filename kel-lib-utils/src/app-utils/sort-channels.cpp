/*
 * Turns a channel into a key of three texts (device group, type group, item) whose text order is
 * the wanted display order. The sort mode selects one strategy object, PopulateGroup lets it fill
 * the key, and LessChannelSortKey compares two keys part by part. Numbers are written with leading
 * zeros at the front of the texts so that comparing text also compares numbers. The heading
 * functions cut those sorting prefixes off again, so the prefix widths in the formats and in the
 * cuts must change together.
 */
#include "kel-lib-utils/src/app-utils/sort-channels.h"

#include "kel-lib-gettext-2/src/Engine.h"
#include "kel-lib-util-func/src/identity/nomi-devices.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "kel-lib-utils/src/utils/app-folders.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace
{
constexpr uint32_t kAnalysisSerial = 0xFFFFFFFF;

// Texts are stored untranslated and go through gettext when used; icon paths are relative to the
// folder from GetKelFolder.
struct SSortModeTexts
{
    const wchar_t* menu;
    const wchar_t* caption;
    const wchar_t* toolTip;
    const wchar_t* icon;
    const wchar_t* alternateIcon;
};

// Modes 1 to 4.
constexpr SSortModeTexts kModes[] = {
    {L"Sort by Configuration", L"Sorted by Configuration", L"Now sorted by configuration, click to change",
     L"icons/live_measures/ico_20x20_sorted_by_cfg.png", L"icons/live_measures/ico_20x20_sorted_by_cfg_b.png"},
    {L"Sort Alphabetically", L"Sorted Alphabetically", L"Now sorted alphabetically, click to change",
     L"icons/live_measures/ico_20x20_sorted_a-z.png", L"icons/live_measures/ico_20x20_sorted_a-z_b.png"},
    {L"Sort by Channel Type", L"Sorted by Channel Type", L"Now sorted by channel type, click to change",
     L"icons/live_measures/ico_20x20_sorted_by_channel_type.png",
     L"icons/live_measures/ico_20x20_sorted_by_channel_type_b.png"},
    // The custom order shares the alphabetical tool-tip.
    {L"Custom Sort", L"Custom Sort", L"Now sorted alphabetically, click to change",
     L"icons/live_measures/ico_20x20_custom_sort.png", L"icons/live_measures/ico_20x20_custom_sort_b.png"},
};

// Mode 1 is row 0. Any number outside 1 to 4 gives null, including the menu's extra entries 5 to
// 7, so callers with an unchecked mode must test the result.
const SSortModeTexts* ModeTexts(int32_t mode) { return mode >= 1 && mode <= 4 ? &kModes[mode - 1] : nullptr; }

// Both ends of the range belong to it.
struct SSourceGroup
{
    int32_t first;
    int32_t last;
    const wchar_t* group;
};

// The leading number sets the order of the groups, and GetTypeGroupHeading removes it with its
// space. Kinds 1 and 2 therefore get an empty heading. The ranges do not overlap, so the order of
// the rows does not affect the match.
constexpr SSourceGroup kSourceGroups[] = {
    {1, 2, L"01 "},
    {3, 3, L"02 ECU channels"},
    {9, 9, L"02 ECU channels"},
    {12, 13, L"02 ECU channels"},
    {4, 8, L"03 Calculated channels"},
    {18, 18, L"03 Calculated channels"},
    {10, 10, L"04 CAN2 channels"},
    {11, 11, L"05 Custom CAN channels"},
    {101, 101, L"06 CAN1-Output channels"},
    {102, 102, L"07 CAN2-Output channels"},
    {14, 14, L"08 Digital Status channels"},
    {65000, 65000, L"09 Tarsin3 Generic channels"},
    {65001, 65001, L"10 Tarsin3 Kel Math channels"},
    {65002, 65002, L"11 Tarsin3 User Math channels"},
    {65003, 65004, L"12 Tarsin3 Erroneous Math channels"},
    {15, 15, L"13 CAN Kel Camera channels"},
    {16, 16, L"14 CAN Stream Channels"},
    {17, 17, L"15 Bluetooth Channels"},
};

const wchar_t* TypeGroup(const SChannelSortInfo& c)
{
    // Bits 0 to 6, 7 to 14 and 15 to 19 of the fid. For example, 410 is 26 + 3 * 128, which gives
    // phi 26, obj 3, pos 0 and so the GPS group.
    const uint32_t phi = c.fid & 0x7F;
    const uint32_t obj = c.fid >> 7 & 0xFF;
    const uint32_t pos = c.fid >> 15 & 0x1F;
    // The fid tests come before the table, so they win over whatever sourceKind says.
    if (phi == 26 && obj == 3 && pos == 0)
        return L"03 GPS channels";
    if (phi == 26 && ((obj == 1 && pos == 3) || obj == 11))
        return L"03 Lap channels";
    for (const SSourceGroup& g : kSourceGroups)
        if (c.sourceKind >= g.first && c.sourceKind <= g.last)
            return g.group;
    return L"99 Generic channels";
}

// <0, 0, >0 as a before, equal to or after b.
int CompareNoCase(const std::wstring& a, const std::wstring& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        const auto x = static_cast<uint32_t>(AsciiLower(a[i]));
        const auto y = static_cast<uint32_t>(AsciiLower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With equal common parts the shorter text comes first: "ab" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The size test is needed because substr throws when the start lies beyond the end. A text exactly
// as long as the prefix gives an empty one.
std::wstring Tail(const std::wstring& text, size_t prefix) { return text.size() < prefix ? text : text.substr(prefix); }
} // namespace

void CSortChannels::CPopulateGroupSortOnCfg::PopulateGroup(SChannelSortKey& key, const SChannelSortInfo& c) const
{
    // The prefix is ten characters, a letter, eight hex digits and a space, just what
    // GetDeviceGroupHeading removes; in this mode the heading is empty.
    FormatWString(key.deviceGroup, L"s%08x ", c.group);
    key.typeGroup.clear();
    // Three digits keep text order equal to index order up to 999; "1000" would sort before "999".
    FormatWString(key.item, L"%03u %s", c.cfgIndex, c.name.c_str());
}

void CSortChannels::CPopulateGroupSortAlphab::PopulateGroup(SChannelSortKey& key, const SChannelSortInfo& c) const
{
    key.deviceGroup.clear();
    key.typeGroup.clear();
    key.item = c.name;
}

void CSortChannels::CPopulateGroupSortCustomly::PopulateGroup(SChannelSortKey& key, const SChannelSortInfo& c) const
{
    key.deviceGroup.clear();
    key.typeGroup.clear();
    // A name not in the list yields the list's size as its number. With three listed names these
    // get 0000 to 0002 and all others 0003, so the others follow, sorted by name.
    const auto at = std::find(order.begin(), order.end(), c.name);
    FormatWString(key.item, L"%04u %s", static_cast<uint32_t>(at - order.begin()), c.name.c_str());
}

void CSortChannels::CPopulateGroupSortSmart::PopulateGroup(SChannelSortKey& key, const SChannelSortInfo& c) const
{
    // The first letter puts the "m" groups ahead of the "s" groups, and the hex serial orders the
    // groups within each letter. kAnalysisSerial is tested first, whatever the device code, and
    // its ffffffff puts it last among the "s" groups.
    const uint32_t s = c.serialNumber;
    if (s == kAnalysisSerial)
        FormatWString(key.deviceGroup, L"s%08x Tarsin3", s);
    else if (c.deviceCode != 0)
    {
        const std::wstring name = INomiDevices::GetNomeStrumento(c.deviceCode, true);
        if (s != 0)
            FormatWString(key.deviceGroup, L"s%08x %s - Serial %u", s, name.c_str(), s);
        else
            FormatWString(key.deviceGroup, L"s%08x %s", 0u, name.c_str());
    }
    else if (s != 0)
        FormatWString(key.deviceGroup, L"m%08x Master - Serial %u", s, s);
    else
        FormatWString(key.deviceGroup, L"m%08x Master", 0u);
    key.typeGroup = TypeGroup(c);
    // The masks limit the numbers to 127 and 255, so three digits are always enough.
    FormatWString(key.item, L"%03u %03u %s", c.fid & 0x7F, c.fid >> 7 & 0xFF, c.name.c_str());
}

ISortChannels* ISortChannels::createMe(int32_t mode, bool customSortAllowed)
{
    // Gives null instead of throwing when there is no memory for the object, so the result has to
    // be tested.
    return new (std::nothrow) CSortChannels(mode, customSortAllowed);
}

CSortChannels::CSortChannels(int32_t mode, bool customSortAllowed) : mode_(mode), customSortAllowed_(customSortAllowed)
{
    SelectStrategy();
}

void CSortChannels::SelectStrategy()
{
    strategy_ = &smart_;
    // A mode that is too high is lowered in the stored value as well: 9 becomes 4 with custom
    // sorting allowed and 3 without. Mode 4 without custom sorting thus ends as channel type.
    if (customSortAllowed_ ? mode_ > 4 : mode_ > 3)
        mode_ = customSortAllowed_ ? 4 : 3;
    switch (mode_)
    {
    case 1: strategy_ = &onCfg_; break;
    case 2: strategy_ = &alphab_; break;
    case 4: strategy_ = customSortAllowed_ ? static_cast<const IPopulateGroup*>(&customly_) : &alphab_; break;
    default: break; // by channel type, also for a mode below 1, which stays stored
    }
}

// Unlike SelectStrategy, this also raises modes below 1, and it leaves the stored mode alone.
int32_t CSortChannels::ValidateSortMode(int32_t mode) const { return std::clamp(mode, 1, customSortAllowed_ ? 4 : 3); }

void CSortChannels::GetSortMenuItems(std::map<int32_t, std::wstring>& items) const
{
    // The map is not cleared first, and emplace keeps an entry that already has the same key.
    for (int32_t mode = 1; mode <= 3; ++mode)
        items.emplace(mode, gettext(ModeTexts(mode)->menu));
    if (!customSortAllowed_)
        return;
    items.emplace(4, gettext(ModeTexts(4)->menu));
    // The separator and the two order commands appear only while the custom order is the active
    // mode.
    if (mode_ != 4)
        return;
    items.emplace(5, L"-");
    items.emplace(6, gettext(L"Choose Channels Order"));
    items.emplace(7, gettext(L"Reset Channels Order"));
}

bool CSortChannels::SetSortMode(int32_t mode)
{
    // The test is against the stored, possibly lowered mode. With custom sorting allowed and 4
    // stored, asking for 9 returns true yet stores 4 again.
    if (mode == mode_)
        return false;
    mode_ = mode;
    SelectStrategy();
    return true;
}

void CSortChannels::PromoteInCustomOrder(const std::vector<std::wstring>& names)
{
    std::vector<std::wstring>& order = customly_.order;
    // Old places are removed before the names go in front, so a promoted name does not remain
    // further down. Order A, B, C, D with names C, A becomes C, A, B, D. Names not yet in the
    // order are added.
    order.erase(std::remove_if(order.begin(), order.end(),
                               [&names](const std::wstring& n) {
                                   return std::find(names.begin(), names.end(), n) != names.end();
                               }),
                order.end());
    order.insert(order.begin(), names.begin(), names.end());
}

std::vector<std::wstring>& CSortChannels::GetCustomOrder(std::vector<std::wstring>& out,
                                                         const std::set<std::wstring>& present) const
{
    const std::vector<std::wstring>& order = customly_.order;
    // An empty set means no filter, not that no channel is present.
    if (present.empty())
    {
        out = order;
        return out;
    }
    out.clear();
    std::copy_if(order.begin(), order.end(), std::back_inserter(out),
                 [&present](const std::wstring& n) { return present.count(n) != 0; });
    // Present names missing from the custom order follow in the set's own order: order C, A, B
    // with present A, C, D gives C, A, D.
    for (const std::wstring& n : present)
        if (std::find(out.begin(), out.end(), n) == out.end())
            out.push_back(n);
    return out;
}

SChannelSortKey& CSortChannels::PopulateGroup(SChannelSortKey& key, const SChannelSortInfo& channel) const
{
    // SelectStrategy runs in the constructor, so a strategy is set before the first call.
    strategy_->PopulateGroup(key, channel);
    return key;
}

// Knows nothing of whether custom sorting is allowed, so 4 passes; ValidateSortMode applies an
// object's own limit.
int32_t ClampSortMode(int32_t mode) { return std::clamp(mode, 1, 4); }

// A later part counts only when the earlier ones are equal. Keys that differ only in ASCII case
// are equivalent, with neither less than the other.
bool LessChannelSortKey(const SChannelSortKey& a, const SChannelSortKey& b)
{
    int c = CompareNoCase(a.deviceGroup, b.deviceGroup);
    if (c == 0)
        c = CompareNoCase(a.typeGroup, b.typeGroup);
    if (c == 0)
        c = CompareNoCase(a.item, b.item);
    return c < 0;
}

// Three characters are two digits and a space: "02 ECU channels" becomes "ECU channels".
std::wstring GetTypeGroupHeading(const std::wstring& typeGroup) { return Tail(typeGroup, 3); }

// "m00000000 Master" becomes "Master".
std::wstring GetDeviceGroupHeading(const std::wstring& deviceGroup) { return Tail(deviceGroup, 10); }

void GetSortModeButtonLook(int32_t mode, std::wstring& icon, std::wstring& alternateIcon, std::wstring& toolTip)
{
    const SSortModeTexts* t = ModeTexts(mode);
    // An unknown mode empties all three texts, so nothing from an earlier call stays on the
    // button.
    if (t == nullptr)
    {
        icon.clear();
        alternateIcon.clear();
        toolTip.clear();
        return;
    }
    const std::wstring& kel = CAppFolders::GetInstance().GetKelFolder();
    // The paths are joined without adding a separator, so the folder text must end with one.
    icon = kel + t->icon;
    alternateIcon = kel + t->alternateIcon;
    toolTip = gettext(t->toolTip);
}

void GetSortModeCaption(int32_t mode, std::wstring& caption, std::wstring& second)
{
    const SSortModeTexts* t = ModeTexts(mode);
    caption = t != nullptr ? gettext(t->caption) : L"";
    // Emptied for every mode, known or not.
    second.clear();
}
