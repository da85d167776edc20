/*
 * Builds the starting inputs for fuzzing the track, device, firmware, archive and settings
 * readers, one subfolder per group. A seed file is one selector byte followed by the input itself;
 * the selector packs a format number and often an option as well. Some inputs are put together in
 * memory, others are saved by the library's own writers into a shared scratch folder and read
 * back. WriteComponentSeeds creates the folders, runs the groups in a fixed order until one fails,
 * and removes the scratch folder. The order matters because the track-loader group reuses seeds
 * that the track-format group has just written.
 */
#include "fuzz/component-seeds.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kel-lib-tkk/src/tkk/dati-pred-ref-lap/pred-ref-lap-index.h"
#include "kel-lib-tkk/src/tkk/dati-pred-ref-lap/pred-ref-lap.h"
#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"
#include "kel-lib-tkk/src/tkk/file-riassuntivo/file-riassuntivo.h"
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"
#include "kel-lib-tkk/src/track-formats/kmb/parser-kmb.h"
#include "kel-lib-tkk/src/track-formats/kml-database/kml-database-exports.h"
#include "kel-lib-tkk/src/track-formats/kml-database/kml-database.h"
#include "kel-lib-tkk/src/track-formats/kml-track-folder.h"
#include "kel-lib-tkk/src/track-formats/track-keys.h"
#include "kel-lib-util-func/src/DeviceInfo2G/cff-file.h"
#include "kel-lib-util-func/src/DeviceInfo2G/cff-user-info.h"
#include "kel-lib-util-func/src/DeviceInfo2G/companion.h"
#include "kel-lib-util-func/src/DeviceInfo2G/csv-param-values.h"
#include "kel-lib-util-func/src/DeviceInfo2G/xml-param-settings.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-utils/src/app-utils/FileCSV/FileCSV.h"
#include "kel-lib-utils/src/app-utils/json-converters.h"
#include "kel-lib-xml-wrapper/src/ini-settings.h"
#include "kel-lib-zip2/src/zip-archive/zip-archive.h"
#include "tests/support/gpx-fixture.h"
#include "tests/support/plm/plm-sibling-writer.h"

namespace fs = std::filesystem;

namespace
{
// Centre, in degrees, of the synthetic ellipses, recorded laps and circle below.
constexpr double kLat = 45.62, kLon = 9.28;

// A file that cannot be opened reads as an empty string. Passed straight to Seed, that is refused,
// so callers need no check of their own for a missing file.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A seed: the selector byte, then the bytes.
bool Seed(const fs::path& path, uint8_t selector, const std::string& bytes)
{
    // Empty contents mean that a writer or a read before this produced nothing. Refusing them
    // before the file is created makes the group fail, instead of leaving a seed that holds only
    // its selector.
    if (bytes.empty())
        return false;
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(selector));
    out << bytes;
    return static_cast<bool>(out);
}

// Goes through the string overload, so the empty check and the file layout stay in one place.
bool Seed(const fs::path& path, uint8_t selector, const std::vector<uint8_t>& bytes)
{
    return Seed(path, selector, std::string(bytes.begin(), bytes.end()));
}

// Gives n + 1 points, not n: the index wraps with i % n, so the last point is computed from angle
// 0 again and equals the first exactly, closing the ring. Ellipse(40) has 41 points, with index 20
// halfway round. n must not be 0, because it is a divisor.
std::vector<SLatLon> Ellipse(size_t n, double east = 450, double north = 220)
{
    std::vector<SLatLon> out;
    for (size_t i = 0; i <= n; ++i)
    {
        const double a = 2 * std::numbers::pi * static_cast<double>(i % n) / static_cast<double>(n);
        const testsupport::GpxPoint p =
            testsupport::OffsetPosition(kLat, kLon, east * std::cos(a), north * std::sin(a));
        out.push_back({p.latitude, p.longitude});
    }
    return out;
}

