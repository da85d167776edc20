#pragma once
// Everything the desktop side knows about one connected logger or camera: its identity, how it is
// connected, its hardware text and slave units, the folder map of its storage, its locks and
// system settings, its parameter set, and (through the shared store) its display name, user texts
// and WiFi configuration. It is filled from the device's ident buffer and by setters. The names
// and connection texts, the folder map and locks, the system settings and the parameter list are
// its parts (device-names.h, device-folder-map.h, device-settings.h, device-parameter-list.h), to
// which it forwards. Callers hold
// it through IDeviceInfo2GPlus; the order of the operations is fixed, the older interface first.
// One thread at a time: nothing here takes a lock.
#include "kel-lib-util-func/src/DeviceInfo2G/device-folder-map.h"
#include "kel-lib-util-func/src/DeviceInfo2G/device-names.h"
#include "kel-lib-util-func/src/DeviceInfo2G/device-parameter-list.h"
#include "kel-lib-util-func/src/DeviceInfo2G/device-settings.h"
#include "kel-lib-util-func/src/DeviceInfo2G/device-shared-store.h"
#include "kel-lib-util-func/src/DeviceInfo2G/param-values.h"
#include "kel-lib-util-func/src/identity/identity-record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct SDeviceMediaStorage
{
    std::string recordedFolder;
    std::string mediaFolder;
    std::wstring displayName;
};

// A caller's opaque record: nine 32-bit values, copied byte for byte.
struct SDeviceRecord36
{
    uint32_t values[9];
};
static_assert(sizeof(SDeviceRecord36) == 36);

bool IsRecordEmpty(const SDeviceRecord36& record);

