#pragma once
// The loaders of one track: a complete track from a TKK file, an outline (and for KML, gates and a
// description) from KMB, GPK, WLM, GPX and KML files and from point lists, the step that installs
// a new outline, and the reversal of the driving direction.
#include "kel-lib-tkk/src/tkk/attributi-pista/track-edits.h"
#include "kel-lib-tkk/src/track-formats/track-description.h"

#include <string>
#include <vector>

enum class ETrackFileKind;

class CTrackFileLoaders
{
public:
    CTrackFileLoaders(CTrackIdentity& identity, CTrackOutline& outline, CTrackLaps& laps, CTrackGates& gates,
                      const CTrackChecks& checks, CTrackEdits& edits, CTrackFile& file)
        : identity_(identity), outline_(outline), laps_(laps), gates_(gates), checks_(checks), edits_(edits),
          file_(file)
    {
    }

    // The next load of any path reads it.
    void ForgetLoadedPath() { lastLoadedPath_.clear(); }

    bool LoadKMBFile(const std::wstring& path, bool force, std::wstring& message);
    bool LoadTKKFile(const std::wstring& path, bool force);
    // The loaders of recorded positions: the file of that kind read through its format's reader
    // and installed as a point list is.
    bool LoadGPKFile(const std::wstring& path, bool force, std::wstring& message);
    bool LoadWLMFile(const std::wstring& path, bool force, std::wstring& message);
    bool LoadGPXFile(const std::wstring& path, bool force, std::wstring& message);
    bool LoadKMLFile(const std::wstring& path, bool force, STrackDescription& description, bool recorded,
                     bool allFolders, std::wstring& message);
    bool SetOutlinePoints(const std::vector<SLatLon>& points, bool force, std::wstring& message);
    bool SetOutline(const std::vector<SLatLon>& points, double minLatitude, double maxLatitude, double minLongitude,
                    double maxLongitude, std::wstring& message);
    void ReverseDirection();

private:
    bool LoadRecordedFile(const std::wstring& path, bool force, ETrackFileKind kind, std::wstring& message);

    CTrackIdentity& identity_;
    CTrackOutline& outline_;
    CTrackLaps& laps_;
    CTrackGates& gates_;
    const CTrackChecks& checks_;
    CTrackEdits& edits_;
    CTrackFile& file_;
    std::wstring lastLoadedPath_;
};
