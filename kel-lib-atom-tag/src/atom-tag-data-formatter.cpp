// Key=value payload items: key '=' value '|' CR LF.
#include <charconv>
#include <cstring>
#include <new>

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"

namespace
{
// Numbers are formatted without the C locale, so a host that changes it cannot change the items.
template <class T>
std::string IntText(T v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// 9 significant digits, general notation, as printf "%.9g".
std::string RealText(double v)
{
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
    return std::string(buf, r.ptr);
}

// End of the item whose value starts at `from`: the first position that is '|', or is followed by
// CR, or lies two bytes before LF (any byte of a damaged terminator marks it), else the end of
// the text: a last item without its terminator is read whole.
size_t ItemEnd(const uint8_t* p, size_t n, size_t from)
{
    for (size_t e = from; e < n; ++e)
        if (p[e] == '|' || (e + 1 < n && p[e + 1] == '\r') || (e + 2 < n && p[e + 2] == '\n'))
            return e;
    return n;
}
} // namespace

IAtomTagDataFormatter* IAtomTagDataFormatter::createMe() { return new (std::nothrow) CAtomTagDataFormatter(); }

bool CAtomTagDataFormatter::AddText(std::vector<uint8_t>& out, const std::string& key, const std::string& value)
{
    out.reserve(out.size() + key.size() + value.size() + 4);
    out.insert(out.end(), key.begin(), key.end());
    out.push_back('=');
    out.insert(out.end(), value.begin(), value.end());
    out.push_back('|');
    out.push_back('\r');
    out.push_back('\n');
    return true;
}

bool CAtomTagDataFormatter::AddDouble(std::vector<uint8_t>& out, const std::string& key, double value)
{
    return AddText(out, key, RealText(value));
}

bool CAtomTagDataFormatter::AddFloat(std::vector<uint8_t>& out, const std::string& key, float value)
{
    return AddText(out, key, RealText(static_cast<double>(value)));
}

bool CAtomTagDataFormatter::AddUInt64(std::vector<uint8_t>& out, const std::string& key, uint64_t value)
{
    return AddText(out, key, IntText(value));
}

bool CAtomTagDataFormatter::AddInt64(std::vector<uint8_t>& out, const std::string& key, int64_t value)
{
    return AddText(out, key, IntText(value));
}

bool CAtomTagDataFormatter::AddUInt32(std::vector<uint8_t>& out, const std::string& key, uint32_t value)
{
    return AddText(out, key, IntText(value));
}

bool CAtomTagDataFormatter::AddInt32(std::vector<uint8_t>& out, const std::string& key, int32_t value)
{
    return AddText(out, key, IntText(value));
}

bool CAtomTagDataFormatter::AddUInt16(std::vector<uint8_t>& out, const std::string& key, uint16_t value)
{
    return AddUInt32(out, key, value);
}

bool CAtomTagDataFormatter::AddInt16(std::vector<uint8_t>& out, const std::string& key, int16_t value)
{
    return AddInt32(out, key, value);
}

bool CAtomTagDataFormatter::AddUInt8(std::vector<uint8_t>& out, const std::string& key, uint8_t value)
{
    return AddUInt32(out, key, value);
}

bool CAtomTagDataFormatter::AddInt8(std::vector<uint8_t>& out, const std::string& key, int8_t value)
{
    return AddInt32(out, key, value);
}

bool CAtomTagDataFormatter::AddHex(std::vector<uint8_t>& out, const std::string& key, uint32_t value)
{
    static const char kDigits[] = "0123456789abcdef";
    char text[10] = {'0', 'x'};
    for (int i = 0; i < 8; ++i)
        text[2 + i] = kDigits[(value >> (28 - 4 * i)) & 0xF];
    return AddText(out, key, std::string(text, sizeof text));
}

bool CAtomTagDataFormatter::FindItem(const std::vector<uint8_t>& range, const std::string& key, std::string& out)
{
    out.clear();
    const size_t n = range.size();
    const size_t m = key.size() + 1;
    if (n == 0 || m > n)
        return false;
    const uint8_t* p = range.data();
    // A key matches only where an item begins (start of the range or after the LF ending the
    // previous item), so "ab" is not found inside "cab=1".
    for (size_t a = 0; a + m <= n; ++a)
    {
        if ((a == 0 || p[a - 1] == '\n') && p[a + key.size()] == '=' && std::memcmp(p + a, key.data(), key.size()) == 0)
        {
            const size_t e = ItemEnd(p, n, a + m);
            out.assign(reinterpret_cast<const char*>(p + a), e - a);
            return true;
        }
        const void* lf = std::memchr(p + a, '\n', n - a);
        if (lf == nullptr)
            return false;
        a = static_cast<size_t>(static_cast<const uint8_t*>(lf) - p); // the loop steps past it
    }
    return false;
}

bool CAtomTagDataFormatter::ParseItems(const char* text, size_t length, std::map<std::string, std::string>& items)
{
    if (text == nullptr)
        return true;
    items.clear();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    size_t a = 0;
    while (a < length)
    {
        // A '=' at a itself belongs to the key.
        const void* eq = a + 1 < length ? std::memchr(p + a + 1, '=', length - a - 1) : nullptr;
        if (eq == nullptr)
        {
            items[std::string(text + a, length - a)] = std::string();
            break;
        }
        const size_t k = static_cast<size_t>(static_cast<const uint8_t*>(eq) - p);
        const size_t e = ItemEnd(p, length, k + 1);
        items[std::string(text + a, k - a)] = std::string(text + k + 1, e - k - 1);
        a = e + 3;
    }
    return true;
}
