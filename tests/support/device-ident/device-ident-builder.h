#pragma once
// Builds the ident buffers a device hands over: binary atom tags made with the project's encoder,
// CFF items with its CFF writer, identity records with valid checksums.
#include "kel-lib-util-func/src/DeviceInfo2G/device-shared-store.h"
#include "kel-lib-util-func/src/identity/identity-record.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{
// A valid record (version 1 unless told) of the type code and serial number.
SIdentityRecord MakeIdentity(uint32_t typeCode, uint32_t serialNumber, uint8_t version = 1);
// The same with its checksum spoiled.
SIdentityRecord MakeDamagedIdentity(uint32_t typeCode, uint32_t serialNumber);

std::vector<uint8_t> RecordBytes(const std::vector<SIdentityRecord>& records);

// key=value| items in a text atom, as a device writes them.
using CffItems = std::vector<std::pair<std::string, std::string>>;
std::vector<uint8_t> CffText(const CffItems& items, const char* atom = nullptr);
// The user-info section as the library writes it.
std::vector<uint8_t> UserInfoSection(const SDeviceUserInfo& info);

class DeviceIdentBuilder
{
public:
    DeviceIdentBuilder& Item(const char* name, const std::vector<uint8_t>& payload);
    DeviceIdentBuilder& Item(const char* name, const std::string& payload);
    // "iMST" with the master first and the attached units after it.
    DeviceIdentBuilder& Master(const SIdentityRecord& master, const std::vector<SIdentityRecord>& attached = {});
    DeviceIdentBuilder& Hardware(const std::string& text);
    DeviceIdentBuilder& Slaves(const std::vector<SIdentityRecord>& slaves);
    DeviceIdentBuilder& Cff(const char* name, const CffItems& items);
    // Bytes that are no tag.
    DeviceIdentBuilder& Raw(const std::vector<uint8_t>& bytes);
    // An item whose trailer checksum does not match its payload.
    DeviceIdentBuilder& Damaged(const char* name, const std::vector<uint8_t>& payload);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    int32_t Length() const { return static_cast<int32_t>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};
} // namespace testsupport
