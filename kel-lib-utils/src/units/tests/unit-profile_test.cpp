/*
 * Runs the unit profile, which keeps a unit and a number of decimals per measure and channel,
 * against real files in a temporary tree. A test plants a profile or an old INI file if it needs
 * one, builds a CUnitProfile, which loads the file and adds the default entries, and then checks
 * lookups and the bytes on disk. Where storage matters, the first object often lives in its own
 * block and a second one reads the result. The failure tests show when a bad file is moved aside
 * and when saving is switched off so that the file stays as it was.
 */
#include "kel-lib-utils/src/units/UnitProfile/UnitProfile.h"

#include "kel-lib-utils/src/units/UnitProfile/unit-conversion.h"
#include "kel-lib-utils/src/units/tests/units-test-support.h"
#include "kel-lib-xml-wrapper/src/ini-settings.h"
#include "tests/support/test-system.h"
#include "tests/support/unfit-xml-text.h"

#include <libxml/parser.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using unitstest::ReadFile;
using unitstest::Tree;

namespace
{
// Texts go in unescaped, so callers pass XML-ready strings. The indentation has to match what the
// profile writes, because the default file is compared byte for byte.
std::string Entry(const char* phi, const char* phiText, const char* obj, const char* objText, const char* channels)
{
    return std::string("  <PhysicalQuantity Val=\"") + phi + "\" Text=\"" + phiText +
           "\">\n    <MeasuredObject Val=\"" + obj + "\" Text=\"" + objText + "\">\n" + channels +
           "    </MeasuredObject>\n  </PhysicalQuantity>\n";
}

std::string Channel(const char* unit, const char* decimals, const char* name = "Default")
{
    return std::string("      <Channel Name=\"") + name + "\" Unit=\"" + unit + "\" Decimals=\"" + decimals + "\"/>\n";
}

const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UserUnitsOfMeasure>\n";
const std::string kFooter = "</UserUnitsOfMeasure>\n";

// The file a new profile writes: the ten default entries in their order.
std::string DefaultFile()
{
    // Pressure is spelled out because it has three objects under one quantity, which Entry cannot
    // build. They are the codes 14, 14 + 4 x 128 = 526 and 14 + 23 x 128 = 2958.
    return kHeader + Entry("16", "Speed", "0", "Generic", Channel("km/h", "0").c_str()) +
           Entry("17", "Temperature", "0", "Generic", Channel("C", "1").c_str()) +
           "  <PhysicalQuantity Val=\"14\" Text=\"Pressure\">\n"
           "    <MeasuredObject Val=\"0\" Text=\"Generic\">\n" +
           Channel("bar", "2") +
           "    </MeasuredObject>\n"
           "    <MeasuredObject Val=\"4\" Text=\"Brake Fluid\">\n" +
           Channel("bar", "2") +
           "    </MeasuredObject>\n"
           "    <MeasuredObject Val=\"23\" Text=\"Oil\">\n" +
           Channel("bar", "2") +
           "    </MeasuredObject>\n"
           "  </PhysicalQuantity>\n" +
           Entry("43", "Mass", "0", "Generic", Channel("kg", "2").c_str()) +
           Entry("22", "Volume", "0", "Generic", Channel("l", "1").c_str()) +
           Entry("41", "Force", "0", "Generic", Channel("kgf", "2").c_str()) +
           Entry("13", "Power", "0", "Generic", Channel("kW", "2").c_str()) +
           Entry("45", "Surface", "0", "Generic", Channel("m2", "1").c_str()) + kFooter;
}

// exact tells that the measure and channel have an entry of their own; otherwise unit and decimals
// come from a fallback. decimals is an int because a uint8_t would be printed as a character.
struct Read
{
    bool exact;
    std::string unit;
    int decimals;
    bool operator==(const Read&) const = default;
};

Read ReadEntry(CUnitProfile& p, FID fid, const std::string& channel = std::string())
{
    Read r{};
    uint8_t decimals = 0;
    r.exact = p.ReadUnitAndDecimals(fid, channel, r.unit, decimals);
    r.decimals = decimals;
    return r;
}

std::ostream& operator<<(std::ostream& os, const Read& r)
{
    return os << (r.exact ? "exact " : "fallback ") << r.unit << " " << r.decimals;
}

// ASSERT needs a function that returns void and ends only this helper, so after a failure the
// calling test goes on.
void WriteLegacyIni(
    const std::filesystem::path& path,
    std::initializer_list<std::tuple<const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*>> items)
{
    std::unique_ptr<IGestoreIni> ini(IGestoreIni::createMe());
    ASSERT_TRUE(ini->Open(path.wstring()));
    for (const auto& [section, id, key, value] : items)
    {
        ini->SetSection(section, id);
        ini->SetString(key, value);
    }
    ASSERT_TRUE(ini->Save());
}
} // namespace

