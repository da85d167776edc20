// The formatting engine on format texts from outside (a translation, a text read from a file).
// Such a text is used only once it reads the same arguments as the format it stands in for
// (FormatArgsMatch); the target does the same with a reference built from what the text reads,
// and then formats it, narrow and wide, into strings and into a small fixed buffer, with fixed
// arguments: all of one kind, or a prefix of one mixed sequence.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kel-lib-util-func/src/text/format-string.h"

namespace
{
constexpr size_t kMaxArgs = 8;
constexpr FormatArg kMixed[kMaxArgs] = {FormatArg::Int32,    FormatArg::NarrowText, FormatArg::Double,
                                        FormatArg::WideText, FormatArg::Int64,      FormatArg::Pointer,
                                        FormatArg::Int32,    FormatArg::LongDouble};

const char kNarrow[] = "n\xC3\xA4rrow text";
const wchar_t kWide[] = L"w\u00EFde \U0001F600";
int g_object = 0;

template <typename Ch>
std::basic_string<Ch> ReferenceOf(const std::vector<FormatArg>& args)
{
    std::basic_string<Ch> out;
    for (FormatArg a : args)
    {
        const char* conv = "%d";
        switch (a)
        {
        case FormatArg::Int32: conv = "%d"; break;
        case FormatArg::Int64: conv = "%lld"; break;
        case FormatArg::Double: conv = "%f"; break;
        case FormatArg::LongDouble: conv = "%Lf"; break;
        case FormatArg::NarrowText: conv = "%hs"; break;
        case FormatArg::WideText: conv = "%ls"; break;
        case FormatArg::Pointer: conv = "%p"; break;
        }
        for (const char* c = conv; *c; ++c)
            out.push_back(static_cast<Ch>(*c));
    }
    return out;
}

size_t BufferV(wchar_t* buffer, size_t capacity, const wchar_t* format, ...)
{
    va_list a;
    va_start(a, format);
    const size_t n = FormatWBufferV(buffer, capacity, format, a);
    va_end(a);
    return n;
}

// Formats with eight arguments of kind K (extra arguments are never read).
template <typename Ch, typename A>
void FormatAll(const Ch* format, A a, size_t capacity)
{
    if constexpr (sizeof(Ch) == 1)
    {
        std::string out;
        FormatString(out, format, a, a, a, a, a, a, a, a);
    }
    else
    {
        std::wstring out;
        FormatWString(out, format, a, a, a, a, a, a, a, a);
        std::vector<wchar_t> buffer(capacity + 1);
        if (BufferV(buffer.data(), capacity, format, a, a, a, a, a, a, a, a) > capacity)
            __builtin_trap();
    }
}

template <typename Ch>
void FormatMixed(const Ch* format, size_t capacity)
{
    const int32_t i = -42;
    const int64_t l = 1234567890123LL;
    const double d = 3.25;
    const long double ld = 2.5L;
    if constexpr (sizeof(Ch) == 1)
    {
        std::string out;
        FormatString(out, format, i, kNarrow, d, kWide, l, &g_object, i, ld);
    }
    else
    {
        std::wstring out;
        FormatWString(out, format, i, kNarrow, d, kWide, l, &g_object, i, ld);
        std::vector<wchar_t> buffer(capacity + 1);
        if (BufferV(buffer.data(), capacity, format, i, kNarrow, d, kWide, l, &g_object, i, ld) > capacity)
            __builtin_trap();
    }
}

template <typename Ch>
void Exercise(const std::basic_string<Ch>& format, size_t capacity)
{
    std::vector<FormatArg> args;
    if (!GetFormatArgs(std::basic_string_view<Ch>(format), args) || args.size() > kMaxArgs)
        return;
    if (!FormatArgsMatch(std::basic_string_view<Ch>(format), std::basic_string_view<Ch>(ReferenceOf<Ch>(args))))
        return; // widths or precisions beyond what a text from outside may ask for
    bool same = true, mixed = true;
    for (size_t k = 0; k < args.size(); ++k)
    {
        same = same && args[k] == args[0];
        mixed = mixed && args[k] == kMixed[k];
    }
    if (mixed)
        FormatMixed(format.c_str(), capacity);
    if (!same || args.empty())
        return;
    switch (args[0])
    {
    case FormatArg::Int32: FormatAll(format.c_str(), int32_t{-7}, capacity); break;
    case FormatArg::Int64: FormatAll(format.c_str(), int64_t{-9000000000LL}, capacity); break;
    case FormatArg::Double: FormatAll(format.c_str(), -1.0e300, capacity); break;
    case FormatArg::LongDouble: FormatAll(format.c_str(), 1.0e-4000L, capacity); break;
    case FormatArg::NarrowText: FormatAll(format.c_str(), kNarrow, capacity); break;
    case FormatArg::WideText: FormatAll(format.c_str(), kWide, capacity); break;
    case FormatArg::Pointer: FormatAll(format.c_str(), static_cast<void*>(&g_object), capacity); break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t capacity = data[0] % 64;
    // The narrow format: the bytes as they are, up to a NUL.
    std::string narrow(reinterpret_cast<const char*>(data + 1), size - 1);
    narrow = narrow.substr(0, narrow.find('\0'));
    Exercise(narrow, capacity);
    // The wide format: two bytes per unit, up to a NUL.
    std::wstring wide;
    for (size_t k = 1; k + 1 < size; k += 2)
    {
        const wchar_t c = static_cast<wchar_t>(data[k] | (data[k + 1] << 8));
        if (c == 0)
            break;
        wide.push_back(c);
    }
    Exercise(wide, capacity);
    // The same narrow bytes widened one by one, so that the narrow seeds also reach the wide engine.
    std::wstring widened(narrow.begin(), narrow.end());
    for (wchar_t& c : widened)
        c = static_cast<wchar_t>(static_cast<unsigned char>(c));
    Exercise(widened, capacity);
    return 0;
}
