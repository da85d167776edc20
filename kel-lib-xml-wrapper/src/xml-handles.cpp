/*
 * Screens names and text on their way into libxml2 trees, writes the trees out, and loads
 * documents from files. Functions that add nodes or attributes ask IsName about the name first and
 * pass the text through Safe or ContentText, both of which rest on TakeXmlChar walking the UTF-8
 * one character at a time. Output goes from DumpIndented, which borrows libxml2's thread-wide save
 * settings for the call, to WriteDocumentText. Input takes one of two routes: ReadFile loads all
 * the bytes and hands them to ParseMemory, while ReadFileInPieces lets the parser pull from a
 * FileSource living on the stack.
 */
#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include "kel-lib-util-func/src/text/text-conversion-utf8.h"
#include "platform/fs.h"

#include <libxml/uri.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string_view>

namespace xml
{
namespace
{
// Indentation settings are thread-wide in libxml2; a save uses the standard ones and puts back
// whatever the host had.
class StandardSaveSettings
{
public:
    // The initializer list captures the host's values before the body overwrites them, so the two
    // steps cannot be merged or swapped.
    StandardSaveSettings()
        : indent_(xmlIndentTreeOutput), indentString_(xmlTreeIndentString), noEmptyTags_(xmlSaveNoEmptyTags)
    {
        xmlIndentTreeOutput = 1;
        xmlTreeIndentString = "  ";
        xmlSaveNoEmptyTags = 0;
    }
    ~StandardSaveSettings()
    {
        xmlIndentTreeOutput = indent_;
        xmlTreeIndentString = indentString_;
        xmlSaveNoEmptyTags = noEmptyTags_;
    }
    // A copy would put the settings back twice, the second time possibly over values the host has
    // changed since.
    StandardSaveSettings(const StandardSaveSettings&) = delete;
    StandardSaveSettings& operator=(const StandardSaveSettings&) = delete;

private:
    int indent_;
    const char* indentString_;
    int noEmptyTags_;
};
// The characters XML 1.0 holds.
bool IsXmlChar(char32_t c)
{
    // The gaps between the ranges are the surrogates D800 to DFFF and the two values FFFE and
    // FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Takes the character at p (p < end) and moves p past it; false for a character XML cannot hold or
// a sequence that is no UTF-8 (a U+FFFD written as such is a character like any other).
bool TakeXmlChar(const unsigned char*& p, const unsigned char* end)
{
    if (*p < 0x80)
    {
        const unsigned char c = *p++;
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
    }
    const unsigned char* start = p;
    const char32_t c = textcodec::DecodeUtf8(p, end);
    // The decoder gives U+FFFD both for a broken sequence and for one really written in the text.
    // Only the bytes consumed tell them apart: exactly EF BF BD is genuine, anything else is
    // malformed.
    if (c == textcodec::kReplacement)
        return std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start)) ==
               kReplacementUtf8;
    return IsXmlChar(c);
}

// Length of the reference at the start of the text ('&' to ';'), or 0 when it is none that a
// document without declarations resolves to a character it holds; the character in `out`.
size_t ReferenceLength(std::string_view text, char32_t& out)
{
    // The names include the semicolon, so "&amp" without one matches nothing and stays literal
    // text.
    static constexpr struct
    {
        std::string_view name;
        char value;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& entity : kEntities)
        if (text.substr(0, entity.name.size()) == entity.name)
        {
            out = static_cast<char32_t>(entity.value);
            return entity.name.size();
        }
    // The shortest numeric reference is "&#9;", four bytes; the size test also makes reading
    // text[1] and text[2] valid.
    if (text.size() < 4 || text[1] != '#')
        return 0;
    // Only a lower-case x marks hexadecimal, as in XML; "&#X41;" fails on the X as a decimal digit
    // and gives 0.
    const bool hex = text[2] == 'x';
    size_t i = hex ? 3 : 2;
    uint32_t value = 0;
    const size_t first = i;
    // For "&#x41;" the loop starts at index 3, takes 4 and then 1 to reach 65, and stops at the
    // semicolon at index 5; the length returned is 6 and the character is 'A'.
    for (; i < text.size() && text[i] != ';'; ++i)
    {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return 0;
        value = value * (hex ? 16 : 10) + digit;
        // Checking after each digit keeps the value small enough that the next multiplication by
        // 16 fits in 32 bits, however many digits follow.
        if (value > 0x10FFFF)
            return 0;
    }
    // Refuses "&#x;" (no digits), a reference with no semicolon before the text ends, and
    // characters such as "&#0;" that XML cannot hold.
    if (i == first || i == text.size() || !IsXmlChar(value))
        return 0;
    out = value;
    return i + 1;
}
} // namespace

bool IsSafeText(std::string_view utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p != end)
        if (!TakeXmlChar(p, end))
            return false;
    return true;
}

std::string SafeText(std::string_view utf8)
{
    if (IsSafeText(utf8))
        return std::string(utf8);
    std::string out;
    // A single bad byte grows to three, so the eight spare bytes cover four such replacements
    // before the string has to grow.
    out.reserve(utf8.size() + 8);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p != end)
    {
        const unsigned char* start = p;
        if (TakeXmlChar(p, end))
            out.append(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
        else
            out += kReplacementUtf8;
    }
    return out;
}