// Makes a track key text from 10:00 on the given day of May 2024 (tm counts months from 0 and
// years from 1900) and a value. The callers pass a different day and value for each track, so no
// two are built from the same inputs. The buffer has room for eight characters and the terminator
// that the conversion to std::string relies on.
std::string Guid(int day, uint8_t value)
{
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 4;
    t.tm_mday = day;
    t.tm_hour = 10;
    char text[9];
    EncodeBase36Key(PackTrackKeyText(1, 0, t, value), text);
    return text;
}

// A described track on the ellipse with two gates, one at the start and one at index points / 2.
// With 40 points the route has 41 entries and the gates sit at 0 and 20, on opposite sides. The
// accented town name puts text outside ASCII into the saved files.
SKmlTrackData Track(const std::string& guid, const std::string& name, const std::string& nation, size_t points)
{
    SKmlTrackData t;
    t.description.guid = Utf8ToWString(guid);
    t.description.nome_corto = Utf8ToWString(name);
    t.description.nome_lungo = Utf8ToWString("Circuito " + name + " - 2024");
    t.description.continente = L"Europe";
    t.description.nazione = Utf8ToWString(nation);
    t.description.sottonazione = L"Lombardia";
    t.description.applicazione = L"Kart";
    t.description.citta = L"Città";
    for (const SLatLon& p : Ellipse(points))
        t.route.push_back({p.latitude, p.longitude, 200});
    t.gatePoints.push_back(t.route.front());
    t.gatePoints.push_back(t.route[points / 2]);
    return t;
}

// Saves KML files into the scratch folder and seeds them from there, while the GPX and KMB seeds
// are built in memory. The first failure ends the group and leaves the seeds already written.
bool TrackFormatSeeds(const fs::path& dir, const fs::path& work)
{
    SKmlTrackData track = Track(Guid(1, 7), "Ellipse", "Italy", 40);
    const std::wstring folder = work.wstring() + L"/";
    if (!SaveFullTrackKml(track, folder, "full.kml", true) || !SaveSimpleTrackKml(track, folder, "simple.kml") ||
        !SaveTrackKmlPrefixed(track, folder, "prefixed.kml"))
        return false;
    // A database with tracks of two nations, a cluster of members and their anchors.
    {
        // The block closes the database and destroys the document before db.kml is read back for
        // the seeds.
        KMLFileDocument db((work / "db.kml").wstring());
        if (!db.Open(false, true))
            return false;
        // The master and anchor fields set below point at elements of this vector, so it must not
        // grow or be reordered while tracks are being added. The links form a chain: South has
        // North as master, West has North as master and South as anchor, and East has only West as
        // anchor.
        std::vector<SKmlTrackData> tracks = {
            Track(Guid(2, 1), "North", "Italy", 20), Track(Guid(3, 2), "South", "France", 20),
            Track(Guid(4, 3), "West", "France", 16), Track(Guid(5, 4), "East", "Italy", 16)};
        db.AddTrack(tracks[0]);
        tracks[1].checks.master = &tracks[0];
        db.AddYellowClusterTrack(tracks[1]);
        tracks[2].checks.master = &tracks[0];
        tracks[2].checks.anchor = &tracks[1];
        db.AddFuchsiaClusterTrack(tracks[2]);
        tracks[3].checks.anchor = &tracks[2];
        db.AddRedClusterTrack(tracks[3]);
        db.Close();
    }
    WriteTracksKmlFromVector({track, Track(Guid(6, 5), "Other", "Spain", 12)}, folder, "regions.kml", true);
    // The KML selectors are multiples of 3, while the GPX seeds below use 1 and the KMB seed 2.
    // Multiplying by 3 therefore varies the option and keeps the format: db.kml goes out as 6 and
    // as 18, both with remainder 0.
    const std::pair<const char*, uint8_t> kml[] = {{"full.kml", 0},   {"simple.kml", 3 * 1}, {"prefixed.kml", 0},
                                                   {"db.kml", 3 * 2}, {"db.kml", 3 * 6},     {"regions.kml", 3 * 3}};
    // Seeds are numbered by their place in the table. TrackLoaderSeeds picks up kml-0 and kml-1 by
    // name, so full.kml and simple.kml have to stay the first two entries.
    int n = 0;
    for (const auto& [name, selector] : kml)
        if (!Seed(dir / ("kml-" + std::to_string(n++)), selector, ReadAll(work / name)))
            return false;
    std::vector<testsupport::GpxPoint> line;
    for (const SLatLon& p : Ellipse(30))
        line.push_back({p.latitude, p.longitude, 200, 0});
    const std::vector<testsupport::GpxPoint> laps = testsupport::RecordedEllipseLaps(kLat, kLon, 450, 220, 80, 1, 100);
    // The first GPX seed has a single list of points; the second splits the recorded laps in two
    // at point 50, so the recording must hold at least 50 points.
    return Seed(dir / "gpx-0", 1, testsupport::MakeGpx11({line}, "Sunday", 1714557600)) &&
           Seed(dir / "gpx-1", 1,
                testsupport::MakeGpx11({{laps.begin(), laps.begin() + 50}, {laps.begin() + 50, laps.end()}}, "Practice",
                                       1714557600)) &&
           Seed(dir / "kmb-0", 2, MakeKmbImage(Ellipse(24)));
}

