#include "kel-lib-tkk/src/track-formats/xml-reading.h"

#include "platform/fs.h"

#include <libxml/uri.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace
{
// The file handed to libxml2 piece by piece as it asks, through one buffer: a track file of many
// megabytes is then held neither whole nor as libxml2's copy of it, which would cost about as much
// as its parse. Only regular files are read, and no more than libxml2 takes from memory.
class FileSource
{
public:
    bool Open(const std::wstring& path)
    {
        buffer_.reset(new (std::nothrow) char[kBufferSize]);
        return buffer_ != nullptr && file_.Open(path, platform::fs::File::Mode::ReadRegular);
    }
    bool Failed() const { return failed_; }

    static int Read(void* context, char* out, int size)
    {
        auto& source = *static_cast<FileSource*>(context);
        if (size <= 0)
            return 0;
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

// Parsed with the XML wrapper's options through the context, under the URL libxml2 would give the
// file had it read it itself; null when the file cannot be read whole or does not parse.
xml::Doc ReadDocument(const std::wstring& path, xmlParserCtxtPtr context)
{
    FileSource source;
    if (!source.Open(path))
        return nullptr;
    const xml::String url(xmlCanonicPath(xml::ToXml(platform::fs::ToSystemPath(path))));
    xml::Doc doc(xmlCtxtReadIO(context, &FileSource::Read, nullptr, &source, xml::FromXml(url.get()), nullptr,
                               xml::ParseOptions(false)));
    if (source.Failed())
        doc.reset();
    return doc;
}
} // namespace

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
    doc = context != nullptr ? ReadDocument(path, context.get()) : nullptr;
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
