#pragma once
// What the KML and GPX readers share: the document read through the platform and parsed from
// memory with the library's own options, and element tests by local name.
#include "kel-lib-xml-wrapper/src/xml-handles.h"
#include "logging/log.h"

#include <cstring>
#include <string>
#include <string_view>

inline bool IsElement(xmlNodePtr node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && std::strcmp(xml::FromXml(node->name), name) == 0;
}

inline xmlNodePtr FirstElementChild(xmlNodePtr node, const char* name)
{
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
        if (IsElement(child, name))
            return child;
    return nullptr;
}

// The node's text content; empty for none.
std::string NodeText(xmlNodePtr node);
// The same without a copy where the content is one text node (the usual case); otherwise the
// content is put in storage. Valid while the document and storage are.
std::string_view NodeTextView(xmlNodePtr node, std::string& storage);

// Parses the file and checks that its root element has the local name; false with the reason
// logged (module of the track library, level 3) otherwise.
bool OpenXmlDocument(const std::wstring& path, const char* rootName, const klog::Site& site, xml::Doc& doc,
                     xmlNodePtr& root);
