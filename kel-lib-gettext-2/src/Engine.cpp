/*
 * Loads one language's texts from an XML file into a map from key to translation, answers lookups
 * from it and can write it back. Setting a new folder or language rebuilds the map from
 * "folder/language.xml", and a key without an entry is answered with the caller's own text.
 * Because translations serve as format strings, a loaded one is accepted only if it reads the same
 * arguments as its key; otherwise the key stands in for it. Saving moves the old file to a
 * time-stamped backup first and moves it back if writing fails. The free functions at the end work
 * on one engine shared by the whole process.
 */
#include "kel-lib-gettext-2/src/Engine.h"

#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/calendar-time.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-xml-wrapper/src/xml-handles.h"
#include "logging/log.h"
#include "platform/fs.h"
#include "platform/path-separators.h"

#include <libxml/xmlversion.h>

#include <algorithm>
#include <cwchar>
#include <source_location>
#include <vector>

namespace
{
using xml::FromXml;
using xml::ToXml;

// Per-document parse options: blank text nodes dropped, no network, no error output on the
// host's stderr (every fault becomes a message of our own).

// Widths or precisions above this in a translation would make one formatting call allocate
// without bound.
constexpr long kMaxFieldWidth = 1024;

// Goes on behind the inserted text, never inside it. Escaping a quote inserts a backslash and a
// quote, so searching from the same position would find that quote again and never end.
void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to)
{
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::wstring::npos)
    {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// Records every occurrence of the placeholder, position -> placeholder; earlier records stay.
void FindPlaceholder(std::wstring_view text, std::wstring_view placeholder, std::map<size_t, std::wstring_view>& out)
{
    size_t pos = 0;
    while ((pos = text.find(placeholder, pos)) != std::wstring_view::npos)
    {
        out.emplace(pos, placeholder);
        pos += placeholder.size();
    }
}

// True when a width or precision of a conversion is above kMaxFieldWidth.
bool HasOversizedField(std::wstring_view text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != L'%')
            continue;
        ++i;
        // A doubled percent sign prints itself and takes no width, so both characters are passed
        // over.
        if (i < text.size() && text[i] == L'%')
            continue;
        // wcschr also finds the terminating NUL of its list, so a NUL in the text would count as a
        // flag without the last test.
        while (i < text.size() && std::wcschr(L"-+ #0", text[i]) != nullptr && text[i] != L'\0')
            ++i;
        // The first round reads the width and the second, entered only after a dot, the precision:
        // "%8.3f" gives 8 and then 3.
        for (int field = 0; field < 2; ++field)
        {
            long value = 0;
            while (i < text.size() && text[i] >= L'0' && text[i] <= L'9')
            {
                value = value * 10 + (text[i] - L'0');
                // Tested after every digit, so the value stays below 10250 and a long run of
                // digits cannot overflow it.
                if (value > kMaxFieldWidth)
                    return true;
                ++i;
            }
            if (field == 0 && i < text.size() && text[i] == L'.')
                ++i;
            else
                break;
        }
        // Steps back because the loop advances again. The character that ended the field is then
        // examined itself, which matters when it is another percent sign.
        --i;
    }
    return false;
}

// Logged as the caller's file and line.
void AddMessage(std::list<std::wstring>& errors, const std::wstring& message,
                std::source_location where = std::source_location::current())
{
    errors.push_back(message);
    // The message is passed as an argument and not as the format, so a percent sign in a file name
    // or node name is printed as it is.
    LogMessage(klog::kGettext, klog::kError, {"CEngine::LeggiXML", where}, L"%s", message.c_str());
}

std::wstring PathText(const std::string& path) { return Utf8ToWString(path); }
} // namespace

// A hit returns a pointer into the map, which holds only until that entry changes or a load clears
// the map. A miss returns the caller's own pointer, so its lifetime is the caller's matter. A null
// view gives null.
const wchar_t* CEngine::Translate(std::wstring_view text) const
{
    if (text.data() == nullptr)
        return nullptr;
    // The key ends at the first NUL, and never past the view.
    const size_t end = text.find(L'\0');
    const std::wstring key(text.substr(0, end));
    const auto it = strings_.find(key);
    if (it == strings_.end())
        return text.data();
    return it->second.c_str();
}

