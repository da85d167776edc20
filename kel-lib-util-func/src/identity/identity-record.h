#pragma once
// The 64-byte identity record by which a logger or an expansion device names itself: device code,
// serial number and the versions of its firmware, recovery firmware and hardware. Devices and
// session files carry it byte for byte, so the layout below is the stored one (little-endian).
// Every operation works in place on one record and never fails; a record from outside is trusted
// only after IsIdentityRecordValid.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "the identity record is little-endian");

// Major, minor, patch and a letter. 0xFF in major, minor or patch: that part is not set; all four
// bytes 0xFF: no version at all.
struct SVersionBytes
{
    uint8_t majorPart;
    uint8_t minorPart;
    uint8_t patchPart;
    uint8_t letter;
};
static_assert(sizeof(SVersionBytes) == 4);
static_assert(std::is_trivial_v<SVersionBytes>);

struct SIdentityRecord
{
    uint8_t tag[3];         // "idn"
    uint8_t recordVersion;  // 1
    uint16_t payloadLength; // 56: bytes 8 to 63
    uint16_t checksum;      // byte sum of the payload, 16 bits
    uint32_t deviceCode;
    uint32_t serialNumber;
    SVersionBytes recoveryVersion;
    SVersionBytes firmwareVersion;
    SVersionBytes hardwareVersion;
    uint8_t reserved28;
    uint8_t flags; // bit 1: the checksum is not to be checked
    uint8_t reserved30[34];
};
static_assert(sizeof(SIdentityRecord) == 64);
static_assert(std::is_trivial_v<SIdentityRecord>);
static_assert(offsetof(SIdentityRecord, payloadLength) == 4);
static_assert(offsetof(SIdentityRecord, checksum) == 6);
static_assert(offsetof(SIdentityRecord, deviceCode) == 8);
static_assert(offsetof(SIdentityRecord, serialNumber) == 12);
static_assert(offsetof(SIdentityRecord, recoveryVersion) == 16);
static_assert(offsetof(SIdentityRecord, firmwareVersion) == 20);
static_assert(offsetof(SIdentityRecord, hardwareVersion) == 24);
static_assert(offsetof(SIdentityRecord, flags) == 29);

constexpr size_t kIdentityRecordSize = 64;
constexpr size_t kIdentityPayloadOffset = 8;
constexpr uint16_t kIdentityPayloadLength = 56;
constexpr uint8_t kIdentityRecordVersion = 1;
constexpr uint8_t kIdentityFlagNoChecksum = 0x02;

// Zeroes the record, then writes the tag, version 1, length 56 and the checksum of the zero
// payload (0).
SIdentityRecord& InitIdentityRecord(SIdentityRecord& record);
void ResetIdentityRecord(SIdentityRecord& record);
SIdentityRecord& CopyIdentityRecord(SIdentityRecord& destination, const SIdentityRecord& source);

// Byte sum of the payload as long as the length field says, never past the record's 56 payload
// bytes; the result is not stored.
uint16_t ComputeIdentityChecksum(const SIdentityRecord& record);
void SetIdentityChecksum(SIdentityRecord& record, uint16_t checksum);
uint16_t GetIdentityChecksum(const SIdentityRecord& record);

// Tag "idn", version 1, length 56, and either the no-check flag or a matching checksum.
bool IsIdentityRecordValid(const SIdentityRecord& record);

uint8_t GetIdentityRecordVersion(const SIdentityRecord& record);
uint32_t GetIdentityDeviceCode(const SIdentityRecord& record);
uint32_t GetIdentitySerialNumber(const SIdentityRecord& record);
SVersionBytes GetIdentityRecoveryVersion(const SIdentityRecord& record);
SVersionBytes GetIdentityFirmwareVersion(const SIdentityRecord& record);
SVersionBytes GetIdentityHardwareVersion(const SIdentityRecord& record);
// Does not update the checksum.
void SetIdentityFirmwareVersion(SIdentityRecord& record, SVersionBytes version);

// Byte-wise comparison, major first; 0xFF counts as the highest value; equal is not newer.
bool IsFirmwareNewerThan(const SIdentityRecord& record, SVersionBytes version);

std::wstring FormatIdentitySerialNumber(const SIdentityRecord& record);
std::wstring FormatIdentityRecoveryVersion(const SIdentityRecord& record);
std::wstring FormatIdentityFirmwareVersion(const SIdentityRecord& record);
std::wstring FormatIdentityHardwareVersion(const SIdentityRecord& record);

// "01.02.03a"; an unset major or minor is "--", an unset patch is left out, a letter only when it
// is an ASCII letter; no version at all gives an empty text.
std::wstring FormatVersionBytes(SVersionBytes version);

// Reads "dd.dd.dd" with an optional letter as the ninth character; a text shorter than 8
// characters or without the two dots leaves the version as it was. The digits are not checked.
void ParseVersionText(const std::wstring& text, SVersionBytes& version);