// A track file of the ellipse with two gates, texts, a timed zone and a drag line.
std::wstring WriteTkk(const fs::path& work, size_t points, const wchar_t* key)
{
    CFileTkk file(1, 0, false);
    std::vector<SRoutePoint> route;
    for (const SLatLon& p : Ellipse(points))
    {
        SRoutePoint r;
        // Degrees become whole numbers of 1e-7 degree: 45.62 is stored as 456200000. Even 180
        // degrees gives 1800000000, which still fits an int32_t.
        r.Set<int32_t, SRoutePoint::kLatitude>(static_cast<int32_t>(std::lround(p.latitude * 1e7)));
        r.Set<int32_t, SRoutePoint::kLongitude>(static_cast<int32_t>(std::lround(p.longitude * 1e7)));
        route.push_back(r);
    }
    file.SetTagDatiPuntiTracciato(route);
    // This is a local copy. The gate kind and the gate entries reach the file only when
    // SetTagInfoVariante hands the copy back below.
    STagInfoVarianteTKK_fw variant = file.GetTagInfoVariante();
    variant.Set<uint8_t, STagInfoVarianteTKK_fw::kGateKind>(4);
    for (int i = 0; i < 2; ++i)
    {
        uint8_t entry[kGateEntrySize];
        // The product is taken before the division, so 30 points give route indexes 0 and 15. Both
        // exist, because the route has one entry more than points.
        const SRoutePoint& at = route[static_cast<size_t>(i) * points / 2];
        WriteGateEntry(entry,
                       {at.Get<int32_t, SRoutePoint::kLatitude>(), at.Get<int32_t, SRoutePoint::kLongitude>(), 0, 20});
        SetGateEntry(variant.GateBlock(), i, entry, 4);
    }
    file.SetTagInfoVariante(L"Ellipse circuit", L"Ellipse", variant);
    file.SetCitta(L"Ellipse town");
    file.SetTrackURL(L"https://example.org/track?a=1&b=<2>");
    file.SetTrackComment(L"A comment");
    SZotsHeader zots;
    SetZotsHeaderText(zots, 0, "Zone");
    file.SetZotsHeader(zots);
    std::vector<SZotsItem> items(2);
    file.SetZotsItems(items);
    SDragLine drag;
    file.SetDragLine(drag);
    // Both arguments are ignored and the caller's key is given each time. The lambda keeps only
    // the pointer, so the text must outlive the save; the callers pass literals.
    file.SetKeyTextSource([key](uint8_t, uint8_t) { return std::wstring(key); });
    const std::wstring saved = file.SalvaFileInPath(work.wstring() + L"/", L"");
    // The save returns a bare name, or an empty one on failure. The folder and extension are added
    // only to a real name, so callers can test the result with empty().
    return saved.empty() ? saved : work.wstring() + L"/" + saved + L".tkk";
}

