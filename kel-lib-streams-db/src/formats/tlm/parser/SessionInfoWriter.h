#pragma once
// Session-info tags appended to a TLM file before it is parsed: the parse reads them after the
// file's own tags of the same names, so their texts win.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Texts to put into a session, each written when its flag is not 0.
struct SSessionInfoOverrides
{
    enum Field : size_t
    {
        kRacer = 0,
        kVehicle = 1,
        kChampionship = 2,
        kUnused = 3, // carried, never written
        kSessionType = 4,
        kNotes = 5,
        kRaceMode = 6,
        kVehicleType = 7,
    };

    uint64_t leading = 0; // carried, not read
    std::array<uint8_t, 8> flags{};
    std::array<std::wstring, 8> texts;

    void Set(Field field, const std::wstring& text)
    {
        flags[field] = 1;
        texts[field] = text;
    }
};

// The requested tags as binary atom tags (version 0, UTF-8 payloads without a terminating NUL) in
// the order "RCR", "VEH", "CMP", "VTY", "RACM", "VET", "NTE".
std::vector<uint8_t> BuildSessionInfoTags(const SSessionInfoOverrides& overrides);

// Appends the requested tags to the end of the file. False, logged, when the file cannot be
// opened or the tags were not all written (a short write leaves what was written).
bool AppendSessionInfoTags(const SSessionInfoOverrides& overrides, const std::wstring& path);