TEST(UnitProfile, FreshProfileHoldsTheDefaultEntries)
{
    Tree t;
    {
        CUnitProfile p(*t.folders);
        EXPECT_EQ(p.GetProfilePath(), t.dir.wstr() + L"user/profiles/units.xml");
        EXPECT_EQ(p.GetLegacyIniPath(), t.dir.wstr() + L"user/ini/func_settings.ini");
        EXPECT_EQ(ReadFile(t.ProfileFile()), DefaultFile());
        EXPECT_EQ(ReadEntry(p, 16), (Read{true, "km/h", 0}));
        EXPECT_EQ(ReadEntry(p, 526), (Read{true, "bar", 2}));
    }
    // Read and written back, the file is unchanged.
    {
        CUnitProfile p(*t.folders);
        p.Save();
    }
    EXPECT_EQ(ReadFile(t.ProfileFile()), DefaultFile());
}

// An entry counts as exact even if it lacks a unit or decimals, which are then filled from
// defaults. An unknown channel name falls back to the quantity's Default entry, which is also what
// the empty name stands for. In the decimals, 300 - 256 = 44.
TEST(UnitProfile, ExistingProfileLookups)
{
    Tree t;
    t.WriteProfile(
        kHeader +
        Entry("17", "Temperature", "0", "Generic",
              (Channel("F", "2") + Channel("K", "300", "Oil &quot;in&quot; [1]") +
               "      <Channel Name=\"NoDecimals\" Unit=\"C\"/>\n      <Channel Name=\"NoUnit\" Decimals=\"1\"/>\n")
                  .c_str()) +
        kFooter);
    CUnitProfile p(*t.folders);
    struct Case
    {
        FID fid;
        const char* channel;
        Read expected;
    } cases[] = {
        {17, "", {true, "F", 2}},
        {MakeFid(17, 33), "", {false, "F", 2}},  // the quantity's entry serves the object
        {17, "Oil \"in\" [1]", {true, "K", 44}}, // any character; "300" keeps its low 8 bits
        {17, "Oil \"in\" [2]", {false, "F", 2}}, // only the exact name matches
        {17, "Oil", {false, "F", 2}},
        {17, "NoDecimals", {true, "C", 1}},   // the unit's default decimals
        {17, "NoUnit", {true, "C", 1}},       // the code's default unit
        {MakeFid(8, 0), "", {false, "m", 2}}, // no entry: the quantity's default unit
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadEntry(p, c.fid, c.channel), c.expected) << c.fid << " '" << c.channel << "'";
    std::string unit;
    EXPECT_TRUE(p.ReadUnit(17, "NoUnit", unit));
    EXPECT_EQ(unit, "C");
    EXPECT_FALSE(p.ReadUnit(MakeFid(17, 33), "", unit));
    EXPECT_EQ(unit, "F");
    // The default entries were added after the user's.
    EXPECT_EQ(ReadEntry(p, 16), (Read{true, "km/h", 0}));
}

TEST(UnitProfile, WritesCreateTheMissingElements)
{
    Tree t;
    CUnitProfile p(*t.folders);
    const FID oilTemperature = MakeFid(17, 23);
    p.WriteUnit(oilTemperature, "Oil <T> \"A\"", "F");
    EXPECT_EQ(ReadEntry(p, oilTemperature, "Oil <T> \"A\""), (Read{true, "F", 1})); // F's default decimals
    const std::string before = ReadFile(t.ProfileFile());
    EXPECT_EQ(before.find("Oil &lt;T&gt;"), std::string::npos); // WriteUnit does not save
    // This call saves the whole profile, so the entry left in memory by WriteUnit reaches the file
    // with it.
    p.WriteUnitAndDecimals(MakeFid(8, 44), "Odo", "km", 3);
    const std::string after = ReadFile(t.ProfileFile());
    EXPECT_NE(after.find("<MeasuredObject Val=\"23\" Text=\"Oil\">\n"
                         "      <Channel Name=\"Oil &lt;T&gt; &quot;A&quot;\" Unit=\"F\"/>"),
              std::string::npos)
        << after;
    EXPECT_NE(after.find("<PhysicalQuantity Val=\"8\" Text=\"Distance\">\n"
                         "    <MeasuredObject Val=\"44\" Text=\"Total Odometer\">\n"
                         "      <Channel Name=\"Odo\" Unit=\"km\" Decimals=\"3\"/>"),
              std::string::npos)
        << after;
    p.WriteUnitAndDecimals(MakeFid(8, 44), "Odo", "mi", 1);
    EXPECT_EQ(ReadEntry(p, MakeFid(8, 44), "Odo"), (Read{true, "mi", 1}));
    p.WriteUnit(8, "", "ft"); // a quantity entry with the Generic object
    // Object 5 has no entry, so the Generic one of quantity 8 answers, though the element of that
    // quantity was first made for object 44. The 1 is the default for ft, as WriteUnit gives no
    // decimals.
    EXPECT_EQ(ReadEntry(p, MakeFid(8, 5), ""), (Read{false, "ft", 1}));
}

