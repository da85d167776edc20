/*
 * Formats printf-style text, narrow or wide, with its own parser instead of the C library's. Run
 * copies the literal text and, for each conversion, goes through ParseConv and Classify, reads the
 * argument and lets an Emit function write it to a sink. FixedSink cuts at the end of a caller's
 * buffer, GrowSink grows on the heap. ArgsOf uses the same parser and classifier without reading
 * arguments, so the type lists it reports follow the order in which Run consumes them. A
 * conversion that is malformed or unknown ends the formatting, and the rest of the format is
 * copied as it stands.
 */
#include "kel-lib-util-func/src/text/format-string.h"

#include "kel-lib-util-func/src/text/string-utils.h"
#include "kel-lib-util-func/src/text/text-conversion-utf8.h"
#include "platform/compiler.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

namespace
{
// The two star bits are not printf flags. They record that the width or precision comes from the
// argument list, which tells Run and ArgsOf that an extra int precedes the value.
enum Flag : unsigned
{
    kLeft = 1,
    kPlus = 2,
    kSpace = 4,
    kAlt = 8,
    kZero = 16,
    kStarWidth = 32,
    kStarPrec = 64,
};

enum class Len : uint8_t
{
    None,
    HH,
    H,
    L,
    LL,
    BigL,
    J,
    Z,
    T,
    I,
    I32,
    I64,
    W,
};

// The parsed form of one conversion. No precision (-1) and precision 0 are different cases: "%d"
// prints 0 as "0", "%.0d" prints nothing for it.
struct Conv
{
    unsigned flags = 0;
    int width = 0;
    int prec = -1; // -1: none
    Len len = Len::None;
    char conv = 0;
};

enum class Kind : uint8_t
{
    Refused,
    Percent,
    Signed,
    Unsigned,
    Float,
    Char,
    Text,
    Pointer,
};

// How a conversion is treated and which argument type it consumes. It starts as Refused, so a
// combination that Classify does not recognise stays refused.
struct Class
{
    Kind kind = Kind::Refused;
    FormatArg arg = FormatArg::Int32;
    bool wideArg = false; // texts and characters
};

// A va_list inside a struct can be handed to helpers by reference on every ABI.
struct Args
{
    va_list ap;
};

// Widths and precisions above this are refused in formats checked with FormatArgsMatch: a text
// from outside must not make a formatting call allocate gigabytes.
constexpr int kMaxCheckedWidth = 1024;

template <class Ch>
bool IsDigit(Ch c)
{
    return c >= '0' && c <= '9';
}

// Reads a decimal count; false when it exceeds INT_MAX.
template <class Ch>
bool ReadCount(const Ch*& p, const Ch* end, int& value)
{
    // The limit is tested after each digit, so v stays far below the long long range however many
    // digits follow. Without any digit the count is 0, which makes "%.f" mean precision 0.
    long long v = 0;
    for (; p != end && IsDigit(*p); ++p)
    {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX)
            return false;
    }
    value = static_cast<int>(v);
    return true;
}

// Parses the conversion after a '%' (p points past it). Returns the position after the conversion
// character, or nullptr when the conversion is malformed.
template <class Ch>
KEL_ALWAYS_INLINE const Ch* ParseConv(const Ch* p, const Ch* end, Conv& c)
{
    // Most conversions are a bare letter.
    if (p != end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) && *p != 'h' && *p != 'l' && *p != 'L' &&
        *p != 'j' && *p != 'z' && *p != 't' && *p != 'w' && *p != 'I')
    {
        // The other fields keep the defaults of the fresh Conv. Letters that can begin a length
        // modifier are excluded above and take the full path.
        c.conv = static_cast<char>(*p);
        return p + 1;
    }
    // Flags may come in any order and repeat. A leading 0 is taken here as a flag, so "%05d" gives
    // kZero and width 5, while the 0 in "%10d" belongs to the width.
    for (; p != end; ++p)
    {
        unsigned f = 0;
        switch (*p)
        {
        case '-': f = kLeft; break;
        case '+': f = kPlus; break;
        case ' ': f = kSpace; break;
        case '#': f = kAlt; break;
        case '0': f = kZero; break;
        default: break;
        }
        if (f == 0)
            break;
        c.flags |= f;
    }
    if (p != end && *p == '*')
    {
        c.flags |= kStarWidth;
        ++p;
    }
    else if (!ReadCount(p, end, c.width))
        return nullptr;
    if (p != end && *p == '.')
    {
        ++p;
        if (p != end && *p == '*')
        {
            c.flags |= kStarPrec;
            ++p;
        }
        else if (!ReadCount(p, end, c.prec))
            return nullptr;
    }
    // The format ended inside a conversion, as in "100%" or "%5".
    if (p == end)
        return nullptr;
    switch (*p)
    {
    case 'h':
        ++p;
        c.len = (p != end && *p == 'h') ? (++p, Len::HH) : Len::H;
        break;
    case 'l':
        ++p;
        c.len = (p != end && *p == 'l') ? (++p, Len::LL) : Len::L;
        break;
    case 'L': ++p, c.len = Len::BigL; break;
    case 'j': ++p, c.len = Len::J; break;
    case 'z': ++p, c.len = Len::Z; break;
    case 't': ++p, c.len = Len::T; break;
    case 'w': ++p, c.len = Len::W; break;
    case 'I':
        ++p;
        if (end - p >= 2 && p[0] == '6' && p[1] == '4')
            p += 2, c.len = Len::I64;
        else if (end - p >= 2 && p[0] == '3' && p[1] == '2')
            p += 2, c.len = Len::I32;
        else
            c.len = Len::I;
        break;
    default: break;
    }
    // Only printable ASCII may end a conversion, so the cast of a wide unit to char below loses
    // nothing.
    if (p == end || *p < 0x20 || *p > 0x7E)
        return nullptr;
    c.conv = static_cast<char>(*p++);
    return p;
}

