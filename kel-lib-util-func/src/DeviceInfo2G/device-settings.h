#pragma once
// The system settings a device reports (flags, bus settings, display and odometer parameters)
// and the texts shown for the settings a user may change.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The texts shown for the device settings a user may change, and back; any other text is
// returned as it is.
std::wstring GetSettingDisplayText(const std::wstring& key);
std::wstring GetSettingKey(const std::wstring& displayText);

class CDeviceSettings
{
public:
    // Places in systemFlags_.
    static constexpr size_t kMemoryLocked = 0;
    static constexpr size_t kTkkFlag = 1;
    static constexpr size_t kSmvFlag = 2;
    static constexpr size_t kFtpaFlag = 3;
    static constexpr size_t kLmsuOkFlag = 4;
    static constexpr size_t kLmsuNowFlag = 5;
    static constexpr size_t kSgsFlag = 6;
    static constexpr size_t kDssFlag = 7;

    // Logs the change with the process clock.
    void SetLogging(uint8_t value);
    // Only 0 to 3 are stored.
    void SetDispParam(int32_t value);
    // Only -1, 0 and 1 are stored.
    void SetOdoTrigger(int32_t value);
    // 1 for the value 1, else 0.
    void SetPredRefLap(int32_t value) { predRefLap_ = value == 1 ? 1 : 0; }
    // The bus settings from their decimal texts, read as a stream reads an int.
    void ParseCanSetting(const std::string& text);
    void ParseRs232Setting(const std::string& text);
    void ParseKLineSetting(const std::string& text);
    // Reads a system-settings item, and the two flags the caller keeps (the device asks for
    // another network; the device runs a bad configuration).
    void ReadSystemSettings(const uint8_t* payload, size_t length, bool& otherNetwork, bool& badConfiguration);

protected:
    uint8_t loggingEnabled_ = 0;
    uint8_t nfcFlag_ = 0;
    uint8_t atpFlag_ = 0;
    std::array<uint8_t, 8> systemFlags_ = {0, 1, 0, 0, 0, 0, 0, 0};
    uint8_t o3sFlag_ = 0;
    uint8_t stgazFlag_ = 0;
    uint8_t swscalFlag_ = 0;
    int32_t cfgParam_ = -1;
    int32_t dispParam_ = -1;
    int32_t odoTrigger_ = -1;
    uint8_t predRefLap_ = 0;
    // The three bus settings lie side by side.
    int32_t canSetting_ = 0;
    int32_t rs232Setting_ = 0;
    int32_t kLineSetting_ = 0;
};
