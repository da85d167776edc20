#pragma once
// Short identifiers over a 36-character alphabet, handed out first free first and taken back, and
// identifiers and time-stamp texts made from the current UTC time and a counter.
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>

// "0123456789abcdefghijklmnopqrstuvwxyz": a character's position is its digit value.
const std::wstring& GetIdAlphabet();
int32_t GetIdAlphabetSize();
// "_": no single-character identifier is free; the null multi-character identifier is made of it.
wchar_t GetNoIdChar();
bool IsNoIdChar(wchar_t c);

// One entry of the single-character table.
class CCharBool
{
public:
    CCharBool() = default;
    CCharBool(wchar_t ch, bool free) : ch_(ch), free_(free) {}
    virtual ~CCharBool() = default;

    wchar_t GetChar() const { return ch_; }
    bool IsFree() const { return free_; }
    void SetChar(wchar_t ch) { ch_ = ch; }
    void SetFree(bool free) { free_ = free; }

private:
    wchar_t ch_ = L'_';
    bool free_ = true;
};

class CSingleCharIDMngr
{
public:
    CSingleCharIDMngr();
    virtual ~CSingleCharIDMngr() = default;

    // The first free character in alphabet order, then in use; "_" when none is free.
    wchar_t GetNewId();
    // False for a character outside the alphabet.
    bool ReleaseId(wchar_t id);
    bool IsIdFree(wchar_t id) const;
    // Builds the table when there is none.
    void Init();

private:
    CCharBool* Find(wchar_t id) const;

    std::unique_ptr<CCharBool[]> table_;
};

class CMultiCharIDMngr
{
public:
    explicit CMultiCharIDMngr(uint32_t length);
    CMultiCharIDMngr(const CMultiCharIDMngr& other) = default;
    CMultiCharIDMngr& operator=(const CMultiCharIDMngr& other) = default;
    virtual ~CMultiCharIDMngr() = default;

    const uint32_t& GetLength() const { return length_; }
    // The first free identifier in base-36 counting order (the last character fastest), then in
    // use; the null identifier when every one is in use.
    std::wstring GetNewId();
    // Marks it free, entering it when unknown.
    bool ReleaseId(const std::wstring& id);
    // False for the empty identifier; true for one never handed out.
    bool IsIdFree(const std::wstring& id) const;
    // 36 to the power of the length (36 for a length of 0), saturated at 2,147,483,647.
    int32_t GetCapacity() const { return capacity_; }
    void ReleaseAll() { ids_.clear(); }
    const std::wstring& GetNullId() const { return nullId_; }
    bool IsNullId(const std::wstring& id) const { return id == nullId_; }

    void ResetNullId();
    void UpdateCapacity();

private:
    std::map<std::wstring, bool> ids_; // true: free
    int32_t capacity_ = 0;
    uint32_t length_ = 0;
    std::wstring nullId_;
};

// The same arithmetic as the functions below, on a given calendar record and counter value.
uint32_t MakeTimeBasedId(const std::tm& utc, uint32_t counter);
uint64_t MakeTimeBasedId64(const std::tm& utc, uint32_t counter);
std::wstring MakeTimeStampText(const std::tm& utc, uint32_t counter);

// From the current UTC time (every calendar field 0 when it cannot be read). Each has a counter of
// its own: GetTimeBasedId advances its counter (modulo 100) before using it, the other two use
// theirs and then advance it (modulo 1000).
uint32_t GetTimeBasedId();
// Decimal digits YYYYMMDDhhmmssNNN.
uint64_t GetTimeBasedId64();
std::wstring GetTimeStampText();
// "YYYYMMDD_hhmmss_" and a random number from 1000 to 9999 as six digits. The text is shared by the
// process and stays valid until the next call; the empty text when no math object can be made.
const std::wstring& GetRandomTimeStampText();
