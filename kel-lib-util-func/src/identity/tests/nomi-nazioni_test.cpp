/*
 * Checks the nation and region tables: lookups by code and by name, region queries, the map of
 * nations by continent, and the comparison with the system's locales. Most tests read the shared
 * instance through Tables(); the comparison test builds its own object and feeds it locales
 * derived from its own map, so that both sides agree until the test edits them. Output arguments
 * start with marker values such as "kept", which shows whether a failed call left them alone. The
 * last test also uses up a check that works once per process.
 */
#include "kel-lib-util-func/src/identity/nomi-nazioni.h"

#include "kel-lib-util-func/src/identity/tests/log-lines.h"

#include <gtest/gtest.h>

namespace
{
const INomiNazioni& Tables() { return *GetNomiNazioni(); }

// Builds one locale with a readable name for each nation in the map, so comparing the result with
// the same tables finds no difference in either direction.
std::vector<platform::SystemLocale> LocalesOf(const TMappaNazioni& map)
{
    std::vector<platform::SystemLocale> locales;
    for (const auto& [continent, nations] : map)
    {
        // The codes are narrowed character by character, which keeps their value only because they
        // are plain ASCII letters.
        for (const auto& [code, name] : nations)
            locales.push_back({std::string(code.begin(), code.end()), true});
    }
    return locales;
}
} // namespace

TEST(NomiNazioni, OneInstanceWithSevenContinentsAnd159Nations)
{
    EXPECT_EQ(GetNomiNazioni(), GetNomiNazioni());
    TMappaNazioni map;
    // This entry shows that the call replaces the map instead of merging into it: a leftover would
    // add an eighth continent and raise the count to 160.
    map[L"stale"][L"XX"] = L"gone";
    Tables().GetMappaNazioni(map);
    std::vector<std::wstring> continents;
    size_t nations = 0;
    for (const auto& [continent, inner] : map)
    {
        continents.push_back(continent);
        nations += inner.size();
    }
    // std::map iterates in key order, so the expected continents are listed alphabetically.
    EXPECT_EQ(continents, (std::vector<std::wstring>{L"Africa", L"America Central", L"America North", L"America South",
                                                     L"Asia", L"Europe", L"Oceania"}));
    EXPECT_EQ(nations, 159u);
    // Indexing with [] inserts an empty name for a missing key, so these checks come after the
    // counting and a missing nation shows up as a mismatch.
    EXPECT_EQ(map[L"Europe"][L"RS"], L"Serbia");
    EXPECT_EQ(map[L"Asia"][L"CN"], L"People's Republic of China");
}

