// Small text files of the applications, as a user may have edited them. Byte 0 picks the reader
// (its value modulo 3); the other bytes are the file.
//   0  JSON: a position and a calendar time read from the document and from each of its members;
//      only the JSON library's own exceptions may come out, and a position read writes as a
//      text that reads back the same
//   1  INI settings: opened from the file, every section and the keys the text names read as each
//      type; a text stored and saved reads back
//   2  CSV: the file read, then walked line by line and field by field to its end
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz-support.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-utils/src/app-utils/FileCSV/FileCSV.h"
#include "kel-lib-utils/src/app-utils/json-converters.h"
#include "kel-lib-xml-wrapper/src/ini-settings.h"

namespace
{
std::string g_dir;

void ReadJsonValue(const nlohmann::json& value)
{
    SLatLon position;
    bool read = false;
    try
    {
        LatLonFromJson(value, position);
        read = true;
    }
    catch (const nlohmann::json::exception&)
    {
    }
    if (read && std::isfinite(position.latitude) && std::isfinite(position.longitude))
    {
        SLatLon back;
        LatLonFromJson(nlohmann::json::parse(LatLonToJsonText(position)), back);
        if (back.latitude != position.latitude || back.longitude != position.longitude)
            std::abort();
    }
    std::tm time{};
    try
    {
        TimeFromJson(value, time);
        nlohmann::json out;
        TimeToJson(out, time);
    }
    catch (const nlohmann::json::exception&)
    {
    }
}

void Json(std::string_view text)
{
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded())
        return;
    ReadJsonValue(document);
    if (document.is_structured())
    {
        size_t n = 0;
        for (const auto& member : document)
        {
            if (n++ == 16)
                break;
            ReadJsonValue(member);
        }
    }
}

// Texts between double quotes and element names: the keys and names the file may hold.
std::vector<std::wstring> NamesOf(std::string_view text)
{
    std::set<std::string> names = {"", "0"};
    for (size_t i = 0; i < text.size() && names.size() < 24; ++i)
    {
        const char open = text[i];
        if (open != '"' && open != '<')
            continue;
        size_t end = i + 1;
        while (end < text.size() && end - i <= 32 && text[end] != '"' && text[end] != '>' && text[end] != ' ')
            ++end;
        names.emplace(text.substr(i + 1, end - i - 1));
        i = end - 1;
    }
    std::vector<std::wstring> out;
    for (const std::string& n : names)
        out.push_back(Utf8ToWString(n));
    return out;
}

void Ini(std::string_view text)
{
    const std::string path = g_dir + "/settings.ini";
    if (!fuzzsupport::WriteFile(path, text))
        return;
    const std::vector<std::wstring> keys = NamesOf(text);
    std::wstring stored, first;
    {
        CGestoreIni ini;
        if (!ini.Open(fuzzsupport::Wide(path)))
            return;
        std::vector<std::wstring> sections;
        ini.ListSectionNames(sections);
        if (sections.empty())
            sections.push_back(L"fuzz");
        for (size_t s = 0; s < sections.size() && s < 6; ++s)
        {
            std::vector<std::wstring> ids;
            ini.ListSectionIds(sections[s], ids);
            if (ids.empty())
                ids.push_back(L"0");
            for (size_t i = 0; i < ids.size() && i < 3; ++i)
            {
                ini.SetSection(sections[s], ids[i]);
                ini.FindSection();
                for (const std::wstring& key : keys)
                {
                    bool b;
                    int32_t i32;
                    double d;
                    float f;
                    uint32_t u;
                    int16_t h;
                    std::wstring w;
                    std::set<std::wstring> list;
                    ini.GetBool(key, b);
                    ini.GetInt(key, i32);
                    ini.GetDouble(key, d);
                    ini.GetFloat(key, f);
                    ini.GetUInt(key, u);
                    ini.GetShort(key, h);
                    ini.GetString(key, w);
                    ini.GetHiddenString(key, w);
                    ini.GetList(key, list);
                }
            }
        }
        // A text of the file under a new key of the first section, saved.
        first = sections.front();
        ini.SetSection(first, L"0");
        if (!keys.empty())
            ini.GetString(keys.back(), stored);
        ini.SetString(L"fuzz_added", stored);
        if (!ini.Save())
            return;
    }
    CGestoreIni again;
    std::wstring read;
    if (!again.Open(fuzzsupport::Wide(path)))
        std::abort();
    std::vector<std::wstring> sections;
    again.ListSectionNames(sections);
    if (sections.empty())
        std::abort();
    again.SetSection(first, L"0");
    if (!again.GetString(L"fuzz_added", read) || read != stored)
        std::abort();
}

void Csv(std::string_view text)
{
    const std::string path = g_dir + "/table.csv";
    if (!fuzzsupport::WriteFile(path, text))
        return;
    CFileCSV csv;
    if (!csv.LeggiFileCSV(fuzzsupport::Wide(path)))
        return;
    // Each read moves the cursor on or ends with an empty text; no walk is longer than the text.
    for (bool byLine : {true, false})
    {
        uint32_t cursor = 0;
        for (size_t steps = 0;; ++steps)
        {
            if (steps > text.size() + 1)
                std::abort();
            const uint32_t before = cursor;
            const std::wstring& part = byLine ? csv.LeggiRiga(cursor) : csv.LeggiCampo(cursor);
            if (cursor == before)
                break;
            if (cursor < before)
                std::abort();
            (void)part.size();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = fuzzsupport::MakeFolder("app-files");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3)
    {
    case 0: Json(text); break;
    case 1: Ini(text); break;
    default: Csv(text); break;
    }
    fuzzsupport::Empty(g_dir);
    return 0;
}
