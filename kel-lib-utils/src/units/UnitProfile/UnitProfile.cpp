#include "kel-lib-utils/src/units/UnitProfile/UnitProfile.h"

#include "kel-lib-funzioni/src/funzioni.h"
#include "kel-lib-funzioni/src/quantity-table.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/number-text.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-utils/src/units/UnitProfile/unit-conversion.h"
#include "kel-lib-utils/src/units/UnitProfile/xml-values.h"
#include "kel-lib-utils/src/utils/app-folders.h"
#include "kel-lib-xml-wrapper/src/XMLWrapper-text.h"
#include "logging/log.h"
#include "platform/fs.h"

#include <cstring>

namespace
{
using xml::FromXml;
using xml::GetAttribute;
using xml::ToXml;

constexpr const char* kRootName = "UserUnitsOfMeasure";
constexpr const char* kDefaultChannel = "Default";

// Per-document options: the host may use libxml2 too, so nothing process-wide is changed.
// Blank text nodes are dropped so that a saved file is indented the same way however it was read.

// Default entries of a new profile, in the order they are written.
constexpr FID kDefaultEntryFids[] = {16, 17, 14, 526, 2958, 43, 22, 41, 13, 45};

// Suffixes tried for a file that must be moved aside before its name is reused.
constexpr int kMaxAsideSuffix = 1000;

bool IsElement(xmlNodePtr node, const char* name)
{
    return node != nullptr && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, ToXml(name)) == 0;
}

// True when the attribute exists and equals the text byte for byte.
bool HasAttribute(xmlNodePtr node, const char* name, const std::string& value)
{
    const xml::String text = xml::Attribute(node, name);
    return text != nullptr && std::strcmp(FromXml(text.get()), value.c_str()) == 0;
}

// The first child element of that name whose attribute equals the value.
xmlNodePtr FindChild(xmlNodePtr parent, const char* element, const char* attribute, const std::string& value)
{
    if (parent == nullptr)
        return nullptr;
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
        if (IsElement(child, element) && HasAttribute(child, attribute, value))
            return child;
    return nullptr;
}

// The first Channel named `channel` in any MeasuredObject `obj` of any PhysicalQuantity `phi`,
// in document order.
xmlNodePtr FindEntry(xmlNodePtr root, const std::string& phi, const std::string& obj, const std::string& channel)
{
    if (root == nullptr)
        return nullptr;
    for (xmlNodePtr q = root->children; q != nullptr; q = q->next)
    {
        if (!IsElement(q, "PhysicalQuantity") || !HasAttribute(q, "Val", phi))
            continue;
        for (xmlNodePtr o = q->children; o != nullptr; o = o->next)
        {
            if (!IsElement(o, "MeasuredObject") || !HasAttribute(o, "Val", obj))
                continue;
            if (xmlNodePtr c = FindChild(o, "Channel", "Name", channel))
                return c;
        }
    }
    return nullptr;
}

xmlNodePtr FindAutoCalEntry(xmlNodePtr root, const std::string& phi, const std::string& obj, const std::string& channel)
{
    if (root == nullptr)
        return nullptr;
    for (xmlNodePtr a = root->children; a != nullptr; a = a->next)
    {
        if (!IsElement(a, "AutoCalibration"))
            continue;
        for (xmlNodePtr c = a->children; c != nullptr; c = c->next)
            if (IsElement(c, "Channel") && HasAttribute(c, "PhysicalQuantity", phi) &&
                HasAttribute(c, "MeasuredObject", obj) && HasAttribute(c, "Name", channel))
                return c;
    }
    return nullptr;
}

std::string PhiText(FID fid) { return std::to_string(fid & 0x7Fu); }

std::string ObjText(FID fid) { return std::to_string((fid >> 7) & 0xFFu); }

// The channel's name as the profile holds it: a character XML cannot hold is stored as U+FFFD,
// and looked up so, which finds the entry written for the same name again.
std::string ChannelName(const std::string& channel)
{
    return channel.empty() ? std::string(kDefaultChannel) : xml::SafeText(channel);
}