std::string SafeText(std::wstring_view text) { return SafeText(textcodec::ToUtf8<wchar_t>(text)); }

std::string ContentText(std::string_view content)
{
    if (content.find('&') == std::string_view::npos)
        return SafeText(content);
    std::string out;
    // A reference takes at least four bytes and a UTF-8 character at most four, so resolving never
    // makes the text longer than this.
    out.reserve(content.size());
    // One pass from left to right, and resolved characters are not looked at again: "&amp;lt;"
    // becomes "&lt;", not "<".
    for (size_t i = 0; i < content.size();)
    {
        char32_t c = 0;
        const size_t n = content[i] == '&' ? ReferenceLength(content.substr(i), c) : 0;
        if (n == 0)
        {
            out.push_back(content[i++]);
            continue;
        }
        char units[4];
        out.append(units, textcodec::EncodeUtf8(c, units));
        i += n;
    }
    // Filtering comes last because the bytes copied singly above were not checked.
    return SafeText(out);
}

namespace
{
bool IsAsciiNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
bool IsAsciiNameChar(char c) { return IsAsciiNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The text as a document may hold it: the text itself when it is (a route's coordinates are not
// copied), else its filtered copy, kept in `storage`.
const xmlChar* Safe(const std::string& text, std::string& storage)
{
    // The pointer returned points into `text` or `storage`, so both must outlive its use. An
    // embedded zero byte counts as unsafe and is replaced, so libxml2 does not see the text cut
    // short there.
    if (IsSafeText(text))
        return ToXml(text);
    storage = SafeText(text);
    return ToXml(storage);
}
} // namespace

bool IsName(const std::string& name)
{
    // The names a writer gives are ASCII; libxml2 judges the others.
    bool ascii = !name.empty() && IsAsciiNameStart(name[0]);
    for (size_t i = 1; ascii && i < name.size(); ++i)
        ascii = IsAsciiNameChar(name[i]);
    // IsSafeText runs first because xmlValidateName stops at a zero byte and would judge only the
    // part of the name before it.
    return ascii || (IsSafeText(name) && xmlValidateName(ToXml(name), 0) == 0);
}

xmlNodePtr NewRoot(xmlDocPtr doc, const std::string& name)
{
    if (doc == nullptr || !IsName(name))
        return nullptr;
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, ToXml(name), nullptr);
    // xmlDocSetRootElement unlinks the old root and hands it back to the caller, who must free it;
    // pointers into the old tree are invalid afterwards.
    if (root != nullptr)
        if (xmlNodePtr old = xmlDocSetRootElement(doc, root))
            xmlFreeNode(old);
    return root;
}

xmlNodePtr AddElement(xmlNodePtr parent, const std::string& name)
{
    // With a null namespace the child takes over its parent's.
    return parent != nullptr && IsName(name) ? xmlNewChild(parent, nullptr, ToXml(name), nullptr) : nullptr;
}

xmlNodePtr AddTextElement(xmlNodePtr parent, const std::string& name, const std::string& text)
{
    if (parent == nullptr || !IsName(name))
        return nullptr;
    std::string storage;
    // xmlNewTextChild takes '&' literally, whereas xmlNewChild would read references in its
    // content.
    return xmlNewTextChild(parent, nullptr, ToXml(name), Safe(text, storage));
}

xmlNodePtr AddContentElement(xmlNodePtr parent, const std::string& name, const std::string& content)
{
    xmlNodePtr node = AddElement(parent, name);
    if (node == nullptr || content.empty())
        return node;
    if (content.find('&') == std::string::npos)
    {
        std::string storage;
        xmlNodeAddContent(node, Safe(content, storage));
    }
    else if (const std::string text = ContentText(content); !text.empty())
        xmlNodeAddContent(node, ToXml(text));
    return node;
}

bool SetAttribute(xmlNodePtr node, const std::string& name, const std::string& value)
{
    std::string storage;
    // libxml2 copies the value, so `storage` need only last for this call.
    return node != nullptr && IsName(name) && xmlSetProp(node, ToXml(name), Safe(value, storage)) != nullptr;
}

void SetText(xmlNodePtr node, const std::string& text)
{
    if (node == nullptr)
        return;
    std::string storage;
    const xmlChar* safe = Safe(text, storage);
    // A text node takes its content as it stands; an element would read references in it.
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
    {
        xmlNodeSetContent(node, safe);
        return;
    }
    // Null content frees the element's children, so pointers to them must not be kept. The text is
    // then added by xmlNodeAddContent, which does not interpret it: "a&amp;b" stays those seven
    // characters.
    xmlNodeSetContent(node, nullptr);
    if (*safe != 0)
        xmlNodeAddContent(node, safe);
}

void AppendText(xmlNodePtr node, const std::string& text)
{
    if (node == nullptr || text.empty())
        return;
    std::string storage;
    xmlNodeAddContent(node, Safe(text, storage));
}

DocumentText DumpIndented(xmlDocPtr doc, const char* encoding)
{
    // Needs a name: an unnamed temporary would restore the host's settings before the dump below
    // ran.
    const StandardSaveSettings settings;
    return DumpDocument(doc, encoding, true);
}

bool WriteDocumentText(const DocumentText& text, const std::string& systemPath, std::wstring* failure)
{
    // A failed dump has size 0, so the existing file is left untouched instead of being emptied.
    if (text.size > 0)
        return platform::fs::ReplaceFileContents(systemPath, text.data(), static_cast<size_t>(text.size), failure);
    if (failure != nullptr)
        *failure = L"the document could not be written out";
    return false;
}

bool ReadRegularFile(std::wstring_view path, std::string& bytes, platform::SysError* cause)
{
    bytes.clear();
    // Stands as the reported cause if an exception leaves the read before it assigns a result.
    platform::SysError why = platform::SysError::OutOfMemory;
    try
    {
        why = platform::fs::ReadRegularFile(path, bytes);
        // libxml2 takes no more than INT_MAX bytes from memory.
        if (why == platform::SysError::None && bytes.size() > static_cast<size_t>(INT_MAX))
            why = platform::SysError::FileTooLarge;
    }
    catch (const std::exception&)
    {
    }
    if (cause != nullptr)
        *cause = why;
    if (why == platform::SysError::None)
        return true;
    // Drops whatever was read, including a complete file that turned out too large, so a failure
    // never leaves bytes behind.
    bytes.clear();
    return false;
}

Doc ParseMemory(std::string_view bytes, const char* url, int options, xmlParserCtxtPtr context)
{
    // The size must be checked before the narrowing to int below.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    const int size = static_cast<int>(bytes.size());
    if (context != nullptr)
        return Doc(xmlCtxtReadMemory(context, bytes.data(), size, url, nullptr, options));
    return Doc(xmlReadMemory(bytes.data(), size, url, nullptr, options));
}

Doc ReadFile(std::wstring_view path, int options, xmlParserCtxtPtr context, platform::SysError* readError)
{
    std::string bytes;
    if (!ReadRegularFile(path, bytes, readError))
        return nullptr;
    // Owns the allocated path until the parse is over; by now the read error is already None, so a
    // null result from here on means the parse failed.
    const String url(xmlCanonicPath(ToXml(platform::fs::ToSystemPath(path))));
    return ParseMemory(bytes, FromXml(url.get()), options, context);
}

namespace
{
// The file handed to libxml2 piece by piece as it asks, through one buffer: a track file of many
// megabytes is then held neither whole nor as libxml2's copy of it, which would cost about as much
// as its parse. Only regular files are read, and no more than libxml2 takes from memory.
class FileSource
{
public:
    bool Open(std::wstring_view path)
    {
        buffer_.reset(new (std::nothrow) char[kBufferSize]);
        return buffer_ != nullptr && file_.Open(path, platform::fs::File::Mode::ReadRegular);
    }
    bool Failed() const { return failed_; }

