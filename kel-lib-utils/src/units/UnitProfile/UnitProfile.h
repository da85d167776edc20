#pragma once
// The user's units profile, "units.xml" in the application's "user/profiles/" folder: for every
// physical quantity and measured object of a measure code, and optionally for one channel name,
// the unit text and the decimals the user chose, plus automatic-calibration values per channel.
//
//   <UserUnitsOfMeasure>
//     <PhysicalQuantity Val="16" Text="Speed">
//       <MeasuredObject Val="0" Text="Generic">
//         <Channel Name="Default" Unit="km/h" Decimals="0"/>
//     ...
//     <AutoCalibration>
//       <Channel Name="..." PhysicalQuantity="3" MeasuredObject="0" Unit="g">0.5</Channel>
//
// The document lives in memory and reaches the disk on every unit-and-decimals write, on Save and
// at destruction; a save replaces the file whole, so another process reading it meanwhile gets
// the old text or the new one. A file that was read whole but is no profile is never overwritten:
// it is moved aside ("units.xml_err", "units.xml_err1", ...) and a new profile with the default
// entries takes its place. One that cannot be read now (too many open files, a lock, no
// permission) is left as it is: the defaults serve in memory and nothing is saved over it until a
// Reload reads it.
// Channel names and unit texts are UTF-8; an empty channel name means the "Default" entry. Names
// are matched character for character (the tree is walked, no query text is built from them).
// Every access holds the profile's mutex.
#include "kel-lib-funzioni/src/measure-code.h"
#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class IAppFolders;

class CUnitProfile
{
public:
    // Over the process-wide application folders.
    CUnitProfile();
    // Over the folders of the given tree (which need not outlive the construction).
    explicit CUnitProfile(const IAppFolders& folders);
    virtual ~CUnitProfile();
    CUnitProfile(const CUnitProfile&) = delete;
    CUnitProfile& operator=(const CUnitProfile&) = delete;

    // Reads the file (or creates it) and makes sure the default entries exist.
    void Load();
    // Drops the document and loads the file again; the legacy import is not repeated.
    void Reload();
    // Writes the document in UTF-8 with indentation.
    void Save();

    // Three-level lookup: the channel of the code's quantity and object, the object's "Default",
    // the quantity's "Default". True only when the first was found.
    bool ReadUnitAndDecimals(FID fid, const std::string& channel, std::string& unit, uint8_t& decimals);
    bool ReadUnit(FID fid, const std::string& channel, std::string& unit);
    // True when the entry, its unit and its value exist.
    bool ReadAutoCalValue(FID fid, const std::string& channel, std::string& unit, double& value);
    // Creates or updates the entry; kept in memory.
    void WriteUnit(FID fid, const std::string& channel, const std::string& unit);
    // Creates or updates the entry, then saves.
    void WriteUnitAndDecimals(FID fid, const std::string& channel, const std::string& unit, int decimals);
    // Creates or updates the automatic-calibration entry; kept in memory.
    void WriteAutoCalValue(FID fid, const std::string& channel, const std::string& unit, double value);
    // The codes of the profile's quantity and object elements, in document order, duplicates
    // included; quantities outside 1..47, objects outside 0..101 and time of the analysis software
    // left out.
    void ListFids(std::vector<FID>& out);

    // Moves the units of the legacy settings file "func_settings.ini" into the profile, once.
    void ImportLegacyUnitsIniFile();
    // Logs (debug) every unit of the measures tables that the conversion tables do not know.
    static void VerifyFirmwareUnitsSupport();

    const std::wstring& GetProfilePath() const { return profilePath; }
    const std::wstring& GetLegacyIniPath() const { return legacyIniPath; }
    // False while the file on disk could not be moved aside and must not be overwritten.
    bool CanSave() const { return saveAllowed; }

private:
    void SetPaths();
    // Parses the file or starts a new one; the caller holds the mutex (or is the constructor).
    void LoadDocument();
    void EnsureDefaultEntries();
    void SaveUnlocked();
    void FreeDocument();
    xmlNodePtr Root() const;
    // The Val texts of all quantity elements, and of the object elements of the quantity elements
    // whose Val is the given text, in document order; the caller holds the mutex.
    void ListPhysicalQuantityValues(std::vector<std::string>& out) const;
    void ListMeasuredObjectValues(const std::string& phi, std::vector<std::string>& out) const;
    void WriteEntry(FID fid, const std::string& channel, const std::string& unit, const int* decimals);

    xml::Doc doc;
    std::mutex mutex;
    std::wstring profilePath;
    std::wstring legacyIniPath;
    std::wstring profilesFolder;
    bool saveAllowed = true;
};

// The process-wide profile, built on first use (the unit maps are filled first).
CUnitProfile& GetUnitProfile();
