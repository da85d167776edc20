/*
 * Feeds generated item texts to the readers for folder paths, locks and system settings, and
 * checks what arrives in the device object. Small helpers turn key and value pairs into item text
 * and pass its bytes to the reader under test. Path entries are added only where none exists yet,
 * while locks and system settings are worked out anew from each item, so there a missing key
 * resets its member. The last test covers the two lookups between setting keys and their display
 * texts.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"

#include "platform/clock.h"
#include "tests/support/device-ident/device-ident-builder.h"
#include "tests/support/log-capture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>

using testsupport::CffItems;
using testsupport::CffText;

namespace
{
void ReadPaths(CDeviceInfo2G& d, const CffItems& items)
{
    const auto text = CffText(items, "iPTH");
    ReadPathItem(d, text.data(), text.size());
}

std::optional<std::string> Entry(const CDeviceInfo2G& d, const std::string& key, const std::string& qualifier = "")
{
    // The marker shows that a failed lookup leaves the caller's string alone; a found entry
    // replaces it, possibly with an empty text.
    std::string value = "untouched";
    if (!d.GetPathEntry(key, qualifier, value))
    {
        EXPECT_EQ(value, "untouched");
        return std::nullopt;
    }
    return value;
}

void ReadLocks(CDeviceInfo2G& d, const CffItems& items)
{
    const auto text = CffText(items);
    ReadLockItem(d, text.data(), text.size());
}

// Returns the two flags the caller keeps.
std::pair<bool, bool> ReadSettings(CDeviceInfo2G& d, const CffItems& items)
{
    const auto text = CffText(items);
    // These two values are handed back through references and returned to the caller, first the
    // other-network flag and then the bad-configuration one.
    bool otherNetwork = false, bad = false;
    CDeviceInfo2G::ReadSystemSettings(d, text.data(), text.size(), otherNetwork, bad);
    return {otherNetwork, bad};
}

// Some keys begin with another key, such as "media" and "media_emmc", so a reader that matched
// only the start of a key would mix them up.
const char* const kFolderKeys[] = {
    "media",        "media_emmc",    "settings",   "splash",       "overlay", "channels",    "ecustream", "can1stream",
    "can2stream",   "can1stcrip",    "can2stcrip", "mathchannels", "vidrec",  "shiftlights", "leds",      "outputs",
    "pwr_outs",     "messages",      "popups",     "dsplmeas",     "tracks",  "tkk",         "recorded",  "software",
    "eventuals",    "expansions",    "generalpar", "sys",          "logs",    "info",        "lapinfo",   "dwnsm",
    "canoutput1",   "canoutput2",    "font",       "languages",    "gsdash",  "service",     "outcmd",    "tmp4slave",
    "kline1stream", "rs232_1stream", "demo",
};
} // namespace

TEST(DeviceFolderMap, EveryFolderKeyIsRead)
{
    CffItems items;
    // Each value carries its key's name, as in "dir_logs,cfg_logs", so a folder stored under the
    // wrong key shows up in the comparison.
    for (const char* key : kFolderKeys)
        items.emplace_back(key, std::string("dir_") + key + ",cfg_" + key);
    CDeviceInfo2G d;
    ReadPaths(d, items);
    for (const char* key : kFolderKeys)
    {
        EXPECT_EQ(Entry(d, key), std::string("dir_") + key);
        EXPECT_EQ(Entry(d, key, "cfg"), std::string("cfg_") + key);
    }
}

TEST(DeviceFolderMap, ValuesSplitAtTheirFirstComma)
{
    CDeviceInfo2G d;
    ReadPaths(d, {{"media", "SD,rw"}});
    EXPECT_EQ(Entry(d, "media"), "SD");
    EXPECT_EQ(Entry(d, "media", "cfg"), "rw");
    EXPECT_FALSE(Entry(d, "tracks"));
    EXPECT_FALSE(Entry(d, "media_emmc"));

    // Only the first comma separates, so "a,b,c" gives the folder "a" and the cfg text "b,c". A
    // comma with nothing beside it still makes an entry with an empty text, while a value without
    // a comma makes no entry at all.
    const struct
    {
        const char* value;
        std::optional<std::string> folder;
        std::optional<std::string> cfg;
    } cases[] = {
        {",rw", "", "rw"},
        {"a,b,c", "a", "b,c"},
        {"a,", "a", ""},
        {"nocomma", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
    {
        CDeviceInfo2G one;
        ReadPaths(one, {{"logs", c.value}});
        EXPECT_EQ(Entry(one, "logs"), c.folder) << c.value;
        EXPECT_EQ(Entry(one, "logs", "cfg"), c.cfg) << c.value;
        // The result tells whether the value could be split, which is the same condition as having
        // a folder entry.
        EXPECT_EQ(AddPathPair(one, c.value, "x"), c.folder.has_value()) << c.value;
    }

    CDeviceInfo2G empty;
    // A null pointer with length 0 is accepted and adds nothing.
    ReadPathItem(empty, nullptr, 0);
    EXPECT_FALSE(Entry(empty, "media"));
}

TEST(DeviceFolderMap, EachKeyTakesOnlyItsOwnItem)
{
    CDeviceInfo2G d;
    // "media" and "can1stream" are both missing here although similar keys are present; each must
    // be reported as missing rather than take its neighbour's value.
    ReadPaths(d, {{"media_emmc", "EMMC,rw"}, {"can1stcrip", "S,1"}});
    EXPECT_FALSE(Entry(d, "media")) << "a longer key's item is not the shorter key's";
    EXPECT_EQ(Entry(d, "media_emmc"), "EMMC");
    EXPECT_EQ(Entry(d, "can1stcrip"), "S");
    EXPECT_FALSE(Entry(d, "can1stream"));
}

TEST(DeviceFolderMap, EntriesAreNotOverwrittenUntilCleared)
{
    CDeviceInfo2G d;
    ReadPaths(d, {{"media", "SD,rw"}});
    // The second read adds "tracks" but can't replace "media", which keeps "SD" until the map is
    // cleared.
    ReadPaths(d, {{"media", "USB,ro"}, {"tracks", "T,x"}});
    EXPECT_EQ(Entry(d, "media"), "SD");
    EXPECT_EQ(Entry(d, "tracks"), "T");
    d.ClearPathMap();
    EXPECT_FALSE(Entry(d, "tracks"));
    ReadPaths(d, {{"media", "USB,ro"}});
    EXPECT_EQ(Entry(d, "media"), "USB");

    // The qualifier leads the stored key; any qualifier is accepted.
    d.SetPathEntry("media", "other", "v");
    // Direct setting follows the same rule as reading: the second value for this key and qualifier
    // is dropped.
    d.SetPathEntry("media", "other", "w");
    EXPECT_EQ(Entry(d, "media", "other"), "v");
    // Key and qualifier are not interchangeable; swapped, they form another stored key.
    EXPECT_FALSE(Entry(d, "other", "media"));
}

TEST(DeviceLocks, OnlyTheTextOneLocks)
{
    const struct
    {
        CffItems items;
        uint8_t firmware;
        uint8_t memory;
    } cases[] = {
        {{{"lck_fw", "1"}, {"lck_mem", "0"}}, 1, 0},
        {{{"lck_fw", "01"}, {"lck_mem", "1"}}, 0, 1},
        {{{"lck_fw", "1 "}, {"lck_cfg", "1"}, {"lck_trk", "1"}}, 0, 0},
        {{{"lck_fw", "1"}}, 1, 0},
    };
    for (const auto& c : cases)
    {
        CDeviceInfo2G d;
        // The memory lock starts set, so the rows show that both the value "0" and a missing key
        // unlock it.
        d.SetMemoryLocked(1);
        ReadLocks(d, c.items);
        // Only the exact text "1" locks: "01" and "1 " both give 0, although a number parser would
        // read them as 1.
        EXPECT_EQ(d.IsFirmwareLocked(), c.firmware) << c.items.front().second;
        EXPECT_EQ(d.IsMemoryLocked(), c.memory) << c.items.front().second;
    }
    CDeviceInfo2G d;
    d.SetFirmwareLocked(1);
    d.SetMemoryLocked(1);
    ReadLockItem(d, nullptr, 0);
    const uint8_t nothing = 0;
    // A valid pointer with length 0 must act like the null pointer before it. This differs from an
    // item that has text but lacks the keys, which would clear both locks.
    ReadLockItem(d, &nothing, 0);
    EXPECT_EQ(d.IsFirmwareLocked(), 1) << "an empty item leaves the locks";
    EXPECT_EQ(d.IsMemoryLocked(), 1);
}

TEST(DeviceSystemSettings, EachKeyByItsKind)
{
    using Get = std::function<int64_t(const CDeviceInfo2G&)>;
    const Get nfc = [](const CDeviceInfo2G& d) { return d.GetNfcFlag(); };
    const Get can = [](const CDeviceInfo2G& d) { return *d.GetCanSetting(); };
    const Get cfg = [](const CDeviceInfo2G& d) { return d.GetCfgParam(); };
    const Get disp = [](const CDeviceInfo2G& d) { return d.GetDispParam(); };
    const Get odo = [](const CDeviceInfo2G& d) { return d.GetOdoTrigger(); };
    const Get lap = [](const CDeviceInfo2G& d) { return d.GetPredRefLap(); };
    // Each kind of key has its own parsing. Flags are set by the exact text "1" alone. Bus
    // settings are read as decimal numbers: leading spaces and a sign are taken, reading stops at
    // the first other character, so "  -12abc" gives -12, text without digits gives 0, and too
    // large a number stops at INT32_MAX. The configuration parameter also takes hexadecimal after
    // an x: "x1F" is 16 + 15 = 31.
    const struct
    {
        const char* key;
        std::optional<std::string> value; // none: the key is absent
        Get get;
        int64_t before; // set first where the key may leave the member
        // For the display parameter, a missing key and "-1" both give 1, while "7" is out of range
        // and leaves the 2 set before. The trigger keeps its old value for "2" but becomes -1 when
        // its key is missing. The lap flag falls back to 0 in both cases.
        int64_t expected;
    } cases[] = {
        {"sys_nfc", "1", nfc, 0, 1},
        {"sys_nfc", "1 ", nfc, 1, 0},
        {"sys_nfc", "01", nfc, 1, 0},
        {"sys_nfc", "true", nfc, 1, 0},
        {"sys_nfc", std::nullopt, nfc, 1, 0},
        {"sys_CAN", "  -12abc", can, 0, -12},
        {"sys_CAN", "+7", can, 0, 7},
        {"sys_CAN", "letters", can, 0, 0},
        {"sys_CAN", "99999999999", can, 0, INT32_MAX},
        {"sys_CAN", std::nullopt, can, 0, 0},
        {"sys_cfg_par", "42", cfg, 0, 42},
        {"sys_cfg_par", "x1F", cfg, 0, 31},
        {"sys_cfg_par", std::nullopt, cfg, 0, -1},
        {"sys_disp_par", std::nullopt, disp, 3, 1},
        {"sys_disp_par", "-1", disp, 3, 1},
        {"sys_disp_par", "0", disp, 3, 0},
        {"sys_disp_par", "3", disp, 0, 3},
        {"sys_disp_par", "7", disp, 2, 2},
        {"sys_odotrg", "2", odo, 0, 0},
        {"sys_odotrg", "-1", odo, 0, -1},
        {"sys_odotrg", "1", odo, 0, 1},
        {"sys_odotrg", std::nullopt, odo, 1, -1},
        {"sys_predreflap", "1", lap, 0, 1},
        {"sys_predreflap", "2", lap, 1, 0},
        {"sys_predreflap", std::nullopt, lap, 1, 0},
    };
    for (const auto& c : cases)
    {
        CDeviceInfo2G d;
        // The same starting number goes to four members, although a row reads just one; those it
        // doesn't suit may refuse it without effect on the result.
        d.SetNfcFlag(static_cast<uint8_t>(c.before));
        d.SetDispParam(static_cast<int32_t>(c.before));
        d.SetOdoTrigger(static_cast<int32_t>(c.before));
        d.SetPredRefLap(static_cast<int32_t>(c.before));
        CffItems items;
        // An empty optional leaves the key out altogether, which is not the same as giving it an
        // empty value.
        if (c.value)
            items.emplace_back(c.key, *c.value);
        ReadSettings(d, items);
        EXPECT_EQ(c.get(d), c.expected) << c.key << "=" << c.value.value_or("(absent)");
    }
}

TEST(DeviceSystemSettings, EveryFlagKeyReachesItsMember)
{
    using Get = std::function<uint8_t(const CDeviceInfo2G&)>;
    const struct
    {
        const char* key;
        Get get;
    } flags[] = {
        {"sys_mem", [](const CDeviceInfo2G& d) { return d.IsLoggingEnabled(); }},
        {"sys_nfc", [](const CDeviceInfo2G& d) { return d.GetNfcFlag(); }},
        {"sys_atp", [](const CDeviceInfo2G& d) { return d.GetAtpFlag(); }},
        {"sys_smv", [](const CDeviceInfo2G& d) { return d.GetSmvFlag(); }},
        {"sys_lmsu_ok", [](const CDeviceInfo2G& d) { return d.GetLmsuOkFlag(); }},
        {"sys_lmsu_now", [](const CDeviceInfo2G& d) { return d.GetLmsuNowFlag(); }},
        {"sys_dss", [](const CDeviceInfo2G& d) { return d.GetDssFlag(); }},
        {"sys_o3s", [](const CDeviceInfo2G& d) { return d.GetO3sFlag(); }},
        {"sys_stgaz", [](const CDeviceInfo2G& d) { return d.GetStgazFlag(); }},
        {"sys_swscal", [](const CDeviceInfo2G& d) { return d.GetSwscalFlag(); }},
        {"sys_ftpa", [](const CDeviceInfo2G& d) { return d.GetFtpaFlag(); }},
        // These two are reported by type; this type reports both.
        {"sys_tkk", [](const CDeviceInfo2G& d) { return d.GetTkkSupport(); }},
        {"sys_sgs", [](const CDeviceInfo2G& d) { return d.GetSgsFlag(); }},
    };
    for (const auto& flag : flags)
    {
        CDeviceInfo2G d;
        // The type must be set before the getters are used, as the last two in the table answer by
        // type.
        d.SetIdentity(testsupport::MakeIdentity(410, 1));
        ReadSettings(d, {{flag.key, "1"}});
        EXPECT_EQ(flag.get(d), 1) << flag.key;
        // The remaining flags must all read 0, which catches a key wired to the wrong member. It
        // also shows that a missing "sys_tkk" clears a flag that starts at 1.
        for (const auto& other : flags)
        {
            if (&other != &flag)
            {
                EXPECT_EQ(other.get(d), 0) << flag.key << " set " << other.key;
            }
        }
        // The second read uses the same object, so the flag set above has to be cleared by the
        // missing key.
        ReadSettings(d, {});
        EXPECT_EQ(flag.get(d), 0) << flag.key << ": an absent key clears the flag";
    }

    CDeviceInfo2G d;
    ReadSettings(d, {{"sys_RS232", "5"}, {"sys_KLine", "-3"}});
    // The CAN setting stays 0 as its key is missing, so the values for its two neighbours didn't
    // land in it.
    EXPECT_EQ(*d.GetCanSetting(), 0);
    EXPECT_EQ(*d.GetRs232Setting(), 5);
    EXPECT_EQ(*d.GetKLineSetting(), -3);

    EXPECT_EQ(ReadSettings(d, {{"sys_nnw", "1"}}), std::make_pair(true, false));
    EXPECT_EQ(ReadSettings(d, {{"sys_cer", "1"}}), std::make_pair(false, true));
    // These two follow the exact "1" rule as well, so a trailing space or a leading zero leaves
    // them false.
    EXPECT_EQ(ReadSettings(d, {{"sys_nnw", "1 "}, {"sys_cer", "01"}}), std::make_pair(false, false));
}

TEST(DeviceSystemSettings, AnEmptyItemSetsEveryDefaultAndLogsTheSwitch)
{
    // Must come before the read, because the read itself logs the first of the two switches looked
    // for below.
    testsupport::LogCapture capture;
    // A fixed clock makes the time in the log message predictable.
    platform::SetProcessMillisecondsForTest(12345);
    CDeviceInfo2G d;
    d.SetCfgParam(5);
    d.SetOdoTrigger(1);
    d.SetLmsuOkFlag(1);
    // Both start as true to show that even an empty item writes them.
    bool otherNetwork = true, bad = true;
    CDeviceInfo2G::ReadSystemSettings(d, nullptr, 0, otherNetwork, bad);
    EXPECT_FALSE(otherNetwork);
    EXPECT_FALSE(bad);
    EXPECT_EQ(d.GetCfgParam(), -1);
    // The display parameter becomes 1 here, not the -1 of an object that has read no settings.
    EXPECT_EQ(d.GetDispParam(), 1);
    EXPECT_EQ(d.GetOdoTrigger(), -1);
    EXPECT_EQ(d.GetLmsuOkFlag(), 0);
    d.SetLogging(1);
    EXPECT_EQ(d.IsLoggingEnabled(), 1);
    platform::SetProcessMillisecondsForTest(-1);
    const std::string log = capture.Finish();
    // The 0 comes from the read, which sets logging to its default through the logged setter; the
    // 1 comes from the direct call.
    EXPECT_NE(log.find("logging set to 0 at time 12345"), std::string::npos) << log;
    EXPECT_NE(log.find("logging set to 1 at time 12345"), std::string::npos) << log;
    EXPECT_NE(log.find("CDeviceInfo2G::SetLogging"), std::string::npos) << log;
}

TEST(DeviceSystemSettings, SettingTexts)
{
    const struct
    {
        const wchar_t* key;
        const wchar_t* display;
    } rows[] = {
        {L"date_format", L"Date Format"},
        {L"hour_format", L"Hour Format"},
        {L"gmt_offset", L"Time Zone"},
        {L"daylight_active", L"Daylight Saving Time Active"},
        {L"acc_autorec", L"Auto Rec on Device Accelerometer"},
        {L"auto_poweroff_tout", L"Automatic Poweroff Timeout"},
        {L"autorec", L"Auto Rec on Master command"},
        {L"flip_over", L"Flip Over"},
        {L"stop_rec_delay", L"Stop Rec Delay"},
        {L"mic_auto_manual_gain", L"Mic Auto Manual Gain"},
        {L"mic_gain", L"Mic Gain"},
        {L"frame_rate", L"Frame Rate"},
        {L"video_quality", L"Video Quality"},
        {L"exposure", L"Exposure"},
    };
    // The two lookups undo each other for each row. A text with no match is returned as it came,
    // so a key given to GetSettingKey stays a key.
    for (const auto& row : rows)
    {
        EXPECT_EQ(GetSettingDisplayText(row.key), row.display);
        EXPECT_EQ(GetSettingKey(row.display), row.key);
        EXPECT_EQ(GetSettingKey(row.key), row.key) << "a key is no display text";
    }
    EXPECT_EQ(GetSettingDisplayText(L"Exposure"), L"Exposure");
    // Matching is exact: a different case or a trailing space finds no row, and the text comes
    // back unchanged.
    EXPECT_EQ(GetSettingKey(L"exposure "), L"exposure ");
    EXPECT_EQ(GetSettingDisplayText(L"GMT_OFFSET"), L"GMT_OFFSET");
}
