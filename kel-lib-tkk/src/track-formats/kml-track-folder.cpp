/*
 * Writes one track as a KML folder, either under a caller's element or as a file of its own. Four
 * of the folder forms run through one routine steered by a constant table of switches, while the
 * simple form builds its elements itself because its points and lines take separate styles. The
 * file savers make a document, let a callback fill its "Document" element, and then save it.
 * Elements are appended in call order, so moving a call changes the file format.
 */
#include "kel-lib-tkk/src/track-formats/kml-track-folder.h"

#include "kel-lib-tkk/src/track-formats/kml-document.h"
#include "kel-lib-tkk/src/track-formats/route-checks.h"
#include "kel-lib-tkk/src/track-formats/track-description.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-xml-wrapper/src/xml-handles.h"
#include "logging/log.h"

#include <vector>

namespace
{
constexpr const char* kFile = "kml-track-folder.cpp";

// What distinguishes the forms that share the track folder's scheme.
struct FolderForm
{
    bool clusterType = false; // "ClusterType" when the type has a text
    bool clusterRole = false; // "ClusterRole" wherever "ClusterType" is written
    bool prefixedXml = false; // the description as prefixed elements only, before the look-at
    // The line through the unsmoothed route, named with the short name alone.
    bool routeLine = false;
    const char* smoothedSuffix = nullptr; // the smoothed outline, named short name + suffix
    const char* centreName = nullptr;     // a hidden centre placemark after the start point
    // Read only when centreName is set.
    const char* centreDrawOrder = "";
    // The four check folders, and before them the route points folder if the caller asks for it.
    bool checks = false;
};

constexpr FolderForm kPlainForm{.clusterType = true, .routeLine = true, .checks = true};
constexpr FolderForm kFullForm{.clusterType = true,
                               .clusterRole = true,
                               .routeLine = true,
                               .smoothedSuffix = "_smoothed",
                               .centreName = "Geometric Center",
                               .centreDrawOrder = "1",
                               .checks = true};
constexpr FolderForm kClusterForm{.clusterType = true,
                                  .clusterRole = true,
                                  .smoothedSuffix = "_smoothed",
                                  .centreName = "GC",
                                  .centreDrawOrder = "0"};
// The empty suffix is not null, so the smoothed outline is still written, under the plain short
// name. A null pointer here would drop the line altogether.
constexpr FolderForm kPrefixedForm{.prefixedXml = true, .smoothedSuffix = ""};

xmlNodePtr Element(xmlNodePtr parent, const std::string& name) { return xml::AddElement(parent, name); }

// A value given as XML content, its stray '&' kept as a character.
xmlNodePtr ContentChild(xmlNodePtr parent, const std::string& name, const std::string& content)
{
    return xml::AddContentElement(parent, name, content);
}

// A value taken as it stands, escaped when saved.
xmlNodePtr LiteralChild(xmlNodePtr parent, const char* name, const std::string& text)
{
    // Text that already holds "&amp;" is saved as "&amp;amp;" and so reads back exactly as it was
    // given.
    return xml::AddTextElement(parent, name, text);
}

void AddDescriptionXml(xmlNodePtr folder, const STrackDescription& description, const std::string& prefix)
{
    if (xmlNodePtr holder = Element(folder, prefix + "XML_DESCRIPTION"))
        WriteTrackDescriptionXml(description, holder, prefix);
}

void AddDescriptions(xmlNodePtr folder, const STrackDescription& description)
{
    // The KML reader takes the track description from this element and skips nested folders
    // without one, so a track database folder needs it to be found again.
    LiteralChild(folder, "description", FormatTrackDescription(description));
    AddDescriptionXml(folder, description, "");
}

// With the short name "Lake" and k = 1 this gives "Lake S 1"; the start point keeps the bare name,
// so split numbers begin at 1.
std::string SplitName(const std::string& shortName, size_t k) { return shortName + " S " + std::to_string(k); }

// Writes the folder in one fixed sequence, in which the form switches parts on or off but moves
// just the description. The prefix goes before folder, look-at and placemark names, while the
// cluster elements and the check folders are written without it.
void WriteFormFolder(xmlNodePtr parent, SKmlTrackData& track, const FolderForm& form, const std::string& prefix,
                     bool withRoutePoints)
{
    std::string style;
    // A colour code outside 1 to 7 leaves the style empty, and the placemarks below are then given
    // an empty style reference.
    ColourStyleUrl(track.checks.colour, style);
    const std::string shortName = KmlShortNameUtf8(track);
    xmlNodePtr folder = AddKmlFolder(parent, KmlLongNameUtf8(track), "", "", prefix);
    if (folder == nullptr)
        return;
    ContentChild(folder, prefix + "FolderType", "Track");
    // Empty both for a form without cluster marks and for a type code without a text; either way
    // the role is left out too.
    const std::string clusterType = form.clusterType ? ClusterTypeText(track.checks.clusterType) : std::string();
    if (!clusterType.empty())
    {
        ContentChild(folder, "ClusterType", clusterType);
        if (form.clusterRole)
            ContentChild(folder, "ClusterRole", ClusterRoleText(track.checks.clusterRole));
    }
    if (form.prefixedXml)
        AddDescriptionXml(folder, track.description, prefix);
    AddLookAt(folder, KmlCentreLatitudeText(track), KmlCentreLongitudeText(track), prefix);
    if (!form.prefixedXml)
        AddDescriptions(folder, track.description);
    // A track without route coordinates gets no line here, since the block writes nothing for an
    // empty text.
    if (form.routeLine)
        AddLinePlacemark(folder, KmlRouteCoordinatesText(track), style, shortName, "1", "1", prefix);
    // The "_smoothed" ending matters to the reader: it files a line under the smoothed route if
    // its name ends that way and under the route otherwise.
    if (form.smoothedSuffix != nullptr)
        AddLinePlacemark(folder, KmlSmoothedRouteCoordinatesText(track), style, shortName + form.smoothedSuffix, "1",
                         "1", prefix);
    // The start point comes before the splits because the reader keeps points in file order and
    // tells start from split by position. Without coordinates the placemark is still written, but
    // lacks its "Point".
    AddPointPlacemark(folder, KmlFirstGateCoordinatesText(track), style, shortName, "1", "1", prefix);
    if (form.centreName != nullptr)
        AddPointPlacemark(folder, KmlCentreCoordinatesText(track), style, form.centreName, form.centreDrawOrder, "0",
                          prefix);
    const std::vector<std::string> splits = KmlFurtherGateCoordinatesTexts(track);
    // k counts from 1 for the name and is lowered by one for the index, so splits[0] becomes "S
    // 1".
    for (size_t k = 1; k <= splits.size(); ++k)
        AddPointPlacemark(folder, splits[k - 1], style, SplitName(shortName, k), "1", "1", prefix);
    // The cluster and prefixed forms end here, so withRoutePoints has no effect on them.
    if (!form.checks)
        return;
    if (withRoutePoints)
        AddRoutePointsFolder(folder, track);
    AddFirstLastCheckFolder(folder, track);
    AddClosureCheckFolder(folder, track);
    AddSharpCornersFolder(folder, track);
    AddCloseNeighboursFolder(folder, track);
}

// A placemark of the simple form: name and style always, even when empty.
xmlNodePtr SimplePlacemark(xmlNodePtr folder, const std::string& name, const std::string& style)
{
    xmlNodePtr placemark = Element(folder, "Placemark");
    ContentChild(placemark, "name", name);
    ContentChild(placemark, "styleUrl", style);
    return placemark;
}

void SimplePointPlacemark(xmlNodePtr folder, const std::string& name, const std::string& style,
                          const std::string& coordinates)
{
    // Unlike AddPointPlacemark, this adds the "Point" without testing the coordinates for being
    // empty.
    xmlNodePtr point = Element(SimplePlacemark(folder, name, style), "Point");
    ContentChild(point, "gx:drawOrder", "1");
    ContentChild(point, "coordinates", coordinates);
}

template <class WriteFolder>
bool SaveSingleTrack(const char* function, const std::string& prefix, const std::wstring& folder,
                     const std::string& fileName, WriteFolder write)
{
    const std::string folderUtf8 = WStringToUtf8(folder);
    // The folder must bring its own trailing separator: "out/" and "a.kml" give "out/a.kml", but
    // "out" gives "outa.kml".
    const std::string path = folderUtf8 + fileName;
    SKmlNewDocument document = NewKmlDocument(prefix);
    // The callback runs before this function returns, so the savers' lambdas may capture their
    // arguments by reference.
    if (document.document != nullptr)
        write(document.document);
    // A folder whose text did not convert must not become a path relative to the current folder.
    const bool written = document.document != nullptr && (folderUtf8.empty() == folder.empty()) &&
                         SaveKmlDocumentUtf8(std::move(document.doc), path);
    if (!written)
        LogMessage(klog::kTkk, klog::kError, {kFile, function}, L"Can't write file %S", path.c_str());
    return written;
}
} // namespace

