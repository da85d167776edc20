/*
 * Builds KML documents as libxml2 trees and writes them to disk. NewKmlDocument creates the root
 * and its Document node, the Add functions hang styles, folders, placemarks and views under
 * whatever parent node they are given, and a Save function turns the finished tree into text in
 * the chosen encoding. Styles and placemarks meet only through id strings: the style builders
 * write ids such as "linea_verde", and the URL functions return the matching "#linea_verde" from
 * the same colour table. The prefix argument is put directly in front of element names, so it has
 * to carry its own colon, as in "kml:".
 */
#include "kel-lib-tkk/src/track-formats/kml-document.h"

#include "kel-lib-util-func/src/text/text-conversion.h"
#include "platform/fs.h"

#include <cstring>
#include <string_view>

namespace
{
constexpr const char* kKmlNamespace = "http://www.opengis.net/kml/2.2";
constexpr const char* kGxNamespace = "http://www.google.com/kml/ext/2.2";
constexpr const char* kAtomNamespace = "http://www.w3.org/2005/Atom";

struct Colour
{
    // Used both as a style id and as the tail of style URLs, so changing a word changes the two
    // together.
    const char* word;
    // KML colour order is alpha, blue, green, red in hex: "ff0000ff" is opaque with only red set,
    // which is why it belongs to "rosso".
    const char* value;
};
// The position is the colour code minus one, so reordering entries changes what existing codes
// mean. A new entry also needs the upper limit of 7 raised in ColourOf and in the loop of
// AddAllColourStyleMaps.
constexpr Colour kColours[] = {
    {"verde", "ff00ff00"},  {"rosso", "ff0000ff"},  {"arancio", "ff0055ff"}, {"nero", "ff000000"},
    {"giallo", "ff00ffff"}, {"fucsia", "ffff00ff"}, {"azzurro", "ffFF7F00"},
};

// Codes start at 1: code 1 gives entry 0 ("verde") and code 7 gives entry 6 ("azzurro"). Other
// codes, zero and negatives included, give null, which callers test before use.
const Colour* ColourOf(int32_t code) { return code >= 1 && code <= 7 ? &kColours[code - 1] : nullptr; }

xmlNodePtr Child(xmlNodePtr parent, const std::string& name, const std::string& content)
{
    return xml::AddContentElement(parent, name, content);
}

xmlNodePtr Element(xmlNodePtr parent, const std::string& name) { return xml::AddElement(parent, name); }

// Leaves the element out when the text is empty, so an empty argument means "not specified". The
// text "0" is not empty and is written.
void ChildIfAny(xmlNodePtr parent, const std::string& name, const std::string& content)
{
    if (!content.empty())
        Child(parent, name, content);
}

xmlNodePtr WithId(xmlNodePtr parent, const char* name, const std::string& id)
{
    xmlNodePtr node = Element(parent, name);
    // Attribute values are literal text.
    xml::SetAttribute(node, "id", id);
    return node;
}

void StylePair(xmlNodePtr map, const char* key, const std::string& url)
{
    xmlNodePtr pair = Element(map, "Pair");
    Child(pair, "key", key);
    Child(pair, "styleUrl", url);
}

// A style map of a normal and a highlight style, named id + "_normal" and id + "_highlight".
void StyleMap(xmlNodePtr parent, const std::string& id)
{
    xmlNodePtr map = WithId(parent, "StyleMap", id);
    StylePair(map, "normal", "#" + id + "_normal");
    // The suffixes must match the style ids that AddColourStyleMap and AddNamedStyleMaps build, or
    // the map points at styles that do not exist.
    StylePair(map, "highlight", "#" + id + "_highlight");
}

void ColourChild(xmlNodePtr parent, const char* name, const std::string& colour)
{
    Child(Element(parent, name), "color", colour);
}

void LineStyle(xmlNodePtr style, const std::string& colour)
{
    xmlNodePtr line = Element(style, "LineStyle");
    Child(line, "color", colour);
    Child(line, "width", "1.5");
}

// Folders made here start closed (open is "0"), have no visibility element and use unprefixed
// names. The type is added last, after name and open.
xmlNodePtr TypedFolder(xmlNodePtr parent, const std::string& name, const char* type)
{
    xmlNodePtr folder = AddKmlFolder(parent, name, "", "0", "");
    Child(folder, "FolderType", type);
    return folder;
}

// Takes the document by value, so callers hand over ownership and should not use node pointers
// into the tree afterwards. A null document returns false before any file is touched, which covers
// a failed NewKmlDocument.
bool Save(xml::Doc doc, const std::string& path, const char* encoding)
{
    if (doc == nullptr)
        return false;
    const xml::DocumentText text = xml::DumpIndented(doc.get(), encoding);
    // The path is read as UTF-8 whatever encoding the document text uses.
    return xml::WriteDocumentText(text, platform::fs::ToSystemPath(Utf8ToWString(path)));
}
} // namespace

