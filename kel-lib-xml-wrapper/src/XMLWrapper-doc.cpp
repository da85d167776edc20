// The XML document wrapper and the compact element form: "e" elements (attributes "c" name and
// "i" id) for elements, "p" elements (attribute "n", text value) for properties.
#include "kel-lib-xml-wrapper/src/XMLWrapper-doc.h"

#include "kel-lib-xml-wrapper/src/XMLWrapper-text.h"
#include "logging/log.h"
#include "platform/fs.h"

#include <libxml/xmlsave.h>
#include <libxml/xpathInternals.h>

#include <cstring>
#include <iterator>
#include <map>
#include <set>

using xml::FromXml;
using xml::GetAttribute;
using xml::ToXml;
using xmltext::FromUtf8;
using xmltext::ToUtf8;

namespace
{

// The node type is tested first, so a text or comment node can't pass for an element.
bool Named(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, ToXml(name));
}

// Returns null when libxml2 can't allocate a context; both Parse overloads check for that before
// they use it.
xml::ParserContext NewParserContext(bool keepBlanks)
{
    xml::ParserContext context(xmlNewParserCtxt());
    if (context != nullptr && keepBlanks && context->sax != nullptr)
    {
        // The context starts from the calling thread's default, which a host may have switched
        // off; keeping blanks must not depend on that.
        context->keepBlanks = 1;
        // Blank runs that the parser judges ignorable go to this handler. Pointing it at the
        // characters handler turns them into ordinary text nodes.
        context->sax->ignorableWhitespace = context->sax->characters;
    }
    return context;
}

// Looks at direct children only. CheckPropertyNodeAttributes uses it to tell layout whitespace
// from a real value.
bool HasElementChild(const xmlNode* node)
{
    for (const xmlNode* child = node->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            return true;
    return false;
}
} // namespace

// ---- factories and lifecycle -----------------------------------------------------------------

IXMLWrapper* IXMLWrapper::createFromFile(const std::wstring& path, const std::wstring& rootName)
{
    // A failed load still returns a wrapper: the constructor only logs the error, and GetRoot() is
    // then null.
    return new CXMLWrapper(path, rootName);
}

IXMLWrapper* IXMLWrapper::createFromElem(IElem* element, const std::wstring& rootName)
{
    return new CXMLWrapper(element, rootName);
}

IXMLWrapper* IXMLWrapper::createFromMemory(const char* buffer, int32_t length, const std::wstring& rootName)
{
    return new CXMLWrapper(buffer, length, rootName);
}

IXMLWrapper* IXMLWrapper::createNew(const std::wstring& rootName) { return new CXMLWrapper(rootName); }

CXMLWrapper::CXMLWrapper(const std::wstring& path, const std::wstring& rootName)
    : rootName_(rootName), keepBlanks_(true)
{
    apriDoc(path);
}

// rootMode_ says who owns what: in mode 0 the wrapper owns the whole tree, in mode 1 it owns the
// root but the children are borrowed, and in mode 2 it deletes nothing. This constructor starts in
// mode 1.
CXMLWrapper::CXMLWrapper(IElem* element, const std::wstring& rootName)
    : rootName_(rootName), root_(new CElem(L"", L"")), rootMode_(1)
{
    if (element == nullptr)
    {
        // Nothing was borrowed, so the empty tree is the wrapper's own. The child list is created
        // because BuildDocument returns null for a root without one.
        rootMode_ = 0;
        root_->EnsureChildList();
        return;
    }
    if (dynamic_cast<CElem*>(element) == nullptr)
        return;
    lent_ = element;
    // The former parent is recorded before the loan, because GiveBackLent has to hand it to
    // ReturnLent later.
    lentParent_ = element->GetParent();
    root_->Lend(element);
    CElem::MakeIdUnique(element, false);
}

CXMLWrapper::CXMLWrapper(const char* buffer, int32_t length, const std::wstring& rootName) : rootName_(rootName)
{
    apriDoc(buffer, length);
}

CXMLWrapper::CXMLWrapper(const std::wstring& rootName) : rootName_(rootName), root_(new CElem(L"", L""))
{
    root_->EnsureChildList();
}

