#pragma once
// Element trees of written KML in a compact text, so that a test states a whole folder, element
// by element and in order: an element with only text is name=text, one with elements
// name{child child ...}, an empty one its bare name. Attributes are left out.
#include "kel-lib-tkk/src/track-formats/kml-document.h"
#include "kel-lib-tkk/src/track-formats/kml-track-data.h"

#include <libxml/tree.h>

#include <string>
#include <vector>

namespace kmltree
{
inline std::string Tree(xmlNodePtr node)
{
    std::string name = xml::FromXml(node->name);
    std::string text, children;
    bool hasElements = false;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
        {
            children += (hasElements ? " " : "") + Tree(child);
            hasElements = true;
        }
        else if (child->type == XML_TEXT_NODE && child->content != nullptr)
            text += xml::FromXml(child->content);
    if (hasElements)
        return name + "{" + children + "}";
    return text.empty() ? name : name + "=" + text;
}

// The trees of the parent's element children, in order.
inline std::vector<std::string> Children(xmlNodePtr parent)
{
    std::vector<std::string> out;
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            out.push_back(Tree(child));
    return out;
}

// A document to write into, with its "Document" element.
struct Scratch
{
    SKmlNewDocument d = NewKmlDocument("");
    xmlNodePtr parent() const { return d.document; }
};

inline SKmlPoint LatLon(double latitude, double longitude) { return {latitude, longitude, 0.0}; }

// A square of about 111 m a side at 45 degrees north, drawn from its south-west corner
// counter-clockwise (east, north, west, south) or clockwise, closed by repeating the first point.
inline std::vector<SKmlPoint> Square(bool counterClockwise)
{
    const double s = 45.0, n = 45.001, w = 9.0, e = 9.0014142;
    if (counterClockwise)
        return {LatLon(s, w), LatLon(s, e), LatLon(n, e), LatLon(n, w), LatLon(s, w)};
    return {LatLon(s, w), LatLon(n, w), LatLon(n, e), LatLon(s, e), LatLon(s, w)};
}
} // namespace kmltree
