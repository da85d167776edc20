#include "kel-lib-tkk/src/track-formats/xml-reading.h"

#include <cstring>

std::string NodeText(xmlNodePtr node)
{
    const xml::String text(xmlNodeGetContent(node));
    return text != nullptr ? std::string(xml::FromXml(text.get())) : std::string();
}

std::string_view NodeTextView(xmlNodePtr node, std::string& storage)
{
    const xmlNodePtr text = node->type == XML_TEXT_NODE ? node : node->children;
    if (text != nullptr && text->type == XML_TEXT_NODE && (text == node || text->next == nullptr) &&
        text->content != nullptr)
        return xml::FromXml(text->content);
    storage = NodeText(node);
    return storage;
}

bool OpenXmlDocument(const std::wstring& path, const char* rootName, const klog::Site& site, xml::Doc& doc,
                     xmlNodePtr& root)
{
    xmlCheckVersion(20708);
    // Read through the platform: no network, no entities substituted, no DTD loaded, whatever a
    // host has set as libxml2's defaults; its size limits stay.
    const xml::ParserContext context(xmlNewParserCtxt());
    // The options keep the parser's errors off the host's output, but not those libxml2 raises
    // as out of memory (a text node past its limit among them).
    if (context != nullptr && context->sax != nullptr)
        context->sax->serror = [](void*, xmlErrorPtr) {};
    doc = context != nullptr ? xml::ReadFileInPieces(path, xml::ParseOptions(false), context.get()) : nullptr;
    // A text node beyond libxml2's limit stops the parse with the tree built so far, which would
    // pass for the whole file.
    if (doc != nullptr && context->errNo == XML_ERR_NO_MEMORY)
        doc.reset();
    if (doc == nullptr)
    {
        LogMessage(klog::kTkk, klog::kError, site, L"Null pointer for file %s", path.c_str());
        return false;
    }
    root = xmlDocGetRootElement(doc.get());
    if (root == nullptr)
    {
        LogMessage(klog::kTkk, klog::kError, site, L"root missing");
        return false;
    }
    if (!IsElement(root, rootName))
    {
        LogMessage(klog::kTkk, klog::kError, site, L"document of the wrong type, root node != ROOT_NODE");
        return false;
    }
    return true;
}
