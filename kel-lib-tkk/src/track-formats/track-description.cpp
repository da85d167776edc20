/*
 * Copies, moves, formats, parses and exports track descriptions, driven by one table that pairs
 * each key with its member. Copying, assigning and swapping stop before the table's last row, so
 * they never carry data_ultima_modifica across. Formatting, parsing and XML output use the whole
 * table, date included. The text form is UTF-8 with one key=value line per field, and parsing
 * accepts the lines in any order.
 */
#include "kel-lib-tkk/src/track-formats/track-description.h"

#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include <string_view>
#include <utility>

namespace
{
using Member = std::wstring STrackDescription::*;
struct Field
{
    const char* key;
    Member member;
};

// Order matters: guid stays first, because parsing skips row 0 when clearing and bad indexes fall
// back to it; the date stays last, outside kCarried.
constexpr Field kFields[kTrackDescriptionFields] = {
    {"guid", &STrackDescription::guid},
    {"nome_corto", &STrackDescription::nome_corto},
    {"nome_lungo", &STrackDescription::nome_lungo},
    {"commento", &STrackDescription::commento},
    {"logo", &STrackDescription::logo},
    {"applicazione", &STrackDescription::applicazione},
    {"terreno", &STrackDescription::terreno},
    {"telefono", &STrackDescription::telefono},
    {"sito", &STrackDescription::sito},
    {"indirizzo", &STrackDescription::indirizzo},
    {"zip_code", &STrackDescription::zip_code},
    {"citta", &STrackDescription::citta},
    {"sottonazione", &STrackDescription::sottonazione},
    {"nazione", &STrackDescription::nazione},
    {"continente", &STrackDescription::continente},
    {"geo_indirizzo", &STrackDescription::geo_indirizzo},
    {"geo_cap", &STrackDescription::geo_cap},
    {"geo_citta", &STrackDescription::geo_citta},
    {"autore", &STrackDescription::autore},
    {"isdev", &STrackDescription::isdev},
    {"angolo_rotazione", &STrackDescription::angolo_rotazione},
    {"data_ultima_modifica", &STrackDescription::data_ultima_modifica},
};
// The fields that copies, exchanges and moves carry: all but the date of the last change.
constexpr size_t kCarried = kTrackDescriptionFields - 1;
} // namespace

STrackDescription::STrackDescription(const STrackDescription& other)
{
    for (size_t i = 0; i < kCarried; ++i)
        this->*kFields[i].member = other.*kFields[i].member;
}

STrackDescription::STrackDescription(STrackDescription&& other) noexcept { Swap(other); }

// Taking other by value finishes the copy or move before the swap, so self-assignment works and
// this object is untouched if copying throws.
STrackDescription& STrackDescription::operator=(STrackDescription other) noexcept
{
    Swap(other);
    return *this;
}

void STrackDescription::Swap(STrackDescription& other) noexcept
{
    if (&other == this)
        return;
    for (size_t i = 0; i < kCarried; ++i)
        (this->*kFields[i].member).swap(other.*kFields[i].member);
}

const char* TrackDescriptionKey(size_t i) { return i < kTrackDescriptionFields ? kFields[i].key : ""; }

// An index past the end yields guid, so writing through the result would change guid.
std::wstring& TrackDescriptionField(STrackDescription& record, size_t i)
{
    return record.*kFields[i < kTrackDescriptionFields ? i : 0].member;
}

const std::wstring& TrackDescriptionField(const STrackDescription& record, size_t i)
{
    return record.*kFields[i < kTrackDescriptionFields ? i : 0].member;
}

STrackDescription& MoveTrackDescription(STrackDescription& target, STrackDescription&& source)
{
    target.Swap(source);
    // The swap left target's former carried values in source, and this resets them. The date is
    // outside the swap, so it is cleared separately, and target keeps its own.
    source = STrackDescription();
    source.data_ultima_modifica.clear();
    return target;
}

std::string FormatTrackDescription(const STrackDescription& record)
{
    std::wstring text;
    for (const Field& f : kFields)
    {
        for (const char* k = f.key; *k != '\0'; ++k)
            text.push_back(static_cast<wchar_t>(*k));
        text.push_back(L'=');
        // Written unescaped: a value must hold no line feed, as ParseTrackDescription ends it
        // there.
        text += record.*f.member;
        text.push_back(L'\n');
    }
    return WStringToUtf8(text);
}

void ParseTrackDescription(STrackDescription& record, const std::string& text)
{
    // Starts at 1 so guid survives a text without a guid line; other fields missing from the text
    // end up empty.
    for (size_t i = 1; i < kTrackDescriptionFields; ++i)
        (record.*kFields[i].member).clear();
    const std::string_view all(text);
    size_t start = 0;
    while (start <= all.size())
    {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view line = all.substr(start, end - start);
        for (const Field& f : kFields)
        {
            const std::string_view key(f.key);
            // The size test keeps line[key.size()] in range, and the '=' test stops a key from
            // matching a longer word. Only the '=' after the key separates, so "citta=A=B" stores
            // "A=B".
            if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=')
            {
                record.*f.member = Utf8ToWString(std::string(line.substr(key.size() + 1)));
                break;
            }
        }
        start = end + 1;
    }
}

void WriteTrackDescriptionXml(const STrackDescription& record, xmlNodePtr parent, const std::string& prefix)
{
    for (const Field& f : kFields)
        xml::AddTextElement(parent, prefix + f.key, WStringToUtf8(record.*f.member));
}
