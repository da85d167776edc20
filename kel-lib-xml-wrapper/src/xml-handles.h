#pragma once
// The one way into libxml2: the casts between its unsigned text and ours, owning handles for what
// it allocates, the one way text gets into a document, and XML files read through the platform
// layer and parsed from memory.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/system-error.h"

namespace xml
{
// libxml2's text is UTF-8 in unsigned bytes.
inline const xmlChar* ToXml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
inline const xmlChar* ToXml(const std::string& text) { return ToXml(text.c_str()); }
inline const char* FromXml(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

struct FreeDoc
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
// Unlinks first, so a node still in a tree is taken out of it rather than left dangling there.
struct FreeNode
{
    void operator()(xmlNode* node) const
    {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }
};
struct FreeBuffer
{
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};
struct FreeString
{
    void operator()(xmlChar* text) const { xmlFree(text); }
};
struct FreeXPathContext
{
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct FreeXPathObject
{
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct FreeParserContext
{
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

using Doc = std::unique_ptr<xmlDoc, FreeDoc>;
using Node = std::unique_ptr<xmlNode, FreeNode>;
using Buffer = std::unique_ptr<xmlBuffer, FreeBuffer>;
using String = std::unique_ptr<xmlChar, FreeString>;
using XPathContext = std::unique_ptr<xmlXPathContext, FreeXPathContext>;
using XPathObject = std::unique_ptr<xmlXPathObject, FreeXPathObject>;
using ParserContext = std::unique_ptr<xmlParserCtxt, FreeParserContext>;

// Takes the node out of its tree and frees it with everything below it.
inline void RemoveNode(xmlNodePtr node) { const Node owned(node); }

// The attribute's value as libxml2 allocates it; null when the attribute is missing.
inline String Attribute(xmlNodePtr node, const char* name) { return String(xmlGetProp(node, ToXml(name))); }

// The attribute's value; false (out untouched) when the attribute is missing.
inline bool GetAttribute(xmlNodePtr node, const char* name, std::string& out)
{
    const String value = Attribute(node, name);
    if (value == nullptr)
        return false;
    out = FromXml(value.get());
    return true;
}

// ---- Text a document can hold ----
// XML 1.0 holds tab, line feed, carriage return and every character from U+0020 on but the
// surrogates, U+FFFE and U+FFFF; libxml2 writes any other character as it is, and the document then
// no longer parses, so that one control character in a name would cost every text of the file.
// Every text that goes into a document passes through SafeText: each character XML cannot hold,
// and each maximal sequence that is no UTF-8 (a lone surrogate of wide text too), becomes U+FFFD;
// nothing else of the text changes.
bool IsSafeText(std::string_view utf8);
std::string SafeText(std::string_view utf8);
std::string SafeText(std::wstring_view text);
// The text an element holds once given this as XML content: the predefined entities and the
// character references of characters XML holds are resolved ("R&amp;D" holds "R&D"), every other
// '&' stands for itself; then SafeText.
std::string ContentText(std::string_view content);
// A name an element or attribute may have.
bool IsName(const std::string& name);

// ---- Putting text into a document ----
// Every text goes through SafeText. A name that is no XML name (one taken from a user's text)
// makes nothing: null or false, the document as it was.
// A new root element of the document (replacing any).
xmlNodePtr NewRoot(xmlDocPtr doc, const std::string& name);
// An element appended to the parent's children: empty, holding the text as it stands (escaped
// when saved; an empty text gives an empty text node), or holding the content as ContentText
// takes it (an empty one gives no text node).
xmlNodePtr AddElement(xmlNodePtr parent, const std::string& name);
xmlNodePtr AddTextElement(xmlNodePtr parent, const std::string& name, const std::string& text);
xmlNodePtr AddContentElement(xmlNodePtr parent, const std::string& name, const std::string& content);
// Sets or replaces the attribute.
bool SetAttribute(xmlNodePtr node, const std::string& name, const std::string& value);
// A text node's content, or an element's children, replaced by the text as it stands.
void SetText(xmlNodePtr node, const std::string& text);
// The text appended to the element's content as it stands; nothing for an empty text.
void AppendText(xmlNodePtr node, const std::string& text);

// A document's text as libxml2 writes it.
struct DocumentText
{
    String bytes;
    int size = 0;
    const char* data() const { return FromXml(bytes.get()); }
};

// The text in `encoding` (the document's own, else UTF-8, for null); indented or as it stands.
inline DocumentText DumpDocument(xmlDocPtr doc, const char* encoding, bool indented)
{
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &bytes, &size, encoding, indented ? 1 : 0);
    DocumentText text{String(bytes), size};
    if (text.bytes == nullptr || text.size < 0)
        text.size = 0;
    return text;
}

// The options every document is parsed with: no network, no entity substitution, no DTD loading
// or default attributes from one, errors kept off the host's output; blanks between elements are
// dropped unless they are kept, so that a saved document is indented anew.
inline int ParseOptions(bool keepBlanks)
{
    return XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | (keepBlanks ? 0 : XML_PARSE_NOBLANKS);
}

// The indented text of a document in the given encoding (null: its own, UTF-8 when it has none),
// with the standard indentation; libxml2's thread-wide indentation settings are put back afterwards.
DocumentText DumpIndented(xmlDocPtr doc, const char* encoding = nullptr);

// Replaces the file's contents by the text (path in the system encoding); false when there is
// nothing to write or it could not be written, `failure` (when given) then naming what failed.
bool WriteDocumentText(const DocumentText& text, const std::string& systemPath, std::wstring* failure = nullptr);

// The whole of a regular file. Anything else (a folder, a FIFO, a device) is refused rather than
// read, so that nothing waits for a peer; false when the file cannot be read, `cause` (when given)
// then saying why: NotFound for nothing there, NotRegular, FileTooLarge past what libxml2 takes,
// or what kept it from being read now (too many open files, a lock, no permission). None when
// it was read.
bool ReadRegularFile(std::wstring_view path, std::string& bytes, platform::SysError* cause = nullptr);

// A document parsed from memory under the given URL (may be null) with the given options, through
// the context when one is given (its settings then apply); null when there is nothing to parse or
// it does not parse.
Doc ParseMemory(std::string_view bytes, const char* url, int options, xmlParserCtxtPtr context = nullptr);

// A document read from a regular file (see ReadRegularFile) and parsed from memory; its URL is
// the path as libxml2 itself would name the file it read. Null when the file could not be read or
// does not parse; `readError` (when given) tells the two apart: why the read failed, or None for a
// file read whole, whatever the parse made of it. A settings file that could not be read now is
// no bad file: only one read whole may be taken for one.
Doc ReadFile(std::wstring_view path, int options, xmlParserCtxtPtr context = nullptr,
             platform::SysError* readError = nullptr);
// The same handed to libxml2 piece by piece through one buffer, so that a file of many megabytes is
// held neither whole nor as libxml2's copy of it; parsed through the context (required). Null when
// the file cannot be read whole or does not parse.
Doc ReadFileInPieces(std::wstring_view path, int options, xmlParserCtxtPtr context);
} // namespace xml