// On failure the result comes back partly filled: doc is null if the document could not be
// created, and document is not assigned if the root could not be. With prefix "kml:" the elements
// are "kml:kml" and "kml:Document".
SKmlNewDocument NewKmlDocument(const std::string& prefix)
{
    xmlCheckVersion(20708);
    SKmlNewDocument out;
    out.doc.reset(xmlNewDoc(xml::ToXml("1.0")));
    if (out.doc == nullptr)
        return out;
    xmlNodePtr root = xml::NewRoot(out.doc.get(), prefix + "kml");
    if (root == nullptr)
        return out;
    // Plain attributes, in this order: the gx, kml and atom prefixes are declared for readers, the
    // default namespace only where element names carry a prefix of their own.
    if (!prefix.empty())
        xml::SetAttribute(root, "xmlns", kKmlNamespace);
    // AddPointPlacemark writes "gx:drawOrder" with this prefix spelled out, so it depends on this
    // declaration.
    xml::SetAttribute(root, "xmlns:gx", kGxNamespace);
    xml::SetAttribute(root, "xmlns:kml", kKmlNamespace);
    xml::SetAttribute(root, "xmlns:atom", kAtomNamespace);
    out.document = Element(root, prefix + "Document");
    return out;
}

// Writes one map and its two styles under the bare colour word: code 1 gives "verde",
// "verde_normal" and "verde_highlight", the target of ColourStyleUrl(1). Both states get the same
// colour, and an unknown code adds nothing.
void AddColourStyleMap(xmlNodePtr parent, int32_t colour)
{
    const Colour* c = ColourOf(colour);
    if (c == nullptr)
        return;
    const std::string word = c->word;
    StyleMap(parent, word);
    for (const char* kind : {"_normal", "_highlight"})
    {
        xmlNodePtr style = WithId(parent, "Style", word + kind);
        LineStyle(style, c->value);
        ColourChild(style, "IconStyle", c->value);
        ColourChild(style, "LabelStyle", c->value);
    }
}

void AddAllColourStyleMaps(xmlNodePtr parent)
{
    for (int32_t code = 1; code <= 7; ++code)
        AddColourStyleMap(parent, code);
}

// Makes separate style sets for lines ("linea_") and points ("pto_"). The ids match
// ColourPointLineStyleUrls only when name is a word from the colour table, while colourValue can
// be chosen freely.
void AddNamedStyleMaps(xmlNodePtr parent, const std::string& name, const std::string& colourValue)
{
    for (const char* kind : {"_normal", "_highlight"})
        LineStyle(WithId(parent, "Style", "linea_" + name + kind), colourValue);
    StyleMap(parent, "linea_" + name);
    for (const char* kind : {"_normal", "_highlight"})
    {
        xmlNodePtr style = WithId(parent, "Style", "pto_" + name + kind);
        ColourChild(style, "IconStyle", colourValue);
        ColourChild(style, "LabelStyle", colourValue);
    }
    StyleMap(parent, "pto_" + name);
}

// Adds a single style under exactly the id given, with no suffix and no style map, so a URL refers
// to it as "#" plus that id.
void AddIconStyle(xmlNodePtr parent, const std::string& id, const std::string& colourValue, const std::string& scale,
                  const std::string& iconReference)
{
    xmlNodePtr icon = Element(WithId(parent, "Style", id), "IconStyle");
    Child(icon, "color", colourValue);
    Child(icon, "scale", scale);
    Child(Element(icon, "Icon"), "href", iconReference);
}

xmlNodePtr AddKmlFolder(xmlNodePtr parent, const std::string& name, const std::string& visibility,
                        const std::string& open, const std::string& prefix)
{
    xmlNodePtr folder = Element(parent, prefix + "Folder");
    if (folder == nullptr)
        return nullptr;
    // The name is written even when empty, unlike visibility and open.
    Child(folder, prefix + "name", name);
    ChildIfAny(folder, prefix + "visibility", visibility);
    ChildIfAny(folder, prefix + "open", open);
    return folder;
}

xmlNodePtr AddContinentFolder(xmlNodePtr parent, const std::string& name)
{
    return TypedFolder(parent, name, "Continent");
}
xmlNodePtr AddNationFolder(xmlNodePtr parent, const std::string& name) { return TypedFolder(parent, name, "Nation"); }
xmlNodePtr AddSubNationFolder(xmlNodePtr parent, const std::string& name)
{
    return TypedFolder(parent, name, "SubNation");
}
xmlNodePtr AddTrackTypeFolder(xmlNodePtr parent, const std::string& name)
{
    return TypedFolder(parent, name, "TrackType");
}

