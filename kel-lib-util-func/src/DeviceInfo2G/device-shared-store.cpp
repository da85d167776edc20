#include "kel-lib-util-func/src/DeviceInfo2G/device-shared-store.h"

#include <new>

namespace
{
// Made when the library is loaded (an empty map allocates nothing) and kept to the end.
DeviceSharedInfoMap g_store;
} // namespace

DeviceSharedInfoMap& DeviceSharedInfoStore() { return g_store; }

SDeviceSharedInfo* FindOrCreateDeviceSharedInfo(uint64_t key)
{
    const auto found = g_store.find(key);
    if (found != g_store.end())
        return found->second.get();
    try
    {
        auto record = std::make_unique<SDeviceSharedInfo>();
        SDeviceSharedInfo* result = record.get();
        g_store.emplace(key, std::move(record));
        return result;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void ClearDeviceSharedInfoStore() { g_store.clear(); }
