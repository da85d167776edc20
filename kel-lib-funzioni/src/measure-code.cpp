/*
 * Matches measure codes against patterns and turns codes or single field values into text.
 * Compile-time checks on the enumerator tables come first, because the lookups rely on them: a
 * field value is used directly as a row index, and narrow texts are widened one byte at a time.
 * The diagnostic text is built as a narrow string from enumerator names and widened once at the
 * end, while the three name getters widen a row's display text.
 */
#include "kel-lib-funzioni/src/measure-code.h"

#include <iterator>
#include <string_view>

namespace
{

constexpr bool IsAscii(const char* text)
{
    for (; *text != '\0'; ++text)
    {
        // Where plain char is signed, a byte above 0x7F would be negative and pass this test
        // without the cast.
        if (static_cast<unsigned char>(*text) > 0x7F)
            return false;
    }
    return true;
}

template <size_t N>
constexpr bool TableIsSound(const SFidEnumerator (&table)[N])
{
    for (size_t i = 0; i < N; ++i)
    {
        // With id equal to the index, table[value] finds a row without a search.
        if (table[i].id != static_cast<int64_t>(i))
            return false;
        if (!IsAscii(table[i].name) || !IsAscii(table[i].text))
            return false;
    }
    return true;
}

// Row index equals id, and every text is ASCII, so widening byte by byte is the UTF-8 decoding.
static_assert(std::size(kFidPhiEnumerators) == 48 && TableIsSound(kFidPhiEnumerators));
// The PHI, OBJ and POS counts 48, 102 and 27 are also the field values in the header's end-row
// codes, each one past the last row here. A row added to one of these tables would take a value
// that now marks an end.
static_assert(std::size(kFidObjEnumerators) == 102 && TableIsSound(kFidObjEnumerators));
static_assert(std::size(kFidPosEnumerators) == 27 && TableIsSound(kFidPosEnumerators));
static_assert(std::size(kFidDettagliEnumerators) == 12 && TableIsSound(kFidDettagliEnumerators));
static_assert(std::size(kFidSpecGpsEnumerators) == 9 && TableIsSound(kFidSpecGpsEnumerators));
static_assert(std::size(kFidSpecLapTimeEnumerators) == 4 && TableIsSound(kFidSpecLapTimeEnumerators));
static_assert(std::size(kFidSpecMisCameraEnumerators) == 1 && TableIsSound(kFidSpecMisCameraEnumerators));
static_assert(std::size(kFidSpecOdoEnumerators) == 1 && TableIsSound(kFidSpecOdoEnumerators));
static_assert(std::size(kFidSpecRaceTimingEnumerators) == 6 && TableIsSound(kFidSpecRaceTimingEnumerators));
// A 2-bit field can only hold 0 to 3, so four rows let DescribeFidErrors index these tables
// without a range check.
static_assert(std::size(kFidInOutEnumerators) == 4 && TableIsSound(kFidInOutEnumerators));
static_assert(std::size(kFidLeftRightEnumerators) == 4 && TableIsSound(kFidLeftRightEnumerators));
static_assert(std::size(kFidFrontRearEnumerators) == 4 && TableIsSound(kFidFrontRearEnumerators));
static_assert(std::size(kFidUpDownEnumerators) == 4 && TableIsSound(kFidUpDownEnumerators));

// Holds the wide PHI texts to the narrow ones, character by character; the sizes are compared
// first so that no index runs past the shorter side.
constexpr bool WideTextsMatch()
{
    if (std::size(kFidPhiWideTexts) != std::size(kFidPhiEnumerators))
        return false;
    for (size_t i = 0; i < std::size(kFidPhiEnumerators); ++i)
    {
        std::string_view narrow = kFidPhiEnumerators[i].text;
        std::wstring_view wide = kFidPhiWideTexts[i];
        if (narrow.size() != wide.size())
            return false;
        for (size_t k = 0; k < narrow.size(); ++k)
        {
            if (static_cast<wchar_t>(static_cast<unsigned char>(narrow[k])) != wide[k])
                return false;
        }
    }
    return true;
}
static_assert(WideTextsMatch());

std::wstring Widen(const char* text)
{
    std::wstring out;
    for (; *text != '\0'; ++text)
        out.push_back(static_cast<unsigned char>(*text));
    return out;
}

template <size_t N>
std::wstring TextOf(const SFidEnumerator (&table)[N], int index)
{
    // A negative index becomes a large unsigned value, so this one test rejects both ends.
    if (static_cast<unsigned>(index) >= N)
        return std::wstring();
    return Widen(table[index].text);
}

template <size_t N>
const char* NameOr(const SFidEnumerator (&table)[N], uint32_t value, const char* error)
{
    return value < N ? table[value].name : error;
}

} // namespace