class IDeviceInfo2G
{
public:
    virtual ~IDeviceInfo2G() = default;
    virtual bool IsInTypeSetA() const = 0;
    virtual bool IsInTypeSetAA() const = 0;
    // True for another CDeviceInfo2G of the same type code and serial number.
    virtual bool IsSameDevice(const IDeviceInfo2G* other) const = 0;
    virtual uint8_t IsCleared() const = 0;
    virtual uint8_t GetExclusiveFlag() const = 0;
    virtual uint8_t GetAuxState() const = 0;
    virtual bool IsInTypeSetB() const = 0;
    virtual uint8_t GetOptionFlag1() const = 0;
    virtual bool IsInTypeSetAB() const = 0;
    virtual bool IsInTypeSetAC() const = 0;
    virtual bool IsInTypeSetC() const = 0;
    virtual bool IsInTypeSetAD() const = 0;
    virtual uint8_t GetOptionFlag2() const = 0;
    virtual void SetOptionFlag2(uint8_t value) = 0;
    virtual const SDeviceUserInfo& GetUserInfo() = 0;
    virtual const SDeviceWiFiConfig& GetWiFiConfig(int32_t& power) = 0;
    // Empties the text; a CSV set fills it with its compact change text.
    virtual void GetChangedParametersText(std::string& text) = 0;
    virtual void ClearChangedParameters() = 0;
    virtual const std::wstring& GetDisplayName() = 0;
    virtual const SIdentityRecord& GetIdentity() const = 0;
    virtual const std::vector<SIdentityRecord>& GetSlaves() const = 0;
    virtual const std::wstring& GetHardwareInfo() const = 0;
    // The index only while connected through a network; otherwise false and -1.
    virtual bool GetNetworkIndex(int32_t& index) const = 0;
    virtual bool IsWiFiConnection() const = 0;
    virtual void GetConnectionDescription(std::wstring& text) const = 0;
    virtual void GetDisplayNameWithStatus(std::wstring& text) = 0;
    virtual void GetDisplayNameWithConnection(std::wstring& text) = 0;
    virtual void GetConnectionKey(std::wstring& text) const = 0;
    virtual void GetUsbConnection(int32_t& kind, std::wstring& path, std::wstring& name, uint64_t& handle) const = 0;
    virtual void GetNetworkConnection(int32_t& kind, std::wstring& path, std::wstring& name,
                                      std::wstring& address) const = 0;
    virtual bool IsConnectedToDeviceNetwork() const = 0;
    // The name of the network the device opens itself; empty for a type without one.
    virtual void GetDeviceNetworkName(std::wstring& text) const = 0;
    virtual bool IsInTypeSetD() const = 0;
    virtual bool IsInTypeSetE() const = 0;
    virtual bool IsInTypeSetF() const = 0;
    virtual bool IsInTypeSetG() const = 0;
    virtual bool IsInTypeSetH() const = 0;
    // Empty for a device that streams no video, or not now.
    virtual void GetVideoStreamUrl(std::string& url) const = 0;
    virtual bool PuoGestireWiFi() const = 0;
    virtual bool IsInTypeSetI() const = 0;
    virtual bool IsInTypeSetJ() const = 0;
    virtual uint8_t GetSgsFlag() const = 0;
    virtual bool IsInTypeSetK() const = 0;
    virtual bool IsInTypeSetL() const = 0;
    virtual uint8_t GetTkkSupport() const = 0;
    virtual bool IsInTypeSetAE() const = 0;
    virtual uint8_t GetSmvFlag() const = 0;
    virtual uint8_t GetLmsuOkFlag() const = 0;
    virtual uint8_t GetLmsuNowFlag() const = 0;
    virtual uint8_t GetFtpaFlag() const = 0;
    // The list may be null.
    virtual bool IsInTypeSetM(std::vector<SIdentityRecord>* list) const = 0;
    virtual bool IsInTypeSetN() const = 0;
    virtual bool IsInTypeSetO(std::vector<SIdentityRecord>* list) const = 0;
    virtual bool IsInTypeSetP() const = 0;
    virtual bool IsInTypeSetQ() const = 0;
    virtual bool IsInTypeSetR() const = 0;
    virtual bool IsInTypeSetS() const = 0;
    virtual bool IsInTypeSetT() const = 0;
    virtual bool IsInTypeSetU() const = 0;
    // The set of IsInTypeSetT, which callers also reach through this place.
    virtual bool IsInTypeSetTAgain() const = 0;
    virtual bool IsInTypeSetV() const = 0;
    virtual bool IsInTypeSetW() const = 0;
    virtual int32_t GetTypeClass() const = 0;
    virtual bool IsInTypeSetAF() const = 0;
    virtual bool IsInTypeSetX() const = 0;
    virtual bool IsInTypeSetAG() const = 0;
    // The code is the device's type code or its family's.
    virtual bool IsDeviceType(int32_t code) const = 0;
    virtual uint8_t IsFirmwareLocked() const = 0;
    virtual uint8_t IsMemoryLocked() const = 0;
    virtual bool IsInTypeSetAH() const = 0;
    virtual uint8_t GetNfcFlag() const = 0;
    virtual bool ReservedQuery() const = 0;
    virtual uint8_t GetO3sFlag() const = 0;
    virtual uint8_t GetStgazFlag() const = 0;
    virtual int32_t GetCfgParam() const = 0;
    virtual uint8_t GetSwscalFlag() const = 0;
    virtual int32_t GetOdoTrigger() const = 0;
    virtual uint8_t IsLoggingEnabled() const = 0;
    // Still the object's; null when there is none.
    virtual IParamValues* GetParameters() const = 0;
    // The first selectable parameter of the group whose text is `text`.
    virtual IParamValue* FindParameter(const std::wstring& group, const std::wstring& text) const = 0;
    // False without a parameter set.
    virtual bool SaveParameters(const std::wstring& path) = 0;
    // Rebuilds the set, of its kind, from a file; true when the new set holds a group. The WiFi
    // settings and user texts are not taken again.
    virtual bool ReloadParameters(const std::wstring& path) = 0;
    virtual uint8_t HasBadConfiguration() const = 0;
    virtual void SetUserValue(uint8_t value) = 0;
    virtual uint8_t GetUserValue() const = 0;
    virtual uint8_t GetSharedFlag() = 0;
    virtual const std::vector<SDeviceRecord36>& GetRecordListA() const = 0;
    virtual const std::vector<SDeviceRecord36>& GetRecordListB() const = 0;
    virtual void SetRecordListA(std::span<const SDeviceRecord36> records) = 0;
    // An index past the list changes nothing.
    virtual void SetRecordA(uint32_t index, const SDeviceRecord36& record) = 0;
    virtual void SetRecordListB(std::span<const SDeviceRecord36> records) = 0;
    virtual void SetRecordB(uint32_t index, const SDeviceRecord36& record) = 0;
    virtual bool IsInTypeSetAI() const = 0;
    virtual bool IsInTypeSetAJ() const = 0;
    virtual uint8_t GetPredRefLap() const = 0;
    virtual bool IsInTypeSetY() const = 0;
    // Appends the device's storage areas; earlier entries stay.
    virtual void GetMediaStorages(std::vector<SDeviceMediaStorage>& storages) const = 0;
    virtual int32_t GetDispParam() const = 0;
};

