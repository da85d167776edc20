/*
 * Copies flag-and-text pairs between settings records by the single rule in MergePair, and builds
 * the small text records from their arguments.
 */
#include "kel-lib-utils/src/app-utils/settings-records.h"

#include <utility>

namespace
{
// Merging a clear pair into (true, "x") leaves (false, "x"). The defaulted operator== still
// compares that leftover text, so records with equal flags may differ.
void MergePair(bool& flag, std::wstring& text, bool otherFlag, const std::wstring& otherText)
{
    flag = otherFlag;
    if (otherFlag)
        text = otherText;
}
} // namespace

void SImpostazioniForced::MergeFrom(const SImpostazioniForced& other)
{
    for (size_t i = 0; i < kPairs; ++i)
        MergePair(has_value[i], value[i], other.has_value[i], other.value[i]);
}

void SImpostazioniLastPerPC::MergeFrom(const SImpostazioniLastPerPC& other)
{
    for (size_t i = 0; i < kPairs; ++i)
        MergePair(has_value[i], value[i], other.has_value[i], other.value[i]);
}

void SImpostazioniLastPerPC::SetFromForced(const SImpostazioniForced& forced)
{
    // Pair 0 is taken from forced pair 2 and pair 1 from forced pair 4.
    for (size_t i = 0; i < kPairs; ++i)
        MergePair(has_value[i], value[i], forced.has_value[kForcedPair[i]], forced.value[kForcedPair[i]]);
}

STextTriple::STextTriple(std::wstring first, std::wstring second, std::wstring third)
    : first(std::move(first)), second(std::move(second)), third(std::move(third))
{
}

// Five arguments share the type std::wstring, with text3 ahead of text1, so a swapped pair
// compiles without complaint.
SSettingsEntry::SSettingsEntry(std::string key, std::wstring text3, std::wstring text1, std::wstring text2,
                               std::wstring text4, std::wstring text5, int32_t number1, int32_t number2,
                               int16_t number16, uint8_t flag1, int32_t number3)
    : key(std::move(key)), text1(std::move(text1)), text2(std::move(text2)), text3(std::move(text3)),
      text4(std::move(text4)), text5(std::move(text5)), number1(number1), number2(number2), number16(number16),
      flag1(flag1), number3(number3), flag2(0)
{
}
