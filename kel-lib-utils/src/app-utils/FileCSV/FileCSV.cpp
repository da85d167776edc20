#include "kel-lib-utils/src/app-utils/FileCSV/FileCSV.h"

#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "logging/log.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>

namespace
{
constexpr const char* kSourceFile = "FileCSV.cpp";
} // namespace

std::unique_ptr<IFileCSV> IFileCSV::createMe() { return std::make_unique<CFileCSV>(); }

CFileCSV::CFileCSV(uint32_t cursorLimit) : cursorLimit_(cursorLimit) {}

CFileCSV::~CFileCSV() { Svuota(); }

std::wstring& CFileCSV::CurrentRow()
{
    if (!rowOpen_)
    {
        rowStarts_.push_back(rows_.empty() ? 0 : rowStarts_.back() + rows_.back().size());
        rows_.emplace_back();
        rowOpen_ = true;
    }
    return rows_.back();
}

bool CFileCSV::AggiungiCampo(const std::wstring& field)
{
    if (field.empty())
        return false;
    std::wstring& row = CurrentRow();
    row += L';';
    row += field;
    return true;
}

bool CFileCSV::ChiudiRiga()
{
    CurrentRow() += L'\n';
    rowOpen_ = false;
    return true;
}

const std::wstring& CFileCSV::LeggiRiga(uint32_t& cursor) { return ReadUpTo(cursor, L'\n'); }

const std::wstring& CFileCSV::LeggiCampo(uint32_t& cursor) { return ReadUpTo(cursor, L';'); }

const std::wstring& CFileCSV::ReadUpTo(uint32_t& cursor, wchar_t separator)
{
    result_.clear();
    // The row holding the cursor: the last one starting at or before it (empty rows share their
    // start with the next row and are passed over).
    auto it = std::upper_bound(rowStarts_.begin(), rowStarts_.end(), size_t{cursor});
    if (it == rowStarts_.begin())
        return result_;
    size_t row = static_cast<size_t>(it - rowStarts_.begin()) - 1;
    size_t offset = cursor - rowStarts_[row];
    for (; row < rows_.size(); ++row, offset = 0)
    {
        const std::wstring& text = rows_[row];
        if (offset >= text.size())
            continue;
        const size_t found = text.find(separator, offset);
        if (found == std::wstring::npos)
        {
            result_.append(text, offset);
            continue;
        }
        result_.append(text, offset, found - offset);
        const size_t next = rowStarts_[row] + found + 1;
        // Past where the cursor can point the text ends for the reader: handing back text with an
        // unmoved cursor would have a caller's loop read it again for ever.
        if (next > cursorLimit_)
        {
            result_.clear();
            return result_;
        }
        cursor = static_cast<uint32_t>(next);
        return result_;
    }
    return result_;
}

bool CFileCSV::LeggiFileCSV(const std::wstring& path)
{
    // Read-only, so that a file the process may not write can still be read.
    std::string bytes;
    if (!IFileSystem::LeggiFileAsText(path, bytes))
    {
        LogMessage(klog::kUtils, klog::kDebug, kSourceFile, __LINE__, "CFileCSV::LeggiFileCSV", L"Cannot open file %s",
                   path.c_str());
        return false;
    }
    Svuota();
    CurrentRow() = Utf8ToWString(bytes);
    return true;
}

bool CFileCSV::ScriviFileCSV(const std::wstring& path)
{
    std::string bytes;
    for (const std::wstring& row : rows_)
        bytes += WStringToUtf8(row);
    if (!IFileSystem::ScriviTextSuFile(path, bytes))
    {
        LogMessage(klog::kUtils, klog::kDebug, kSourceFile, __LINE__, "CFileCSV::ScriviFileCSV", L"Cannot open file %s",
                   path.c_str());
        return false;
    }
    return true;
}

bool CFileCSV::Svuota()
{
    rows_.clear();
    rowStarts_.clear();
    rowOpen_ = false;
    return true;
}

IFileCSV& GetFileCSV(uint32_t id)
{
    // Callers on different threads may each use an object of their own: the registry is locked.
    static std::mutex lock;
    static std::map<uint32_t, std::unique_ptr<CFileCSV>> registry;
    const std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<CFileCSV>& entry = registry[id];
    if (!entry)
        entry = std::make_unique<CFileCSV>();
    return *entry;
}
