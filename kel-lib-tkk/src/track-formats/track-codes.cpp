/*
 * Maps the integer codes of track types, surfaces and standard lengths to texts and picks the
 * standard length closest to a measured one. Constant tables hold the data, and small templates
 * search the type and surface tables in both directions. Short texts are returned as they stand,
 * while display names go through gettext at each call. StandardLengthForType chooses by type and
 * country between the oval and drag searches, and SetStandardLength stores a code and a length in
 * a variant record.
 */
#include "kel-lib-tkk/src/track-formats/track-codes.h"

#include "kel-lib-gettext-2/src/Engine.h"

#include <cmath>
#include <iterator>

namespace
{
struct NamedCode
{
    int32_t code;
    const wchar_t* text;
    // Lookup text for gettext, so a changed spelling here needs the same change in the
    // translations.
    const wchar_t* name;
};

constexpr NamedCode kTrackTypes[] = {
    {1, L"race", L"Race Track"}, {2, L"kart", L"Kart Track"},    {3, L"oval", L"Oval"},
    {5, L"drag", L"Drag Strip"}, {6, L"rally", L"Rally"},        {7, L"hill", L"Hill Climb"},
    {8, L"mx", L"Motocross"},    {9, L"openc", L"Open Circuit"}, {10, L"roval", L"ROval"},
    {11, L"off", L"Off Road"},   {12, L"drift", L"Drifting"},
};

// Each code is a single bit; a combination such as 3, paved and dirt together, matches no row and
// counts as unnamed.
constexpr NamedCode kSurfaces[] = {
    {1, L"paved", L"Paved"}, {2, L"dirt", L"Dirt"},    {4, L"ice", L"Ice"},
    {8, L"water", L"Water"}, {16, L"combo", L"Combo"},
};

struct StandardLength
{
    int32_t code;
    const wchar_t* label;
    // Which searches may pick the length; 1/8 mi and 1/4 mi serve both.
    bool drag, oval;
};

// Keep the codes ascending, since Nearest lets the earlier row win a tie. A code is the length in
// 0.0001 m: 1/8 mi is 201.168 m, hence 2011680.
constexpr StandardLength kLengths[] = {
    {804672, L"1/20 mi", false, true},  {1005840, L"330 ft", true, false},    {1524000, L"500 ft", true, false},
    {1609344, L"1/10 mi", false, true}, {1788160, L"1/9 mi", false, true},    {2011680, L"1/8 mi", true, true},
    {2299063, L"1/7 mi", false, true},  {2682240, L"1/6 mi", false, true},    {3048000, L"1000 ft", true, false},
    {3218689, L"1/5 mi", false, true},  {4023361, L"1/4 mi", true, true},     {4828033, L"3/10 mi", false, true},
    {5029201, L"5/16 mi", false, true}, {5364481, L"1/3 mi", false, true},    {6035041, L"3/8 mi", false, true},
    {6437378, L"4/10 mi", false, true}, {8046722, L"1/2 mi", false, true},    {9656067, L"6/10 mi", false, true},
    {10058403, L"5/8 mi", false, true}, {11040103, L"0.686 mi", false, true}, {11265411, L"7/10 mi", false, true},
    {12070083, L"3/4 mi", false, true}, {12874756, L"8/10 mi", false, true},  {16093445, L"1 mi", false, true},
    {32186890, L"2 mi", false, true},   {40233612, L"2.5 mi", false, true},
};

// Null when no row has the code; callers turn that into an empty text or a fallback name.
template <size_t N>
const NamedCode* Find(const NamedCode (&table)[N], int32_t code)
{
    for (const NamedCode& c : table)
        if (c.code == code)
            return &c;
    return nullptr;
}

template <size_t N>
int32_t Parse(const NamedCode (&table)[N], const std::wstring& text, int32_t unknown)
{
    for (const NamedCode& c : table)
        if (text == c.text)
            return c.code;
    return unknown;
}

std::wstring Translated(const wchar_t* text) { return gettext(text); }

template <size_t N>
std::wstring ShortText(const NamedCode (&table)[N], int32_t code)
{
    const NamedCode* c = Find(table, code);
    return c ? c->text : L"";
}

// A code without a name gives the fallback's translation, or nothing when asked to.
template <size_t N>
std::wstring DisplayName(const NamedCode (&table)[N], int32_t code, bool emptyWhenUnnamed, const wchar_t* fallback)
{
    if (const NamedCode* c = Find(table, code))
        return Translated(c->name);
    return emptyWhenUnnamed ? std::wstring() : Translated(fallback);
}

// The candidates walk in ascending code order; custom (0) first, at distance |L|.
int32_t Nearest(double metres, bool StandardLength::*set)
{
    if (metres == 0)
        return 0;
    double best = 1000000;
    int32_t result = 0;
    if (std::fabs(metres) < best)
        best = std::fabs(metres);
    // For 200 m in the drag set, custom starts at distance 200, 330 ft gives 99.416, 500 ft 47.6
    // and 1/8 mi 1.168, so 2011680 wins. For 50 m custom stays ahead, as 330 ft is 50.584 away.
    for (const StandardLength& l : kLengths)
    {
        if (!(l.*set))
            continue;
        const double d = std::fabs(l.code * 0.0001 - metres);
        if (d < best)
        {
            best = d;
            result = l.code;
        }
    }
    return result;
}
} // namespace

