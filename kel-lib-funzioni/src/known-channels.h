#pragma once
// The channels that loggers record on their own, with fixed measure code, names, unit and raw
// scaling (six constant tables), the identifiers that only map to a measure code, and the hash of
// a session's channel descriptor.
#include <cstddef>
#include <cstdint>
#include <span>

#include "kel-lib-funzioni/src/channel-descriptor.h"
#include "kel-lib-funzioni/src/measure-code.h"

// One known channel. Every table ends with a row of code kFidChannelTableEnd, empty texts,
// scale 1, code -1, factor 1 and data type 41; the searches walk it too.
struct SKnownChannel
{
    FID fid;
    const char* unit;
    float scale;
    int32_t code; // the logger's channel code, -1 when it has none
    float factor;
    const char* shortName;
    const char* longName;
    const char* identifier; // upper case
    int32_t dataType;
};

struct SChannelIdentifier
{
    const char* longName;
    const char* identifier;
    FID fid;
};

// The tables, end row included, in search order.
std::span<const SKnownChannel> GetStandardChannelTable();
std::span<const SKnownChannel> GetExtChannelTable();
std::span<const SKnownChannel> GetLapChannelTable();
std::span<const SKnownChannel> GetSystemTimeChannelTable();
std::span<const SKnownChannel> GetPositionChannelTable();
std::span<const SKnownChannel> GetMiscChannelTable();
std::span<const SChannelIdentifier> GetChannelIdentifierTable();

// First row, over the six tables in order, whose code equals the code; null when none.
const SKnownChannel* FindKnownChannel(FID code);
// First row whose identifier equals the text (byte for byte, with case); null when none.
const SKnownChannel* FindKnownChannelByIdentifier(const char* identifier);
// Code of the first identifier row with that text; 0 for a null text or none.
FID FindChannelIdentifierFid(const char* identifier);
// Long name of the first identifier row with that code; null when none.
const char* FindChannelIdentifierName(FID code);

// The known channel's short name, else the display texts of the code's fields joined without a
// separator, at most 31 characters, into buffer[32]. Nothing happens for a null buffer.
void GetKnownChannelShortName(FID code, char* buffer);

// Scaling of the hash: base + ((addend - subtrahend + h) / divisor) x factor2 x factor1.
struct SHashScaling
{
    uint32_t base;
    uint32_t factor1;
    uint32_t factor2;
    uint32_t divisor;
    uint32_t subtrahend;
    uint32_t addend;
};

// The fixed multiplier of the descriptor hash.
inline constexpr uint32_t kDescriptorHashMultiplier = 2654435761u;

// Sum of the 112 bytes times the multiplier (mod 2^32), scaled when a record is given. A zero
// divisor leaves the division out.
uint32_t HashChannelDescriptor(const SChannelDescriptor* descriptor, const SHashScaling* scaling);
// The hash of list[index], or the scaled 0 when the index is not below the count.
uint32_t HashListedDescriptor(const SChannelDescriptor* list, uint64_t count, uint64_t index,
                              const SHashScaling* scaling);
