#pragma once
// What the writing, reading and batch files of the zip helpers share.
#include <cstdint>
#include <string>
#include <vector>

#include <minizip/ioapi.h>

namespace zip_internal
{
// minizip's file functions over platform::fs::File; the file name handed to minizip is a
// narrow path in the system code page.
zlib_filefunc64_def PlatformFileFunctions();

// The traditional PKWARE cipher (the three keys of the zip format, zlib's CRC table).
class TraditionalCipher
{
public:
    explicit TraditionalCipher(const char* password);
    uint8_t Encrypt(uint8_t plain);

private:
    void Update(uint8_t plain);
    uint8_t KeyStream() const;
    uint32_t keys_[3];
};

// The path below `folder` ("" is the current folder): one '/' between them.
std::string JoinPath(const std::string& folder, const std::string& relative);

// Extracts the current entry below `destination` ("" for the current folder).
int ExtractCurrentEntryTo(void* archive, const std::string& destination, int withoutFolders, int& overwrite,
                          const char* password, std::string& nameOut);
} // namespace zip_internal