TEST(UnitProfile, TextXmlCannotHoldIsStoredAsReplacementsAndTheRestKept)
{
    for (const auto& c : testsupport::UnfitUtf8Texts())
    {
        Tree t;
        {
            CUnitProfile p(*t.folders);
            p.WriteUnitAndDecimals(MakeFid(8, 44), "Odo", "mi", 1);
            // The same text is used as channel name and as unit, so both have to be made fit for
            // XML. The Odo entry written before it must survive.
            p.WriteUnitAndDecimals(17, c.text, c.text, 2);
            p.WriteAutoCalValue(17, c.text, c.text, 1.5);
        }
        CUnitProfile again(*t.folders);
        // A file that did not parse would have been moved to this name when the second object was
        // built.
        EXPECT_FALSE(std::filesystem::exists(t.Profiles() / "units.xml_err")) << c.what << ": the file reads back";
        EXPECT_EQ(ReadEntry(again, MakeFid(8, 44), "Odo"), (Read{true, "mi", 1})) << c.what;
        // The entry is found under the name given and under the name stored.
        EXPECT_EQ(ReadEntry(again, 17, c.text), (Read{true, c.stored, 2})) << c.what;
        EXPECT_EQ(ReadEntry(again, 17, c.stored), (Read{true, c.stored, 2})) << c.what;
        std::string unit;
        double value = 0;
        EXPECT_TRUE(again.ReadAutoCalValue(17, c.text, unit, value)) << c.what;
        EXPECT_EQ(unit, c.stored) << c.what;
        EXPECT_EQ(value, 1.5) << c.what;
        // Writing again under the same name changes that entry, and adds none.
        again.WriteUnitAndDecimals(17, c.text, "F", 1);
        EXPECT_EQ(ReadEntry(again, 17, c.stored), (Read{true, "F", 1})) << c.what;
    }
}

TEST(UnitProfile, AutoCalibrationValues)
{
    Tree t;
    {
        CUnitProfile p(*t.folders);
        std::string unit = "untouched";
        double value = -1;
        EXPECT_FALSE(p.ReadAutoCalValue(3, "Acc \"X\"", unit, value));
        // The number is kept with six significant digits, so 0.123456789 reads back as 0.123457
        // even before the file is loaded again.
        p.WriteAutoCalValue(3, "Acc \"X\"", "g", 0.123456789);
        // The key is the channel name together with quantity and object, so this makes a second
        // entry.
        p.WriteAutoCalValue(MakeFid(3, 36), "Acc \"X\"", "m/s2", 2.5);
        EXPECT_TRUE(p.ReadAutoCalValue(3, "Acc \"X\"", unit, value));
        EXPECT_EQ(unit, "g");
        EXPECT_EQ(value, 0.123457);
        // Rewriting replaces unit and value in place: the file below still has two entries, this
        // one first.
        p.WriteAutoCalValue(3, "Acc \"X\"", "m/s2", 1.5);
    }
    const std::string file = ReadFile(t.ProfileFile());
    EXPECT_NE(file.find("<AutoCalibration>\n    <Channel Name=\"Acc &quot;X&quot;\" PhysicalQuantity=\"3\" "
                        "MeasuredObject=\"0\" Unit=\"m/s2\">1.5</Channel>\n"
                        "    <Channel Name=\"Acc &quot;X&quot;\" PhysicalQuantity=\"3\" MeasuredObject=\"36\" "
                        "Unit=\"m/s2\">2.5</Channel>\n  </AutoCalibration>"),
              std::string::npos)
        << file;
    CUnitProfile again(*t.folders);
    std::string unit;
    double value = 0;
    EXPECT_TRUE(again.ReadAutoCalValue(MakeFid(3, 36), "Acc \"X\"", unit, value));
    EXPECT_EQ(value, 2.5);
}