// Ends the loan made by the constructor. Clearing both pointers makes a further call do nothing,
// so the destructor, BuildTree and ReplaceRootContent can each call it without knowing whether
// another already did.
void CXMLWrapper::GiveBackLent()
{
    if (lent_ != nullptr && root_ != nullptr)
        root_->ReturnLent(lent_, lentParent_);
    lent_ = nullptr;
    lentParent_ = nullptr;
}

CXMLWrapper::~CXMLWrapper()
{
    if (root_ != nullptr && rootMode_ != 2)
    {
        // The loan must end before the root is deleted: the element returns to its former parent
        // and the root forgets its children, so that deleting the root leaves the borrowed element
        // alone.
        if (rootMode_ == 1)
        {
            GiveBackLent();
            root_->ForgetChildren();
        }
        delete root_;
    }
}

// ---- parsing ---------------------------------------------------------------------------------

xml::Doc CXMLWrapper::Parse(const std::wstring& path, platform::SysError* readError) const
{
    const xml::ParserContext context = NewParserContext(keepBlanks_);
    if (context == nullptr)
    {
        // Reported as a read error so that apriDoc logs this reason; a null document alone would
        // be logged as a parse failure.
        if (readError != nullptr)
            *readError = platform::SysError::OutOfMemory;
        return nullptr;
    }
    return xml::ReadFile(path, xml::ParseOptions(keepBlanks_), context.get(), readError);
}

xml::Doc CXMLWrapper::Parse(const char* buffer, int32_t length, const char* url) const
{
    // A length of zero or less is refused before the cast to size_t, where -1 would become an
    // enormous size.
    if (buffer == nullptr || length <= 0)
        return nullptr;
    const xml::ParserContext context = NewParserContext(keepBlanks_);
    if (context == nullptr)
        return nullptr;
    return xml::ParseMemory(std::string_view(buffer, static_cast<size_t>(length)), url, xml::ParseOptions(keepBlanks_),
                            context.get());
}

// The previous document is released here, so node pointers found in it must not be used
// afterwards. A null argument is accepted and leaves the wrapper without a held document, as after
// a failed parse.
void CXMLWrapper::ReplaceHeldDocument(xml::Doc document) { doc_ = std::move(document); }

void CXMLWrapper::apriDoc(const std::wstring& path)
{
    ReplaceHeldDocument(Parse(path, &readError_));
    const int32_t result = BuildTree();
    // An unreadable file also makes BuildTree return 1, because there is no document. The read
    // error is therefore tested first, and the parse message is left for files that were read but
    // not accepted.
    if (result != 0 && readError_ != platform::SysError::None)
        LogMessage(klog::kXmlWrapper, klog::kError, "CXMLWrapper::apriDoc", L" Can't read '%s': %hs", path.c_str(),
                   platform::SysErrorText(readError_));
    else if (result != 0)
        LogMessage(klog::kXmlWrapper, klog::kError, "CXMLWrapper::apriDoc", L" Can't parse '%s'. ERROR=%d",
                   path.c_str(), result);
}

void CXMLWrapper::apriDoc(const char* buffer, int32_t length)
{
    ReplaceHeldDocument(Parse(buffer, length, nullptr));
    const int32_t result = BuildTree();
    if (result != 0)
        LogMessage(klog::kXmlWrapper, klog::kError, "CXMLWrapper::apriDoc", L"Can't parse mem. ERROR=%d", result);
}

