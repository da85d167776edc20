/*
 * Checks which unit and how many decimals a quantity or channel shows, the conversion factors that
 * follow from the choice, and what is written to the profile. Most tests build a Fixture, change a
 * setting through the manager, then compare the manager's answers with the entries stored in the
 * profile. Where the start-up state matters, a second manager is built over the same profile. The
 * unit text functions and the per-id holders are tested without a profile, and the last test uses
 * the process-wide manager.
 */
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"

#include "kel-lib-funzioni/src/funzioni.h"
#include "kel-lib-gettext-2/src/Engine.h"
#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "kel-lib-utils/src/units/UnitProfile/UnitProfile.h"
#include "kel-lib-utils/src/units/tests/units-test-support.h"

#include <gtest/gtest.h>

using unitstest::ReadFile;
using unitstest::Tree;

namespace
{
// The shift binds tighter than the or, so this is 33 * 128 + 17 = 4241: the quantity 17 in the low
// seven bits, with an object number above it.
constexpr FID kWaterTemperature = 17 | 33 << 7;

struct Fixture
{
    Fixture() : profile(*tree.folders), manager(profile) {}
    std::wstring Unit(FID fid)
    {
        std::wstring out;
        return manager.GetUserUnit(out, fid, std::wstring());
    }
    // Reads the profile directly instead of asking the manager, so a test can tell that a change
    // was really written through.
    std::string Stored(FID fid)
    {
        std::string unit;
        profile.ReadUnit(fid, std::string(), unit);
        return unit;
    }
    // The order of these members matters: the profile is built from the tree's folders and the
    // manager from the profile, and they are destroyed in reverse.
    Tree tree;
    CUnitProfile profile;
    CUserUnitsOfMeasureMgr manager;
};
} // namespace

TEST(UserUnits, FreshProfileUnitsAndDecimals)
{
    Fixture f;
    EXPECT_EQ(f.Unit(16), L"km/h");
    EXPECT_EQ(f.manager.GetUserDecimals(16, L"km/h"), 0);
    EXPECT_EQ(f.Unit(17), L"C");
    EXPECT_EQ(f.manager.GetUserDecimals(17, L"C"), 1);
    std::wstring display;
    EXPECT_EQ(f.manager.GetUserUnitDisplay(display, 17, std::wstring()), L"\u00b0C");
    // The 99 is a leftover that must vanish: the call replaces the contents of the vector and does
    // not append to them.
    std::vector<FID> fids{99};
    f.manager.ListProfileFids(fids);
    EXPECT_EQ(fids, (std::vector<FID>{13, 14, 16, 17, 22, 41, 43, 45, 526, 2958}));
    // A fresh profile is metric throughout.
    EXPECT_EQ(*f.manager.GetSpeedFactorPtr(), 3.6f);
    EXPECT_EQ(*f.manager.GetSpeedInverseFactorPtr(), 1.0f / 3.6f);
    EXPECT_EQ(*f.manager.GetDistanceFactorPtr(), 1.0f);
    EXPECT_EQ(f.manager.GetSpeedUnitCode(), 201);
    EXPECT_EQ(f.manager.GetTemperatureUnitCode(), 100);
    EXPECT_EQ(*f.manager.GetSpeedUnitText(), "km/h");
    EXPECT_EQ(*f.manager.GetDistanceUnitLabel(), L"[m]");
    EXPECT_EQ(*f.manager.GetSmallLengthLabelPtr(), L"[mm]");
    std::wstring unit;
    EXPECT_TRUE(f.manager.GetDistanceUnit(&unit));
    EXPECT_EQ(unit, L"m");
    // A null output is allowed. The return value alone then tells the system: true for metric
    // here, false once the speed entries are imperial.
    EXPECT_TRUE(f.manager.GetSpeedUnit(nullptr));
}

