/*
 * Keeps a settings document as a libxml2 tree together with an index of sections and parameters
 * whose entries point at the tree's elements. Loading parses the documents, builds the index from
 * the settings and then copies type, limits and allowed values from the optional definitions onto
 * parameters of the same section and name. Reads are answered from the index; SetValue changes the
 * tree first and the index after it, and Save writes the tree. Both must therefore change
 * together, and the tree must outlive the index.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/xml-param-settings.h"

#include "kel-lib-util-func/src/text/text-conversion.h"
#include "platform/fs.h"

#include <new>

using xml::FromXml;
using xml::ToXml;

namespace
{
// Documents from memory carry this name in libxml2's messages.
constexpr const char* kMemoryDocumentName = "noname.xml";

xml::Doc ParseBlock(std::string_view bytes)
{
    return xml::ParseMemory(bytes, kMemoryDocumentName, xml::ParseOptions(false));
}

xml::Doc ParseFile(const std::wstring& path) { return xml::ReadFile(path, xml::ParseOptions(false)); }

// A null name accepts an element of any name. The type test drops the comments and text nodes that
// lie between elements.
bool IsElement(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && (name == nullptr || xmlStrEqual(node->name, ToXml(name)));
}

// A null pointer gives an empty string and never reaches FromXml.
std::wstring Wide(const xmlChar* text) { return Utf8ToWString(text == nullptr ? std::string() : FromXml(text)); }

// The root element when it has the given name; otherwise the document is freed.
xmlNodePtr TakeRoot(xml::Doc& doc, const char* rootName)
{
    // A document that could not be parsed is treated like one with the wrong root, so callers need
    // no check of their own.
    if (doc == nullptr)
        return nullptr;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || !xmlStrEqual(root->name, ToXml(rootName)))
    {
        // Freeing the document also clears the caller's member, which is how Save later knows that
        // there is nothing to write.
        doc.reset();
        return nullptr;
    }
    // The node belongs to the document and is valid only as long as that document lives.
    return root;
}

// An integer attribute of a range; a single leading "+" is skipped first.
void ReadRangeAttribute(const std::string& text, int32_t& field)
{
    // Only one sign is removed: "+5" is read as "5", but "++5" as "+5". Nothing is reported back,
    // so an attribute with unreadable text, such as inc="x", does not stop the element from giving
    // a definition.
    paramtext::ReadInt(!text.empty() && text[0] == '+' ? text.substr(1) : text, field);
}

// The definition a "p" element gives; false when it gives none.
bool ReadDefinition(xmlNodePtr p, std::string& name, SParamDefinition& definition)
{
    std::string type;
    // Both attributes are required. The name may already be filled in when false is returned, so
    // callers use it only after true.
    if (!xml::GetAttribute(p, "name", name) || !xml::GetAttribute(p, "type", type))
        return false;
    if (type == "list")
    {
        // Only a list with no child nodes at all gives no definition. A list whose children are
        // not v elements is still one, with no allowed values.
        if (p->children == nullptr)
            return false;
        definition.typeCode = paramtype::kList;
        for (xmlNodePtr v = p->children; v != nullptr; v = v->next)
            if (IsElement(v, "v"))
            {
                // xmlNodeGetContent returns a buffer that the caller has to free, so an owning
                // string holds it while it is converted.
                const xml::String content(xmlNodeGetContent(v));
                definition.allowed.push_back(Wide(content.get()));
            }
        return true;
    }
    std::string min;
    std::string max;
    std::string inc;
    // All three attributes must be present before the definition is touched; a step entry with min
    // and max but no inc gives none.
    if (type != "step" || !xml::GetAttribute(p, "min", min) || !xml::GetAttribute(p, "max", max) ||
        !xml::GetAttribute(p, "inc", inc))
        return false;
    definition.typeCode = paramtype::kIntRange;
    ReadRangeAttribute(min, definition.minimum);
    ReadRangeAttribute(max, definition.maximum);
    ReadRangeAttribute(inc, definition.step);
    return true;
}
} // namespace

CXmlParamSettings::CXmlParamSettings(const std::wstring& path) : path_(path) { Load(ParseFile(path), nullptr); }

// The path is kept so that Save with an empty path writes back to the file that was loaded.
CXmlParamSettings::CXmlParamSettings(const std::wstring& path, std::string_view definitions) : path_(path)
{
    Load(ParseFile(path), ParseBlock(definitions));
}

// Settings come first and definitions second. Both are plain text of the same type, so swapped
// arguments compile, but the root names then do not match and the set stays empty. No path is
// stored, so the first Save has to name one.
CXmlParamSettings::CXmlParamSettings(std::string_view settings, std::string_view definitions)
{
    Load(ParseBlock(settings), ParseBlock(definitions));
}

CXmlParamSettings::CXmlParamSettings(std::string_view settings) { Load(ParseBlock(settings), nullptr); }

// The parameters point into the settings tree: they go before it.
CXmlParamSettings::~CXmlParamSettings() { sections_.clear(); }

// Takes ownership of both documents. The order matters: ApplyDefinitions joins the two indexes, so
// both must have been read before it runs. Without definitions the parameters keep their undefined
// type.
void CXmlParamSettings::Load(xml::Doc settings, xml::Doc definitions)
{
    settingsDoc_ = std::move(settings);
    ReadSettings();
    if (definitions == nullptr)
        return;
    definitionsDoc_ = std::move(definitions);
    ReadDefinitions();
    ApplyDefinitions();
}

bool CXmlParamSettings::ReadSettings()
{
    settingsRoot_ = TakeRoot(settingsDoc_, "systemsettings");
    // Cleared before the root is tested, so a rejected document leaves an empty set.
    sections_.clear();
    if (settingsRoot_ == nullptr)
        return false;
    for (xmlNodePtr element = settingsRoot_->children; element != nullptr; element = element->next)
    {
        if (!IsElement(element, nullptr))
            continue;
        // A repeated section name gets its own entry each time. The reference stays good during
        // the inner loop because only the section's own parameters grow there.
        Section& section = sections_.emplace_back(Section{Wide(element->name), element, {}});
        for (xmlNodePtr child = element->children; child != nullptr; child = child->next)
        {
            std::string name;
            std::string value;
            // An element that lacks a name or a value gets no entry, but it stays in the tree and
            // is saved with the rest.
            if (!IsElement(child, "parameter") || !xml::GetAttribute(child, "name", name) ||
                !xml::GetAttribute(child, "value", value))
                continue;
            auto param = std::make_unique<SParametroXml>();
            param->section = section.name;
            param->name = Utf8ToWString(name);
            param->value = Utf8ToWString(value);
            // SetValue later writes its attributes straight to this element.
            param->element = child;
            // A braced list is evaluated from left to right, so the name is copied before the
            // pointer is moved away.
            section.params.push_back(Param{param->name, std::move(param)});
        }
    }
    return true;
}

// Builds the definitions index in the same two levels as the settings, sections and then names, so
// that ApplyDefinitions can compare the two by text.
bool CXmlParamSettings::ReadDefinitions()
{
    const xmlNodePtr root = TakeRoot(definitionsDoc_, "paramsval");
    definitions_.clear();
    if (root == nullptr)
        return false;
    for (xmlNodePtr element = root->children; element != nullptr; element = element->next)
    {
        if (!IsElement(element, nullptr))
            continue;
        DefinitionSection& section = definitions_.emplace_back(DefinitionSection{Wide(element->name), {}});
        for (xmlNodePtr p = element->children; p != nullptr; p = p->next)
        {
            std::string name;
            // Declared inside the loop so that the allowed values of one entry do not run into the
            // next.
            SParamDefinition definition;
            if (IsElement(p, "p") && ReadDefinition(p, name, definition))
                section.definitions.push_back(Definition{Utf8ToWString(name), std::move(definition)});
        }
    }
    return true;
}

// The first match wins for the section as well as for the name. Two settings sections with the
// same name both receive the definitions of that one match.
void CXmlParamSettings::ApplyDefinitions()
{
    for (Section& section : sections_)
    {
        const DefinitionSection* definitions = nullptr;
        for (const DefinitionSection& candidate : definitions_)
            if (candidate.name == section.name)
            {
                definitions = &candidate;
                break;
            }
        if (definitions == nullptr)
            continue;
        for (Param& entry : section.params)
            for (const Definition& candidate : definitions->definitions)
                if (candidate.name == entry.name)
                {
                    // The fields are copied, so the parameter does not depend on the definitions
                    // afterwards. The present value is not compared with the limits; they describe
                    // it and do not restrict it.
                    SParametroXml& param = *entry.param;
                    param.typeCode = candidate.definition.typeCode;
                    param.allowed = candidate.definition.allowed;
                    param.minimum = candidate.definition.minimum;
                    param.maximum = candidate.definition.maximum;
                    param.step = candidate.definition.step;
                    param.defined = true;
                    break;
                }
    }
}

// The comparison is exact and the first match is returned. A later section with the same name is
// still listed and saved, but it is not reached by name.
CXmlParamSettings::Section* CXmlParamSettings::FindSection(const std::wstring& name)
{
    for (Section& section : sections_)
        if (section.name == name)
            return &section;
    return nullptr;
}

CXmlParamSettings::Section* CXmlParamSettings::FindOrAddSection(const std::wstring& name)
{
    if (Section* found = FindSection(name))
        return found;
    // A name that is no element name makes no element (it would save a file that no longer reads).
    const xmlNodePtr element = xml::AddElement(settingsRoot_, WStringToUtf8(name));
    // The element is made before the entry, so a refused name leaves no section without an element
    // in the index.
    if (element == nullptr)
        return nullptr;
    // Adding a further section may move the entries, so the result is meant to be used before that
    // happens.
    return &sections_.emplace_back(Section{name, element, {}});
}

// Returns null when either the section or the name is unknown. The parameter stays owned by its
// section.
SParametroXml* CXmlParamSettings::FindParam(const std::wstring& section, const std::wstring& name)
{
    Section* found = FindSection(section);
    if (found != nullptr)
        for (const Param& entry : found->params)
            if (entry.name == name)
                return entry.param.get();
    return nullptr;
}

bool CXmlParamSettings::Save(const std::wstring& path)
{
    // A given path replaces the remembered one, so a later call with an empty path writes to the
    // same place.
    if (!path.empty())
        path_ = path;
    if (path_.empty() || settingsDoc_ == nullptr || settingsRoot_ == nullptr)
        return false;
    // The whole tree is written, including elements that have no entry in the index.
    return xml::WriteDocumentText(xml::DumpIndented(settingsDoc_.get()), platform::fs::ToSystemPath(path_));
}

// Appends in document order without clearing the vector or removing repeated names.
bool CXmlParamSettings::GetGroupNames(std::vector<std::wstring>& names)
{
    for (const Section& section : sections_)
        names.push_back(section.name);
    return true;
}

// Appends pointers that the set still owns, so they must not be used after the set is destroyed.
// The last argument is ignored.
bool CXmlParamSettings::GetGroupParams(const std::wstring& section, std::vector<IParamValue*>& params, const uint8_t*)
{
    const Section* found = FindSection(section);
    if (found == nullptr)
        return false;
    for (const Param& entry : found->params)
        params.push_back(entry.param.get());
    return true;
}

bool CXmlParamSettings::GetValue(const std::wstring& section, const std::wstring& name, std::wstring& value)
{
    int32_t type = 0;
    return GetValueAndType(section, name, type, value);
}

// Both outputs are written only when the parameter is found; on false they keep what the caller
// had in them.
bool CXmlParamSettings::GetValueAndType(const std::wstring& section, const std::wstring& name, int32_t& type,
                                        std::wstring& value)
{
    const SParametroXml* param = FindParam(section, name);
    if (param == nullptr)
        return false;
    type = param->typeCode;
    value = param->value;
    return true;
}

bool CXmlParamSettings::SetValue(const std::wstring& section, const std::wstring& name, const std::wstring& value)
{
    Section* found = FindOrAddSection(section);
    if (found == nullptr)
        return false;
    SParametroXml* param = nullptr;
    // Searches the section already at hand, because that section is needed again below when the
    // parameter has to be added.
    for (const Param& entry : found->params)
        if (entry.name == name)
        {
            param = entry.param.get();
            break;
        }
    if (param == nullptr)
    {
        const xmlNodePtr element = xml::AddElement(found->element, "parameter");
        if (element == nullptr)
            return false;
        // Definitions are applied only while loading, so a parameter added here keeps its default
        // type even if they describe its name.
        auto added = std::make_unique<SParametroXml>();
        added->section = section;
        added->name = name;
        added->element = element;
        // The plain pointer is taken before the owner moves into the list; the object itself does
        // not move, so it stays valid.
        param = added.get();
        found->params.push_back(Param{name, std::move(added)});
    }
    // A setter that fails leaves the tree as it was; the set reports it rather than a success.
    // The value held is the one the document holds, as a reopened set would read it.
    const std::string value8 = xml::SafeText(value);
    // On a new element this order also sets the order in the file: name, value, def_ver.
    if (!xml::SetAttribute(param->element, "name", WStringToUtf8(name)) ||
        !xml::SetAttribute(param->element, "value", value8))
        return false;
    // Updated only once the tree has accepted the value. Converting back from value8 instead of
    // copying the argument makes a replaced character show up here too.
    param->value = Utf8ToWString(value8);
    return xml::SetAttribute(param->element, "def_ver", "0");
}

// Null means only that memory for the object could not be had. A missing or rejected file still
// gives an object, one with no sections, and exceptions from the constructor are not caught by the
// nothrow form.
std::unique_ptr<IXmlParamSettings> CreateXmlParamSettingsFromFile(const std::wstring& path)
{
    return std::unique_ptr<IXmlParamSettings>(new (std::nothrow) CXmlParamSettings(path));
}

std::unique_ptr<IXmlParamSettings> CreateXmlParamSettingsFromFileAndDefinitions(const std::wstring& path,
                                                                                std::string_view definitions)
{
    return std::unique_ptr<IXmlParamSettings>(new (std::nothrow) CXmlParamSettings(path, definitions));
}

std::unique_ptr<IXmlParamSettings> CreateXmlParamSettingsFromMemoryPair(std::string_view settings,
                                                                        std::string_view definitions)
{
    return std::unique_ptr<IXmlParamSettings>(new (std::nothrow) CXmlParamSettings(settings, definitions));
}

// The set has neither a path nor definitions: its parameters stay undefined in type, and the first
// Save needs a path.
std::unique_ptr<IXmlParamSettings> CreateXmlParamSettingsFromMemory(std::string_view settings)
{
    return std::unique_ptr<IXmlParamSettings>(new (std::nothrow) CXmlParamSettings(settings));
}
