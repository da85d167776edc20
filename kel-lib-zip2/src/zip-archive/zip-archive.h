#pragma once
// Zip archives over minizip: creation and append modes, files and folder trees added with their
// times, listings of top-level names, extraction into folders, and batches with progress.
//
// Narrow paths are in the system code page; the wide forms convert with WStringToAnsi. Archive
// files are reached through the platform layer, never by minizip's own file functions.
// Extraction never changes the current folder: entries are written below the destination by
// joined paths, and an entry whose name would leave it is refused.
//
// Passwords select the traditional PKWARE cipher of the zip format. It is weak: it keeps casual
// eyes off, it protects nothing. Encrypted entries are not read back (-102).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class IGestInfoWIP;

using ZipHandle = void*;   // minizip's zipFile
using UnzipHandle = void*; // minizip's unzFile

// Results: minizip's codes plus 2.
constexpr int kZipOk = 0;
constexpr int kZipIoError = -1;
constexpr int kZipEndOfList = -100;
constexpr int kZipBadArgument = -102;
constexpr int kZipBadArchive = -103;
constexpr int kZipNoMemory = -104;
constexpr int kZipCrcError = -105;
constexpr int kZipEntryNotFound = 2;

struct ZipWriter
{
    ZipHandle archive = nullptr;
    uint64_t bufferSize = 0;
    char* buffer = nullptr;
};

// ---- inner operations (narrow) -----------------------------------------------------------

// createMode: 0 replace, 1 fail when the file exists, 2 append when it exists; any other value
// replaces. Rewritten: 2 when appended to, 1 when refused, else 0.
ZipHandle OpenZipForWriting(const char* path, int& createMode);
int AddFileToZip(ZipHandle archive, const char* nameInZip, const char* sourcePath, int level, const char* password,
                 uint64_t bufferSize, char* buffer);
int AddFolderTreeToZip(ZipHandle archive, const char* folderPath, int baseLength, int level, const char* password);
UnzipHandle OpenZipForReading(const char* path);
int CloseZipForReading(UnzipHandle archive);
int ZipFileExists(const char* path);
int ZipEffectiveMode(const char* path, int mode);
int GetFileDosDateTime(const char* path, uint32_t& dosDateTime);
int SetFileTimesFromDos(const char* path, uint32_t dosDateTime);
int GetFileCrc32(const char* path, char* buffer, uint64_t bufferSize, uint32_t& crc);
int IsLargeFile(const char* path);
int ExtractAllZipEntries(UnzipHandle archive, int withoutFolders, int overwrite, const char* password);
int ExtractZipEntryByName(UnzipHandle archive, const char* entryName, int withoutFolders, int overwrite,
                          const char* password);
int WalkZipEntries(UnzipHandle archive);
int ChangeToFolderUnchecked(const char* path);
int LeaveFolder();

// ---- archive operations, narrow terminated texts -----------------------------------------

ZipWriter OpenZipWriter(const char* path, int& createMode);
int ZipWriterAddFile(ZipWriter& writer, const char* nameInZip, const char* sourcePath, int level, const char* password);
int ZipWriterAddFolder(ZipWriter& writer, const char* folderPath, int baseLength, int level, const char* password);
int CloseZipWriter(ZipWriter& writer);
int ZipFolderToFile(const char* archivePath, int& createMode, int level, const char* folderPath, int baseLength,
                    const char* password);
UnzipHandle OpenZipArchive(const char* path);
// Fills `count` slots (names resized to count, every slot emptied first) with the distinct first
// components of the entry names, in archive order.
int ListZipTopLevelNames(const char* path, int count, std::vector<std::string>& names);
int ChangeToFolder(const char* path);
// Extracts the current entry below the current folder. overwrite 0 keeps an existing file.
int ExtractCurrentZipEntry(UnzipHandle archive, int withoutFolders, int& overwrite, const char* password,
                           std::string& nameOut);
int ExtractZipEntryToFolder(UnzipHandle archive, const char* entryName, const char* destination, int withoutFolders,
                            int overwrite, const char* password);
