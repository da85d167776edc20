// INI-style settings kept in an XML document of the compact element form.
#include "kel-lib-xml-wrapper/src/ini-settings.h"

#include "kel-lib-util-func/src/text/number-text.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "kel-lib-xml-wrapper/src/XMLWrapper-doc.h"
#include "kel-lib-xml-wrapper/src/XMLWrapper.h"
#include "kel-lib-xml-wrapper/src/ini-settings-support.h"
#include "logging/log.h"
#include "platform/clock.h"

#include <array>
#include <random>

namespace
{
// Keeps settings as text properties of section elements that sit directly under one root element
// of this name. SetSection only notes which section is meant; the keyed reads and writes look it
// up again through FindSection, and a write adds it when it is missing. Open has to succeed first,
// and changes stay in memory until Save runs or Open moves on to another path. Typed setters turn
// their value into text and end in SetString; hidden texts take the same way as a row of decimal
// numbers closed by a sum.
constexpr const wchar_t* kRootName = L"FILE_INI";

// ---- hidden texts ----------------------------------------------------------------------------
// Filler-count moduli, the length multiplier and the addends of the character codes. Files
// written with one set of values read back only with the same values.
constexpr uint32_t kFillersAfterB = 7;
// The remainder of a run's first number by its modulus tells how many fillers follow, so no count
// is stored: a first number of 12 means 12 % 5 = 2 fillers here.
constexpr uint32_t kFillersAfterE = 5;
constexpr uint32_t kFillersAfterF = 11;
// The length is stored multiplied: 5 units are written as 15, and the reader divides again.
constexpr uint32_t kLengthFactor = 3;
// Used in turn, wrapping after the eighth; the start index comes from the two filler counts before
// the codes.
constexpr std::array<uint32_t, 8> kAddends = {17, 4, 29, 11, 23, 2, 31, 13};

// Gives 0 to 32767. Each thread has its own generator, so no lock is needed, and the generator's
// address in the seed lets threads that start on the same tick differ.
uint32_t HiddenRandom()
{
    // A generator of our own: the C runtime's one belongs to the host as well.
    thread_local std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
        platform::MonotonicTicks() ^ reinterpret_cast<uintptr_t>(&generator)));
    return static_cast<uint32_t>(generator() % 32768u);
}

// Every number goes out through here, so that the sum covers exactly what was written; it wraps
// modulo 2^32, as the reader's sum does.
void HiddenWriteNumber(std::wstring& out, uint32_t& sum, uint32_t value)
{
    out += std::to_wstring(value);
    out += L' ';
    sum += value;
}

// Writes a random head and then head % bound random fillers: head 10 with bound 7 gives 3 fillers.
// The head is returned because the fillers of the first two runs also fix the addend offset.
uint32_t HiddenWriteRandomRun(std::wstring& out, uint32_t& sum, uint32_t bound)
{
    const uint32_t head = HiddenRandom();
    HiddenWriteNumber(out, sum, head);
    for (uint32_t i = 0; i < head % bound; ++i)
        HiddenWriteNumber(out, sum, HiddenRandom());
    return head;
}

// Where the reading of a hidden text stands.
struct HiddenCursor
{
    // A reference, not a copy: the text must outlive the cursor and stay unchanged while it is
    // read.
    const std::wstring& text;
    size_t pos = 0;
};

// Reads a signed number (the stored sum may reach 2^32 - 1) and skips the one character after it.
bool HiddenParseNumber(HiddenCursor& in, int64_t& value)
{
    const std::wstring& t = in.text;
    // Skips spaces and the characters from tab to carriage return, so extra white space between
    // numbers does no harm.
    while (in.pos < t.size() && (t[in.pos] == L' ' || (t[in.pos] >= L'\t' && t[in.pos] <= L'\r')))
        ++in.pos;
    bool negative = false;
    if (in.pos < t.size() && (t[in.pos] == L'-' || t[in.pos] == L'+'))
        negative = t[in.pos++] == L'-';
    int64_t magnitude = 0;
    size_t digits = 0;
    for (; in.pos < t.size() && t[in.pos] >= L'0' && t[in.pos] <= L'9'; ++in.pos, ++digits)
    {
        magnitude = magnitude * 10 + (t[in.pos] - L'0');
        // Checked at every digit, so the magnitude is at most 2^32 before it is multiplied by ten
        // and cannot overflow 64 bits, however long the row of digits is.
        if (magnitude > (int64_t{1} << 32))
            return false;
    }
    // An empty rest, a lone sign or a letter is no number; this is also how reading past the end
    // of the text fails.
    if (digits == 0)
        return false;
    value = negative ? -magnitude : magnitude;
    if (in.pos < t.size())
        ++in.pos;
    return true;
}

