#pragma once
// Numbers read from and written as text, wide and narrow twins. Readers never fail: they take the
// longest number at the start of the text (leading white space skipped) and give 0 when there is
// none. Everything is written and read as in the classic "C" locale ('.' as decimal point, no
// digit grouping), whatever the process locale.
#include <cstdint>
#include <string>
#include <vector>

double WStringToDouble(const std::wstring& text);
double StringToDouble(const std::string& text);
float WStringToFloat(const std::wstring& text);
float StringToFloat(const std::string& text);
int32_t WStringToLong(const std::wstring& text);
int32_t StringToLong(const std::string& text);
// Unsigned readers accept a leading '-' and wrap: "-1" gives 4294967295.
uint32_t WStringToInt(const std::wstring& text);
uint32_t StringToInt(const std::string& text);
int64_t WStringToInt64(const std::wstring& text);
int64_t StringToInt64(const std::string& text);
uint64_t WStringToUInt64(const std::wstring& text);
uint64_t StringToUInt64(const std::string& text);
// Hexadecimal, with or without "0x".
uint32_t HexWStringToUInt(const std::wstring& text);
uint32_t HexStringToUInt(const std::string& text);

// General notation with 6 significant digits ("0.1", "1.23457e+06", "100").
std::wstring DoubleToWString(double value);
std::string DoubleToString(double value);
// Fixed notation when `fixed`; a precision of 0 or more sets the digits after the point (fixed)
// or the significant digits (general); a negative one keeps 6.
std::wstring DoubleToWStringPrec(double value, int32_t precision, bool fixed);
std::string DoubleToStringPrec(double value, int32_t precision, bool fixed);
std::wstring FloatToWStringFixed(float value);
std::string FloatToStringFixed(float value);
std::wstring FloatToWStringPrec(float value, int32_t precision, bool fixed);
std::string FloatToStringPrec(float value, int32_t precision, bool fixed);

std::wstring IntToWString(int32_t value);
std::string IntToString(int32_t value);
std::wstring Int64ToWString(int64_t value);
std::string Int64ToString(int64_t value);
std::wstring UInt64ToWString(uint64_t value);
std::string ULongLongToString(uint64_t value);
std::wstring ULongLongToWString(uint64_t value);
std::string UInt64ToString(uint64_t value);
std::wstring UIntToWString(uint32_t value);
std::string UIntToString(uint32_t value);
// Zero fill in front of the whole number, sign included (-5, width 4: "00-5"); a width smaller
// than the number does not cut it.
std::wstring IntToWStringZeroPadded(int32_t value, int32_t width);
std::wstring UIntToWStringZeroPadded(uint32_t value, int32_t width);
std::string UIntToStringZeroPadded(uint32_t value, int32_t width);
// Lower-case hexadecimal digits, zero fill to the width.
std::wstring UIntToHexWString(uint32_t value, int32_t width);
std::string UIntToHexString(uint32_t value, int32_t width);
std::wstring BoolToWString(bool value);
std::string BoolToString(bool value);
// "1.50 kB", "1.00 MB", "1023 byte"; the narrow twin says "bytes" for more than one byte.
std::wstring ByteSizeToWString(uint64_t bytes);
std::string ByteSizeToString(uint64_t bytes);

// Booleans of settings texts: false only for "0" (an empty value reads as true).
bool IsNotZeroText(const std::wstring& text);
bool IsNotZeroString(const std::string& text);
// The whole text is an optionally signed decimal number: digits, then optionally '.' and at least
// one digit ("12", "-0.5", ".5"; not "1.", "1e5", " 1").
bool IsNumberWString(const std::wstring& text);
bool IsNumberString(const std::string& text);

// Appends one byte per pair of hexadecimal digits ("0aFF10": 10, 255, 16); a pair that does not
// start with a digit gives 0, a pair whose second character is not a digit the first digit's
// value. A last character without its pair is left out, and the result is then false.
bool HexStringToBytes(const std::string& text, std::vector<uint8_t>& bytes);

// a + b + the value zero-filled to the width.
std::wstring JoinWithZeroPaddedInt(const std::wstring& a, int32_t value, int32_t width, const std::wstring& b);
std::wstring JoinWithZeroPaddedUInt(const std::wstring& a, uint32_t value, int32_t width, const std::wstring& b);
