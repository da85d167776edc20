#pragma once
// Reads the track folders of KML files into KML track data records: a folder's "description"
// (the text form of the track description), its line placemarks (outline and "_smoothed"
// outline) and its point placemarks (start and split points). Elements are matched by their local
// names, so the namespaces and prefixes other programs use do not matter.
#include "kel-lib-tkk/src/track-formats/kml-track-data.h"

#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class IKMLFileParser
{
public:
    // The track folders of every "Document" into the one record (folders without a description
    // too when readEveryFolder); the route is emptied first, the gate points and the smoothed route
    // are appended to. True when the record ends with at least 3 route points or any smoothed one.
    static bool ReadKMLFile(const std::wstring& path, char separator, SKmlTrackData& record, bool readEveryFolder);
    // Every track folder, nested ones first, as a record each; true when the file is a KML document.
    static bool ReadKMLFile(const std::wstring& path, char separator, std::vector<SKmlTrackData>& tracks);
    // The lines of the file that hold a description beginning with a guid.
    static void ContaPisteInFile(const std::wstring& path, int32_t& count);
};

// What reading one record from a file found.
enum class EKmlFileRead
{
    Unreadable, // the file could not be read whole, or is no well-formed XML
    NoTrack,    // read and parsed, but no KML document with a track folder in the layout read here
    Track,      // what the single-record ReadKMLFile answers true for
};
// The single-record ReadKMLFile, with its answer told apart.
EKmlFileRead ReadKmlTrackFile(const std::wstring& path, char separator, SKmlTrackData& record, bool readEveryFolder);

// The tracks of the folder's nested folders, depth first, then those of its children.
void ReadKmlFolderTracks(xmlNodePtr folder, char separator, std::vector<SKmlTrackData>& tracks);
// One folder into the record: points appended, the description parsed over the old one.
bool ReadKmlPlacemarks(xmlNodePtr folder, char separator, SKmlTrackData& record);
bool IsFolderOfFolders(xmlNodePtr node);
bool HasDescriptionChild(xmlNodePtr node);

// The tuples of a coordinates text split at the separator, longitude first, then latitude; tuples
// shorter than 5 characters or of one part, at (0, 0) or out of range are dropped.
void ReadKmlCoordinates(std::string_view text, char separator, std::vector<SKmlPoint>& out);