TEST(UnitProfile, ListFidsSkipsWhatIsNotAMeasure)
{
    Tree t;
    auto quantity = [](const char* val, const char* objects) {
        return std::string("  <PhysicalQuantity Val=\"") + val + "\">" + objects + "</PhysicalQuantity>\n";
    };
    // Quantities 0, 48 and abc and the objects 91 and 102 are skipped, while object 101 is still
    // listed. None of the default entries is in the file, so the ten of them are added at the end.
    t.WriteProfile(kHeader + quantity("0", "<MeasuredObject Val=\"0\"/>") +
                   quantity("48", "<MeasuredObject Val=\"0\"/>") + quantity("abc", "<MeasuredObject Val=\"0\"/>") +
                   quantity("18", "<MeasuredObject Val=\"91\"/><MeasuredObject Val=\"0\"/>") +
                   quantity("7", "<MeasuredObject Val=\"102\"/><MeasuredObject Val=\"2\"/>") +
                   quantity("7", "<MeasuredObject Val=\"101\"/>") + kFooter);
    CUnitProfile p(*t.folders);
    std::vector<FID> fids;
    p.ListFids(fids);
    // Each "7" element lists the objects of both; the defaults follow.
    const std::vector<FID> expected = {
        18, MakeFid(7, 2), MakeFid(7, 101), MakeFid(7, 2), MakeFid(7, 101), 16, 17, 14, 526, 2958, 43, 22, 41, 13, 45};
    EXPECT_EQ(fids, expected);
}

// Well-formed XML with another root element is treated like garbage. The old bytes must survive
// under a new name, and a fresh default file takes their place, so saving stays possible.
TEST(UnitProfile, UnreadableProfilesAreMovedAsideNeverOverwritten)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"garbage", "this is not xml <"},
        {"empty", ""},
        {"other root", "<?xml version=\"1.0\"?>\n<Settings><PhysicalQuantity Val=\"16\"/></Settings>\n"},
    };
    for (const Case& c : cases)
    {
        Tree t;
        t.WriteProfile(c.bytes);
        // An earlier _err file already holds the first name, so the next one goes to _err1. The
        // unnamed stream is closed at the end of the statement, before the profile looks.
        std::ofstream(t.Profiles() / "units.xml_err") << "older";
        {
            CUnitProfile p(*t.folders);
            EXPECT_TRUE(p.CanSave()) << c.name;
            EXPECT_EQ(ReadEntry(p, 16), (Read{true, "km/h", 0})) << c.name;
        }
        EXPECT_EQ(ReadFile(t.Profiles() / "units.xml_err1"), c.bytes) << c.name;
        EXPECT_EQ(ReadFile(t.Profiles() / "units.xml_err"), "older") << c.name;
        EXPECT_EQ(ReadFile(t.ProfileFile()), DefaultFile()) << c.name;
    }
}