// Reads a number and counts it into the sum. A negative value is added modulo 2^32, so -1 counts
// as 4294967295.
bool HiddenReadNumber(HiddenCursor& in, uint32_t& sum, int64_t& value)
{
    if (!HiddenParseNumber(in, value))
        return false;
    sum += static_cast<uint32_t>(value);
    return true;
}

// The reading side of HiddenWriteRandomRun: takes the head and passes over head % bound numbers,
// which still count in the sum. A negative head is refused, since its remainder could not give a
// filler count.
bool HiddenSkipRun(HiddenCursor& in, uint32_t& sum, uint32_t bound, uint32_t& head)
{
    int64_t value = 0;
    if (!HiddenReadNumber(in, sum, value) || value < 0)
        return false;
    head = static_cast<uint32_t>(value);
    for (uint32_t i = 0; i < head % bound; ++i)
        if (!HiddenReadNumber(in, sum, value))
            return false;
    return true;
}
} // namespace

// The caller owns the new object.
IGestoreIni* IGestoreIni::createMe() { return new CGestoreIni(); }

CGestoreIni::CGestoreIni() = default;
CGestoreIni::~CGestoreIni() = default;

// ---- document --------------------------------------------------------------------------------

bool CGestoreIni::Save()
{
    // There is nothing to save before a document has been opened. The flag makes the newly written
    // document the held one.
    if (!document_)
        return false;
    return document_->SaveToFile(path_, true);
}

bool CGestoreIni::Open(const std::wstring& path)
{
    // Moving to another file saves the present one first. Opening the same path again does not
    // save: the file is read afresh and replaces the tree in memory.
    if (!path_.empty() && path_ != path && document_)
        Save();
    path_ = path;
    const auto cannotRead = [this, &path](platform::SysError cause) {
        // A file that cannot be read now (too many open files, a lock, a fault) is no bad file nor
        // a missing one: it is neither moved aside nor replaced by an empty one.
        LogMessage(klog::kXmlWrapper, klog::kError, "CGestoreIni::Open",
                   L"Settings file '%s' cannot be read (%hs): left as it is, not opened", path.c_str(),
                   platform::SysErrorText(cause));
        current_ = nullptr;
        document_.reset();
        path_.clear();
        return false;
    };
    std::unique_ptr<CXMLWrapper> read;
    const platform::SysError state = inisupport::FileState(path);
    if (state != platform::SysError::None && state != platform::SysError::NotFound)
        return cannotRead(state);
    if (state == platform::SysError::None)
    {
        // current_ points into the tree that the document owns, so it is emptied before the
        // document goes.
        current_ = nullptr;
        document_.reset();
        read = std::make_unique<CXMLWrapper>(path, kRootName);
        const platform::SysError cause = read->GetReadError();
        if (cause == platform::SysError::NotFound)
            read.reset(); // gone meanwhile: as missing
        else if (cause != platform::SysError::None)
            return cannotRead(cause);
    }
    if (read != nullptr)
    {
        document_ = std::move(read);
        // The file could be read but gave no tree, so its content is at fault and not the access
        // to it; only this case moves the file aside.
        if (document_->GetRoot() == nullptr)
        {
            document_.reset();
            // Keep the user's file: it may be mended by hand or by a newer program.
            std::wstring aside;
            if (!inisupport::MoveAside(path, aside))
            {
                LogMessage(klog::kXmlWrapper, klog::kError, "CGestoreIni::Open",
                           L"Settings file '%s' is no settings document and could not be moved aside: not opened",
                           path.c_str());
                path_.clear();
                return false;
            }
            LogMessage(klog::kXmlWrapper, klog::kWarning, "CGestoreIni::Open",
                       L"Settings file '%s' is no settings document: moved to '%s', starting empty", path.c_str(),
                       aside.c_str());
            document_.reset(IXMLWrapper::createNew(kRootName));
        }
    }
    else
    {
        // Reached when there is no file. The folders are made now, while the settings file itself
        // is not written before a save.
        if (inisupport::CreateFoldersOfPath(path) != 0)
        {
            path_.clear();
            return false;
        }
        current_ = nullptr;
        document_.reset(IXMLWrapper::createNew(kRootName));
    }
    current_ = document_->GetRoot();
    return true;
}

