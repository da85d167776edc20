/*
 * Builds whole KML documents in memory from track records or named points and saves each as one
 * file. The track, route and duplicate exporters first pass their records through GroupByRegion,
 * which copies them into the region map; WriteRegionFolders then walks that map, and a callback
 * decides what goes into each region's folder. Colours set there land in the map's records, except
 * for masters, which are reached by pointer and changed where they live.
 * WriteDuplicatesKmlPerRegion runs the duplicates export once for each region.
 */
#include "kel-lib-tkk/src/track-formats/kml-database/kml-database-exports.h"

#include "kel-lib-tkk/src/track-formats/kml-document.h"
#include "kel-lib-tkk/src/track-formats/kml-track-folder.h"
#include "kel-lib-tkk/src/track-formats/route-checks.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "platform/path-separators.h"

#include <algorithm>
#include <locale>
#include <sstream>

namespace
{
// Copies of the records inserted under their region and short name, in input order, so that the
// first record of a short name in a region is the one kept.
template <class Records, class Record>
KmlRegionTrackMap GroupByRegion(const Records& records, const Record& (*recordOf)(const typename Records::value_type&))
{
    KmlRegionTrackMap map;
    for (const auto& entry : records)
    {
        const SKmlTrackData& record = recordOf(entry);
        // Missing region levels are made as they are met, and try_emplace copies a record only if
        // its short name is still free there: of two records "A" in one sub-nation the second is
        // dropped, while an "A" in another nation stays.
        map[KmlContinentUtf8(record)][KmlNationUtf8(record)][KmlSubNationUtf8(record)].try_emplace(
            KmlShortNameUtf8(record), record);
    }
    return map;
}

const SKmlTrackData& Itself(const SKmlTrackData& record) { return record; }
template <class Key>
const SKmlTrackData& ValueOf(const std::pair<const Key, SKmlTrackData>& entry)
{
    return entry.second;
}

using ShortNameMap = std::map<std::string, SKmlTrackData>;

// The region folders of the map under the Document element; each sub-nation group is handed to
// `write` with the folder it goes into: its SubNation folder, or the Nation folder for an empty
// sub-nation.
template <class Write>
void WriteRegionFolders(xmlNodePtr document, KmlRegionTrackMap& map, Write write)
{
    for (auto& [continent, nations] : map)
    {
        xmlNodePtr continentFolder = AddContinentFolder(document, continent);
        for (auto& [nation, subNations] : nations)
        {
            xmlNodePtr nationFolder = AddNationFolder(continentFolder, nation);
            for (auto& [subNation, tracks] : subNations)
                write(subNation.empty() ? nationFolder : AddSubNationFolder(nationFolder, subNation), tracks);
        }
    }
}

// Folder and file name are joined as they are: "out/" and "a.kml" give "out/a.kml", but "out"
// gives "outa.kml". The document is handed over here, so node pointers into it must not be used
// afterwards.
void Save(SKmlNewDocument& document, const std::wstring& folder, const std::string& fileName)
{
    // Where the file could not be written it is simply missing.
    SaveKmlDocumentUtf8(std::move(document.doc), WStringToUtf8(folder) + fileName);
}

std::string CountedName(const std::string& name, size_t count) { return name + "(" + std::to_string(count) + ")"; }

xmlNodePtr ClosedFolder(xmlNodePtr parent, const std::string& name) { return AddKmlFolder(parent, name, "", "0", ""); }

void WriteDuplicateGroups(xmlNodePtr target, ShortNameMap& tracks, bool withRoutePoints)
{
    // Groups in the order their first member comes by short name; records without master first.
    std::vector<std::pair<SKmlTrackData*, std::vector<SKmlTrackData*>>> groups;
    // Records without a master are written during this pass, the groups only after it. With a and
    // d under master M, b without one and c under N, b comes first, then "M(2)" with a and d, then
    // "N(1)" with c.
    for (auto& [shortName, track] : tracks)
    {
        SKmlTrackData* master = track.checks.master;
        if (master == nullptr)
        {
            WriteFullTrackFolder(target, track, withRoutePoints);
            continue;
        }
        // Groups are told apart by the master's address, not its name; the vector keeps them in
        // order of first appearance.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == master; });
        if (group == groups.end())
            group = groups.insert(groups.end(), {master, {}});
        group->second.push_back(&track);
    }
    for (auto& [master, members] : groups)
    {
        // The count leaves out the master itself. The master need not belong to this region, so
        // one with members in two regions gets a folder in each.
        xmlNodePtr masterFolder = ClosedFolder(target, CountedName(KmlShortNameUtf8(*master), members.size()));
        // This changes the record the pointer leads to, which must therefore outlive the export
        // and keeps the colour afterwards.
        master->checks.colour = 1;
        WriteFullTrackFolder(masterFolder, *master, withRoutePoints);
        xmlNodePtr duplicates = ClosedFolder(masterFolder, CountedName("Duplicates", members.size()));
        for (SKmlTrackData* member : members)
            WriteFullTrackFolder(duplicates, *member, withRoutePoints);
    }
}

std::string PointCoordinates(const SKmlPointItem& item)
{
    std::ostringstream text;
    // A global locale with a decimal comma would otherwise turn 9.25 into "9,25", and the comma
    // also separates the coordinates.
    text.imbue(std::locale::classic());
    // KML puts the longitude first: latitude 45.5 and longitude 9.25 give "9.25, 45.5, 0".
    text << item.longitude << ", " << item.latitude << ", 0";
    return text.str();
}

void WritePointItem(xmlNodePtr parent, const SKmlPointItem& item)
{
    xmlNodePtr placemark = xml::AddElement(parent, "Placemark");
    xml::AddContentElement(placemark, "name", item.name);
    xml::AddContentElement(placemark, "styleUrl", "#pto_nero");
    xmlNodePtr point = xml::AddElement(placemark, "Point");
    xml::AddContentElement(point, "gx:drawOrder", "1");
    xml::AddContentElement(point, "coordinates", PointCoordinates(item));
}
// Expects the text before the first dot. The length test comes first so that upper[3] exists:
// "lpt1" is a device, "COM10" and "CONS" are not.
bool IsDeviceStem(const std::string& stem)
{
    std::string upper = stem;
    ToUpperString(upper);
    for (const char* device : {"CON", "PRN", "AUX", "NUL"})
        if (upper == device)
            return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0' &&
           upper[3] <= '9';
}
} // namespace

