/*
 * Translates nation and sub-nation codes between their stored 4-byte fields and the wide strings
 * shown to users. NationCodesToIso and NationCodesFromIso are the two directions and share the
 * tables kCaribbean and kBritish, in which the position of an entry is its stored number. The
 * display functions for variants and summaries both go through DisplayCodes, which asks
 * NationOfNearestTrack when the record has no nation. That search runs over the one list behind
 * ReferenceTrackList, so the list has to be filled before it can find anything.
 */
#include "kel-lib-tkk/src/track-formats/nation-codes.h"

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// The islands filed under "029", by their sub-nation "01" to "16".
constexpr const wchar_t* kCaribbean[] = {L"AI", L"AW", L"BS", L"BB", L"BM", L"BQ", L"CU", L"CW",
                                         L"DM", L"GD", L"GP", L"GY", L"HT", L"MQ", L"KN", L"SR"};
// Stored as "01" to "04" in this order. Moving or inserting an entry would change what existing
// records mean.
constexpr const wchar_t* kBritish[] = {L"ENG", L"SCT", L"WLS", L"NIR"};

// A code of four characters fills the field and has no terminating zero, hence the limit on i
// beside the test for 0.
std::wstring CodeText(const uint8_t field[4])
{
    std::wstring out;
    for (size_t i = 0; i < 4 && field[i] != 0; ++i)
        out.push_back(static_cast<wchar_t>(field[i]));
    return out;
}

// "01" for 0, "16" for 15.
std::wstring TwoDigits(size_t i)
{
    // For i = 9 this gives 10 / 10 = 1 and 10 % 10 = 0, so "10". Two digits suffice up to i = 98.
    return {static_cast<wchar_t>(L'0' + (i + 1) / 10), static_cast<wchar_t>(L'0' + (i + 1) % 10)};
}

// The size comes from the array type, so a table can grow without a change here. Gives -1 when the
// code is not in it; the comparison is case-sensitive.
template <size_t N>
int IndexOf(const wchar_t* const (&table)[N], const std::wstring& code)
{
    for (size_t i = 0; i < N; ++i)
        if (code == table[i])
            return static_cast<int>(i);
    return -1;
}

// Compares whole texts, so "1" or "001" match nothing. With a count of 4, "05" gives -1 as well.
int SubNationNumber(const std::wstring& sub, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (sub == TwoDigits(i))
            return static_cast<int>(i);
    return -1;
}

bool DisplayCodes(const uint8_t* nation, const uint8_t* subNation, int32_t latitude, int32_t longitude,
                  std::wstring& displayNation, std::wstring& displaySubNation)
{
    if (NationCodesToIso(nation, subNation, displayNation, displaySubNation))
        return true;
    // Positions are stored in units of 1e-7 degrees: 456210000 is 45.621. Both outputs are already
    // empty at this point, so the "IT" fallback comes with an empty sub-nation.
    NationOfNearestTrack(latitude * 1e-7, longitude * 1e-7, displayNation, displaySubNation);
    return false;
}
} // namespace

bool NationCodesToIso(const uint8_t nation[4], const uint8_t subNation[4], std::wstring& displayNation,
                      std::wstring& displaySubNation)
{
    displayNation = CodeText(nation);
    displaySubNation = CodeText(subNation);
    // A sub-nation means nothing without its nation, so it is dropped too.
    if (displayNation.empty())
    {
        displaySubNation.clear();
        return false;
    }
    if (displayNation == L"GB")
    {
        // Bermuda is stored as "GB" without a sub-nation, so an empty one decides the case. A text
        // that is no known number stays as it is.
        if (displaySubNation.empty())
            displayNation = L"BM";
        else if (const int i = SubNationNumber(displaySubNation, std::size(kBritish)); i >= 0)
            displaySubNation = kBritish[i];
    }
    else if (displayNation == L"CS")
    {
        displayNation = L"RS";
        displaySubNation.clear();
    }
    else if (displayNation == L"029")
    {
        // "029" with "07" has index 6 and becomes "CU". With an unknown number both codes are
        // shown as stored.
        if (const int i = SubNationNumber(displaySubNation, std::size(kCaribbean)); i >= 0)
        {
            displayNation = kCaribbean[i];
            displaySubNation.clear();
        }
    }
    return true;
}