bool TrackFileSeeds(const fs::path& dir, const fs::path& work)
{
    const std::wstring first = WriteTkk(work, 30, L"AAAAAAA1"), second = WriteTkk(work, 12, L"AAAAAAA2");
    if (first.empty() || second.empty())
        return false;
    const std::string tkk = ReadAll(first);
    CXmlDatiPlusOK store;
    // The ampersand and angle brackets are characters that XML has to escape, so the saved text
    // contains escapes.
    store.SetValue(L"notes", L"surface", L"asphalt & <kerbs>");
    store.SetValue(L"notes", L"pits", L"12");
    store.SetValue(L"timing", L"loop", L"A");
    STrackAddressTexts texts{L"Town", L"Road 1", L"20100", L"+39 02", L"https://example.org", L"Comment"};
    store.SetAddressTexts(&texts);
    std::string extra;
    if (!store.Save(extra))
        return false;
    CFileRiassuntivo summary;
    // The summary receives raw pointers while these two keep ownership. They live to the end of
    // the function, well past SalvaFile.
    const std::unique_ptr<IFileTkk> a(IFileTkk::createFromFile(first, false, true));
    const std::unique_ptr<IFileTkk> b(IFileTkk::createFromFile(second, false, true));
    if (!summary.AddVarianteTkk(a.get()) || !summary.AddVarianteTkk(b.get()) ||
        !summary.SalvaFile((work / "summary.rsv").wstring()))
        return false;
    SPredRfLap lap;
    lap.guid = L"guid-1";
    lap.best_time = 80000;
    lap.track_name = L"Ellipse";
    lap.tkk_name = L"AAAAAAA1";
    lap.test_name = L"Test";
    lap.usr_comment = L"fast";
    lap.date_time.tm_year = 124;
    lap.date_time.tm_mday = 1;
    const std::vector<SLatLon> ellipse = Ellipse(40);
    // The third value of a sample rises by 2000 a point. Ellipse(40) gives 41 points, so the last
    // one gets 40 * 2000 = 80000, the same as best_time above.
    for (size_t i = 0; i < ellipse.size(); ++i)
        lap.samples.push_back({static_cast<int32_t>(std::lround(ellipse[i].latitude * 1e7)),
                               static_cast<int32_t>(std::lround(ellipse[i].longitude * 1e7)),
                               static_cast<uint32_t>(2000 * i)});
    // Nothing here creates laps or laps/sub, so the group counts on WriteToFile to do it. One lap
    // goes into the subfolder and one into the top folder, to give the index builder a tree of two
    // levels.
    const fs::path laps = work / "laps";
    if (!lap.WriteToFile((laps / "sub" / "one.prl").wstring()) || !lap.WriteToFile((laps / "two.prl").wstring()))
        return false;
    // Has to run after both laps are on disk. Its outcome is not tested here: an index file that
    // was not written reads as empty below, and Seed then fails the group.
    CPredRfLapIndex index;
    index.BuildIndexes(laps.wstring() + L"/");
    // The selector is the kind of file plus 5 times an option: 0 track file, 1 extra data, 2
    // summary, 3 lap, 4 index. So tkk-1 is 80 and tkk-2 is 35, both with remainder 0, and
    // summary-1 is 17, with remainder 2.
    return Seed(dir / "tkk-0", 0, tkk) && Seed(dir / "tkk-1", 0 + 5 * 16, tkk) &&
           Seed(dir / "tkk-2", 0 + 5 * 7, ReadAll(second)) && Seed(dir / "extra-0", 1, extra) &&
           Seed(dir / "summary-0", 2, ReadAll(work / "summary.rsv")) &&
           Seed(dir / "summary-1", 2 + 5 * 3, ReadAll(work / "summary.rsv")) &&
           Seed(dir / "lap-0", 3, ReadAll(laps / "two.prl")) && Seed(dir / "lap-1", 3 + 5, ReadAll(laps / "two.prl")) &&
           Seed(dir / "index-0", 4, ReadAll(laps / "all.idx")) &&
           Seed(dir / "index-1", 4, ReadAll(laps / "sub" / "default.idx"));
}