class IDeviceInfo2GPlus : public IDeviceInfo2G
{
public:
    // The identity setters take a record only when it is valid and of version 1.
    virtual bool SetIdentityFromBytes(const std::vector<uint8_t>& bytes) = 0;
    virtual bool SetIdentity(const SIdentityRecord& record) = 0;
    virtual bool SetIdentityCopy(SIdentityRecord record) = 0;
    virtual const SIdentityRecord& GetIdentityRef() const = 0;
    virtual const std::wstring& GetHardwareInfoRef() const = 0;
    virtual const std::vector<SIdentityRecord>& GetSlavesRef() const = 0;
    virtual const std::vector<SIdentityRecord>& GetMasterSlaves() const = 0;
    virtual void SetBadConfiguration(uint8_t value) = 0;
    // Each of these replaces the parameter set and takes the WiFi settings and user texts from it.
    virtual void SetXmlParameters(std::span<const uint8_t> definitions, std::span<const uint8_t> settings) = 0;
    virtual void SetParameterListBytes(const uint8_t* bytes, uint32_t length) = 0;
    virtual void SetParameterListText(const std::string& text) = 0;
    virtual void SetOptionFlag1(uint8_t value) = 0;
    virtual void RefreshDisplayName() = 0;
    // A non-zero value also puts every other member back to its value at construction.
    virtual void SetCleared(uint8_t value) = 0;
    // The address becomes "USB".
    virtual void SetUsbConnection(int32_t kind, const std::wstring& path, const std::wstring& name,
                                  const uint64_t& handle) = 0;
    virtual void SetConnection(int32_t kind, const std::wstring& path, const std::wstring& name,
                               const std::wstring& address) = 0;
    // An entry already present keeps its value.
    virtual void SetPathEntry(const std::string& folderKey, const std::string& qualifier, const std::string& value) = 0;
    virtual void ClearPathMap() = 0;
    virtual void SetFirmwareLocked(uint8_t value) = 0;
    virtual void ReservedSetterA(uint8_t value) = 0;
    virtual void SetMemoryLocked(uint8_t value) = 0;
    virtual void ReservedSetterB(uint8_t value) = 0;
    virtual void SetNfcFlag(uint8_t value) = 0;
    virtual uint8_t GetAtpFlag() const = 0;
    virtual void SetAtpFlag(uint8_t value) = 0;
    // Logs the change with the process clock.
    virtual void SetLogging(uint8_t value) = 0;
    virtual void SetSgsFlag(uint8_t value) = 0;
    virtual void SetTkkFlag(uint8_t value) = 0;
    virtual void SetSmvFlag(uint8_t value) = 0;
    virtual void SetLmsuOkFlag(uint8_t value) = 0;
    virtual void ApplyTypeGroupLmsu() = 0;
    virtual void SetLmsuNowFlag(uint8_t value) = 0;
    virtual void SetFtpaFlag(uint8_t value) = 0;
    virtual bool IsInTypeSetAK() const = 0;
    virtual uint8_t GetDssFlag() const = 0;
    virtual void SetDssFlag(uint8_t value) = 0;
    virtual void SetO3sFlag(uint8_t value) = 0;
    virtual void SetStgazFlag(uint8_t value) = 0;
    virtual void SetCfgParam(int32_t value) = 0;
    virtual void SetSwscalFlag(uint8_t value) = 0;
    // Only 0 to 3 are stored.
    virtual void SetDispParam(int32_t value) = 0;
    // Only -1, 0 and 1 are stored.
    virtual void SetOdoTrigger(int32_t value) = 0;
    // 1 for the value 1, else 0.
    virtual void SetPredRefLap(int32_t value) = 0;
    // The three bus settings lie side by side.
    virtual const int32_t* GetCanSetting() const = 0;
    virtual const int32_t* GetRs232Setting() const = 0;
    virtual const int32_t* GetKLineSetting() const = 0;
    virtual int32_t GetInstanceNumber() const = 0;
    // 1-based place of the first slave of the record's type code; 0xFFFFFFFF when none.
    virtual uint32_t FindSlaveIndex(const SIdentityRecord& record) const = 0;
    // True when the value changed.
    virtual bool SetNetworkIndex(int32_t index) = 0;
    // True for an empty list.
    virtual bool IsTypeInList(const std::vector<uint32_t>& codes) const = 0;
    virtual void SetUserInfo(const SDeviceUserInfo& info) = 0;
    // True when the flag changed.
    virtual bool SetExclusiveFlag(bool value) = 0;
    virtual void SetAuxState(uint8_t value) = 0;
    // Writes the settings into a CSV parameter set and into the shared record.
    virtual const SDeviceWiFiConfig& SetWiFiConfig(const SDeviceWiFiConfig& config, int32_t power) = 0;
    virtual void SetSharedFlag(uint8_t value) = 0;
    // False (value untouched) when there is no such entry.
    virtual bool GetPathEntry(const std::string& folderKey, const std::string& qualifier, std::string& value) const = 0;
    // Applies every item of the buffer; true when the buffer held an accepted master identity and
    // a hardware text and did not ask for another network (`otherNetwork`).
    virtual bool AssegnaDaIdentitissima(const uint8_t* buffer, int32_t length, bool* otherNetwork) = 0;
    // Writes the user texts as a user-info section; nothing when the file cannot be created.
    virtual void WriteUserInfoFile(const std::wstring& path) = 0;
};

