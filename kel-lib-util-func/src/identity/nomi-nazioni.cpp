/*
 * Turns nation and region codes into names and back, groups nations by continent, and compares the
 * built-in nation list with the operating system's locales. Constant tables are copied into maps
 * when the object is constructed, and the queries then read those maps without changing them.
 * Lookups by nation code go through one search over the continents, while the continent of a
 * nation is found through a separate index keyed by name. Text results are often references into
 * the maps or to shared fallback texts, so they depend on the tables not being reloaded.
 */
#include "kel-lib-util-func/src/identity/nomi-nazioni.h"

#include "kel-lib-progress-msgs/src/empty-wstring.h"
#include "logging/log.h"

#include <atomic>
#include <iterator>
#include <set>
#include <span>

namespace
{
// One code and name pair, used for nations as well as for regions. Both pointers refer to string
// literals, so the rows own nothing.
struct SNationRow
{
    const wchar_t* code;
    const wchar_t* name;
};

// clang-format off
const SNationRow kNationsAfrica[] = {
    {L"AO", L"Angola"},
    {L"BW", L"Botswana"},
    {L"DZ", L"Algeria"},
    {L"EG", L"Egypt"},
    {L"ER", L"Eritrea"},
    {L"ET", L"Ethiopia"},
    {L"KE", L"Kenya"},
    {L"LY", L"Libya"},
    {L"MA", L"Morocco"},
    {L"MG", L"Madagascar"},
    {L"MU", L"Mauritius"},
    {L"NA", L"Namibia"},
    {L"NG", L"Nigeria"},
    {L"RE", L"Reunion"},
    {L"RW", L"Rwanda"},
    {L"SN", L"Senegal"},
    {L"TN", L"Tunisia"},
    {L"ZA", L"South Africa"},
    {L"ZW", L"Zimbabwe"},
};
// The array that holds a nation decides its continent in the answers: Guyana and Suriname stand
// here and are therefore reported under "America Central", not "America South".
const SNationRow kNationsAmericaCentral[] = {
    {L"AG", L"Antigua and Barbuda"},
    {L"AI", L"Anguilla"},
    {L"AW", L"Aruba"},
    {L"BB", L"Barbados"},
    {L"BL", L"Saint Barthelemy"},
    {L"BM", L"Bermuda"},
    {L"BQ", L"Bonaire"},
    {L"BS", L"Bahamas"},
    {L"BZ", L"Belize"},
    {L"CR", L"Costa Rica"},
    {L"CU", L"Cuba"},
    {L"CW", L"Curacao"},
    {L"DM", L"Dominica"},
    {L"DO", L"Dominican Republic"},
    {L"GD", L"Grenada"},
    {L"GP", L"Guadeloupe"},
    {L"GT", L"Guatemala"},
    {L"GY", L"Guyana"},
    {L"HN", L"Honduras"},
    {L"HT", L"Haiti"},
    {L"JM", L"Jamaica"},
    {L"KN", L"Nevis"},
    {L"MQ", L"Martinique"},
    {L"NI", L"Nicaragua"},
    {L"PA", L"Panama"},
    {L"PR", L"Puerto Rico"},
    {L"SR", L"Suriname"},
    {L"SV", L"El Salvador"},
    {L"TT", L"Trinidad and Tobago"},
};
// CA and US have region tables attached further down; MX has none and so loads with no regions.
const SNationRow kNationsAmericaNorth[] = {
    {L"CA", L"Canada"},
    {L"MX", L"Mexico"},
    {L"US", L"United States"},
};
const SNationRow kNationsAmericaSouth[] = {
    {L"AR", L"Argentina"},
    {L"BO", L"Bolivia"},
    {L"BR", L"Brazil"},
    {L"CL", L"Chile"},
    {L"CO", L"Colombia"},
    {L"EC", L"Ecuador"},
    {L"GF", L"French Guiana"},
    {L"PE", L"Peru"},
    {L"PY", L"Paraguay"},
    {L"UY", L"Uruguay"},
    {L"VE", L"Venezuela"},
};
const SNationRow kNationsAsia[] = {
    {L"AE", L"U.A.E."},
    {L"AF", L"Afghanistan"},
    {L"AM", L"Armenia"},
    {L"AZ", L"Azerbaijan"},
    {L"BD", L"Bangladesh"},
    {L"BH", L"Bahrain"},
    {L"BN", L"Brunei Darussalam"},
    {L"BT", L"Bhutan"},
    {L"CN", L"People's Republic of China"},
    {L"HK", L"Hong Kong"},
    {L"ID", L"Indonesia"},
    {L"IL", L"Israel"},
    {L"IN", L"India"},
    {L"IQ", L"Iraq"},
    {L"IR", L"Iran"},
    {L"JO", L"Jordan"},
    {L"JP", L"Japan"},
    {L"KG", L"Kyrgyzstan"},
    {L"KH", L"Cambodia"},
    {L"KP", L"North Korea"},
    {L"KR", L"South Korea"},
    {L"KW", L"Kuwait"},
    {L"KZ", L"Kazakhstan"},
    {L"LA", L"Lao"},
    {L"LB", L"Lebanon"},
    {L"LK", L"Sri Lanka"},
    {L"MM", L"Myanmar"},
    {L"MN", L"Mongolia"},
    {L"MO", L"Macao"},
    {L"MV", L"Maldives"},
    {L"MY", L"Malaysia"},
    {L"NC", L"New Caledonia"},
    {L"NP", L"Nepal"},
    {L"OM", L"Oman"},
    {L"PH", L"Philippines"},
    {L"PK", L"Pakistan"},
    {L"QA", L"Qatar"},
    {L"SA", L"Saudi Arabia"},
    {L"SG", L"Singapore"},
    {L"SY", L"Syria"},
    {L"TH", L"Thailand"},
    {L"TJ", L"Tajikistan"},
    {L"TM", L"Turkmenistan"},
    {L"TR", L"Turkey"},
    {L"TW", L"Taiwan"},
    {L"UZ", L"Uzbekistan"},
    {L"VN", L"Vietnam"},
    {L"YE", L"Yemen"},
};
// GB has to stay in this array, because its region table is attached through the Europe entry and
// is looked up among that continent's nations.
const SNationRow kNationsEurope[] = {
    {L"AL", L"Albania"},
    {L"AT", L"Austria"},
    {L"BA", L"Bosnia and Herzegovina"},
    {L"BE", L"Belgium"},
    {L"BG", L"Bulgaria"},
    {L"BY", L"Belarus"},
    {L"CH", L"Switzerland"},
    {L"CY", L"Cyprus"},
    {L"CZ", L"Czech Republic"},
    {L"DE", L"Germany"},
    {L"DK", L"Denmark"},
    {L"EE", L"Estonia"},
    {L"ES", L"Spain"},
    {L"FI", L"Finland"},
    {L"FO", L"Faroe Islands"},
    {L"FR", L"France"},
    {L"GB", L"United Kingdom"},
    {L"GE", L"Georgia"},
    {L"GG", L"Guernsey"},
    {L"GL", L"Greenland"},
    {L"GR", L"Greece"},
    {L"HR", L"Croatia"},
    {L"HU", L"Hungary"},
    {L"IE", L"Ireland"},
    {L"IM", L"Isle of Man"},
    {L"IS", L"Iceland"},
    {L"IT", L"Italy"},
    {L"LI", L"Liechtenstein"},
    {L"LT", L"Lithuania"},
    {L"LU", L"Luxembourg"},
    {L"LV", L"Latvia"},
    {L"MC", L"Principality of Monaco"},
    {L"MD", L"Moldova"},
    {L"ME", L"Montenegro"},
    {L"MK", L"Macedonia"},
    {L"MT", L"Malta"},
    {L"NL", L"Netherlands"},
    {L"NO", L"Norway"},
    {L"PL", L"Poland"},
    {L"PT", L"Portugal"},
    {L"RO", L"Romania"},
    {L"RS", L"Serbia"},
    {L"RU", L"Russia"},
    {L"SE", L"Sweden"},
    {L"SI", L"Slovenia"},
    {L"SK", L"Slovakia"},
    {L"UA", L"Ukraine"},
};
const SNationRow kNationsOceania[] = {
    {L"AU", L"Australia"},
    {L"NZ", L"New Zealand"},
};
// Region codes are unique only within their nation: AL is Alabama here, but Alagoas in Brazil and
// Albania among the nations. A region lookup therefore needs the nation code too. The rows stand
// by name, with AL before AK, while the lists handed to callers come out in code order, with AK
// first.
const SNationRow kRegionsUS[] = {
    {L"AL", L"Alabama"},
    {L"AK", L"Alaska"},
    {L"AZ", L"Arizona"},
    {L"AR", L"Arkansas"},
    {L"CA", L"California"},
    {L"CO", L"Colorado"},
    {L"CT", L"Connecticut"},
    {L"DE", L"Delaware"},
    {L"FL", L"Florida"},
    {L"GA", L"Georgia"},
    {L"HI", L"Hawaii"},
    {L"ID", L"Idaho"},
    {L"IL", L"Illinois"},
    {L"IN", L"Indiana"},
    {L"IA", L"Iowa"},
    {L"KS", L"Kansas"},
    {L"KY", L"Kentucky"},
    {L"LA", L"Louisiana"},
    {L"ME", L"Maine"},
    {L"MD", L"Maryland"},
    {L"MA", L"Massachusetts"},
    {L"MI", L"Michigan"},
    {L"MN", L"Minnesota"},
    {L"MS", L"Mississippi"},
    {L"MO", L"Missouri"},
    {L"MT", L"Montana"},
    {L"NE", L"Nebraska"},
    {L"NV", L"Nevada"},
    {L"NH", L"New Hampshire"},
    {L"NJ", L"New Jersey"},
    {L"NM", L"New Mexico"},
    {L"NY", L"New York"},
    {L"NC", L"North Carolina"},
    {L"ND", L"North Dakota"},
    {L"OH", L"Ohio"},
    {L"OK", L"Oklahoma"},
    {L"OR", L"Oregon"},
    {L"PA", L"Pennsylvania"},
    {L"RI", L"Rhode Island"},
    {L"SC", L"South Carolina"},
    {L"SD", L"South Dakota"},
    {L"TN", L"Tennessee"},
    {L"TX", L"Texas"},
    {L"UT", L"Utah"},
    {L"VT", L"Vermont"},
    {L"VA", L"Virginia"},
    {L"WA", L"Washington"},
    {L"WV", L"West Virginia"},
    {L"WI", L"Wisconsin"},
    {L"WY", L"Wyoming"},
};
const SNationRow kRegionsCA[] = {
    {L"AB", L"Alberta"},
    {L"BC", L"British Columbia"},
    {L"MB", L"Manitoba"},
    {L"NB", L"New Brunswick"},
    {L"NL", L"Newfoundland and Labrador"},
    {L"NS", L"Nova Scotia"},
    {L"NT", L"Northwest Territories"},
    {L"NU", L"Nunavut"},
    {L"ON", L"Ontario"},
    {L"PE", L"Prince Edward Island"},
    {L"QC", L"Quebec"},
    {L"SK", L"Saskatchewan"},
    {L"YT", L"Yukon"},
};
const SNationRow kRegionsBR[] = {
    {L"AC", L"Acre"},
    {L"AL", L"Alagoas"},
    {L"AM", L"Amazonas"},
    {L"AP", L"Amapa"},
    {L"BA", L"Bahia"},
    {L"CE", L"Ceara"},
    {L"DF", L"Distrito Federal"},
    {L"ES", L"Espirito Santo"},
    {L"GO", L"Goias"},
    {L"MA", L"Maranhao"},
    {L"MG", L"Minas Gerais"},
    {L"MS", L"Mato Grosso do Sul"},
    {L"MT", L"Mato Grosso"},
    {L"PA", L"Para"},
    {L"PB", L"Paraiba"},
    {L"PE", L"Pernambuco"},
    {L"PI", L"Piaui"},
    {L"PR", L"Parana"},
    {L"RJ", L"Rio de Janeiro"},
    {L"RN", L"Rio Grande do Norte"},
    {L"RO", L"Rondonia"},
    {L"RR", L"Roraima"},
    {L"RS", L"Rio Grande do Sul"},
    {L"SC", L"Santa Catarina"},
    {L"SE", L"Sergipe"},
    {L"SP", L"Sao Paolo"},
    {L"TO", L"Tocantins"},
};
// Region codes have no fixed length: two-letter codes such as NT, SA and WA stand beside
// three-letter ones such as NSW.
const SNationRow kRegionsAU[] = {
    {L"ACT", L"Australia Capital Territory"},
    {L"NSW", L"New South Wales"},
    {L"NT", L"Northern Territory"},
    {L"QLD", L"Queensland"},
    {L"SA", L"South Australia"},
    {L"TAS", L"Tasmania"},
    {L"VIC", L"Victoria"},
    {L"WA", L"Western Australia"},
};
const SNationRow kRegionsGB[] = {
    {L"ENG", L"England"},
    {L"JEY", L"Jersey"},
    {L"NIR", L"Northern Ireland"},
    {L"SCT", L"Scotland"},
    {L"WLS", L"Wales"},
};
// clang-format on

struct SRegionTable
{
    // Code of the nation that receives the regions. It must belong to the same continent entry, or
    // loading skips the table.
    const wchar_t* nation;
    // Word for the type of region, "Province" or "State", reported for the nation as a whole.
    const wchar_t* kind;
    std::span<const SNationRow> regions;
};

// Ties a continent's name to its nations and to the region tables of some of them. The spans only
// view the constant arrays, and an empty span means that no nation of the continent has regions.
struct SContinentRows
{
    const wchar_t* name;
    std::span<const SNationRow> nations;
    std::span<const SRegionTable> regionTables;
};

const SRegionTable kRegionsNorth[] = {{L"CA", L"Province", kRegionsCA}, {L"US", L"State", kRegionsUS}};
const SRegionTable kRegionsSouth[] = {{L"BR", L"State", kRegionsBR}};
const SRegionTable kRegionsEurope[] = {{L"GB", L"State", kRegionsGB}};
const SRegionTable kRegionsOceania[] = {{L"AU", L"State", kRegionsAU}};

// In loading order.
const SContinentRows kContinents[] = {
    {L"Europe", kNationsEurope, kRegionsEurope},
    {L"Asia", kNationsAsia, {}},
    {L"Africa", kNationsAfrica, {}},
    {L"America North", kNationsAmericaNorth, kRegionsNorth},
    {L"America Central", kNationsAmericaCentral, {}},
    {L"America South", kNationsAmericaSouth, kRegionsSouth},
    {L"Oceania", kNationsOceania, kRegionsOceania},
};

// A function-local static gives one text with a lasting address, so callers can be handed a
// reference to it.
const std::wstring& UnknownText()
{
    static const std::wstring unknown = L"Unknown";
    return unknown;
}

// Built at start-up, so that it exists before any call.
const std::wstring& gUnknownAtStartUp = UnknownText();

// Process-wide rather than per object, so a second CNomiNazioni instance does not repeat the
// comparison.
std::atomic<bool> gLocalesCompared{false};

// Region codes or names in code order behind what the list holds; false for an absent nation.
bool AppendRegions(const SNazioneEmi* nation, std::list<std::wstring>& list, bool codes)
{
    if (nation == nullptr)
        return false;
    for (const auto& [regionCode, regionName] : nation->regions)
        list.push_back(codes ? regionCode : regionName);
    return true;
}

// Writes nothing for an empty set, so a report holds only the headings that apply. The heading
// brings its own line break; the codes follow on one line, each with a comma and a space after it:
// IT and FR give "FR, IT, ".
void AppendCodes(std::wstring& report, const wchar_t* heading, const std::set<std::wstring>& codes)
{
    if (codes.empty())
        return;
    report += heading;
    for (const std::wstring& code : codes)
        report += code + L", ";
    report += L"\n";
}
} // namespace