// Only stores the two texts; no look-up happens and no section is created until a key is read or
// written.
void CGestoreIni::SetSection(const std::wstring& name, const std::wstring& id)
{
    sectionName_ = name;
    sectionId_ = id;
}

// Takes the first child of the root with both the name and the id. When none matches, current_
// stays at the root, and SectionForWrite relies on that to add the new section there. The walk
// uses the root's own cursor, so two walks over the root must not be nested.
bool CGestoreIni::FindSection()
{
    if (!document_)
        return false;
    IElem* root = document_->GetRoot();
    current_ = root;
    if (root == nullptr)
        return false;
    for (IElem* child = root->GetFirstChild(); child != nullptr; child = root->GetNextChild())
    {
        if (child->GetName() == sectionName_ && child->HasId(sectionId_))
        {
            current_ = child;
            return true;
        }
    }
    return false;
}

// Returns the section named by SetSection, adding it under the root when it is missing, or null
// when no section name is set or no tree is open. Even a setter that stores an empty value
// therefore creates the section.
IElem* CGestoreIni::SectionForWrite()
{
    if (sectionName_.empty() || current_ == nullptr)
        return nullptr;
    if (!FindSection())
    {
        if (current_ == nullptr)
            return nullptr;
        // An empty id makes AddChild derive one from the name, which HasId would not match against
        // the empty sectionId_; hence the ClearId below.
        IElem* section = current_->AddChild(sectionName_.c_str(), sectionId_, false);
        // A section asked for with an empty id keeps that id, so the next look-up finds it.
        if (sectionId_.empty())
            section->ClearId();
        current_ = section;
    }
    return current_;
}

// The result points at the text inside the tree and holds only until that property is changed or
// removed, so the getters copy or convert it at once. On null they return false and leave the
// caller's value as it was, which lets a caller preset a default.
const std::wstring* CGestoreIni::FindValue(const std::wstring& key)
{
    if (sectionName_.empty() || !FindSection())
        return nullptr;
    return current_->GetProperty(key);
}

// Ids come in document order, duplicates included. Without an open tree the list keeps its old
// content; otherwise it is emptied first, even if no section has the name.
void CGestoreIni::ListSectionIds(const std::wstring& name, std::vector<std::wstring>& ids)
{
    if (!document_ || document_->GetRoot() == nullptr)
        return;
    IElem* root = document_->GetRoot();
    current_ = root;
    ids.clear();
    for (IElem* child = root->GetFirstChild(); child != nullptr; child = root->GetNextChild())
        if (child->GetName() == name)
            ids.push_back(child->GetId());
}

// Gives one entry for each section, so a name shared by three sections appears three times.
void CGestoreIni::ListSectionNames(std::vector<std::wstring>& names)
{
    if (!document_ || document_->GetRoot() == nullptr)
        return;
    IElem* root = document_->GetRoot();
    current_ = root;
    names.clear();
    for (IElem* child = root->GetFirstChild(); child != nullptr; child = root->GetNextChild())
        names.push_back(child->GetName());
}

// ---- setters ---------------------------------------------------------------------------------

void CGestoreIni::SetString(const std::wstring& key, const std::wstring& value)
{
    // Without a section name or an open tree the value is dropped silently; otherwise it replaces
    // an older text.
    if (IElem* section = SectionForWrite())
        section->SetProperty(key.c_str(), value.c_str(), true);
}

