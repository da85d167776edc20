#pragma once
// The track handed on: written into a TKK file (the attached one, or a new variant file), as a KML
// track data record, as a placement record, and compared with another track.
#include "kel-lib-tkk/src/tkk/attributi-pista/track-file.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/track-gates.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/track-identity.h"
#include "kel-lib-tkk/src/track-formats/kml-track-data.h"

#include <array>
#include <string>

// Where another component found the track on a map; the first three texts are that component's.
struct STrackGeoLocation
{
    std::array<std::wstring, 3> other;
    std::wstring nationName;
    std::wstring regionName;
    std::wstring city;
    std::wstring address;
    std::wstring postalCode;
};

// The place of a track in the continent / nation / region tree, UTF-8, and its centre in degrees.
struct STrackPlacement
{
    std::string continent;
    std::string nation;
    std::string region;
    std::string other; // the caller's
    double latitude = 0.0;
    double longitude = 0.0;
};

class CTrackOutput
{
public:
    CTrackOutput(CTrackIdentity& identity, const CTrackOutline& outline, const CTrackLaps& laps,
                 const CTrackGates& gates, CTrackFile& file)
        : identity_(identity), outline_(outline), laps_(laps), gates_(gates), file_(file)
    {
    }

    std::wstring& SaveTkkFile(std::wstring& out, const std::wstring& folder);
    std::wstring& SaveAsNewTkkFile(std::wstring& out, const std::wstring& folder, bool save);
    void FillKmlTrackData(SKmlTrackData& record, const STrackGeoLocation* location) const;
    void FillPlacement(STrackPlacement& record, const std::array<std::wstring, 3>* names) const;
    bool IsSameTrack(const CTrackOutput& other, double& distance, double maxCentre, double maxNorthEast,
                     double maxSouthWest) const;

private:
    // What both writers store of the track in the file and in its variant record.
    void WriteTrackRecords(CFileTkk& file, STagInfoVarianteTKK_fw& variant, bool withRoute) const;
    // The next track starts where this one lies, with its nation.
    void RememberAsLastTrack() const;

    CTrackIdentity& identity_;
    const CTrackOutline& outline_;
    const CTrackLaps& laps_;
    const CTrackGates& gates_;
    CTrackFile& file_;
};