// The tables are loaded here, so lookups work as soon as the object exists. The placeholder
// carries the "Unknown" text and stands in for a nation that is not found.
CNomiNazioni::CNomiNazioni() : placeholder_(UnknownText()) { CaricaTabelle(); }

// Clears the continents and fills them again from the constant tables. Nation pointers, and
// references to names or codes obtained earlier, do not survive this call.
void CNomiNazioni::CaricaTabelle()
{
    continents_.clear();
    for (const SContinentRows& rows : kContinents)
    {
        // try_emplace adds the continent or finds the existing one, so a name repeated in the
        // table would extend its entry rather than replace it.
        SContinenteEmi& continent = continents_.try_emplace(rows.name).first->second;
        for (const SNationRow& row : rows.nations)
            continent.nations.try_emplace(row.code, SNazioneEmi(row.name));
        // Runs after the continent's nations are in place and keys the index by name, not code.
        // Assignment lets the last continent win for a repeated name, whereas try_emplace above
        // keeps the first nation for a repeated code within a continent.
        for (const auto& [code, nation] : continent.nations)
            continentOfNation_[nation.name] = rows.name;
        for (const SRegionTable& table : rows.regionTables)
        {
            // Searches just the continent being loaded, which is why its nations must be inserted
            // before its region tables are handled.
            const auto found = continent.nations.find(table.nation);
            if (found == continent.nations.end())
                continue;
            found->second.regionKind = table.kind;
            for (const SNationRow& region : table.regions)
                found->second.regions.try_emplace(region.code, region.name);
        }
    }
}

