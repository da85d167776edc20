// Typed and list-valued element properties, and the number texts they are stored as.
#include "kel-lib-xml-wrapper/src/XMLWrapper-values.h"
#include "kel-lib-xml-wrapper/src/XMLWrapper.h"

#include <cwctype>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

namespace xmlvalues
{
namespace
{
// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

int DigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    // Larger than any base in use, so the digit test in Scan stops at such a character.
    return 99;
}

// What the standard integer extraction reads: blanks, a sign, for base 16 an optional "0x", for
// base 0 the base from the prefix, then the digits that fit. `max` is the magnitude limit.
struct Scanned
{
    // The magnitude carries no sign and is meaningful only while overflow is false.
    uint64_t magnitude = 0;
    bool negative = false;
    bool overflow = false;
};

// Reads as far as the text makes sense and ignores the rest: "12abc" gives 12 in base 10, and a
// text without digits gives 0.
Scanned Scan(const std::wstring& text, int base, uint64_t max)
{
    Scanned s;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    if (i < n && (text[i] == L'+' || text[i] == L'-'))
        s.negative = text[i++] == L'-';
    // In base 0, "0x1F" reads as 31, "017" as octal 15 and "17" as 17. The single zero is not
    // skipped, so "0" still has a digit to read.
    if ((base == 0 || base == 16) && i < n && text[i] == L'0')
    {
        if (i + 1 < n && (text[i + 1] == L'x' || text[i + 1] == L'X'))
        {
            base = 16;
            i += 2;
        }
        else if (base == 0)
            base = 8;
    }
    if (base == 0)
        base = 10;
    for (; i < n; ++i)
    {
        const int d = DigitValue(text[i]);
        if (d >= base)
            break;
        // Tested before multiplying, so the arithmetic cannot wrap. With a limit of 255 and 25
        // read so far, (255 - 5) / 10 = 25 lets a 5 through, while (255 - 6) / 10 = 24 rejects a
        // 6. Later digits may still change the magnitude, so callers must look at overflow first.
        if (s.magnitude > (max - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
            s.overflow = true;
        else
            s.magnitude = s.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    return s;
}

uint64_t ReadUnsigned(const std::wstring& text, int base, unsigned bits)
{
    // Shifting a 64-bit value by 64 is undefined, hence the separate case.
    const uint64_t max = bits >= 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bits) - 1;
    const Scanned s = Scan(text, base, max);
    // Too large a number gives the limit, even behind a minus sign.
    if (s.overflow)
        return max;
    // A negative number wraps within the given width: "-1" with 32 bits becomes 4294967295.
    return s.negative ? (0 - s.magnitude) & max : s.magnitude;
}

// Fixes the decimal point and switches off digit grouping, whatever the global locale is. It has
// to be applied before the value is read or written.
template <class Stream>
Stream& Classic(Stream& stream)
{
    stream.imbue(std::locale::classic());
    return stream;
}
} // namespace

int32_t ReadInt32(const std::wstring& text)
{
    // The limit is one above the largest int32_t, so that "-2147483648" can be read. A positive
    // 2147483648 passes the scan too and is cut to 2147483647 below.
    const Scanned s = Scan(text, 10, uint64_t{1} << 31);
    if (s.negative)
        return s.overflow ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(0 - s.magnitude);
    if (s.overflow || s.magnitude > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(s.magnitude);
}

uint32_t ReadUInt32(const std::wstring& text) { return static_cast<uint32_t>(ReadUnsigned(text, 10, 32)); }

// Takes the base from the prefix: "0x10" gives 16 and "010" gives 8, where ReadUInt32 gives 0 and
// 10.
uint32_t ReadUInt32AutoBase(const std::wstring& text) { return static_cast<uint32_t>(ReadUnsigned(text, 0, 32)); }

uint64_t ReadUInt64AutoBase(const std::wstring& text) { return ReadUnsigned(text, 0, 64); }

// The text is hexadecimal with or without "0x", so "10" gives 16. Digits beyond the width give the
// largest value of that width. A prefix behind blanks or a sign is not cut here but handled by
// Scan.
uint64_t ReadHex(const std::wstring& text, unsigned bits)
{
    size_t skip = 0;
    if (text.size() >= 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X'))
        skip = 2;
    if (skip == text.size())
        return 0;
    return ReadUnsigned(text.substr(skip), 16, bits);
}

double ReadDouble(const std::wstring& text)
{
    std::wistringstream stream(text);
    // Extraction from an empty text leaves the variable as it was, so the preset makes the result
    // 0.
    double value = 0;
    Classic(stream) >> value;
    return value;
}

float ReadFloat(const std::wstring& text)
{
    std::wistringstream stream(text);
    float value = 0;
    Classic(stream) >> value;
    return value;
}

std::wstring WriteInt32(int32_t value) { return std::to_wstring(value); }

std::wstring WriteUInt64(uint64_t value) { return std::to_wstring(value); }

std::wstring WriteDouble(double value, int32_t precision)
{
    std::wostringstream stream;
    // Precision counts significant digits, not decimals: 3.14159 with 3 gives "3.14", and 1234567
    // with 6 gives "1.23457e+06". A negative precision means 6.
    Classic(stream) << std::setprecision(precision < 0 ? 6 : precision) << value;
    return stream.str();
}

// Digits is a minimum width without the prefix: 255 with 8 gives "0x000000ff". A larger value is
// written in full, not cut.
std::wstring WriteHex(uint64_t value, unsigned digits)
{
    std::wostringstream stream;
    Classic(stream) << std::hex << std::setfill(L'0') << std::setw(static_cast<int>(digits)) << value;
    return L"0x" + stream.str();
}
} // namespace xmlvalues

using namespace xmlvalues;

namespace
{
constexpr wchar_t kValueSeparator = L',';
constexpr wchar_t kRowSeparator = L';';

template <class Value>
void SplitIntoList(const std::wstring* text, wchar_t separator, std::vector<Value>& out, bool allowDuplicates)
{
    // Remembers values already taken, compared after conversion. The first of equal values keeps
    // its place; when duplicates are allowed the set stays empty.
    std::set<Value> seen;
    SplitValues<Value>(
        text, separator, [](const std::wstring& piece, Value& value) { ConvertPiece(piece, value); },
        [&](const Value& value) {
            if (allowDuplicates || seen.insert(value).second)
                out.push_back(value);
        });
}

// The target set itself drops repeats and sorts, so the order in the text is lost.
template <class Value>
void SplitIntoSet(const std::wstring* text, wchar_t separator, std::set<Value>& out)
{
    SplitValues<Value>(
        text, separator, [](const std::wstring& piece, Value& value) { ConvertPiece(piece, value); },
        [&](const Value& value) { out.insert(value); });
}

template <class Collection>
std::wstring Joined(const Collection& values)
{
    std::wstring text;
    JoinValues(values, kValueSeparator, text);
    return text;
}
} // namespace

// ---- stores that keep an existing text -------------------------------------------------------

const std::wstring& CElem::AddPropertyUInt64(const wchar_t* name, uint64_t value)
{
    // An existing text stays, so the returned one may not be the value passed: with "5" stored,
    // adding 7 returns "5".
    SetProperty(name, WriteUInt64(value).c_str(), false);
    // A null name is looked up as the empty key, just as SetProperty stores it, so the slot
    // exists.
    return *Slot(name != nullptr ? name : L"");
}

const std::wstring& CElem::AddPropertyUInt(const wchar_t* name, uint32_t value)
{
    return AddPropertyUInt64(name, value);
}

const std::wstring& CElem::AddPropertyBool(const wchar_t* name, bool value)
{
    SetProperty(name, value ? L"1" : L"0", false);
    return *Slot(name != nullptr ? name : L"");
}

const std::wstring& CElem::AddPropertyFloat(const wchar_t* name, float value, int32_t precision)
{
    // The float is widened to double, so a high precision shows its rounding: 0.1f gives "0.1"
    // with 6 digits but "0.1000000015" with 10.
    return AddPropertyDouble(name, value, precision);
}

const std::wstring& CElem::AddPropertyDouble(const wchar_t* name, double value, int32_t precision)
{
    SetProperty(name, WriteDouble(value, precision).c_str(), false);
    return *Slot(name != nullptr ? name : L"");
}

const std::wstring& CElem::AddPropertyInt(const wchar_t* name, int32_t value)
{
    SetProperty(name, WriteInt32(value).c_str(), false);
    return *Slot(name != nullptr ? name : L"");
}

// ---- stores that replace ---------------------------------------------------------------------

const std::wstring& CElem::SetPropertyBool(const std::wstring& name, bool value)
{
    // As in the other setters of this group, the text is compared, not the value, and the element
    // is marked only if the text changes.
    return SetPropertyText(name, value ? L"1" : L"0");
}

const std::wstring& CElem::SetPropertyDouble(const std::wstring& name, double value, int32_t precision)
{
    return SetPropertyText(name, WriteDouble(value, precision));
}

const std::wstring& CElem::SetPropertyFloat(const std::wstring& name, float value, int32_t precision)
{
    return SetPropertyText(name, WriteDouble(value, precision));
}

const std::wstring& CElem::SetPropertyUInt64(const std::wstring& name, uint64_t value)
{
    return SetPropertyText(name, WriteUInt64(value));
}

const std::wstring& CElem::SetPropertyUInt(const std::wstring& name, uint32_t value)
{
    return SetPropertyText(name, WriteUInt64(value));
}

const std::wstring& CElem::SetPropertyInt(const std::wstring& name, int32_t value)
{
    return SetPropertyText(name, WriteInt32(value));
}

const std::wstring& CElem::SetPropertyHex64(const std::wstring& name, uint64_t value)
{
    // The width is fixed at 16 digits, so replacing a stored "0xf" by 15 counts as a change. The
    // "0x" lets the base-detecting reads take the text too.
    return SetPropertyText(name, WriteHex(value, 16));
}

const std::wstring& CElem::SetPropertyHex32(const std::wstring& name, uint32_t value)
{
    return SetPropertyText(name, WriteHex(value, 8));
}

// ---- typed reads -----------------------------------------------------------------------------

const std::wstring* CElem::GetPropertyBool(const std::wstring& name, bool& out) const
{
    const std::wstring* text = GetProperty(name);
    // Only the exact text "0" is false; an empty text or "00" gives true. If the property is
    // absent, out keeps its value, so callers of these reads can preset a default and tell absence
    // by the null result.
    if (text != nullptr)
        out = *text != L"0";
    return text;
}

const std::wstring* CElem::GetPropertyDouble(const std::wstring& name, double& out) const
{
    const std::wstring* text = GetProperty(name);
    if (text != nullptr)
        out = ReadDouble(*text);
    return text;
}

const std::wstring* CElem::GetPropertyFloat(const std::wstring& name, float& out) const
{
    const std::wstring* text = GetProperty(name);
    if (text != nullptr)
        out = ReadFloat(*text);
    return text;
}

const std::wstring* CElem::GetPropertyUInt64(const std::wstring& name, uint64_t& out) const
{
    const std::wstring* text = GetProperty(name);
    // The base comes from the prefix, so texts from both the decimal and the hexadecimal setters
    // read back.
    if (text != nullptr)
        out = ReadUInt64AutoBase(*text);
    return text;
}

const std::wstring* CElem::GetPropertyUInt(const std::wstring& name, uint32_t& out) const
{
    const std::wstring* text = GetProperty(name);
    if (text != nullptr)
        out = ReadUInt32AutoBase(*text);
    return text;
}

const std::wstring* CElem::GetPropertyInt(const std::wstring& name, int32_t& out) const
{
    const std::wstring* text = GetProperty(name);
    // Always decimal: "010" gives 10 here but 8 through GetPropertyUInt.
    if (text != nullptr)
        out = ReadInt32(*text);
    return text;
}

const std::wstring* CElem::GetPropertyHex64(const std::wstring& name, uint64_t& out) const
{
    const std::wstring* text = GetProperty(name);
    if (text != nullptr)
        out = ReadHex(*text, 64);
    return text;
}

const std::wstring* CElem::GetPropertyHex32(const std::wstring& name, uint32_t& out) const
{
    const std::wstring* text = GetProperty(name);
    // ReadHex has already limited the value to 32 bits, so the cast loses nothing.
    if (text != nullptr)
        out = static_cast<uint32_t>(ReadHex(*text, 32));
    return text;
}

// ---- collections -----------------------------------------------------------------------------

void CElem::GetPropertyTable(const std::wstring& name, TextTable& table, bool allowDuplicates) const
{
    TextList rows;
    // Rows are split first, then cells. Without duplicates, equal row texts collapse before their
    // cells are looked at: "a,a;b;b" gives the rows {a} and {b}. Rows are appended to those
    // already in the table.
    SplitIntoList(GetProperty(name), kRowSeparator, rows, allowDuplicates);
    for (const std::wstring& row : rows)
    {
        // The row is added before its cells are split, so it remains even if it yields none.
        table.emplace_back();
        SplitIntoList(&row, kValueSeparator, table.back(), allowDuplicates);
    }
}

void CElem::GetPropertyUIntList(const std::wstring& name, UIntList& out, bool allowDuplicates) const
{
    // Cleared first, so values from an earlier read do not mix with the new ones.
    out.clear();
    SplitIntoList(GetProperty(name), kValueSeparator, out, allowDuplicates);
}

void CElem::GetPropertyUIntSet(const std::wstring& name, UIntSet& out) const
{
    out.clear();
    SplitIntoSet(GetProperty(name), kValueSeparator, out);
}

void CElem::GetPropertyTextList(const std::wstring& name, TextList& out, bool allowDuplicates) const
{
    out.clear();
    SplitIntoList(GetProperty(name), kValueSeparator, out, allowDuplicates);
}

void CElem::GetPropertyTextSet(const std::wstring& name, TextSet& out) const
{
    out.clear();
    SplitIntoSet(GetProperty(name), kValueSeparator, out);
}

void CElem::SetPropertyTable(const std::wstring& name, const TextTable& table)
{
    std::wstring text;
    size_t lastRowSeparator = std::wstring::npos;
    for (const auto& row : table)
    {
        JoinValues(row, kValueSeparator, text);
        // An empty row gets no separator, so it does not come back as a row when the text is read.
        if (!row.empty())
        {
            lastRowSeparator = text.size();
            text += kRowSeparator;
        }
    }
    // Drops the separator behind the last filled row. A single row {a, b} gives "a,b;" with the
    // separator at 3; 3 + 1 equals the size 4, so the text becomes "a,b".
    if (lastRowSeparator != std::wstring::npos && lastRowSeparator + 1 == text.size())
        text.erase(lastRowSeparator);
    // An empty table stores an empty text; the property is not removed.
    SetPropertyText(name, text);
}

void CElem::SetPropertyUIntList(const std::wstring& name, const UIntList& values)
{
    SetPropertyText(name, Joined(values));
}

void CElem::SetPropertyUIntSet(const std::wstring& name, const UIntSet& values)
{
    // A set is walked in sorted order, so equal sets give equal texts and storing one again does
    // not mark the element.
    SetPropertyText(name, Joined(values));
}

void CElem::SetPropertyTextList(const std::wstring& name, const TextList& values)
{
    SetPropertyText(name, Joined(values));
}

void CElem::SetPropertyTextSet(const std::wstring& name, const TextSet& values)
{
    SetPropertyText(name, Joined(values));
}
