/*
 * Supplies the text-file helpers behind the sensor side files: reading lines, cutting them into
 * brace sections, matching keys, converting numbers and building file paths. ReadLines feeds
 * CollectSections, whose sections are then searched by their first line. Failures show up as empty
 * lists, null pointers or kept presets.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmSideFiles.h"

#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/files/path-helpers.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "platform/path-separators.h"

#include <algorithm>
#include <locale>
#include <sstream>

namespace plm_side
{
std::vector<std::string> ReadLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    if (!IFileSystem::FileExists(path) || !IFileSystem::LeggiFileAsTextLines(path, lines))
        lines.clear();
    return lines;
}

std::vector<SSection> CollectSections(const std::vector<std::string>& lines)
{
    std::vector<SSection> sections;
    const auto end = lines.end();
    for (auto at = lines.begin();;)
    {
        // A brace counts only when it is the entire line. An opening brace inside a section is an
        // ordinary line, and a section without its closing line is dropped.
        const auto open = std::find(at, end, "{");
        if (open == end)
            break;
        const auto close = std::find(open + 1, end, "}");
        if (close == end)
            break;
        SSection s;
        s.lines.assign(open + 1, close);
        // An empty section is kept, with an empty key.
        if (!s.lines.empty())
            s.key = s.lines.front();
        sections.push_back(std::move(s));
        at = close + 1;
    }
    return sections;
}

// The pointer leads into the caller's vector and lasts only as long as that is neither changed nor
// destroyed.
const SSection* FindFirstSection(const std::vector<SSection>& sections, std::string_view key)
{
    for (const SSection& s : sections)
        if (s.key == key)
            return &s;
    return nullptr;
}

namespace
{
template <typename T>
T ReadAsStream(const std::string& text, T preset)
{
    std::istringstream in(text);
    // Fixes the decimal point whatever the global locale is.
    in.imbue(std::locale::classic());
    // Survives only for empty or blank text. Text that starts with no number gives 0, and "4 x"
    // gives 4.
    T value = preset;
    in >> value;
    return value;
}
} // namespace

bool StartsWithNoCase(std::string_view line, std::string_view lowerKey)
{
    if (line.size() < lowerKey.size())
        return false;
    for (size_t i = 0; i < lowerKey.size(); ++i)
        if (AsciiLower(line[i]) != lowerKey[i])
            return false;
    return true;
}

bool EqualsNoCase(std::string_view line, std::string_view lowerKey)
{
    return line.size() == lowerKey.size() && StartsWithNoCase(line, lowerKey);
}

float ReadFloat(const std::string& text, float preset) { return ReadAsStream(text, preset); }
int32_t ReadInt(const std::string& text, int32_t preset) { return ReadAsStream(text, preset); }

std::string FormatFloat(float value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Default precision keeps six significant digits: 1234567 becomes "1.23457e+06".
    out << value;
    return out.str();
}

std::wstring SideFilePath(const std::wstring& folder, std::wstring_view name)
{
    return JoinPath(folder, std::wstring(name), L'/');
}

bool IsPlainFileName(std::wstring_view name)
{
    // Two dots are refused anywhere, so "a..b" fails as well.
    if (name.empty() || name == L"." || name.find(L"..") != std::wstring_view::npos)
        return false;
    return std::none_of(name.begin(), name.end(), [](wchar_t c) { return platform::IsPathSeparator(c) || c < 0x20; });
}

} // namespace plm_side