// Success is told by the return value, not by errorCode_: a good load doesn't reset that field,
// and it may hold a code from a single node, such as 13 after an accepted empty property.
int32_t CXMLWrapper::BuildTree()
{
    if (doc_ == nullptr)
        return errorCode_ = 1;
    xmlNodePtr docRoot = xmlDocGetRootElement(doc_.get());
    if (docRoot == nullptr)
        return errorCode_ = 2;
    if (!xmlStrEqual(docRoot->name, ToXml(ToUtf8(rootName_).c_str())))
        return errorCode_ = 3;
    // The old tree goes only after all three checks have passed, so a failed load leaves the
    // previous tree in place. After a successful one, element pointers into the old tree are
    // invalid, apart from a lent element that was given back.
    if (root_ != nullptr && rootMode_ != 2)
    {
        if (rootMode_ == 1)
        {
            GiveBackLent();
            root_->ForgetChildren();
        }
        delete root_;
    }
    rootMode_ = 0;
    root_ = new CElem(L"", L"");
    // For a root holding <e c="A" i="1"><p n="x">5</p></e>, the document root leaves current_ at
    // root_, the "e" node adds child A and moves current_ to it, and the "p" node sets x to 5 on
    // A. Siblings of the document root, such as trailing comments, pass through without effect.
    for (xmlNodePtr node = docRoot; node != nullptr; node = node->next)
    {
        current_ = root_;
        AddComponents(node);
        if (node->type == XML_ELEMENT_NODE)
            ReadNodes(node->children, current_);
    }
    current_ = nullptr;
    // Filling the tree from a document doesn't count as an edit.
    root_->ClearModified();
    return 0;
}

void CXMLWrapper::ReadNodes(xmlNodePtr first, IElem* element)
{
    for (xmlNodePtr node = first; node != nullptr; node = node->next)
    {
        // AddComponents moves current_ to each child it creates. Without this reset, the second of
        // two sibling "e" nodes would end up inside the first.
        current_ = element;
        AddComponents(node);
        // Only element nodes are walked into: an entity reference's children are the entity's
        // shared content and would be read once per reference.
        if (node->type == XML_ELEMENT_NODE)
            ReadNodes(node->children, current_);
    }
}

// Works on current_ as both input and output: properties go to it, and a new child element
// replaces it. The result is 0 for a rejected node and 1 otherwise, also for text and comments,
// which are passed over. The children of a rejected element are still walked by ReadNodes and land
// on the enclosing element.
int32_t CXMLWrapper::AddComponents(xmlNodePtr node)
{
    if (node->type != XML_ELEMENT_NODE)
        return 1;
    if (Named(node, "e"))
    {
        if (!CheckElementNodeAttributes(node->properties))
        {
            LogMessage(klog::kXmlWrapper, klog::kDebug, "CXMLWrapper::AddComponents",
                       L"Invalid KEL NODE in <%s> - invalid 'e' format node: <%s> - line: %ld",
                       GetDocFilePath().c_str(), FromUtf8(FromXml(node->name)).c_str(),
                       static_cast<int32_t>(xmlGetLineNo(node)));
            return 0;
        }
        std::string name, id;
        if (!GetAttribute(node, "c", name) || !GetAttribute(node, "i", id))
            return 1;
        IElem* child = current_->AddChild(FromUtf8(name).c_str(), FromUtf8(id), false);
        // An element written with an empty id reads back with an empty id.
        if (id.empty())
            child->ClearId();
        current_ = child;
        return 1;
    }
    if (Named(node, "p"))
    {
        std::string name, value;
        // Code 13 means the node has no content at all, which is accepted as an empty value: <p
        // n="x"/> sets x to "". The code is current here because it is read only after the check
        // has just failed and stored it.
        if (CheckPropertyNodeAttributes(node->properties, node->children) || errorCode_ == 13)
        {
            if (!GetAttribute(node, "n", name))
                return 1;
            // Only the first child node supplies the value; text after a comment inside the "p"
            // node is not read.
            if (node->children != nullptr)
                value = FromXml(node->children->content);
            current_->SetProperty(FromUtf8(name).c_str(), FromUtf8(value).c_str(), false);
            return 1;
        }
        LogMessage(klog::kXmlWrapper, klog::kDebug, "CXMLWrapper::AddComponents",
                   L"Invalid KEL PROP in <%s> - invalid 'p' format or value is empty: <%s> - line: %ld - error=%d",
                   GetDocFilePath().c_str(), FromUtf8(FromXml(node->name)).c_str(),
                   static_cast<int32_t>(xmlGetLineNo(node)), errorCode_);
        return 0;
    }
    // The document root is normally neither "e" nor "p" and gets here with current_ still at
    // root_, so it isn't logged. Unknown nodes directly below it are silent for the same reason.
    if (current_ == root_)
        return 0;
    LogMessage(klog::kXmlWrapper, klog::kDebug, "CXMLWrapper::AddComponents",
               L"Invalid KEL NODE in <%s> - prop node: <%s> - line: %ld", GetDocFilePath().c_str(),
               FromUtf8(FromXml(node->name)).c_str(), static_cast<int32_t>(xmlGetLineNo(node)));
    return 0;
}

