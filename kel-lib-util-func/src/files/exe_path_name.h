#pragma once
// Where the host program lives: the executable's full path, name and folder, and the base folder
// of the application tree (the executable folder, or its parent when that is a "64" folder).
// Every value exists as wide and as narrow (UTF-8) text.
#include <cstddef>
#include <string>

class IExePathName
{
public:
    virtual ~IExePathName() = default;
    virtual const std::wstring& GetFullPathW() const = 0;
    virtual const std::string& GetFullPathA() const = 0;
    // The part of path below the executable folder, lower-cased; empty when it is not below it.
    virtual std::wstring GetRelativeToExeFolderW(const std::wstring& path) const = 0;
    virtual std::string GetRelativeToExeFolderA(const std::string& path) const = 0;
    virtual const std::wstring& GetExeNameW() const = 0;
    virtual const std::string& GetExeNameA() const = 0;
    virtual const std::wstring& GetExeFolderW() const = 0;
    virtual const std::string& GetExeFolderA() const = 0;
    virtual const std::wstring& GetExeFolderSlashW() const = 0;
    virtual const std::string& GetExeFolderSlashA() const = 0;
    virtual void SetBaseFolderW(const std::wstring& folder) = 0;
    virtual void SetBaseFolderA(const std::string& folder) = 0;
    virtual const std::wstring& GetBaseFolderW() const = 0;
    virtual const std::string& GetBaseFolderA() const = 0;
};

class CExePathName : public IExePathName
{
public:
    // The process-wide instance, built from the running executable on first use.
    static CExePathName& GetInstance();

    // Built from the running executable.
    CExePathName();
    // Built from given module paths, as the system would report them.
    CExePathName(const std::wstring& modulePathW, const std::string& modulePathA);

    const std::wstring& GetFullPathW() const override { return fullPathW_; }
    const std::string& GetFullPathA() const override { return fullPathA_; }
    std::wstring GetRelativeToExeFolderW(const std::wstring& path) const override;
    std::string GetRelativeToExeFolderA(const std::string& path) const override;
    const std::wstring& GetExeNameW() const override { return exeNameW_; }
    const std::string& GetExeNameA() const override { return exeNameA_; }
    const std::wstring& GetExeFolderW() const override { return exeFolderW_; }
    const std::string& GetExeFolderA() const override { return exeFolderA_; }
    const std::wstring& GetExeFolderSlashW() const override { return exeFolderSlashW_; }
    const std::string& GetExeFolderSlashA() const override { return exeFolderSlashA_; }
    void SetBaseFolderW(const std::wstring& folder) override { baseFolderW_ = folder; }
    void SetBaseFolderA(const std::string& folder) override { baseFolderA_ = folder; }
    const std::wstring& GetBaseFolderW() const override { return baseFolderW_; }
    const std::string& GetBaseFolderA() const override { return baseFolderA_; }

    // Fills the values from the system's module path; 0 on success, -1 on failure.
    int kelGetDir();
    // Remove "\.\" and "\..\" sub-paths ('/' counts as '\') from the text in buffer, in place;
    // returns the new length. The buffer holds `capacity` characters.
    static size_t EliminaDotInPath(wchar_t* buffer, size_t capacity);
    static size_t EliminaDotInPath8(char* buffer, size_t capacity);

private:
    void Fill(const std::wstring& modulePathW, const std::string& modulePathA);
    void DeriveBaseFolder();

    std::wstring fullPathW_, exeNameW_, exeFolderW_, exeFolderSlashW_, baseFolderW_;
    std::string fullPathA_, exeNameA_, exeFolderA_, exeFolderSlashA_, baseFolderA_;
};
