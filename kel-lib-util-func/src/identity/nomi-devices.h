#pragma once
// Display names of the devices the system knows, by the 32-bit device code of their identity
// record. An exact match on the code: no ranges or defaults by family. No name holds a character
// that cannot stand in a file name (reports put them into file names).
#include "kel-lib-util-func/src/identity/identity-record.h"

#include <cstdint>
#include <string>

namespace INomiDevices
{
// With `processorNames`, codes 1, 2 and 3 name processors ("1st processor" ...). An unknown code
// is logged and gives the empty text.
std::wstring GetNomeStrumento(uint32_t deviceCode, bool processorNames);
// Only the expansions that can be reached through another device; any other code is logged and
// gives the empty text, also when GetNomeStrumento knows it.
std::wstring GetNomeStrumentoRemotato(uint32_t deviceCode);
} // namespace INomiDevices

std::wstring GetDeviceNameFromIdentity(const SIdentityRecord& record);

// The number of table rows, for checks over the whole table.
size_t DeviceNameCount();
uint32_t DeviceNameCodeAt(size_t index);
