/*
 * Reads the system-settings payload of a device key by key into the object's flags and numbers,
 * and translates setting keys to display texts and back. ReadSystemSettings stores ranged values
 * through the public setters, so a value out of range is dropped in the same way whether it comes
 * from a payload or a direct call. The reader lives only for that call, and two of the flags go to
 * the caller instead of the object.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-settings.h"

#include "kel-lib-util-func/src/DeviceInfo2G/cff-file.h"
#include "logging/log.h"
#include "platform/clock.h"

#include <locale>
#include <memory>
#include <sstream>

namespace
{
std::unique_ptr<ICffFileReader> ReaderOn(const uint8_t* payload, size_t length)
{
    // The unique_ptr takes over the raw pointer, so the reader is deleted on each way out of the
    // caller.
    return std::unique_ptr<ICffFileReader>(CreateCffFileReader(reinterpret_cast<const char*>(payload), length));
}

// Devices write flags as "1" or "0"; anything but exactly "1" is off.
uint8_t ReadFlag(ICffFileReader& reader, const char* key)
{
    std::string value;
    reader.GetString(key, value, "0");
    return value == "1" ? 1 : 0;
}

int32_t ReadNumber(ICffFileReader& reader, const char* key)
{
    // The fallback -1 lets a caller tell an absent number from a sent 0.
    int32_t value = -1;
    reader.GetInt32(key, value, -1);
    return value;
}

// As a stream reads an int: leading blanks, a sign, digits; no number gives 0, one out of range
// the nearest limit.
int32_t DecimalTextValue(const std::string& text)
{
    std::istringstream stream(text);
    // A new stream takes the global locale, which may group digits; the classic one reads "1,234"
    // as 1 on each machine.
    stream.imbue(std::locale::classic());
    int value = 0;
    stream >> value;
    return value;
}

std::string ReadText(ICffFileReader& reader, const char* key)
{
    std::string value;
    reader.GetString(key, value, "0");
    return value;
}

struct SettingText
{
    const wchar_t* key;
    const wchar_t* display;
};

// Searched in both directions, so keys and display texts must each be unique; otherwise a text
// would not translate back to its own key.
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

void CDeviceSettings::SetLogging(uint8_t value)
{
    // Logged at each call, also when the value stays the same.
    LogMessage(klog::kUtilFunc, klog::kNotice, klog::Site("DeviceInfo2G", "CDeviceInfo2G::SetLogging"),
               L"logging set to %d at time %ld", static_cast<int32_t>(value),
               static_cast<int32_t>(platform::ProcessMilliseconds()));
    loggingEnabled_ = value;
}

void CDeviceSettings::SetDispParam(int32_t value)
{
    // A value outside the range is ignored and the earlier one stays.
    if (value >= 0 && value <= 3)
        dispParam_ = value;
}

void CDeviceSettings::SetOdoTrigger(int32_t value)
{
    // Here -1 is a value that can be stored, so a setting can return to its starting state.
    if (value >= -1 && value <= 1)
        odoTrigger_ = value;
}

void CDeviceSettings::ParseCanSetting(const std::string& text) { canSetting_ = DecimalTextValue(text); }

void CDeviceSettings::ParseRs232Setting(const std::string& text) { rs232Setting_ = DecimalTextValue(text); }

void CDeviceSettings::ParseKLineSetting(const std::string& text) { kLineSetting_ = DecimalTextValue(text); }

void CDeviceSettings::ReadSystemSettings(const uint8_t* payload, size_t length, bool& otherNetwork,
                                         bool& badConfiguration)
{
    const auto reader = ReaderOn(payload, length);
    // Without a reader the fields and both caller flags keep their values.
    if (!reader)
        return;
    ICffFileReader& r = *reader;
    SetLogging(ReadFlag(r, "sys_mem"));
    otherNetwork = ReadFlag(r, "sys_nnw") != 0;
    badConfiguration = ReadFlag(r, "sys_cer") != 0;
    nfcFlag_ = ReadFlag(r, "sys_nfc");
    atpFlag_ = ReadFlag(r, "sys_atp");
    // This place starts as 1, so a payload that does not say exactly "1" switches it off.
    systemFlags_[kTkkFlag] = ReadFlag(r, "sys_tkk");
    systemFlags_[kSmvFlag] = ReadFlag(r, "sys_smv");
    systemFlags_[kLmsuOkFlag] = ReadFlag(r, "sys_lmsu_ok");
    systemFlags_[kLmsuNowFlag] = ReadFlag(r, "sys_lmsu_now");
    systemFlags_[kSgsFlag] = ReadFlag(r, "sys_sgs");
    ParseCanSetting(ReadText(r, "sys_CAN"));
    ParseRs232Setting(ReadText(r, "sys_RS232"));
    ParseKLineSetting(ReadText(r, "sys_KLine"));
    systemFlags_[kDssFlag] = ReadFlag(r, "sys_dss");
    o3sFlag_ = ReadFlag(r, "sys_o3s");
    stgazFlag_ = ReadFlag(r, "sys_stgaz");
    swscalFlag_ = ReadFlag(r, "sys_swscal");
    cfgParam_ = ReadNumber(r, "sys_cfg_par");
    // Devices that predate the setting do not send it and show the first layout.
    const int32_t display = ReadNumber(r, "sys_disp_par");
    // SetDispParam would refuse -1, so an absent setting is turned into 1 first. A sent 7 is
    // refused and leaves the earlier value.
    SetDispParam(display == -1 ? 1 : display);
    // An absent number arrives as -1, which SetOdoTrigger stores; on the next line SetPredRefLap
    // turns an absent one into 0.
    SetOdoTrigger(ReadNumber(r, "sys_odotrg"));
    SetPredRefLap(ReadNumber(r, "sys_predreflap"));
    systemFlags_[kFtpaFlag] = ReadFlag(r, "sys_ftpa");
}

std::wstring GetSettingDisplayText(const std::wstring& key)
{
    // The comparison is exact, including case: "mic_gain" gives "Mic Gain", while "Mic_gain" comes
    // back unchanged.
    for (const SettingText& row : kSettingTexts)
        if (key == row.key)
            return row.display;
    return key;
}

std::wstring GetSettingKey(const std::wstring& displayText)
{
    for (const SettingText& row : kSettingTexts)
        if (displayText == row.display)
            return row.key;
    return displayText;
}
