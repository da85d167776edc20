#pragma once
// A small formatted-output engine of its own, apart from the project's formatter: stored files
// (the CFF records) depend on its exact output, which differs from printf on purpose. Flags '0'
// or '-' (one of them), a decimal width, one 'l'/'L', and the conversions b c d u o x p s (either
// case); no precision ("%.2f" prints ".2f"), no floating point, at most 16 digits per number (a
// binary number keeps its 16 lowest), and the zero fill stands before the sign ("%05d" of -42 is
// "00-42"). An integer argument with 'l' is read as a long and its low 32 bits are used, any other
// as an int. A null "%s" argument prints "(null)". Any other conversion letter prints itself.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// The output cursor of one buffer formatting.
struct SPrintfCursor
{
    char* position; // where the next character goes
    int32_t limit;  // characters that may be stored (buffer size - 1)
    int32_t count;  // characters produced so far, stored or not
};

using PrintfOutputFn = void (*)(char);

// Formats into the cursor's buffer, or to the output callback when there is no cursor. Returns
// the number of characters produced.
int32_t PrintfEngine(const char* format, va_list args, SPrintfCursor* cursor);

// Stores at most size - 1 characters and a terminator after them; returns the length of the whole
// output, which exceeds size - 1 when it was cut. A null buffer or a size below 1 stores nothing.
int32_t FormatIntoBuffer(char* buffer, int32_t size, const char* format, ...);
int32_t FormatIntoBufferV(char* buffer, int32_t size, const char* format, va_list args);

// The process-wide character output; null (the start) drops the characters. Set it before output
// starts: output from several threads interleaves.
void SetOutputCallback(PrintfOutputFn callback);
int32_t PrintToOutput(const char* format, ...);

// Lines of eight bytes to the output callback: "%08lX " address, " %02X" per byte, three blanks,
// the bytes as characters (32 to 126, else '.'), CR LF. A last short line has no filler.
void HexDump(const void* bytes, uint32_t address, size_t length);
