#pragma once
// Reads the track and route points of a GPX file (1.0 or 1.1) into one list, in document order,
// and the last track or route name into the description's long name. Waypoints, metadata and
// extensions are not read; elements are matched by their local names.
#include "kel-lib-tkk/src/track-formats/kml-track-data.h"

#include <string>
#include <vector>

class IGPXFileParser
{
public:
    // True when the file parses and its root is "gpx", whatever the number of points. A point
    // without both "lat" and "lon" is skipped: it is no position.
    static bool ReadGPXFile(const std::wstring& path, std::vector<SKmlPoint>& points, STrackDescription& description);
};
