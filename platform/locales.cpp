// The locale definitions of the POSIX source form, read on every system (tests make them).
#include "platform/locales.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform
{
namespace
{
// Files read for one locale at most, its own included. Definitions that copy each other in a
// circle therefore end as a failure, not an endless loop.
constexpr int kMaxCopyDepth = 8;

// What one file's section gave. An empty field means the keyword was absent or had no quoted text.
struct AddressSection
{
    std::string countryCode;
    std::string countryName;
    std::string copyOf;
};

// '\r' is trimmed too: the files are opened in binary, so lines ending in CRLF keep it.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A quoted value, with the <Uxxxx> symbols of the older definitions turned into ASCII; a symbol
// outside ASCII becomes '?'.
std::string QuotedValue(const std::string& rest)
{
    const size_t open = rest.find('"');
    // A missing opening quote passes its npos on to `close`, so the one test below covers both
    // quotes.
    const size_t close = open == std::string::npos ? open : rest.find('"', open + 1);
    if (close == std::string::npos)
        return std::string();
    const std::string raw = rest.substr(open + 1, close - open - 1);
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i)
    {
        // "<U0055><U0053>" becomes "US": the digits "0055" are hexadecimal 85, which is 'U'. A
        // "<U" with no '>' after it is copied as it stands.
        if (raw[i] == '<' && i + 1 < raw.size() && raw[i + 1] == 'U')
        {
            const size_t end = raw.find('>', i);
            if (end != std::string::npos)
            {
                const unsigned long code = std::strtoul(raw.substr(i + 2, end - i - 2).c_str(), nullptr, 16);
                value += code > 0 && code < 128 ? static_cast<char>(code) : '?';
                // The loop's ++i then steps past the '>'.
                i = end;
                continue;
            }
        }
        value += raw[i];
    }
    return value;
}

// True once LC_ADDRESS has been found, even if the file ends before its END line; false when the
// file cannot be read or has no such section.
bool ReadAddressSection(const std::filesystem::path& file, AddressSection& section)
{
    // A copy may name anything in the folder: opening a FIFO or a device would block the caller.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    char comment = '%';
    bool inside = false;
    std::string line;
    while (std::getline(in, line))
    {
        const std::string text = Trim(line);
        if (text.empty() || text[0] == comment)
            continue;
        const size_t blank = text.find_first_of(" \t");
        const std::string word = text.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : Trim(text.substr(blank));
        if (!inside)
        {
            // The comment character can change only before the section, and applies from the next
            // line on.
            if (word == "comment_char" && !rest.empty())
                comment = rest[0];
            else if (word == "LC_ADDRESS")
                inside = true;
            continue;
        }
        if (word == "END")
            return true;
        if (word == "country_ab2")
            section.countryCode = QuotedValue(rest);
        else if (word == "country_name")
            section.countryName = QuotedValue(rest);
        else if (word == "copy")
            section.copyOf = QuotedValue(rest);
    }
    return inside;
}

bool ReadLocale(const std::filesystem::path& folder, const std::string& name, SystemLocale& locale)
{
    std::string current = name;
    for (int depth = 0; depth < kMaxCopyDepth; ++depth)
    {
        // Fresh for each file, so nothing from the copying section mixes with the copied one.
        AddressSection section;
        // A name only: a separator or a drive would reach outside the folder.
        if (current.find_first_of("/\\:") != std::string::npos || !ReadAddressSection(folder / current, section))
            return false;
        // A copy takes precedence: a country code beside it is ignored and the named file decides.
        if (section.copyOf.empty())
        {
            // The code is required, but a missing name still counts as success and only clears
            // hasCountryName.
            if (section.countryCode.empty())
                return false;
            locale.countryCode = section.countryCode;
            locale.hasCountryName = !section.countryName.empty();
            return true;
        }
        current = section.copyOf;
    }
    return false;
}
} // namespace

bool ListSystemLocalesIn(const std::string& folder, std::vector<SystemLocale>& locales)
{
    // The error_code overloads keep an unreadable folder from throwing; the list then stays empty
    // and the result is false.
    std::error_code error;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        if (it->is_regular_file(error))
            names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified; sorting makes the output order repeatable.
    std::sort(names.begin(), names.end());
    // Tracked apart from locales.size(), since the caller's list may already hold entries. Locales
    // that share a country each add their own entry.
    bool any = false;
    for (const std::string& name : names)
    {
        SystemLocale locale;
        if (ReadLocale(folder, name, locale))
        {
            locales.push_back(locale);
            any = true;
        }
    }
    return any;
}
} // namespace platform
