/*
 * Builds byte images of device identity data for tests: records with a right or deliberately wrong
 * checksum, CFF text, and a buffer of tagged items. The builder's methods hand their payload to
 * Item, which appends one tag to bytes_; Raw alone appends bytes without a tag. Each returns the
 * builder, so calls chain, and their order is the order in the buffer. A refused item throws
 * std::runtime_error.
 */
#include "tests/support/device-ident/device-ident-builder.h"

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "kel-lib-util-func/src/DeviceInfo2G/cff-file.h"
#include "kel-lib-util-func/src/DeviceInfo2G/cff-user-info.h"

#include <cstring>
#include <memory>
#include <stdexcept>

namespace testsupport
{
SIdentityRecord MakeIdentity(uint32_t typeCode, uint32_t serialNumber, uint8_t version)
{
    SIdentityRecord record;
    InitIdentityRecord(record);
    record.deviceCode = typeCode;
    record.serialNumber = serialNumber;
    record.firmwareVersion = {1, 2, 3, 'a'};
    record.recordVersion = version;
    // Set last, since the sum is computed from the filled record; changing a covered field later
    // would leave it stale.
    SetIdentityChecksum(record, ComputeIdentityChecksum(record));
    return record;
}

SIdentityRecord MakeDamagedIdentity(uint32_t typeCode, uint32_t serialNumber)
{
    SIdentityRecord record = MakeIdentity(typeCode, serialNumber);
    // One more than the right sum, cut to 16 bits: 0xFFFF becomes 0, so the result still differs.
    SetIdentityChecksum(record, static_cast<uint16_t>(GetIdentityChecksum(record) + 1));
    return record;
}

std::vector<uint8_t> RecordBytes(const std::vector<SIdentityRecord>& records)
{
    std::vector<uint8_t> bytes(records.size() * sizeof(SIdentityRecord));
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!records.empty())
        std::memcpy(bytes.data(), records.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> CffText(const CffItems& items, const char* atom)
{
    CCffFileWriter writer(false);
    if (atom)
        writer.OpenAtom(atom);
    for (const auto& [key, value] : items)
        if (writer.WriteString(key.c_str(), value.c_str()) == 0)
            throw std::runtime_error("CFF item refused: " + key);
    uint64_t length = 0;
    const uint8_t* data = writer.CloseAll(length);
    return std::vector<uint8_t>(data, data + length);
}

std::vector<uint8_t> UserInfoSection(const SDeviceUserInfo& info)
{
    const std::unique_ptr<ICffUserInfoWriter> writer(CreateCffUserInfoWriter());
    SetUserInfoTexts(*writer, info);
    uint64_t length = 0;
    const uint8_t* data = writer->BuildBuffer(length);
    if (data == nullptr)
        throw std::runtime_error("user-info section refused");
    return std::vector<uint8_t>(data, data + length);
}

DeviceIdentBuilder& DeviceIdentBuilder::Item(const char* name, const std::vector<uint8_t>& payload)
{
    if (!AppendBinAtomTag(bytes_, name, payload.data(), payload.size(), 1))
        throw std::runtime_error(std::string("tag refused: ") + name);
    return *this;
}

DeviceIdentBuilder& DeviceIdentBuilder::Item(const char* name, const std::string& payload)
{
    // The text goes in without a terminating NUL.
    return Item(name, std::vector<uint8_t>(payload.begin(), payload.end()));
}

DeviceIdentBuilder& DeviceIdentBuilder::Master(const SIdentityRecord& master,
                                               const std::vector<SIdentityRecord>& attached)
{
    // The master goes first: with two attached records the payload is three records long.
    std::vector<SIdentityRecord> records{master};
    records.insert(records.end(), attached.begin(), attached.end());
    return Item("iMST", RecordBytes(records));
}

DeviceIdentBuilder& DeviceIdentBuilder::Hardware(const std::string& text) { return Item("iHW ", text); }

DeviceIdentBuilder& DeviceIdentBuilder::Slaves(const std::vector<SIdentityRecord>& slaves)
{
    return Item("iSLV", RecordBytes(slaves));
}

DeviceIdentBuilder& DeviceIdentBuilder::Cff(const char* name, const CffItems& items)
{
    return Item(name, CffText(items));
}

DeviceIdentBuilder& DeviceIdentBuilder::Raw(const std::vector<uint8_t>& bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

DeviceIdentBuilder& DeviceIdentBuilder::Damaged(const char* name, const std::vector<uint8_t>& payload)
{
    // The tag is appended whole first, so that its checksum ends the buffer: at a size of 100,
    // index 97 changes. XOR with a nonzero value always alters the byte.
    Item(name, payload);
    // The checksum's low byte sits two bytes before the closing '>'.
    bytes_[bytes_.size() - 3] ^= 0x5A;
    return *this;
}
} // namespace testsupport