bool Is64(Len l)
{
    return l == Len::LL || l == Len::BigL || l == Len::J || l == Len::Z || l == Len::T || l == Len::I || l == Len::I64;
}

KEL_ALWAYS_INLINE Class Classify(const Conv& c, bool wideFormat)
{
    Class k;
    switch (c.conv)
    {
    case '%':
        // A star would call for an argument, but a percent sign consumes none, so that combination
        // is refused.
        if (!(c.flags & (kStarWidth | kStarPrec)))
            k.kind = Kind::Percent;
        break;
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        if (c.len == Len::W)
            break;
        k.kind = (c.conv == 'd' || c.conv == 'i') ? Kind::Signed : Kind::Unsigned;
        k.arg = Is64(c.len) ? FormatArg::Int64 : FormatArg::Int32;
        break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        // l and ll change nothing for floating point, since a float argument arrives as double
        // anyway; L alone selects long double.
        if (c.len == Len::None || c.len == Len::L || c.len == Len::LL)
            k = {Kind::Float, FormatArg::Double, false};
        else if (c.len == Len::BigL)
            k = {Kind::Float, FormatArg::LongDouble, false};
        break;
    case 'c':
    case 'C':
    case 's':
    case 'S':
    {
        bool wideArg;
        // Without a length, the lower-case letters take the format's own character type and the
        // capitals the other one: in a wide format %s is wide and %S narrow, in a narrow format
        // the reverse. The prefixes h, l and w settle it whatever the format is.
        if (c.len == Len::None)
            wideArg = (c.conv == 'c' || c.conv == 's') == wideFormat;
        else if (c.len == Len::H)
            wideArg = false;
        else if (c.len == Len::L || c.len == Len::W)
            wideArg = true;
        else
            break;
        bool text = c.conv == 's' || c.conv == 'S';
        k.kind = text ? Kind::Text : Kind::Char;
        // A character travels through the variable arguments promoted to int, so it is listed as
        // Int32 and %c matches %d when argument lists are compared.
        k.arg = text ? (wideArg ? FormatArg::WideText : FormatArg::NarrowText) : FormatArg::Int32;
        k.wideArg = wideArg;
        break;
    }
    case 'p':
        if (c.len == Len::None)
            k = {Kind::Pointer, FormatArg::Pointer, false};
        break;
    default: break; // %n and everything unknown
    }
    return k;
}

// Output into a caller's buffer of `room` units (the terminator's unit excluded), cutting what
// does not fit.
template <class C>
class FixedSink
{
public:
    using Ch = C;
    // `room` may be 0; the sink is then full from the start and Run writes nothing.
    FixedSink(Ch* buf, size_t room) : buf_(buf), room_(room) {}
    void Append(const Ch* p, size_t n)
    {
        n = Fit(n);
        std::memcpy(buf_ + len_, p, n * sizeof(Ch));
        len_ += n;
    }
    void AppendAscii(const char* p, size_t n)
    {
        if constexpr (sizeof(Ch) == 1)
            Append(p, n);
        else
        {
            n = Fit(n);
            // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended
            // into a wide unit.
            for (size_t i = 0; i < n; ++i)
                buf_[len_ + i] = static_cast<unsigned char>(p[i]);
            len_ += n;
        }
    }
    void Fill(Ch c, size_t n)
    {
        n = Fit(n);
        std::fill_n(buf_ + len_, n, c);
        len_ += n;
    }
    void Put(Ch c) { Append(&c, 1); }
    // Lets Run stop as soon as the buffer is full instead of formatting text that would be
    // dropped.
    bool Full() const { return len_ == room_; }
    bool Failed() const { return false; }
    // True when some output did not fit.
    bool Cut() const { return cut_; }
    size_t size() const { return len_; }

private:
    size_t Fit(size_t n)
    {
        // len_ never exceeds room_, so the difference cannot wrap, and comparing with it avoids a
        // sum that could.
        if (n > room_ - len_)
        {
            cut_ = true;
            n = room_ - len_;
        }
        return n;
    }

    Ch* buf_;
    size_t room_;
    size_t len_ = 0;
    bool cut_ = false;
};

