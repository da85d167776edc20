#pragma once
// Plain records of the application settings: the settings forced on the user, those remembered
// for one computer, sets of property names and a few small records of the same module. Reading
// and writing them is the business of their callers.
#include <array>
#include <cstdint>
#include <set>
#include <string>

// Pair i is (has_value[i], value[i]): a value that is either set or left to the user.
struct SImpostazioniForced
{
    static constexpr size_t kPairs = 8;

    SImpostazioniForced() = default;
    SImpostazioniForced(const SImpostazioniForced&) = default;
    SImpostazioniForced& operator=(const SImpostazioniForced&) = default;
    virtual ~SImpostazioniForced() = default;

    bool operator==(const SImpostazioniForced& other) const = default;

    // A set pair of the other record is copied; a clear one clears this flag but keeps its text.
    void MergeFrom(const SImpostazioniForced& other);

    std::array<bool, kPairs> has_value{};
    std::array<std::wstring, kPairs> value;
};

struct SImpostazioniLastPerPC
{
    static constexpr size_t kPairs = 2;
    // The forced pair behind each of this record's pairs.
    static constexpr std::array<size_t, kPairs> kForcedPair = {2, 4};

    SImpostazioniLastPerPC() = default;
    SImpostazioniLastPerPC(const SImpostazioniLastPerPC&) = default;
    SImpostazioniLastPerPC& operator=(const SImpostazioniLastPerPC&) = default;
    virtual ~SImpostazioniLastPerPC() = default;

    bool operator==(const SImpostazioniLastPerPC& other) const = default;

    void MergeFrom(const SImpostazioniLastPerPC& other);
    // The merge rule of MergeFrom, pair by pair from the forced pairs of kForcedPair.
    void SetFromForced(const SImpostazioniForced& forced);

    std::array<bool, kPairs> has_value{};
    std::array<std::wstring, kPairs> value;
};

struct SSetsOfProperties
{
    static constexpr size_t kSets = 8;

    SSetsOfProperties() = default;
    SSetsOfProperties(const SSetsOfProperties&) = default;
    SSetsOfProperties& operator=(const SSetsOfProperties&) = default;
    virtual ~SSetsOfProperties() = default;

    bool operator==(const SSetsOfProperties& other) const = default;

    std::array<std::set<std::wstring>, kSets> sets;
};

struct STextTriple
{
    STextTriple() = default;
    STextTriple(std::wstring first, std::wstring second, std::wstring third);

    std::wstring first;
    std::wstring second;
    std::wstring third;
};

struct SSettingsEntry
{
    SSettingsEntry() = default;
    // The arguments come in the order the callers hold them, not in field order; `flag2` is
    // always cleared.
    SSettingsEntry(std::string key, std::wstring text3, std::wstring text1, std::wstring text2, std::wstring text4,
                   std::wstring text5, int32_t number1, int32_t number2, int16_t number16, uint8_t flag1,
                   int32_t number3);

    std::string key;
    std::wstring text1;
    std::wstring text2;
    std::wstring text3;
    std::wstring text4;
    std::wstring text5;
    int32_t number1 = 0;
    int32_t number2 = 0;
    int16_t number16 = 0;
    uint8_t flag1 = 1;
    int32_t number3 = 0;
    uint8_t flag2 = 0;
};

// A header word, a fixed field of N bytes and a trailing word.
template <size_t N>
struct SFixedBlock
{
    int32_t header = 1;
    std::array<uint8_t, N> data{};
    int32_t trailer = 0;
};
using SSmallBlock = SFixedBlock<8>;
using SMediumBlock = SFixedBlock<48>;
using SLargeBlock = SFixedBlock<200>;

struct SIndexFlag
{
    int32_t kind = 1;
    int32_t index = -1;
    uint8_t flag = 0;
};
