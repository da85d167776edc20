#pragma once
// The descriptive part of a track in the KML track databases: 22 texts with a key each, as a text
// of "key=value" lines and as one XML element per field. Copies, exchanges and moves carry the
// first 21 fields: the date of the last change belongs to the record that holds it.
#include <libxml/tree.h>

#include <string>

struct STrackDescription
{
    std::wstring guid, nome_corto, nome_lungo, commento, logo, applicazione, terreno, telefono, sito, indirizzo,
        zip_code, citta, sottonazione, nazione, continente, geo_indirizzo, geo_cap, geo_citta, autore, isdev,
        angolo_rotazione, data_ultima_modifica;

    STrackDescription() = default;
    // The copy's date of the last change is empty.
    STrackDescription(const STrackDescription& other);
    STrackDescription(STrackDescription&& other) noexcept;
    // Takes the first 21 fields and keeps this record's date of the last change.
    STrackDescription& operator=(STrackDescription other) noexcept;
    ~STrackDescription() = default;

    // Exchanges the first 21 fields; nothing for the record itself.
    void Swap(STrackDescription& other) noexcept;
};

constexpr size_t kTrackDescriptionFields = 22;
// The key of field i (0-21) in the order of both forms, and the field itself.
const char* TrackDescriptionKey(size_t i);
std::wstring& TrackDescriptionField(STrackDescription& record, size_t i);
const std::wstring& TrackDescriptionField(const STrackDescription& record, size_t i);

// All 22 fields empty (an assignment would keep the date of the last change).
inline void InitTrackDescription(STrackDescription& record)
{
    record = STrackDescription();
    record.data_ultima_modifica.clear();
}
inline void SwapTrackDescription(STrackDescription& a, STrackDescription& b) { a.Swap(b); }
// Exchanges the first 21 fields with the source (a temporary), which is then emptied.
STrackDescription& MoveTrackDescription(STrackDescription& target, STrackDescription&& source);

// 22 lines "key=value", each ended by a line feed, in UTF-8.
std::string FormatTrackDescription(const STrackDescription& record);
// Empties every field but guid, then takes each line that begins with a key and "=" (the last one
// of a key wins); a carriage return stays part of its value.
void ParseTrackDescription(STrackDescription& record, const std::string& text);
// One child element per field, named prefix + key, its text escaped as literal text.
void WriteTrackDescriptionXml(const STrackDescription& record, xmlNodePtr parent, const std::string& prefix);
