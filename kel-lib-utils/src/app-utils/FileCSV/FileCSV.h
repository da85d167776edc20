#pragma once
// Semicolon-separated text built row by row and written as UTF-8, or read back from a file as one
// text that is walked line by line or field by field with a character cursor. Each field is
// written as ";" and its text and a row ends with "\n"; nothing is quoted, so a field holding ";"
// or "\n" splits when it is read back. One object serves one thread at a time.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class IFileCSV
{
public:
    virtual ~IFileCSV() = default;
    // An empty field is refused (false): it would leave no trace, and the next fields would move
    // one column left.
    virtual bool AggiungiCampo(const std::wstring& field) = 0;
    // Ends the row being built; with none, writes an empty row.
    virtual bool ChiudiRiga() = 0;
    // The text from the cursor up to the next "\n" or ";" (not included); the cursor moves just
    // past it. Without a further separator the rest of the text comes back and the cursor stays,
    // so an empty text with an unchanged cursor means the end. The reference is overwritten by the
    // next read.
    virtual const std::wstring& LeggiRiga(uint32_t& cursor) = 0;
    virtual const std::wstring& LeggiCampo(uint32_t& cursor) = 0;
    // Replaces the content with the file's text (UTF-8, CR LF read as LF); on failure the content
    // stays as it was.
    virtual bool LeggiFileCSV(const std::wstring& path) = 0;
    // Writes every row as UTF-8 (LF written as CR LF); the rows stay in memory.
    virtual bool ScriviFileCSV(const std::wstring& path) = 0;
    virtual bool Svuota() = 0;

    static std::unique_ptr<IFileCSV> createMe();
};

class CFileCSV : public IFileCSV
{
public:
    // The highest position a cursor may be moved to: text beyond it reads as the end. Tests pass a
    // small one to reach the limit without gigabytes of text.
    explicit CFileCSV(uint32_t cursorLimit = std::numeric_limits<uint32_t>::max());
    ~CFileCSV() override;
    bool AggiungiCampo(const std::wstring& field) override;
    bool ChiudiRiga() override;
    const std::wstring& LeggiRiga(uint32_t& cursor) override;
    const std::wstring& LeggiCampo(uint32_t& cursor) override;
    bool LeggiFileCSV(const std::wstring& path) override;
    bool ScriviFileCSV(const std::wstring& path) override;
    bool Svuota() override;

private:
    std::wstring& CurrentRow();
    const std::wstring& ReadUpTo(uint32_t& cursor, wchar_t separator);

    std::vector<std::wstring> rows_;
    // Where each row starts in the concatenation of all rows, so that a cursor finds its row
    // without walking the rows before it.
    std::vector<size_t> rowStarts_;
    // The row being built is always the last one.
    bool rowOpen_ = false;
    std::wstring result_;
    uint32_t cursorLimit_;
};

// The object registered under the id, made empty on first use. Entries live as long as the
// process's library; none is ever removed or replaced.
IFileCSV& GetFileCSV(uint32_t id);
