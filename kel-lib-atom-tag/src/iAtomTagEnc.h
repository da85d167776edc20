#pragma once
// The atom-tag container: named, versioned, checksummed chunks, in binary and in text form.
//
// Binary tag (little-endian, no padding), payload length L:
//   0 '<'  1 'h'  2..5 name (NUL padded)  6..9 L (uint32)  10 version  11 '>'
//   12..12+L-1 payload
//   12+L '<'  13+L..16+L name  17+L..18+L checksum (uint16)  19+L '>'
// The checksum is the byte sum of the payload modulo 65,536. A whole tag is L + 20 bytes.
//
// Text tag: '<' 'h' name(4) length(10 decimal digits) version-char '>' CR LF payload
//           '<' name(4) checksum(6 decimal digits) '>' [CR LF]; the length and the checksum
//           cover the CR LF before the payload.
//
// Every decoder checks lengths and offsets against the buffer it is given and never reads outside
// it; sizes and offsets are 64-bit. Decoded records point into the decoded buffer and do not own
// it.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

// One decoded tag.
struct SAtomTagInfo
{
    std::string name;                 // name characters up to the first NUL, at most 4
    const uint8_t* start = nullptr;   // first byte of the header
    const uint8_t* payload = nullptr; // first payload byte
    uint32_t payloadLength = 0;       // the header's length field
    uint64_t totalLength = 0;         // the whole tag in bytes (payload length + 20 in binary form)
    uint8_t version = 0;
};

// Callbacks of WalkAtomTags.
class IExternalHelper
{
public:
    virtual ~IExternalHelper() = default;
    // A valid tag; false stops the walk.
    virtual bool FoundTag(const SAtomTagInfo& tag) = 0;
    // No valid tag starts at `offset` (which may lie in the last 20 bytes of the buffer): returns
    // the number of bytes to advance (values below 1 advance by 1), or -1 to stop the walk.
    virtual int64_t ParseDataRecords(const uint8_t* buffer, size_t length, size_t offset) = 0;
};

class IAtomTagDecoderBin
{
public:
    virtual ~IAtomTagDecoderBin() = default;
    static IAtomTagDecoderBin* createMe();
};

class CAtomTagDecoder : public IAtomTagDecoderBin
{
public:
    ~CAtomTagDecoder() override = default;
};

// ---- Binary decoders -------------------------------------------------------------------------

// Offset just past the first valid tag at or after `start`; 0 when there is none (info untouched).
size_t ScanBinAtomTag(const uint8_t* buffer, size_t length, SAtomTagInfo& info, size_t start);
// Append every tag found by scanning from offset 0; the container's contents are kept.
void DecodeAtomTags(const uint8_t* buffer, size_t length, std::vector<SAtomTagInfo>& tags);
void DecodeAtomTagsToList(const uint8_t* buffer, size_t length, std::list<SAtomTagInfo>& tags);

// Hands every valid tag to FoundTag and every other offset to ParseDataRecords, in buffer order.
// True when the end of the buffer was reached, false when a callback stopped the walk.
bool WalkAtomTags(const uint8_t* buffer, size_t length, IExternalHelper* helper);
// One step of the walk from `start`: offset past the tag handed to FoundTag, -1 when a callback
// stopped, 0 at the end of the buffer.
int64_t WalkNextAtomTag(const uint8_t* buffer, size_t length, size_t start, IExternalHelper* helper);

// As ScanBinAtomTag, for tags whose header and trailer name is one of `names`.
size_t FindAtomTag(const uint8_t* buffer, size_t length, const std::vector<std::string>& names, SAtomTagInfo& info,
                   size_t start);
void DecodeNamedAtomTags(const uint8_t* buffer, size_t length, const std::vector<std::string>& names,
                         std::vector<SAtomTagInfo>& tags);
void DecodeNamedAtomTagsToList(const uint8_t* buffer, size_t length, const std::vector<std::string>& names,
                               std::list<SAtomTagInfo>& tags);

// First valid tag named `name` (null: any name) at or after `start`: its payload is copied into
// `payload` (emptied first) and its version stored. Offset past the tag, 0 when none.
size_t FindAtomTagPayload(const uint8_t* buffer, size_t length, const char* name, std::vector<uint8_t>& payload,
                          uint8_t* version, size_t start);