// Without coordinates it returns null and leaves the parent unchanged, because the test comes
// before the first element is created. Callers must allow for the null result.
xmlNodePtr AddLinePlacemark(xmlNodePtr parent, const std::string& coordinates, const std::string& styleUrl,
                            const std::string& name, const std::string& visibility, const std::string& open,
                            const std::string& prefix)
{
    if (coordinates.empty())
        return nullptr;
    xmlNodePtr placemark = Element(parent, prefix + "Placemark");
    ChildIfAny(placemark, prefix + "name", name);
    ChildIfAny(placemark, prefix + "styleUrl", styleUrl);
    ChildIfAny(placemark, prefix + "visibility", visibility);
    ChildIfAny(placemark, prefix + "open", open);
    xmlNodePtr line = Element(placemark, prefix + "LineString");
    Child(line, prefix + "extrude", "0");
    // Together with clampToGround this makes the line follow the terrain instead of cutting
    // straight through it between points.
    Child(line, prefix + "tessellate", "1");
    Child(line, prefix + "altitudeMode", "clampToGround");
    Child(line, prefix + "coordinates", coordinates);
    return placemark;
}

// Unlike AddLinePlacemark, empty coordinates still produce a placemark, just without a Point. The
// drawOrder value is then dropped too, since it is written inside the Point.
xmlNodePtr AddPointPlacemark(xmlNodePtr parent, const std::string& coordinates, const std::string& styleUrl,
                             const std::string& name, const std::string& drawOrder, const std::string& visibility,
                             const std::string& prefix)
{
    xmlNodePtr placemark = Element(parent, prefix + "Placemark");
    ChildIfAny(placemark, prefix + "name", name);
    ChildIfAny(placemark, prefix + "styleUrl", styleUrl);
    ChildIfAny(placemark, prefix + "visibility", visibility);
    if (!coordinates.empty())
    {
        xmlNodePtr point = Element(placemark, prefix + "Point");
        ChildIfAny(point, "gx:drawOrder", drawOrder);
        Child(point, prefix + "coordinates", coordinates);
    }
    return placemark;
}

// Latitude comes first in the arguments but longitude is written first. Heading and tilt of 0 look
// straight down with north up, from a range of 2000 metres, and the altitude element appears only
// when a prefix is given.
xmlNodePtr AddLookAt(xmlNodePtr parent, const std::string& latitude, const std::string& longitude,
                     const std::string& prefix)
{
    xmlNodePtr look = Element(parent, "LookAt");
    Child(look, prefix + "longitude", longitude);
    Child(look, prefix + "latitude", latitude);
    if (!prefix.empty())
        Child(look, prefix + "altitude", "0");
    Child(look, prefix + "heading", "0");
    Child(look, prefix + "tilt", "0");
    Child(look, prefix + "range", "2000.0");
    return look;
}

// An unknown code leaves value as it was, so a caller can set a default beforehand. The URL
// functions below treat their outputs the same way.
void ColourValueText(int32_t colour, std::string& value)
{
    if (const Colour* c = ColourOf(colour))
        value = c->value;
}

void ColourStyleUrl(int32_t colour, std::string& url)
{
    if (const Colour* c = ColourOf(colour))
        url = std::string("#") + c->word;
}

// Code 2 gives "#pto_rosso" and "#linea_rosso", the maps that AddNamedStyleMaps creates for the
// name "rosso".
void ColourPointLineStyleUrls(int32_t colour, std::string& pointUrl, std::string& lineUrl)
{
    if (const Colour* c = ColourOf(colour))
    {
        pointUrl = std::string("#pto_") + c->word;
        lineUrl = std::string("#linea_") + c->word;
    }
}

void ColourPointLineLabelStyleUrls(int32_t colour, std::string& pointUrl, std::string& lineUrl, std::string& labelUrl)
{
    // Checking the code here as well keeps the three outputs in step: either all are set or none
    // is.
    if (const Colour* c = ColourOf(colour))
    {
        ColourPointLineStyleUrls(colour, pointUrl, lineUrl);
        labelUrl = std::string("#etichetta_") + c->word;
    }
}

// Type 1 gives "Kel" and type 4 gives "Duplicate"; anything outside 1 to 4, such as 0 or 5, gives
// an empty string.
std::string ClusterTypeText(int32_t type)
{
    static constexpr const char* kTypes[] = {"Kel", "New", "Nearby", "Duplicate"};
    return type >= 1 && type <= 4 ? kTypes[type - 1] : "";
}

std::string ClusterRoleText(int32_t role) { return role == 1 ? "Master" : role == 2 ? "Member" : ""; }

bool SaveKmlDocumentUtf8(xml::Doc doc, const std::string& path) { return Save(std::move(doc), path, "UTF-8"); }
bool SaveKmlDocumentLatin1(xml::Doc doc, const std::string& path) { return Save(std::move(doc), path, "ISO-8859-1"); }