TEST(NomiNazioni, NationLookupsByCodeAndName)
{
    struct CodeCase
    {
        const wchar_t* code;
        const wchar_t* name; // empty: absent
    };
    // Codes match exactly: lower case, an empty string and the three-letter form all miss, just
    // like a code that is not in the table.
    const CodeCase codes[] = {{L"IT", L"Italy"},
                              {L"RS", L"Serbia"},
                              {L"AE", L"U.A.E."},
                              {L"KN", L"Nevis"},
                              {L"MC", L"Principality of Monaco"},
                              {L"JE", L""},
                              {L"it", L""},
                              {L"", L""},
                              {L"ITA", L""},
                              {L"XK", L""}};
    for (const CodeCase& c : codes)
    {
        EXPECT_EQ(Tables().GetNomeNazioneFromCodice(c.code), c.name) << c.code;
        std::wstring name = L"kept";
        // The first character decides what is expected: an empty name means the call must return
        // false and leave the marker in place.
        EXPECT_EQ(Tables().GetNomeNazione(c.code, name), *c.name != 0) << c.code;
        EXPECT_EQ(name, *c.name != 0 ? c.name : L"kept") << c.code;
        // GetNazione returns a reference even for a code that is not there; the object then
        // carries the name "Unknown" and an empty region kind, so callers have no null to test.
        const IKel_Nazione& nation = Tables().GetNazione(c.code);
        EXPECT_EQ(nation.GetNome(), *c.name != 0 ? c.name : L"Unknown") << c.code;
    }
    const IKel_Nazione& unknown = Tables().GetNazione(L"ZZ");
    EXPECT_EQ(unknown.GetTipoRegione(), L"");

    struct NameCase
    {
        const wchar_t* name;
        const wchar_t* code;
        const wchar_t* continent;
    };
    // The continents follow the table's own grouping: New Caledonia is under Asia, and Guyana
    // under America Central while French Guiana is under America South. The last three rows miss
    // because of letter case, a code given as a name, and a name that is not in the table.
    const NameCase names[] = {
        {L"Italy", L"IT", L"Europe"},
        {L"New Caledonia", L"NC", L"Asia"},
        {L"Greenland", L"GL", L"Europe"},
        {L"Bermuda", L"BM", L"America Central"},
        {L"Guyana", L"GY", L"America Central"},
        {L"French Guiana", L"GF", L"America South"},
        {L"United States", L"US", L"America North"},
        {L"New Zealand", L"NZ", L"Oceania"},
        {L"Reunion", L"RE", L"Africa"},
        {L"italy", L"Unknown", L"Unknown"},
        {L"IT", L"Unknown", L"Unknown"},
        {L"Atlantis", L"Unknown", L"Unknown"},
    };
    // A name that is not found yields "Unknown" without a log line; only the empty name, tested
    // next, is logged as an error.
    const std::string quiet = LoggedBy([&] {
        for (const NameCase& c : names)
        {
            EXPECT_EQ(Tables().GetCodiceNazioneFromNome(c.name), c.code) << c.name;
            EXPECT_EQ(Tables().GetNomeContinenteFromNazione(c.name), c.continent) << c.name;
        }
    });
    EXPECT_EQ(quiet, "");
    const std::string log = LoggedBy([] {
        EXPECT_EQ(Tables().GetCodiceNazioneFromNome(L""), L"Unknown");
        EXPECT_EQ(Tables().GetNomeContinenteFromNazione(L""), L"Unknown");
    });
    // Two calls with an empty name give two error lines, one under each function's own name.
    EXPECT_EQ(CountOf(log, "[11:error] Empty nation"), 2u) << log;
    EXPECT_EQ(CountOf(log, "@CNomiNazioni::GetCodiceNazioneFromNome:"), 1u) << log;
    EXPECT_EQ(CountOf(log, "@CNomiNazioni::GetNomeContinenteFromNazione:"), 1u) << log;
}

