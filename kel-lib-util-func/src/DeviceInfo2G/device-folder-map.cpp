/*
 * Turns the text of a device's ident items into folder paths and lock flags. ReadPaths asks the
 * item's reader for one folder key after another, AddFolderPair splits each answer at its comma,
 * and SetPathEntry files both halves in one string map, which GetPathEntry searches through the
 * same PathKey. ReadLocks stands apart: it is static, leaves the map alone and hands its two flags
 * to the caller.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-folder-map.h"

#include "kel-lib-util-func/src/DeviceInfo2G/cff-file.h"

#include <memory>

namespace
{
constexpr const char* kFolderKeys[] = {
    "media",        "media_emmc",    "settings",   "splash",       "overlay", "channels",    "ecustream", "can1stream",
    "can2stream",   "can1stcrip",    "can2stcrip", "mathchannels", "vidrec",  "shiftlights", "leds",      "outputs",
    "pwr_outs",     "messages",      "popups",     "dsplmeas",     "tracks",  "tkk",         "recorded",  "software",
    "eventuals",    "expansions",    "generalpar", "sys",          "logs",    "info",        "lapinfo",   "dwnsm",
    "canoutput1",   "canoutput2",    "font",       "languages",    "gsdash",  "service",     "outcmd",    "tmp4slave",
    "kline1stream", "rs232_1stream", "demo",
};

// The qualifier comes first: "media" with the qualifier "cfg" gives "cfg,media", and with an empty
// qualifier ",media". Writer and lookup must both build their keys here.
std::string PathKey(const std::string& folderKey, const std::string& qualifier) { return qualifier + "," + folderKey; }

// Devices write flags as "1" or "0"; anything but exactly "1" is off.
uint8_t ReadFlag(ICffFileReader& reader, const char* key)
{
    std::string value;
    reader.GetString(key, value, "0");
    return value == "1" ? 1 : 0;
}
} // namespace

void CDeviceFolderMap::SetPathEntry(const std::string& folderKey, const std::string& qualifier,
                                    const std::string& value)
{
    // Since emplace does not overwrite, a second ReadPaths on the same map changes no folder
    // already known; call ClearPathMap first to take over new ones.
    pathMap_.emplace(PathKey(folderKey, qualifier), value);
}

bool CDeviceFolderMap::GetPathEntry(const std::string& folderKey, const std::string& qualifier,
                                    std::string& value) const
{
    const auto found = pathMap_.find(PathKey(folderKey, qualifier));
    if (found == pathMap_.end())
        return false;
    value = found->second;
    return true;
}

bool CDeviceFolderMap::AddFolderPair(const std::string& value, const std::string& folderKey)
{
    const size_t comma = value.find(',');
    if (comma == std::string::npos)
        return false;
    // With "a,b,c" the folder is "a" and the configuration folder "b,c"; with ",b" the folder is
    // stored as an empty string.
    SetPathEntry(folderKey, "", value.substr(0, comma));
    SetPathEntry(folderKey, "cfg", value.substr(comma + 1));
    return true;
}

void CDeviceFolderMap::ReadPaths(const uint8_t* payload, size_t length)
{
    const std::unique_ptr<ICffFileReader> reader(CreateCffFileReader(reinterpret_cast<const char*>(payload), length));
    if (!reader)
        return;
    for (const char* key : kFolderKeys)
    {
        // The key itself as default holds no comma, so a missing key adds nothing.
        std::string value;
        reader->GetString(key, value, key);
        AddFolderPair(value, key);
    }
}

bool CDeviceFolderMap::ReadLocks(const uint8_t* payload, size_t length, uint8_t& firmwareLocked, uint8_t& memoryLocked)
{
    // An empty item says nothing about the locks, unlike one that lacks a key.
    if (payload == nullptr || length == 0)
        return false;
    const std::unique_ptr<ICffFileReader> reader(CreateCffFileReader(reinterpret_cast<const char*>(payload), length));
    if (!reader)
        return false;
    // The outputs are first written here, so a false return leaves the caller's values as they
    // were.
    firmwareLocked = ReadFlag(*reader, "lck_fw");
    ReadFlag(*reader, "lck_cfg");
    memoryLocked = ReadFlag(*reader, "lck_mem");
    ReadFlag(*reader, "lck_trk");
    return true;
}
