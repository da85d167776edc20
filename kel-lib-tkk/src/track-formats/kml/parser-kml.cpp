#include "kel-lib-tkk/src/track-formats/kml/parser-kml.h"

#include "kel-lib-tkk/src/track-formats/coordinate-text.h"
#include "kel-lib-tkk/src/track-formats/xml-reading.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "logging/log.h"

#include <algorithm>
#include <string_view>

namespace
{
constexpr const char* kFile = "parser-kml.cpp";
constexpr const char* kSmoothedSuffix = "_smoothed";
constexpr std::string_view kGuidLine = "<description>guid=";

void ReadGatePoint(std::string_view text, std::vector<SKmlPoint>& out)
{
    double longitude = 0, latitude = 0;
    // A point without its two values stays in the list, at (0, 0), which marks it as unplaced:
    // the points keep their places as start and split points.
    if (!LeadingPairValues(text, longitude, latitude))
        longitude = latitude = 0;
    out.push_back({latitude, longitude, 0});
}

bool EndsWithSmoothed(const std::string& name)
{
    const std::string_view n(name), suffix(kSmoothedSuffix);
    return n.size() >= 9 && n.substr(n.size() - suffix.size()) == suffix;
}

// Appended as a copy of the record read would be: without its date of the last change.
void AppendTrack(xmlNodePtr node, char separator, std::vector<SKmlTrackData>& tracks)
{
    SKmlTrackData& record = tracks.emplace_back();
    ReadKmlPlacemarks(node, separator, record);
    record.description.data_ultima_modifica.clear();
}

enum class Opened
{
    Unreadable, // not read whole, or not well-formed XML
    NotKml,     // parsed, but its root is no "kml" element
    Kml,
};

// Calls visit on every child node of every "Document" element of the file's root, when the file
// is a KML document.
template <class Visit>
Opened VisitDocumentChildren(const std::wstring& path, Visit visit)
{
    xml::Doc doc;
    xmlNodePtr root = nullptr;
    if (!OpenXmlDocument(path, "kml", {kFile, "IKMLFileParser::ReadKMLFile"}, doc, root))
        return doc == nullptr ? Opened::Unreadable : Opened::NotKml;
    for (xmlNodePtr document = root->children; document != nullptr; document = document->next)
        if (IsElement(document, "Document"))
            for (xmlNodePtr node = document->children; node != nullptr; node = node->next)
                visit(node);
    return Opened::Kml;
}
} // namespace

void ReadKmlCoordinates(std::string_view all, char separator, std::vector<SKmlPoint>& out)
{
    // Room for a tuple every 16 characters: ours take about 23 each (seven decimals); shorter
    // ones (6 at the least, with the separator) grow the list as they come.
    out.reserve(out.size() + all.size() / 16 + 1);
    constexpr size_t kShortestTuple = 5;
    size_t start = 0;
    while (start < all.size())
    {
        // A piece shorter than a tuple is dropped unread: indented lists hold one between every
        // two blanks.
        const size_t limit = std::min(all.size(), start + kShortestTuple);
        size_t at = start;
        while (at < limit && all[at] != separator)
            ++at;
        if (at < limit)
        {
            start = at + 1;
            continue;
        }
        if (limit - start < kShortestTuple)
            break; // the end of the text
        double longitude = 0, latitude = 0;
        bool pair = false;
        const size_t end = NextTupleValues(all, start, separator, longitude, latitude, pair);
        start = end + 1;
        if (!pair)
            continue;
        if (latitude == 0 && longitude == 0)
            continue;
        if (latitude > 90 || latitude < -90 || longitude > 180 || longitude < -180)
            continue;
        out.push_back({latitude, longitude, 0});
    }
}

bool IsFolderOfFolders(xmlNodePtr node)
{
    return IsElement(node, "Folder") && FirstElementChild(node, "Folder") != nullptr;
}

bool HasDescriptionChild(xmlNodePtr node) { return FirstElementChild(node, "description") != nullptr; }

