// Binary atom-tag encoders.
#include "kel-lib-atom-tag/src/iAtomTagEnc.h"

#include <cstring>
#include <new>

#include "kel-lib-atom-tag/src/atom-tag-detail.h"
#include "logging/log.h"

using namespace atomtag_detail;

namespace
{
// Builds binary tags: a 12-byte header with a 32-bit length, the payload, and an 8-byte trailer
// that repeats the name and carries a checksum. The free functions append a tag to a vector,
// replace a vector's contents with one, or write it to fixed memory. CBinAtomTagEnc collects tags
// in one buffer and allows nesting: OpenTag remembers where a header begins, and CloseTag fills in
// its length and adds the trailer. Tags close in reverse order of opening, so a parent's length
// and checksum cover its finished children.
constexpr uint64_t kMaxPayload = UINT32_MAX;

bool PayloadOk(const uint8_t* payload, size_t length)
{
    // A null payload is accepted only with length 0, which gives an empty tag of 20 bytes.
    return length <= kMaxPayload && (payload != nullptr || length == 0);
}

// True when p lies inside v's storage: such a source must be read before v grows.
bool Inside(const std::vector<uint8_t>& v, const uint8_t* p)
{
    return p != nullptr && !v.empty() && p >= v.data() && p < v.data() + v.size();
}

// Appends header, payload and trailer at the end of `out`. The payload must not alias `out`.
void AppendTag(std::vector<uint8_t>& out, uint32_t code, const uint8_t* payload, size_t length, uint8_t version)
{
    const size_t s = out.size();
    // A 5-byte payload adds 25 bytes, with the trailer 17 bytes after the old end. The resize may
    // move the storage, so `h` is taken afterwards.
    out.resize(s + length + kFrame);
    uint8_t* h = out.data() + s;
    MakeBinAtomTagHeader(h, code, static_cast<uint32_t>(length), version);
    if (length != 0)
        std::memcpy(h + kHeader, payload, length);
    MakeBinAtomTagTrailer(h + kHeader + length, code, AtomTagChecksum(payload, length));
}
} // namespace

bool AppendBinAtomTag(std::vector<uint8_t>& out, const char* name, const uint8_t* payload, size_t payloadLength,
                      uint8_t version)
{
    if (!PayloadOk(payload, payloadLength))
        return false;
    if (Inside(out, payload))
    {
        // Growing `out` could free the bytes `payload` points to, so they are copied first.
        const std::vector<uint8_t> copy(payload, payload + payloadLength);
        AppendTag(out, PackTagName(name), copy.data(), payloadLength, version);
    }
    else
        AppendTag(out, PackTagName(name), payload, payloadLength, version);
    return true;
}

bool AppendBinAtomTag(std::vector<uint8_t>& out, const char* name, const std::vector<uint8_t>& payload, uint8_t version)
{
    return AppendBinAtomTag(out, name, payload.data(), payload.size(), version);
}

// Unlike AppendBinAtomTag, this replaces what `out` held; a refused payload leaves it untouched.
bool EncodeBinAtomTag(std::vector<uint8_t>& out, uint32_t packedName, const uint8_t* payload, size_t payloadLength,
                      uint8_t version)
{
    if (!PayloadOk(payload, payloadLength))
        return false;
    if (Inside(out, payload))
    {
        // The tag is built apart because the payload lives in `out`. After the swap the old
        // storage is released, so the caller's `payload` pointer is no longer valid.
        std::vector<uint8_t> tag;
        AppendTag(tag, packedName, payload, payloadLength, version);
        out.swap(tag);
        return true;
    }
    out.clear();
    AppendTag(out, packedName, payload, payloadLength, version);
    return true;
}

size_t WriteBinAtomTag(uint8_t* destination, size_t capacity, uint32_t packedName, const uint8_t* payload,
                       size_t payloadLength, uint8_t version)
{
    // A tag that does not fit is not begun: no partial tag is left in the destination.
    if (destination == nullptr || !PayloadOk(payload, payloadLength) || capacity < kFrame ||
        capacity - kFrame < payloadLength)
        return 0;
    // The payload may overlap the destination, so it is summed first, then moved, and only then
    // are header and trailer written over bytes it may have occupied.
    const uint16_t sum = AtomTagChecksum(payload, payloadLength);
    if (payloadLength != 0)
        std::memmove(destination + kHeader, payload, payloadLength);
    MakeBinAtomTagHeader(destination, packedName, static_cast<uint32_t>(payloadLength), version);
    MakeBinAtomTagTrailer(destination + kHeader + payloadLength, packedName, sum);
    return payloadLength + kFrame;
}

