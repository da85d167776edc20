/*
 * Checks the translation between the nation codes kept in records, in fields of four bytes, and
 * the ISO-style codes that are displayed. Tables cover each direction, and a round trip ties the
 * two together. The last test covers records without a nation, whose displayed code is borrowed
 * from a shared reference list; that list is cleared at the end so that its tracks do not leak
 * into other tests.
 */
#include "kel-lib-tkk/src/track-formats/nation-codes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct Codes
{
    // A code of four characters fills its field and leaves no room for a terminator.
    uint8_t nation[4] = {}, sub[4] = {};
};

Codes Stored(const std::string& nation, const std::string& sub)
{
    Codes c;
    StoreNationCode(c.nation, nation);
    StoreNationCode(c.sub, sub);
    return c;
}

std::string Text(const uint8_t f[4])
{
    // The length is capped at four, so a full field is not read past its end.
    return std::string(reinterpret_cast<const char*>(f), strnlen(reinterpret_cast<const char*>(f), 4));
}
} // namespace

// Stored "029" is split by its sub-code: "01" shows as AI and "16" as SR, while "17" has no row
// and is shown as stored. "0290" must not match on its first three characters. GB with an empty
// sub-code shows as BM.
TEST(NationCodes, StoredToDisplay)
{
    const struct
    {
        const char *nation, *sub;
        const wchar_t *shownNation, *shownSub;
    } cases[] = {
        {"GB", "03", L"GB", L"WLS"},  {"GB", "01", L"GB", L"ENG"},    {"GB", "04", L"GB", L"NIR"},
        {"GB", "", L"BM", L""},       {"GB", "05", L"GB", L"05"},     {"CS", "12", L"RS", L""},
        {"029", "05", L"BM", L""},    {"029", "01", L"AI", L""},      {"029", "16", L"SR", L""},
        {"029", "17", L"029", L"17"}, {"0290", "05", L"0290", L"05"}, {"IT", "MI", L"IT", L"MI"},
        {"US", "CA", L"US", L"CA"},
    };
    for (const auto& c : cases)
    {
        const Codes s = Stored(c.nation, c.sub);
        // Both outputs start with a text, so one that is left untouched fails the comparison.
        std::wstring n = L"x", sub = L"y";
        EXPECT_TRUE(NationCodesToIso(s.nation, s.sub, n, sub)) << c.nation;
        EXPECT_EQ(n, c.shownNation) << c.nation << "/" << c.sub;
        EXPECT_EQ(sub, c.shownSub) << c.nation << "/" << c.sub;
    }
    // Without a nation the sub-code counts for nothing: the call returns false and empties both
    // outputs.
    const Codes empty = Stored("", "07");
    std::wstring n = L"x", sub = L"y";
    EXPECT_FALSE(NationCodesToIso(empty.nation, empty.sub, n, sub));
    EXPECT_EQ(n, L"");
    EXPECT_EQ(sub, L"");
}