bool ReadKmlPlacemarks(xmlNodePtr folder, char separator, SKmlTrackData& record)
{
    // The elements whose texts are read once the folder is walked; later ones replace earlier.
    std::string name;
    xmlNodePtr route = nullptr, smoothed = nullptr, description = nullptr;
    std::vector<xmlNodePtr> points;
    for (xmlNodePtr child = folder->children; child != nullptr; child = child->next)
    {
        if (IsElement(child, "description"))
            description = child;
        if (!IsElement(child, "Placemark"))
            continue;
        for (xmlNodePtr part = child->children; part != nullptr; part = part->next)
        {
            if (IsElement(part, "name"))
            {
                // An empty name keeps the one before, which names the placemarks that follow too.
                if (part->children != nullptr)
                    name = NodeText(part->children);
            }
            else if (IsElement(part, "LineString"))
            {
                xmlNodePtr& target = EndsWithSmoothed(name) ? smoothed : route;
                for (xmlNodePtr c = part->children; c != nullptr; c = c->next)
                    if (IsElement(c, "coordinates"))
                        target = c;
            }
            else if (IsElement(part, "Point"))
            {
                for (xmlNodePtr c = part->children; c != nullptr; c = c->next)
                    if (IsElement(c, "coordinates"))
                        points.push_back(c);
            }
        }
    }
    std::string storage;
    if (route != nullptr)
        ReadKmlCoordinates(NodeTextView(route, storage), separator, record.route);
    if (smoothed != nullptr)
        ReadKmlCoordinates(NodeTextView(smoothed, storage), separator, record.checks.smoothedRoute);
    for (xmlNodePtr p : points)
        ReadGatePoint(NodeTextView(p, storage), record.gatePoints);
    ParseTrackDescription(record.description, description != nullptr ? NodeText(description) : std::string());
    return true;
}

void ReadKmlFolderTracks(xmlNodePtr folder, char separator, std::vector<SKmlTrackData>& tracks)
{
    for (xmlNodePtr child = folder->children; child != nullptr; child = child->next)
    {
        if (IsFolderOfFolders(child))
            ReadKmlFolderTracks(child, separator, tracks);
        if (HasDescriptionChild(child))
            AppendTrack(child, separator, tracks);
    }
}

EKmlFileRead ReadKmlTrackFile(const std::wstring& path, char separator, SKmlTrackData& record, bool readEveryFolder)
{
    record.route.clear();
    const Opened opened = VisitDocumentChildren(path, [&](xmlNodePtr node) {
        if (IsElement(node, "Folder") && (readEveryFolder || HasDescriptionChild(node)))
            ReadKmlPlacemarks(node, separator, record);
    });
    if (opened == Opened::Unreadable)
        return EKmlFileRead::Unreadable;
    return opened == Opened::Kml && (record.route.size() >= 3 || !record.checks.smoothedRoute.empty())
               ? EKmlFileRead::Track
               : EKmlFileRead::NoTrack;
}

bool IKMLFileParser::ReadKMLFile(const std::wstring& path, char separator, SKmlTrackData& record, bool readEveryFolder)
{
    return ReadKmlTrackFile(path, separator, record, readEveryFolder) == EKmlFileRead::Track;
}

bool IKMLFileParser::ReadKMLFile(const std::wstring& path, char separator, std::vector<SKmlTrackData>& tracks)
{
    tracks.clear();
    return Opened::Kml == VisitDocumentChildren(path, [&](xmlNodePtr node) {
               if (IsFolderOfFolders(node))
                   ReadKmlFolderTracks(node, separator, tracks);
               if (HasDescriptionChild(node))
               {
                   AppendTrack(node, separator, tracks);
                   LogMessage(klog::kTkk, klog::kDebug, {kFile, "IKMLFileParser::ReadKMLFile"},
                              L"Parsed and Inserted Track Number %zu: %s", tracks.size(),
                              tracks.back().description.nome_lungo.c_str());
               }
           });
}

void IKMLFileParser::ContaPisteInFile(const std::wstring& path, int32_t& count)
{
    count = 0;
    std::string text;
    if (!xml::ReadRegularFile(path, text))
    {
        LogMessage(klog::kTkk, klog::kDebug, {kFile, "IKMLFileParser::ContaPisteInFile"}, L"Can't open file %s",
                   path.c_str());
        return;
    }
    const std::string_view all(text);
    size_t start = 0;
    while (start < all.size())
    {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        if (all.substr(start, end - start).find(kGuidLine) != std::string_view::npos)
            ++count;
        start = end + 1;
    }
}