// Nations are stored per continent, so each continent is searched in turn and the first hit is
// returned. The pointer belongs to this object and is null for an unknown code; the other methods
// turn that null into their own fallback.
const SNazioneEmi* CNomiNazioni::FindNation(const std::wstring& code) const
{
    for (const auto& [name, continent] : continents_)
    {
        const auto found = continent.nations.find(code);
        if (found != continent.nations.end())
            return &found->second;
    }
    return nullptr;
}

// An unknown code gives the shared empty text, unlike the search by name, which answers "Unknown".
const std::wstring& CNomiNazioni::GetNomeNazioneFromCodice(const std::wstring& code) const
{
    const SNazioneEmi* nation = FindNation(code);
    return nation != nullptr ? nation->name : EmptyWString();
}

// Copies the name out and tells by its result whether the code exists; on false the caller's text
// is left as it was.
bool CNomiNazioni::GetNomeNazione(const std::wstring& code, std::wstring& name) const
{
    const SNazioneEmi* nation = FindNation(code);
    if (nation == nullptr)
        return false;
    name = nation->name;
    return true;
}

// Returns a reference in both cases, so a caller has no null to test for; an unknown code gives
// the placeholder. The cast names the interface as the common type of the two branches.
const IKel_Nazione& CNomiNazioni::GetNazione(const std::wstring& code) const
{
    const SNazioneEmi* nation = FindNation(code);
    return nation != nullptr ? static_cast<const IKel_Nazione&>(*nation) : placeholder_;
}

