/*
 * Takes in the tagged identification buffer of a device and fills the CDeviceInfo2G object from
 * it. AssegnaDaIdentitissima decodes the buffer into items, then sends each payload by its
 * four-character name to a parser or a reader function. Items may come in any order, so whatever
 * combines several of them waits until the loop is done. A failed import does not roll back the
 * fields already set.
 */
#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "kel-lib-util-func/src/DeviceInfo2G/csv-param-values.h"
#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"
#include "logging/log.h"

#include <cstring>

namespace
{
constexpr const char* kImportFunction = "CDeviceInfo2G::AssegnaDaIdentitissima";

// The hardware text is single-byte; each byte stands for itself as a signed byte would, so bytes
// from 0x80 become the units 0xFF80 to 0xFFFF (wchar_t is wider than 16 bits on some systems).
std::wstring HardwareText(const uint8_t* bytes, uint32_t length)
{
    std::wstring text;
    text.reserve(length);
    for (uint32_t i = 0; i < length; ++i)
    {
        // Zero bytes are dropped wherever they stand, not just at the end, so the text may be
        // shorter than the payload and is empty when all bytes are zero.
        if (bytes[i] == 0)
            continue;
        // The byte 0xE9 is -23 when signed and becomes 0xFFE9. Without the cut to 16 bits a wider
        // wchar_t would hold 0xFFFFFFE9 instead.
        const auto unit = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(bytes[i])));
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

void LogEmptyHardwareText(const uint8_t* bytes, uint32_t length)
{
    const klog::Site site(kImportFunction);
    LogMessage(klog::kUtilFunc, klog::kCritical, site, L"len hw info buffer %u", length);
    for (uint32_t i = 0; i < length; ++i)
        LogMessage(klog::kUtilFunc, klog::kCritical, site, L"0x%02X", static_cast<uint32_t>(bytes[i]));
}
} // namespace

bool ParseSlaveRecords(const uint8_t* bytes, uint32_t length, std::vector<SIdentityRecord>& records)
{
    // A refusal here leaves the caller's records alone; past this test the old ones are cleared,
    // even if no new record proves valid.
    if (bytes == nullptr || length == 0 || length % kIdentityRecordSize != 0)
        return false;
    records.clear();
    for (uint32_t offset = 0; offset < length; offset += kIdentityRecordSize)
    {
        SIdentityRecord record;
        InitIdentityRecord(record);
        std::memcpy(&record, bytes + offset, kIdentityRecordSize);
        if (IsIdentityRecordValid(record))
            records.push_back(record);
    }
    return !records.empty();
}

bool CDeviceInfo2G::AssegnaDaIdentitissima(const uint8_t* buffer, int32_t length, bool* otherNetwork)
{
    bool noOtherNetwork = false;
    // The reference gives the code below one place to write to, whether or not the caller passed a
    // pointer.
    bool& askedOtherNetwork = otherNetwork ? *otherNetwork : noOtherNetwork;
    askedOtherNetwork = false;
    bool masterFound = false;
    bool hardwareSeen = false;

    std::vector<SAtomTagInfo> items;
    if (buffer != nullptr && length > 0)
        DecodeAtomTags(buffer, static_cast<size_t>(length), items);

    for (const SAtomTagInfo& item : items)
    {
        const uint8_t* payload = item.payload;
        const uint32_t size = item.payloadLength;
        if (item.name == "iMST")
        {
            if (payload == nullptr || size < kIdentityRecordSize || size % kIdentityRecordSize != 0)
                continue;
            SIdentityRecord master;
            std::memcpy(&master, payload, kIdentityRecordSize);
            if (!IsIdentityRecordValid(master) || GetIdentityRecordVersion(master) != kIdentityRecordVersion)
                continue;
            CopyIdentityRecord(identity_, master);
            // The first record is the master and the rest are its slaves: a payload of three
            // records leaves two for masterSlaves_.
            ParseSlaveRecords(payload + kIdentityRecordSize, size - static_cast<uint32_t>(kIdentityRecordSize),
                              masterSlaves_);
            masterFound = true;
        }
        else if (item.name == "iHW ")
        {
            if (payload == nullptr)
                continue;
            hardwareInfo_ = HardwareText(payload, size);
            // The item counts as seen even if its text turns out empty; that case is logged but
            // does not fail the import.
            hardwareSeen = true;
            if (hardwareInfo_.empty())
                LogEmptyHardwareText(payload, size);
        }
        else if (item.name == "iSLV")
        {
            if (size % kIdentityRecordSize == 0)
                ParseSlaveRecords(payload, size, slaves_);
        }
        else if (item.name == "iUSR")
            ReadUserInfoBuffer(*this, payload, size);
        else if (item.name == "iWFi")
            LogMessage(klog::kUtilFunc, klog::kError, klog::Site(kImportFunction),
                       L"Obsolete TAG in ident -> update firmware!");
        else if (item.name == "iPTH")
            ReadPathItem(*this, payload, size);
        else if (item.name == "iLCK")
            ReadLockItem(*this, payload, size);
        else if (item.name == "iSST")
        {
            // An unreadable settings item leaves this false, which resets badConfiguration_ to 0.
            bool bad = false;
            ReadSystemSettings(*this, payload, size, askedOtherNetwork, bad);
            badConfiguration_ = bad ? 1 : 0;
        }
        else if (item.name == "iPRL")
            SetParameterListBytes(payload, size);
    }

    // Must follow the loop: a settings item writes the same flag and would otherwise undo what the
    // device type forces.
    ApplyTypeGroupLmsu();
    // The name draws on the user info, the identity and the slaves, which arrive in separate
    // items.
    UpdateDisplayName(*this, SharedInfo());
    return !askedOtherNetwork && masterFound && hardwareSeen;
}