void WriteTrackFolder(xmlNodePtr parent, SKmlTrackData& track, bool withRoutePoints)
{
    WriteFormFolder(parent, track, kPlainForm, "", withRoutePoints);
}

void WriteFullTrackFolder(xmlNodePtr parent, SKmlTrackData& track, bool withRoutePoints)
{
    WriteFormFolder(parent, track, kFullForm, "", withRoutePoints);
}

void WriteClusterTrackFolder(xmlNodePtr parent, SKmlTrackData& track)
{
    WriteFormFolder(parent, track, kClusterForm, "", false);
}

void WritePrefixedTrackFolder(xmlNodePtr parent, SKmlTrackData& track, const std::string& prefix)
{
    WriteFormFolder(parent, track, kPrefixedForm, prefix, false);
}

void WriteSimpleTrackFolder(xmlNodePtr parent, SKmlTrackData& track)
{
    std::string pointStyle, lineStyle;
    // Both texts stay empty for a colour code outside 1 to 7, and the placemarks then carry an
    // empty "styleUrl".
    ColourPointLineStyleUrls(track.checks.colour, pointStyle, lineStyle);
    const std::string shortName = KmlShortNameUtf8(track);
    xmlNodePtr folder = Element(parent, "Folder");
    if (folder == nullptr)
        return;
    xml::AppendText(Element(folder, "name"), KmlLongNameUtf8(track));
    AddLookAt(folder, KmlCentreLatitudeText(track), KmlCentreLongitudeText(track), "");
    AddDescriptions(folder, track.description);

    // The line is built here step by step and, unlike in the other forms, is written even when the
    // route is empty.
    xmlNodePtr line = SimplePlacemark(folder, shortName, lineStyle);
    ContentChild(line, "visibility", "1");
    ContentChild(line, "open", "1");
    xmlNodePtr lineString = Element(line, "LineString");
    ContentChild(lineString, "extrude", "0");
    // Together with "clampToGround" this makes the viewer bend the line along the terrain between
    // points instead of cutting straight through hills.
    ContentChild(lineString, "tessellate", "1");
    ContentChild(lineString, "altitudeMode", "clampToGround");
    ContentChild(lineString, "coordinates", KmlRouteCoordinatesText(track));

    // The start point goes first and the splits follow in gate order, as in the other forms.
    SimplePointPlacemark(folder, shortName, pointStyle, KmlFirstGateCoordinatesText(track));
    const std::vector<std::string> splits = KmlFurtherGateCoordinatesTexts(track);
    for (size_t k = 1; k <= splits.size(); ++k)
        SimplePointPlacemark(folder, SplitName(shortName, k), pointStyle, splits[k - 1]);
}

bool SaveTrackKmlPrefixed(SKmlTrackData& track, const std::wstring& folder, const std::string& fileName)
{
    // The same prefix goes to the document template and to the folder, so that the names in the
    // file agree.
    return SaveSingleTrack("SaveTrackKmlPrefixed", "kml:", folder, fileName,
                           [&](xmlNodePtr document) { WritePrefixedTrackFolder(document, track, "kml:"); });
}

bool SaveFullTrackKml(SKmlTrackData& track, const std::wstring& folder, const std::string& fileName,
                      bool withRoutePoints)
{
    return SaveSingleTrack("SaveFullTrackKml", "", folder, fileName,
                           [&](xmlNodePtr document) { WriteFullTrackFolder(document, track, withRoutePoints); });
}

bool SaveSimpleTrackKml(SKmlTrackData& track, const std::wstring& folder, const std::string& fileName)
{
    return SaveSingleTrack("SaveSimpleTrackKml", "", folder, fileName,
                           [&](xmlNodePtr document) { WriteSimpleTrackFolder(document, track); });
}
