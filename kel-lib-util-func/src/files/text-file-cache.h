#pragma once
// Lines of text files by path, kept until they are read again.
#include <map>
#include <string>
#include <vector>

// Reads through IFileSystem::LeggiFileAsTextLines.
class TextFileCache
{
public:
    bool Reload(const std::wstring& path);
    // The lines last read for the path, or null when it was never loaded.
    const std::vector<std::string>* Lines(const std::wstring& path) const;

private:
    std::map<std::wstring, std::vector<std::string>> files_;
};