// True when the buffer starts with a valid tag named `name` (null: any) of exactly
// `expectedLength` payload bytes; the payload is then copied to `destination`.
bool ReadBinAtomTag(const uint8_t* buffer, size_t size, const char* name, uint8_t* destination, size_t expectedLength,
                    uint8_t* version);

// First tag of any name at or after `start` (checksum tested when `verifyChecksum` is non-zero).
// Outputs may be null. Offset past the tag; 0 when none, with the outputs set to null and zero.
size_t FindNextBinAtomTag(const uint8_t* buffer, size_t length, uint32_t* packedName, const uint8_t** payload,
                          uint32_t* payloadLength, uint8_t* version, size_t start, int verifyChecksum);
size_t FindBinAtomTagByCode(const uint8_t* buffer, size_t length, uint32_t packedName, const uint8_t** payload,
                            uint32_t* payloadLength, uint8_t* version, size_t start, int verifyChecksum);
size_t FindBinAtomTagByName(const uint8_t* buffer, size_t length, const char* name, const uint8_t** payload,
                            uint32_t* payloadLength, uint8_t* version, size_t start, int verifyChecksum);
// Quick search for a header ("<h" and '>' at byte 11; nothing else tested). 1 when found.
int FindBinAtomTagHeader(const uint8_t* buffer, size_t length, uint32_t* packedName, uint32_t* payloadLength,
                         uint8_t* version);

// Views of a 12-byte header the caller knows to be there.
uint32_t GetBinAtomTagLength(const uint8_t* header);
int GetBinAtomTagCode(const uint8_t* header, uint32_t* packedName);
void GetBinAtomTagNameBytes(const uint8_t* header, std::vector<uint8_t>& nameBytes);

// The name's characters up to its first NUL, at most 4, little-endian (first character lowest).
uint32_t PackTagName(const char* name);
uint16_t AtomTagChecksum(const uint8_t* bytes, size_t length);

// Write one header (12 bytes) or trailer (8 bytes); the size written, -1 for a null destination.
int WriteBinAtomTagHeader(uint8_t* destination, const char* name, uint32_t payloadLength, uint8_t version);
int WriteBinAtomTagHeader(uint8_t* destination, uint32_t packedName, uint32_t payloadLength, uint8_t version);
int WriteBinAtomTagTrailer(uint8_t* destination, const char* name, const uint8_t* payload, size_t payloadLength);
int WriteBinAtomTagTrailer(uint8_t* destination, uint32_t packedName, const uint8_t* payload, size_t payloadLength);

constexpr size_t AtomTagBinHeaderSize() { return 12; }
constexpr size_t AtomTagBinTrailerSize() { return 8; }

// ---- Binary encoders -------------------------------------------------------------------------
// They refuse (false / 0, nothing written) a payload longer than the 32-bit length field, or a null
// payload with a non-zero length.

bool AppendBinAtomTag(std::vector<uint8_t>& out, const char* name, const uint8_t* payload, size_t payloadLength,
                      uint8_t version);
bool AppendBinAtomTag(std::vector<uint8_t>& out, const char* name, const std::vector<uint8_t>& payload,
                      uint8_t version);
// `out` becomes exactly one tag.
bool EncodeBinAtomTag(std::vector<uint8_t>& out, uint32_t packedName, const uint8_t* payload, size_t payloadLength,
                      uint8_t version);
// Writes one whole tag; its size, or 0 (nothing written) when it does not fit `capacity`.
size_t WriteBinAtomTag(uint8_t* destination, size_t capacity, const char* name, const uint8_t* payload,
                       size_t payloadLength, uint8_t version);
size_t WriteBinAtomTag(uint8_t* destination, size_t capacity, uint32_t packedName, const uint8_t* payload,
                       size_t payloadLength, uint8_t version);

// Builds a buffer of tags that may nest: OpenTag, content (tags or raw bytes), CloseTag.
class IAtomTagEnc
{
public:
    virtual ~IAtomTagEnc() = default;
    virtual void OpenTag(const char* name, uint8_t version) = 0;
    // False (nothing appended) for a payload the length field cannot hold.
    virtual bool AddTag(const char* name, const uint8_t* payload, size_t payloadLength, uint8_t version) = 0;
    virtual bool AddTag(const char* name, const std::string& payload, uint8_t version) = 0;
    virtual bool AddTag(const char* name, const std::vector<uint8_t>& payload, uint8_t version) = 0;
    virtual void AddRaw(const uint8_t* bytes, size_t count) = 0;
    // Closes the innermost open tag; false when none is open (or its payload outgrew the length
    // field, in which case it stays open).
    virtual bool CloseTag() = 0;
    virtual void CloseAllTags() = 0;
    virtual std::vector<uint8_t>& GetBuffer() = 0;
    virtual size_t GetSize() = 0;
    // Empties the buffer (keeping its storage) and forgets every open tag.
    virtual uint8_t* Clear() = 0;