// Null when it cannot be allocated.
IDeviceInfo2GPlus* CreateDeviceInfo2G();

class CDeviceInfo2G : public IDeviceInfo2GPlus,
                      protected CDeviceNames,
                      protected CDeviceFolderMap,
                      protected CDeviceSettings,
                      protected CDeviceParameterList
{
public:
    CDeviceInfo2G();
    ~CDeviceInfo2G() override;
    CDeviceInfo2G(const CDeviceInfo2G&) = delete;
    CDeviceInfo2G& operator=(const CDeviceInfo2G&) = delete;

    bool IsInTypeSetA() const override;
    bool IsInTypeSetAA() const override;
    bool IsSameDevice(const IDeviceInfo2G* other) const override;
    uint8_t IsCleared() const override { return cleared_; }
    uint8_t GetExclusiveFlag() const override { return exclusiveFlag_; }
    uint8_t GetAuxState() const override { return auxState_; }
    bool IsInTypeSetB() const override;
    uint8_t GetOptionFlag1() const override { return optionFlag1_; }
    bool IsInTypeSetAB() const override;
    bool IsInTypeSetAC() const override;
    bool IsInTypeSetC() const override;
    bool IsInTypeSetAD() const override;
    uint8_t GetOptionFlag2() const override { return optionFlag2_; }
    void SetOptionFlag2(uint8_t value) override { optionFlag2_ = value; }
    const SDeviceUserInfo& GetUserInfo() override { return SharedInfo().userInfo; }
    const SDeviceWiFiConfig& GetWiFiConfig(int32_t& power) override;
    void GetChangedParametersText(std::string& text) override { CDeviceParameterList::GetChangedParametersText(text); }
    void ClearChangedParameters() override { CDeviceParameterList::ClearChangedParameters(); }
    const std::wstring& GetDisplayName() override { return SharedInfo().displayName; }
    const SIdentityRecord& GetIdentity() const override { return identity_; }
    const std::vector<SIdentityRecord>& GetSlaves() const override { return slaves_; }
    const std::wstring& GetHardwareInfo() const override { return hardwareInfo_; }
    bool GetNetworkIndex(int32_t& index) const override { return CDeviceNames::GetNetworkIndex(index); }
    bool IsWiFiConnection() const override { return CDeviceNames::IsWiFiConnection(); }
    void GetConnectionDescription(std::wstring& text) const override;
    void GetDisplayNameWithStatus(std::wstring& text) override;
    void GetDisplayNameWithConnection(std::wstring& text) override;
    void GetConnectionKey(std::wstring& text) const override;
    void GetUsbConnection(int32_t& kind, std::wstring& path, std::wstring& name, uint64_t& handle) const override
    {
        CDeviceNames::GetUsbConnection(kind, path, name, handle);
    }
    void GetNetworkConnection(int32_t& kind, std::wstring& path, std::wstring& name,
                              std::wstring& address) const override
    {
        CDeviceNames::GetNetworkConnection(kind, path, name, address);
    }
    bool IsConnectedToDeviceNetwork() const override { return CDeviceNames::IsConnectedToDeviceNetwork(); }
    void GetDeviceNetworkName(std::wstring& text) const override;
    bool IsInTypeSetD() const override;
    bool IsInTypeSetE() const override;
    bool IsInTypeSetF() const override;
    bool IsInTypeSetG() const override;
    bool IsInTypeSetH() const override;
    void GetVideoStreamUrl(std::string& url) const override;
    bool PuoGestireWiFi() const override;
    bool IsInTypeSetI() const override;
    bool IsInTypeSetJ() const override;
    uint8_t GetSgsFlag() const override;
    bool IsInTypeSetK() const override;
    bool IsInTypeSetL() const override;
    uint8_t GetTkkSupport() const override;
    bool IsInTypeSetAE() const override;
    uint8_t GetSmvFlag() const override { return systemFlags_[kSmvFlag]; }
    uint8_t GetLmsuOkFlag() const override { return systemFlags_[kLmsuOkFlag]; }
    uint8_t GetLmsuNowFlag() const override { return systemFlags_[kLmsuNowFlag]; }
    uint8_t GetFtpaFlag() const override { return systemFlags_[kFtpaFlag]; }
    bool IsInTypeSetM(std::vector<SIdentityRecord>* list) const override;
    bool IsInTypeSetN() const override;
    bool IsInTypeSetO(std::vector<SIdentityRecord>* list) const override;
    bool IsInTypeSetP() const override;
    bool IsInTypeSetQ() const override;
    bool IsInTypeSetR() const override;
    bool IsInTypeSetS() const override;
    bool IsInTypeSetT() const override;
    bool IsInTypeSetU() const override;
    bool IsInTypeSetTAgain() const override;
    bool IsInTypeSetV() const override;
    bool IsInTypeSetW() const override;
    int32_t GetTypeClass() const override;
    bool IsInTypeSetAF() const override;
    bool IsInTypeSetX() const override;
    bool IsInTypeSetAG() const override;
    bool IsDeviceType(int32_t code) const override;
    uint8_t IsFirmwareLocked() const override { return CDeviceFolderMap::IsFirmwareLocked(); }
    uint8_t IsMemoryLocked() const override { return systemFlags_[kMemoryLocked]; }
    bool IsInTypeSetAH() const override;
    uint8_t GetNfcFlag() const override { return nfcFlag_; }
    bool ReservedQuery() const override { return false; }
    uint8_t GetO3sFlag() const override { return o3sFlag_; }
    uint8_t GetStgazFlag() const override { return stgazFlag_; }
    int32_t GetCfgParam() const override { return cfgParam_; }
    uint8_t GetSwscalFlag() const override { return swscalFlag_; }
    int32_t GetOdoTrigger() const override { return odoTrigger_; }
    uint8_t IsLoggingEnabled() const override { return loggingEnabled_; }
    IParamValues* GetParameters() const override { return CDeviceParameterList::GetParameters(); }
    IParamValue* FindParameter(const std::wstring& group, const std::wstring& text) const override
    {
        return CDeviceParameterList::FindParameter(group, text);
    }
    bool SaveParameters(const std::wstring& path) override { return CDeviceParameterList::SaveParameters(path); }
    bool ReloadParameters(const std::wstring& path) override { return CDeviceParameterList::ReloadParameters(path); }
    uint8_t HasBadConfiguration() const override { return badConfiguration_; }
    void SetUserValue(uint8_t value) override { userValue_ = value; }
    uint8_t GetUserValue() const override { return userValue_; }
    uint8_t GetSharedFlag() override { return SharedInfo().sharedFlag; }
    const std::vector<SDeviceRecord36>& GetRecordListA() const override { return recordListA_; }
    const std::vector<SDeviceRecord36>& GetRecordListB() const override { return recordListB_; }
    void SetRecordListA(std::span<const SDeviceRecord36> records) override;
    void SetRecordA(uint32_t index, const SDeviceRecord36& record) override;
    void SetRecordListB(std::span<const SDeviceRecord36> records) override;
    void SetRecordB(uint32_t index, const SDeviceRecord36& record) override;
    bool IsInTypeSetAI() const override;
    bool IsInTypeSetAJ() const override;
    uint8_t GetPredRefLap() const override { return predRefLap_; }
    bool IsInTypeSetY() const override;
    void GetMediaStorages(std::vector<SDeviceMediaStorage>& storages) const override;
    int32_t GetDispParam() const override { return dispParam_; }

    bool SetIdentityFromBytes(const std::vector<uint8_t>& bytes) override;
    bool SetIdentity(const SIdentityRecord& record) override;
    bool SetIdentityCopy(SIdentityRecord record) override;
    const SIdentityRecord& GetIdentityRef() const override { return identity_; }
    const std::wstring& GetHardwareInfoRef() const override { return hardwareInfo_; }
    const std::vector<SIdentityRecord>& GetSlavesRef() const override { return slaves_; }
    const std::vector<SIdentityRecord>& GetMasterSlaves() const override { return masterSlaves_; }
    void SetBadConfiguration(uint8_t value) override { badConfiguration_ = value; }
    void SetXmlParameters(std::span<const uint8_t> definitions, std::span<const uint8_t> settings) override;
    void SetParameterListBytes(const uint8_t* bytes, uint32_t length) override;
    void SetParameterListText(const std::string& text) override;
    void SetOptionFlag1(uint8_t value) override { optionFlag1_ = value; }
    void RefreshDisplayName() override;
    void SetCleared(uint8_t value) override;
    void SetUsbConnection(int32_t kind, const std::wstring& path, const std::wstring& name,
                          const uint64_t& handle) override
    {
        CDeviceNames::SetUsbConnection(kind, path, name, handle);
    }
    void SetConnection(int32_t kind, const std::wstring& path, const std::wstring& name,
                       const std::wstring& address) override
    {
        CDeviceNames::SetConnection(kind, path, name, address);
    }
    void SetPathEntry(const std::string& folderKey, const std::string& qualifier, const std::string& value) override
    {
        CDeviceFolderMap::SetPathEntry(folderKey, qualifier, value);
    }
    void ClearPathMap() override { CDeviceFolderMap::ClearPathMap(); }
    void SetFirmwareLocked(uint8_t value) override { CDeviceFolderMap::SetFirmwareLocked(value); }
    void ReservedSetterA(uint8_t) override {}
    void SetMemoryLocked(uint8_t value) override { systemFlags_[kMemoryLocked] = value; }
    void ReservedSetterB(uint8_t) override {}
    void SetNfcFlag(uint8_t value) override { nfcFlag_ = value; }
    uint8_t GetAtpFlag() const override { return atpFlag_; }
    void SetAtpFlag(uint8_t value) override { atpFlag_ = value; }
    void SetLogging(uint8_t value) override { CDeviceSettings::SetLogging(value); }
    void SetSgsFlag(uint8_t value) override { systemFlags_[kSgsFlag] = value; }
    void SetTkkFlag(uint8_t value) override { systemFlags_[kTkkFlag] = value; }
    void SetSmvFlag(uint8_t value) override { systemFlags_[kSmvFlag] = value; }
    void SetLmsuOkFlag(uint8_t value) override { systemFlags_[kLmsuOkFlag] = value; }
    void ApplyTypeGroupLmsu() override;
    void SetLmsuNowFlag(uint8_t value) override { systemFlags_[kLmsuNowFlag] = value; }
    void SetFtpaFlag(uint8_t value) override { systemFlags_[kFtpaFlag] = value; }
    bool IsInTypeSetAK() const override;
    uint8_t GetDssFlag() const override { return systemFlags_[kDssFlag]; }
    void SetDssFlag(uint8_t value) override { systemFlags_[kDssFlag] = value; }
    void SetO3sFlag(uint8_t value) override { o3sFlag_ = value; }
    void SetStgazFlag(uint8_t value) override { stgazFlag_ = value; }
    void SetCfgParam(int32_t value) override { cfgParam_ = value; }
    void SetSwscalFlag(uint8_t value) override { swscalFlag_ = value; }
    void SetDispParam(int32_t value) override { CDeviceSettings::SetDispParam(value); }
    void SetOdoTrigger(int32_t value) override { CDeviceSettings::SetOdoTrigger(value); }
    void SetPredRefLap(int32_t value) override { CDeviceSettings::SetPredRefLap(value); }
    const int32_t* GetCanSetting() const override { return &canSetting_; }
    const int32_t* GetRs232Setting() const override { return &rs232Setting_; }
    const int32_t* GetKLineSetting() const override { return &kLineSetting_; }
    int32_t GetInstanceNumber() const override { return instanceNumber_; }
    uint32_t FindSlaveIndex(const SIdentityRecord& record) const override;
    bool SetNetworkIndex(int32_t index) override { return CDeviceNames::SetNetworkIndex(index); }
    bool IsTypeInList(const std::vector<uint32_t>& codes) const override;
    void SetUserInfo(const SDeviceUserInfo& info) override;
    bool SetExclusiveFlag(bool value) override;
    void SetAuxState(uint8_t value) override { auxState_ = value; }
    const SDeviceWiFiConfig& SetWiFiConfig(const SDeviceWiFiConfig& config, int32_t power) override;
    void SetSharedFlag(uint8_t value) override { SharedInfo().sharedFlag = value; }
    bool GetPathEntry(const std::string& folderKey, const std::string& qualifier, std::string& value) const override
    {
        return CDeviceFolderMap::GetPathEntry(folderKey, qualifier, value);
    }
    bool AssegnaDaIdentitissima(const uint8_t* buffer, int32_t length, bool* otherNetwork) override;
    void WriteUserInfoFile(const std::wstring& path) override;

    // The device's record in the shared store, made on first use; null when it cannot be made.
    SDeviceSharedInfo* GetSharedInfo() const;
    uint64_t GetSharedInfoKey() const;
    // The store's record, or the object's own when the store has none to give.
    SDeviceSharedInfo& SharedInfo();
    const SDeviceSharedInfo& SharedInfo() const;
    using CDeviceParameterList::DeleteParameters;
    // Reads a system-settings item: the members, and the two flags the caller keeps (the device
    // asks for another network; the device runs a bad configuration).
    static void ReadSystemSettings(CDeviceInfo2G& device, const uint8_t* payload, size_t length, bool& otherNetwork,
                                   bool& badConfiguration);
    // The bus settings from their decimal texts, read as a stream reads an int.
    static void ParseCanSetting(CDeviceInfo2G& device, const std::string& text);
    static void ParseRs232Setting(CDeviceInfo2G& device, const std::string& text);
    static void ParseKLineSetting(CDeviceInfo2G& device, const std::string& text);

    using CDeviceNames::kConnectionEthernet;
    using CDeviceNames::kConnectionUsb;
    using CDeviceNames::kConnectionUsbOther;
    using CDeviceNames::kConnectionWiFi;
    using CDeviceNames::kNotConnected;

    using CDeviceSettings::kDssFlag;
    using CDeviceSettings::kFtpaFlag;
    using CDeviceSettings::kLmsuNowFlag;
    using CDeviceSettings::kLmsuOkFlag;
    using CDeviceSettings::kMemoryLocked;
    using CDeviceSettings::kSgsFlag;
    using CDeviceSettings::kSmvFlag;
    using CDeviceSettings::kTkkFlag;

private:
    // Only SetCleared moves a fresh object over this one, so the two cannot drift apart.
    CDeviceInfo2G& operator=(CDeviceInfo2G&&) = default;

    friend bool AddPathPair(CDeviceInfo2G& device, const std::string& value, const std::string& folderKey);
    friend void ReadPathItem(CDeviceInfo2G& device, const uint8_t* payload, size_t length);
    friend void ApplyCsvParameterList(CDeviceInfo2G& device);
    friend void ApplyXmlParameterSettings(CDeviceInfo2G& device);

    uint32_t TypeCode() const { return GetIdentityDeviceCode(identity_); }
    void ReplaceCsvParameters(std::string text);

    SIdentityRecord identity_;
    uint8_t cleared_ = 0;
    uint8_t exclusiveFlag_ = 0;
    uint8_t auxState_ = 0;
    std::vector<SIdentityRecord> masterSlaves_;
    std::vector<SIdentityRecord> slaves_;
    std::wstring hardwareInfo_;
    uint8_t badConfiguration_ = 0;
    uint8_t optionFlag1_ = 0;
    uint8_t optionFlag2_ = 0;
    SDeviceSharedInfo ownShared_;
    uint8_t userValue_ = 0;
    int32_t instanceNumber_;
    std::vector<SDeviceRecord36> recordListA_;
    std::vector<SDeviceRecord36> recordListB_;
};

