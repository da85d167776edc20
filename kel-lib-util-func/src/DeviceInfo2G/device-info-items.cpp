/*
 * Reads the key and value items of a device's identification (folders, locks, system settings)
 * into a CDeviceInfo2G, and translates setting keys to display texts and back. Each item function
 * puts a reader on the payload, gives up quietly if there is none, and then asks for its keys with
 * a default for those that are missing. Folders end up in a string map under a joined key, the
 * other values in flags and numbers of the device. A missing key therefore resets its setting to
 * the default, while an unreadable item changes nothing.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"

#include "kel-lib-util-func/src/DeviceInfo2G/cff-file.h"

#include <locale>
#include <memory>
#include <sstream>

namespace
{
// The caller owns the reader through the returned pointer, which has to be tested before use.
std::unique_ptr<ICffFileReader> ReaderOn(const uint8_t* payload, size_t length)
{
    return std::unique_ptr<ICffFileReader>(CreateCffFileReader(reinterpret_cast<const char*>(payload), length));
}

// Devices write flags as "1" or "0"; anything but exactly "1" is off.
uint8_t ReadFlag(ICffFileReader& reader, const char* key)
{
    std::string value;
    reader.GetString(key, value, "0");
    return value == "1" ? 1 : 0;
}

// The default of -1 lets callers tell a missing key from a sent 0; an item that really sends -1
// looks the same as a missing one.
int32_t ReadNumber(ICffFileReader& reader, const char* key)
{
    int32_t value = -1;
    reader.GetInt32(key, value, -1);
    return value;
}

// As a stream reads an int: leading blanks, a sign, digits; no number gives 0, one out of range
// the nearest limit.
int32_t DecimalTextValue(const std::string& text)
{
    std::istringstream stream(text);
    // The classic locale keeps the global one, with its own digit grouping, from changing how the
    // digits are read. "12abc" gives 12 and "abc" gives 0.
    stream.imbue(std::locale::classic());
    int value = 0;
    stream >> value;
    return value;
}

// With "0" as the default, a missing key reaches DecimalTextValue as a plain zero.
std::string ReadText(ICffFileReader& reader, const char* key)
{
    std::string value;
    reader.GetString(key, value, "0");
    return value;
}

constexpr const char* kFolderKeys[] = {
    "media",        "media_emmc",    "settings",   "splash",       "overlay", "channels",    "ecustream", "can1stream",
    "can2stream",   "can1stcrip",    "can2stcrip", "mathchannels", "vidrec",  "shiftlights", "leds",      "outputs",
    "pwr_outs",     "messages",      "popups",     "dsplmeas",     "tracks",  "tkk",         "recorded",  "software",
    "eventuals",    "expansions",    "generalpar", "sys",          "logs",    "info",        "lapinfo",   "dwnsm",
    "canoutput1",   "canoutput2",    "font",       "languages",    "gsdash",  "service",     "outcmd",    "tmp4slave",
    "kline1stream", "rs232_1stream", "demo",
};

// "media" with the qualifier "cfg" becomes "cfg,media", and the plain folder ",media".
// SetPathEntry and GetPathEntry meet only if both use this form.
std::string PathKey(const std::string& folderKey, const std::string& qualifier) { return qualifier + "," + folderKey; }

struct SettingText
{
    const wchar_t* key;
    const wchar_t* display;
};

// Searched in both directions, so keys and display texts must each be unique; of two equal entries
// the later one would not be found.
constexpr SettingText kSettingTexts[] = {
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
} // namespace

// ---- the folder map ----

void CDeviceInfo2G::SetPathEntry(const std::string& folderKey, const std::string& qualifier, const std::string& value)
{
    // The first value for a key wins: emplace ignores later ones, so reading another path item
    // adds missing folders but replaces none.
    pathMap_.emplace(PathKey(folderKey, qualifier), value);
}

bool CDeviceInfo2G::GetPathEntry(const std::string& folderKey, const std::string& qualifier, std::string& value) const
{
    const auto found = pathMap_.find(PathKey(folderKey, qualifier));
    if (found == pathMap_.end())
        return false;
    value = found->second;
    return true;
}

bool AddPathPair(CDeviceInfo2G& device, const std::string& value, const std::string& folderKey)
{
    const size_t comma = value.find(',');
    if (comma == std::string::npos)
        return false;
    // The first comma divides the value: "a,b" stores "a" under the plain key and "b" under "cfg".
    // Further commas stay in the second half.
    device.SetPathEntry(folderKey, "", value.substr(0, comma));
    device.SetPathEntry(folderKey, "cfg", value.substr(comma + 1));
    return true;
}

void ReadPathItem(CDeviceInfo2G& device, const uint8_t* payload, size_t length)
{
    const auto reader = ReaderOn(payload, length);
    if (!reader)
        return;
    for (const char* key : kFolderKeys)
    {
        // The key itself as default holds no comma, so a missing key adds nothing.
        std::string value;
        reader->GetString(key, value, key);
        AddPathPair(device, value, key);
    }
}

// ---- locks ----

void ReadLockItem(CDeviceInfo2G& device, const uint8_t* payload, size_t length)
{
    // An empty item says nothing about the locks, unlike one that lacks a key.
    if (payload == nullptr || length == 0)
        return;
    const auto reader = ReaderOn(payload, length);
    if (!reader)
        return;
    // Past the reader test a missing key counts as unlocked, so an item without "lck_fw" clears an
    // earlier firmware lock.
    device.SetFirmwareLocked(ReadFlag(*reader, "lck_fw"));
    ReadFlag(*reader, "lck_cfg");
    device.SetMemoryLocked(ReadFlag(*reader, "lck_mem"));
    ReadFlag(*reader, "lck_trk");
}

// ---- system settings ----

void CDeviceInfo2G::ParseCanSetting(CDeviceInfo2G& device, const std::string& text)
{
    // Text without a number stores 0 here, not the -1 that ReadNumber uses for a missing value.
    device.canSetting_ = DecimalTextValue(text);
}

void CDeviceInfo2G::ParseRs232Setting(CDeviceInfo2G& device, const std::string& text)
{
    device.rs232Setting_ = DecimalTextValue(text);
}

void CDeviceInfo2G::ParseKLineSetting(CDeviceInfo2G& device, const std::string& text)
{
    device.kLineSetting_ = DecimalTextValue(text);
}

void CDeviceInfo2G::ReadSystemSettings(CDeviceInfo2G& device, const uint8_t* payload, size_t length, bool& otherNetwork,
                                       bool& badConfiguration)
{
    // On the early return otherNetwork and badConfiguration are not written, so the caller must
    // set them beforehand.
    const auto reader = ReaderOn(payload, length);
    if (!reader)
        return;
    ICffFileReader& r = *reader;
    device.SetLogging(ReadFlag(r, "sys_mem"));
    // These two answers go to the caller, not into the device: AssegnaDaIdentitissima uses the
    // first for its result and stores the second itself.
    otherNetwork = ReadFlag(r, "sys_nnw") != 0;
    badConfiguration = ReadFlag(r, "sys_cer") != 0;
    device.nfcFlag_ = ReadFlag(r, "sys_nfc");
    device.atpFlag_ = ReadFlag(r, "sys_atp");
    device.systemFlags_[kTkkFlag] = ReadFlag(r, "sys_tkk");
    device.systemFlags_[kSmvFlag] = ReadFlag(r, "sys_smv");
    // For types in set B, ApplyTypeGroupLmsu sets this flag to 1 afterwards, whatever the device
    // sent.
    device.systemFlags_[kLmsuOkFlag] = ReadFlag(r, "sys_lmsu_ok");
    device.systemFlags_[kLmsuNowFlag] = ReadFlag(r, "sys_lmsu_now");
    device.systemFlags_[kSgsFlag] = ReadFlag(r, "sys_sgs");
    ParseCanSetting(device, ReadText(r, "sys_CAN"));
    ParseRs232Setting(device, ReadText(r, "sys_RS232"));
    ParseKLineSetting(device, ReadText(r, "sys_KLine"));
    device.systemFlags_[kDssFlag] = ReadFlag(r, "sys_dss");
    device.o3sFlag_ = ReadFlag(r, "sys_o3s");
    device.stgazFlag_ = ReadFlag(r, "sys_stgaz");
    device.swscalFlag_ = ReadFlag(r, "sys_swscal");
    device.cfgParam_ = ReadNumber(r, "sys_cfg_par");
    // Devices that predate the setting do not send it and show the first layout.
    const int32_t display = ReadNumber(r, "sys_disp_par");
    // Only -1 is replaced; a sent 0 is passed on as 0.
    device.SetDispParam(display == -1 ? 1 : display);
    device.SetOdoTrigger(ReadNumber(r, "sys_odotrg"));
    device.SetPredRefLap(ReadNumber(r, "sys_predreflap"));
    device.systemFlags_[kFtpaFlag] = ReadFlag(r, "sys_ftpa");
}

std::wstring GetSettingDisplayText(const std::wstring& key)
{
    // The comparison is exact, including case. An unlisted key comes back unchanged, so the caller
    // still has something to show.
    for (const SettingText& row : kSettingTexts)
        if (key == row.key)
            return row.display;
    return key;
}

std::wstring GetSettingKey(const std::wstring& displayText)
{
    // The inverse of GetSettingDisplayText: "Time Zone" gives "gmt_offset", and a text not in the
    // table is returned as it is.
    for (const SettingText& row : kSettingTexts)
        if (displayText == row.display)
            return row.key;
    return displayText;
}
