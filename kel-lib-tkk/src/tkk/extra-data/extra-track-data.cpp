/*
 * Keeps a track's extra data as a map of sections plus one optional address record, and turns both
 * into XML and back. The accessors of the base class and the Load and Save of the derived class
 * work on the same two members, so a caller can load, change single values and save again. Load
 * drops what was held only once the document has proved to be the right one, and Save builds a
 * fresh document from the members and leaves them as they are. The nation codes and the shared
 * last-track record at the end are independent of this store.
 */
#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"

#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include <cstring>

namespace
{
// The address fields by their attribute names, in their stored order.
struct SAddressField
{
    // The attribute name and the member it fills are paired once here, so Load and Save cannot
    // disagree on the mapping.
    const char* name;
    std::wstring STrackAddressTexts::*field;
};
constexpr SAddressField kAddressFields[] = {
    {"Cty", &STrackAddressTexts::city},        {"Adr", &STrackAddressTexts::address},
    {"Pco", &STrackAddressTexts::postal_code}, {"Tel", &STrackAddressTexts::telephone},
    {"Url", &STrackAddressTexts::web_site},    {"Cmt", &STrackAddressTexts::comment},
};

// The type is tested first, so text and comment nodes between the elements never match, whatever
// their name is.
bool IsElement(xmlNodePtr node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && std::strcmp(xml::FromXml(node->name), name) == 0;
}

// The "n" attribute and the text of a "p" element; false when either is missing.
bool ReadItem(xmlNodePtr node, std::string& name, std::string& text)
{
    if (!IsElement(node, "p") || !xml::GetAttribute(node, "n", name))
        return false;
    // xmlNodeGetContent returns a newly allocated string that its caller must release, hence the
    // xml::String holder instead of a raw pointer.
    const xml::String content(xmlNodeGetContent(node));
    if (content == nullptr)
        return false;
    text = xml::FromXml(content.get());
    return true;
}

// Counterpart of ReadItem: the value becomes the element's text and the name its "n" attribute, so
// Cty with Rome gives <p n="Cty">Rome</p>.
bool AddItem(xmlNodePtr parent, const std::wstring& name, const std::wstring& value)
{
    xmlNodePtr item = xml::AddElement(parent, "p");
    if (item == nullptr)
        return false;
    // As text content, so that '&' and '<' in a value are escaped rather than read as markup.
    xml::AppendText(item, WStringToUtf8(value));
    return xml::SetAttribute(item, "n", WStringToUtf8(name));
}
} // namespace

CXmlDatiPlus::~CXmlDatiPlus() { Clear(); }

bool CXmlDatiPlus::SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    sections_[section][key] = value;
    return true;
}

bool CXmlDatiPlus::GetValue(const std::wstring& section, const std::wstring& key, std::wstring& value) const
{
    value.clear();
    const auto s = sections_.find(section);
    if (s == sections_.end())
        return false;
    const auto k = s->second.find(key);
    if (k == s->second.end())
        return false;
    value = k->second;
    return true;
}

bool CXmlDatiPlus::GetSections(std::set<std::wstring>& names) const
{
    for (const auto& [name, keys] : sections_)
        names.insert(name);
    return true;
}

bool CXmlDatiPlus::GetKeys(const std::wstring& section, std::set<std::wstring>& keys) const
{
    const auto s = sections_.find(section);
    if (s == sections_.end())
        return false;
    for (const auto& [key, value] : s->second)
        keys.insert(key);
    return true;
}

// A record already held is overwritten in place; only the first call after a null or a Clear
// allocates.
bool CXmlDatiPlus::SetAddressTexts(const STrackAddressTexts* texts)
{
    if (texts == nullptr)
        address_texts_.reset();
    else if (address_texts_ == nullptr)
        address_texts_ = std::make_unique<STrackAddressTexts>(*texts);
    else
        *address_texts_ = *texts;
    return true;
}

bool CXmlDatiPlus::GetAddressTexts(STrackAddressTexts* texts) const
{
    if (address_texts_ == nullptr || texts == nullptr)
        return false;
    *texts = *address_texts_;
    return true;
}

void CXmlDatiPlus::Clear()
{
    sections_.clear();
    address_texts_.reset();
}

// The call makes libxml2 compare its run-time version with the number given. It returns nothing,
// so a mismatch does not stop the construction.
CXmlDatiPlusOK::CXmlDatiPlusOK() { xmlCheckVersion(20708); }

