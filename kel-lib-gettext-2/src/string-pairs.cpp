/*
 * Orders lists of text pairs by key or by value, in either direction and with or without regard to
 * case. The public sorts choose a comparison for each half of the pair and hand both to one shared
 * routine, where the second decides only when the first finds a tie.
 */
#include "kel-lib-gettext-2/src/string-pairs.h"

#include "kel-lib-util-func/src/text/string-utils.h"

namespace
{
using Pair = std::pair<std::wstring, std::wstring>;
using Compare = int (*)(const std::wstring&, const std::wstring&);

uint32_t Unit(wchar_t c) { return static_cast<uint32_t>(c); }

uint32_t Folded(wchar_t c) { return AsciiLower(Unit(c)); }

// Stops at the first NUL, so a prefix sorts first: "ab" against "abc" compares 0 with 'c' and
// gives -1. Units are compared unsigned, whatever the sign of wchar_t.
template <uint32_t (*Map)(wchar_t)>
int CompareTexts(const std::wstring& a, const std::wstring& b)
{
    const wchar_t* p = a.c_str();
    const wchar_t* q = b.c_str();
    for (;; ++p, ++q)
    {
        const uint32_t x = Map(*p), y = Map(*q);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

// Sorts by the first criterion, then the second, both in the given direction.
void SortBy(StringPairList& pairs, bool ascending, bool byKey, Compare first, Compare second)
{
    pairs.sort([=](const Pair& a, const Pair& b) {
        int c = byKey ? first(a.first, b.first) : first(a.second, b.second);
        if (c == 0)
            c = byKey ? second(a.second, b.second) : second(a.first, b.first);
        // Equal pairs give false in both directions, as the sort requires, and keep their relative
        // order because list sort is stable.
        return ascending ? c < 0 : c > 0;
    });
}
} // namespace

int ComparePairTextOrdinal(const std::wstring& a, const std::wstring& b) { return CompareTexts<Unit>(a, b); }

int ComparePairTextNoCase(const std::wstring& a, const std::wstring& b) { return CompareTexts<Folded>(a, b); }

void SortPairsByKey(StringPairList& pairs, bool ascending, bool caseSensitive)
{
    const Compare rule = caseSensitive ? ComparePairTextOrdinal : ComparePairTextNoCase;
    SortBy(pairs, ascending, true, rule, rule);
}

// Keys break ties by exact units even when case is ignored: with values "X" and "x", key "B" (66)
// precedes "b" (98) when ascending.
void SortPairsByValue(StringPairList& pairs, bool ascending, bool caseSensitive)
{
    SortBy(pairs, ascending, false, caseSensitive ? ComparePairTextOrdinal : ComparePairTextNoCase,
           ComparePairTextOrdinal);
}

// Matches the order of SortPairsByValue when descending, including its exact tie-break on keys;
// change them together.
bool PairGoesFirstByValueDescending(const Pair& a, const Pair& b, bool caseSensitive)
{
    const int c =
        caseSensitive ? ComparePairTextOrdinal(a.second, b.second) : ComparePairTextNoCase(a.second, b.second);
    if (c != 0)
        return c > 0;
    return ComparePairTextOrdinal(a.first, b.first) > 0;
}
