#pragma once
// Tracks and saved KML files for the tests of the track database and its exports: a track of a
// region with a square outline, guids of a given date, and the folder tree of a file in a compact
// text that states where every folder lies.
#include "kel-lib-tkk/src/track-formats/kml-track-data.h"
#include "kel-lib-tkk/src/track-formats/tests/kml-tree.h"
#include "kel-lib-tkk/src/track-formats/track-keys.h"
#include "kel-lib-tkk/src/track-formats/xml-reading.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

#include <map>
#include <string>
#include <vector>

namespace kmldb
{
// A key text whose date is the given day, as the generators make them.
inline std::string GuidOf(int year, int month, int day, uint8_t value = 7)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 10;
    char text[9];
    EncodeBase36Key(PackTrackKeyText(1, 0, t, value), text);
    return text;
}

inline SKmlTrackData Track(const std::string& guid, const std::string& shortName, const std::string& continent,
                           const std::string& nation, const std::string& subNation = "", const std::string& type = "")
{
    SKmlTrackData t;
    t.description.guid = Utf8ToWString(guid);
    t.description.nome_corto = Utf8ToWString(shortName);
    t.description.nome_lungo = Utf8ToWString("Circuito " + shortName);
    t.description.continente = Utf8ToWString(continent);
    t.description.nazione = Utf8ToWString(nation);
    t.description.sottonazione = Utf8ToWString(subNation);
    t.description.applicazione = Utf8ToWString(type);
    t.route = kmltree::Square(true);
    return t;
}

// Folders only, as "FolderType:name", a cluster type in brackets, nested folders in braces.
inline std::string Folders(xmlNodePtr parent)
{
    std::string out;
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
    {
        if (child->type != XML_ELEMENT_NODE || std::string(xml::FromXml(child->name)) != "Folder")
            continue;
        std::map<std::string, std::string> texts;
        for (xmlNodePtr c = child->children; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                texts.try_emplace(xml::FromXml(c->name), NodeText(c));
        const std::string type = texts["FolderType"], name = texts["name"], cluster = texts["ClusterType"];
        out += (out.empty() ? "" : " ") + type + ":" + name + (cluster.empty() ? "" : "[" + cluster + "]");
        const std::string inner = Folders(child);
        if (!inner.empty())
            out += "{" + inner + "}";
    }
    return out;
}

struct SavedFile
{
    xml::Doc doc;
    xmlNodePtr document = nullptr;
};

inline SavedFile Read(const std::wstring& path)
{
    SavedFile f;
    f.doc = xml::ReadFile(path, xml::ParseOptions(false));
    if (f.doc != nullptr)
        f.document = xmlFirstElementChild(xmlDocGetRootElement(f.doc.get()));
    return f;
}

inline std::string FoldersOfFile(const std::wstring& path)
{
    const SavedFile f = Read(path);
    return f.document != nullptr ? Folders(f.document) : "(unreadable)";
}

// The ids of the style maps under the Document element.
inline std::string StyleMapIds(const std::wstring& path)
{
    const SavedFile f = Read(path);
    std::string out;
    for (xmlNodePtr c = f.document != nullptr ? f.document->children : nullptr; c != nullptr; c = c->next)
        if (std::string(xml::FromXml(c->name)) == "StyleMap")
            out += (out.empty() ? "" : " ") + std::string(xml::FromXml(xml::Attribute(c, "id").get()));
    return out;
}

// The texts of the nodes a query selects in the file.
inline std::vector<std::string> Texts(const std::wstring& path, const char* query)
{
    const SavedFile f = Read(path);
    std::vector<std::string> out;
    if (f.doc == nullptr)
        return out;
    const xml::XPathContext context(xmlXPathNewContext(f.doc.get()));
    const xml::XPathObject result(xmlXPathEvalExpression(xml::ToXml(query), context.get()));
    if (result != nullptr && result->nodesetval != nullptr)
        for (int i = 0; i < result->nodesetval->nodeNr; ++i)
            out.push_back(NodeText(result->nodesetval->nodeTab[i]));
    return out;
}
} // namespace kmldb
