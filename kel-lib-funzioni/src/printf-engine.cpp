/*
 * Turns a format string and its arguments into a stream of single characters, which go either into
 * a bounded buffer or to one process-wide callback. PrintfEngine parses the format and hands
 * numbers to PutNumber and texts to PutText; all output passes through a Sink, which decides
 * whether a character is stored, sent out or merely counted. The buffer functions give the engine
 * a cursor and add the terminator afterwards, while PrintToOutput gives it none. The callback is
 * one shared atomic that a Sink reads again for each character, so a change takes effect even in
 * the middle of an output.
 */
#include "kel-lib-funzioni/src/printf-engine.h"

#include "kel-lib-util-func/src/text/string-utils.h"
#include <atomic>

namespace
{
// Relaxed order covers the pointer alone: data that a callback depends on must be made visible to
// other threads by other means.
std::atomic<PrintfOutputFn> gOutput{nullptr};

class Sink
{
public:
    explicit Sink(SPrintfCursor* cursor) : cursor_(cursor) {}

    void Put(char c)
    {
        // Counted before the destination is looked at, so the result is the same with a full
        // buffer, a null callback or a working one.
        Advance(produced_);
        if (cursor_ == nullptr)
        {
            if (const PrintfOutputFn output = gOutput.load(std::memory_order_relaxed))
                output(c);
            return;
        }
        // A full buffer stops the storing but not the counting. With limit 9 the tenth character
        // is counted and dropped, and position stays at index 9, where the terminator goes.
        if (cursor_->count < cursor_->limit)
            *cursor_->position++ = c;
        Advance(cursor_->count);
    }

    void Repeat(char c, uint32_t times)
    {
        for (uint32_t i = 0; i < times; ++i)
            Put(c);
    }

    int32_t Produced() const { return produced_; }

private:
    // The counts saturate: a width near 2^32 or a text of 2 GiB would overflow them otherwise.
    static void Advance(int32_t& count)
    {
        if (count < INT32_MAX)
            ++count;
    }

    SPrintfCursor* cursor_;
    int32_t produced_ = 0;
};

// Octal needs 11 digits for 32 bits, decimal 10 and hexadecimal 8, so just base 2 can reach this
// cap.
constexpr int kMaxDigits = 16;

void PutNumber(Sink& sink, uint32_t value, uint32_t base, bool negative, bool upper, bool zeroFill, bool leftJustify,
               uint32_t width)
{
    char digits[kMaxDigits];
    int n = 0;
    // Digits come out lowest first and are written back in reverse below. The body runs once even
    // for 0, which so prints one digit.
    do
    {
        const uint32_t d = value % base;
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : (upper ? 'A' : 'a') + (d - 10));
        value /= base;
    } while (value != 0 && n < kMaxDigits);

    const uint32_t length = static_cast<uint32_t>(n) + (negative ? 1u : 0u);
    // The sign counts towards the width: -42 in width 5 has length 3 and gets two fill characters.
    // Without the comparison, width 2 would wrap to a huge fill.
    const uint32_t fill = width > length ? width - length : 0;
    if (!leftJustify)
        sink.Repeat(zeroFill ? '0' : ' ', fill);
    if (negative)
        sink.Put('-');
    while (n > 0)
        sink.Put(digits[--n]);
    if (leftJustify)
        sink.Repeat(' ', fill);
}

void PutText(Sink& sink, const char* text, bool leftJustify, uint32_t width)
{
    if (text == nullptr)
        text = "(null)";
    // Measured first, because the fill of a right-justified text goes out before it. Nothing
    // bounds the scan, so the text must be terminated.
    uint32_t length = 0;
    while (text[length] != '\0')
        ++length;
    const uint32_t fill = width > length ? width - length : 0;
    if (!leftJustify)
        sink.Repeat(' ', fill);
    for (uint32_t i = 0; i < length; ++i)
        sink.Put(text[i]);
    if (leftJustify)
        sink.Repeat(' ', fill);
}

uint32_t NextInteger(va_list& args, bool isLong)
{
    // The caller must have passed exactly the type that the modifier announces, or this and the
    // later arguments are read wrongly.
    if (isLong)
        return static_cast<uint32_t>(static_cast<unsigned long>(va_arg(args, long)));
    return static_cast<uint32_t>(va_arg(args, int));
}
} // namespace

