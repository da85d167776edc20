#pragma once
// Which files of the chosen extensions have appeared in, or gone from, watched folder trees since
// the caller last recorded them. Nothing watches the file system: the caller hands in the files it
// knows (per folder), asks for a scan and reads the new, missing and unchanged files.
//
// File paths are the watched folder's text directly followed by the file's path inside it, all
// lower-cased; a folder text ends with a separator. Known files must be given in that form to
// compare equal. Texts compare exactly and are ordered by their UTF-16 code units, whatever the
// width of wchar_t. One object serves one thread at a time.
#include "kel-lib-util-func/src/text/string-utils.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class IPathMonitoring
{
public:
    using PathSet = std::set<std::wstring, Utf16Less>;
    using KnownFiles = std::map<std::wstring, std::vector<std::wstring>, Utf16Less>;

    virtual ~IPathMonitoring() = default;
    // Listed once as written: "txt", ".txt" and "*.txt" look for the same files.
    virtual void AddExtension(const std::wstring& extension) = 0;
    // Watches a folder unless it is watched already or lies inside a watched folder (true, added
    // false). The watched folders inside it are appended to `inside` and stay watched. A missing
    // folder is created when the object was made to create folders (false when that fails) and
    // otherwise not added (true).
    virtual bool AddPath(const std::wstring& folder, std::vector<std::wstring>& inside, bool& added) = 0;
    // The folder text is lower-cased before it is looked for.
    virtual void RemovePath(const std::wstring& folder) = 0;
    // Scans every watched folder; the results gather over them, the first folder's first.
    virtual bool ScanAll() = 0;
    // Scans one watched folder against the files given for it, which replace all known files.
    // False, with nothing changed, for a folder that is not watched.
    virtual bool ScanPath(const std::wstring& folder, const std::vector<std::wstring>& files) = 0;
    virtual const std::vector<std::wstring>& GetNewFiles() const = 0;
    virtual const std::vector<std::wstring>& GetMissingFiles() const = 0;
    virtual const PathSet& GetUnchangedFiles() const = 0;
    virtual void SetKnownFiles(const KnownFiles& known) = 0;
    virtual void GetPaths(std::vector<std::wstring>& folders) const = 0;

    static std::unique_ptr<IPathMonitoring> createMe(bool createFolders);
};

class CPathMonitoring : public IPathMonitoring
{
public:
    explicit CPathMonitoring(bool createFolders) : createFolders_(createFolders) {}

    void AddExtension(const std::wstring& extension) override;
    bool AddPath(const std::wstring& folder, std::vector<std::wstring>& inside, bool& added) override;
    void RemovePath(const std::wstring& folder) override;
    bool ScanAll() override;
    bool ScanPath(const std::wstring& folder, const std::vector<std::wstring>& files) override;
    const std::vector<std::wstring>& GetNewFiles() const override { return newFiles_; }
    const std::vector<std::wstring>& GetMissingFiles() const override { return missingFiles_; }
    const PathSet& GetUnchangedFiles() const override { return unchangedFiles_; }
    void SetKnownFiles(const KnownFiles& known) override { knownFiles_ = known; }
    void GetPaths(std::vector<std::wstring>& folders) const override;

private:
    bool Scan(const std::wstring& folder);
    void ClearResults();

    bool createFolders_;
    PathSet watched_;
    std::vector<std::wstring> extensions_;
    std::vector<std::wstring> newFiles_;
    std::vector<std::wstring> missingFiles_;
    PathSet unchangedFiles_;
    KnownFiles knownFiles_;
};