bool CXmlDatiPlusOK::Load(const std::string& text)
{
    if (text.empty())
        return false;
    // Blanks are dropped through this document's own options: the process-wide default of
    // libxml2 belongs to the host and every other parser in it.
    const xml::Doc doc = xml::ParseMemory(text, "noname.xml", xml::ParseOptions(false));
    if (doc == nullptr)
        return false;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || !IsElement(root, "DplRoot"))
        return false;
    // Every check that can reject the document lies above this line, which is what leaves the
    // store untouched on false. From here on, odd or unknown elements are skipped and the result
    // is true.
    Clear();
    // Made even when the document has no "a" element, so after a successful load GetAddressTexts
    // returns true, possibly with six empty texts.
    address_texts_ = std::make_unique<STrackAddressTexts>();
    std::string name, value;
    for (xmlNodePtr child = root->children; child != nullptr; child = child->next)
    {
        if (IsElement(child, "a"))
        {
            for (xmlNodePtr item = child->children; item != nullptr; item = item->next)
            {
                if (!ReadItem(item, name, value))
                    continue;
                // An unknown name matches no entry and is ignored. When a name is repeated, the
                // last text wins, unlike the section keys below, where the first one stays.
                for (const SAddressField& f : kAddressFields)
                    if (name == f.name)
                        (*address_texts_).*f.field = Utf8ToWString(value);
            }
        }
        else if (IsElement(child, "u"))
        {
            for (xmlNodePtr section = child->children; section != nullptr; section = section->next)
            {
                // The element's own name is the section name, so any element is accepted here and
                // only other node types are passed over.
                if (section->type != XML_ELEMENT_NODE)
                    continue;
                // The first section of a name wins; a later one of that name adds nothing.
                const auto [at, added] = sections_.try_emplace(Utf8ToWString(xml::FromXml(section->name)));
                if (!added)
                    continue;
                // Items that ReadItem refuses are left out one by one; the rest of the section is
                // still read.
                for (xmlNodePtr item = section->children; item != nullptr; item = item->next)
                    if (ReadItem(item, name, value))
                        at->second.try_emplace(Utf8ToWString(name), Utf8ToWString(value));
            }
        }
    }
    return true;
}

// The output text is assigned only at the end, so a failure while the tree is being built leaves
// the caller's string as it was.
bool CXmlDatiPlusOK::Save(std::string& text)
{
    const xml::Doc doc(xmlNewDoc(xml::ToXml("1.0")));
    if (doc == nullptr)
        return false;
    xmlNodePtr root = xml::NewRoot(doc.get(), "DplRoot");
    if (root == nullptr)
        return false;
    // Written even without an address record, whereas "u" appears only when there is at least one
    // section.
    xmlNodePtr a = xml::AddElement(root, "a");
    if (a == nullptr)
        return false;
    if (address_texts_ != nullptr)
        for (const SAddressField& f : kAddressFields)
        {
            const std::wstring& value = (*address_texts_).*f.field;
            // Empty texts are left out; Load starts from a fresh record, so they come back empty
            // all the same.
            if (!value.empty() && !AddItem(a, Utf8ToWString(f.name), value))
                return false;
        }
    if (!sections_.empty())
    {
        xmlNodePtr u = xml::AddElement(root, "u");
        if (u == nullptr)
            return false;
        for (const auto& [name, keys] : sections_)
        {
            // A name that is no XML name makes no element (no load would read the document back).
            xmlNodePtr section = xml::AddElement(u, WStringToUtf8(name));
            if (section == nullptr)
                return false;
            for (const auto& [key, value] : keys)
                if (!AddItem(section, key, value))
                    return false;
        }
    }
    // The indentation adds blank text between the elements, which Load asks the parser to drop and
    // would skip by node type anyway.
    const xml::DocumentText out = xml::DumpIndented(doc.get(), "utf-8");
    text.assign(out.data() == nullptr ? "" : out.data(), static_cast<size_t>(out.size));
    return out.size > 0;
}

void CTrackLastInfo::GetNationCodes(std::wstring& nation, std::wstring& subNation) const
{
    nation = nation_code_;
    subNation = sub_nation_code_;
}

void CTrackLastInfo::SetNationCodes(const std::wstring& nation, const std::wstring& subNation)
{
    nation_code_ = nation;
    sub_nation_code_ = subNation;
}

ITrackLastInfo* GetTrackLastInfo()
{
    // A function-local static is constructed once even when several threads arrive together. The
    // caller gets a pointer to it and must not delete it.
    static CTrackLastInfo instance;
    return &instance;
}
