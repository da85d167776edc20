#pragma once
// One track written into a KML document as a folder: its names, its description in text and XML
// form, its outlines as lines, its start and split points, a look-at view on its centre, its
// cluster marks and its check folders. Each document kind takes its own form of the folder; the
// element order of every form is part of the file format. The track is only read, but for its
// bounding box, which is computed on first use.
#include "kel-lib-tkk/src/track-formats/kml-track-data.h"

#include <libxml/tree.h>

#include <string>

// The form of the track databases and their exports by region.
void WriteTrackFolder(xmlNodePtr parent, SKmlTrackData& track, bool withRoutePoints);
// With the smoothed outline, the cluster role and a centre placemark: duplicate and evolution
// exports, and whole single-track files.
void WriteFullTrackFolder(xmlNodePtr parent, SKmlTrackData& track, bool withRoutePoints);
// The member tracks of clusters: the smoothed outline only, and no checks.
void WriteClusterTrackFolder(xmlNodePtr parent, SKmlTrackData& track);
// Every folder and placemark element name behind the prefix, the description only as elements.
void WritePrefixedTrackFolder(xmlNodePtr parent, SKmlTrackData& track, const std::string& prefix);
// A plain folder whose placemarks use the named point and line styles ("#pto_" and "#linea_" +
// the colour word).
void WriteSimpleTrackFolder(xmlNodePtr parent, SKmlTrackData& track);

// Single-track files, at the folder path followed directly by the file name (no separator is put
// between them). The documents carry no styles. False when the file could not be written (logged).
bool SaveTrackKmlPrefixed(SKmlTrackData& track, const std::wstring& folder, const std::string& fileName);
bool SaveFullTrackKml(SKmlTrackData& track, const std::wstring& folder, const std::string& fileName,
                      bool withRoutePoints);
bool SaveSimpleTrackKml(SKmlTrackData& track, const std::wstring& folder, const std::string& fileName);