// The channel's own entry, else the Default entry of the measured object, else that of object 0;
// `exact` says whether the channel's own was found.
xmlNodePtr FindEntryOrDefault(xmlNodePtr root, FID fid, const std::string& channel, bool& exact)
{
    const std::string phi = PhiText(fid), obj = ObjText(fid);
    exact = true;
    if (xmlNodePtr entry = FindEntry(root, phi, obj, channel))
        return entry;
    exact = false;
    if (xmlNodePtr entry = FindEntry(root, phi, obj, kDefaultChannel))
        return entry;
    return FindEntry(root, phi, "0", kDefaultChannel);
}

std::string DefaultUnitText(FID fid)
{
    std::wstring unit;
    GetFunzioni()->GetDefaultUnitText(unit, fid);
    return WStringToUtf8(unit);
}

uint8_t DefaultDecimals(FID fid, const std::string& unit)
{
    return static_cast<uint8_t>(GetFunzioni()->GetUnitDefaultDecimals(fid, Utf8ToWString(unit)));
}

// The text of the element's first child when that is text.
bool GetFirstText(xmlNodePtr node, std::string& out)
{
    const xmlNodePtr child = node->children;
    if (child == nullptr || (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE))
        return false;
    out = child->content != nullptr ? FromXml(child->content) : "";
    return true;
}

// The first of path + suffix, path + suffix + "1", ... that the file could be renamed to.
bool MoveAside(const std::wstring& path, const std::wstring& suffix, std::wstring* movedTo = nullptr)
{
    for (int n = 0; n <= kMaxAsideSuffix; ++n)
    {
        const std::wstring target = path + suffix + (n == 0 ? std::wstring() : std::to_wstring(n));
        if (IFileSystem::get_file_state(target) != 3)
            continue;
        if (IFileSystem::RenameIfFree(path, target))
        {
            if (movedTo != nullptr)
                *movedTo = target;
            return true;
        }
        return false;
    }
    return false;
}

// The parser keeps the white space of an element that held nothing else (an empty root written
// over two lines); left there, it would stop the indentation of everything added to it.
void DropBlankText(xmlNodePtr element)
{
    for (xmlNodePtr child = element->children; child != nullptr;)
    {
        const xmlNodePtr next = child->next;
        if (child->type == XML_TEXT_NODE && !IsElement(element, "Channel") && xmltext::IsBlank(child->content))
            xml::RemoveNode(child);
        else if (child->type == XML_ELEMENT_NODE)
            DropBlankText(child);
        child = next;
    }
}

// The document's text: indented UTF-8 for a save, or libxml2's plain form for a new file.
xml::DocumentText ProfileText(xmlDocPtr doc, bool formatted)
{
    return formatted ? xml::DumpDocument(doc, "UTF-8", true) : xml::DumpDocument(doc, nullptr, false);
}

// Several host processes may share one profile: it is replaced whole, so that a reader never
// meets a half-written profile (which it would have to take for a broken one).
bool WriteProfileFile(const std::string& systemPath, const xml::DocumentText& text)
{
    return text.size > 0 && platform::fs::ReplaceFileContents(systemPath, text.data(), static_cast<size_t>(text.size));
}

} // namespace

CUnitProfile::CUnitProfile() : CUnitProfile(CAppFolders::GetInstance()) {}

CUnitProfile::CUnitProfile(const IAppFolders& folders) : profilesFolder(folders.GetProfilesFolder())
{
    legacyIniPath = folders.GetUserIniFolder() + L"func_settings.ini";
    EnsureUnitConversionMapsFilled();
    Load();
    ImportLegacyUnitsIniFile();
}

CUnitProfile::~CUnitProfile()
{
    Save();
    std::lock_guard<std::mutex> lock(mutex);
    FreeDocument();
}

void CUnitProfile::SetPaths() { profilePath = profilesFolder + L"units.xml"; }