// Attribute order is part of the format: "c" must come first and "i" second, so <e i="1" c="A"/>
// fails with code 6. Further attributes are tolerated. errorCode_ changes only on failure, so it
// must be read right after a false result.
bool CXMLWrapper::CheckElementNodeAttributes(xmlAttrPtr first)
{
    int32_t code = 0;
    if (first == nullptr)
        code = 4;
    else if (first->type != XML_ATTRIBUTE_NODE)
        code = 5;
    else if (!xmlStrEqual(first->name, ToXml("c")))
        code = 6;
    else if (first->next == nullptr)
        code = 7;
    else if (first->next->type != XML_ATTRIBUTE_NODE)
        code = 8;
    else if (!xmlStrEqual(first->next->name, ToXml("i")))
        code = 9;
    if (code != 0)
        errorCode_ = code;
    return code == 0;
}

bool CXMLWrapper::CheckPropertyNodeAttributes(xmlAttrPtr first, xmlNodePtr firstChild)
{
    // Examples: <p n="x"/> gives 13, <p n="x"><q/></p> gives 14 because an element node has no
    // content of its own, and a line feed with indentation before <q/> gives 15. The same
    // whitespace without any element child is a valid value.
    int32_t code = 0;
    if (first == nullptr)
        code = 10;
    else if (first->type != XML_ATTRIBUTE_NODE)
        code = 11;
    else if (!xmlStrEqual(first->name, ToXml("n")))
        code = 12;
    else if (firstChild == nullptr)
        code = 13;
    else if (firstChild->content == nullptr)
        code = 14;
    else if (firstChild->content[0] == 0)
        code = 15;
    // A line feed that only lays out element children is not a value; a value may begin with one.
    else if (firstChild->content[0] == '\n' && xmltext::IsBlank(firstChild->content) && firstChild->parent != nullptr &&
             HasElementChild(firstChild->parent))
        code = 15;
    if (code != 0)
        errorCode_ = code;
    return code == 0;
}

// Accepts the same nodes as the "p" branch of AddComponents, so lookups and synchronisation see
// the properties that loading would have taken. Either output may be null, and neither is written
// when the result is false.
bool CXMLWrapper::ReadPropertyNode(xmlNodePtr node, std::string* name, std::string* value)
{
    if (!Named(node, "p"))
        return false;
    if (!CheckPropertyNodeAttributes(node->properties, node->children) && errorCode_ != 13)
        return false;
    std::string n;
    if (!GetAttribute(node, "n", n))
        return false;
    if (name != nullptr)
        *name = n;
    if (value != nullptr)
        *value = node->children != nullptr ? FromXml(node->children->content) : "";
    return true;
}

// ---- building a document from the tree -------------------------------------------------------

xml::Doc CXMLWrapper::BuildDocument()
{
    if (root_ == nullptr || root_->GetChildList() == nullptr)
        return nullptr;
    xmlCheckVersion(20708);
    xml::Doc doc(xmlNewDoc(ToXml("1.0")));
    xmlNodePtr node = xml::NewRoot(doc.get(), ToUtf8(rootName_));
    if (node == nullptr)
        return nullptr;
    // Properties are written ahead of the child elements, both here and in WriteElementNode.
    // SyncProperties relies on that order, as it stops scanning at the first "e" node.
    if (const IElem::PropertyMap* properties = root_->GetProperties())
        WritePropertyNode(node, *properties);
    for (const IElem* child : *root_->GetChildList())
        WriteChildNodes(child, WriteElementNode(child, node));
    return doc;
}

xmlNodePtr CXMLWrapper::WriteElementNode(const IElem* element, xmlNodePtr parent)
{
    xmlNodePtr node = xml::AddElement(parent, "e");
    // "c" has to be set before "i": CheckElementNodeAttributes goes by position, and elements
    // written the other way round would be rejected on the next load.
    xml::SetAttribute(node, "c", ToUtf8(element->GetName()));
    xml::SetAttribute(node, "i", ToUtf8(element->GetId()));
    if (const IElem::PropertyMap* properties = element->GetProperties())
        WritePropertyNode(node, *properties);
    return node;
}

