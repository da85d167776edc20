#pragma once
// CFF: the small key=value text that devices and the desktop exchange. Each item is key, "=",
// value, "|", CR LF, written as given (no escaping); items may be grouped in atoms, text atom tags
// by default or binary ones. The writer builds a whole file in one growing block; the reader looks
// keys up in a text the caller keeps, without copying it and never past its length.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

class ICffFileWriter
{
public:
    virtual ~ICffFileWriter() = default;
    // Closes every open atom, innermost first; the buffer stays the writer's. Null (length 0) when
    // the writer has no buffer.
    virtual const uint8_t* CloseAll(uint64_t& length) = 0;
    // False when 8 atoms are open or the header cannot be reserved.
    virtual bool OpenAtom(const char* tag) = 0;
    // The new used length, 0 when no atom is open or the trailer cannot be stored.
    virtual uint64_t CloseAtom() = 0;
    // The item's length, 0 when it cannot be stored (nothing is then written).
    virtual uint32_t WriteInt(const char* key, int32_t value) = 0;
    virtual uint32_t WriteUInt(const char* key, uint32_t value) = 0;
    virtual uint32_t WriteHex(const char* key, uint32_t value) = 0;
    virtual uint32_t WriteString(const char* key, const char* value) = 0;
    // The value as UTF-8.
    virtual uint32_t WriteWString(const char* key, const std::wstring& value) = 0;
};

// Null when the object cannot be allocated; a writer without its first buffer fails every write.
ICffFileWriter* CreateCffFileWriter(bool binary);

class CCffFileWriter : public ICffFileWriter
{
public:
    static constexpr uint64_t kFirstCapacity = 0x40000;
    static constexpr int kMaxOpenAtoms = 8;

    explicit CCffFileWriter(bool binary);
    ~CCffFileWriter() override = default;
    CCffFileWriter(const CCffFileWriter&) = delete;
    CCffFileWriter& operator=(const CCffFileWriter&) = delete;

    const uint8_t* CloseAll(uint64_t& length) override;
    bool OpenAtom(const char* tag) override;
    uint64_t CloseAtom() override;
    uint32_t WriteInt(const char* key, int32_t value) override;
    uint32_t WriteUInt(const char* key, uint32_t value) override;
    uint32_t WriteHex(const char* key, uint32_t value) override;
    uint32_t WriteString(const char* key, const char* value) override;
    uint32_t WriteWString(const char* key, const std::wstring& value) override;

    uint32_t WriteFloat(const char* key, float value);
    // Appends the bytes only when they can be stored whole: the count, else 0.
    uint32_t WriteRaw(const void* bytes, uint32_t count);

    uint64_t Capacity() const { return capacity_; }
    uint64_t Used() const { return used_; }
    int OpenAtoms() const { return depth_ + 1; }

private:
    struct OpenAtomEntry
    {
        uint32_t tag = 0;
        uint64_t headerAt = 0;
        uint64_t payloadAt = 0;
    };

    // Formats one item at the end of the data, growing the block until it fits.
    // The arguments are those of the format, the key first.
    uint32_t WriteItem(const char* format, ...);
    // A block of at least `needed` free bytes; false (block unchanged) when it cannot be had.
    bool Reserve(uint64_t needed);
    // Doubles the block once half of it is used.
    void Grow();
    bool Resize(uint64_t capacity);

    bool binary_;
    std::unique_ptr<uint8_t[]> buffer_;
    uint64_t capacity_ = 0;
    uint64_t used_ = 0;
    OpenAtomEntry atoms_[kMaxOpenAtoms];
    int depth_ = -1;
};