TEST(UserUnits, DecimalsComeFromTheCodesOwnEntryOnly)
{
    Fixture f;
    f.manager.SetUserChannelUnitAndDecimals(17, L"", L"C", 0);
    EXPECT_EQ(f.manager.GetUserDecimals(17, L"C"), 0);
    // An object without an entry of its own: the quantity's unit, the unit's default decimals.
    EXPECT_EQ(f.Unit(kWaterTemperature), L"C");
    // The result is 1 and not the 0 just stored for 17: the unit is taken over from the quantity,
    // the decimals are not.
    EXPECT_EQ(f.manager.GetUserDecimals(kWaterTemperature, L"C"), 1);
    // Stored decimals beyond the unit's range give its default.
    f.manager.SetUserChannelUnitAndDecimals(17, L"", L"C", 9);
    EXPECT_EQ(f.manager.GetUserDecimals(17, L"C"), 1);
    int decimals = 0;
    EXPECT_TRUE(f.manager.GetUserChannelDecimals(17, L"", decimals));
    // This getter hands back the stored 9 as it is, while GetUserDecimals above checks the range
    // and answers 1. Callers that format with the raw number must check it themselves.
    EXPECT_EQ(decimals, 9);
    // A named channel without an entry reports false; it does not fall back to the entry with the
    // empty channel name.
    EXPECT_FALSE(f.manager.GetUserChannelDecimals(17, L"Water", decimals));
}

TEST(UserUnits, SetUserUnitClampsDecimalsAndSwitchesSystems)
{
    Fixture f;
    f.manager.SetUserUnit(8, L"km");
    EXPECT_EQ(f.Stored(8), "km");
    // The distance factor is metres per shown unit, so km gives 1000 and the inverse 0.001.
    EXPECT_EQ(*f.manager.GetDistanceFactorPtr(), 1000.0f);
    EXPECT_EQ(*f.manager.GetDistanceInverseFactorPtr(), 0.001f);
    // The expected value widens the same float, because 0.001f is not equal to the double 0.001
    // and an exact comparison with 1.5 could fail.
    EXPECT_EQ(f.manager.MetresToUserDistance(1500), 1500 * static_cast<double>(0.001f));

    f.manager.SetUserUnit(14, L"psi"); // 2 decimals stored; psi allows 1 at most
    int decimals = 0;
    EXPECT_TRUE(f.manager.GetUserChannelDecimals(14, L"", decimals));
    EXPECT_EQ(decimals, 1);
    EXPECT_EQ(f.Stored(14), "psi");
    // Pressure is scaled from bar: 1 bar shows as 14.5039 psi. The fine and coarse formats keep
    // their own 2 and 0 decimals, apart from the 1 decimal stored in the entry.
    EXPECT_EQ(*f.manager.GetPressureFactorPtr(), 14.5039f);
    EXPECT_EQ(*f.manager.GetPressureFineFormatPtr(), L"%.2f");
    EXPECT_EQ(*f.manager.GetPressureCoarseFormatPtr(), L"%.0f");
    EXPECT_EQ(*f.manager.GetPressureImperialPtr(), 1);
    EXPECT_EQ(*f.manager.GetPressureUnitText(), "psi");

    f.manager.SetUserUnit(17, L"F");
    // Temperature needs both a scale and an offset: 100 C becomes 100 * 1.8 + 32 = 212 F.
    EXPECT_EQ(*f.manager.GetTemperatureScalePtr(), 1.8f);
    EXPECT_EQ(*f.manager.GetTemperatureOffsetPtr(), 32.0f);
    EXPECT_EQ(f.manager.GetTemperatureUnitCode(), 102);
    EXPECT_EQ(*f.manager.GetTemperatureUnitText(), "F");
}