// A profile that is there but cannot be read now (no descriptor to spare, no permission, a lock)
// is no broken one: it is not moved aside and nothing is saved over it, not even by the writes
// that save; the defaults serve meanwhile. A legacy file waits for a profile that can be stored.
TEST(UnitProfile, ProfileThatCannotBeReadNowIsKeptAsItIs)
{
    KEL_SKIP_UNDER_SANITIZERS_WITHOUT_DESCRIPTORS();
    Tree t;
    // The user's own profile: speed in mph, in a layout this writer would not give it.
    const std::string mine = kHeader + "<PhysicalQuantity Val=\"16\"><MeasuredObject Val=\"0\">" +
                             "<Channel Name=\"Default\" Unit=\"mph\" Decimals=\"1\"/>" +
                             "</MeasuredObject></PhysicalQuantity>\n" + kFooter;
    t.WriteProfile(mine);
    const std::filesystem::path legacy = t.Ini() / "func_settings.ini";
    WriteLegacyIni(legacy, {{L"Fus", L"17", L"UDM", L"F"}});
    const std::string legacyBytes = ReadFile(legacy);
    // Built, written and destroyed where the file cannot be read.
    auto build = [&] {
        CUnitProfile p(*t.folders);
        p.WriteUnitAndDecimals(17, "", "F", 1);
        // km/h is the default; mph here would mean that the file had been read after all.
        return std::string(p.CanSave() ? "can save" : "cannot save") + ", " + ReadEntry(p, 16).unit;
    };
    if (!testsupport::kNoResourceLimits)
    {
        const std::string answer = testsupport::InChildWithSpareFiles(0, build);
        EXPECT_EQ(answer, "cannot save, km/h") << "no descriptor to spare";
    }
    // Root can read files whatever their permissions, so this part would not fail as expected.
    if (!testsupport::RunningAsRoot())
    {
        // The object has to go out of scope before the checks below can read the file again.
        const testsupport::UnreadableFile unreadable(t.ProfileFile());
        ASSERT_TRUE(unreadable.ok());
        EXPECT_EQ(build(), "cannot save, km/h") << "unreadable";
    }
    EXPECT_EQ(ReadFile(t.ProfileFile()), mine);
    EXPECT_FALSE(std::filesystem::exists(t.Profiles() / "units.xml_err"));
    EXPECT_EQ(ReadFile(legacy), legacyBytes);
    // The legacy file was still in place, so its F for 17 is taken over at this point; the profile
    // itself had no entry for 17.
    CUnitProfile readable(*t.folders);
    EXPECT_EQ(ReadEntry(readable, 16), (Read{true, "mph", 1}));
    EXPECT_EQ(ReadEntry(readable, 17), (Read{true, "F", 1})) << "imported now";
}

TEST(UnitProfile, APathThatCannotBeLookedAtIsNoMissingProfile)
{
    // A link that leads to itself fails to be looked at, as a failing disk would: no default
    // profile is written in its place.
    Tree t;
    KEL_SKIP_WITHOUT_SYMLINKS(t.dir.path());
    std::filesystem::create_directories(t.Profiles());
    // The target is a bare file name, resolved in the link's own folder, so it names the link
    // itself.
    std::filesystem::create_symlink(t.ProfileFile().filename(), t.ProfileFile());
    {
        CUnitProfile p(*t.folders);
        EXPECT_FALSE(p.CanSave());
        EXPECT_EQ(ReadEntry(p, 17), (Read{true, "C", 1})); // works in memory
        p.Save();
    }
    // is_symlink looks at the link itself; exists would follow it and throw.
    EXPECT_TRUE(std::filesystem::is_symlink(t.ProfileFile()));
    EXPECT_FALSE(std::filesystem::exists(t.Profiles() / "units.xml_err"));
}

TEST(UnitProfile, ProfileThatCannotBeMovedIsLeftAlone)
{
    Tree t;
    // A directory with content stands in the profile's place, and a file cannot be renamed over
    // it.
    std::filesystem::create_directories(t.ProfileFile() / "inside");
    CUnitProfile p(*t.folders);
    EXPECT_FALSE(p.CanSave());
    EXPECT_EQ(ReadEntry(p, 17), (Read{true, "C", 1})); // works in memory
    p.Save();
    EXPECT_TRUE(std::filesystem::is_directory(t.ProfileFile() / "inside"));
}

// Two host processes may share one profile: one saving while the other starts must never make
// the other take the file for a broken one.
TEST(UnitProfile, ReadersNeverMeetAHalfWrittenProfile)
{
    Tree t;
    CUnitProfile writer(*t.folders);
    // WriteUnit leaves these in memory; the first save in the thread below writes them out.
    for (int i = 0; i < 300; ++i) // a profile that takes many writes to save
        writer.WriteUnit(17, "Probe " + std::to_string(i), "F");
    std::atomic<bool> done{false};
    std::thread saving([&] {
        // Until join this thread alone uses writer. The unit alternates so that the contents
        // change with each save.
        for (int i = 0; i < 200; ++i)
            writer.WriteUnitAndDecimals(16, "", i % 2 != 0 ? "mph" : "km/h", 1);
        done = true;
    });
    int reads = 0;
    // At least ten reads are made even if the writer has finished before the loop starts.
    while (!done || reads < 10)
    {
        CUnitProfile reader(*t.folders);
        EXPECT_TRUE(reader.CanSave());
        ++reads;
    }
    saving.join();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(t.Profiles()))
        names.push_back(entry.path().filename().string());
    // Besides a file moved aside, this would also catch a temporary one left behind by a save.
    EXPECT_EQ(names, std::vector<std::string>{"units.xml"}) << reads << " reads";
}

