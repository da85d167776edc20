/*
 * Writes typed values as text into a child element or an attribute of an XML node, and reads such
 * values back from text. Each writer ends in Put, which picks the place and drops the write when
 * node, name or text is null. The readers take UTF-8 text, not a node. The two sides share no
 * state, only the text forms, so a change to a written form must be matched in its reader.
 */
#include "kel-lib-utils/src/units/UnitProfile/xml-values.h"

#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-util-func/src/text/number-text.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

namespace
{
xmlNodePtr Put(int place, xmlNodePtr node, const char* name, const char* text)
{
    if (node == nullptr || name == nullptr || text == nullptr)
        return nullptr;
    if (place == kXmlValueAsChild)
        return xml::AddTextElement(node, name, text);
    if (place == kXmlValueAsAttribute)
        xml::SetAttribute(node, name, text);
    // Null is also the result after an attribute is written and for an unknown place, so callers
    // cannot take it as a sign of failure.
    return nullptr;
}

xmlNodePtr PutWide(int place, xmlNodePtr node, const char* name, const std::wstring& text)
{
    // The UTF-8 temporary lives only until this call ends, so the pointer must not be kept.
    return Put(place, node, name, WStringToUtf8(text).c_str());
}

// Null becomes the empty text, so the number parsers behind the readers need no null check.
std::wstring Wide(const char* text) { return text == nullptr ? std::wstring() : Utf8ToWString(text); }
} // namespace

double SColor::DistanceTo(const SColor& other) const
{
    // Casting before subtracting keeps the sign of the difference. Alpha plays no part; black to
    // white gives the square root of 3, about 1.73.
    const double r = (static_cast<double>(Red()) - static_cast<double>(other.Red())) / 255.0;
    const double g = (static_cast<double>(Green()) - static_cast<double>(other.Green())) / 255.0;
    const double b = (static_cast<double>(Blue()) - static_cast<double>(other.Blue())) / 255.0;
    return std::sqrt(r * r + g * g + b * b);
}

// Red lands in the low byte and alpha is dropped: red 0x12, green 0x34 and blue 0x56 give
// 0x563412.
uint32_t SColor::ToColorRef() const { return Red() | Green() << 8 | Blue() << 16; }

xmlNodePtr XmlWriteBool(int place, xmlNodePtr node, const char* name, bool value)
{
    return Put(place, node, name, value ? "true" : "false");
}

xmlNodePtr XmlWriteText(int place, xmlNodePtr node, const char* name, const char* text)
{
    return Put(place, node, name, text);
}

xmlNodePtr XmlWriteColor(int place, xmlNodePtr node, const char* name, const SColor& value)
{
    std::wstring text;
    // Zero padding keeps the text at nine characters: 0x00102030 gives "#00102030".
    FormatWString(text, L"#%08X", value.argb);
    return PutWide(place, node, name, text);
}

xmlNodePtr XmlWriteDouble(int place, xmlNodePtr node, const char* name, double value)
{
    return PutWide(place, node, name, DoubleToWString(value));
}

xmlNodePtr XmlWriteFloat(int place, xmlNodePtr node, const char* name, float value)
{
    return PutWide(place, node, name, FloatToWStringFixed(value));
}

xmlNodePtr XmlWriteInt(int place, xmlNodePtr node, const char* name, int32_t value)
{
    return PutWide(place, node, name, IntToWString(value));
}

xmlNodePtr XmlWriteWText(int place, xmlNodePtr node, const char* name, const std::wstring& text)
{
    return PutWide(place, node, name, text);
}

xmlNodePtr XmlWriteUInt(int place, xmlNodePtr node, const char* name, uint32_t value)
{
    return PutWide(place, node, name, UIntToWString(value));
}

xmlNodePtr XmlWriteUInt64(int place, xmlNodePtr node, const char* name, uint64_t value)
{
    return PutWide(place, node, name, UInt64ToWString(value));
}

xmlNodePtr XmlWriteByte(int place, xmlNodePtr node, const char* name, uint8_t value)
{
    return PutWide(place, node, name, UIntToWString(value));
}

// Only the first four characters count, and case matters: "true1" is true, while "True" and "1"
// are false.
bool XmlReadBool(const char* text) { return text != nullptr && std::strncmp(text, "true", 4) == 0; }

SColor XmlReadColor(const char* text)
{
    SColor color;
    const std::wstring wide = Wide(text);
    if (wide.size() != 9 && (wide.empty() || wide[0] != L'#'))
        return color;
    std::wistringstream in(wide.substr(1));
    // The classic locale keeps the digit grouping of the global locale out of the parse.
    in.imbue(std::locale::classic());
    uint32_t value = 0;
    in >> std::hex >> value; // 0 when no digit, the largest value on overflow
    color.SetArgb(value);
    return color;
}

double XmlReadDouble(const char* text) { return WStringToDouble(Wide(text)); }

float XmlReadFloat(const char* text) { return WStringToFloat(Wide(text)); }

int32_t XmlReadLong(const char* text) { return WStringToLong(Wide(text)); }

int32_t XmlReadInt(const char* text) { return static_cast<int32_t>(WStringToInt(Wide(text))); }

uint64_t XmlReadUInt64(const char* text) { return WStringToUInt64(Wide(text)); }

// Only the low 8 bits stay: 300 is 0x12C and gives 44.
uint8_t XmlReadByte(const char* text) { return static_cast<uint8_t>(WStringToInt(Wide(text)) & 0xFFu); }

std::wstring XmlReadWText(const char* text) { return Wide(text); }