size_t WriteBinAtomTag(uint8_t* destination, size_t capacity, const char* name, const uint8_t* payload,
                       size_t payloadLength, uint8_t version)
{
    return WriteBinAtomTag(destination, capacity, PackTagName(name), payload, payloadLength, version);
}

IAtomTagEnc* IAtomTagEnc::createMe(int32_t type)
{
    if (type != 0)
    {
        LogMessage(klog::kAtomTag, klog::kWarning, {"kel-lib-atom-tag/src/iAtomTagEnc", "IAtomTagEnc::createMe"},
                   L"Atom tag encoder type <%d> not implemented", type);
        return nullptr;
    }
    return new (std::nothrow) CBinAtomTagEnc();
}

IAtomTagEncoderBin* IAtomTagEncoderBin::createMe() { return new (std::nothrow) CAtomTagEncoder(); }

void CBinAtomTagEnc::OpenTag(const char* name, uint8_t version)
{
    const size_t s = buffer_.size();
    // An offset is kept, not a pointer, since later additions may move the buffer. The header's
    // length stays 0 until CloseTag.
    openTags_.push_back(s);
    buffer_.resize(s + kHeader);
    MakeBinAtomTagHeader(buffer_.data() + s, PackTagName(name), 0, version);
}

bool CBinAtomTagEnc::AddTag(const char* name, const uint8_t* payload, size_t payloadLength, uint8_t version)
{
    return AppendBinAtomTag(buffer_, name, payload, payloadLength, version);
}

bool CBinAtomTagEnc::AddTag(const char* name, const std::string& payload, uint8_t version)
{
    return AddTag(name, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), version);
}

bool CBinAtomTagEnc::AddTag(const char* name, const std::vector<uint8_t>& payload, uint8_t version)
{
    return AddTag(name, payload.data(), payload.size(), version);
}

// Adds bytes without a frame; if a tag is open they become part of its payload.
void CBinAtomTagEnc::AddRaw(const uint8_t* bytes, size_t count)
{
    if (bytes == nullptr || count == 0)
        return;
    if (Inside(buffer_, bytes))
    {
        // The source is remembered as an offset because the resize may move it; inserting a
        // vector's own range into itself is not allowed.
        const size_t from = static_cast<size_t>(bytes - buffer_.data());
        const size_t s = buffer_.size();
        buffer_.resize(s + count);
        std::memmove(buffer_.data() + s, buffer_.data() + from, count);
        return;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + count);
}

bool CBinAtomTagEnc::CloseTag()
{
    if (openTags_.empty())
        return false;
    const size_t o = static_cast<size_t>(openTags_.back());
    const size_t s = buffer_.size();
    const size_t length = s - o - kHeader;
    // A tag too long for the length field stays open and the buffer is unchanged, as the pop comes
    // only after this test.
    if (length > kMaxPayload)
        return false;
    openTags_.pop_back();
    uint8_t* h = buffer_.data() + o;
    WriteLE32(h + 6, static_cast<uint32_t>(length));
    const uint32_t code = ReadLE32(h + 2);
    // Name and checksum are read before the resize, which may leave `h` dangling. An inner tag
    // with 3 payload bytes takes 23, so an outer tag holding only it gets length 23.
    const uint16_t sum = AtomTagChecksum(h + kHeader, length);
    buffer_.resize(s + kTrailer);
    MakeBinAtomTagTrailer(buffer_.data() + s, code, sum);
    return true;
}

void CBinAtomTagEnc::CloseAllTags()
{
    // This stops when no tag is open, or at one too long to close, which then stays open with
    // those around it.
    while (CloseTag())
    {
    }
}

uint8_t* CBinAtomTagEnc::Clear()
{
    buffer_.clear();
    // The offsets refer to the discarded bytes, so they must go too.
    openTags_.clear();
    // The buffer is empty now, so the returned pointer must not be read through and may be null.
    return buffer_.data();
}