TEST(NomiNazioni, Regions)
{
    struct Case
    {
        const wchar_t* nation;
        const wchar_t* region;
        bool found;
        const wchar_t* name;
    };
    // Region codes are unique only within a nation: NT is Northern Territory for AU and Northwest
    // Territories for CA. An empty region counts as found for IT, which has no regions, and
    // overwrites the marker with an empty name; for US, which has regions, and for the unknown ZZ
    // it is a miss.
    const Case cases[] = {
        {L"AU", L"NT", true, L"Northern Territory"},
        {L"CA", L"NT", true, L"Northwest Territories"},
        {L"AU", L"ACT", true, L"Australia Capital Territory"},
        {L"GB", L"JEY", true, L"Jersey"},
        {L"BR", L"RS", true, L"Rio Grande do Sul"},
        {L"BR", L"SP", true, L"Sao Paolo"},
        {L"US", L"WY", true, L"Wyoming"},
        {L"CA", L"QC", true, L"Quebec"},
        {L"IT", L"", true, L""},
        {L"IT", L"MI", false, L"kept"},
        {L"US", L"", false, L"kept"},
        {L"US", L"DC", false, L"kept"},
        {L"US", L"wy", false, L"kept"},
        {L"ZZ", L"", false, L"kept"},
        {L"ZZ", L"NT", false, L"kept"},
    };
    for (const Case& c : cases)
    {
        std::wstring name = L"kept";
        EXPECT_EQ(Tables().GetNomeRegione(c.nation, c.region, name), c.found) << c.nation << "/" << c.region;
        EXPECT_EQ(name, c.name) << c.nation << "/" << c.region;
        // This variant returns an empty string both for a miss and for IT with an empty region, so
        // only the bool of GetNomeRegione tells the two apart.
        EXPECT_EQ(Tables().GetNomeRegioneFromCodice(c.nation, c.region), c.found ? c.name : L"")
            << c.nation << "/" << c.region;
    }

    struct KindCase
    {
        const wchar_t* nation;
        uint64_t count;
        const wchar_t* kind;
    };
    // IT and ZZ give the same zero count and empty kind, so these calls do not separate a nation
    // without regions from an unknown one.
    const KindCase kinds[] = {{L"US", 50, L"State"}, {L"BR", 27, L"State"}, {L"CA", 13, L"Province"},
                              {L"AU", 8, L"State"},  {L"GB", 5, L"State"},  {L"IT", 0, L""},
                              {L"ZZ", 0, L""}};
    for (const KindCase& c : kinds)
    {
        EXPECT_EQ(Tables().GetNumeroRegioni(c.nation), c.count) << c.nation;
        EXPECT_EQ(Tables().GetTipoRegione(c.nation), c.kind) << c.nation;
        EXPECT_EQ(Tables().GetNazione(c.nation).GetTipoRegione(), c.kind) << c.nation;
    }

    // The list calls append: what the caller already had stays in front, followed by the regions
    // in code order.
    std::list<std::wstring> codes = {L"before"};
    EXPECT_TRUE(Tables().GetCodiciRegioni(L"GB", codes));
    EXPECT_EQ(codes, (std::list<std::wstring>{L"before", L"ENG", L"JEY", L"NIR", L"SCT", L"WLS"}));
    std::list<std::wstring> names = {L"before"};
    EXPECT_TRUE(Tables().GetNomiRegioni(L"GB", names));
    EXPECT_EQ(names,
              (std::list<std::wstring>{L"before", L"England", L"Jersey", L"Northern Ireland", L"Scotland", L"Wales"}));
    // IT succeeds and adds nothing, while ZZ fails; the list is the same after all three calls, so
    // the return value carries the difference.
    std::list<std::wstring> untouched = {L"x"};
    EXPECT_TRUE(Tables().GetNomiRegioni(L"IT", untouched));
    EXPECT_FALSE(Tables().GetNomiRegioni(L"ZZ", untouched));
    EXPECT_FALSE(Tables().GetCodiciRegioni(L"ZZ", untouched));
    EXPECT_EQ(untouched, std::list<std::wstring>{L"x"});
    std::list<std::wstring> states;
    Tables().GetCodiciRegioni(L"US", states);
    EXPECT_EQ(states.front(), L"AK"); // code order
    EXPECT_EQ(states.size(), 50u);

    std::wstring code = L"kept";
    EXPECT_TRUE(Tables().GetCodiceRegioneFromNome(L"BR", L"Sao Paolo", code));
    EXPECT_EQ(code, L"SP");
    // The marker is set once for three misses: wrong letter case, an unknown nation and a nation
    // without that region. One changed output among them would fail the final check.
    code = L"kept";
    EXPECT_FALSE(Tables().GetCodiceRegioneFromNome(L"BR", L"sao paolo", code));
    EXPECT_FALSE(Tables().GetCodiceRegioneFromNome(L"ZZ", L"Sao Paolo", code));
    EXPECT_FALSE(Tables().GetCodiceRegioneFromNome(L"AR", L"Sao Paolo", code));
    EXPECT_EQ(code, L"kept");
}