// Unknown sub-codes are kept, matching is case-sensitive ("gb" stays as it is), and longer texts
// are cut to four characters. Nations that map to a table row ignore the given sub-code, so BM
// with "05" is stored as GB with none.
TEST(NationCodes, DisplayToStored)
{
    const struct
    {
        const wchar_t *nation, *sub;
        const char *storedNation, *storedSub;
    } cases[] = {
        {L"GB", L"WLS", "GB", "03"}, {L"GB", L"XYZ", "GB", "XYZ"}, {L"BM", L"", "GB", ""},
        {L"BM", L"05", "GB", ""},    {L"RS", L"7", "CS", ""},      {L"AI", L"", "029", "01"},
        {L"KN", L"", "029", "15"},   {L"gb", L"eng", "gb", "eng"}, {L"ITALY", L"MILANO", "ITAL", "MILA"},
        {L"", L"", "", ""},
    };
    for (const auto& c : cases)
    {
        Codes s;
        // Filling the field first shows that the rest of it is cleared: otherwise "GB" would read
        // back as "GBzz".
        std::memset(s.nation, 'z', 4);
        NationCodesFromIso(c.nation, c.sub, s.nation, s.sub);
        EXPECT_EQ(Text(s.nation), c.storedNation);
        EXPECT_EQ(Text(s.sub), c.storedSub);
    }
    // Every row of the table but Bermuda's comes back to where it started.
    for (int i = 1; i <= 16; ++i)
    {
        const std::string sub = (i < 10 ? "0" : "") + std::to_string(i);
        const Codes s = Stored("029", sub);
        std::wstring n, d;
        NationCodesToIso(s.nation, s.sub, n, d);
        Codes back;
        NationCodesFromIso(n, d, back.nation, back.sub);
        // Row 5 is shown as BM, and BM is stored as GB with an empty sub-code, so it does not
        // return to "029".
        EXPECT_EQ(Text(back.nation), i == 5 ? "GB" : "029") << sub;
        EXPECT_EQ(Text(back.sub), i == 5 ? "" : sub) << sub;
    }
}

TEST(NationCodes, RecordsWithoutNationShowTheNearestTracksOrItaly)
{
    STagInfoVarianteTKK_fw v;
    InitTagVarianteInfo(v);
    v.Set<int32_t, STagInfoVarianteTKK_fw::kLatitude>(455000000);
    v.Set<int32_t, STagInfoVarianteTKK_fw::kLongitude>(92000000);
    std::wstring n, sub = L"old";
    // The result is false although a code is delivered: it tells that the record has no nation of
    // its own.
    EXPECT_FALSE(GetDisplayNationCodes(v, n, sub));
    EXPECT_EQ(n, L"IT");
    EXPECT_EQ(sub, L"");

    SetNationCodesFromIso(v, L"GB", L"SCT");
    EXPECT_TRUE(GetDisplayNationCodes(v, n, sub));
    EXPECT_EQ(n, L"GB");
    EXPECT_EQ(sub, L"SCT");
    EXPECT_EQ(Text(v.At(STagInfoVarianteTKK_fw::kSubNation)), "02");

    // A filled list lends the nearest track's nation; one without a nation lends "IT".
    STrackSummary near, far, bare;
    InitTrackSummary(near);
    InitTrackSummary(far);
    InitTrackSummary(bare);
    StoreNationCode(near.At(STrackSummary::kNation), "AT");
    near.Set<int32_t, STrackSummary::kLatitude>(470000000);
    near.Set<int32_t, STrackSummary::kLongitude>(130000000);
    StoreNationCode(far.At(STrackSummary::kNation), "US");
    far.Set<int32_t, STrackSummary::kLatitude>(400000000);
    far.Set<int32_t, STrackSummary::kLongitude>(-1000000000);
    bare.Set<int32_t, STrackSummary::kLatitude>(471000000);
    bare.Set<int32_t, STrackSummary::kLongitude>(131000000);
    // The far track comes first, so taking the first entry instead of the nearest would give "US".
    ReferenceTrackList() = {far, near};
    STrackSummary s;
    InitTrackSummary(s);
    s.Set<int32_t, STrackSummary::kLatitude>(470500000);
    s.Set<int32_t, STrackSummary::kLongitude>(130500000);
    EXPECT_FALSE(GetSummaryDisplayNationCodes(s, n, sub));
    EXPECT_EQ(n, L"AT");
    ReferenceTrackList() = {far, near, bare};
    // The record now lies exactly on the track without a nation. That track wins at distance 0,
    // and the search does not go on to the next nearest, which would give "AT".
    s.Set<int32_t, STrackSummary::kLatitude>(471000000);
    s.Set<int32_t, STrackSummary::kLongitude>(131000000);
    EXPECT_FALSE(GetSummaryDisplayNationCodes(s, n, sub));
    EXPECT_EQ(n, L"IT");
    ReferenceTrackList().clear();
}
