#pragma once
// One typed value put into a libxml2 element tree, and read back from the UTF-8 text of a node or
// attribute. Every type has one fixed text form, which its reader reads back.
#include <libxml/tree.h>

#include <cstdint>
#include <string>

// A colour packed as 0xAARRGGBB.
struct SColor
{
    uint32_t argb = 0xFF000000u;

    SColor() = default;
    SColor(uint32_t red, uint32_t green, uint32_t blue) : SColor(0xFF, red, green, blue) {}
    SColor(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue)
        : argb((alpha & 0xFFu) << 24 | (red & 0xFFu) << 16 | (green & 0xFFu) << 8 | (blue & 0xFFu))
    {
    }
    void SetArgb(uint32_t value) { argb = value; }
    uint32_t GetArgb() const { return argb; }
    uint32_t Alpha() const { return argb >> 24; }
    uint32_t Red() const { return (argb >> 16) & 0xFFu; }
    uint32_t Green() const { return (argb >> 8) & 0xFFu; }
    uint32_t Blue() const { return argb & 0xFFu; }
    // Euclidean distance of the red, green and blue parts scaled to 0..1; alpha ignored.
    double DistanceTo(const SColor& other) const;
    // 0x00BBGGRR.
    uint32_t ToColorRef() const;
    bool operator==(const SColor& other) const = default;
};

// Where a writer puts the value.
inline constexpr int kXmlValueAsChild = 1;     // the text of a new child element
inline constexpr int kXmlValueAsAttribute = 2; // an attribute of the element (set or replaced)

// Each returns the new child for kXmlValueAsChild and null otherwise; any other place, or a null
// element, writes nothing.
xmlNodePtr XmlWriteBool(int place, xmlNodePtr node, const char* name, bool value);
xmlNodePtr XmlWriteText(int place, xmlNodePtr node, const char* name, const char* text);
xmlNodePtr XmlWriteColor(int place, xmlNodePtr node, const char* name, const SColor& value); // "#AARRGGBB"
xmlNodePtr XmlWriteDouble(int place, xmlNodePtr node, const char* name, double value);       // 6 digits
xmlNodePtr XmlWriteFloat(int place, xmlNodePtr node, const char* name, float value);         // fixed, 6
xmlNodePtr XmlWriteInt(int place, xmlNodePtr node, const char* name, int32_t value);
xmlNodePtr XmlWriteWText(int place, xmlNodePtr node, const char* name, const std::wstring& text);
xmlNodePtr XmlWriteUInt(int place, xmlNodePtr node, const char* name, uint32_t value);
xmlNodePtr XmlWriteUInt64(int place, xmlNodePtr node, const char* name, uint64_t value);
xmlNodePtr XmlWriteByte(int place, xmlNodePtr node, const char* name, uint8_t value);

// Readers of a UTF-8 text that may be null (read as empty); what does not parse gives 0.
bool XmlReadBool(const char* text); // the text begins with "true"
SColor XmlReadColor(const char* text);
double XmlReadDouble(const char* text);
float XmlReadFloat(const char* text);
int32_t XmlReadLong(const char* text);
int32_t XmlReadInt(const char* text);
uint64_t XmlReadUInt64(const char* text);
uint8_t XmlReadByte(const char* text); // the low 8 bits: "300" gives 44, "-1" 255
std::wstring XmlReadWText(const char* text);
