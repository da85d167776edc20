/*
 * Turns fixed-size name fields into text and paths, checks names, scans flash words for erased
 * runs and resets buffers. The name functions all build on GetNameFieldText, which bounds the text
 * by the field, and differ in whether they cut it and how they join it to a folder. Nothing is
 * kept between calls; results go back through return values and the caller's references.
 */
#include "kel-lib-streams-db/src/formats/SessionHelpers.h"

#include "kel-lib-util-func/src/text/text-conversion.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
// One less than the field's 40 bytes: a name that fills the field without a zero loses its last
// byte in GetNameField, while the path functions keep it.
constexpr size_t kNameFieldShownBytes = 39;

bool InSet(const char* set, unsigned char byte)
{
    // The terminator is not a member of the set.
    return set != nullptr && byte != 0 && std::strchr(set, byte) != nullptr;
}
} // namespace

// The view points into the field's own bytes, so it is valid only as long as they are; the callers
// here copy it into a string before decoding.
std::string_view GetNameFieldText(NameField field)
{
    const char* text = reinterpret_cast<const char*>(field.data());
    const void* zero = std::memchr(text, 0, field.size());
    const size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text) : field.size();
    return std::string_view(text, length);
}

std::wstring GetNameField(NameField field)
{
    const std::string_view text = GetNameFieldText(field);
    return Utf8ToWString(std::string(text.substr(0, kNameFieldShownBytes)));
}

std::wstring GetNameFieldPath(NameField field, std::wstring_view folder)
{
    std::wstring path(folder);
    path += L'\\';
    path += Utf8ToWString(std::string(GetNameFieldText(field)));
    return path;
}

std::wstring GetNameFieldPathInFolder(NameField field, std::wstring_view folderWithSeparator)
{
    std::wstring path(folderWithSeparator);
    path += Utf8ToWString(std::string(GetNameFieldText(field)));
    return path;
}

bool ValidateNameCharacters(std::wstring_view text, const char* allowed1, const char* allowed2, int32_t& error,
                            uint16_t& position)
{
    for (size_t i = 0; i < text.size() && text[i] != L'\0'; ++i)
    {
        const wchar_t ch = text[i];
        const auto low = static_cast<unsigned char>(static_cast<uint32_t>(ch) & 0xFF);
        // ASCII letters and digits only: the C runtimes' wide tables disagree on the rest.
        const bool letterOrDigit = ch < 0x80 && std::isalnum(static_cast<unsigned char>(ch)) != 0;
        // The sets are matched against the low byte alone: U+0141 has low byte 0x41 and passes
        // only if a set holds 'A', while U+0100 has low byte 0 and is always refused.
        if (letterOrDigit || (low & 0x80) != 0 || InSet(allowed1, low) || InSet(allowed2, low))
            continue;
        position = static_cast<uint16_t>(std::min<size_t>(i, UINT16_MAX));
        error = kNameCharacterError;
        return false;
    }
    position = 0;
    error = 0;
    return true;
}

int FindErasedBlock(SErasedBlockScan& scan, std::span<uint16_t> words, bool zeroRuns)
{
    const size_t count = std::min(words.size(), kErasedBlockWords);
    uint32_t run = 0;
    // The caller's scan is the loop counter, so the index survives either return. A run that
    // begins at word 10 is reported at 265, its start being the index less 255.
    for (scan.wordIndex = 0; scan.wordIndex < count; ++scan.wordIndex)
    {
        uint16_t& word = words[scan.wordIndex];
        scan.lowByte = static_cast<uint8_t>(word & 0xFF);
        scan.highByte = static_cast<uint8_t>(word >> 8);
        if (scan.lowByte != 0xFF || scan.highByte != 0xFF)
        {
            run = 0;
            continue;
        }
        // The two bytes were taken before this, so after a find they still read 0xFF although the
        // word is now zero. Words beyond the find are left as they were.
        if (zeroRuns)
            word = 0;
        if (++run == kErasedRunWords)
            return 1;
    }
    return 0;
}

float UnitLetterScale(std::u16string_view unit)
{
    if (unit.size() < 2)
        return 0.0f;
    switch (unit[1])
    {
    case u'd': return 1.0f;
    case u'g': return 0.001f;
    case u'j': return 0.000001f;
    default: return 0.0f;
    }
}

bool ResetWordArray(std::unique_ptr<uint32_t[]>& words, size_t n)
{
    words.reset();
    // The parentheses zero the words. A failed allocation throws and leaves the pointer null, so
    // false is never returned.
    words.reset(new uint32_t[n]());
    return true;
}

int ResetSampleVector(std::vector<DataStreamSample<float>>& samples, size_t n)
{
    // Without the clear, resize would keep the old samples and fill only the added ones.
    samples.clear();
    samples.resize(n, DataStreamSample<float>(0, 0.0f));
    return 1;
}

int ResetSampleVector(std::vector<DataStreamSample<float>>& samples, uint32_t n, uint32_t& count)
{
    ResetSampleVector(samples, static_cast<size_t>(n));
    count = n;
    return 1;
}

SSixWordRecord& SSixWordRecord::operator=(const SSixWordRecord& other)
{
    // The lead is left out here only; the defaulted copy constructor does copy it.
    std::copy(std::begin(other.values), std::end(other.values), std::begin(values));
    return *this;
}

CWideValueRecord& CWideValueRecord::operator=(const CWideValueRecord& other)
{
    std::copy(std::begin(other.words), std::end(other.words), std::begin(words));
    std::memcpy(blocks, other.blocks, sizeof(blocks));
    value = other.value;
    return *this;
}
