#include "kel-lib-utils/src/app-utils/a-to-num.h"

#include <locale>

namespace
{
// The calendar offsets wrap like the 32-bit fields they are added to, never overflowing.
int32_t WrapAdd(int32_t value, int32_t offset)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(offset));
}
} // namespace

std::unique_ptr<IAToNum> IAToNum::createMe() { return std::make_unique<CAToNum>(); }

CAToNum::CAToNum()
{
    // The host may have installed a global locale of its own (grouping, a decimal comma): the
    // texts must not depend on it.
    stream_.imbue(std::locale::classic());
}

void CAToNum::Reset(const std::wstring& text)
{
    stream_.str(text);
    stream_.clear();
}

template <typename T>
std::wstring CAToNum::Write(T value)
{
    Reset(std::wstring());
    stream_.precision(6);
    stream_ << value;
    return stream_.str();
}

template <typename T>
T CAToNum::Read(const std::wstring& text)
{
    Reset(text);
    // A failed extraction stores 0, but one that meets the end at once stores nothing.
    T value{};
    stream_ >> value;
    return value;
}

// The 8-bit types go through int so that they are written as numbers, not as characters.
std::wstring CAToNum::Int8ToString(int8_t value) { return Write<int32_t>(value); }
int8_t CAToNum::StringToInt8(const std::wstring& text) { return static_cast<int8_t>(Read<int16_t>(text)); }
std::wstring CAToNum::Int16ToString(int16_t value) { return Write(value); }
int16_t CAToNum::StringToInt16(const std::wstring& text) { return Read<int16_t>(text); }
std::wstring CAToNum::Int32ToString(int32_t value) { return Write(value); }
int32_t CAToNum::StringToInt32(const std::wstring& text) { return Read<int32_t>(text); }
std::wstring CAToNum::Int64ToString(int64_t value) { return Write(value); }
int64_t CAToNum::StringToInt64(const std::wstring& text) { return Read<int64_t>(text); }
std::wstring CAToNum::UInt8ToString(uint8_t value) { return Write<uint32_t>(value); }
uint8_t CAToNum::StringToUInt8(const std::wstring& text) { return static_cast<uint8_t>(Read<uint16_t>(text)); }
std::wstring CAToNum::UInt16ToString(uint16_t value) { return Write(value); }
uint16_t CAToNum::StringToUInt16(const std::wstring& text) { return Read<uint16_t>(text); }
std::wstring CAToNum::UInt32ToString(uint32_t value) { return Write(value); }
uint32_t CAToNum::StringToUInt32(const std::wstring& text) { return Read<uint32_t>(text); }
std::wstring CAToNum::UInt64ToString(uint64_t value) { return Write(value); }
uint64_t CAToNum::StringToUInt64(const std::wstring& text) { return Read<uint64_t>(text); }
std::wstring CAToNum::FloatToString(float value) { return Write<double>(value); }
float CAToNum::StringToFloat(const std::wstring& text) { return Read<float>(text); }
std::wstring CAToNum::DoubleToString(double value) { return Write(value); }
double CAToNum::StringToDouble(const std::wstring& text) { return Read<double>(text); }

std::wstring CAToNum::BoolToString(bool value) { return value ? L"1" : L"0"; }

bool CAToNum::StringToBool(const std::wstring& text) { return text == L"1"; }

std::wstring CAToNum::TimeToString(const std::tm& value)
{
    Reset(std::wstring());
    stream_ << value.tm_mday << L'-' << WrapAdd(value.tm_mon, 1) << L'-' << WrapAdd(value.tm_year, 1900) << L' '
            << value.tm_hour << L':' << value.tm_min << L':' << value.tm_sec;
    return stream_.str();
}

std::tm CAToNum::StringToTime(const std::wstring& text)
{
    Reset(text);
    std::tm out{};
    // Once a field cannot be read the stream has failed, and every later field reads as 0 too.
    int32_t month = 0;
    int32_t year = 0;
    stream_ >> out.tm_mday;
    stream_.get();
    stream_ >> month;
    stream_.get();
    stream_ >> year;
    for (int* field : {&out.tm_hour, &out.tm_min, &out.tm_sec})
    {
        stream_.get();
        stream_ >> *field;
    }
    out.tm_mon = WrapAdd(month, -1);
    out.tm_year = WrapAdd(year, -1900);
    return out;
}

std::wstring CAToNum::PaddedUInt32ToString(const std::wstring& prefix, uint32_t value, int32_t width)
{
    const std::wstring digits = UInt32ToString(value);
    std::wstring out = prefix;
    if (width > 0 && static_cast<size_t>(width) > digits.size())
        out.append(static_cast<size_t>(width) - digits.size(), L'0');
    return out + digits;
}