// Walks the nations one by one, because the maps are keyed by code. The name has to match exactly,
// so "Monaco" is not found while "Principality of Monaco" gives MC. An empty name is logged; a
// name that is merely unknown gives "Unknown" without a log entry.
const std::wstring& CNomiNazioni::GetCodiceNazioneFromNome(const std::wstring& name) const
{
    if (name.empty())
    {
        LogMessage(klog::kUtilFunc, klog::kError, "CNomiNazioni::GetCodiceNazioneFromNome", L"Empty nation");
        return UnknownText();
    }
    for (const auto& [continentName, continent] : continents_)
    {
        for (const auto& [code, nation] : continent.nations)
        {
            if (nation.name == name)
                return code;
        }
    }
    return UnknownText();
}

// On false the caller's text is unchanged, whether the nation or the region was missing.
bool CNomiNazioni::GetNomeRegione(const std::wstring& code, const std::wstring& regionCode,
                                  std::wstring& regionName) const
{
    const SNazioneEmi* nation = FindNation(code);
    if (nation == nullptr)
        return false;
    const auto found = nation->regions.find(regionCode);
    if (found != nation->regions.end())
    {
        regionName = found->second;
        return true;
    }
    // A nation without regions accepts an empty region code as a valid choice: IT with an empty
    // code succeeds and clears the name. US with an empty code fails, because it has regions to
    // choose from.
    if (nation->regions.empty() && regionCode.empty())
    {
        regionName.clear();
        return true;
    }
    return false;
}

