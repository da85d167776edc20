#pragma once
// What every object of one device shares, whoever made it: the display name, the user texts and
// the WiFi configuration. The records live in one process-wide map keyed by device type code and
// serial number; it is filled on demand and never emptied while the process runs, so a device
// seen again finds its texts. The map takes no lock: device objects are used from one thread at a
// time.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The user's texts, always in this order (the keys of the user-info section, the parameters of
// the "User" group and the getters follow it).
struct SDeviceUserInfo
{
    std::wstring device;
    std::wstring pilota;
    std::wstring veicolo;
    std::wstring campionato;
    std::wstring venue_type;
    std::wstring desired_racem;
    std::wstring vehicle_type;
};

struct SDeviceWiFiConfig
{
    int32_t mode = 0; // 0 access point, 1 client
    std::wstring ssid;
    // Kept in the device's own form, since the device needs them back; never logged.
    std::wstring password;
    std::wstring apPassword;

    void Reset() { *this = SDeviceWiFiConfig(); }
};

struct SDeviceSharedInfo
{
    std::wstring displayName;
    SDeviceUserInfo userInfo;
    SDeviceWiFiConfig wifi;
    int32_t wifiPower = -1; // -1 unknown, 1 on, 2 off, 3 automatic
    uint8_t sharedFlag = 1;
};

using DeviceSharedInfoMap = std::map<uint64_t, std::unique_ptr<SDeviceSharedInfo>>;

// Type code × 2^32 + serial number, in unsigned 64-bit arithmetic.
constexpr uint64_t DeviceSharedInfoKey(uint32_t typeCode, uint32_t serialNumber)
{
    return (static_cast<uint64_t>(typeCode) << 32) | serialNumber;
}

// The process-wide map.
DeviceSharedInfoMap& DeviceSharedInfoStore();
// The record of the key, made when the key is new; null when it cannot be allocated.
SDeviceSharedInfo* FindOrCreateDeviceSharedInfo(uint64_t key);
// Deletes every record. Nothing in the library calls it: records must outlive the objects.
void ClearDeviceSharedInfoStore();
