#pragma once
// Conversions between wide texts and numbers, booleans and calendar times through one reused
// wide string stream, with the stream's own rules (decimal, no grouping, 6 significant digits),
// so that each text reads back through its partner. Reading skips leading white space, takes the
// longest number and ignores the rest; a text without a number gives 0. One object serves one
// thread at a time.
#include <cstdint>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>

class IAToNum
{
public:
    virtual ~IAToNum() = default;
    virtual std::wstring Int8ToString(int8_t value) = 0;
    // The 8-bit reads keep the low byte of a 16-bit read, clamped to its range: "300" gives 44.
    virtual int8_t StringToInt8(const std::wstring& text) = 0;
    virtual std::wstring Int16ToString(int16_t value) = 0;
    virtual int16_t StringToInt16(const std::wstring& text) = 0;
    virtual std::wstring Int32ToString(int32_t value) = 0;
    virtual int32_t StringToInt32(const std::wstring& text) = 0;
    virtual std::wstring Int64ToString(int64_t value) = 0;
    virtual int64_t StringToInt64(const std::wstring& text) = 0;
    virtual std::wstring UInt8ToString(uint8_t value) = 0;
    virtual uint8_t StringToUInt8(const std::wstring& text) = 0;
    virtual std::wstring UInt16ToString(uint16_t value) = 0;
    virtual uint16_t StringToUInt16(const std::wstring& text) = 0;
    virtual std::wstring UInt32ToString(uint32_t value) = 0;
    virtual uint32_t StringToUInt32(const std::wstring& text) = 0;
    virtual std::wstring UInt64ToString(uint64_t value) = 0;
    virtual uint64_t StringToUInt64(const std::wstring& text) = 0;
    virtual std::wstring FloatToString(float value) = 0;
    virtual float StringToFloat(const std::wstring& text) = 0;
    virtual std::wstring DoubleToString(double value) = 0;
    virtual double StringToDouble(const std::wstring& text) = 0;
    // "1" and "0"; only the text "1" itself reads as true.
    virtual std::wstring BoolToString(bool value) = 0;
    virtual bool StringToBool(const std::wstring& text) = 0;
    // "day-month-year hours:minutes:seconds" without leading zeros (5-3-2021 7:4:9). The reader
    // skips one character of any kind between the fields; day of week, day of year and the
    // daylight flag come back 0.
    virtual std::wstring TimeToString(const std::tm& value) = 0;
    virtual std::tm StringToTime(const std::wstring& text) = 0;
    // The prefix, then the digits of the value with leading zeros up to the width.
    virtual std::wstring PaddedUInt32ToString(const std::wstring& prefix, uint32_t value, int32_t width) = 0;

    static std::unique_ptr<IAToNum> createMe();
};

class CAToNum : public IAToNum
{
public:
    CAToNum();
    std::wstring Int8ToString(int8_t value) override;
    int8_t StringToInt8(const std::wstring& text) override;
    std::wstring Int16ToString(int16_t value) override;
    int16_t StringToInt16(const std::wstring& text) override;
    std::wstring Int32ToString(int32_t value) override;
    int32_t StringToInt32(const std::wstring& text) override;
    std::wstring Int64ToString(int64_t value) override;
    int64_t StringToInt64(const std::wstring& text) override;
    std::wstring UInt8ToString(uint8_t value) override;
    uint8_t StringToUInt8(const std::wstring& text) override;
    std::wstring UInt16ToString(uint16_t value) override;
    uint16_t StringToUInt16(const std::wstring& text) override;
    std::wstring UInt32ToString(uint32_t value) override;
    uint32_t StringToUInt32(const std::wstring& text) override;
    std::wstring UInt64ToString(uint64_t value) override;
    uint64_t StringToUInt64(const std::wstring& text) override;
    std::wstring FloatToString(float value) override;
    float StringToFloat(const std::wstring& text) override;
    std::wstring DoubleToString(double value) override;
    double StringToDouble(const std::wstring& text) override;
    std::wstring BoolToString(bool value) override;
    bool StringToBool(const std::wstring& text) override;
    std::wstring TimeToString(const std::tm& value) override;
    std::tm StringToTime(const std::wstring& text) override;
    std::wstring PaddedUInt32ToString(const std::wstring& prefix, uint32_t value, int32_t width) override;

private:
    template <typename T>
    std::wstring Write(T value);
    template <typename T>
    T Read(const std::wstring& text);
    // Makes the stream empty (writing) or hold the text (reading), with its state cleared.
    void Reset(const std::wstring& text);

    std::wstringstream stream_;
};
