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

// Records with fixed defaults and no reader in this library; their widths and defaults are all
// there is to them. The default CDE and FT1 records of the channel converters are the TLM
// converters' own SChannelCdeRecord and SChannelFt1Record.
struct SKeyedWordRecord
{
    uint16_t value = 0;
    uint32_t key = 0x58635FA9;
};

struct SIdValueRecord
{
    uint32_t id = 0xFFFF;
    uint16_t value = 0;
};

struct SIdRecord
{
    uint32_t id = 0xFFFF;
};

struct SCounterRecord
{
    uint64_t first = 0;
    uint64_t second = 0;
    uint32_t third = 0;
    uint32_t fourth = 660;
    uint32_t fifth = 50;
    uint64_t sixth = 0;
};

struct SEntryTableRecord
{
    struct SEntryPair
    {
        uint64_t first = 0;
        uint16_t firstTag = 0;
        uint64_t second = 0;
        uint16_t secondTag = 0;
    };
    uint32_t headerValue = 0;
    uint16_t headerTag = 0;
    SEntryPair entries[32];
};

// Assignment copies the six values and keeps the member ahead of them.
struct SSixWordRecord
{
    uint32_t lead = 0;
    uint32_t values[6] = {};

    SSixWordRecord() = default;
    SSixWordRecord(const SSixWordRecord&) = default;
    SSixWordRecord& operator=(const SSixWordRecord& other);
};

// Assignment copies the ten words, the five 16-byte values and the double, in that order.
class CWideValueRecord
{
public:
    CWideValueRecord() = default;
    CWideValueRecord(const CWideValueRecord&) = default;
    CWideValueRecord& operator=(const CWideValueRecord& other);
    virtual ~CWideValueRecord() = default;

    uint64_t words[10] = {};
    uint8_t blocks[5][16] = {};
    double value = 0.0;
};