void NationCodesFromIso(const std::wstring& displayNation, const std::wstring& displaySubNation, uint8_t nation[4],
                        uint8_t subNation[4])
{
    std::wstring n = displayNation, s = displaySubNation;
    // BM has to be handled before the table search: it is also in kCaribbean and would otherwise
    // be stored as "029" with "05". Reading accepts both forms.
    if (n == L"GB")
    {
        if (const int i = IndexOf(kBritish, s); i >= 0)
            s = TwoDigits(static_cast<size_t>(i));
    }
    else if (n == L"BM")
    {
        // Bermuda stays what it was stored as before the Caribbean table existed.
        n = L"GB";
        s.clear();
    }
    else if (n == L"RS")
    {
        n = L"CS";
        s.clear();
    }
    else if (const int i = IndexOf(kCaribbean, n); i >= 0)
    {
        n = L"029";
        s = TwoDigits(static_cast<size_t>(i));
    }
    StoreNationCode(nation, WStringToUtf8(n));
    StoreNationCode(subNation, WStringToUtf8(s));
}

void SetNationCodesFromIso(STagInfoVarianteTKK_fw& variant, const std::wstring& displayNation,
                           const std::wstring& displaySubNation)
{
    NationCodesFromIso(displayNation, displaySubNation, variant.At(STagInfoVarianteTKK_fw::kNation),
                       variant.At(STagInfoVarianteTKK_fw::kSubNation));
}

void StoreNationCode(uint8_t field[4], const std::string& text)
{
    // The zeros behind a shorter code mark its end for CodeText, and nothing of a longer earlier
    // code remains.
    std::memset(field, 0, 4);
    std::memcpy(field, text.data(), std::min<size_t>(4, text.size()));
}

std::vector<STrackSummary>& ReferenceTrackList()
{
    // One list for the whole program, created on the first call and handed out by reference, so
    // what a caller adds is seen by later searches.
    static std::vector<STrackSummary> list;
    return list;
}

bool NationOfNearestTrack(double latitude, double longitude, std::wstring& displayNation,
                          std::wstring& displaySubNation)
{
    const STrackSummary* nearest = nullptr;
    // Larger than any distance on Earth, so the first track can win. The comparison is strict, and
    // of two equally near tracks the earlier one is kept.
    double best = 1e300;
    for (const STrackSummary& s : ReferenceTrackList())
    {
        const double d = HaversineDistance(latitude, longitude, s.Get<int32_t, STrackSummary::kLatitude>() * 1e-7,
                                           s.Get<int32_t, STrackSummary::kLongitude>() * 1e-7);
        if (d < best)
        {
            best = d;
            nearest = &s;
        }
    }
    // A nearest track without a nation of its own lends none: searching again from its position
    // would only find it again.
    std::wstring nation, subNation;
    // A 0 in either coordinate counts as unplaced. The codes go to local strings first, because
    // NationCodesToIso empties its outputs when it fails and the caller's sub-nation must stay
    // untouched.
    if (nearest != nullptr && nearest->Get<int32_t, STrackSummary::kLatitude>() != 0 &&
        nearest->Get<int32_t, STrackSummary::kLongitude>() != 0 &&
        NationCodesToIso(nearest->At(STrackSummary::kNation), nearest->At(STrackSummary::kSubNation), nation,
                         subNation))
    {
        displayNation = nation;
        displaySubNation = subNation;
        return true;
    }
    displayNation = L"IT";
    return false;
}

bool GetDisplayNationCodes(const STagInfoVarianteTKK_fw& variant, std::wstring& displayNation,
                           std::wstring& displaySubNation)
{
    using V = STagInfoVarianteTKK_fw;
    return DisplayCodes(variant.At(V::kNation), variant.At(V::kSubNation), variant.Get<int32_t, V::kLatitude>(),
                        variant.Get<int32_t, V::kLongitude>(), displayNation, displaySubNation);
}

bool GetSummaryDisplayNationCodes(const STrackSummary& summary, std::wstring& displayNation,
                                  std::wstring& displaySubNation)
{
    using S = STrackSummary;
    return DisplayCodes(summary.At(S::kNation), summary.At(S::kSubNation), summary.Get<int32_t, S::kLatitude>(),
                        summary.Get<int32_t, S::kLongitude>(), displayNation, displaySubNation);
}