// ---- the ident buffer ----

// Replaces `records` with the valid 64-byte records of the bytes, in order, and answers whether
// there was one; false (records untouched) for no bytes or a length that is not a multiple of 64.
bool ParseSlaveRecords(const uint8_t* bytes, uint32_t length, std::vector<SIdentityRecord>& records);

// ---- names and connection texts ----

// The user's device name when there is one, else the model name (with the remote units of a
// device that carries them) and " ID " with the serial number.
void UpdateDisplayName(const CDeviceInfo2G& device, SDeviceSharedInfo& shared);

// ---- the folder map ----

void ReadPathItem(CDeviceInfo2G& device, const uint8_t* payload, size_t length);
// Splits "folder,configuration" at its first comma into the folder key's two entries; false for a
// value without a comma.
bool AddPathPair(CDeviceInfo2G& device, const std::string& value, const std::string& folderKey);

// ---- locks ----

void ReadLockItem(CDeviceInfo2G& device, const uint8_t* payload, size_t length);

// ---- the parameter list ----

// Take the WiFi settings and the user texts out of the object's parameter set into its shared
// record, and keep the user-facing groups out of the selectable parameters.
void ApplyCsvParameterList(CDeviceInfo2G& device);
void ApplyXmlParameterSettings(CDeviceInfo2G& device);

// ---- user info ----

// Reads the user texts of a user-info section into the device; nothing for an empty buffer.
void ReadUserInfoBuffer(CDeviceInfo2G& device, const uint8_t* buffer, size_t length);

// ---- updates ----

// "d-m-yyyy h:m:s", no leading zeros.
void FormatTmText(const std::tm& record, std::string& text);