// Gives the empty text both for an unknown nation and for an unknown region; GetNomeRegione can be
// used where success has to be told apart from failure.
const std::wstring& CNomiNazioni::GetNomeRegioneFromCodice(const std::wstring& code,
                                                           const std::wstring& regionCode) const
{
    const SNazioneEmi* nation = FindNation(code);
    if (nation == nullptr)
        return EmptyWString();
    const auto found = nation->regions.find(regionCode);
    return found != nation->regions.end() ? found->second : EmptyWString();
}

// 0 means either an unknown nation or one without regions. CA, for example, gives 13.
uint64_t CNomiNazioni::GetNumeroRegioni(const std::wstring& code) const
{
    const SNazioneEmi* nation = FindNation(code);
    return nation != nullptr ? nation->regions.size() : 0;
}

// The word comes from the region table: "Province" for CA, "State" for US, BR, GB and AU.
const std::wstring& CNomiNazioni::GetTipoRegione(const std::wstring& code) const
{
    const SNazioneEmi* nation = FindNation(code);
    return nation != nullptr ? nation->regionKind : EmptyWString();
}

// Adds to the end of the list without emptying it first. A known nation without regions gives true
// and adds nothing; false means the nation code is unknown.
bool CNomiNazioni::GetNomiRegioni(const std::wstring& code, std::list<std::wstring>& names) const
{
    return AppendRegions(FindNation(code), names, false);
}

