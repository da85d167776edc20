#pragma once
// Plain helpers on numbers and on narrow (8-bit) character buffers: rounding, unit and angle
// conversions, hexadecimal, BCD and digit texts, ASCII case, clock texts and small fixed-field
// operations. They allocate nothing and keep no state; null pointers give 0 or do nothing.
#include <cstddef>
#include <cstdint>

// The value itself when it is a multiple of the step or the step is 0.
uint32_t RoundUpToMultiple(uint32_t value, uint32_t step);
// Half away from zero, saturated at the int limits; NaN gives 0.
int32_t RoundToInt(float x);

// Single-precision constants 1.8, 32, 0.5555556, 0.62137276 and 1.60934: the two directions of a
// pair are not exact inverses. The int forms apply the same formula and round as RoundToInt.
float CelsiusToFahrenheit(float x);
float FahrenheitToCelsius(float x);
float KmToMiles(float x);
float MilesToKm(float x);
int32_t CelsiusToFahrenheit(int32_t x);
int32_t FahrenheitToCelsius(int32_t x);
int32_t KmToMiles(int32_t x);
int32_t MilesToKm(int32_t x);

// Every part truncates toward zero, so a negative angle has negative parts; parts beyond the int
// range saturate and NaN gives 0.
void DegreesToDms(double degrees, int32_t& wholeDegrees, int32_t& minutes, int32_t& seconds);
void DmsToDegrees(double& degrees, int32_t wholeDegrees, int32_t minutes, int32_t seconds);

// Both cases; any other character gives 0xFF.
uint8_t HexDigitValue(char c);
// At most two characters, digits and upper-case 'A'-'F' only. The output is 0 before the first
// digit and the first digit times 16 after it; 1 when both digits were read.
int32_t HexPairToByte(const char* text, uint8_t& value);
// Digits of both cases up to another character or the type's digit count; no digit: 0 and the
// output untouched.
int32_t HexToU8(const char* text, uint8_t& value);
int32_t HexToU16(const char* text, uint16_t& value);
int32_t HexToU32(const char* text, uint32_t& value);
int32_t HexToU64(const char* text, uint64_t& value);
// Reads `digits` characters (at most 16; a first non-digit gives 0, a later one ends the reading)
// and stores 1 byte for 1 or 2 digits, 2 for 4, 4 for 8 and 8 for any other count.
int32_t HexTextToValue(const char* text, void* value, int32_t digits);

// The writers below add no terminator; digits are upper case.
void NibblesToHexText(char* destination, const uint8_t* source, size_t count);
// 2 digits read 8 bits, 4 read 16, 1, 3 and 5 to 8 read 32; other counts do nothing.
void ValueToHexText(char* destination, const void* value, int32_t digits);
void U16ToHex4(char* destination, uint16_t value);
void ByteToHex2(char* destination, uint8_t value);

uint8_t BcdToBinary(uint8_t bcd);
uint8_t BinaryToBcd(uint8_t value); // for 0 to 99

// Digit values (not characters), most significant first; 10 is a blank digit. `count` 1-2 reads
// 8 bits, 3-4 16 bits, 5-8 32 bits, others do nothing; position 0 takes what is left, which
// exceeds 9 when the value has more digits. `blank` blanks the leading zeros but the last.
void ValueToDecimalDigits(uint8_t* digits, const void* value, int32_t count, bool blank);
// Six digits of a lap time in hundredths: tens of minutes, minutes, tens of seconds, seconds,
// tenths, hundredths; `blank` blanks leading zeros among the first five.
void TimeToDisplayDigits(uint8_t* digits, const uint32_t* hundredths, bool blank);
// A text too long for the buffer keeps its least significant digits ("345" of 12345 in 4 bytes).
// Returns the length of the text; a size below 1 writes nothing.
int32_t IntToText(int32_t value, char* buffer, int32_t size);

// Characters 32 to 127 before the terminator.
size_t CountPrintable(const char* text);
// The first place within `length` bytes (stopping at a terminator) where the pattern starts; the
// buffer itself for an empty pattern; null when there is none.
const char* FindTextInBuffer(const char* buffer, const char* pattern, size_t length);
// ASCII case over at most n characters up to a terminator; the number of characters visited.
size_t ToLowerN(char* text, size_t n);
size_t ToUpperN(char* text, size_t n);
size_t ToUpperInPlace(char* text);
// Ends the text before its first pair of blanks.
char* CutAtDoubleBlank(char* text);
// Moves the first width - shift characters right by `shift`, blanking the front; no terminator.
void RightJustify(char* field, const uint8_t* width, uint8_t shift);
// Copies up to the delimiter, the source's end or capacity - 1 characters, skipping codes below 32
// and above 127; terminates the output and stores the count through `capacityLength`, which also
// gives the capacity. A capacity of 0 writes nothing and gives 0.
uint32_t CopyUntilDelimiter(char* output, const char* source, uint32_t* capacityLength, char delimiter);

// "hh:mm:ssAM" / "hh:mmPM" (negative seconds leave them out), hours modulo 12 with 0 as 12. 0 when
// the whole text fit; a buffer too small gets the text cut and terminated, and the result is 1,
// as for a null buffer.
int32_t Clock12Text(char* buffer, int32_t size, int32_t hours, int32_t minutes, int32_t seconds);
// "hh:mm:ss" or "hh:mm"; the length of the whole text (see FormatIntoBuffer).
int32_t Clock24Text(char* buffer, int32_t size, int32_t hours, int32_t minutes, int32_t seconds);
