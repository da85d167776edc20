#pragma once
// The XML document wrapper over libxml2: one parsed (held) document beside one element tree.
//
// libxml2 may also be used by the host process that loads the library, so nothing here changes
// its process-wide settings: every parse passes its own options (network access off, entities
// not substituted, no DTD loaded, blank text nodes kept or dropped per wrapper) and libxml2's
// global clean-up is never called.
#include "kel-lib-xml-wrapper/src/XMLWrapper.h"
#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include <cstdint>
#include <string>
#include <vector>

class CXMLWrapper final : public IXMLWrapper
{
public:
    // From a file (blank text nodes kept, as libxml2's own default).
    CXMLWrapper(const std::wstring& path, const std::wstring& rootName);
    // A new root lending the element (or an empty tree without one).
    CXMLWrapper(IElem* element, const std::wstring& rootName);
    // From memory (blank text nodes dropped).
    CXMLWrapper(const char* buffer, int32_t length, const std::wstring& rootName);
    // An empty tree (blank text nodes dropped when a saved document is read back).
    explicit CXMLWrapper(const std::wstring& rootName);
    ~CXMLWrapper() override;
    CXMLWrapper(const CXMLWrapper&) = delete;
    CXMLWrapper& operator=(const CXMLWrapper&) = delete;

    void GetChildIds(IElem* element, std::vector<std::wstring>& ids) override;
    void UpdateDocProperty(IElem* element, const std::wstring& name, const std::wstring& text) override;
    void SyncDocElement(IElem* element, bool recursive, bool attributesOnly) override;
    bool SaveDoc() override;
    std::wstring GetDocUrl() const override;
    std::wstring GetDocFilePath() const override;
    bool SaveDocTo(const std::wstring& path, const std::wstring& sourcePath) override;
    bool SaveTreeToSource() override;
    bool SaveToFile(const std::wstring& path, bool reRead) override;
    bool SaveToMemory(uint8_t*& buffer, uint32_t& length, bool reRead) override;
    IElem* GetRoot() override { return root_; }
    int32_t ReplaceRootContent(const IElem* source) override;
    void SetRootMode(int32_t mode) override { rootMode_ = mode; }

    // ---- not on the interface ----
    void apriDoc(const std::wstring& path);
    void apriDoc(const char* buffer, int32_t length);
    // 0 on success, else the error code (1 no document, 2 no root element, 3 another root name).
    int32_t BuildTree();
    // Null when the tree has no children list or the root name is no XML name. Texts XML cannot
    // hold are written as xml::SafeText makes them.
    xml::Doc BuildDocument();
    // The key nodes of the "FILE_INI" section whose id is 16; the caller owns the result
    // (xml::XPathObject).
    xmlXPathObjectPtr QuerySection16Properties();

    int32_t AddComponents(xmlNodePtr node);
    void ReadNodes(xmlNodePtr first, IElem* element);
    xmlNodePtr WriteElementNode(const IElem* element, xmlNodePtr parent);
    xmlNodePtr WritePropertyNode(xmlNodePtr parent, const std::wstring& name, const std::wstring& value);
    void WritePropertyNode(xmlNodePtr parent, const IElem::PropertyMap& properties);
    void WriteChildNodes(const IElem* element, xmlNodePtr parent);
    bool CheckElementNodeAttributes(xmlAttrPtr first);
    bool CheckPropertyNodeAttributes(xmlAttrPtr first, xmlNodePtr firstChild);
    xmlNodePtr FindDocNodeForElem(IElem* element);
    xmlNodePtr FindElementNodeByPath(xmlNodePtr first, std::vector<IElem*>::const_iterator position,
                                     std::vector<IElem*>::const_iterator end);
    bool MatchElementNode(xmlNodePtr node, const IElem* element);
    // name and value may be null (they then match any).
    xmlNodePtr FindPropertyNode(xmlNodePtr first, const std::wstring* name, const std::wstring* value);
    void SetNodeText(xmlNodePtr textNode, const std::wstring& text);
    xmlNodePtr FindDocPropertyNode(IElem* element, const std::wstring& name, const std::wstring* value);

    // Drops a leading "file:///" and turns every "%20" into a blank.
    static std::wstring DocUrlToFilePath(std::wstring url);

    int32_t GetErrorCode() const { return errorCode_; }
    // Why the file of the last apriDoc could not be read (xml::ReadFile); None when it was read
    // whole, whether or not it parsed, and for a document from memory.
    platform::SysError GetReadError() const { return readError_; }
    xmlDocPtr GetHeldDocument() const { return doc_.get(); }

private:
    xml::Doc Parse(const std::wstring& path, platform::SysError* readError = nullptr) const;
    xml::Doc Parse(const char* buffer, int32_t length, const char* url) const;
    void ReplaceHeldDocument(xml::Doc document);
    // A "p" node the reader takes: a valid one, or one without text (an empty value).
    bool ReadPropertyNode(xmlNodePtr node, std::string* name, std::string* value);
    void SetPropertyNodeText(xmlNodePtr node, const std::wstring& text);
    void SetAttributeText(xmlNodePtr node, xmlAttrPtr attribute, const std::wstring& text);
    void SyncAttributes(xmlNodePtr node, const IElem* element);
    void SyncProperties(xmlNodePtr node, const IElem* element);
    void SyncFull(xmlNodePtr node, const IElem* element);
    void GiveBackLent();

    int32_t errorCode_ = 0;
    platform::SysError readError_ = platform::SysError::None;
    std::wstring rootName_;
    CElem* root_ = nullptr;
    IElem* current_ = nullptr;
    xml::Doc doc_;
    int32_t rootMode_ = 0;
    bool keepBlanks_ = false;
    // The element lent to createFromElem and the parent it had.
    IElem* lent_ = nullptr;
    IElem* lentParent_ = nullptr;
};