// Walks the regions in the same order as GetNomiRegioni, so two lists that start empty match
// position by position for one nation.
bool CNomiNazioni::GetCodiciRegioni(const std::wstring& code, std::list<std::wstring>& codes) const
{
    return AppendRegions(FindNation(code), codes, true);
}

// Reverse search within one nation, comparing whole names. Spelling follows the tables, which
// carry no accents: "Sao Paolo" gives SP for BR. On false the caller's code is left unchanged.
bool CNomiNazioni::GetCodiceRegioneFromNome(const std::wstring& code, const std::wstring& regionName,
                                            std::wstring& regionCode) const
{
    const SNazioneEmi* nation = FindNation(code);
    if (nation == nullptr)
        return false;
    for (const auto& [candidate, name] : nation->regions)
    {
        if (name == regionName)
        {
            regionCode = candidate;
            return true;
        }
    }
    return false;
}

// Rebuilds the caller's map as continent name to nation code to nation name, and returns iterators
// to the entry of the given code so that a selection can be shown. Both iterators point into the
// caller's map and are of use only while it keeps those entries.
void CNomiNazioni::GetMappaNazioniConSelezione(TMappaNazioni& map, const std::wstring& code,
                                               TMappaNazioni::iterator& continent,
                                               std::map<std::wstring, std::wstring>::iterator& nation) const
{
    map.clear();
    // Marks "nothing selected". The nation iterator is not assigned when the code is unknown, so
    // callers must compare the continent with the map's end before using the nation.
    continent = map.end();
    bool selected = false;
    for (const auto& [continentName, entry] : continents_)
    {
        const auto inner = map.insert_or_assign(continentName, std::map<std::wstring, std::wstring>()).first;
        for (const auto& [nationCode, value] : entry.nations)
        {
            // Keeps the iterator of the new entry, which spares a second search when this nation
            // is the selected one.
            const auto inserted = inner->second.emplace(nationCode, value.name).first;
            if (!selected && nationCode == code)
            {
                selected = true;
                continent = inner;
                nation = inserted;
            }
        }
    }
}