// Output that starts on the stack and moves to the heap when it grows; refuses to grow past
// INT_MAX units, as the C library does.
template <class C>
class GrowSink
{
public:
    using Ch = C;
    GrowSink() = default;
    // data_ may point into the object's own stack_, so a copied sink would write into the
    // original's storage.
    GrowSink(const GrowSink&) = delete;
    GrowSink& operator=(const GrowSink&) = delete;

    void Append(const Ch* p, size_t n)
    {
        // A piece is appended whole or not at all; when growing fails, len_ stays as it was and
        // the failure flag stops Run.
        if (Room(n))
        {
            std::memcpy(data_ + len_, p, n * sizeof(Ch));
            len_ += n;
        }
    }
    void AppendAscii(const char* p, size_t n)
    {
        if (!Room(n))
            return;
        for (size_t i = 0; i < n; ++i)
            data_[len_ + i] = static_cast<Ch>(static_cast<unsigned char>(p[i]));
        len_ += n;
    }
    void Fill(Ch c, size_t n)
    {
        if (Room(n))
        {
            std::fill_n(data_ + len_, n, c);
            len_ += n;
        }
    }
    void Put(Ch c)
    {
        if (Room(1))
            data_[len_++] = c;
    }
    bool Full() const { return failed_; }
    bool Failed() const { return failed_; }
    const Ch* data() const { return data_; }
    size_t size() const { return len_; }
    // Hands the text over, without a copy when it lives on the heap.
    void MoveTo(std::basic_string<Ch>& target)
    {
        // On the heap, heap_ is longer than the text, so it is trimmed to len_ before the swap.
        // Afterwards data_ points at storage that belongs to target, which makes this the last use
        // of the sink.
        if (data_ == stack_)
            target.assign(stack_, len_);
        else
        {
            heap_.resize(len_);
            target.swap(heap_);
        }
    }

private:
    // Room for the texts of almost every call without touching the heap.
    static constexpr size_t kStack = 4096 / sizeof(Ch);
    static constexpr size_t kMaxUnits = INT_MAX;

    bool Room(size_t n) { return n <= cap_ - len_ || Grow(n); }

    KEL_NOINLINE bool Grow(size_t n)
    {
        // The free space is compared by subtraction, so a huge n cannot wrap. A failure is
        // permanent: a later, smaller piece that needs growth must not slip in after a gap.
        if (failed_ || n > kMaxUnits - len_)
        {
            failed_ = true;
            return false;
        }
        // Doubling keeps repeated appends cheap, and the maximum covers one large piece: with
        // capacity 2048, length 2000 and n = 5000, doubling gives 4096 but 7000 is taken.
        size_t cap = std::max(std::min(cap_ * 2, kMaxUnits), len_ + n);
        try
        {
            // The first growth has to bring the text over from the stack; later ones rely on
            // resize keeping what heap_ already holds.
            if (data_ == stack_)
                heap_.assign(stack_, len_);
            heap_.resize(cap);
        }
        catch (...)
        {
            // A failed allocation becomes a flag here, and FormatInto turns that into an empty
            // text.
            failed_ = true;
            return false;
        }
        // resize may have moved the storage, so the pointer is taken anew each time.
        data_ = heap_.data();
        cap_ = cap;
        return true;
    }

    Ch stack_[kStack];
    Ch* data_ = stack_;
    size_t len_ = 0;
    size_t cap_ = kStack;
    std::basic_string<Ch> heap_;
    bool failed_ = false;
};

// The two digits of a value below 100 start at twice that value, so 42 is found at index 84.
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// Writes the digits of v backwards ending at `end`; returns where they start.
char* ToDigits(uint64_t v, unsigned base, bool upper, char* end)
{
    // 1234 is written as the pair 34, then the pair 12. Working backwards spares counting the
    // digits first, and zero still yields one "0"; a caller that wants no digit for zero must skip
    // the call.
    char* p = end;
    if (base == 10)
    {
        while (v >= 100)
        {
            unsigned i = static_cast<unsigned>(v % 100) * 2;
            v /= 100;
            *--p = kDigitPairs[i + 1];
            *--p = kDigitPairs[i];
        }
        if (v >= 10)
        {
            unsigned i = static_cast<unsigned>(v) * 2;
            *--p = kDigitPairs[i + 1];
            *--p = kDigitPairs[i];
        }
        else
            *--p = static_cast<char>('0' + v);
        return p;
    }
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Any base other than 10 and 16 is treated as octal, with three bits to a digit.
    unsigned shift = base == 16 ? 4 : 3;
    uint64_t mask = base - 1;
    do
    {
        *--p = digits[v & mask];
        v >>= shift;
    } while (v != 0);
    return p;
}

// The width is not negative here: ReadCount yields none, and Run turns a negative star width
// around. The comparison comes first because the unsigned difference would wrap for a text longer
// than the width.
size_t PadOf(const Conv& c, size_t len) { return static_cast<size_t>(c.width) > len ? c.width - len : 0; }

