#pragma once
// The KML vocabulary every KML writer of the track library shares: the document template, the
// blocks that append folders, placemarks, look-at views and styles (children in a fixed order),
// the colour codes with their styles, the cluster texts and the saves. Every name is part of the
// file format: the readers and queries find elements by them.
//
// Most blocks paste a prefix verbatim in front of the names of the elements they make ("kml:" +
// "Folder"); it is part of the name, not a namespace. Values reach elements either as XML content
// (character and entity references in them are taken: "&amp;" becomes one '&', xml::ContentText)
// or as literal text (kept as written, escaped on saving), as each block says.
#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include <cstdint>
#include <string>

// The document and its "Document" element; the document is the caller's until a save frees it.
struct SKmlNewDocument
{
    xml::Doc doc;
    xmlNodePtr document = nullptr;
};
SKmlNewDocument NewKmlDocument(const std::string& prefix);

// Styles, never prefixed. Colour codes 1 to 7; any other code writes nothing.
void AddColourStyleMap(xmlNodePtr parent, int32_t colour);
void AddAllColourStyleMaps(xmlNodePtr parent);
void AddNamedStyleMaps(xmlNodePtr parent, const std::string& name, const std::string& colourValue);
void AddIconStyle(xmlNodePtr parent, const std::string& id, const std::string& colourValue, const std::string& scale,
                  const std::string& iconReference);

// Null when the folder cannot be made. Empty visibility or open texts write no element.
xmlNodePtr AddKmlFolder(xmlNodePtr parent, const std::string& name, const std::string& visibility,
                        const std::string& open, const std::string& prefix);
xmlNodePtr AddContinentFolder(xmlNodePtr parent, const std::string& name);
xmlNodePtr AddNationFolder(xmlNodePtr parent, const std::string& name);
xmlNodePtr AddSubNationFolder(xmlNodePtr parent, const std::string& name);
xmlNodePtr AddTrackTypeFolder(xmlNodePtr parent, const std::string& name);
// Nothing (null) for empty coordinates.
xmlNodePtr AddLinePlacemark(xmlNodePtr parent, const std::string& coordinates, const std::string& styleUrl,
                            const std::string& name, const std::string& visibility, const std::string& open,
                            const std::string& prefix);
// Always a placemark; its "Point" only for non-empty coordinates.
xmlNodePtr AddPointPlacemark(xmlNodePtr parent, const std::string& coordinates, const std::string& styleUrl,
                             const std::string& name, const std::string& drawOrder, const std::string& visibility,
                             const std::string& prefix);
xmlNodePtr AddLookAt(xmlNodePtr parent, const std::string& latitude, const std::string& longitude,
                     const std::string& prefix);

// Texts of colour codes 1 to 7; for another code the texts keep what they held.
void ColourValueText(int32_t colour, std::string& value);
void ColourStyleUrl(int32_t colour, std::string& url);
void ColourPointLineStyleUrls(int32_t colour, std::string& pointUrl, std::string& lineUrl);
void ColourPointLineLabelStyleUrls(int32_t colour, std::string& pointUrl, std::string& lineUrl, std::string& labelUrl);
// Empty for codes without a text.
std::string ClusterTypeText(int32_t type);
std::string ClusterRoleText(int32_t role);

// Saves the document indented in UTF-8 (or ISO-8859-1) to the path (UTF-8) and frees it; false
// when nothing was written.
bool SaveKmlDocumentUtf8(xml::Doc doc, const std::string& path);
bool SaveKmlDocumentLatin1(xml::Doc doc, const std::string& path);
