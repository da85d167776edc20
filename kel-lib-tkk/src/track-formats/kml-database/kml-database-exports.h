#pragma once
// Whole KML files for viewing many tracks at once: all tracks filed by region, all tracks as
// plain route folders coloured by whether they have a route, the duplicate clusters under their
// masters, a keyed sequence of tracks and a set of named points. Each export builds its document,
// writes it at the folder followed directly by the file name (no separator put between them) and
// frees it; an existing file is replaced, and a file that cannot be written is simply missing.
#include "kel-lib-tkk/src/track-formats/kml-track-data.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

// Continent -> nation -> sub-nation -> short name -> a copy of the record, all UTF-8 keys in byte
// order. A region holds one record per short name: the first one met.
using KmlRegionTrackMap =
    std::map<std::string, std::map<std::string, std::map<std::string, std::map<std::string, SKmlTrackData>>>>;

struct SKmlPointItem
{
    std::string group1;
    std::string group2;
    std::string group3;
    std::string name;
    double latitude = 0.0;
    double longitude = 0.0;
};

// Every track in its Track folder under its region folders, with the seven colour styles.
void WriteTracksKmlFromVector(const std::vector<SKmlTrackData>& records, const std::wstring& folder,
                              const std::string& fileName, bool withRoutePoints);
// The same for the records of a map, taken in key order.
void WriteTracksKmlFromMap(const std::map<uint64_t, SKmlTrackData>& records, const std::wstring& folder,
                           const std::string& fileName, bool withRoutePoints);
// Plain route folders with the seven named style sets: colours for a record without and with a route.
void WriteRoutesKmlFromList(const std::list<SKmlTrackData>& records, const std::wstring& folder,
                            const std::string& fileName, int32_t colourWithoutRoute, int32_t colourWithRoute);
// The members of each master under a folder of that master; the masters are the caller's records
// and are given colour 1.
void WriteDuplicatesKmlFromMap(const std::map<std::string, SKmlTrackData>& records, const std::wstring& folder,
                               const std::string& fileName, bool withRoutePoints);
// One duplicates file per region, in the folder base/continent/nation/sub-nation/. A region text
// is one path component: separators become '_', a text of dots and blanks alone becomes "_" and
// trailing dots and blanks become '_', and a Windows device name ("CON", "nul.x") is preceded by
// '_', so that no folder outside the base folder is made or written and every file can be.
void WriteDuplicatesKmlPerRegion(const std::list<SKmlTrackData>& records, const std::wstring& baseFolder,
                                 const std::string& fileName, bool withRoutePoints);
// Each record, given colour 3, in a folder named by its key inside the "Track Evolution " folder.
void WriteTrackEvolutionKml(std::map<std::string, SKmlTrackData>& records, const std::wstring& folder,
                            const std::string& fileName);
// The points as placemarks in folders of their three grouping texts (none for an empty third).
void WritePointItemsKml(const std::list<SKmlPointItem>& items, const std::wstring& folder, const std::string& fileName);

// The writers behind the groupers.
void WriteRegionTracksKml(const std::wstring& folder, KmlRegionTrackMap& map, const std::string& fileName,
                          bool withRoutePoints);
void WriteRegionRoutesKml(const std::wstring& folder, KmlRegionTrackMap& map, const std::string& fileName,
                          int32_t colourWithoutRoute, int32_t colourWithRoute);
void WriteDuplicatesKml(const std::wstring& folder, KmlRegionTrackMap& map, const std::string& fileName,
                        bool withRoutePoints);

// A region text as one harmless path component.
std::string KmlRegionPathComponent(const std::string& text);