TEST(UserUnits, SwitchingSystemsRewritesTheirEntries)
{
    Fixture f;
    f.manager.SetSpeedSystem(1);
    // One call to SetSpeedSystem must rewrite both speed entries, 16 and 20, as well as the
    // factors the manager holds.
    EXPECT_EQ(f.Stored(16), "mph");
    EXPECT_EQ(f.Stored(20), "mph");
    EXPECT_EQ(*f.manager.GetSpeedFactorPtr(), 2.2369363f);
    // This is feet per second to miles per hour, 3600 / 5280 = 0.6818182.
    EXPECT_EQ(*f.manager.GetSpeedSmallToLargePtr(), 0.6818182f);
    EXPECT_EQ(f.manager.GetSpeedUnitCode(), 203);
    EXPECT_EQ(*f.manager.GetSpeedUnitText(), "mph");

    f.manager.SetDistanceSystem(1);
    // These are the entries that a change of distance system rewrites. Lengths shown in feet or
    // metres and small lengths shown in inches or millimetres move together, so an entry missed in
    // either direction shows up with its id.
    struct Case
    {
        FID fid;
        const char* imperial;
        const char* metric;
    } cases[] = {{8, "ft", "m"},      {6540, "ft", "m"}, {10636, "in", "mm"},
                 {10764, "in", "mm"}, {12, "in", "mm"},  {263, "ft", "m"}};
    for (const Case& c : cases)
        EXPECT_EQ(f.Stored(c.fid), c.imperial) << c.fid;
    // With feet chosen, the factor is 0.3048 metres per foot; small lengths have a separate factor
    // of 25.4 millimetres per inch.
    EXPECT_EQ(*f.manager.GetDistanceFactorPtr(), 0.3048f);
    EXPECT_EQ(*f.manager.GetKmPerMilePtr(), 1.609344f);
    EXPECT_EQ(*f.manager.GetSmallLengthFactorPtr(), 25.4f);
    EXPECT_EQ(*f.manager.GetMetresToFeetPtr(), 3.2808399f);
    EXPECT_EQ(*f.manager.GetSmallLengthLabelPtr(), L"[inches]");
    EXPECT_EQ(*f.manager.GetSmallLengthUnitPtr(), "in");
    EXPECT_EQ(*f.manager.GetSmallLengthFormatPtr(), L"%.2f");
    EXPECT_EQ(*f.manager.GetDistanceUnitText(), L"ft");

    // Miles belong to the same imperial system but change the distance factor to 1609.344 metres.
    // The return to metric below must therefore also replace this individually chosen unit with m.
    f.manager.SetUserUnit(8, L"mi");
    EXPECT_EQ(*f.manager.GetDistanceFactorPtr(), 1609.344f);

    f.manager.SetDistanceSystem(0);
    for (const Case& c : cases)
        EXPECT_EQ(f.Stored(c.fid), c.metric) << c.fid;
    // Small lengths are based on millimetres, so the metric factor is 1.
    EXPECT_EQ(*f.manager.GetSmallLengthFactorCopyPtr(), 1.0f);
    EXPECT_EQ(*f.manager.GetDistanceImperialPtr(), 0);

    // A new manager over the imperial speed entries starts imperial.
    f.manager.SetSpeedSystem(1);
    CUserUnitsOfMeasureMgr again(f.profile);
    // The constructor has to take the system from the stored entries, since no setter is called on
    // this manager.
    EXPECT_FALSE(again.GetSpeedUnit(nullptr));
    EXPECT_EQ(*again.GetSpeedImperialPtr(), 1);
}

