#pragma once
// The folder map of a device's storage (a folder key and a qualifier give a folder) and its locks,
// as the device's ident items give them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class CDeviceFolderMap
{
public:
    // An entry already present keeps its value.
    void SetPathEntry(const std::string& folderKey, const std::string& qualifier, const std::string& value);
    // False (value untouched) when there is no such entry.
    bool GetPathEntry(const std::string& folderKey, const std::string& qualifier, std::string& value) const;
    void ClearPathMap() { pathMap_.clear(); }
    // Splits "folder,configuration" at its first comma into the folder key's two entries; false for a
    // value without a comma.
    bool AddFolderPair(const std::string& value, const std::string& folderKey);
    // Every folder key the item names.
    void ReadPaths(const uint8_t* payload, size_t length);
    // The firmware and memory locks of a lock item; false for an empty or unreadable item, which
    // says nothing about the locks.
    static bool ReadLocks(const uint8_t* payload, size_t length, uint8_t& firmwareLocked, uint8_t& memoryLocked);

    uint8_t IsFirmwareLocked() const { return firmwareLocked_; }
    void SetFirmwareLocked(uint8_t value) { firmwareLocked_ = value; }

private:
    std::map<std::string, std::string> pathMap_;
    uint8_t firmwareLocked_ = 0;
};