// The formats folder must already hold the seeds of TrackFormatSeeds from this run, since they are
// read back by name.
bool TrackLoaderSeeds(const fs::path& dir, const fs::path& work, const fs::path& formats)
{
    // The formats' seeds again under the loaders' selectors: KMB 0, GPX 4, KML 5, each with the
    // steps after the load (options 7 and 3).
    const std::pair<const char*, uint8_t> again[] = {
        {"kmb-0", 0 + 6 * 7}, {"gpx-0", 4 + 6 * 3}, {"gpx-1", 4 + 6 * 7}, {"kml-0", 5 + 6 * 3}, {"kml-1", 5 + 6 * 27}};
    // The first byte of a stored seed is its old selector. substr(1) drops it so that Seed can put
    // the loader's selector in its place; without that the loader would see a stray byte before
    // the data. The new values must fit one byte: the largest is 5 + 6 * 27 = 167.
    for (const auto& [name, selector] : again)
        if (!Seed(dir / name, selector, ReadAll(formats / name).substr(1)))
            return false;
    const std::wstring tkk = WriteTkk(work, 24, L"AAAAAAA3");
    if (tkk.empty())
        return false;
    std::vector<testsupport::GpkPointSpec> gpk;
    for (int i = 0; i < 40; ++i)
    {
        // Unlike Ellipse, this ring is left open: the 40 points stop one step short of the full
        // turn.
        const double a = 2 * std::numbers::pi * i / 40;
        gpk.push_back({i * 1000, 200 * std::cos(a), 100 * std::sin(a), 0, {1, 1, 0}});
    }
    const auto wlm = testsupport::WlmCircle(kLat, kLon, 150, 40, 500, 0);
    // These take the remaining loader numbers, 1 to 3, again with 6 times an option added: 43, 20
    // and 45.
    return Seed(dir / "tkk-0", 1 + 6 * 7, ReadAll(tkk)) &&
           Seed(dir / "gpk-0", 2 + 6 * 3, testsupport::WriteGpk(4411755.0, 720871.0, 4534465.0, gpk)) &&
           Seed(dir / "wlm-0", 3 + 6 * 7, testsupport::WriteWlmBlock(wlm));
}

