/*
 * Fills, checks, compares and prints a fixed 64-byte identity record held by the caller.
 * Initialising yields a record that passes validation at once. A later change to a payload field
 * leaves the stored checksum as it was, so the caller has to compute it again and store it as a
 * second step before validation succeeds, unless the no-checksum flag is set. The text functions
 * share one formatter for four-byte versions, and a parser reads the same layout back.
 */
#include "kel-lib-util-func/src/identity/identity-record.h"

#include "kel-lib-funzioni/src/checksums.h"

#include <cstring>

namespace
{
// Skips the first 8 bytes, so the tag, version, length and the checksum itself stay outside the
// sum; the flags lie inside it.
const uint8_t* PayloadBytes(const SIdentityRecord& record)
{
    return reinterpret_cast<const uint8_t*>(&record) + kIdentityPayloadOffset;
}

// Pads to at least two digits: 7 gives "07", 12 gives "12" and 123 keeps its three digits.
void AppendPart(std::wstring& text, uint8_t value, bool dashesWhenUnset)
{
    if (value == 0xFF)
    {
        if (dashesWhenUnset)
            text += L"--";
        return;
    }
    if (value < 10)
        text += L'0';
    text += std::to_wstring(value);
}

bool IsAsciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Subtracts the character '0' from both digits: '4' and '2' give 10 * 4 + 2 = 42.
uint8_t TwoDigits(wchar_t high, wchar_t low)
{
    const uint8_t h = static_cast<uint8_t>(high);
    const uint8_t l = static_cast<uint8_t>(low);
    return static_cast<uint8_t>(10 * (h - '0') + (l - '0'));
}
} // namespace

SIdentityRecord& InitIdentityRecord(SIdentityRecord& record)
{
    std::memset(&record, 0, sizeof(record));
    record.tag[0] = 'i';
    record.tag[1] = 'd';
    record.tag[2] = 'n';
    record.recordVersion = kIdentityRecordVersion;
    record.payloadLength = kIdentityPayloadLength;
    // Has to follow the length assignment, because the checksum function reads the length to know
    // how many bytes to add.
    record.checksum = ComputeIdentityChecksum(record);
    return record;
}

void ResetIdentityRecord(SIdentityRecord& record) { InitIdentityRecord(record); }

SIdentityRecord& CopyIdentityRecord(SIdentityRecord& destination, const SIdentityRecord& source)
{
    // memmove also permits the source and the destination to be the same record.
    std::memmove(&destination, &source, sizeof(SIdentityRecord));
    return destination;
}

uint16_t ComputeIdentityChecksum(const SIdentityRecord& record)
{
    // A length field larger than the record would make the sum run past it.
    size_t count = record.payloadLength;
    if (count > kIdentityPayloadLength)
        count = kIdentityPayloadLength;
    // The sum cannot wrap in 16 bits: 56 bytes of at most 255 add up to at most 14280.
    return ChecksumSum8(PayloadBytes(record), count);
}

void SetIdentityChecksum(SIdentityRecord& record, uint16_t checksum) { record.checksum = checksum; }

uint16_t GetIdentityChecksum(const SIdentityRecord& record) { return record.checksum; }

bool IsIdentityRecordValid(const SIdentityRecord& record)
{
    if (record.tag[0] != 'i' || record.tag[1] != 'd' || record.tag[2] != 'n')
        return false;
    if (record.recordVersion != kIdentityRecordVersion || record.payloadLength != kIdentityPayloadLength)
        return false;
    // Tested after the tag, version and length, so the flag waives the checksum comparison but not
    // the header checks.
    if (record.flags & kIdentityFlagNoChecksum)
        return true;
    return ChecksumSum8(PayloadBytes(record), kIdentityPayloadLength) == record.checksum;
}

uint8_t GetIdentityRecordVersion(const SIdentityRecord& record) { return record.recordVersion; }

uint32_t GetIdentityDeviceCode(const SIdentityRecord& record) { return record.deviceCode; }

uint32_t GetIdentitySerialNumber(const SIdentityRecord& record) { return record.serialNumber; }

SVersionBytes GetIdentityRecoveryVersion(const SIdentityRecord& record) { return record.recoveryVersion; }

SVersionBytes GetIdentityFirmwareVersion(const SIdentityRecord& record) { return record.firmwareVersion; }

SVersionBytes GetIdentityHardwareVersion(const SIdentityRecord& record) { return record.hardwareVersion; }

void SetIdentityFirmwareVersion(SIdentityRecord& record, SVersionBytes version) { record.firmwareVersion = version; }

bool IsFirmwareNewerThan(const SIdentityRecord& record, SVersionBytes version)
{
    // The first differing byte decides: 2.0.0 is newer than 1.9.9. Letters compare by character
    // code, so 'b' (98) beats 'a' (97), and 0 ranks below both.
    const uint8_t mine[4] = {record.firmwareVersion.majorPart, record.firmwareVersion.minorPart,
                             record.firmwareVersion.patchPart, record.firmwareVersion.letter};
    const uint8_t theirs[4] = {version.majorPart, version.minorPart, version.patchPart, version.letter};
    for (int i = 0; i < 4; ++i)
    {
        if (mine[i] != theirs[i])
            return mine[i] > theirs[i];
    }
    return false;
}

std::wstring FormatIdentitySerialNumber(const SIdentityRecord& record) { return std::to_wstring(record.serialNumber); }

std::wstring FormatIdentityRecoveryVersion(const SIdentityRecord& record)
{
    return FormatVersionBytes(record.recoveryVersion);
}

std::wstring FormatIdentityFirmwareVersion(const SIdentityRecord& record)
{
    return FormatVersionBytes(record.firmwareVersion);
}

std::wstring FormatIdentityHardwareVersion(const SIdentityRecord& record)
{
    return FormatVersionBytes(record.hardwareVersion);
}

std::wstring FormatVersionBytes(SVersionBytes version)
{
    // Has to come before the parts are written, otherwise a wholly unset version would print
    // dashes and dots instead of nothing.
    if (version.majorPart == 0xFF && version.minorPart == 0xFF && version.patchPart == 0xFF && version.letter == 0xFF)
        return std::wstring();
    std::wstring text;
    // Example: bytes 1, 0xFF, 3 and 'a' give "01.--.03a".
    AppendPart(text, version.majorPart, true);
    text += L'.';
    AppendPart(text, version.minorPart, true);
    text += L'.';
    AppendPart(text, version.patchPart, false);
    if (IsAsciiLetter(version.letter))
        text += static_cast<wchar_t>(version.letter);
    return text;
}

void ParseVersionText(const std::wstring& text, SVersionBytes& version)
{
    if (text.size() < 8 || text[2] != L'.' || text[5] != L'.')
        return;
    // The size and dot checks above make these fixed positions valid: "02.10.05b" gives 2, 10, 5
    // and the letter 'b'.
    version.majorPart = TwoDigits(text[0], text[1]);
    version.minorPart = TwoDigits(text[3], text[4]);
    version.patchPart = TwoDigits(text[6], text[7]);
    if (text.size() == 9)
        version.letter = static_cast<uint8_t>(text[8]);
}