xmlNodePtr CXMLWrapper::WritePropertyNode(xmlNodePtr parent, const std::wstring& name, const std::wstring& value)
{
    xmlNodePtr node = xml::AddTextElement(parent, "p", ToUtf8(value));
    xml::SetAttribute(node, "n", ToUtf8(name));
    return node;
}

void CXMLWrapper::WritePropertyNode(xmlNodePtr parent, const IElem::PropertyMap& properties)
{
    for (const auto& [name, value] : properties)
        WritePropertyNode(parent, name, value);
}

// The second argument is the node already written for the element itself, not for its parent. Each
// child is first written below it by WriteElementNode, then the recursion fills that new node; an
// element without children ends it.
void CXMLWrapper::WriteChildNodes(const IElem* element, xmlNodePtr parent)
{
    std::vector<IElem*> children;
    element->GetChildren(children);
    for (const IElem* child : children)
        WriteChildNodes(child, WriteElementNode(child, parent));
}

// ---- saving ----------------------------------------------------------------------------------

bool CXMLWrapper::SaveDoc()
{
    // Writes the held document, not the element tree. Edits made through UpdateDocProperty or
    // SyncDocElement are therefore saved, while tree edits that were never synchronised are not;
    // SaveTreeToSource covers those.
    if (doc_ == nullptr)
        return false;
    return xml::WriteDocumentText(xml::DumpIndented(doc_.get()), platform::fs::ToSystemPath(GetDocUrl()));
}

std::wstring CXMLWrapper::GetDocUrl() const
{
    if (doc_ == nullptr || doc_->URL == nullptr)
        return std::wstring();
    return FromUtf8(FromXml(doc_->URL));
}

std::wstring CXMLWrapper::GetDocFilePath() const { return DocUrlToFilePath(GetDocUrl()); }

std::wstring CXMLWrapper::DocUrlToFilePath(std::wstring path)
{
    // The prefix is eight characters long, so index 8 holds the first character after it and a
    // drive colon can only be at index 9.
    if (path.size() > 7 && path.compare(0, 8, L"file:///") == 0)
    {
        // "file:///C:/x" names C:/x; "file:///home/x" names /home/x, whose root '/' stays.
        const bool drive = path.size() > 9 && path[9] == L':';
        path.erase(0, drive ? 8 : 7);
    }
    // Each round replaces one occurrence and shortens the text by two characters, so the loop
    // ends. "a%20b%20c" takes two rounds to become "a b c"; other percent escapes stay as they
    // are.
    while (path.size() >= 3)
    {
        const size_t at = path.find(L"%20");
        if (at == std::wstring::npos)
            break;
        path.replace(at, 3, L" ");
    }
    return path;
}

bool CXMLWrapper::SaveDocTo(const std::wstring& path, const std::wstring& sourcePath)
{
    // A source file is parsed into a local document, so the held one is not disturbed. That local
    // must live until the dump is done, because source is only a raw pointer into it.
    const xml::Doc read = sourcePath.empty() ? nullptr : Parse(sourcePath);
    xmlDocPtr source = sourcePath.empty() ? doc_.get() : read.get();
    if (source == nullptr)
        return false;
    return xml::WriteDocumentText(xml::DumpIndented(source), platform::fs::ToSystemPath(path));
}

bool CXMLWrapper::SaveTreeToSource()
{
    if (doc_ == nullptr)
        return false;
    // Rebuilds the file from the tree and then holds what was written, so document and tree agree
    // again. The URL is passed as a copy, which matters because the document it came from is
    // replaced during the call. An empty URL makes SaveToFile return false.
    return SaveToFile(GetDocUrl(), true);
}