void CUnitProfile::FreeDocument() { doc.reset(); }

xmlNodePtr CUnitProfile::Root() const { return doc != nullptr ? xmlDocGetRootElement(doc.get()) : nullptr; }

void CUnitProfile::LoadDocument()
{
    SetPaths();
    saveAllowed = true;
    if (!IFileSystem::FolderExists(profilesFolder))
        IFileSystem::CreateMissingFolders(profilesFolder, true);

    const std::string systemPath = platform::fs::ToSystemPath(profilePath);
    const int32_t state = IFileSystem::get_file_state(profilePath);
    platform::SysError readError = platform::SysError::None;
    if (state == 3)
    {
        // Only a path that names nothing is missing; a failure to tell (a fault, no memory) is not.
        platform::fs::FileStat st;
        if (const platform::SysError cause = platform::fs::Stat(profilePath, st);
            cause != platform::SysError::NotFound && cause != platform::SysError::None)
            readError = cause;
    }
    bool existed = state != 3 || readError != platform::SysError::None;
    FreeDocument();
    if (existed && state == 0)
    {
        doc = xml::ReadFile(profilePath, xml::ParseOptions(false), nullptr, &readError);
        if (readError == platform::SysError::NotFound)
            existed = false; // gone meanwhile: as missing
    }
    if (existed && readError != platform::SysError::None)
    {
        // Not read now (too many open files, a lock, no permission): the user's profile stays as
        // it is, and this process works with the defaults without ever saving them over it.
        LogMessage(klog::kUtils, klog::kError, __func__, L"Profile %s cannot be read (%hs): left as it is, not saved",
                   profilePath.c_str(), platform::SysErrorText(readError));
        saveAllowed = false;
    }
    else if (existed)
    {
        const xmlNodePtr root = Root();
        if (root != nullptr)
            DropBlankText(root);
        if (root == nullptr || xmlStrcmp(root->name, ToXml(kRootName)) != 0)
        {
            // Not a profile: keep the user's file under a free name and start anew.
            FreeDocument();
            std::wstring movedTo;
            if (MoveAside(profilePath, L"_err", &movedTo))
            {
                LogMessage(klog::kUtils, klog::kError, __func__, L"Profile %s is no profile, moved to %s",
                           profilePath.c_str(), movedTo.c_str());
                existed = false;
            }
            else
            {
                LogMessage(klog::kUtils, klog::kError, __func__, L"Profile %s is no profile and can't be moved aside",
                           profilePath.c_str());
                saveAllowed = false;
            }
        }
    }
    if (doc == nullptr)
    {
        doc.reset(xmlNewDoc(ToXml("1.0")));
        if (doc == nullptr)
            return;
        xml::NewRoot(doc.get(), kRootName);
        if (saveAllowed && !existed && IFileSystem::FolderExists(profilesFolder))
            WriteProfileFile(systemPath, ProfileText(doc.get(), false));
    }
}

void CUnitProfile::EnsureDefaultEntries()
{
    for (FID fid : kDefaultEntryFids)
    {
        std::string unit;
        uint8_t decimals = 0;
        if (!ReadUnitAndDecimals(fid, std::string(), unit, decimals))
            WriteUnitAndDecimals(fid, std::string(), unit, decimals);
    }
}

void CUnitProfile::Load()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        LoadDocument();
    }
    EnsureDefaultEntries();
}

void CUnitProfile::Reload() { Load(); }

void CUnitProfile::SaveUnlocked()
{
    if (doc == nullptr || profilePath.empty() || !saveAllowed)
        return;
    if (!IFileSystem::FolderExists(profilesFolder))
    {
        LogMessage(klog::kUtils, klog::kError, __func__, L"Can't save %s: no folder", profilePath.c_str());
        return;
    }
    const std::string systemPath = platform::fs::ToSystemPath(profilePath);
    if (!WriteProfileFile(systemPath, ProfileText(doc.get(), true)))
        LogMessage(klog::kUtils, klog::kError, __func__, L"Can't save %s", profilePath.c_str());
}