bool CEngine::SetFolderAndLanguage(const std::string& folder, const std::string& language)
{
    // False means either that nothing changed or that the load did not fully succeed. Both values
    // are stored before loading, so repeating the same call does not read the file again; Reload
    // does.
    if (folder == folder_ && language == language_)
        return false;
    folder_ = folder;
    language_ = language;
    return Reload();
}

bool CEngine::SetFolder(const std::string& folder)
{
    if (folder == folder_)
        return false;
    folder_ = folder;
    return Reload();
}

bool CEngine::SetLanguage(const std::string& language)
{
    if (language == language_)
        return false;
    language_ = language;
    return Reload();
}

bool CEngine::Reload()
{
    // With either part still empty nothing is read and the present texts stay, so folder and
    // language can be set one after the other.
    if (folder_.empty() || language_.empty())
        return false;
    return LeggiXML(GetFilePath());
}

std::string CEngine::GetFilePath() const
{
    if (folder_.empty())
        return std::string();
    const char last = folder_.back();
    if (platform::IsPathSeparator(last))
        return folder_ + language_ + ".xml";
    return folder_ + "/" + language_ + ".xml";
}

void CEngine::GetErrors(std::list<std::wstring>& out) const { out = errors_; }

bool CEngine::LeggiXML(const std::string& path)
{
    // The old texts go before the file is read. A failed load therefore leaves an empty map, and
    // every lookup then returns its key.
    lastFile_ = path;
    strings_.clear();
    errors_.clear();

    const std::wstring widePath = PathText(path);
    platform::SysError readError = platform::SysError::None;
    const xml::Doc doc = xml::ReadFile(widePath, xml::ParseOptions(false), nullptr, &readError);
    // A missing file does not count as unreadable. This flag blocks Save, and a language without a
    // file must still be able to get its first one.
    couldNotRead_ = readError != platform::SysError::None && readError != platform::SysError::NotFound;
    std::wstring message;
    if (couldNotRead_)
    {
        FormatWString(message, L"Unable to read file %s: %hs", widePath.c_str(), platform::SysErrorText(readError));
        AddMessage(errors_, message);
        return false;
    }
    if (doc == nullptr)
    {
        FormatWString(message, L"Unable to parse file %s", widePath.c_str());
        AddMessage(errors_, message);
        return false;
    }
    const xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (root == nullptr)
    {
        FormatWString(message, L"File %s is empty (no root node)", widePath.c_str());
        AddMessage(errors_, message);
        return false;
    }
    if (xmlStrcmp(root->name, ToXml("resources")) != 0)
    {
        FormatWString(message, L"Bad root in file %s (root node is not 'resources')", widePath.c_str());
        AddMessage(errors_, message);
        return false;
    }

    // A faulty entry is reported and skipped while the rest still load. The function then returns
    // false although the good texts are in place, so false does not mean that the map is empty.
    for (xmlNodePtr node = root->children; node != nullptr; node = node->next)
    {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const int32_t line = static_cast<int32_t>(xmlGetLineNo(node));
        if (xmlStrcmp(node->name, ToXml("string")) != 0)
        {
            FormatWString(message, L"Wrong node name (%s) at line %ld", Utf8ToWString(FromXml(node->name)).c_str(),
                          line);
            AddMessage(errors_, message);
            continue;
        }
        // Only the first attribute is examined, so "name" has to come first; an element with
        // another attribute ahead of it is refused.
        const xmlAttrPtr attribute = node->properties;
        if (attribute == nullptr)
        {
            FormatWString(message, L"Can't find properties attribute at line %ld", line);
            AddMessage(errors_, message);
            continue;
        }
        if (attribute->type != XML_ATTRIBUTE_NODE)
        {
            FormatWString(message, L"Invalid properties attribute at line %ld", line);
            AddMessage(errors_, message);
            continue;
        }
        if (xmlStrcmp(attribute->name, ToXml("name")) != 0)
        {
            FormatWString(message, L"Wrong properties attribute name (%s) at line %ld",
                          Utf8ToWString(FromXml(attribute->name)).c_str(), line);
            AddMessage(errors_, message);
            continue;
        }
        std::string key;
        xml::GetAttribute(node, "name", key);
        std::string text;
        const xmlNodePtr child = node->children;
        // Only the first child is read, so text behind a nested element or a comment is not picked
        // up. An element without text leaves the string empty, and AddString then uses the key as
        // its own translation.
        if (child != nullptr && (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
            child->content != nullptr)
            text = FromXml(child->content);
        if (!AddString(key, text))
            AddMessage(errors_, L"Can't add string to map");
    }
    return errors_.empty();
}

bool CEngine::AddString(const std::string& key, const std::string& text)
{
    // An empty key is the only case that returns false. A translation refused further down is
    // replaced by the key without an error.
    if (key.empty())
        return false;
    std::wstring wideKey = Utf8ToWString(key);
    UnescapeText(wideKey);
    if (text.empty())
    {
        strings_.emplace(wideKey, wideKey);
        return true;
    }
    std::wstring translation = Utf8ToWString(text);
    UnescapeText(translation);
    // Both texts are compared after unescaping, in the form callers will use. The first test wants
    // the same placeholders in the same order, the second the same argument types. Since emplace
    // never overwrites, the first of two equal keys in a file wins.
    if (CheckPlaceholders(wideKey, translation).ok && IsSafeFormatSubstitute(wideKey, translation))
        strings_.emplace(wideKey, translation);
    else
        strings_.emplace(wideKey, wideKey);
    return true;
}

void CEngine::AddKey(const std::string& text)
{
    if (text.empty())
        return;
    std::wstring key = Utf8ToWString(text);
    UnescapeText(key);
    // A key that already has a translation keeps it.
    strings_.emplace(key, key);
}

void CEngine::SetTranslation(const std::wstring& key, std::wstring_view translation)
{
    // Unlike AddString, this replaces an existing entry and takes the text as given, without
    // unescaping. A null view stores an empty translation.
    strings_[key].assign(translation.data() == nullptr ? std::wstring_view() : translation);
}

void CEngine::AddMissingKeys(const CEngine& source)
{
    for (const auto& [key, translation] : source.strings_)
        strings_.emplace(key, translation);
}

// Finds the keys held here that the source lacks. They stay in the map and are still translated,
// but ScriviXML leaves them out. The set is a snapshot, so it has to be collected again after keys
// change.
void CEngine::CollectObsoleteKeys(const CEngine& source)
{
    excludedKeys_.clear();
    for (const auto& entry : strings_)
        if (source.strings_.count(entry.first) == 0)
            excludedKeys_.insert(entry.first);
}

void CEngine::EscapeText(std::wstring& text)
{
    ReplaceAll(text, L"\n", L"\\n");
    ReplaceAll(text, L"\r", L"\\r");
    ReplaceAll(text, L"\t", L"\\t");
    ReplaceAll(text, L"\"", L"\\\"");
}

void CEngine::UnescapeText(std::wstring& text)
{
    ReplaceAll(text, L"\\n", L"\n");
    ReplaceAll(text, L"\\r", L"\r");
    ReplaceAll(text, L"\\t", L"\t");
    ReplaceAll(text, L"\\\"", L"\"");
}

bool CEngine::ScriviXML(const std::wstring& path) const
{
    xmlCheckVersion(20708);
    if (path.empty())
        return false;
    const xml::Doc doc(xmlNewDoc(ToXml("1.0")));
    if (doc == nullptr)
        return false;
    xmlNodePtr root = xml::NewRoot(doc.get(), "resources");
    for (const auto& [key, translation] : strings_)
    {
        if (key.empty() || excludedKeys_.count(key) != 0)
            continue;
        // Escaping works on copies, so the map keeps the real line breaks and tabs while the file
        // gets the two-character forms that loading turns back.
        std::wstring k = key;
        std::wstring t = translation;
        EscapeText(k);
        EscapeText(t);
        xml::SetAttribute(xml::AddTextElement(root, "string", WStringToUtf8(t)), "name", WStringToUtf8(k));
    }
    return xml::WriteDocumentText(xml::DumpIndented(doc.get(), "utf-8"), platform::fs::ToSystemPath(path));
}

// A file that exists but could not be read is neither backed up nor written over.
bool CEngine::Save() const { return !couldNotRead_ && ReplaceLanguageFile(*this, Utf8ToWString(GetFilePath())); }

namespace
{
// The backup's path, empty when none was made.
std::wstring MakeBackup(const std::wstring& path)
{
    if (path.empty())
        return {};
    const std::wstring backup = path + L"." + GetUtcTimeStamp() + L".backup";
    return IFileSystem::RenameIfFree(path, backup) ? backup : std::wstring();
}
} // namespace

void BackupLanguageFile(const std::wstring& path) { MakeBackup(path); }

bool ReplaceLanguageFile(const CEngine& engine, const std::wstring& path)
{
    // An empty result, as when no file exists yet, does not stop the write; it only means there is
    // nothing to move back. After a successful write the backup is kept.
    const std::wstring backup = MakeBackup(path);
    if (engine.ScriviXML(path))
        return true;
    if (!backup.empty())
        IFileSystem::RenameIfFree(backup, path);
    return false;
}

// Maps each placeholder's position to its text, so walking both maps gives the order of
// appearance. Key "%s: %d" with translation "%d: %s" has equal counts but fails the second loop,
// because its first pair is "%s" against "%d".
SPlaceholderCheck CheckPlaceholders(std::wstring_view key, std::wstring_view translation)
{
    static constexpr std::wstring_view kPlaceholders[] = {L"%s",  L"%d",   L"%u",   L"%f",   L"%ld", L"%lu",
                                                          L"%lf", L"%lld", L"%llu", L"%llf", L"%.0f"};
    SPlaceholderCheck result;
    std::map<size_t, std::wstring_view> inKey;
    std::map<size_t, std::wstring_view> inTranslation;
    for (std::wstring_view placeholder : kPlaceholders)
    {
        FindPlaceholder(key, placeholder, inKey);
        FindPlaceholder(translation, placeholder, inTranslation);
        // The maps grow with each placeholder and the loop stops at the first difference. All
        // earlier totals were equal, so a difference here comes from the current placeholder,
        // which the message can name.
        if (inKey.size() != inTranslation.size())
        {
            result.ok = false;
            FormatWString(result.message, L"The number of %s doesn't match between key and value",
                          std::wstring(placeholder).c_str());
            break;
        }
    }
    for (auto a = inKey.begin(), b = inTranslation.begin(); a != inKey.end() && b != inTranslation.end(); ++a, ++b)
    {
        if (a->second != b->second)
        {
            result.ok = false;
            result.message = L"The order of special chars (i.e. %%s, %%d, ...) must match";
            break;
        }
    }
    return result;
}

bool IsSafeFormatSubstitute(std::wstring_view key, std::wstring_view translation)
{
    // A format the engine refuses reads nothing from the refused conversion on, so the arguments
    // collected up to it are all that a call can read.
    std::vector<FormatArg> keyArgs;
    std::vector<FormatArg> translationArgs;
    const bool keyAccepted = GetFormatArgs(key, keyArgs);
    // A translation the engine refuses (%n, an unknown conversion) where its key is a sound
    // format is broken, whatever it would read.
    if (!GetFormatArgs(translation, translationArgs) && keyAccepted)
        return false;
    // Has to come before std::equal, which reads as many elements from the key's list as the
    // translation has. Fewer arguments pass: a translation that reads only the first of two leaves
    // the other unread.
    if (translationArgs.size() > keyArgs.size())
        return false;
    if (!std::equal(translationArgs.begin(), translationArgs.end(), keyArgs.begin()))
        return false;
    return !HasOversizedField(translation);
}

CEngine& GetEngine()
{
    // Created at the first call and then kept, so all the functions below see the same folder,
    // language and texts.
    static CEngine engine;
    return engine;
}

const wchar_t* gettext(std::wstring_view text) { return GetEngine().Translate(text); }

bool GettextSetFolderAndLanguage(const std::string& folder, const std::string& language)
{
    return GetEngine().SetFolderAndLanguage(folder, language);
}

bool GettextSetFolder(const std::string& folder) { return GetEngine().SetFolder(folder); }

bool GettextSetLanguage(const std::string& language) { return GetEngine().SetLanguage(language); }

std::string GettextGetFolder() { return GetEngine().GetFolder(); }

std::string GettextGetLanguage() { return GetEngine().GetLanguage(); }

std::string GettextGetFilePath() { return GetEngine().GetFilePath(); }

void GettextGetErrors(std::list<std::wstring>& out) { GetEngine().GetErrors(out); }