// Examples of the steps in turn: "a/b:c" gives "a_b_c", ".." gives "_", "Nord. " gives "Nord__"
// and "nul.x" gives "_nul.x". "CON." has already become "CON_" when the device check is reached,
// so it gets no prefix.
std::string KmlRegionPathComponent(const std::string& text)
{
    std::string component = text;
    // ':' as well: on Windows it names a drive or a file's stream.
    std::replace_if(
        component.begin(), component.end(), [](char c) { return platform::IsPathSeparator(c) || c == ':'; }, '_');
    // Nothing is found in an empty text either, so without the first test an empty region would
    // become "_"; as it is, it stays empty.
    if (!component.empty() && component.find_first_not_of(". ") == std::string::npos)
        return "_";
    // Windows drops trailing dots and blanks from a component: "a." would name the folder "a",
    // and ". ." the parent folder.
    for (auto c = component.rbegin(); c != component.rend() && (*c == '.' || *c == ' '); ++c)
        *c = '_';
    // Nor can a folder be named after a Windows device ("CON", "nul.x", "COM1"): the region's file
    // would never be written there. The same rule everywhere keeps the files where they are.
    if (IsDeviceStem(component.substr(0, component.find('.'))))
        component.insert(0, "_");
    return component;
}

void WriteRegionTracksKml(const std::wstring& folder, KmlRegionTrackMap& map, const std::string& fileName,
                          bool withRoutePoints)
{
    SKmlNewDocument document = NewKmlDocument("");
    AddAllColourStyleMaps(document.document);
    WriteRegionFolders(document.document, map, [&](xmlNodePtr target, ShortNameMap& tracks) {
        for (auto& [shortName, track] : tracks)
            WriteTrackFolder(target, track, withRoutePoints);
    });
    Save(document, folder, fileName);
}

void WriteRegionRoutesKml(const std::wstring& folder, KmlRegionTrackMap& map, const std::string& fileName,
                          int32_t colourWithoutRoute, int32_t colourWithRoute)
{
    SKmlNewDocument document = NewKmlDocument("");
    // Named after the colour words, so that the point and line references of every colour find
    // their styles here.
    for (int32_t colour = 1; colour <= 7; ++colour)
    {
        std::string url, value;
        // The url begins with '#', which the style's id does not have, so substr drops it. On an
        // empty url substr would throw, so the loop must keep to colours that ColourStyleUrl
        // knows.
        ColourStyleUrl(colour, url);
        ColourValueText(colour, value);
        AddNamedStyleMaps(document.document, url.substr(1), value);
    }
    WriteRegionFolders(document.document, map, [&](xmlNodePtr target, ShortNameMap& tracks) {
        for (auto& [shortName, track] : tracks)
        {
            // The colour goes into the map's record: a copy when called from
            // WriteRoutesKmlFromList, the caller's own record when the map is passed in directly.
            track.checks.colour = track.route.empty() ? colourWithoutRoute : colourWithRoute;
            WriteSimpleTrackFolder(target, track);
        }
    });
    Save(document, folder, fileName);
}