// An uncompressed 32-bit bitmap: 54 bytes of headers, then 4 bytes a pixel, which needs no row
// padding. A negative height is the BMP way to say that rows run from the top down, so the size
// uses its absolute value while the header keeps the sign. Bmp32(13, -5) has 54 + 4 * 13 * 5 = 314
// bytes.
std::string Bmp32(int32_t width, int32_t height)
{
    std::vector<uint8_t> b(54 + 4 * static_cast<size_t>(width) * static_cast<size_t>(height < 0 ? -height : height));
    // BMP header fields are little-endian, so the lowest byte goes first whatever the machine's
    // own byte order.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size()));
    put(10, 54);
    put(14, 40);
    put(18, static_cast<uint32_t>(width));
    put(22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = 32;
    for (size_t i = 54; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(i * 37);
    return std::string(b.begin(), b.end());
}

// The selector is a kind from 0 to 5 plus 6 times an option: 0 CFF, 1 user info, 2 companion data,
// 3 CSV parameters, 4 XML settings, 5 bitmap.
bool DeviceSeeds(const fs::path& dir, const fs::path& work)
{
    int n = 0;
    for (bool binary : {false, true})
    {
        CCffFileWriter cff(binary);
        cff.OpenAtom("DEV ");
        cff.WriteInt("temp", -12);
        cff.WriteUInt("serial", 4711);
        cff.WriteHex("mask", 0xBEEF);
        cff.WriteString("name", "Logger");
        cff.WriteWString("owner", L"Zoë");
        cff.WriteFloat("gain", -0.25f);
        // Opened while the first atom is still open, so it nests inside it. CloseAll then ends
        // both and gives the finished buffer, which is copied into a string before the writer goes
        // away at the end of the pass.
        cff.OpenAtom("SUB ");
        cff.WriteInt("level", 3);
        uint64_t length = 0;
        const uint8_t* bytes = cff.CloseAll(length);
        if (bytes == nullptr || !Seed(dir / ("cff-" + std::to_string(n++)), 0, std::string(bytes, bytes + length)))
            return false;
    }
    CCffUserInfoWriter user;
    SetUserInfoTexts(user, {L"Logger 1", L"Alex Driver", L"Kart 125", L"Winter Cup", L"Circuit", L"Race", L"Kart"});
    uint64_t length = 0;
    const uint8_t* section = user.BuildBuffer(length);
    if (section == nullptr || !Seed(dir / "user-0", 1, std::string(section, section + length)))
        return false;
    // Data with a marker block of three device codes, under each checksum width.
    std::string data(64, '\x11');
    data += std::string(kCompanionMarker, sizeof kCompanionMarker);
    // The length is given because the text holds zero bytes; without it the string would end after
    // the first byte.
    data += std::string("\x2A\0\0\0\x9A\x01\xA4\x01\xAE\x01\0\0", 12);
    data += std::string(30, '\x22');
    // Setting bit 3 beside the type gives 9, 10 and 11, hence selectors 56, 62 and 68. Each leaves
    // remainder 2 when divided by 6.
    for (uint8_t type : {1, 2, 3})
        if (!Seed(dir / ("companion-" + std::to_string(type)), static_cast<uint8_t>(2 + 6 * (type | 8)), data))
            return false;
    const std::string csv = "GRP,KEY,TXT,TYPE,VAL,DEF,VALS\n"
                            "Display,contrast,Contrast,i,7,5,0,20,1,\n"
                            "Display,mode,Mode,e,day,day,day,night,\n"
                            "Display,gain,Gain,f,0.5,1.0,0.0,2.0,0.1,\n"
                            "Gps,name,Name,s,Logger,,\n"
                            "Gps,on,Enabled,b,1,0,\n";
    // The hand-written table and the text the class makes of it both become seeds, so the corpus
    // has the input form as well as the output form.
    CCsvParamValues set(csv);
    std::string written;
    set.GetCsvText(written);
    if (!Seed(dir / "csv-0", 3, csv) || !Seed(dir / "csv-1", 3, written))
        return false;
    const std::string settings = "<?xml version=\"1.0\"?><systemsettings><display>"
                                 "<parameter name=\"contrast\" value=\"7\"/><parameter name=\"mode\" value=\"day\"/>"
                                 "</display><gps><parameter name=\"rate\" value=\"10\"/></gps></systemsettings>";
    const std::string definitions = "<paramsval><display><p name=\"contrast\" type=\"step\" min=\"0\" max=\"20\" "
                                    "inc=\"1\"/><p name=\"mode\" type=\"list\"><v>day</v><v>night</v></p></display>"
                                    "<gps><p name=\"rate\" type=\"list\"><v>5</v><v>10</v></p></gps></paramsval>";
    CXmlParamSettings xml(settings, definitions);
    xml.SetValue(L"display", L"mode", L"night");
    const std::wstring saved = (work / "settings.xml").wstring();
    if (!xml.Save(saved))
        return false;
    // One seed carries two documents, the settings and their definitions, parted by a zero byte,
    // which cannot occur in XML text. It is built as a string of length 1 because appending the
    // literal would add nothing. The first seed has the settings as changed and saved, the second
    // as written above.
    return Seed(dir / "xml-0", 4, ReadAll(saved) + std::string(1, '\0') + definitions) &&
           Seed(dir / "xml-1", 4 + 6, settings + std::string(1, '\0') + definitions) &&
           Seed(dir / "bmp-0", 5, Bmp32(8, 8)) && Seed(dir / "bmp-1", 5 + 6, Bmp32(13, -5));
}

// S-records of a small firmware at an address of each width, with its header and end record.
std::string SRecords(int kind, uint32_t base, size_t bytes)
{
    // Builds one line: type, byte count, address with the high byte first, data and checksum, in
    // hex. The count covers address, data and checksum; the checksum is the complement of the low
    // byte of the sum before it. For the header, the count is 2 + 2 + 1 = 5, the sum 05 + 66 + 77
    // = E2 and the checksum 1D, which gives S005000066771D.
    auto record = [](char type, int addressBytes, uint32_t address, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> all;
        all.push_back(static_cast<uint8_t>(addressBytes + data.size() + 1));
        for (int i = addressBytes - 1; i >= 0; --i)
            all.push_back(static_cast<uint8_t>(address >> (8 * i)));
        all.insert(all.end(), data.begin(), data.end());
        uint32_t sum = 0;
        for (uint8_t b : all)
            sum += b;
        all.push_back(static_cast<uint8_t>(~sum));
        std::string line = std::string("S") + type;
        char hex[3];
        for (uint8_t b : all)
        {
            std::snprintf(hex, sizeof hex, "%02X", b);
            line += hex;
        }
        return line + "\r\n";
    };
    std::string text = record('0', 2, 0, {'f', 'w'});
    // Record types 1, 2 and 3 carry addresses of 2, 3 and 4 bytes. Address bits above that width
    // are silently dropped, so base plus the size must fit it.
    const int addressBytes = kind + 1;
    // Up to 16 data bytes go into a record, and a last piece may be shorter. That keeps the count
    // far below the 255 one byte can hold.
    for (size_t at = 0; at < bytes; at += 16)
    {
        std::vector<uint8_t> data;
        for (size_t i = at; i < at + 16 && i < bytes; ++i)
            data.push_back(static_cast<uint8_t>(i * 7));
        text += record(static_cast<char>('0' + kind), addressBytes, base + static_cast<uint32_t>(at), data);
    }
    // The end record pairs with the data type: S1 ends with S9, S2 with S8 and S3 with S7. It has
    // no data and carries the base address.
    return text + record(static_cast<char>('0' + 10 - kind), addressBytes, base, {});
}

bool SrecSeeds(const fs::path& dir)
{
    return Seed(dir / "s1", 4, SRecords(1, 0x0100, 96)) && Seed(dir / "s2", 16 + 17, SRecords(2, 0x080000, 80)) &&
           Seed(dir / "s3", 128 + 64 + 12, SRecords(3, 0x00FF0000, 64));
}

bool ZipSeeds(const fs::path& dir, const fs::path& work)
{
    const fs::path tree = work / "tree";
    // The tree has nested folders, a folder with nothing in it and files of different sizes. Each
    // file stream below is a temporary that closes at the end of its statement, so the contents
    // are on disk before the archive is made.
    fs::create_directories(tree / "sub" / "deeper");
    fs::create_directories(tree / "empty");
    std::ofstream(tree / "a.txt") << "first file\n";
    std::ofstream(tree / "sub" / "b.dat") << std::string(300, 'b');
    std::ofstream(tree / "sub" / "deeper" / "c.txt") << "third";
    const std::string archive = (work / "tree.zip").string();
    int mode = 0;
    // The length argument covers the tree's path and the separator after it; what follows in the
    // path of the first file is just a.txt. A result of 0 means success.
    if (ZipFolderToFile(archive, mode, 6, tree.string(), static_cast<int>(tree.string().size()) + 1, nullptr) != 0)
        return false;
    return Seed(dir / "zip-0", 0, ReadAll(archive)) && Seed(dir / "zip-1", 0x1F, ReadAll(archive));
}

bool AppSeeds(const fs::path& dir, const fs::path& work)
{
    nlohmann::json time;
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 4;
    t.tm_mday = 1;
    t.tm_hour = 10;
    TimeToJson(time, t);
    const std::string position = LatLonToJsonText({kLat, kLon});
    // The position is text, so it is parsed back to sit in one array with the time. The array is
    // dumped with an indent of 1, which spreads it over several lines, while the time alone is
    // dumped compact.
    nlohmann::json both = nlohmann::json::array({nlohmann::json::parse(position), time});
    if (!Seed(dir / "json-0", 0, position) || !Seed(dir / "json-1", 0, time.dump()) ||
        !Seed(dir / "json-2", 0, both.dump(1)))
        return false;
    const std::wstring ini = (work / "settings.ini").wstring();
    {
        // The block destroys the settings object after its save, before the file is read back at
        // the end.
        CGestoreIni settings;
        if (!settings.Open(ini))
            return false;
        settings.SetSection(L"window", L"0");
        settings.SetBool(L"visible", true);
        settings.SetInt(L"left", -20);
        settings.SetUInt(L"width", 640);
        settings.SetDouble(L"scale", 1.25);
        settings.SetFloat(L"zoom", 0.5f);
        settings.SetShort(L"mode", 3);
        settings.SetDoublePrec(L"ratio", 1.0 / 3, 4, true);
        settings.SetSection(L"window", L"1");
        settings.SetString(L"title", L"Zoë & <co>");
        settings.SetHiddenString(L"code", L"secret");
        settings.SetList(L"recent", {L"a.tlm", L"b.plm"});
        if (!settings.Save())
            return false;
    }
    CFileCSV csv;
    for (const wchar_t* field : {L"time", L"rpm", L"speed"})
        csv.AggiungiCampo(field);
    csv.ChiudiRiga();
    for (const wchar_t* field : {L"0.1", L"5000", L"31,4"})
        csv.AggiungiCampo(field);
    csv.ChiudiRiga();
    // Closes a row to which no field was added, straight after the row of values.
    csv.ChiudiRiga();
    const std::wstring table = (work / "table.csv").wstring();
    // The order of the && chain matters: the table has to be written before ReadAll opens it.
    return Seed(dir / "ini-0", 1, ReadAll(ini)) && csv.ScriviFileCSV(table) && Seed(dir / "csv-0", 2, ReadAll(table));
}
} // namespace

// Returns true only when each group wrote its seeds. After a failure the later groups do not run,
// but seeds already written stay in the folder. Failing to create a folder throws instead of
// returning false.
bool WriteComponentSeeds(const std::string& folder)
{
    const fs::path base(folder);
    const fs::path work = base / "work";
    for (const char* sub :
         {"track-formats", "track-files", "track-loaders", "device-files", "srec", "zip", "app-files"})
        fs::create_directories(base / sub);
    fs::create_directories(work);
    const bool made = TrackFormatSeeds(base / "track-formats", work) && TrackFileSeeds(base / "track-files", work) &&
                      TrackLoaderSeeds(base / "track-loaders", work, base / "track-formats") &&
                      DeviceSeeds(base / "device-files", work) && SrecSeeds(base / "srec") &&
                      ZipSeeds(base / "zip", work) && AppSeeds(base / "app-files", work);
    // The scratch folder goes whether or not the groups succeeded. The error is taken and dropped,
    // so a failed removal neither throws nor changes the result.
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return made;
}