    // Type 0: a binary encoder; other types are logged and give null. The caller deletes it.
    static IAtomTagEnc* createMe(int32_t type);
};

class CAtomTagEncBase : public IAtomTagEnc
{
public:
    ~CAtomTagEncBase() override = default;

protected:
    std::vector<uint8_t> buffer_;
    std::vector<uint64_t> openTags_; // header offsets of the tags opened and not closed
};

class CBinAtomTagEnc : public CAtomTagEncBase
{
public:
    ~CBinAtomTagEnc() override = default;
    void OpenTag(const char* name, uint8_t version) override;
    bool AddTag(const char* name, const uint8_t* payload, size_t payloadLength, uint8_t version) override;
    bool AddTag(const char* name, const std::string& payload, uint8_t version) override;
    bool AddTag(const char* name, const std::vector<uint8_t>& payload, uint8_t version) override;
    void AddRaw(const uint8_t* bytes, size_t count) override;
    bool CloseTag() override;
    void CloseAllTags() override;
    std::vector<uint8_t>& GetBuffer() override { return buffer_; }
    size_t GetSize() override { return buffer_.size(); }
    uint8_t* Clear() override;
};

class IAtomTagEncoderBin
{
public:
    virtual ~IAtomTagEncoderBin() = default;
    static IAtomTagEncoderBin* createMe();
};

class CAtomTagEncoder : public IAtomTagEncoderBin
{
public:
    ~CAtomTagEncoder() override = default;
};

// ---- Text form -------------------------------------------------------------------------------

constexpr size_t AtomTagTxtHeaderSize() { return 18; }

// Header (18 characters) and trailer (12 characters) writers; the name's four packed bytes are
// written as they are (a three-letter name keeps its NUL). Size written, -1 for a null
// destination.
int WriteTxtAtomTagHeader(uint8_t* destination, const char* name, uint32_t length, uint8_t version);
int WriteTxtAtomTagHeader(uint8_t* destination, uint32_t packedName, uint32_t length, uint8_t version);
int WriteTxtAtomTagTrailer(uint8_t* destination, const char* name, const uint8_t* counted, size_t count);
int WriteTxtAtomTagTrailer(uint8_t* destination, uint32_t packedName, const uint8_t* counted, size_t count);

// Convert an 18-character text header / 12-character text trailer to the binary 12 / 8 bytes.
void ParseTxtAtomTagHeader(uint8_t* binaryHeader, const uint8_t* textHeader);
void ParseTxtAtomTagTrailer(uint8_t* binaryTrailer, const uint8_t* textTrailer);
// Reads the decimal number of a text header (kind 1) or trailer (kind 0); the position where
// reading stopped.
int ParseTxtAtomTagNumber(uint32_t* value, const uint8_t* text, int kind);

// Quick search for a text tag named `name` (null or empty: any) from `start`; no checksum test.
// Outputs may be null and are zeroed first. Offset past the trailer, -1 when none.
int64_t FindTxtAtomTag(const uint8_t* buffer, size_t length, const char* name, uint32_t* packedName,
                       const uint8_t** counted, size_t* countedLength, uint8_t* version, size_t start);

class IAtomTagEncoderTxt
{
public:
    virtual ~IAtomTagEncoderTxt() = default;
    // Appends one text tag and CR LF; false (nothing appended) when the payload is too long.
    virtual bool Encode(std::vector<uint8_t>& out, const char* name, const std::vector<uint8_t>& payload,
                        uint8_t version) = 0;
    static IAtomTagEncoderTxt* createMe();
};

class CAtomTagEncoderTxt : public IAtomTagEncoderTxt
{
public:
    CAtomTagEncoderTxt();
    ~CAtomTagEncoderTxt() override = default;
    bool Encode(std::vector<uint8_t>& out, const char* name, const std::vector<uint8_t>& payload,
                uint8_t version) override;

private:
    std::string header_;
    std::string trailer_;
};

