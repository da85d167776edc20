#pragma once
// Additive checksums over byte buffers, wrapping. Words are little-endian whatever the host; a
// trailing part shorter than a word is not summed. A null buffer sums to 0.
#include <cstddef>
#include <cstdint>

uint16_t ChecksumSum8(const void* bytes, size_t length);
uint16_t ChecksumSum16(const void* buffer, size_t length);
uint32_t ChecksumSum32(const void* buffer, size_t length);

// Kind 1: ChecksumSum8, 2: ChecksumSum16, 3: ChecksumSum32; any other kind gives 0.
uint32_t ChecksumByType(const void* buffer, size_t length, uint16_t kind);