int32_t PrintfEngine(const char* format, va_list args, SPrintfCursor* cursor)
{
    Sink sink(cursor);
    // Leaves before va_copy, so no va_end is owed here. FormatIntoBufferV still terminates its
    // buffer, which then holds an empty string.
    if (format == nullptr)
        return 0;
    // A copy, so that the caller's list is read the same whether va_list is an array type or not.
    va_list list;
    va_copy(list, args);
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%')
        {
            sink.Put(*p);
            continue;
        }
        ++p;
        bool zeroFill = false;
        bool leftJustify = false;
        // In "%-05d" the 0 after the minus is just a leading digit of width 5; in "%0-5d" the
        // minus becomes the conversion letter, and "-5d" is printed.
        if (*p == '0')
        {
            zeroFill = true;
            ++p;
        }
        else if (*p == '-')
        {
            leftJustify = true;
            ++p;
        }
        uint32_t width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + static_cast<uint32_t>(*p++ - '0');
        bool isLong = false;
        if (*p == 'l' || *p == 'L')
        {
            isLong = true;
            ++p;
        }
        const char letter = *p;
        // A format that ends inside a conversion, such as "50%", stops here; the loop's own step
        // would otherwise move past the terminator.
        if (letter == '\0')
            break;
        const char upper = AsciiUpper(letter);
        switch (upper)
        {
        case 'B': PutNumber(sink, NextInteger(list, isLong), 2, false, true, zeroFill, leftJustify, width); break;
        case 'O': PutNumber(sink, NextInteger(list, isLong), 8, false, true, zeroFill, leftJustify, width); break;
        case 'U': PutNumber(sink, NextInteger(list, isLong), 10, false, true, zeroFill, leftJustify, width); break;
        case 'X':
        case 'P':
            PutNumber(sink, NextInteger(list, isLong), 16, false, letter != 'x', zeroFill, leftJustify, width);
            break;
        case 'D':
        {
            // For -42 the bits are 0xFFFFFFD6 and 0 - bits is 42; PutNumber puts the sign itself.
            const uint32_t bits = NextInteger(list, isLong);
            const bool negative = static_cast<int32_t>(bits) < 0;
            // Negated as unsigned: the smallest int has no positive counterpart.
            PutNumber(sink, negative ? 0u - bits : bits, 10, negative, true, zeroFill, leftJustify, width);
            break;
        }
        // Width and flags have no effect on a single character.
        case 'C': sink.Put(static_cast<char>(NextInteger(list, isLong))); break;
        case 'S': PutText(sink, va_arg(list, const char*), leftJustify, width); break;
        // No argument is consumed here, which is also how "%%" prints one percent sign.
        default: sink.Put(letter); break;
        }
    }
    va_end(list);
    return sink.Produced();
}

int32_t FormatIntoBufferV(char* buffer, int32_t size, const char* format, va_list args)
{
    const bool writable = buffer != nullptr && size >= 1;
    SPrintfCursor cursor{buffer, writable ? size - 1 : 0, 0};
    PrintfEngine(format, args, &cursor);
    // position has moved at most size - 1 places, so the terminator lands inside the buffer even
    // after a cut.
    if (writable)
        *cursor.position = '\0';
    return cursor.count;
}

int32_t FormatIntoBuffer(char* buffer, int32_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32_t count = FormatIntoBufferV(buffer, size, format, args);
    va_end(args);
    return count;
}

void SetOutputCallback(PrintfOutputFn callback) { gOutput.store(callback, std::memory_order_relaxed); }

int32_t PrintToOutput(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32_t count = PrintfEngine(format, args, nullptr);
    va_end(args);
    return count;
}

void HexDump(const void* bytes, uint32_t address, size_t length)
{
    // This pointer serves the character column and the line end, while PrintToOutput reads the
    // global anew; changing the callback during a dump can split a line between two callbacks.
    const PrintfOutputFn output = gOutput.load(std::memory_order_relaxed);
    if (output == nullptr || bytes == nullptr)
        return;
    const auto* data = static_cast<const unsigned char*>(bytes);
    for (size_t start = 0; start < length; start += 8, address += 8)
    {
        // Cannot wrap, as start is below length: 20 bytes give lines of 8, 8 and 4.
        const size_t count = length - start < 8 ? length - start : 8;
        PrintToOutput("%08lX ", static_cast<long>(address));
        for (size_t i = 0; i < count; ++i)
            PrintToOutput(" %02X", static_cast<int>(data[start + i]));
        PrintToOutput("   ");
        for (size_t i = 0; i < count; ++i)
        {
            const unsigned char c = data[start + i];
            output(c >= 32 && c <= 126 ? static_cast<char>(c) : '.');
        }
        output('\r');
        output('\n');
    }
}