bool CXMLWrapper::SaveToFile(const std::wstring& path, bool reRead)
{
    if (path.empty())
        return false;
    xml::Doc document = BuildDocument();
    if (document == nullptr)
        return false;
    const std::string path8 = platform::fs::ToSystemPath(path);
    bool written = false;
    {
        const xml::DocumentText dump = xml::DumpIndented(document.get());
        // The dump is a separate text, so the node tree can be freed before the file is written
        // and perhaps parsed again.
        document.reset();
        written = xml::WriteDocumentText(dump, path8);
        // What was just written is what the file holds: read it back from memory, under the
        // file's name.
        if (written && reRead)
            ReplaceHeldDocument(Parse(dump.data(), dump.size, path8.c_str()));
    }
    // After a failed write the tree stays marked as modified. The result speaks of the write
    // alone: if reading back fails, it is still true, but no document is held.
    if (written)
        root_->ClearModified();
    return written;
}

// The buffer is an in-out argument: it must come in as null or as an array from new[], because the
// old one is deleted here, and the caller frees the new one with delete[]. When no document can be
// built, buffer and length are left untouched.
bool CXMLWrapper::SaveToMemory(uint8_t*& buffer, uint32_t& length, bool reRead)
{
    xml::Doc document = BuildDocument();
    if (document == nullptr)
        return false;
    {
        const xml::DocumentText dump = xml::DumpIndented(document.get());
        document.reset();
        length = static_cast<uint32_t>(dump.size);
        delete[] buffer;
        // Set to null so that an empty dump doesn't leave the caller with a pointer to the deleted
        // array.
        buffer = nullptr;
        if (dump.size > 0)
        {
            buffer = new uint8_t[static_cast<size_t>(dump.size)];
            std::memcpy(buffer, dump.data(), static_cast<size_t>(dump.size));
        }
        // The bytes just handed out, read back.
        if (reRead)
            ReplaceHeldDocument(Parse(dump.data(), dump.size, nullptr));
    }
    root_->ClearModified();
    return true;
}

xmlXPathObjectPtr CXMLWrapper::QuerySection16Properties()
{
    if (doc_ == nullptr)
        return nullptr;
    const xml::XPathContext context(xmlXPathNewContext(doc_.get()));
    if (context == nullptr)
        return nullptr;
    // The result outlives the context, but its nodes belong to the held document, so it must be
    // used before that document is replaced. With a root other than FILE_INI the node set is
    // simply empty.
    return xmlXPathEvalExpression(ToXml("/FILE_INI/e[@i='16']/p"), context.get());
}

// ---- the tree ----------------------------------------------------------------------------------

void CXMLWrapper::GetChildIds(IElem* element, std::vector<std::wstring>& ids)
{
    // Cleared before the null test, so a null element gives an empty list and not the caller's old
    // content. Only direct children are listed, and repeated ids are kept.
    ids.clear();
    if (element == nullptr)
        return;
    std::vector<IElem*> children;
    element->GetChildren(children);
    for (const IElem* child : children)
        ids.push_back(child->GetId());
}

int32_t CXMLWrapper::ReplaceRootContent(const IElem* source)
{
    if (root_ == nullptr || source == nullptr)
        return 0;
    // The source may lie inside this very tree, which Clear deletes: work from a copy then.
    IElem* copy = nullptr;
    // The walk starts at the source itself, so passing root_ counts as lying inside the tree too.
    // Without the copy, Clear would destroy the content before it is read below.
    for (const IElem* e = source; e != nullptr; e = e->GetParent())
        if (e == root_)
        {
            copy = source->Clone(false);
            source = copy;
            break;
        }
    if (rootMode_ == 1)
    {
        // Borrowed children go back untouched; the copies that replace them are the wrapper's own.
        GiveBackLent();
        // The loan has to end before Clear runs, since Clear would otherwise delete elements that
        // belong to someone else.
        root_->ForgetChildren();
        rootMode_ = 0;
    }
    root_->Clear();
    source->CopyPropertiesTo(root_, false);
    std::vector<IElem*> children;
    source->GetChildren(children);
    for (const IElem* child : children)
        root_->AddCopyOfChild(child, false);
    delete copy;
    return 0;
}

// ---- in-place updates of the held document ---------------------------------------------------

