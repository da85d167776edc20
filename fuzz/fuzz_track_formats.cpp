// The exchange formats of tracks, read from a file as a user receives it. Byte 0 picks the reader
// (its value modulo 3) and how far each goes (the rest of its value); the other bytes are the file:
//   0  KML: the track reader in both forms, the guid count, and the track database opened on the
//      file with every query, the names and guids of the document fed back into the queries, and
//      (for part of the inputs) its tracks added again as tracks and cluster members
//   1  GPX: the track and route points
//   2  KMB: the file as it is, and its bytes with the checksum made right
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz-support.h"
#include "kel-lib-tkk/src/track-formats/gpx/parser-gpx.h"
#include "kel-lib-tkk/src/track-formats/kmb/parser-kmb.h"
#include "kel-lib-tkk/src/track-formats/kml-database/kml-database.h"
#include "kel-lib-tkk/src/track-formats/kml/parser-kml.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

namespace
{
std::string g_dir;

constexpr size_t kMaxNames = 6;

void CheckPoints(const std::vector<SKmlPoint>& points)
{
    volatile double sum = 0;
    for (const SKmlPoint& p : points)
        sum = sum + p.latitude + p.longitude;
}

void Queries(KMLFileDocument& db, bool add, bool linked)
{
    std::vector<std::string> guids;
    db.GetGuids(guids);
    // The guids come back ascending and each once.
    for (size_t i = 1; i < guids.size(); ++i)
        if (!(guids[i - 1] < guids[i]))
            std::abort();
    guids.resize(std::min(guids.size(), kMaxNames));
    guids.push_back("");
    guids.push_back("x' or '1'='1");
    std::vector<SKmlTrackData> byGuid;
    for (const std::string& guid : guids)
    {
        SKmlTrackData record;
        if (db.ReadTrackByGuid(guid, record) && byGuid.size() < 3)
            byGuid.push_back(record);
        CheckPoints(record.route);
        db.CountDuplicatesOfGuid(guid);
        std::vector<SKmlTrackData> members;
        db.GetDuplicatesOfGuid(guid, members);
    }
    db.CountKelTracks();
    db.CountDuplicateTracks();
    db.CountNearbyTracks();
    db.CountNewTracks();
    std::set<std::string> continents, nations, subNations;
    db.GetContinentNames(continents);
    db.GetNationNames(nations);
    db.GetSubNationNames(subNations);
    std::vector<SKmlTrackData> tracks[4];
    db.GetDuplicateTracks(tracks[0]);
    db.GetNearbyTracks(tracks[1]);
    db.GetNewTracks(tracks[2]);
    db.GetKelTracks(tracks[3]);
    // Folders found or made by the names the document holds.
    size_t n = 0;
    for (const std::string& continent : continents)
    {
        if (n++ == kMaxNames)
            break;
        db.GetContinentFolder(continent);
        size_t m = 0;
        for (const std::string& nation : nations)
        {
            if (m++ == 2)
                break;
            db.GetNationFolder(continent, nation);
            if (!subNations.empty())
                db.GetSubNationFolder(continent, nation, *subNations.begin());
        }
    }
    if (!add)
        return;
    // The document's own tracks filed again, by each of the adders; the records stay alive until
    // the database goes, as the cluster links point into them.
    static std::vector<SKmlTrackData> kept;
    kept = byGuid;
    for (auto& list : tracks)
        for (size_t i = 0; i < list.size() && i < 2; ++i)
            kept.push_back(list[i]);
    // Members whose masters and anchors are the other records, the anchors in a ring.
    if (linked)
        for (size_t i = 1; i < kept.size(); ++i)
        {
            kept[i].checks.master = &kept[0];
            kept[i].checks.anchor = &kept[(i + 1) % kept.size()];
        }
    for (size_t i = 0; i < kept.size(); ++i)
    {
        switch (i % 4)
        {
        case 0: db.AddTrack(kept[i]); break;
        case 1: db.AddYellowClusterTrack(kept[i]); break;
        case 2: db.AddFuchsiaClusterTrack(kept[i]); break;
        default: db.AddRedClusterTrack(kept[i]); break;
        }
    }
    db.CountKelTracks();
}

void Kml(const std::string& path, uint8_t depth)
{
    const std::wstring wide = fuzzsupport::Wide(path);
    for (bool every : {false, true})
    {
        SKmlTrackData record;
        IKMLFileParser::ReadKMLFile(wide, ',', record, every);
        CheckPoints(record.route);
        CheckPoints(record.gatePoints);
        CheckPoints(record.checks.smoothedRoute);
    }
    std::vector<SKmlTrackData> tracks;
    IKMLFileParser::ReadKMLFile(wide, depth % 2 == 0 ? ',' : ' ', tracks);
    int32_t count = -1;
    IKMLFileParser::ContaPisteInFile(wide, count);
    if (count < 0)
        std::abort();

    KMLFileDocument db(wide);
    if (db.Open(true, false))
        Queries(db, depth % 4 >= 2, depth % 8 >= 4);
    db.Close(); // read-only: nothing is written
}

void Gpx(const std::string& path)
{
    std::vector<SKmlPoint> points;
    STrackDescription description;
    IGPXFileParser::ReadGPXFile(fuzzsupport::Wide(path), points, description);
    CheckPoints(points);
}

void Kmb(const std::string& path, const uint8_t* data, size_t size)
{
    std::vector<SKmbPoint> points;
    std::wstring error;
    LoadKmbTrackFile(fuzzsupport::Wide(path), points, error);
    if (size < kKmbHeaderSize)
        return;
    // The same bytes with their sum right: the decoding past the check.
    std::vector<uint8_t> bytes(data, data + size);
    fuzzsupport::RepairKmbSum(bytes);
    points.clear();
    const bool read = IKMBFileParser::ReadKMBFileByBuffer(bytes.data(), static_cast<uint32_t>(size), points, error);
    if (read != (points.size() > 2))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = fuzzsupport::MakeFolder("track-formats");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t kind = data[0] % 3, depth = data[0] / 3;
    ++data;
    --size;
    static const char* const kNames[] = {"/input.kml", "/input.gpx", "/input.kmb"};
    const std::string path = g_dir + kNames[kind];
    if (!fuzzsupport::WriteFile(path, data, size))
        return 0;
    switch (kind)
    {
    case 0: Kml(path, depth); break;
    case 1: Gpx(path); break;
    default: Kmb(path, data, size); break;
    }
    fuzzsupport::Empty(g_dir);
    return 0;
}