void WriteDuplicatesKml(const std::wstring& folder, KmlRegionTrackMap& map, const std::string& fileName,
                        bool withRoutePoints)
{
    SKmlNewDocument document = NewKmlDocument("");
    AddAllColourStyleMaps(document.document);
    WriteRegionFolders(document.document, map, [&](xmlNodePtr target, ShortNameMap& tracks) {
        WriteDuplicateGroups(target, tracks, withRoutePoints);
    });
    Save(document, folder, fileName);
}

void WriteTracksKmlFromVector(const std::vector<SKmlTrackData>& records, const std::wstring& folder,
                              const std::string& fileName, bool withRoutePoints)
{
    KmlRegionTrackMap map = GroupByRegion(records, &Itself);
    WriteRegionTracksKml(folder, map, fileName, withRoutePoints);
}

void WriteTracksKmlFromMap(const std::map<uint64_t, SKmlTrackData>& records, const std::wstring& folder,
                           const std::string& fileName, bool withRoutePoints)
{
    // The keys serve only for the order: of records 5 and 9 with the same region and short name, 5
    // is written and 9 left out.
    KmlRegionTrackMap map = GroupByRegion(records, &ValueOf<uint64_t>);
    WriteRegionTracksKml(folder, map, fileName, withRoutePoints);
}

void WriteRoutesKmlFromList(const std::list<SKmlTrackData>& records, const std::wstring& folder,
                            const std::string& fileName, int32_t colourWithoutRoute, int32_t colourWithRoute)
{
    KmlRegionTrackMap map = GroupByRegion(records, &Itself);
    WriteRegionRoutesKml(folder, map, fileName, colourWithoutRoute, colourWithRoute);
}

void WriteDuplicatesKmlFromMap(const std::map<std::string, SKmlTrackData>& records, const std::wstring& folder,
                               const std::string& fileName, bool withRoutePoints)
{
    KmlRegionTrackMap map = GroupByRegion(records, &ValueOf<std::string>);
    WriteDuplicatesKml(folder, map, fileName, withRoutePoints);
}

void WriteDuplicatesKmlPerRegion(const std::list<SKmlTrackData>& records, const std::wstring& baseFolder,
                                 const std::string& fileName, bool withRoutePoints)
{
    const KmlRegionTrackMap map = GroupByRegion(records, &Itself);
    const std::string base = WStringToUtf8(baseFolder);
    for (const auto& [continent, nations] : map)
        for (const auto& [nation, subNations] : nations)
            for (const auto& [subNation, tracks] : subNations)
            {
                // baseFolder needs no separator at its end, unlike the folder of the other
                // exports. The path ends in one because the file name is joined straight on:
                // "out", "EU", "IT" and "X" give "out/EU/IT/X/".
                const std::wstring path =
                    Utf8ToWString(base + "/" + KmlRegionPathComponent(continent) + "/" +
                                  KmlRegionPathComponent(nation) + "/" + KmlRegionPathComponent(subNation) + "/");
                IFileSystem::CreateMissingFolders(path, true);
                // The tracks are grouped once more, into a map of this one region, so the file
                // still has its Continent and Nation folders.
                WriteDuplicatesKmlFromMap(tracks, path, fileName, withRoutePoints);
            }
}

void WriteTrackEvolutionKml(std::map<std::string, SKmlTrackData>& records, const std::wstring& folder,
                            const std::string& fileName)
{
    SKmlNewDocument document = NewKmlDocument("");
    xmlNodePtr evolution = ClosedFolder(document.document, "Track Evolution ");
    for (auto& [key, track] : records)
    {
        // The records are the caller's own and keep colour 3 after the export. Folders follow the
        // byte order of the keys, so "10" comes before "9".
        track.checks.colour = 3;
        WriteFullTrackFolder(ClosedFolder(evolution, key), track, true);
    }
    Save(document, folder, fileName);
}

void WritePointItemsKml(const std::list<SKmlPointItem>& items, const std::wstring& folder, const std::string& fileName)
{
    std::map<std::string, std::map<std::string, std::map<std::string, std::vector<const SKmlPointItem*>>>> groups;
    for (const SKmlPointItem& item : items)
        groups[item.group1][item.group2][item.group3].push_back(&item);

    SKmlNewDocument document = NewKmlDocument("");
    for (const auto& [first, seconds] : groups)
    {
        xmlNodePtr firstFolder = ClosedFolder(document.document, first);
        for (const auto& [second, thirds] : seconds)
        {
            xmlNodePtr secondFolder = ClosedFolder(firstFolder, second);
            for (const auto& [third, group] : thirds)
            {
                // Only the third level is left out when empty; an empty first or second text still
                // makes a folder, with an empty name.
                xmlNodePtr target = third.empty() ? secondFolder : ClosedFolder(secondFolder, third);
                for (const SKmlPointItem* item : group)
                    WritePointItem(target, *item);
            }
        }
    }
    Save(document, folder, fileName);
}
