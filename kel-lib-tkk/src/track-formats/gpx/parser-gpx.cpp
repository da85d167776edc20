/*
 * Walks the libxml2 tree of a GPX document from the root to trk and rte elements, and from there
 * to their points, directly in a route and through trkseg in a track. Points and name are gathered
 * in locals and handed over after the walk, so a document that fails to open leaves the
 * description as it was.
 */
#include "kel-lib-tkk/src/track-formats/gpx/parser-gpx.h"

#include "kel-lib-tkk/src/track-formats/coordinate-text.h"
#include "kel-lib-tkk/src/track-formats/xml-reading.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

namespace
{
constexpr const char* kFile = "parser-gpx.cpp";

// The attribute's text without a copy; null when the element has no such attribute.
const char* AttributeText(xmlNodePtr node, const char* name)
{
    for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next)
        if (std::strcmp(xml::FromXml(a->name), name) == 0)
        {
            // A value can be pointed to in place only when it is a single text node. Otherwise the
            // result is null although the attribute exists, and ReadPoint asks libxml2 for the
            // joined text.
            if (a->children != nullptr && a->children->next == nullptr && a->children->type == XML_TEXT_NODE)
                return xml::FromXml(a->children->content);
            return nullptr;
        }
    return nullptr;
}

void ReadPoint(xmlNodePtr node, std::vector<SKmlPoint>& points)
{
    const char* lat = AttributeText(node, "lat");
    const char* lon = AttributeText(node, "lon");
    // These must outlive the pointers, which may refer to their buffers until the values are
    // converted.
    std::string latText, lonText;
    // Values of several nodes (entity references in them) are joined by libxml2.
    if (lat == nullptr && xml::GetAttribute(node, "lat", latText))
        lat = latText.c_str();
    if (lon == nullptr && xml::GetAttribute(node, "lon", lonText))
        lon = lonText.c_str();
    if (lat == nullptr || lon == nullptr)
        return;
    // Text without a leading number still makes a point: "abc" with longitude "9.6" gives (0,
    // 9.6).
    points.push_back({CoordinateValue(lat), CoordinateValue(lon), 0});
}

void ReadName(xmlNodePtr node, std::wstring& name) { name = Utf8ToWString(NodeText(node)); }
} // namespace

bool IGPXFileParser::ReadGPXFile(const std::wstring& path, std::vector<SKmlPoint>& points,
                                 STrackDescription& description)
{
    // Cleared before the file is opened, so a failed read leaves an empty list.
    points.clear();
    xml::Doc doc;
    xmlNodePtr root = nullptr;
    if (!OpenXmlDocument(path, "gpx", {kFile, "IGPXFileParser::ReadGPXFile"}, doc, root))
        return false;
    std::vector<SKmlPoint> read;
    std::wstring name;
    bool named = false;
    for (xmlNodePtr child = root->children; child != nullptr; child = child->next)
    {
        const bool track = IsElement(child, "trk");
        if (!track && !IsElement(child, "rte"))
            continue;
        for (xmlNodePtr part = child->children; part != nullptr; part = part->next)
        {
            if (IsElement(part, "name"))
            {
                // Each name replaces the one before, which is how the last in document order wins.
                ReadName(part, name);
                named = true;
            }
            else if (!track && IsElement(part, "rtept"))
                ReadPoint(part, read);
            else if (track && IsElement(part, "trkseg"))
            {
                for (xmlNodePtr p = part->children; p != nullptr; p = p->next)
                    if (IsElement(p, "trkpt"))
                        ReadPoint(p, read);
            }
        }
    }
    points.swap(read);
    // The flag tells a file without a name, which keeps the caller's text, from one whose name is
    // empty.
    if (named)
        description.nome_lungo = name;
    return true;
}
