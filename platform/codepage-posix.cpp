/*
 * Converts text between numbered code pages and wide text through iconv, and answers case and
 * character-class questions from a UTF-8 locale object. A conversion turns the number into an
 * iconv name, opens a descriptor for that one call and lets a shared loop drive it, while a small
 * callback decides what a bad sequence becomes. The only lasting state is the locale object, made
 * on first use and kept. Where it cannot be made, case mapping returns its argument and the class
 * tests answer false.
 */
#include "platform/codepage.h"

#include "platform/detail/system.h"
#include "platform/fs.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cwctype>
#include <iconv.h>
#include <locale.h>
#include <string>

namespace platform
{
namespace
{
// iconv names of the Windows code pages; the Windows variants (CP932 rather than SHIFT_JIS) keep
// the same byte-to-character table.
std::string IconvName(unsigned codePage)
{
    switch (codePage)
    {
    case 20127: return "ASCII";
    case 65001: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 12000: return "UTF-32LE";
    case 12001: return "UTF-32BE";
    case 20932: return "EUC-JP";
    case 50220: return "ISO-2022-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 28605: return "ISO-8859-15";
    default: break;
    }
    // 28591 gives ISO-8859-1 and 28599 gives ISO-8859-9; 28605 lies outside this run, hence its
    // own case above.
    if (codePage >= 28591 && codePage <= 28599)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    // 932 gives "CP932". A number iconv does not know is not noticed here but when iconv_open
    // fails.
    return "CP" + std::to_string(codePage);
}

class Iconv
{
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as -1, not as null, and that value must not reach iconv_close.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Runs iconv over the whole input. On an invalid or incomplete sequence `onBad` decides: it gets
// the output so far, may append a replacement, and returns how many input bytes to skip, or 0 to
// fail.
template <class Out, class OnBad>
bool Convert(Iconv& cv, const char* in, size_t inLen, Out& out, OnBad onBad)
{
    using Unit = typename Out::value_type;
    // A first guess, not a limit: 3 input bytes get 28. One ASCII byte already needs
    // sizeof(wchar_t) bytes as wide text.
    std::string buf(inLen * 4 + 16, '\0');
    char* src = const_cast<char*>(in);
    size_t srcLeft = inLen;
    size_t produced = 0;
    auto flush = [&] {
        out.append(reinterpret_cast<const Unit*>(buf.data()), produced / sizeof(Unit));
        produced = 0;
    };
    bool finishing = false;
    for (;;)
    {
        char* dst = buf.data() + produced;
        size_t dstLeft = buf.size() - produced;
        // With the whole input taken, one more call writes what a stateful encoding still holds.
        size_t r = finishing ? iconv(cv.get(), nullptr, nullptr, &dst, &dstLeft)
                             : iconv(cv.get(), &src, &srcLeft, &dst, &dstLeft);
        // Counted before the result is looked at, because iconv also advances dst when it stops
        // with an error.
        produced = buf.size() - dstLeft;
        if (r != static_cast<size_t>(-1))
        {
            if (finishing)
                break;
            // The closing call matters for ISO-2022-JP, which may have to return to ASCII at the
            // end.
            finishing = srcLeft == 0;
            continue;
        }
        if (errno == E2BIG)
        {
            // resize keeps the bytes produced so far, and dst is worked out afresh from `produced`
            // on the next round.
            buf.resize(buf.size() * 2);
            continue;
        }
        if (finishing || (errno != EILSEQ && errno != EINVAL))
            return false;
        // The good output must reach `out` before onBad appends, or the replacement would stand
        // ahead of the characters preceding it.
        flush();
        size_t skip = onBad(out);
        if (skip == 0 || skip > srcLeft)
            return false;
        src += skip;
        srcLeft -= skip;
    }
    flush();
    return true;
}

// Locale objects are created once and only ever passed explicitly: the process locale stays as is.
locale_t UnicodeLocale()
{
    // Initialised once even with several threads calling; a null result is kept as well, so a
    // missing locale is not looked for again.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (l == static_cast<locale_t>(0))
            l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}
} // namespace

unsigned SystemCodePage() { return kCodePageUtf8; }

bool SystemTextToWide(std::string_view text, std::wstring& out)
{
    out = fs::FromSystemPath(text);
    return true;
}

bool detail::SystemToWide(unsigned codePage, std::string_view text, bool strict, std::wstring& out)
{
    Iconv cv("WCHAR_T", IconvName(codePage).c_str());
    return cv.ok() && Convert(cv, text.data(), text.size(), out, [strict](std::wstring& o) -> size_t {
               if (strict)
                   return 0;
               o.push_back(L'\uFFFD');
               // Skipping a single byte lets the next one start a character: in 932, 0x81 0x20
               // becomes U+FFFD and a space.
               return 1;
           });
}

bool detail::SystemFromWide(unsigned codePage, std::wstring_view text, bool strict, std::string& out)
{
    Iconv cv(IconvName(codePage).c_str(), "WCHAR_T");
    // iconv counts bytes, so the length is scaled: 3 characters of 4 bytes are 12.
    return cv.ok() && Convert(cv, reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t), out,
                              [strict](std::string& o) -> size_t {
                                  if (strict)
                                      return 0;
                                  o.push_back('?');
                                  // A whole wide character is skipped, which keeps the input on a
                                  // character boundary.
                                  return sizeof(wchar_t);
                              });
}

wchar_t UnicodeToLower(wchar_t c)
{
    locale_t l = UnicodeLocale();
    return l ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), l)) : c;
}

wchar_t UnicodeToUpper(wchar_t c)
{
    locale_t l = UnicodeLocale();
    return l ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), l)) : c;
}

bool detail::SystemIsSpace(wchar_t c)
{
    locale_t l = UnicodeLocale();
    return l && iswspace_l(static_cast<wint_t>(c), l);
}

bool detail::SystemIsPrintable(wchar_t c)
{
    locale_t l = UnicodeLocale();
    if (!l)
        return false;
    wint_t w = static_cast<wint_t>(c);
    return iswalpha_l(w, l) || iswdigit_l(w, l) || iswpunct_l(w, l) || iswxdigit_l(w, l) || iswblank_l(w, l);
}
} // namespace platform
