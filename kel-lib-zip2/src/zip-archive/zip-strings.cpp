// The string forms: narrow strings pass through, wide ones go to the system code page.
#include "kel-lib-zip2/src/zip-archive/zip-archive.h"

#include "kel-lib-util-func/src/text/text-conversion.h"

namespace
{
// The explicit pointer picks the const char* overload. Passing the std::string itself would select
// the calling function again and recurse without end. The pointer is good only as long as the
// string lives.
const char* Text(const std::string& s) { return s.c_str(); }

// Owns the converted text. A temporary Narrow lives until the end of the full expression, so its
// pointer is valid for the whole call it is an argument of, and must not be kept after that.
struct Narrow
{
    explicit Narrow(const std::wstring& s) : text(WStringToAnsi(s)) {}
    const char* c_str() const { return text.c_str(); }
    std::string text;
};

// A password pointer as the narrow layer takes it: null for none.
struct Password
{
    // Null and empty are kept apart. For a null pointer get() returns null, and for an empty
    // password it returns a pointer to an empty string, which AddFileToZip takes as a request to
    // encrypt because it tests only for null.
    explicit Password(const std::string* p) : given(p != nullptr), text(p != nullptr ? *p : std::string()) {}
    explicit Password(const std::wstring* p)
        : given(p != nullptr), text(p != nullptr ? WStringToAnsi(*p) : std::string())
    {
    }
    const char* get() const { return given ? text.c_str() : nullptr; }
    bool given;
    std::string text;
};
} // namespace

// createMode goes through by reference, so the mode that was really used comes back to the caller
// from either form.
ZipWriter OpenZipWriter(const std::string& path, int& createMode) { return OpenZipWriter(Text(path), createMode); }
ZipWriter OpenZipWriter(const std::wstring& path, int& createMode)
{
    return OpenZipWriter(Narrow(path).c_str(), createMode);
}

int ZipWriterAddFile(ZipWriter& writer, const std::string& nameInZip, const std::string& sourcePath, int level,
                     const std::string* password)
{
    // The temporary Password lives until the inner call has returned, so its pointer may be passed
    // directly.
    return ZipWriterAddFile(writer, Text(nameInZip), Text(sourcePath), level, Password(password).get());
}
int ZipWriterAddFile(ZipWriter& writer, const std::wstring& nameInZip, const std::wstring& sourcePath, int level,
                     const std::wstring* password)
{
    const Password p(password);
    return ZipWriterAddFile(writer, Narrow(nameInZip).c_str(), Narrow(sourcePath).c_str(), level, p.get());
}

int ZipWriterAddFolder(ZipWriter& writer, const std::string& folderPath, int baseLength, int level,
                       const std::string* password)
{
    const Password p(password);
    return ZipWriterAddFolder(writer, Text(folderPath), baseLength, level, p.get());
}
// baseLength is handed on unchanged and cuts the converted path, so it counts bytes of the narrow
// text and not wide characters: one that converts to two bytes counts as two.
int ZipWriterAddFolder(ZipWriter& writer, const std::wstring& folderPath, int baseLength, int level,
                       const std::wstring* password)
{
    const Password p(password);
    return ZipWriterAddFolder(writer, Narrow(folderPath).c_str(), baseLength, level, p.get());
}

int ZipFolderToFile(const std::string& archivePath, int& createMode, int level, const std::string& folderPath,
                    int baseLength, const std::string* password)
{
    const Password p(password);
    return ZipFolderToFile(Text(archivePath), createMode, level, Text(folderPath), baseLength, p.get());
}
// The same counting holds for baseLength here, since the cut is made in the narrow folder path.
int ZipFolderToFile(const std::wstring& archivePath, int& createMode, int level, const std::wstring& folderPath,
                    int baseLength, const std::wstring* password)
{
    const Password p(password);
    return ZipFolderToFile(Narrow(archivePath).c_str(), createMode, level, Narrow(folderPath).c_str(), baseLength,
                           p.get());
}

UnzipHandle OpenZipArchive(const std::string& path) { return OpenZipArchive(Text(path)); }
UnzipHandle OpenZipArchive(const std::wstring& path) { return OpenZipArchive(Narrow(path).c_str()); }

int ListZipTopLevelNames(const std::string& path, int count, std::vector<std::string>& names)
{
    return ListZipTopLevelNames(Text(path), count, names);
}
// The narrow form does the work, and its list is converted slot by slot. The result therefore has
// the same size, spare slots stay empty, and names found before an error are passed on together
// with the code. Former contents of names are dropped.
int ListZipTopLevelNames(const std::wstring& path, int count, std::vector<std::wstring>& names)
{
    std::vector<std::string> narrow;
    const int code = ListZipTopLevelNames(Narrow(path).c_str(), count, narrow);
    names.clear();
    for (const auto& n : narrow)
        names.push_back(AnsiToWString(n));
    return code;
}

int ChangeToFolder(const std::string& path) { return ChangeToFolder(Text(path)); }
int ChangeToFolder(const std::wstring& path) { return ChangeToFolder(Narrow(path).c_str()); }

int ExtractCurrentZipEntry(UnzipHandle archive, int withoutFolders, int& overwrite, const std::string* password,
                           std::string& nameOut)
{
    const Password p(password);
    return ExtractCurrentZipEntry(archive, withoutFolders, overwrite, p.get(), nameOut);
}
// Converts the name whatever the code is, so a refused entry can still be named. If the entry's
// record cannot be read, nameOut becomes empty, while the narrow form leaves it untouched in that
// case.
int ExtractCurrentZipEntry(UnzipHandle archive, int withoutFolders, int& overwrite, const std::wstring* password,
                           std::wstring& nameOut)
{
    const Password p(password);
    std::string name;
    const int code = ExtractCurrentZipEntry(archive, withoutFolders, overwrite, p.get(), name);
    nameOut = AnsiToWString(name);
    return code;
}

int ExtractZipEntryToFolder(UnzipHandle archive, const std::string& entryName, const std::string& destination,
                            int withoutFolders, int overwrite, const std::string* password)
{
    const Password p(password);
    return ExtractZipEntryToFolder(archive, Text(entryName), Text(destination), withoutFolders, overwrite, p.get());
}
// The lookup compares the converted name with the bytes stored in the archive. Outside ASCII an
// entry is found only if its name was stored in the same encoding.
int ExtractZipEntryToFolder(UnzipHandle archive, const std::wstring& entryName, const std::wstring& destination,
                            int withoutFolders, int overwrite, const std::wstring* password)
{
    const Password p(password);
    return ExtractZipEntryToFolder(archive, Narrow(entryName).c_str(), Narrow(destination).c_str(), withoutFolders,
                                   overwrite, p.get());
}

int ExtractZipToFolder(const std::string& archivePath, int withoutFolders, int overwrite,
                       const std::string& destination, const std::string* password)
{
    const Password p(password);
    return ExtractZipToFolder(Text(archivePath), withoutFolders, overwrite, Text(destination), p.get());
}
// All the converted strings stay alive until the narrow form returns. It opens and closes the
// archive itself, so no handle is left to the caller.
int ExtractZipToFolder(const std::wstring& archivePath, int withoutFolders, int overwrite,
                       const std::wstring& destination, const std::wstring* password)
{
    const Password p(password);
    return ExtractZipToFolder(Narrow(archivePath).c_str(), withoutFolders, overwrite, Narrow(destination).c_str(),
                              p.get());
}