xmlNodePtr CXMLWrapper::FindDocNodeForElem(IElem* element)
{
    if (doc_ == nullptr || element == nullptr)
        return nullptr;
    xmlNodePtr docRoot = xmlDocGetRootElement(doc_.get());
    // An element without a parent is taken for the tree's root and mapped to the document root,
    // whatever its name. Others are matched step by step, starting at the root's children.
    if (element->GetParent() == nullptr || docRoot == nullptr)
        return docRoot;
    std::vector<IElem*> path;
    CElem::GetPathFromRoot(element, path);
    return FindElementNodeByPath(docRoot->children, path.cbegin(), path.cend());
}

// Searches with backtracking, because siblings may share name and id. For a path A, B with two
// matching A nodes of which only the second contains B, the recursion into the first returns null
// and the loop goes on to the second. An empty path finds nothing.
xmlNodePtr CXMLWrapper::FindElementNodeByPath(xmlNodePtr first, std::vector<IElem*>::const_iterator position,
                                              std::vector<IElem*>::const_iterator end)
{
    if (position == end)
        return nullptr;
    for (xmlNodePtr node = first; node != nullptr; node = node->next)
    {
        if (!MatchElementNode(node, *position))
            continue;
        if (std::next(position) == end)
            return node;
        if (xmlNodePtr found = FindElementNodeByPath(node->children, std::next(position), end))
            return found;
    }
    return nullptr;
}

bool CXMLWrapper::MatchElementNode(xmlNodePtr node, const IElem* element)
{
    if (!Named(node, "e") || !CheckElementNodeAttributes(node->properties))
        return false;
    // A null element asks only whether the node is a well-formed "e"; SyncFull uses this when it
    // looks for nodes to remove.
    if (element == nullptr)
        return true;
    // The element's texts as a document holds them.
    std::string name, id;
    return GetAttribute(node, "c", name) && GetAttribute(node, "i", id) && name == xml::SafeText(element->GetName()) &&
           id == xml::SafeText(element->GetId());
}

// Scans one sibling list without descending, and returns the first match when several properties
// share a name.
xmlNodePtr CXMLWrapper::FindPropertyNode(xmlNodePtr first, const std::wstring* name, const std::wstring* value)
{
    // The texts as a document holds them.
    const std::string name8 = name != nullptr ? xml::SafeText(*name) : std::string();
    const std::string value8 = value != nullptr ? xml::SafeText(*value) : std::string();
    for (xmlNodePtr node = first; node != nullptr; node = node->next)
    {
        std::string n, v;
        if (!ReadPropertyNode(node, &n, &v))
            continue;
        if ((name == nullptr || n == name8) && (value == nullptr || v == value8))
            return node;
    }
    return nullptr;
}

void CXMLWrapper::SetNodeText(xmlNodePtr textNode, const std::wstring& text)
{
    if (textNode == nullptr)
        return;
    const std::string text8 = xml::SafeText(text);
    // Text that is already equal is left alone, so the node is touched only for a real change.
    if (textNode->content == nullptr || text8 != FromXml(textNode->content))
        xml::SetText(textNode, text8);
}

void CXMLWrapper::SetPropertyNodeText(xmlNodePtr node, const std::wstring& text)
{
    // An empty property such as <p n="x"/> has no text node to change, so one has to be appended.
    if (node->children != nullptr)
        SetNodeText(node->children, text);
    else
        xml::AppendText(node, ToUtf8(text));
}

xmlNodePtr CXMLWrapper::FindDocPropertyNode(IElem* element, const std::wstring& name, const std::wstring* value)
{
    xmlNodePtr node = FindDocNodeForElem(element);
    if (node == nullptr || node->children == nullptr)
        return nullptr;
    return FindPropertyNode(node->children, &name, value);
}

// Changes a property the document already has; when the element or the property isn't found,
// nothing is added. The element tree isn't touched either.
void CXMLWrapper::UpdateDocProperty(IElem* element, const std::wstring& name, const std::wstring& text)
{
    if (xmlNodePtr node = FindDocPropertyNode(element, name, nullptr))
        SetPropertyNodeText(node, text);
}

void CXMLWrapper::SyncDocElement(IElem* element, bool recursive, bool attributesOnly)
{
    xmlNodePtr node = FindDocNodeForElem(element);
    if (node == nullptr)
        return;
    // recursive takes precedence: when it is set, attributesOnly has no effect.
    if (recursive)
        SyncFull(node, element);
    else if (attributesOnly)
        SyncAttributes(node, element);
    else
        SyncProperties(node, element);
}