void CGestoreIni::SetBool(const std::wstring& key, bool value) { SetString(key, BoolToWString(value)); }

void CGestoreIni::SetUInt(const std::wstring& key, uint32_t value) { SetString(key, UIntToWString(value)); }

void CGestoreIni::SetDouble(const std::wstring& key, double value) { SetString(key, DoubleToWString(value)); }

void CGestoreIni::SetFloat(const std::wstring& key, float value) { SetString(key, FloatToWStringFixed(value)); }

void CGestoreIni::SetInt(const std::wstring& key, int32_t value) { SetString(key, IntToWString(value)); }

void CGestoreIni::SetShort(const std::wstring& key, int16_t value)
{
    SetString(key, IntToWString(static_cast<int32_t>(value)));
}

void CGestoreIni::SetDoublePrec(const std::wstring& key, const double& value, int32_t precision, bool fixed)
{
    SetString(key, DoubleToWStringPrec(value, precision, fixed));
}

// ---- getters ---------------------------------------------------------------------------------

bool CGestoreIni::GetString(const std::wstring& key, std::wstring& value)
{
    const std::wstring* text = FindValue(key);
    if (text == nullptr)
        return false;
    value = *text;
    return true;
}

bool CGestoreIni::GetBool(const std::wstring& key, bool& value)
{
    const std::wstring* text = FindValue(key);
    if (text == nullptr)
        return false;
    value = IsNotZeroText(*text);
    return true;
}

bool CGestoreIni::GetInt(const std::wstring& key, int32_t& value)
{
    const std::wstring* text = FindValue(key);
    if (text == nullptr)
        return false;
    // The cast brings negative numbers back from the unsigned reading: 4294967295 becomes -1.
    value = static_cast<int32_t>(WStringToInt(*text));
    return true;
}

bool CGestoreIni::GetDouble(const std::wstring& key, double& value)
{
    const std::wstring* text = FindValue(key);
    if (text == nullptr)
        return false;
    value = WStringToDouble(*text);
    return true;
}

bool CGestoreIni::GetFloat(const std::wstring& key, float& value)
{
    const std::wstring* text = FindValue(key);
    if (text == nullptr)
        return false;
    value = WStringToFloat(*text);
    return true;
}

bool CGestoreIni::GetUInt(const std::wstring& key, uint32_t& value)
{
    const std::wstring* text = FindValue(key);
    if (text == nullptr)
        return false;
    // The unsigned reading: values from 2^31 up are kept, "-1" gives 4294967295.
    value = WStringToInt(*text);
    return true;
}

bool CGestoreIni::GetShort(const std::wstring& key, int16_t& value)
{
    const std::wstring* text = FindValue(key);
    if (text == nullptr)
        return false;
    // Keeps the low 16 bits instead of limiting the value: 65535 gives -1 and 70000 gives 4464.
    value = static_cast<int16_t>(static_cast<uint32_t>(WStringToLong(*text)) & 0xFFFFu);
    return true;
}

// ---- hidden texts ----------------------------------------------------------------------------

void CGestoreIni::SetHiddenString(const std::wstring& key, const std::wstring& text)
{
    // Checked before the encoding so that no work is done for a text that cannot be stored;
    // SetString then finds the same section again.
    if (SectionForWrite() == nullptr)
        return;
    // Works on UTF-16 units so that the stored form does not depend on the width of wchar_t; a
    // character above U+FFFF takes two codes.
    const std::u16string units = ToUtf16Units(text);
    std::wstring out;
    uint32_t sum = 0;
    // The order is: one random number, a run, the length, a run, the codes, a run, the sum.
    // GetHiddenString reads exactly this order, so both must change together.
    HiddenWriteNumber(out, sum, HiddenRandom());
    const uint32_t b = HiddenWriteRandomRun(out, sum, kFillersAfterB);
    HiddenWriteNumber(out, sum, static_cast<uint32_t>(units.size()) * kLengthFactor);
    const uint32_t e = HiddenWriteRandomRun(out, sum, kFillersAfterE);
    // With b = 10 and e = 12 the offset is 3 + 2 = 5, so a first unit 65 is written as 65 + 2 = 67
    // and the second unit gets 31.
    const uint32_t offset = b % kFillersAfterB + e % kFillersAfterE;
    for (size_t n = 0; n < units.size(); ++n)
        HiddenWriteNumber(out, sum, units[n] + kAddends[(offset + n) % kAddends.size()]);
    HiddenWriteRandomRun(out, sum, kFillersAfterF);
    // Taken before the last write, so the stored sum covers everything in front of it but not
    // itself.
    const uint32_t total = sum;
    HiddenWriteNumber(out, sum, total);
    SetString(key, out);
}