TEST(UnitProfile, ProfileThatIsALinkStaysOne)
{
    Tree t;
    std::filesystem::create_directories(t.Profiles());
    const std::filesystem::path real = t.dir.path() / "elsewhere.xml";
    // An empty but valid profile, so that building the object has defaults to add and must write
    // through the link. Renaming a new file onto the link's own path would replace the link.
    std::ofstream(real) << kHeader << kFooter;
    KEL_SKIP_WITHOUT_SYMLINKS(t.dir.path());
    std::filesystem::create_symlink(real, t.ProfileFile());
    {
        CUnitProfile p(*t.folders);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(t.ProfileFile()));
    EXPECT_EQ(ReadFile(real), DefaultFile());
}

TEST(UnitProfile, ReloadReadsTheFileAgain)
{
    Tree t;
    CUnitProfile p(*t.folders);
    // The file changes behind the live object, which still holds the defaults until Reload.
    t.WriteProfile(kHeader + Entry("16", "Speed", "0", "Generic", Channel("mph", "1").c_str()) + kFooter);
    p.Reload();
    EXPECT_EQ(ReadEntry(p, 16), (Read{true, "mph", 1}));
    EXPECT_EQ(ReadEntry(p, 17), (Read{true, "C", 1}));
}

TEST(UnitProfile, SavingLeavesLibxml2DefaultsAlone)
{
    Tree t;
    // The function returns the previous setting while setting a new one, so it is called once to
    // read and once to put the value back. The last call of the test checks and restores in one.
    const int before = xmlKeepBlanksDefault(1);
    xmlKeepBlanksDefault(before);
    {
        CUnitProfile p(*t.folders);
        p.Save();
        p.Reload();
    }
    EXPECT_EQ(xmlKeepBlanksDefault(before), before);
}

TEST(UnitProfileImport, LegacyUnitsAreImportedOnce)
{
    Tree t;
    const std::filesystem::path legacy = t.Ini() / "func_settings.ini";
    // Unit and decimals come from separate sections whose ids start with the same number; text
    // after the number is ignored, as in 17_temperature. 257 - 256 = 1 is the count kept for 526.
    WriteLegacyIni(legacy, {
                               {L"Fus", L"17", L"UDM", L"F"},
                               {L"Fnd", L"17_temperature", L"NDEC", L"2"},
                               {L"Fus", L"16", L"UDM", L"mph"},         // no Fnd: the unit's default decimals
                               {L"Fnd", L"14_pressure", L"NDEC", L"3"}, // no Fus: ignored
                               {L"Fus", L"526", L"UDM", L"psi"},
                               {L"Fnd", L"526 x", L"NDEC", L"257"}, // the low 8 bits
                           });
    // The plain target name is taken, so the imported file has to go to _imported1 without
    // touching the older one.
    std::ofstream(t.Ini() / "func_settings.ini_imported") << "older";
    {
        CUnitProfile p(*t.folders);
        EXPECT_EQ(ReadEntry(p, 17), (Read{true, "F", 2}));
        EXPECT_EQ(ReadEntry(p, 16).unit, "mph");
        EXPECT_EQ(ReadEntry(p, 14), (Read{true, "bar", 2}));
        EXPECT_EQ(ReadEntry(p, 526), (Read{true, "psi", 1}));
        // The user's newer choice.
        p.WriteUnitAndDecimals(17, "", "C", 0);
    }
    EXPECT_FALSE(std::filesystem::exists(legacy));
    EXPECT_EQ(ReadFile(t.Ini() / "func_settings.ini_imported"), "older");
    EXPECT_TRUE(std::filesystem::exists(t.Ini() / "func_settings.ini_imported1"));

    CUnitProfile again(*t.folders);
    // If the INI file had been read again, this would be F with 2 decimals.
    EXPECT_EQ(ReadEntry(again, 17), (Read{true, "C", 0}));
}

TEST(UnitProfileImport, WithoutLegacyFileNothingIsWritten)
{
    Tree t;
    {
        CUnitProfile p(*t.folders);
    }
    // Looking for the old file must not create its folder.
    EXPECT_FALSE(std::filesystem::exists(t.Ini()));
    EXPECT_EQ(ReadFile(t.ProfileFile()), DefaultFile());
}

TEST(UnitProfile, FirmwareUnitCheckRuns)
{
    // No fixture fills the maps for this test, and filling them again changes nothing if an
    // earlier one did.
    FillUnitConversionMaps();
    CUnitProfile::VerifyFirmwareUnitsSupport(); // debug lines only; nothing to crash on
    SUCCEED();
}
