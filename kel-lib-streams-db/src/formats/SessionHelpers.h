#pragma once
// Small helpers of the session model: the message-table record, the name field of the PLM file
// block, a name-character check, a detector of erased flash blocks, the unit-letter scale and
// buffer resets.
#include "kel-lib-streams-db/src/formats/DataStreamSample.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One message of a message table: code, identifier ("MSG_ALL_OK"), table ("MSG_TABLE") and
// default text. Copying copies the code and the three strings.
struct SIdentTextTriple
{
    int32_t code = 0;
    std::wstring id;
    std::wstring table;
    std::wstring text;
};

// The PLM file block and its narrow name field (UTF-8, ending at its first zero byte if any).
inline constexpr size_t kPlmBlockSize = 360;
inline constexpr size_t kNameFieldOffset = 120;
inline constexpr size_t kNameFieldSize = 40;
using NameField = std::span<const uint8_t, kNameFieldSize>;

inline NameField NameFieldOf(std::span<const uint8_t, kPlmBlockSize> block)
{
    return block.subspan<kNameFieldOffset, kNameFieldSize>();
}

// The field's text up to its first zero byte, never past the field.
std::string_view GetNameFieldText(NameField field);
// The text cut to its first 39 bytes, decoded from UTF-8.
std::wstring GetNameField(NameField field);
// folder (kept without its final separator) + "\" + the decoded text, not cut.
std::wstring GetNameFieldPath(NameField field, std::wstring_view folder);
// folder (kept with its final separator) + the decoded text, not cut.
std::wstring GetNameFieldPathInFolder(NameField field, std::wstring_view folderWithSeparator);

inline constexpr int32_t kNameCharacterError = 100;

// Accepts the text up to its first zero character when every character is alphanumeric, has bit 7
// of its low byte set, or has its low byte in one of the two allowed sets (zero-terminated, null
// for none). On the first other character: false, error 100 and its position, which saturates at
// 65,535; otherwise true, error 0 and position 0.
bool ValidateNameCharacters(std::wstring_view text, const char* allowed1, const char* allowed2, int32_t& error,
                            uint16_t& position);

inline constexpr size_t kErasedBlockWords = 4096;
inline constexpr uint32_t kErasedRunWords = 256;

// The state a scan leaves: the index of the word it stopped at and that word's two bytes.
struct SErasedBlockScan
{
    uint32_t wordIndex = 0;
    uint8_t lowByte = 0;
    uint8_t highByte = 0;
};

// Scans the words the buffer holds (at most 4096) for a run of 256 words 0xFFFF: 1 with the index
// of the run's last word, or 0 with the index at the number of words scanned. With zeroRuns every
// 0xFFFF word met is zeroed, also in runs too short to count.
int FindErasedBlock(SErasedBlockScan& scan, std::span<uint16_t> words, bool zeroRuns);

// Scale of the unit letter, the second character of the text: 'd' 1, 'g' 0.001, 'j' 0.000001,
// anything else (and a text shorter than two characters) 0.
float UnitLetterScale(std::u16string_view unit);

// Replaces the array by n zeroed words (null while the new one is allocated).
bool ResetWordArray(std::unique_ptr<uint32_t[]>& words, size_t n);

// Makes the vector n samples of time 0 and value 0; the second form also stores n in count.
int ResetSampleVector(std::vector<DataStreamSample<float>>& samples, size_t n);
int ResetSampleVector(std::vector<DataStreamSample<float>>& samples, uint32_t n, uint32_t& count);