// Reuses the version with selection. No nation has an empty code, so nothing is selected and both
// local iterators are dropped.
void CNomiNazioni::GetMappaNazioni(TMappaNazioni& map) const
{
    TMappaNazioni::iterator continent;
    std::map<std::wstring, std::wstring>::iterator nation;
    GetMappaNazioniConSelezione(map, std::wstring(), continent, nation);
}

// Takes the nation's name, not its code: "Italy" gives "Europe", while "IT" gives "Unknown". The
// index built during loading answers this without a walk over the continents.
const std::wstring& CNomiNazioni::GetNomeContinenteFromNazione(const std::wstring& name) const
{
    if (name.empty())
    {
        LogMessage(klog::kUtilFunc, klog::kError, "CNomiNazioni::GetNomeContinenteFromNazione", L"Empty nation");
        return UnknownText();
    }
    const auto found = continentOfNation_.find(name);
    return found != continentOfNation_.end() ? found->second : UnknownText();
}

// Fetches the system's locales and hands them on, with null standing for a failed listing. True
// means that differences were found and both texts were filled.
bool CNomiNazioni::VerificaElencoNazioni(std::wstring& title, std::wstring& report)
{
    // exchange sets the flag and reads its former value in one step, so of several simultaneous
    // callers just one goes on. The flag is set before the listing, so a listing that fails is not
    // tried again in this process.
    if (gLocalesCompared.exchange(true))
        return false;
    std::vector<platform::SystemLocale> locales;
    const bool listed = platform::ListSystemLocales(locales);
    return CompareWithLocales(listed ? &locales : nullptr, title, report);
}

// Works on a list passed in, so the comparison itself needs no call to the system. Title and
// report are written only when a difference exists; on false both stay as they were.
bool CNomiNazioni::CompareWithLocales(const std::vector<platform::SystemLocale>* locales, std::wstring& title,
                                      std::wstring& report) const
{
    if (locales == nullptr)
        return false;
    // A set, because several locales can share a country, and each code should be reported once
    // and in order.
    std::set<std::wstring> systemOnly;
    for (const platform::SystemLocale& locale : *locales)
    {
        // Widens the code character by character so that it can be compared with the table's wide
        // codes. Locales without a country are left out.
        if (locale.hasCountryName && !locale.countryCode.empty())
            systemOnly.insert(std::wstring(locale.countryCode.begin(), locale.countryCode.end()));
    }
    std::set<std::wstring> tableOnly;
    for (const auto& [continentName, continent] : continents_)
    {
        for (const auto& [code, nation] : continent.nations)
        {
            // Erasing a match leaves only unmatched codes in the first set. With IT, FR and XX
            // from the system and IT, FR and AO in the table, XX remains there and AO goes into
            // the second set.
            if (systemOnly.erase(code) == 0)
                tableOnly.insert(code);
        }
    }
    if (systemOnly.empty() && tableOnly.empty())
        return false;
    title = L"Verificare elenco Nazioni da elenco Microsoft/Kel";
    report.clear();
    AppendCodes(report, L"Microsoft ha aggiunto Nazioni rispetto a quelle Kel\n", systemOnly);
    AppendCodes(report, L"Kel ha aggiunto Nazioni rispetto a quelle Microsoft\n", tableOnly);
    return true;
}

// One shared instance, built on the first call and kept until the program ends. The pointer stays
// owned by this function, so callers must not delete it.
INomiNazioni* GetNomiNazioni()
{
    static CNomiNazioni instance;
    return &instance;
}

// A fixed list that answers without loading the maps. It must be kept in step with the region
// tables attached to the continents, which at present cover these same five codes.
bool HasRegionTable(const std::wstring& code)
{
    return code == L"US" || code == L"CA" || code == L"GB" || code == L"AU" || code == L"BR";
}