int32_t ParseTrackType(const std::wstring& text) { return Parse(kTrackTypes, text, kTrackTypeUnknown); }

std::wstring TrackTypeToText(int32_t type) { return ShortText(kTrackTypes, type); }

std::wstring TrackTypeDisplayName(int32_t type, bool emptyWhenUnnamed)
{
    return DisplayName(kTrackTypes, type, emptyWhenUnnamed, L"Race Track");
}

// Defined by exclusion: drifting (12) is neither kind, while codes without a table row, such as 4
// or 13, count as closed.
bool IsClosedCircuitType(int32_t type) { return !IsPointToPointType(type) && type != 12; }
bool IsPointToPointType(int32_t type) { return type == 5 || type == 6 || type == 7 || type == 9; }

int32_t ParseSurfaceType(const std::wstring& text) { return Parse(kSurfaces, text, kSurfaceUnknown); }

std::wstring SurfaceTypeToText(int32_t surface) { return ShortText(kSurfaces, surface); }

std::wstring SurfaceDisplayName(int32_t surface, bool emptyWhenUnnamed)
{
    return DisplayName(kSurfaces, surface, emptyWhenUnnamed, L"Paved");
}

std::wstring TrackSourceName(int32_t source)
{
    switch (source)
    {
    case 1: return L"Scr";
    case 2: return L"Mag";
    case 3: return L"Opt";
    default: return L"Usr";
    }
}

bool IsStandardLengthCode(int32_t code)
{
    for (const StandardLength& l : kLengths)
        if (l.code == code)
            return true;
    return false;
}

std::wstring StandardLengthName(int32_t code)
{
    for (const StandardLength& l : kLengths)
        if (l.code == code)
            return l.label;
    return L"custom";
}

void SetStandardLength(STagInfoVarianteTKK_fw& variant, const int32_t* code, const float* length)
{
    using V = STagInfoVarianteTKK_fw;
    // Cleared first so that a null pointer or an unknown code leaves 0 instead of the former
    // value.
    variant.Set<int32_t, V::kLengthCode>(0);
    variant.Set<float, V::kLength>(0.0f);
    if (code != nullptr && IsStandardLengthCode(*code))
        variant.Set<int32_t, V::kLengthCode>(*code);
    // Not compared with the code, so keeping the two consistent is up to the caller.
    if (length != nullptr)
        variant.Set<float, V::kLength>(*length);
}

bool IsOvalLengthCountry(const std::wstring& country)
{
    return country == L"US" || country == L"CA" || country == L"MX";
}

int32_t NearestDragStripLength(double metres) { return Nearest(metres, &StandardLength::drag); }
int32_t NearestOvalLength(double metres) { return Nearest(metres, &StandardLength::oval); }

void StandardLengthForType(int32_t type, double metres, const std::wstring& country, int32_t& code)
{
    // 13, which ParseTrackType returns for unmatched text, passes this check and ends as custom.
    if (type < 1 || type > 13 || type == 4)
        return;
    // An oval of 400 m gets 4023361 (1/4 mi) for US, but 0 for IT.
    if (type == 3)
        code = IsOvalLengthCountry(country) ? NearestOvalLength(metres) : 0;
    else if (type == 5)
        code = NearestDragStripLength(metres);
    else
        code = 0;
}
