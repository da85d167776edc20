// The track attributes' loaders: a new track loads the file as the outline of a track, which is
// then placed, split into laps, plotted and described. Byte 0 picks the loader (its value modulo
// 6) and what follows the load (the rest of its value); the other bytes are the file. The KMB
// checksum and the TKK atom tags' sums are made right first (their checks have fuzzers of their
// own), so that the outline of every input reaches the track.
//   0 KMB  1 TKK  2 GPK  3 WLM  4 GPX  5 KML (recorded or not, every folder or the described ones)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz-support.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"
#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"

namespace
{
std::string g_dir;

void AfterLoad(IAttributiPista& track, uint8_t options)
{
    std::vector<SLatLon> points;
    track.GetLapBoundaryPoints(points);
    track.GetTrackLength();
    track.IsOpenCircuit();
    const std::vector<SLatLon>& outline = track.GetOutline();
    if (track.GetLocalOutline().size() != outline.size())
        std::abort();
    if (!outline.empty() && (options & 1) != 0)
    {
        // The start/finish on the outline, then the laps it splits.
        const SLatLon at = outline[outline.size() / 3];
        track.SetGate(0, at.latitude, at.longitude, true);
        track.GetLapBoundaryPoints(points);
        if (track.IsLapSelected())
        {
            track.SelectNextLap();
            track.SelectPreviousLap();
            track.GetLapPoints(track.GetSelectedLap(), points);
        }
        double distance = 0;
        track.SetPositionNear(at.latitude, at.longitude, distance);
        track.GetRouteDistances();
    }
    if ((options & 2) != 0)
    {
        STrackPlot plot;
        track.MapToPlot(0, 480, 0, 640, plot);
        track.SetPositionFromPlot(320, 240, plot);
        SKmlTrackData record;
        track.FillKmlTrackData(record, nullptr);
        STrackPlacement placement;
        track.FillPlacement(placement, nullptr);
    }
    if ((options & 4) != 0)
        track.ReverseDirection();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = fuzzsupport::MakeFolder("track-loaders");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t kind = data[0] % 6, options = data[0] / 6;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (kind == 0)
        fuzzsupport::RepairKmbSum(bytes);
    if (kind == 1)
        fuzzsupport::RepairAtomTagSums(bytes);
    static const char* const kNames[] = {"/input.kmb", "/input.tkk", "/input.gpk",
                                         "/input.wlm", "/input.gpx", "/input.kml"};
    const std::string path = g_dir + kNames[kind];
    if (!fuzzsupport::WriteFile(path, bytes.data(), bytes.size()))
        return 0;
    // Each input starts from the same last-track information, which a load may change.
    ITrackLastInfo* last = GetTrackLastInfo();
    last->SetLatMin(45.6);
    last->SetLatMax(45.64);
    last->SetLonMin(9.26);
    last->SetLonMax(9.3);
    last->SetNationCodes(L"", L"");
    {
        const std::unique_ptr<IAttributiPista> track(IAttributiPista::createMe(true, L"", L""));
        const std::wstring wide = fuzzsupport::Wide(path);
        std::wstring message;
        STrackDescription description;
        bool loaded = false;
        switch (kind)
        {
        case 0: loaded = track->LoadKMBFile(wide, true, message); break;
        case 1: loaded = track->LoadTKKFile(wide, true); break;
        case 2: loaded = track->LoadGPKFile(wide, true, message); break;
        case 3: loaded = track->LoadWLMFile(wide, true, message); break;
        case 4: loaded = track->LoadGPXFile(wide, true, message); break;
        default: loaded = track->LoadKMLFile(wide, true, description, options & 8, options & 16, message); break;
        }
        if (loaded)
            AfterLoad(*track, options);
    }
    fuzzsupport::Empty(g_dir);
    return 0;
}