template <class Sink>
void EmitInt(Sink& out, const Conv& c, uint64_t mag, bool neg, bool isSigned, unsigned base)
{
    const bool upper = c.conv == 'X';
    // The longest case is a 64-bit value in octal, with 22 digits.
    char digits[24];
    char* end = digits + sizeof digits;
    char* s = end;
    if (mag != 0 || c.prec != 0)
        s = ToDigits(mag, base, upper, end);
    size_t nd = static_cast<size_t>(end - s);
    // For integers the precision is a minimum number of digits: "%.5d" of 42 has two digits and
    // gets three zeros.
    size_t zeros = c.prec > static_cast<int>(nd) ? c.prec - nd : 0;
    // '#' in octal asks for a leading 0 and adds one only if none is there yet: 8 gives "010", 0
    // stays "0", and with precision 0 the value 0 gives "0" instead of nothing.
    if ((c.flags & kAlt) && base == 8 && zeros == 0 && (nd == 0 || *s != '0'))
        zeros = 1;
    char prefix[2] = {0, 0};
    size_t np = 0;
    if (isSigned)
    {
        if (neg)
            prefix[np++] = '-';
        else if (c.flags & kPlus)
            prefix[np++] = '+';
        else if (c.flags & kSpace)
            prefix[np++] = ' ';
    }
    else if ((c.flags & kAlt) && base == 16 && mag != 0)
    {
        prefix[np++] = '0';
        prefix[np++] = upper ? 'X' : 'x';
    }
    size_t pad = PadOf(c, np + zeros + nd);
    // '-' or a given precision switches zero padding off. Otherwise the padding moves between sign
    // and digits: "%06d" of -42 has pad 6 - 3 = 3 and gives "-00042".
    if ((c.flags & (kZero | kLeft)) == kZero && c.prec < 0)
    {
        zeros += pad;
        pad = 0;
    }
    if (!(c.flags & kLeft))
        out.Fill(' ', pad);
    out.AppendAscii(prefix, np);
    out.Fill('0', zeros);
    out.AppendAscii(s, nd);
    if (c.flags & kLeft)
        out.Fill(' ', pad);
}

// Shows all 16 hexadecimal digits in capitals without a prefix, so 0x1A2B becomes
// "0000000000001A2B". Width and '-' apply; precision and the other flags have no effect.
template <class Sink>
void EmitPointer(Sink& out, const Conv& c, const void* p)
{
    char digits[16];
    char* end = digits + sizeof digits;
    char* s = ToDigits(reinterpret_cast<uintptr_t>(p), 16, true, end);
    // ToDigits fills the array from its end, so the unused front part is exactly the number of
    // leading zeros.
    size_t zeros = static_cast<size_t>(s - digits);
    size_t pad = PadOf(c, sizeof digits);
    if (!(c.flags & kLeft))
        out.Fill(' ', pad);
    out.Fill('0', zeros);
    out.AppendAscii(s, static_cast<size_t>(end - s));
    if (c.flags & kLeft)
        out.Fill(' ', pad);
}

// Floating-point limits: beyond these precisions every further digit of the exact value is 0, so
// the conversion is made at the cap and the zeros are added by hand.
template <class T>
struct FloatLimits;
template <>
struct FloatLimits<double>
{
    static constexpr int kCap = 1100;
    static constexpr size_t kBuf = 1536; // 309 integer digits + point + kCap + exponent
};
template <>
struct FloatLimits<long double>
{
    static constexpr int kCap = 16500;
    static constexpr size_t kBuf = 21504; // 4933 integer digits + point + kCap + exponent
};

template <class T>
size_t ToChars(char* buf, size_t size, T v, std::chars_format f, int prec)
{
    // to_chars does not depend on the locale, so the decimal point is a dot everywhere. A negative
    // precision selects its shortest exact form. A successful conversion has at least one
    // character, which leaves 0 free to mean that the text did not fit.
    auto r = prec < 0 ? std::to_chars(buf, buf + size, v, f) : std::to_chars(buf, buf + size, v, f, prec);
    return r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : 0;
}

int ExponentOf(const char* s, size_t n)
{
    const char* e = static_cast<const char*>(std::memchr(s, 'e', n));
    if (!e)
        return 0;
    int x = 0;
    // from_chars accepts a minus sign but no plus, so the plus is stepped over: "1.5e+07" gives 7
    // and "1.5e-05" gives -5.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), s + n, x);
    return x;
}