    // Follows libxml2's read callback contract: a positive count of bytes, 0 at the end of input,
    // -1 on error.
    static int Read(void* context, char* out, int size)
    {
        auto& source = *static_cast<FileSource*>(context);
        if (size <= 0)
            return 0;
        // Refills only once everything held is handed out. With requests of 4000 bytes, a full
        // buffer of 262144 serves 65 of them whole, then a short one of 2144, and the next call
        // reads the file again.
        if (source.at_ == source.held_)
        {
            const int64_t n = source.file_.Read(source.buffer_.get(), kBufferSize);
            source.total_ += n > 0 ? static_cast<uint64_t>(n) : 0;
            if (n < 0 || source.total_ > static_cast<uint64_t>(INT_MAX))
            {
                source.failed_ = true;
                return -1;
            }
            source.at_ = 0;
            // At the end of the file n is 0, so nothing is held, the copy below moves no bytes and
            // 0 is returned.
            source.held_ = static_cast<size_t>(n);
        }
        const size_t n = std::min(static_cast<size_t>(size), source.held_ - source.at_);
        std::memcpy(out, source.buffer_.get() + source.at_, n);
        source.at_ += n;
        return static_cast<int>(n);
    }

private:
    static constexpr size_t kBufferSize = size_t(256) << 10;
    platform::fs::File file_;
    std::unique_ptr<char[]> buffer_;
    size_t at_ = 0, held_ = 0;
    uint64_t total_ = 0;
    bool failed_ = false;
};

} // namespace

Doc ReadFileInPieces(std::wstring_view path, int options, xmlParserCtxtPtr context)
{
    FileSource source;
    if (!source.Open(path))
        return nullptr;
    const String url(xmlCanonicPath(ToXml(platform::fs::ToSystemPath(path))));
    // The parse finishes inside this call, so a source on the stack is enough, and the null close
    // callback leaves it to this function.
    Doc doc(xmlCtxtReadIO(context, &FileSource::Read, nullptr, &source, FromXml(url.get()), nullptr, options));
    // A parser in recovery mode may still return a tree built from the part before a read error;
    // dropping it keeps a truncated file from passing as a whole one.
    if (source.Failed())
        doc.reset();
    return doc;
}
} // namespace xml