bool CGestoreIni::GetHiddenString(const std::wstring& key, std::wstring& text)
{
    const std::wstring* stored = FindValue(key);
    if (stored == nullptr)
        return false;
    HiddenCursor in{*stored};
    uint32_t sum = 0;
    int64_t value = 0;
    uint32_t b = 0, e = 0, f = 0;
    // The first number carries no information, but it has to be read because it counts in the sum.
    if (!HiddenReadNumber(in, sum, value) || !HiddenSkipRun(in, sum, kFillersAfterB, b))
        return false;
    int64_t lengthValue = 0;
    if (!HiddenReadNumber(in, sum, lengthValue) || lengthValue < 0)
        return false;
    const uint64_t count = static_cast<uint64_t>(lengthValue) / kLengthFactor;
    if (!HiddenSkipRun(in, sum, kFillersAfterE, e))
        return false;
    const uint32_t offset = b % kFillersAfterB + e % kFillersAfterE;
    std::u16string units;
    bool intact = true;
    bool complete = true;
    // The count comes from the stored text and may be far too large; nothing is reserved for it,
    // and the loop ends as soon as the numbers run out.
    for (uint64_t n = 0; n < count; ++n)
    {
        if (!HiddenReadNumber(in, sum, value))
        {
            complete = false;
            break;
        }
        // Signed 64-bit arithmetic, so a number smaller than its addend shows as a negative code
        // instead of wrapping.
        const int64_t code = value - kAddends[(offset + n) % kAddends.size()];
        // Zero units are left out of the result without making the text count as damaged.
        if (code == 0)
            continue;
        if (code < 0 || code > 0xFFFF)
        {
            // Reading goes on after a bad code so that the later numbers keep their places; the
            // call still returns false in the end.
            intact = false;
            continue;
        }
        units.push_back(static_cast<char16_t>(code));
    }
    // Appends to the caller's text and does so before the last run and the sum are checked: pass
    // an empty string, and use it only when the result is true.
    text += FromUtf16Units(units);
    if (!complete || !HiddenSkipRun(in, sum, kFillersAfterF, f))
        return false;
    const uint32_t expected = sum;
    int64_t last = 0;
    // Read without adding, because the writer's sum leaves the last number out as well.
    if (!HiddenParseNumber(in, last))
        return false;
    return intact && static_cast<uint32_t>(last) == expected;
}

// ---- lists -----------------------------------------------------------------------------------

void CGestoreIni::SetList(const std::wstring& key, const std::set<std::wstring>& values)
{
    std::wstring text;
    // Every value gets a separator and the last one is removed: "a" and "b" give "a,b". Values are
    // not escaped, so one that contains a comma comes back as several.
    for (const std::wstring& value : values)
    {
        text += value;
        text += L',';
    }
    if (!text.empty())
        text.pop_back();
    // The set of one empty text needs its separator to be told from the empty set.
    if (text.empty() && !values.empty())
        text = L",";
    SetString(key, text);
}

bool CGestoreIni::GetList(const std::wstring& key, std::set<std::wstring>& values)
{
    if (sectionName_.empty() || !FindSection())
        return false;
    // Emptied once the section is found, so a missing key gives false and an empty set, while a
    // missing section leaves the set untouched.
    values.clear();
    current_->GetPropertyTextSet(key, values);
    if (!values.empty())
        return true;
    // An empty set is a valid stored value: only the presence of the property tells it from a key
    // that was never set.
    return current_->GetProperty(key) != nullptr;
}