// The digits of a finite, non-negative value for conversion c into buf. `zpos` is where `extra`
// further zeros of the fraction belong. Returns the length, 0 on failure.
template <class T>
size_t FloatBody(const Conv& c, T a, char* buf, size_t bufSize, size_t& zpos, size_t& extra)
{
    using Lim = FloatLimits<T>;
    const size_t size = bufSize - 1; // one unit spare for the point of '#'
    const char lc = static_cast<char>(c.conv | 0x20);
    const int prec = c.prec < 0 ? 6 : c.prec;
    extra = 0;
    size_t n = 0;
    // Splits a precision into the part the library computes and the zeros left over: "%.1200f" of
    // a double asks for 1100 digits and sets `extra` to 100.
    auto capped = [&](int p) {
        extra = p > Lim::kCap ? static_cast<size_t>(p - Lim::kCap) : 0;
        return std::min(p, Lim::kCap);
    };
    auto before = [&](char ch) {
        const void* at = std::memchr(buf, ch, n);
        return at ? static_cast<size_t>(static_cast<const char*>(at) - buf) : n;
    };
    switch (lc)
    {
    case 'f':
        n = ToChars(buf, size, a, std::chars_format::fixed, capped(prec));
        zpos = n;
        break;
    case 'e':
        n = ToChars(buf, size, a, std::chars_format::scientific, capped(prec));
        // Further zeros belong to the fraction, so they go in front of the exponent and not at the
        // end of the text.
        zpos = before('e');
        break;
    case 'a':
        n = ToChars(buf, size, a, std::chars_format::hex, c.prec < 0 ? -1 : capped(c.prec));
        zpos = before('p');
        break;
    default:
    { // 'g'
        // Precision 0 counts as 1 for 'g', because it means significant digits there.
        const int p = prec == 0 ? 1 : prec;
        if (!(c.flags & kAlt))
        {
            // This form drops trailing zeros, so a precision above the cap needs no `extra`.
            n = ToChars(buf, size, a, std::chars_format::general, std::min(p, Lim::kCap));
            zpos = n;
            break;
        }
        // '#' keeps the trailing zeros, which the library's general form drops: choose the
        // style as printf does, from the exponent of the scientific form.
        n = ToChars(buf, size, a, std::chars_format::scientific, std::min(p - 1, Lim::kCap));
        // The exponent is read after rounding, since rounding can raise it. With "%#.3g", 999.6
        // becomes 1.00e+03, so x = 3 is not below p = 3 and the scientific style is used; 100 has
        // x = 2 and becomes fixed with 3 - 1 - 2 = 0 decimals.
        const int x = ExponentOf(buf, n);
        if (p > x && x >= -4)
        {
            n = ToChars(buf, size, a, std::chars_format::fixed, capped(p - 1 - x));
            zpos = n;
        }
        else
        {
            n = ToChars(buf, size, a, std::chars_format::scientific, capped(p - 1));
            zpos = before('e');
        }
        break;
    }
    }
    if (n == 0)
        return 0;
    // '#' demands a point even without a fraction. It goes in at zpos, which turns "1e+05" into
    // "1.e+05" and "100" into "100."; zpos moves on so that later zeros follow the point.
    if ((c.flags & kAlt) && !std::memchr(buf, '.', zpos))
    {
        std::memmove(buf + zpos + 1, buf + zpos, n - zpos);
        buf[zpos] = '.';
        ++n;
        ++zpos;
    }
    return n;
}

template <class Sink, class T>
void EmitFloat(Sink& out, const Conv& c, T v)
{
    const bool upper = c.conv >= 'A' && c.conv <= 'Z';
    // signbit also sees the sign of -0.0, which a comparison with zero would miss.
    const bool neg = std::signbit(v);
    char sign[1] = {0};
    size_t ns = 0;
    if (neg)
        sign[ns++] = '-';
    else if (c.flags & kPlus)
        sign[ns++] = '+';
    else if (c.flags & kSpace)
        sign[ns++] = ' ';
    // Infinity and NaN are padded with blanks even under the 0 flag, as zeros before "inf" would
    // make no number.
    if (!std::isfinite(v))
    {
        const char* body = std::isnan(v) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        size_t pad = PadOf(c, ns + 3);
        if (!(c.flags & kLeft))
            out.Fill(' ', pad);
        out.AppendAscii(sign, ns);
        out.AppendAscii(body, 3);
        if (c.flags & kLeft)
            out.Fill(' ', pad);
        return;
    }
    // Every double fits the local buffer; a long double only rarely needs the heap.
    using Lim = FloatLimits<T>;
    char local[FloatLimits<double>::kBuf];
    char* buf = local;
    size_t zpos = 0, extra = 0;
    size_t n = FloatBody(c, neg ? -v : v, buf, sizeof local, zpos, extra);
    std::unique_ptr<char[]> heap;
    // A result of 0 means the local buffer was too small. The retry is reached only for a type
    // whose limit is larger, which is long double; if the heap refuses, the conversion writes
    // nothing.
    if (n == 0 && Lim::kBuf > sizeof local)
    {
        heap.reset(new (std::nothrow) char[Lim::kBuf]);
        if (!heap)
            return;
        buf = heap.get();
        n = FloatBody(c, neg ? -v : v, buf, Lim::kBuf, zpos, extra);
    }
    // Capitals are made only now because FloatBody searches for the lower-case 'e' and 'p'.
    if (upper)
        for (size_t i = 0; i < n; ++i)
            buf[i] = AsciiUpper(buf[i]);
    const bool hex = (c.conv | 0x20) == 'a';
    const char* prefix = upper ? "0X" : "0x";
    const size_t np = hex ? 2 : 0;
    size_t pad = PadOf(c, ns + np + n + extra);
    size_t zeros = 0;
    // Unlike with integers, a precision does not switch zero padding off: "%08.2f" of -3.5 has
    // five characters and becomes "-0003.50". The zeros follow the sign and the 0x prefix.
    if ((c.flags & (kZero | kLeft)) == kZero)
        std::swap(zeros, pad);
    if (!(c.flags & kLeft))
        out.Fill(' ', pad);
    out.AppendAscii(sign, ns);
    out.AppendAscii(prefix, np);
    out.Fill('0', zeros);
    // The body is written in two parts, so the zeros beyond the cap land between the fraction and
    // its exponent without having to fit the buffer.
    out.AppendAscii(buf, zpos);
    out.Fill('0', extra);
    out.AppendAscii(buf + zpos, n - zpos);
    if (c.flags & kLeft)
        out.Fill(' ', pad);
}