TEST(UserUnits, ConvertRounded)
{
    Fixture f;
    // 3 m is 9.84252 ft and is expected as 9.8426, rounded up at the fourth decimal; rounding to
    // nearest would give 9.8425. 10 m is 32.81 ft and becomes 33 with roundLarge set. -2.5 m is
    // -8.2021 ft and comes out whole even without that flag. Equal units and an unknown target
    // unit return the value unchanged.
    struct Case
    {
        const wchar_t* from;
        const wchar_t* to;
        double value;
        bool roundLarge;
        double expected;
    } cases[] = {
        {L"m", L"ft", 3.0, false, 9.8426}, {L"m", L"ft", 10.0, true, 33},       {L"m", L"ft", -2.5, false, -8},
        {L"m", L"m", 2.5, false, 2.5},     {L"m", L"furlong", 2.5, false, 2.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(f.manager.ConvertRounded(8, c.from, c.to, &c.value, c.roundLarge), c.expected)
            << c.from << " -> " << c.to << " " << c.value;
    // A null value pointer gives 0 and is not dereferenced.
    EXPECT_EQ(f.manager.ConvertRounded(8, L"m", L"ft", nullptr, false), 0.0);
}

TEST(UserUnits, FormatOdometerAndDistance)
{
    Fixture f;
    std::wstring text;
    f.manager.FormatOdometer(12345.0, text);
    EXPECT_EQ(text, L"8"); // 7.671 miles, no decimals
    // Until this entry exists the odometer is shown in miles. With km and 1 decimal, 12345 m is
    // 12.345 km and prints as 12.3.
    f.manager.SetUserChannelUnitAndDecimals(5640, L"", L"km", 1);
    f.manager.FormatOdometer(12345.0, text);
    EXPECT_EQ(text, L"12.3");

    f.manager.SetUserChannelUnitAndDecimals(8, L"", L"m", 2);
    // A manager built now takes its distance format from the stored 2 decimals, as the check for
    // "%.2f" confirms.
    CUserUnitsOfMeasureMgr twoDecimals(f.profile);
    twoDecimals.FormatDistance(text, 0.0000005);
    EXPECT_EQ(text, L"0.00");
    twoDecimals.FormatDistance(text, 1.5);
    EXPECT_EQ(text, L"1.50");
    EXPECT_EQ(*twoDecimals.GetDistanceFormat(), L"%.2f");
    f.manager.SetUserChannelUnitAndDecimals(8, L"", L"m", 0);
    CUserUnitsOfMeasureMgr noDecimals(f.profile);
    // Printing this value with no decimals would normally give "-0", so tiny negative distances
    // have to lose their sign before they are formatted.
    noDecimals.FormatDistance(text, -0.0000005);
    EXPECT_EQ(text, L"0");
}

TEST(UserUnits, OdometerUnitNeedsItsOwnEntry)
{
    Fixture f;
    FID fid = 0;
    std::wstring unit = L"untouched";
    bool metric = true;
    unsigned decimals = 7;
    EXPECT_FALSE(f.manager.GetOdometerUnit(fid, unit, metric, decimals));
    // The id is filled in even when the call returns false, whereas the unit and decimals keep the
    // caller's values. Callers must look at the result before using those two.
    EXPECT_EQ(fid, 5640u);
    EXPECT_EQ(unit, L"untouched");
    EXPECT_EQ(decimals, 7u);
    f.manager.SetUserChannelUnitAndDecimals(5640, L"", L"mi", 2);
    EXPECT_TRUE(f.manager.GetOdometerUnit(fid, unit, metric, decimals));
    EXPECT_EQ(unit, L"mi");
    EXPECT_FALSE(metric);
    EXPECT_EQ(decimals, 2u);
}

// A value is handed out in the unit asked for, also when it was stored in the user's unit.
TEST(UserUnits, AutoCalValuesAreConvertedToTheWantedUnit)
{
    Fixture f;
    // A channel without a stored value reads as 0, which cannot be told apart from a stored zero.
    EXPECT_EQ(f.manager.GetAutoCalValue(8, L"Laser", L"m"), 0.0f);
    f.manager.SetAutoCalValue(8, L"Laser [1]", L"m", 1500.0f);
    // Storing a value together with its unit must not alter the unit chosen for the quantity.
    EXPECT_EQ(f.Unit(8), L"m");
    EXPECT_FLOAT_EQ(f.manager.GetAutoCalValue(8, L"Laser [1]", L"km"), 1.5f);
    EXPECT_FLOAT_EQ(f.manager.GetAutoCalValue(8, L"Laser [1]", L"m"), 1500.0f);
    // The value is now stored as 2 km, and reading it in metres has to give 2000. The bracketed
    // number is part of the channel name, so both calls must pass it.
    f.manager.SetAutoCalValue(8, L"Laser [1]", L"km", 2.0f);
    EXPECT_FLOAT_EQ(f.manager.GetAutoCalValue(8, L"Laser [1]", L"m"), 2000.0f);
}

TEST(UserUnits, ChannelEntriesAndUnitLists)
{
    Fixture f;
    // The quotes belong to the key: the name must survive storing and the later lookup unchanged.
    f.manager.SetUserChannelUnit(17, L"Water 'in'", L"F");
    std::wstring unit;
    EXPECT_TRUE(f.manager.GetUserChannelUnit(17, L"Water 'in'", unit));
    EXPECT_EQ(unit, L"F");
    uint8_t decimals = 0;
    EXPECT_TRUE(f.manager.GetUserChannelDecimalsByte(17, L"Water 'in'", decimals));
    // Channel entries do not change what the measure shows.
    EXPECT_EQ(f.Unit(17), L"C");

    // The stale element shows that the list is emptied before it is filled.
    std::list<std::wstring> units{L"stale"};
    f.manager.ListSystemUnits(8, units, true);
    EXPECT_EQ(units, (std::list<std::wstring>{L"m", L"km"}));
    f.manager.ListSystemUnits(8, units, false);
    EXPECT_EQ(units, (std::list<std::wstring>{L"ft", L"mi"}));
    f.manager.ListUnits(8, units);
    // Without a system choice the list holds the two metric and the two imperial units.
    EXPECT_EQ(units.size(), 4u);

    // Only the low byte is kept: 0x102 is 258, and 258 - 256 = 2 is stored. The unit text passed
    // along is not written, so 16 still shows km/h.
    f.manager.SetUserDecimals(16, L"ignored", 0x102);
    int stored = 0;
    f.manager.GetUserChannelDecimals(16, L"", stored);
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(f.Unit(16), L"km/h");
}

TEST(UserUnits, BaseUnitConversions)
{
    Fixture f;
    const SUnitRecord* record = f.manager.GetUnitRecord(16, L"km/h");
    ASSERT_NE(record, nullptr);
    // A shown value is base * scale + offset, and ToBaseUnit must undo exactly that, with the
    // offset removed before the scale.
    const double shown = f.manager.FromBaseUnit(16, L"km/h", 10.0);
    EXPECT_DOUBLE_EQ(shown, 10.0 * record->scale + record->offset);
    EXPECT_DOUBLE_EQ(f.manager.ToBaseUnit(16, L"km/h", shown), 10.0);
    // The argument is cut to its low byte, 0xFF, but the sum is not: the result is 258 and does
    // not wrap to 2.
    EXPECT_EQ(f.manager.PlusThree(0x1FF), 0xFF + 3);
}

TEST(UserUnits, AutoScaleValueChoosesTheUnit)
{
    Fixture f;
    const double p = 5, q = 9;
    std::wstring unit;
    // With no second value, 5 stays in metres. Passing q as well is what moves the unit to km in
    // the next call.
    EXPECT_EQ(f.manager.AutoScaleValue(unit, L"m", &p, nullptr), 5);
    EXPECT_EQ(unit, L"m");
    // The text is cleared between calls so that the unit checked afterwards can only come from the
    // latest one.
    unit.clear();
    f.manager.AutoScaleValue(unit, L"m", &p, &q);
    EXPECT_EQ(unit, L"km");
    unit.clear();
    EXPECT_EQ(f.manager.AutoScaleValue(unit, L"m/s", &p, nullptr), 5);
    EXPECT_EQ(unit, L"m/s");
    unit = L"kg";
    // A unit such as kg passes through with its value unchanged, even with a second value given.
    EXPECT_EQ(f.manager.AutoScaleValue(unit, L"kg", &p, &q), 5);
}

TEST(UserUnits, RewriteProfileDefaultsStoresWhatTheEntriesResolveTo)
{
    Fixture f;
    f.manager.SetUserChannelUnitAndDecimals(17, L"", L"C", 9);
    // The stored 9 lies outside the range for C. Rewriting resolves it to the default 1 and saves
    // that, which the raw getter then reads back.
    RewriteProfileDefaults(f.profile);
    int decimals = 0;
    f.manager.GetUserChannelDecimals(17, L"", decimals);
    EXPECT_EQ(decimals, 1);
}

TEST(UserUnitsFreeFunctions, UnitSystemsOfTexts)
{
    // The two functions are not opposites: ms, mbar, Fahrenheit and the empty text belong to
    // neither system, so a false from one does not imply a true from the other. The text "min"
    // counts as imperial.
    struct Case
    {
        const wchar_t* unit;
        bool imperial;
        bool metric;
    } cases[] = {
        {L"mph", true, false}, {L"min", true, false},  {L"ft/s", true, false},        {L"in", true, false},
        {L"psi", true, false}, {L"F", true, false},    {L"Fahrenheit", false, false}, {L"km/h", false, true},
        {L"m", false, true},   {L"ms", false, false},  {L"mbar", false, false},       {L"m/s", false, true},
        {L"mm", false, true},  {L"cm/s", false, true}, {L"C", false, true},           {L"", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsImperialUnit(c.unit), c.imperial) << c.unit;
        EXPECT_EQ(IsMetricUnit(c.unit), c.metric) << c.unit;
    }
    // The degree sign goes before a temperature letter only; other units and the empty text are
    // returned as they came.
    EXPECT_EQ(AddDegreeSign(L"C"), L"\u00b0C");
    EXPECT_EQ(AddDegreeSign(L"bar"), L"bar");
    EXPECT_EQ(AddDegreeSign(L""), L"");
    EXPECT_EQ(StripDegreeSign(L"\u00b0F"), L"F");
    EXPECT_EQ(StripDegreeSign(L"F"), L"F");
    EXPECT_EQ(DecimalPlacesText(0), L"no decimal place");
    // Negative counts are worded like zero and are not printed as numbers.
    EXPECT_EQ(DecimalPlacesText(-3), L"no decimal place");
    EXPECT_EQ(DecimalPlacesText(1), L"1 decimal place");
    EXPECT_EQ(DecimalPlacesText(3), L"3 decimal places");
}

TEST(UserUnitsFreeFunctions, DecimalPlacesTextIsTranslated)
{
    testsupport::TempDir lang;
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the language is loaded.
    std::ofstream(lang.path() / "Italiano.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
           "  <string name=\"1 decimal place\">1 cifra decimale</string>\n"
           "  <string name=\"%d decimal places\">%d cifre decimali</string>\n"
           "  <string name=\"no decimal place\">%s</string>\n" // reads an argument its key lacks
           "</resources>\n";
    std::ofstream(lang.path() / "Empty.xml") << "<resources/>\n";
    ASSERT_TRUE(GettextSetFolderAndLanguage(lang.path().string(), "Italiano"));
    EXPECT_EQ(DecimalPlacesText(1), L"1 cifra decimale");
    EXPECT_EQ(DecimalPlacesText(4), L"4 cifre decimali");
    // A translation whose placeholders do not fit its key is not used, since formatting would read
    // an argument nobody passed. The key text itself is shown instead.
    EXPECT_EQ(DecimalPlacesText(0), L"no decimal place");
    ASSERT_TRUE(GettextSetLanguage("Empty"));
    // A language without the string falls back to the key, with the number still inserted.
    EXPECT_EQ(DecimalPlacesText(4), L"4 decimal places");
}

TEST(UserUnitsPerFid, ChoicesAndDecimals)
{
    CUserUnitsAndNDecPerFID psi(GetFunzioni(), 14, L"psi");
    EXPECT_EQ(psi.GetUnitaScelta(), L"psi");
    // The default comes from the unit tables, so it is read here rather than fixed in the test.
    const int psiDefault = psi.GetNumDecimaliDefault(L"psi");
    EXPECT_EQ(psi.GetNumDecimaliMax(L"psi"), 1);
    psi.SetNumDecimaliDefault(L"psi", 5); // above the maximum: refused
    EXPECT_EQ(psi.GetNumDecimaliDefault(L"psi"), psiDefault);
    psi.SetNumDecimaliDefault(L"furlong", 0); // not a unit of the code: refused
    EXPECT_EQ(psi.GetNumDecimaliDefault(L"furlong"), GetFunzioni()->GetUnitDefaultDecimals(14, L"furlong"));
    // Picks whichever of 0 and 1 is not the default. Both are within the maximum, so the change
    // must be accepted and visible.
    psi.SetNumDecimaliDefault(L"psi", psiDefault == 0 ? 1 : 0);
    EXPECT_EQ(psi.GetNumDecimaliDefault(L"psi"), psiDefault == 0 ? 1 : 0);
    // An unknown unit leaves the earlier choice in place.
    psi.SetUnitaScelta(L"furlong");
    EXPECT_EQ(psi.GetUnitaScelta(), L"psi");
    psi.SetUnitaScelta(L"bar");
    EXPECT_EQ(psi.GetUnitaScelta(), L"bar");

    CUserUnitsAndNDecPerFID speed(GetFunzioni(), 16);
    std::wstring first;
    // When no unit is passed, the choice starts at the default unit of the id.
    EXPECT_EQ(speed.GetUnitaScelta(), GetFunzioni()->GetDefaultUnitText(first, 16));
    EXPECT_FALSE(speed.GetUnitaDisponibili().empty());

    // Without a unit table the getters give 0 or an empty list, and the setter must return without
    // touching the null pointer.
    CUserUnitsAndNDecPerFID none(nullptr, 16);
    EXPECT_EQ(none.GetNumDecimaliDefault(L"km/h"), 0);
    EXPECT_EQ(none.GetNumDecimaliMax(L"km/h"), 0);
    none.SetNumDecimaliDefault(L"km/h", 1);
    EXPECT_TRUE(none.GetUnitaDisponibili().empty());
}

TEST(UserUnitsPerFid, AutoCalValuesByChannel)
{
    CUserAutoCalValuesPerChName values(L"set");
    EXPECT_EQ(values.GetName(), L"set");
    EXPECT_EQ(values.GetValue(L"a"), 0.0f);
    values.SetValue(L"a", 1.5f);
    values.SetValue(L"a", 2.5f);
    // A second value for the same channel replaces the first. Names are case-sensitive, so "A" is
    // a different, empty channel.
    EXPECT_EQ(values.GetValue(L"a"), 2.5f);
    EXPECT_EQ(values.GetValue(L"A"), 0.0f);
}

// The process-wide manager builds its profile under the application base folder, which the test
// environment has rooted in a temporary folder.
TEST(UserUnitsProcessWide, FirstUseCreatesTheProfile)
{
    const std::wstring base = CExePathName::GetInstance().GetBaseFolderW();
    ASSERT_FALSE(base.empty());
    // Stops the test before the manager is requested if the folders are rooted elsewhere, because
    // the profile would then be created outside the test folder.
    ASSERT_EQ(CAppFolders::GetInstance().GetRootFolder(), base);
    IUserUnitOfMeasureManager* manager = GetUserUnitsOfMeasureMgr();
    ASSERT_EQ(manager, GetUserUnitsOfMeasureMgr());
    std::wstring unit;
    EXPECT_EQ(manager->GetUserUnit(unit, 16, std::wstring()), L"km/h");
    // The base is joined as plain text, so it has to end with a separator for this comparison to
    // hold.
    EXPECT_EQ(GetUnitProfile().GetProfilePath(), base + L"user/profiles/units.xml");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(base) / "user/profiles/units.xml"));
}