void CUnitProfile::Save()
{
    std::lock_guard<std::mutex> lock(mutex);
    SaveUnlocked();
}

bool CUnitProfile::ReadUnitAndDecimals(FID fid, const std::string& channel, std::string& unit, uint8_t& decimals)
{
    std::lock_guard<std::mutex> lock(mutex);
    bool exact = true;
    const xmlNodePtr entry = FindEntryOrDefault(Root(), fid, ChannelName(channel), exact);
    if (entry != nullptr)
    {
        if (!GetAttribute(entry, "Unit", unit))
            unit = DefaultUnitText(fid);
        std::string text;
        decimals = GetAttribute(entry, "Decimals", text) ? XmlReadByte(text.c_str()) : DefaultDecimals(fid, unit);
        return exact;
    }
    const std::wstring quantityUnit = GetDefaultUnitOfMeasure(fid);
    unit = quantityUnit.empty() ? DefaultUnitText(fid) : WStringToUtf8(quantityUnit);
    decimals = DefaultDecimals(fid, unit);
    return false;
}

bool CUnitProfile::ReadUnit(FID fid, const std::string& channel, std::string& unit)
{
    std::lock_guard<std::mutex> lock(mutex);
    bool exact = true;
    const xmlNodePtr entry = FindEntryOrDefault(Root(), fid, ChannelName(channel), exact);
    if (entry == nullptr || !GetAttribute(entry, "Unit", unit))
        unit = DefaultUnitText(fid);
    return exact && entry != nullptr;
}

bool CUnitProfile::ReadAutoCalValue(FID fid, const std::string& channel, std::string& unit, double& value)
{
    std::lock_guard<std::mutex> lock(mutex);
    const xmlNodePtr entry = FindAutoCalEntry(Root(), PhiText(fid), ObjText(fid), ChannelName(channel));
    if (entry == nullptr)
        return false;
    const bool hasUnit = GetAttribute(entry, "Unit", unit);
    std::string text;
    const bool hasText = GetFirstText(entry, text);
    value = XmlReadDouble(text.c_str());
    return hasUnit && hasText;
}

void CUnitProfile::WriteEntry(FID fid, const std::string& channel, const std::string& unit, const int* decimals)
{
    const xmlNodePtr root = Root();
    if (root == nullptr)
        return;
    const uint32_t phiValue = fid & 0x7Fu, objValue = (fid >> 7) & 0xFFu;
    const std::string phi = PhiText(fid), obj = ObjText(fid);

    xmlNodePtr quantity = FindChild(root, "PhysicalQuantity", "Val", phi);
    if (quantity == nullptr)
    {
        quantity = xml::AddElement(root, "PhysicalQuantity");
        XmlWriteText(kXmlValueAsAttribute, quantity, "Val", phi.c_str());
        XmlWriteWText(kXmlValueAsAttribute, quantity, "Text", GetQuantityName(static_cast<int>(phiValue)));
    }
    xmlNodePtr object = FindChild(quantity, "MeasuredObject", "Val", obj);
    if (object == nullptr)
    {
        std::wstring text = GetMeasuredObjectName(static_cast<int>(objValue));
        if (text.empty())
            text = L"Generic";
        object = xml::AddElement(quantity, "MeasuredObject");
        XmlWriteText(kXmlValueAsAttribute, object, "Val", obj.c_str());
        XmlWriteWText(kXmlValueAsAttribute, object, "Text", text);
    }
    const std::string name = ChannelName(channel);
    xmlNodePtr entry = FindChild(object, "Channel", "Name", name);
    if (entry == nullptr)
    {
        entry = xml::AddElement(object, "Channel");
        XmlWriteText(kXmlValueAsAttribute, entry, "Name", name.c_str());
    }
    XmlWriteText(kXmlValueAsAttribute, entry, "Unit", xml::SafeText(unit).c_str());
    if (decimals != nullptr)
        XmlWriteInt(kXmlValueAsAttribute, entry, "Decimals", *decimals);
}