class IAtomTagDecoderTxt
{
public:
    virtual ~IAtomTagDecoderTxt() = default;
    virtual void DecodeAll(const uint8_t* buffer, size_t length, std::vector<SAtomTagInfo>& tags) = 0;
    // Offset past the next valid text tag's trailer at or after `start`, 0 when none.
    virtual size_t NextTag(const uint8_t* buffer, size_t length, SAtomTagInfo& info, size_t start) = 0;
    virtual size_t GetHeaderSize() = 0;
    virtual size_t GetTrailerSize() = 0;
    static IAtomTagDecoderTxt* createMe();
};

class CAtomTagDecoderTxt : public IAtomTagDecoderTxt
{
public:
    ~CAtomTagDecoderTxt() override = default;
    void DecodeAll(const uint8_t* buffer, size_t length, std::vector<SAtomTagInfo>& tags) override;
    size_t NextTag(const uint8_t* buffer, size_t length, SAtomTagInfo& info, size_t start) override;
    size_t GetHeaderSize() override { return 18; }
    size_t GetTrailerSize() override { return 12; }
};

// ---- Key=value payload items: key '=' value '|' CR LF --------------------------------------------

class IAtomTagDataFormatter
{
public:
    virtual ~IAtomTagDataFormatter() = default;
    virtual bool AddDouble(std::vector<uint8_t>& out, const std::string& key, double value) = 0;
    virtual bool AddFloat(std::vector<uint8_t>& out, const std::string& key, float value) = 0;
    virtual bool AddUInt64(std::vector<uint8_t>& out, const std::string& key, uint64_t value) = 0;
    virtual bool AddInt64(std::vector<uint8_t>& out, const std::string& key, int64_t value) = 0;
    virtual bool AddUInt32(std::vector<uint8_t>& out, const std::string& key, uint32_t value) = 0;
    virtual bool AddInt32(std::vector<uint8_t>& out, const std::string& key, int32_t value) = 0;
    virtual bool AddUInt16(std::vector<uint8_t>& out, const std::string& key, uint16_t value) = 0;
    virtual bool AddInt16(std::vector<uint8_t>& out, const std::string& key, int16_t value) = 0;
    virtual bool AddUInt8(std::vector<uint8_t>& out, const std::string& key, uint8_t value) = 0;
    virtual bool AddInt8(std::vector<uint8_t>& out, const std::string& key, int8_t value) = 0;
    virtual bool AddText(std::vector<uint8_t>& out, const std::string& key, const std::string& value) = 0;
    virtual bool AddHex(std::vector<uint8_t>& out, const std::string& key, uint32_t value) = 0;
    // The item whose whole key is `key`: out holds key '=' value. False when there is none.
    virtual bool FindItem(const std::vector<uint8_t>& range, const std::string& key, std::string& out) = 0;
    // Every item into `items` (emptied first unless text is null); a later key replaces an earlier.
    virtual bool ParseItems(const char* text, size_t length, std::map<std::string, std::string>& items) = 0;
    static IAtomTagDataFormatter* createMe();
};

class CAtomTagDataFormatter : public IAtomTagDataFormatter
{
public:
    ~CAtomTagDataFormatter() override = default;
    bool AddDouble(std::vector<uint8_t>& out, const std::string& key, double value) override;
    bool AddFloat(std::vector<uint8_t>& out, const std::string& key, float value) override;
    bool AddUInt64(std::vector<uint8_t>& out, const std::string& key, uint64_t value) override;
    bool AddInt64(std::vector<uint8_t>& out, const std::string& key, int64_t value) override;
    bool AddUInt32(std::vector<uint8_t>& out, const std::string& key, uint32_t value) override;
    bool AddInt32(std::vector<uint8_t>& out, const std::string& key, int32_t value) override;
    bool AddUInt16(std::vector<uint8_t>& out, const std::string& key, uint16_t value) override;
    bool AddInt16(std::vector<uint8_t>& out, const std::string& key, int16_t value) override;
    bool AddUInt8(std::vector<uint8_t>& out, const std::string& key, uint8_t value) override;
    bool AddInt8(std::vector<uint8_t>& out, const std::string& key, int8_t value) override;
    bool AddText(std::vector<uint8_t>& out, const std::string& key, const std::string& value) override;
    bool AddHex(std::vector<uint8_t>& out, const std::string& key, uint32_t value) override;
    bool FindItem(const std::vector<uint8_t>& range, const std::string& key, std::string& out) override;
    bool ParseItems(const char* text, size_t length, std::map<std::string, std::string>& items) override;
};
