#pragma once
// The names of a device and how it is connected: the connection (kind, path, name, address or
// handle, network index), the texts made of it and of the identity, the name of the network a
// device opens itself, its video stream and its display name.
#include "kel-lib-util-func/src/DeviceInfo2G/device-shared-store.h"
#include "kel-lib-util-func/src/identity/identity-record.h"

#include <cstdint>
#include <string>
#include <vector>

// Whether a network name is one a device opens itself.
bool IsDeviceNetworkName(const std::wstring& name);

// The address the fixed-address cameras give themselves on their own link-local network, for
// their video stream; a setting, since it is the camera's.
const std::string& FixedCameraAddress();
void SetFixedCameraAddress(const std::string& address);

// The user's device name when there is one, else the model name (with the remote units of a
// device that carries them) and " ID " with the serial number.
void MakeDisplayName(const SIdentityRecord& identity, const std::vector<SIdentityRecord>& slaves,
                     SDeviceSharedInfo& shared);

class CDeviceNames
{
public:
    static constexpr int32_t kNotConnected = -1;
    static constexpr int32_t kConnectionUsb = 0;
    static constexpr int32_t kConnectionWiFi = 2;
    static constexpr int32_t kConnectionEthernet = 3;
    static constexpr int32_t kConnectionUsbOther = 4;

    bool IsNetworkConnection() const
    {
        return connectionKind_ == kConnectionWiFi || connectionKind_ == kConnectionEthernet;
    }
    bool IsWiFiConnection() const { return connectionKind_ == kConnectionWiFi; }
    // The index only while connected through a network; otherwise false and -1.
    bool GetNetworkIndex(int32_t& index) const;
    // True when the value changed.
    bool SetNetworkIndex(int32_t index);
    void GetUsbConnection(int32_t& kind, std::wstring& path, std::wstring& name, uint64_t& handle) const;
    void GetNetworkConnection(int32_t& kind, std::wstring& path, std::wstring& name, std::wstring& address) const;
    // The address becomes "USB".
    void SetUsbConnection(int32_t kind, const std::wstring& path, const std::wstring& name, const uint64_t& handle);
    void SetConnection(int32_t kind, const std::wstring& path, const std::wstring& name, const std::wstring& address);
    bool IsConnectedToDeviceNetwork() const { return IsDeviceNetworkName(connectionName_); }

    // `badConfiguration`: the device runs a bad configuration, which the texts tell.
    void GetConnectionDescription(std::wstring& text, const SIdentityRecord& identity, bool badConfiguration) const;
    void GetConnectionKey(std::wstring& text, const SIdentityRecord& identity) const;
    static void GetDeviceNetworkName(std::wstring& text, const SIdentityRecord& identity);
    void GetVideoStreamUrl(std::string& url, const SIdentityRecord& identity) const;
    // " (USB)", " (WiFi)" or " (Eth)" after a name; nothing while not connected.
    void AppendConnectionKind(std::wstring& text) const;

private:
    int32_t connectionKind_ = kNotConnected;
    uint64_t connectionHandle_ = 0;
    std::wstring connectionPath_;
    std::wstring connectionName_;
    std::wstring connectionAddress_;
    int32_t networkIndex_ = 0;
};