void CUnitProfile::WriteUnit(FID fid, const std::string& channel, const std::string& unit)
{
    std::lock_guard<std::mutex> lock(mutex);
    WriteEntry(fid, channel, unit, nullptr);
}

void CUnitProfile::WriteUnitAndDecimals(FID fid, const std::string& channel, const std::string& unit, int decimals)
{
    std::lock_guard<std::mutex> lock(mutex);
    WriteEntry(fid, channel, unit, &decimals);
    SaveUnlocked();
}

void CUnitProfile::WriteAutoCalValue(FID fid, const std::string& channel, const std::string& unit, double value)
{
    std::lock_guard<std::mutex> lock(mutex);
    const xmlNodePtr root = Root();
    if (root == nullptr)
        return;
    const std::string phi = PhiText(fid), obj = ObjText(fid);
    const std::string name = ChannelName(channel);
    if (xmlNodePtr entry = FindAutoCalEntry(root, phi, obj, name))
    {
        XmlWriteText(kXmlValueAsAttribute, entry, "Unit", xml::SafeText(unit).c_str());
        xml::SetText(entry, WStringToUtf8(DoubleToWString(value)));
        return;
    }
    xmlNodePtr group = nullptr;
    for (xmlNodePtr child = root->children; child != nullptr && group == nullptr; child = child->next)
        if (IsElement(child, "AutoCalibration"))
            group = child;
    if (group == nullptr)
        group = xml::AddElement(root, "AutoCalibration");
    xmlNodePtr entry = XmlWriteDouble(kXmlValueAsChild, group, "Channel", value);
    XmlWriteText(kXmlValueAsAttribute, entry, "Name", name.c_str());
    XmlWriteText(kXmlValueAsAttribute, entry, "PhysicalQuantity", phi.c_str());
    XmlWriteText(kXmlValueAsAttribute, entry, "MeasuredObject", obj.c_str());
    XmlWriteText(kXmlValueAsAttribute, entry, "Unit", xml::SafeText(unit).c_str());
}

void CUnitProfile::ListPhysicalQuantityValues(std::vector<std::string>& out) const
{
    const xmlNodePtr root = Root();
    if (root == nullptr)
        return;
    std::string text;
    for (xmlNodePtr q = root->children; q != nullptr; q = q->next)
        if (IsElement(q, "PhysicalQuantity") && GetAttribute(q, "Val", text))
            out.push_back(text);
}

void CUnitProfile::ListMeasuredObjectValues(const std::string& phi, std::vector<std::string>& out) const
{
    const xmlNodePtr root = Root();
    if (root == nullptr)
        return;
    std::string text;
    for (xmlNodePtr q = root->children; q != nullptr; q = q->next)
    {
        if (!IsElement(q, "PhysicalQuantity") || !HasAttribute(q, "Val", phi))
            continue;
        for (xmlNodePtr o = q->children; o != nullptr; o = o->next)
            if (IsElement(o, "MeasuredObject") && GetAttribute(o, "Val", text))
                out.push_back(text);
    }
}

void CUnitProfile::ListFids(std::vector<FID>& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> quantities;
    ListPhysicalQuantityValues(quantities);
    for (const std::string& phiText : quantities)
    {
        const uint32_t phi = WStringToInt(Utf8ToWString(phiText));
        if (phi == 0 || phi >= 48)
            continue;
        // The objects of every quantity element with the same text, so a repeated quantity
        // lists them once for each of its elements.
        std::vector<std::string> objects;
        ListMeasuredObjectValues(phiText, objects);
        for (const std::string& objText : objects)
        {
            const uint32_t obj = WStringToInt(Utf8ToWString(objText));
            if (obj >= 102 || (phi == 18 && obj == 91))
                continue;
            out.push_back(static_cast<FID>((obj & 0xFFu) << 7 | phi));
        }
    }
}

CUnitProfile& GetUnitProfile()
{
    static CUnitProfile profile;
    return profile;
}