int MatchFid(FID pattern, FID code, int full)
{
    // Without this, a pattern of 0 would pass every test below, as its fields are all wildcards.
    if (pattern == 0)
        return 0;
    constexpr FID kFieldMasks[] = {0x7Fu, 0x7F80u, 0xF8000u};
    for (FID mask : kFieldMasks)
    {
        if ((pattern & mask) != 0 && (pattern & mask) != (code & mask))
            return 0;
    }
    if (full == 0)
        return 1;
    // The test goes one way: a numbered pattern needs a numbered code, but an unnumbered pattern
    // also accepts a numbered one, whose number bits are then compared as side groups.
    if (FidIsNumbered(pattern) && !FidIsNumbered(code))
        return 0;
    // A numbered pattern is compared on the same 2-bit groups, i.e. on its number's bits.
    constexpr FID kGroupMasks[] = {0x3u << 20, 0x3u << 23, 0x3u << 25, 0x3u << 27};
    // Each zero group is a wildcard by itself, so a numbered pattern does not demand an equal
    // number: number 4 sets only the middle group and also matches number 5, while number 0
    // matches any number.
    for (FID mask : kGroupMasks)
    {
        if ((pattern & mask) != 0 && (pattern & mask) != (code & mask))
            return 0;
    }
    return 1;
}

std::wstring DescribeFidErrors(FID code)
{
    // For 0x3330 (PHI 48, OBJ 102) both values are one past their tables, and the result is
    // "13104; PHI err, OBJ err".
    std::string text = std::to_string(code) + "; ";
    auto add = [&text](const char* part) {
        text += ", ";
        text += part;
    };
    const uint32_t phi = FidPhi(code);
    text += NameOr(kFidPhiEnumerators, phi, "PHI err");
    // In a package code the OBJ and POS bits hold DETTAGLI and SPEC. These two are written even
    // when 0, unlike OBJ and POS below, and DETTAGLI selects the table that names SPEC.
    if (phi == FID_PHI_PACKAGE)
    {
        const uint32_t dettagli = FidDettagli(code);
        const uint32_t specField = FidSpec(code);
        add(NameOr(kFidDettagliEnumerators, dettagli, "DET err"));
        switch (dettagli)
        {
        case FID_DETTAGLI_LAPTIME: add(NameOr(kFidSpecLapTimeEnumerators, specField, "SPE err")); break;
        case FID_DETTAGLI_GPS: add(NameOr(kFidSpecGpsEnumerators, specField, "SPE err")); break;
        case FID_DETTAGLI_MISURE_CAMERA_BASE: add(NameOr(kFidSpecMisCameraEnumerators, specField, "SPE err")); break;
        case FID_DETTAGLI_TOTAL_ODOMETER:
        case FID_DETTAGLI_RESETTABLE_ODOMETER: add(NameOr(kFidSpecOdoEnumerators, specField, "SPE err")); break;
        case FID_DETTAGLI_RACE_TIMING_LAPTIME:
        case FID_DETTAGLI_RACE_TIMING_GAP:
        case FID_DETTAGLI_RACE_TIMING_PERSONAL: add(NameOr(kFidSpecRaceTimingEnumerators, specField, "SPE err")); break;
        default: add("SPE err"); break;
        }
    }
    else
    {
        if (FidObj(code) != 0)
            add(NameOr(kFidObjEnumerators, FidObj(code), "OBJ err"));
        if (FidPos(code) != 0)
            add(NameOr(kFidPosEnumerators, FidPos(code), "POS err"));
    }
    if (FidInOut(code) != 0)
        add(kFidInOutEnumerators[FidInOut(code)].name);
    // The number and the three side groups occupy the same bits 23-28, so only the reading chosen
    // by the flag is written.
    if (FidIsNumbered(code))
    {
        text += ", (num = " + std::to_string(FidNumber(code)) + ")";
    }
    else
    {
        if (FidLeftRight(code) != 0)
            add(kFidLeftRightEnumerators[FidLeftRight(code)].name);
        if (FidFrontRear(code) != 0)
            add(kFidFrontRearEnumerators[FidFrontRear(code)].name);
        if (FidUpDown(code) != 0)
            add(kFidUpDownEnumerators[FidUpDown(code)].name);
    }
    if (FidReserved(code) != 0)
        text += ", (dummy != 0)";
    // Byte-wise widening is enough here: the table names are checked as ASCII above, and the rest
    // is digits and ASCII literals.
    return Widen(text.c_str());
}

std::wstring GetQuantityName(int phi) { return TextOf(kFidPhiEnumerators, phi); }

std::wstring GetMeasuredObjectName(int obj) { return TextOf(kFidObjEnumerators, obj); }

std::wstring GetPositionName(int pos) { return TextOf(kFidPosEnumerators, pos); }