void CXMLWrapper::SetAttributeText(xmlNodePtr node, xmlAttrPtr attribute, const std::wstring& text)
{
    const std::string text8 = xml::SafeText(text);
    const std::string name = FromXml(attribute->name);
    std::string current;
    if (!GetAttribute(node, name.c_str(), current) || current != text8)
        xml::SetAttribute(node, name, text8);
}

void CXMLWrapper::SyncAttributes(xmlNodePtr node, const IElem* element)
{
    // The document root usually fails this test, so its attributes are left alone. For other nodes
    // the check guarantees that "c" and "i" are the first two attributes, which makes the
    // positional access below valid.
    if (!Named(node, "e") || !CheckElementNodeAttributes(node->properties))
        return;
    xmlAttrPtr first = node->properties;
    xmlAttrPtr second = first->next;
    SetAttributeText(node, first, element->GetName());
    SetAttributeText(node, second, element->GetId());
}

// Existing "p" nodes are updated or removed first, then missing ones are added. With properties
// a=1 and b=2 against nodes a=0 and c=3, a becomes 1, c is removed and b is written.
void CXMLWrapper::SyncProperties(xmlNodePtr node, const IElem* element)
{
    SyncAttributes(node, element);
    const IElem::PropertyMap* properties = element->GetProperties();
    // The element's properties under their names as a document holds them.
    std::map<std::string, const std::wstring*> stored;
    // The map points at the element's own values instead of copying them, so the property map must
    // not change during this call.
    if (properties != nullptr)
        for (const auto& [name, value] : *properties)
            stored.emplace(xml::SafeText(name), &value);
    std::set<std::string> noted;
    for (xmlNodePtr child = node->children, next = nullptr; child != nullptr; child = next)
    {
        // Fetched before the node may be removed, as its next pointer is gone afterwards.
        next = child->next;
        if (Named(child, "e"))
            break;
        std::string name8;
        if (!ReadPropertyNode(child, &name8, nullptr))
            continue;
        const auto text = stored.find(name8);
        if (text == stored.end())
        {
            xml::RemoveNode(child);
            continue;
        }
        noted.insert(name8);
        SetPropertyNodeText(child, *text->second);
    }
    // Without a property map, stored was empty and the loop above has already removed the readable
    // nodes it met, so nothing is left to add.
    if (properties == nullptr)
        return;
    for (const auto& [name, value] : *properties)
    {
        if (noted.count(xml::SafeText(name)) != 0)
            continue;
        WritePropertyNode(node, name, value);
    }
}

void CXMLWrapper::SyncFull(xmlNodePtr node, const IElem* element)
{
    SyncProperties(node, element);
    std::vector<IElem*> children;
    element->GetChildren(children);
    std::set<std::string> notedIds;
    std::vector<const IElem*> toAdd;
    // Matching children are synchronised recursively and the others only collected. Writing them
    // at once would let a later sibling with the same name and id match the new node, and the
    // second of the two would never be written.
    for (const IElem* child : children)
    {
        xmlNodePtr match = nullptr;
        for (xmlNodePtr n = node->children; n != nullptr && match == nullptr; n = n->next)
            if (MatchElementNode(n, child))
                match = n;
        if (match != nullptr)
            SyncFull(match, child);
        else
            toAdd.push_back(child);
        notedIds.insert(xml::SafeText(child->GetId()));
    }
    for (const IElem* child : toAdd)
    {
        WriteChildNodes(child, WriteElementNode(child, node));
    }
    // Drops well-formed "e" nodes whose id no child of the element carries. For child ids 1 and 2
    // against nodes 1 and 3, node 3 goes here, after 2 was added above. Nodes of other kinds are
    // kept.
    for (xmlNodePtr n = node->children, next = nullptr; n != nullptr; n = next)
    {
        next = n->next;
        std::string id;
        if (MatchElementNode(n, nullptr) && GetAttribute(n, "i", id) && notedIds.count(id) == 0)
            xml::RemoveNode(n);
    }
}
