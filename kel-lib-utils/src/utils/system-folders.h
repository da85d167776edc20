#pragma once
// The user's and the system's standard folders, as the platform reports them when the instance
// is built (no final separator; empty when the platform has no such folder).
#include <string>

class ISystemFolders
{
public:
    virtual ~ISystemFolders() = default;
    virtual const std::wstring& GetDocumentsFolder() const = 0;
    // The documents folder followed by "\Kel-TN3-Exports"; empty without a documents folder.
    virtual const std::wstring& GetExportsFolder() const = 0;
    virtual const std::wstring& GetDesktopFolder() const = 0;
    virtual const std::wstring& GetStartupFolder() const = 0;
    virtual const std::wstring& GetProgramFilesFolder() const = 0;
    virtual const std::wstring& GetProgramFilesX86Folder() const = 0;
};

class CSystemFolders : public ISystemFolders
{
public:
    static CSystemFolders& GetInstance();
    CSystemFolders();

    const std::wstring& GetDocumentsFolder() const override { return documents_; }
    const std::wstring& GetExportsFolder() const override { return exports_; }
    const std::wstring& GetDesktopFolder() const override { return desktop_; }
    const std::wstring& GetStartupFolder() const override { return startup_; }
    const std::wstring& GetProgramFilesFolder() const override { return programFiles_; }
    const std::wstring& GetProgramFilesX86Folder() const override { return programFilesX86_; }

private:
    std::wstring documents_, exports_, desktop_, startup_, programFiles_, programFilesX86_;
};