TEST(NomiNazioni, MapWithSelection)
{
    TMappaNazioni map;
    TMappaNazioni::iterator continent;
    std::map<std::wstring, std::wstring>::iterator nation;
    Tables().GetMappaNazioniConSelezione(map, L"NZ", continent, nation);
    ASSERT_NE(continent, map.end());
    EXPECT_EQ(continent->first, L"Oceania");
    EXPECT_EQ(nation->first, L"NZ");
    EXPECT_EQ(nation->second, L"New Zealand");
    // Equal addresses prove that the returned iterators point into the caller's map and not into a
    // copy, so they live only as long as its entries.
    EXPECT_EQ(&nation->second, &map[L"Oceania"][L"NZ"]);

    // The nation iterator gets a known position in another map, because a failed selection sets
    // only the continent, to end(). Callers must therefore test the continent before they use the
    // nation.
    std::map<std::wstring, std::wstring> sentinel = {{L"s", L"s"}};
    nation = sentinel.begin();
    Tables().GetMappaNazioniConSelezione(map, L"nz", continent, nation);
    EXPECT_EQ(continent, map.end());
    EXPECT_EQ(nation, sentinel.begin());
    // The map is filled even when the selected code is not found.
    EXPECT_EQ(map.size(), 7u);
}

TEST(NomiNazioni, HasRegionTable)
{
    for (const wchar_t* code : {L"US", L"CA", L"GB", L"AU", L"BR"})
        EXPECT_TRUE(HasRegionTable(code)) << code;
    for (const wchar_t* code : {L"us", L"Ca", L"USA", L"GBR", L"U", L"", L"IT", L"JE"})
        EXPECT_FALSE(HasRegionTable(code)) << code;
}

TEST(NomiNazioni, ComparisonWithTheSystemLocales)
{
    CNomiNazioni tables;
    TMappaNazioni map;
    tables.GetMappaNazioni(map);
    std::vector<platform::SystemLocale> locales = LocalesOf(map);
    std::wstring title = L"t";
    std::wstring report = L"r";

    // A null list is no difference: the call returns false and leaves title and report alone.
    EXPECT_FALSE(tables.CompareWithLocales(nullptr, title, report));
    EXPECT_FALSE(tables.CompareWithLocales(&locales, title, report));
    locales.push_back({"IT", true}); // a second locale of a country counts once
    EXPECT_FALSE(tables.CompareWithLocales(&locales, title, report));
    EXPECT_EQ(title, L"t");
    EXPECT_EQ(report, L"r");

    // Locales without a readable name are left out, so their countries count as table-only.
    for (platform::SystemLocale& locale : locales)
    {
        // Both IT entries lose their name here, since one readable IT locale would be enough to
        // keep the country out of the table-only part.
        if (locale.countryCode == "IT" || locale.countryCode == "AE")
            locale.hasCountryName = false;
    }
    locales.push_back({"XK", true});
    locales.push_back({"JE", true});
    locales.push_back({"", true});
    ASSERT_TRUE(tables.CompareWithLocales(&locales, title, report));
    EXPECT_EQ(title, L"Verificare elenco Nazioni da elenco Microsoft/Kel");
    // Codes appear sorted, JE before XK although XK was added first, and the locale with an empty
    // country code is left out.
    EXPECT_EQ(report, L"Microsoft ha aggiunto Nazioni rispetto a quelle Kel\nJE, XK, \n"
                      L"Kel ha aggiunto Nazioni rispetto a quelle Microsoft\nAE, IT, \n");

    // With a single locale, nearly the whole table is table-only, so just the start of the report
    // is compared. A match at position 0 also proves that the earlier report was replaced.
    const std::vector<platform::SystemLocale> onlyExtra = {{"XK", true}};
    ASSERT_TRUE(tables.CompareWithLocales(&onlyExtra, title, report));
    EXPECT_EQ(report.find(L"Microsoft ha aggiunto Nazioni rispetto a quelle Kel\nXK, \n"
                          L"Kel ha aggiunto Nazioni rispetto a quelle Microsoft\nAE, AF, "),
              0u);

    // Once per process: the second call reports nothing and leaves its outputs.
    tables.VerificaElencoNazioni(title, report);
    // The first call may have written both strings, depending on the machine's locales, so the
    // markers are set again before the call that must not touch them.
    title = L"t";
    report = L"r";
    EXPECT_FALSE(GetNomiNazioni()->VerificaElencoNazioni(title, report));
    EXPECT_EQ(title, L"t");
    EXPECT_EQ(report, L"r");
}