template <class Sink>
void EmitChar(Sink& out, const Conv& c, int v, bool wideArg)
{
    using Ch = typename Sink::Ch;
    // Four units hold the longest UTF-8 sequence; the wide branch uses just one.
    Ch units[4];
    size_t n = 1;
    if constexpr (sizeof(Ch) == 1)
    {
        if (wideArg)
            n = textcodec::EncodeUtf8(static_cast<char32_t>(static_cast<wchar_t>(v)), units);
        else
            units[0] = static_cast<char>(v);
    }
    else
    {
        if (wideArg)
            units[0] = static_cast<wchar_t>(v);
        else
        {
            unsigned char b = static_cast<unsigned char>(v);
            // A single byte of 0x80 or more is not a whole UTF-8 character, so it is shown as the
            // replacement character.
            units[0] = b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(textcodec::kReplacement);
        }
    }
    // The width counts units of output, not characters: "%5C" of U+00E9 in a narrow format takes
    // two bytes and gets three blanks.
    size_t pad = PadOf(c, n);
    if (!(c.flags & kLeft))
        out.Fill(' ', pad);
    out.Append(units, n);
    if (c.flags & kLeft)
        out.Fill(' ', pad);
}

template <class Sink, class Arg>
void EmitText(Sink& out, const Conv& c, const Arg* s)
{
    using Ch = typename Sink::Ch;
    static constexpr Arg kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    // The substitute goes through the normal path, so width and precision apply to it as well:
    // "%.3s" of a null pointer gives "(nu".
    if (!s)
        s = kNull;
    // Units of the argument to read: the precision bounds them in every case, since each unit of
    // a wide argument gives at least one byte of output.
    size_t len;
    // With a precision the search stops at that many units, so the argument needs no terminator
    // within or after them.
    if constexpr (sizeof(Arg) == 1)
        len = c.prec < 0 ? std::strlen(s) : strnlen(s, static_cast<size_t>(c.prec));
    else
        len = c.prec < 0 ? std::wcslen(s) : wcsnlen(s, static_cast<size_t>(c.prec));
    const Arg* end = s + len;

    if constexpr (sizeof(Arg) == sizeof(Ch))
    {
        // A precision that ends inside a surrogate pair leaves the character out, as in the
        // conversion to narrow text.
        if constexpr (sizeof(Ch) != 1)
            if (c.prec >= 0 && len == static_cast<size_t>(c.prec) && len > 0 &&
                textcodec::IsHighSurrogate(static_cast<char32_t>(s[len - 1])))
                --len;
        size_t pad = PadOf(c, len);
        if (!(c.flags & kLeft))
            out.Fill(' ', pad);
        out.Append(reinterpret_cast<const Ch*>(s), len);
        if (c.flags & kLeft)
            out.Fill(' ', pad);
    }
    else if constexpr (sizeof(Ch) == 1)
    {
        // Wide text into narrow output: the precision limits the bytes written, and a character
        // that would not fit whole is left out.
        const size_t limit = c.prec < 0 ? SIZE_MAX : static_cast<size_t>(c.prec);
        // Runs once to measure for the padding and once to write, so both passes stop at the same
        // character. With "%.3S" and "a€", the 'a' takes one byte and the euro sign needs three
        // where two are left, so only "a" is written.
        auto walk = [&](auto&& put) {
            size_t bytes = 0;
            for (const wchar_t* p = s; p != end;)
            {
                char32_t cp = textcodec::NextWide(p, end);
                size_t k = textcodec::Utf8Length(cp);
                if (k > limit - bytes)
                    break;
                bytes += k;
                put(cp, k);
            }
            return bytes;
        };
        // Without a width there is nothing to pad, and the measuring pass is saved.
        size_t pad = c.width > 0 ? PadOf(c, walk([](char32_t, size_t) {})) : 0;
        if (!(c.flags & kLeft))
            out.Fill(' ', pad);
        walk([&](char32_t cp, size_t) {
            char u[4];
            out.Append(u, textcodec::EncodeUtf8(cp, u));
        });
        if (c.flags & kLeft)
            out.Fill(' ', pad);
    }
    else
    {
        // Narrow text into wide output.
        const unsigned char* b = reinterpret_cast<const unsigned char*>(s);
        const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
        size_t pad = 0;
        if (c.width > 0)
        {
            // The padding depends on the decoded length in output units, which can be less than
            // the number of bytes read.
            size_t units = 0;
            for (const unsigned char* p = b; p != e;)
                units += textcodec::WideLength<Ch>(textcodec::DecodeUtf8(p, e));
            pad = PadOf(c, units);
        }
        if (!(c.flags & kLeft))
            out.Fill(' ', pad);
        for (const unsigned char* p = b; p != e;)
        {
            // A run of ASCII goes to the sink in one piece; only the other characters are decoded
            // one at a time.
            if (*p < 0x80)
            {
                const unsigned char* q = p;
                while (q != e && *q < 0x80)
                    ++q;
                out.AppendAscii(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
                p = q;
            }
            else
            {
                Ch u[2];
                out.Append(u, textcodec::EncodeWide(textcodec::DecodeUtf8(p, e), u));
            }
        }
        if (c.flags & kLeft)
            out.Fill(' ', pad);
    }
}

template <class Ch>
const Ch* FindPercent(const Ch* p, const Ch* end)
{
    return std::char_traits<Ch>::find(p, static_cast<size_t>(end - p), Ch('%'));
}

// Formats [f, end) into out. Returns false when the format was refused.
template <class Sink>
bool Run(Sink& out, const typename Sink::Ch* f, const typename Sink::Ch* end, Args& a)
{
    using Ch = typename Sink::Ch;
    constexpr bool wideFormat = sizeof(Ch) != 1;
    // A full sink ends the loop early, and the arguments of the remaining conversions are then not
    // read.
    while (f != end && !out.Full())
    {
        const Ch* pct = FindPercent(f, end);
        if (!pct)
        {
            out.Append(f, static_cast<size_t>(end - f));
            break;
        }
        out.Append(f, static_cast<size_t>(pct - f));
        Conv c;
        const Ch* next = ParseConv(pct + 1, end, c);
        const Class k = next ? Classify(c, wideFormat) : Class{};
        // Once a conversion is unknown, the size of its argument is unknown too, so no later
        // argument can be located. The format is copied from this '%' on, without further
        // conversions.
        if (k.kind == Kind::Refused)
        {
            out.Append(pct, static_cast<size_t>(end - pct));
            return false;
        }
        f = next;
        if (k.kind == Kind::Percent)
        {
            out.Put(Ch('%'));
            continue;
        }
        // The arguments are read in the order in which the caller passed them: width, precision,
        // value. ArgsOf lists them in the same order.
        if (c.flags & kStarWidth)
        {
            int w = va_arg(a.ap, int);
            // A negative width from the arguments means left-aligned with its absolute value.
            // INT_MIN has no positive counterpart in int, so INT_MAX takes its place.
            if (w < 0)
            {
                c.flags |= kLeft;
                w = w == INT_MIN ? INT_MAX : -w;
            }
            c.width = w;
        }
        if (c.flags & kStarPrec)
        {
            int p = va_arg(a.ap, int);
            // A negative precision from the arguments counts as none given.
            c.prec = p < 0 ? -1 : p;
        }
        switch (k.kind)
        {
        case Kind::Signed:
        {
            int64_t v;
            if (k.arg == FormatArg::Int64)
                v = va_arg(a.ap, long long);
            else
            {
                int i = va_arg(a.ap, int);
                // Short types arrive promoted to int and are cut back to their own range: "%hhd"
                // of 300 shows 44.
                v = c.len == Len::HH ? static_cast<signed char>(i) : c.len == Len::H ? static_cast<short>(i) : i;
            }
            // The magnitude is formed in unsigned arithmetic, because negating the smallest
            // int64_t would overflow.
            uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            EmitInt(out, c, mag, v < 0, true, 10);
            break;
        }
        case Kind::Unsigned:
        {
            uint64_t v;
            if (k.arg == FormatArg::Int64)
                v = va_arg(a.ap, unsigned long long);
            else
            {
                unsigned u = va_arg(a.ap, unsigned);
                // The value is read as unsigned before it is widened, so "%x" of -1 gives eight
                // f's and not sixteen.
                v = c.len == Len::HH  ? static_cast<unsigned char>(u)
                    : c.len == Len::H ? static_cast<unsigned short>(u)
                                      : u;
            }
            unsigned base = c.conv == 'u' ? 10 : c.conv == 'o' ? 8 : 16;
            EmitInt(out, c, v, false, false, base);
            break;
        }
        case Kind::Float:
            if (k.arg == FormatArg::LongDouble)
                EmitFloat(out, c, va_arg(a.ap, long double));
            else
                EmitFloat(out, c, va_arg(a.ap, double));
            break;
        case Kind::Char: EmitChar(out, c, va_arg(a.ap, int), k.wideArg); break;
        case Kind::Text:
            if (k.wideArg)
                EmitText(out, c, va_arg(a.ap, const wchar_t*));
            else
                EmitText(out, c, va_arg(a.ap, const char*));
            break;
        case Kind::Pointer: EmitPointer(out, c, va_arg(a.ap, const void*)); break;
        default: break;
        }
    }
    return true;
}

template <class Ch>
void FormatInto(std::basic_string<Ch>& target, const Ch* format, va_list args)
{
    // A null format leaves target untouched, unlike a failure, which empties it.
    if (!format)
        return;
    // The text is built apart from target, which is written only at the end, so an argument may
    // point into target's own old text.
    GrowSink<Ch> sink;
    Args a;
    // Reading from a copy leaves the caller's va_list where it was.
    va_copy(a.ap, args);
    Run(sink, format, format + std::char_traits<Ch>::length(format), a);
    va_end(a.ap);
    if (sink.Failed())
        target.clear();
    else
        sink.MoveTo(target);
}

template <class Ch>
bool ArgsOf(std::basic_string_view<Ch> format, std::vector<FormatArg>& args, int maxWidth = INT_MAX)
{
    args.clear();
    const Ch* f = format.data();
    const Ch* end = f + format.size();
    while (f != end)
    {
        const Ch* pct = FindPercent(f, end);
        if (!pct)
            break;
        Conv c;
        const Ch* next = ParseConv(pct + 1, end, c);
        const Class k = next ? Classify(c, sizeof(Ch) != 1) : Class{};
        // The limit covers widths and precisions written in the format itself. On false, `args`
        // holds the types found before the offending conversion.
        if (k.kind == Kind::Refused || c.width > maxWidth || c.prec > maxWidth)
            return false;
        f = next;
        if (k.kind == Kind::Percent)
            continue;
        if (c.flags & kStarWidth)
            args.push_back(FormatArg::Int32);
        if (c.flags & kStarPrec)
            args.push_back(FormatArg::Int32);
        args.push_back(k.arg);
    }
    return true;
}

template <class Ch>
bool ArgsMatch(std::basic_string_view<Ch> candidate, std::basic_string_view<Ch> reference)
{
    std::vector<FormatArg> a, b;
    // Only argument types and their order count: "%5d" matches "%d", but "%s %d" does not match
    // "%d %s". The width limit applies to the candidate alone.
    return ArgsOf(candidate, a, kMaxCheckedWidth) && ArgsOf(reference, b) && a == b;
}
} // namespace