// Every entry; the first failing one ends the extraction and its code is the result.
int ExtractZipToFolder(const char* archivePath, int withoutFolders, int overwrite, const char* destination,
                       const char* password);

// ---- the same on narrow and wide strings (a null password pointer: none) ------------------

ZipWriter OpenZipWriter(const std::string& path, int& createMode);
ZipWriter OpenZipWriter(const std::wstring& path, int& createMode);
int ZipWriterAddFile(ZipWriter& writer, const std::string& nameInZip, const std::string& sourcePath, int level,
                     const std::string* password);
int ZipWriterAddFile(ZipWriter& writer, const std::wstring& nameInZip, const std::wstring& sourcePath, int level,
                     const std::wstring* password);
int ZipWriterAddFolder(ZipWriter& writer, const std::string& folderPath, int baseLength, int level,
                       const std::string* password);
int ZipWriterAddFolder(ZipWriter& writer, const std::wstring& folderPath, int baseLength, int level,
                       const std::wstring* password);
int ZipFolderToFile(const std::string& archivePath, int& createMode, int level, const std::string& folderPath,
                    int baseLength, const std::string* password);
int ZipFolderToFile(const std::wstring& archivePath, int& createMode, int level, const std::wstring& folderPath,
                    int baseLength, const std::wstring* password);
UnzipHandle OpenZipArchive(const std::string& path);
UnzipHandle OpenZipArchive(const std::wstring& path);
int ListZipTopLevelNames(const std::string& path, int count, std::vector<std::string>& names);
int ListZipTopLevelNames(const std::wstring& path, int count, std::vector<std::wstring>& names);
int ChangeToFolder(const std::string& path);
int ChangeToFolder(const std::wstring& path);
int ExtractCurrentZipEntry(UnzipHandle archive, int withoutFolders, int& overwrite, const std::string* password,
                           std::string& nameOut);
int ExtractCurrentZipEntry(UnzipHandle archive, int withoutFolders, int& overwrite, const std::wstring* password,
                           std::wstring& nameOut);
int ExtractZipEntryToFolder(UnzipHandle archive, const std::string& entryName, const std::string& destination,
                            int withoutFolders, int overwrite, const std::string* password);
int ExtractZipEntryToFolder(UnzipHandle archive, const std::wstring& entryName, const std::wstring& destination,
                            int withoutFolders, int overwrite, const std::wstring* password);
int ExtractZipToFolder(const std::string& archivePath, int withoutFolders, int overwrite,
                       const std::string& destination, const std::string* password);
int ExtractZipToFolder(const std::wstring& archivePath, int withoutFolders, int overwrite,
                       const std::wstring& destination, const std::wstring* password);

// ---- batches with progress ---------------------------------------------------------------

bool UnzipToFolder(IGestInfoWIP* progress, const std::wstring& archivePath, const std::wstring& destination,
                   bool clean);
bool UnzipToFolderFlat(IGestInfoWIP* progress, const std::wstring& archivePath, const std::wstring& destination,
                       bool clean);
bool UnzipAndListNames(const std::wstring& archivePath, const std::wstring& destination,
                       std::vector<std::wstring>& names);
bool UnzipAndListNewNames(const std::wstring& archivePath, const std::wstring& destination,
                          const std::wstring& extension, std::set<std::wstring>& stems,
                          std::vector<std::wstring>& names);
bool ZipFolderWithProgress(IGestInfoWIP* progress, const std::wstring& folderPath, const std::wstring& archivePath);
bool ZipFoldersAndFiles(IGestInfoWIP* progress, const std::vector<std::wstring>& folders,
                        const std::vector<std::wstring>& files, int baseLength, const std::wstring& archivePath);
bool ZipFileList(IGestInfoWIP* progress, const std::vector<std::wstring>& folders,
                 const std::vector<std::wstring>& files, const std::wstring& archivePath);
bool ZipFileListByName(IGestInfoWIP* progress, const std::vector<std::wstring>& files, const std::wstring& archivePath);
bool ZipFileListWithoutPrefix(IGestInfoWIP* progress, const std::vector<std::wstring>& files,
                              const std::wstring& archivePath, const std::wstring& prefix);
