#include "kel-lib-util-func/src/DeviceInfo2G/param-value.h"

#include "kel-lib-util-func/src/text/text-conversion.h"

#include <locale>
#include <sstream>
#include <type_traits>

namespace paramtext
{
namespace
{
template <typename T>
Read ReadNumber(const std::string& text, T& number)
{
    if (text.find_first_not_of(" \t\n\v\f\r") == std::string::npos)
        return Read::Blank;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T read{};
    in >> read;
    // A number past the type's range still begins with a number: the stream gives its limit.
    if (in.fail() && read == T{})
    {
        number = T{};
        return Read::NotANumber;
    }
    number = read;
    return Read::Number;
}

template <typename T>
std::string NumberText(T number)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(9); // enough for a float to read back the same
    out << number;
    return out.str();
}
} // namespace

Read ReadInt(const std::string& text, int32_t& number) { return ReadNumber(text, number); }
Read ReadFloat(const std::string& text, float& number) { return ReadNumber(text, number); }

std::wstring Widen(const std::string& bytes)
{
    std::wstring units;
    units.reserve(bytes.size());
    for (const char byte : bytes)
        units.push_back(static_cast<wchar_t>(static_cast<uint16_t>(static_cast<int8_t>(byte))));
    return units;
}

std::string Narrow(const std::wstring& units)
{
    std::string bytes;
    bytes.reserve(units.size());
    for (const wchar_t unit : units)
        bytes.push_back(static_cast<char>(static_cast<uint8_t>(unit)));
    return bytes;
}

std::string RangeText(int32_t minimum, int32_t maximum, int32_t step)
{
    return NumberText(minimum) + "," + NumberText(maximum) + "," + NumberText(step) + ",";
}
std::string RangeText(float minimum, float maximum, float step)
{
    return NumberText(minimum) + "," + NumberText(maximum) + "," + NumberText(step) + ",";
}
} // namespace paramtext

bool SParametroCsv::Accept(const std::wstring& newValue)
{
    // The CSV row and the change text separate fields with ',' and rows with line ends: a value
    // holding one would be read back as other fields.
    if (newValue.find_first_of(L",\r\n") != std::wstring::npos)
        return false;
    value = newValue;
    valueText = WStringToUtf8(newValue);
    changed = true;
    return true;
}

bool SParametroBool::SetValue(const std::wstring& newValue)
{
    on = newValue == L"1";
    return Accept(on ? L"1" : L"0");
}

bool SParametroLista::SetValue(const std::wstring& newValue)
{
    for (const std::wstring& candidate : allowed)
        if (candidate == newValue)
            return Accept(newValue);
    return false;
}

std::string SParametroLista::ValsText() const
{
    std::string text;
    for (const std::wstring& candidate : allowed)
        text += paramtext::Narrow(candidate) + ",";
    return text;
}

template <typename T>
bool SParametroRange<T>::SetValue(const std::wstring& newValue)
{
    // A blank text takes the default; one that does not begin with a number is refused, since the
    // writers would write it out as a value the parameter never had.
    T candidate = defaultValue;
    paramtext::Read read;
    if constexpr (std::is_same_v<T, float>)
        read = paramtext::ReadFloat(WStringToUtf8(newValue), candidate);
    else
        read = paramtext::ReadInt(WStringToUtf8(newValue), candidate);
    if (read == paramtext::Read::NotANumber || !(candidate >= minimum) || !(candidate <= maximum) ||
        newValue.find_first_of(L",\r\n") != std::wstring::npos)
        return false;
    number = candidate;
    return Accept(newValue);
}

template <typename T>
std::string SParametroRange<T>::ValsText() const
{
    return paramtext::RangeText(minimum, maximum, step);
}

template struct SParametroRange<int32_t>;
template struct SParametroRange<float>;

void SParametroXml::GetFloatRange(float& min, float& max, float& inc) const
{
    min = static_cast<float>(minimum);
    max = static_cast<float>(maximum);
    inc = static_cast<float>(step);
}

void SParametroXml::GetIntRange(int32_t& min, int32_t& max, int32_t& inc) const
{
    min = minimum;
    max = maximum;
    inc = step;
}

bool SParametroXml::SetValue(const std::wstring& newValue)
{
    value = newValue;
    return true;
}
