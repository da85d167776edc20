#pragma once
// The 112-byte description of one channel as a TLM session stores it in its channel-description
// ("CHS") tags: little-endian, packed, copied whole. The measures library reads the measure code,
// the sample data type, the names, the value offset and the sample size; the other fields belong
// to the TLM reader and are carried unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kel-lib-util-func/src/text/byte-order.h"

#pragma pack(push, 1)
struct SChannelDescriptor
{
    uint16_t id;            // 0: channel id, names the channel in sample records
    uint8_t reserved2[2];   // 2
    uint16_t device_code;   // 4: code of the recording device
    uint16_t id_in_device;  // 6: number of the channel within its device
    uint32_t device_serial; // 8
    uint32_t fp_code;       // 12: measure code (FID); for a packet channel the packet's code
    uint32_t type;          // 16: channel type code
    int32_t fmt;            // 20: sample data-type code of the value
    char shortName[8];      // 24: NUL-terminated within the field
    char name[32];          // 32: NUL-terminated when shorter than the field
    uint32_t period_us;     // 64: sampling period
    int32_t value_offset;   // 68: offset of the value inside a sample record
    uint32_t sample_size;   // 72: bytes of one sample value; 0: not recorded (or not stated)
    uint8_t reserved76[4];  // 76
    uint32_t flags;         // 80
    uint32_t raw;           // 84: data-type code of the raw acquisition; 255 when none
    uint8_t reserved88[4];  // 88
    uint32_t active;        // 92
    uint8_t reserved96[16]; // 96
};
#pragma pack(pop)

static_assert(sizeof(SChannelDescriptor) == 112);
static_assert(offsetof(SChannelDescriptor, fp_code) == 12 && offsetof(SChannelDescriptor, fmt) == 20 &&
              offsetof(SChannelDescriptor, shortName) == 24 && offsetof(SChannelDescriptor, name) == 32 &&
              offsetof(SChannelDescriptor, period_us) == 64 && offsetof(SChannelDescriptor, value_offset) == 68 &&
              offsetof(SChannelDescriptor, sample_size) == 72 && offsetof(SChannelDescriptor, flags) == 80 &&
              offsetof(SChannelDescriptor, raw) == 84 && offsetof(SChannelDescriptor, active) == 92);

// A descriptor read from stored bytes; the caller checks that 112 bytes are there.
// Copied whole: 112 bytes laid out as stored, most of them carried unread.
inline SChannelDescriptor ReadChannelDescriptor(const void* bytes)
{
    return CopyStoredRecord<SChannelDescriptor>(bytes);
}