class ICffFileReader
{
public:
    virtual ~ICffFileReader() = default;
    // Appends the names of the text atoms, in the order their headers stand.
    virtual void ListAtoms(std::list<std::string>& names) = 0;
    virtual void Init(const char* text, size_t length) = 0;
    // True when the key has a value; otherwise false and the output is the default.
    virtual bool GetInt32(const char* key, int32_t& out, int32_t fallback) = 0;
    virtual bool GetUInt32(const char* key, uint32_t& out, uint32_t fallback) = 0;
    virtual bool GetInt16(const char* key, int16_t& out, int16_t fallback) = 0;
    virtual bool GetUInt16(const char* key, uint16_t& out, uint16_t fallback) = 0;
    virtual bool GetInt8(const char* key, int8_t& out, int8_t fallback) = 0;
    virtual bool GetUInt8(const char* key, uint8_t& out, uint8_t fallback) = 0;
    virtual bool GetFloat(const char* key, float& out, float fallback) = 0;
    // At most 127 bytes, the default too.
    virtual bool GetString(const char* key, std::string& out, const std::string& fallback) = 0;
    // At most 127 bytes of UTF-8, never a part of a character.
    virtual bool GetWString(const char* key, std::wstring& out, const std::wstring& fallback) = 0;
};

// Null when the object cannot be allocated.
ICffFileReader* CreateCffFileReader(const char* text, size_t length);

class CCffFileReader : public ICffFileReader
{
public:
    CCffFileReader(const char* text, size_t length) : text_(text), length_(text ? length : 0) {}

    void ListAtoms(std::list<std::string>& names) override;
    void Init(const char* text, size_t length) override;
    bool GetInt32(const char* key, int32_t& out, int32_t fallback) override;
    bool GetUInt32(const char* key, uint32_t& out, uint32_t fallback) override;
    bool GetInt16(const char* key, int16_t& out, int16_t fallback) override;
    bool GetUInt16(const char* key, uint16_t& out, uint16_t fallback) override;
    bool GetInt8(const char* key, int8_t& out, int8_t fallback) override;
    bool GetUInt8(const char* key, uint8_t& out, uint8_t fallback) override;
    bool GetFloat(const char* key, float& out, float fallback) override;
    bool GetString(const char* key, std::string& out, const std::string& fallback) override;
    bool GetWString(const char* key, std::wstring& out, const std::wstring& fallback) override;

    // Up to 16 hexadecimal digits; the default is sign-extended.
    bool GetInt64(const char* key, int64_t& out, int32_t fallback);

private:
    bool GetInteger(const char* key, uint64_t& out, int hexDigits);
    template <typename T>
    bool GetTyped(const char* key, T& out, T fallback, int hexDigits);

    const char* text_;
    size_t length_;
};

// Longest value text read for a number and for a text.
constexpr size_t kCffNumberLimit = 30;
constexpr size_t kCffTextLimit = 127;

// The value of `key`: an item whose key is exactly `key` ("=" directly after it) and whose key is
// not the tail of a longer word. The value ends at "|", at a byte below 32, at a NUL, at the end
// of the text or after `limit` bytes. False when there is no such item.
bool FindCffKey(const char* text, size_t length, const char* key, size_t limit, const char*& value,
                size_t& valueLength);

// The value text of a float item: "+INF", "-INF", "NAN", the exponent form for magnitudes of
// 2^31 and more, else the integer part truncated toward zero and six decimals ("-0.250000").
std::string CffFloatText(float value);

// One item into `room` bytes (terminator included): its length, or 0 (an empty text stored when
// there is room for it) when it does not fit whole.
uint32_t FormatCffInt(char* destination, size_t room, const char* key, int32_t value);
uint32_t FormatCffUInt(char* destination, size_t room, const char* key, uint32_t value);
uint32_t FormatCffHex(char* destination, size_t room, const char* key, uint32_t value);
uint32_t FormatCffString(char* destination, size_t room, const char* key, const char* value);
uint32_t FormatCffFloat(char* destination, size_t room, const char* key, float value);
// 18 (a text atom header) when the room holds one, else 0.
uint32_t CffHeaderRoom(size_t room);
