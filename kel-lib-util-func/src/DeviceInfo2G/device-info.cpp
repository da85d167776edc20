#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"

#include "kel-lib-util-func/src/DeviceInfo2G/csv-param-values.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "logging/log.h"
#include "platform/clock.h"
#include "platform/random.h"

#include <algorithm>
#include <cstring>
#include <new>

bool IsRecordEmpty(const SDeviceRecord36& record)
{
    return std::all_of(std::begin(record.values), std::end(record.values), [](uint32_t v) { return v == 0; });
}

IDeviceInfo2GPlus* CreateDeviceInfo2G()
{
    try
    {
        return new CDeviceInfo2G();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

// The platform's generator, not the C library's: the host shares rand's state.
CDeviceInfo2G::CDeviceInfo2G() : instanceNumber_(platform::RandomValue15()) { InitIdentityRecord(identity_); }

CDeviceInfo2G::~CDeviceInfo2G() = default;

void CDeviceInfo2G::SetCleared(uint8_t value)
{
    if (value != 0)
        *this = CDeviceInfo2G();
    cleared_ = value;
}

bool CDeviceInfo2G::IsSameDevice(const IDeviceInfo2G* other) const
{
    const auto* device = dynamic_cast<const CDeviceInfo2G*>(other);
    return device != nullptr && device->TypeCode() == TypeCode() &&
           GetIdentitySerialNumber(device->identity_) == GetIdentitySerialNumber(identity_);
}

uint64_t CDeviceInfo2G::GetSharedInfoKey() const
{
    return DeviceSharedInfoKey(TypeCode(), GetIdentitySerialNumber(identity_));
}

SDeviceSharedInfo* CDeviceInfo2G::GetSharedInfo() const { return FindOrCreateDeviceSharedInfo(GetSharedInfoKey()); }

SDeviceSharedInfo& CDeviceInfo2G::SharedInfo()
{
    SDeviceSharedInfo* shared = GetSharedInfo();
    return shared ? *shared : ownShared_;
}

const SDeviceSharedInfo& CDeviceInfo2G::SharedInfo() const
{
    const SDeviceSharedInfo* shared = GetSharedInfo();
    return shared ? *shared : ownShared_;
}

bool CDeviceInfo2G::GetNetworkIndex(int32_t& index) const
{
    index = IsNetworkConnection() ? networkIndex_ : -1;
    return IsNetworkConnection();
}

bool CDeviceInfo2G::SetNetworkIndex(int32_t index)
{
    if (index == networkIndex_)
        return false;
    networkIndex_ = index;
    return true;
}

bool CDeviceInfo2G::SetExclusiveFlag(bool value)
{
    const uint8_t wanted = value ? 1 : 0;
    if (exclusiveFlag_ == wanted)
        return false;
    exclusiveFlag_ = wanted;
    return true;
}

void CDeviceInfo2G::GetUsbConnection(int32_t& kind, std::wstring& path, std::wstring& name, uint64_t& handle) const
{
    kind = connectionKind_;
    path = connectionPath_;
    name = connectionName_;
    handle = connectionHandle_;
}

void CDeviceInfo2G::GetNetworkConnection(int32_t& kind, std::wstring& path, std::wstring& name,
                                         std::wstring& address) const
{
    kind = connectionKind_;
    path = connectionPath_;
    name = connectionName_;
    address = connectionAddress_;
}

void CDeviceInfo2G::SetUsbConnection(int32_t kind, const std::wstring& path, const std::wstring& name,
                                     const uint64_t& handle)
{
    connectionKind_ = kind;
    connectionPath_ = path;
    connectionName_ = name;
    connectionHandle_ = handle;
    connectionAddress_ = L"USB";
}

void CDeviceInfo2G::SetConnection(int32_t kind, const std::wstring& path, const std::wstring& name,
                                  const std::wstring& address)
{
    connectionKind_ = kind;
    connectionPath_ = path;
    connectionName_ = name;
    connectionAddress_ = address;
}

bool CDeviceInfo2G::SetIdentity(const SIdentityRecord& record)
{
    if (!IsIdentityRecordValid(record) || GetIdentityRecordVersion(record) != kIdentityRecordVersion)
        return false;
    CopyIdentityRecord(identity_, record);
    return true;
}

bool CDeviceInfo2G::SetIdentityCopy(SIdentityRecord record) { return SetIdentity(record); }

bool CDeviceInfo2G::SetIdentityFromBytes(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < kIdentityRecordSize)
        return false;
    SIdentityRecord record;
    std::memcpy(&record, bytes.data(), kIdentityRecordSize);
    return SetIdentity(record);
}

uint32_t CDeviceInfo2G::FindSlaveIndex(const SIdentityRecord& record) const
{
    const uint32_t code = GetIdentityDeviceCode(record);
    for (size_t i = 0; i < slaves_.size(); ++i)
        if (GetIdentityDeviceCode(slaves_[i]) == code)
            return static_cast<uint32_t>(i + 1);
    return 0xFFFFFFFFu;
}

bool CDeviceInfo2G::IsTypeInList(const std::vector<uint32_t>& codes) const
{
    return codes.empty() || std::find(codes.begin(), codes.end(), TypeCode()) != codes.end();
}

void CDeviceInfo2G::SetRecordListA(std::span<const SDeviceRecord36> records)
{
    recordListA_.assign(records.begin(), records.end());
}

void CDeviceInfo2G::SetRecordListB(std::span<const SDeviceRecord36> records)
{
    recordListB_.assign(records.begin(), records.end());
}

void CDeviceInfo2G::SetRecordA(uint32_t index, const SDeviceRecord36& record)
{
    if (index < recordListA_.size())
        recordListA_[index] = record;
}

void CDeviceInfo2G::SetRecordB(uint32_t index, const SDeviceRecord36& record)
{
    if (index < recordListB_.size())
        recordListB_[index] = record;
}

void CDeviceInfo2G::SetDispParam(int32_t value)
{
    if (value >= 0 && value <= 3)
        dispParam_ = value;
}

void CDeviceInfo2G::SetOdoTrigger(int32_t value)
{
    if (value >= -1 && value <= 1)
        odoTrigger_ = value;
}

void CDeviceInfo2G::SetLogging(uint8_t value)
{
    LogMessage(klog::kUtilFunc, klog::kNotice, klog::Site("DeviceInfo2G", "CDeviceInfo2G::SetLogging"),
               L"logging set to %d at time %ld", static_cast<int32_t>(value),
               static_cast<int32_t>(platform::ProcessMilliseconds()));
    loggingEnabled_ = value;
}

bool CDeviceInfo2G::SaveParameters(const std::wstring& path)
{
    return parameters_ != nullptr && parameters_->Save(path);
}

void CDeviceInfo2G::ClearChangedParameters()
{
    if (auto* csv = dynamic_cast<ICsvParamValues*>(parameters_.get()))
        csv->ClearChanged();
}

void CDeviceInfo2G::GetChangedParametersText(std::string& text)
{
    text.clear();
    if (auto* csv = dynamic_cast<ICsvParamValues*>(parameters_.get()))
        csv->GetChangedText(text);
}

void FormatTmText(const std::tm& record, std::string& text)
{
    FormatString(text, "%d-%d-%d %d:%d:%d", record.tm_mday, record.tm_mon + 1, record.tm_year + 1900, record.tm_hour,
                 record.tm_min, record.tm_sec);
}