void FormatStringV(std::string& target, const char* format, va_list args) { FormatInto(target, format, args); }

void FormatWStringV(std::wstring& target, const wchar_t* format, va_list args) { FormatInto(target, format, args); }

void FormatString(std::string& target, const char* format, ...)
{
    va_list a;
    va_start(a, format);
    FormatInto(target, format, a);
    va_end(a);
}

void FormatWString(std::wstring& target, const wchar_t* format, ...)
{
    va_list a;
    va_start(a, format);
    FormatInto(target, format, a);
    va_end(a);
}

size_t FormatWBufferV(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args)
{
    // With no room even for the terminator, nothing is written.
    if (!buffer || capacity == 0)
        return 0;
    size_t n = 0;
    if (format)
    {
        // One unit is held back for the terminator, so the write at buffer[n] stays inside the
        // capacity. A null format gives an empty text.
        FixedSink<wchar_t> sink(buffer, capacity - 1);
        Args a;
        va_copy(a.ap, args);
        Run(sink, format, format + std::wcslen(format), a);
        va_end(a.ap);
        n = sink.size();
        // The cut leaves no first half of a surrogate pair behind.
        if (sink.Cut() && n > 0 && textcodec::IsHighSurrogate(static_cast<char32_t>(buffer[n - 1])))
            --n;
    }
    buffer[n] = 0;
    return n;
}

bool GetFormatArgs(std::string_view format, std::vector<FormatArg>& args) { return ArgsOf(format, args); }

bool GetFormatArgs(std::wstring_view format, std::vector<FormatArg>& args) { return ArgsOf(format, args); }

bool FormatArgsMatch(std::string_view candidate, std::string_view reference) { return ArgsMatch(candidate, reference); }

bool FormatArgsMatch(std::wstring_view candidate, std::wstring_view reference)
{
    return ArgsMatch(candidate, reference);
}

void FormatLatitude(std::wstring& target, double degrees)
{
    // The sign is expressed by the letter, so the number is printed without it: -33.5 becomes
    // "33.5000000° S".
    if (degrees < 0)
        FormatWString(target, L"%.7lf\u00B0 S", std::fabs(degrees));
    else
        FormatWString(target, L"%.7lf\u00B0 N", degrees);
    std::replace(target.begin(), target.end(), L',', L'.');
}

void FormatLongitude(std::wstring& target, double degrees)
{
    if (degrees < 0)
        FormatWString(target, L"%.7lf\u00B0 W", std::fabs(degrees));
    else
        FormatWString(target, L"%.7lf\u00B0 E", degrees);
    std::replace(target.begin(), target.end(), L',', L'.');
}
