// File services made of the system-specific ones.
#include "platform/fs.h"

#include <algorithm>
#include <iterator>

#include "platform/detail/system.h"
#include "platform/path-separators.h"

namespace platform::fs
{
namespace
{
// Where wchar_t is 16 bits, a code point above U+FFFF is a surrogate pair.
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

#if defined(_WIN32)
constexpr wchar_t kSeparator = L'\\';
#else
constexpr wchar_t kSeparator = L'/';
#endif

// Encodes one code point in one to four bytes, the lead byte telling the length: U+20AC gives E2
// 82 AC. A surrogate standing alone is not refused but takes the three-byte form; a value above
// U+10FFFF becomes U+FFFD.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80)
        out.push_back(static_cast<char>(c));
    else if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else if (c <= 0x10FFFF)
    {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    else
        out += "\xEF\xBF\xBD";
}

// With a 16-bit wchar_t, U+1F600 leaves 0xF600 after the subtraction: the upper ten bits (0x3D)
// give D83D, the lower ten (0x200) give DE00.
void AppendWide(std::wstring& out, uint32_t c)
{
    if (kWideIsUtf16 && c >= 0x10000)
    {
        out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    else
        out.push_back(static_cast<wchar_t>(c));
}

// Folds ASCII only and asks no locale, so matching and sorting come out alike on every machine;
// other letters compare exactly.
wchar_t FoldUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

// '*' any run, '?' one character, ASCII letters without case.
bool Glob(std::wstring_view p, std::wstring_view n)
{
    // starP is the last '*' met and starN the place in the name where its run ends. One such pair
    // is enough to go back to, since an earlier '*' gains nothing by taking more.
    size_t pi = 0, ni = 0, starP = std::wstring_view::npos, starN = 0;
    while (ni < n.size())
    {
        if (pi < p.size() && p[pi] == L'*')
        {
            starP = pi++;
            starN = ni;
        }
        else if (pi < p.size() && (p[pi] == L'?' || FoldUpper(p[pi]) == FoldUpper(n[ni])))
        {
            ++pi;
            ++ni;
        }
        else if (starP != std::wstring_view::npos)
        {
            // A mismatch after a '*' lengthens its run by one character and tries the rest of the
            // pattern again: "*ab" on "aab" fails with an empty run, then matches with a run of
            // "a".
            pi = starP + 1;
            ni = ++starN;
        }
        else
            return false;
    }
    // The name is used up: final stars match nothing, and any other pattern character left over is
    // a mismatch.
    while (pi < p.size() && p[pi] == L'*')
        ++pi;
    return pi == p.size();
}

bool EnumerationOrder(const FolderEntry& a, const FolderEntry& b)
{
    const size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i)
    {
        wchar_t x = FoldUpper(a.name[i]), y = FoldUpper(b.name[i]);
        if (x != y)
            return x < y;
    }
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    // Names that differ only in case, such as "A" and "a", still need a fixed order: std::sort is
    // not stable and would leave them in either one.
    return a.name < b.name;
}
} // namespace

// Gives UTF-8 with '/' as the separator. Units DC80 to DCFF turn back into the raw bytes
// FromSystemPath made them from, so a file name that is not valid UTF-8 survives the round trip.
std::string ToSystemPath(std::wstring_view path)
{
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i)
    {
        uint32_t c = static_cast<uint32_t>(path[i]);
        // Pairs are tested before single units: the low half of a real pair can lie in DC80 to
        // DCFF and would otherwise be taken for a restored byte.
        if (kWideIsUtf16 && c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 &&
            path[i + 1] <= 0xDFFF)
        {
            // The low half is consumed here by ++i. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(path[++i]) - 0xDC00);
            AppendUtf8(out, c);
        }
        else if (c == L'\\')
            out.push_back('/');
        else if (c >= 0xDC80 && c <= 0xDCFF)
            out.push_back(static_cast<char>(c - 0xDC00)); // an undecodable byte, restored
        else
            AppendUtf8(out, c);
    }
    return out;
}

// Decodes strictly, and never fails: a byte that belongs to no well-formed sequence is kept as a
// unit of its own, 0xFF as DCFF.
std::wstring FromSystemPath(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end)
    {
        unsigned b = *p;
        if (b < 0x80)
        {
            out.push_back(static_cast<wchar_t>(b));
            ++p;
            continue;
        }
        size_t need = 0;
        // lo and hi bound the second byte only. The narrower ranges below refuse overlong forms
        // (after E0 and F0), surrogates (after ED) and values above U+10FFFF (after F4).
        uint32_t cp = 0, lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            need = 1, cp = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF)
        {
            need = 2, cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            need = 3, cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        }
        // The lead byte and all its followers must lie before end, so a sequence cut off at the
        // end is refused before p[i] is read. A byte that can't lead, such as 0x80 or 0xC0, has
        // need 0.
        bool ok = need > 0 && static_cast<size_t>(end - p) > need;
        for (size_t i = 1; ok && i <= need; ++i)
        {
            unsigned c = p[i];
            if (c < (i == 1 ? lo : 0x80u) || c > (i == 1 ? hi : 0xBFu))
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        if (ok)
        {
            AppendWide(out, cp);
            p += need + 1;
        }
        else
        {
            // Only the one byte is passed over, and the next is tried afresh: E2 41 gives DCE2 and
            // then 'A'. Here b is at least 0x80, so the unit falls in the range ToSystemPath
            // restores.
            out.push_back(static_cast<wchar_t>(0xDC00 + b));
            ++p;
        }
    }
    return out;
}

// Two paths are the same file when device and file number both agree; a path that can't be
// examined equals nothing, not even itself.
bool IsSameFile(std::wstring_view a, std::wstring_view b)
{
    FileStat sa, sb;
    return Stat(a, sa) == SysError::None && Stat(b, sb) == SysError::None && sa.device == sb.device &&
           sa.fileNumber == sb.fileNumber;
}

uint64_t ToFileTime(int64_t seconds, int64_t nanoseconds)
{
    constexpr int64_t kEpochDiff = 116444736000000000LL; // 1601 to 1970 in 100-ns units
    // The limit is tested before the multiplication, which would overflow for larger values.
    constexpr int64_t kMaxSeconds = (INT64_MAX - kEpochDiff) / 10000000;
    if (seconds > kMaxSeconds)
        return UINT64_MAX;
    // Nanoseconds below a whole 100 are dropped: 1 s and 250 ns come to 10000002 units past 1970.
    int64_t t = seconds * 10000000 + nanoseconds / 100 + kEpochDiff;
    return t < 0 ? 0 : static_cast<uint64_t>(t);
}

bool MatchesPattern(std::wstring_view pattern, std::wstring_view name)
{
    // "*.*" means every name, also one without a dot, which Glob alone would refuse.
    if (pattern == L"*" || pattern == L"*.*")
        return true;
    if (Glob(pattern, name))
        return true;
    // "name.*" also finds "name"; "name." finds "name" without any extension.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*")
        return Glob(pattern.substr(0, pattern.size() - 2), name);
    // Thus "*." finds the names that have no dot at all.
    if (pattern.size() >= 2 && pattern.back() == L'.' && name.find(L'.') == std::wstring_view::npos)
        return Glob(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

bool ListFolder(std::wstring_view searchText, std::vector<FolderEntry>& out, bool noFollow)
{
    size_t sep = FindLastPathSeparator(searchText);
    std::wstring_view folder = sep == std::wstring_view::npos ? std::wstring_view(L".") : searchText.substr(0, sep + 1);
    std::wstring_view pattern = sep == std::wstring_view::npos ? searchText : searchText.substr(sep + 1);
    if (pattern.empty())
        return false;
    // Read into a list of its own: a failure leaves out untouched, and the sort doesn't mix in
    // entries the caller already had there. No match at all is still a success.
    std::vector<FolderEntry> found;
    if (!detail::ReadFolder(folder, pattern, noFollow, found))
        return false;
    std::sort(found.begin(), found.end(), EnumerationOrder);
    out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

// The content is handed over only once the whole file is read; on failure out keeps what it had.
SysError ReadRegularFile(std::wstring_view path, std::string& out)
{
    File file;
    if (!file.Open(path, File::Mode::ReadRegular))
        return file.Error();
    std::string content;
    // The size is a hint only: the file may grow or shrink while it is read.
    if (const int64_t size = file.Size(); size > 0)
        content.reserve(static_cast<size_t>(size));
    char buffer[65536];
    int64_t n;
    while ((n = file.Read(buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<size_t>(n));
    if (n < 0)
        return LastSysError();
    out = std::move(content);
    return SysError::None;
}

bool WriteTextFileIfMissing(std::wstring_view path, std::span<const char* const> lines)
{
    File file;
    // CreateNew makes an existing file fail here, so its contents are never touched.
    if (!file.Open(path, File::Mode::CreateNew))
        return false;
    std::string text;
    for (const char* line : lines)
    {
        text += line;
        text += "\r\n";
    }
    const bool written = file.WriteAll(text.data(), text.size());
    // Close comes first in the test so that it runs after a failed write too, and before the file
    // is removed below.
    if (file.Close() && written)
        return true;
    // A cut file would be read as the user's from now on, and never made whole.
    RemoveFile(path);
    return false;
}

std::wstring AbsolutePath(std::wstring_view path)
{
    if (detail::IsAbsolute(path))
        return std::wstring(path);
    std::wstring here = CurrentFolder();
    if (here.empty())
        return {};
    if (!IsPathSeparator(here.back()))
        here.push_back(kSeparator);
    // Joined as it stands: "." and ".." are not resolved, and an empty path gives the current
    // folder with a final separator.
    return here.append(path);
}

void SetDiskFullPastForTest(int64_t bytes)
{
    // Every negative value is stored as -1. The relaxed store orders no other memory between
    // threads.
    platform::detail::diskFullPastForTest.store(bytes < 0 ? -1 : bytes, std::memory_order_relaxed);
}

bool ReplaceFileContents(const std::string& systemPath, const void* data, size_t size, std::wstring* failure)
{
    FileReplacement replacement;
    // The chain stops at the first step that fails; whatever fresh file exists by then goes with
    // the replacement at the latest when it is destroyed.
    const bool replaced = !systemPath.empty() && replacement.Begin(FromSystemPath(systemPath)) &&
                          replacement.Write(data, size) && replacement.Commit();
    if (!replaced && failure != nullptr)
        *failure = systemPath.empty() ? L"no file named" : replacement.Failure();
    return replaced;
}

bool detail::CopyReplacing(std::wstring_view from, std::wstring_view to)
{
    File source;
    if (!source.Open(from, File::Mode::ReadRegular))
        return false;
    // The length is fixed here: bytes added to the source later are not copied.
    const int64_t size = source.Size();
    FileReplacement copy;
    if (size < 0 || !copy.Begin(to, from) || !copy.Out().CopyFrom(source, 0, static_cast<uint64_t>(size)))
        return false;
    // Windows renames over no file that is open, the source itself among them.
    source.Close();
    return copy.Commit();
}

// Drops a replacement that was begun and not committed; after a successful Commit fresh_ is empty
// and nothing is removed.
FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::Fail(const std::wstring& what, SysError cause)
{
    // The first failure is the one reported; later ones often only follow from it. The result is
    // always false, which lets callers write "step || Fail(...)".
    if (failure_.empty())
    {
        cause_ = cause == SysError::None ? SysError::Other : cause;
        failure_ = what + L": ";
        for (const char* c = SysErrorText(cause_); *c != '\0'; ++c)
            failure_.push_back(static_cast<wchar_t>(*c));
    }
    return false;
}

bool FileReplacement::Begin(std::wstring_view path, std::wstring_view permissionsOf)
{
    Discard();
    failure_.clear();
    cause_ = SysError::None;
    // Everything after this works on the resolved path, so the fresh file is made beside the file
    // that is really replaced.
    target_ = detail::ReplacedPath(path);
    // Only a file is replaced: a rename would put a file in the place of a device, a FIFO or a
    // folder.
    if (FileStat st; Stat(target_, st) == SysError::None)
    {
        if (!st.isRegular)
            return Fail(L"can't replace " + target_, SysError::NotRegular);
        // Windows renames over no read-only file and POSIX would silently: the user who made it
        // read-only keeps it on both.
        if ((st.mode & 0222) == 0)
            return Fail(L"can't replace " + target_ + L", the file is read-only", SysError::AccessDenied);
    }
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // Tries ".saving", then ".saving1" up to ".saving99". The name is in the target's own
        // folder, so the final rename needs no copy to another volume.
        std::wstring fresh = target_ + L".saving" + (attempt == 0 ? std::wstring() : std::to_wstring(attempt));
        if (file_.Open(fresh, File::Mode::CreateNew))
        {
            fresh_ = std::move(fresh);
            detail::TakePermissions(permissionsOf.empty() ? std::wstring_view(target_) : permissionsOf, fresh_);
            return true;
        }
        // Only a name already taken is worth another try; any other cause would meet the next name
        // as well.
        if (file_.Error() != SysError::Exists)
            break;
    }
    // No fresh file, no save: writing over the old file is what this class exists to avoid.
    std::wstring folder = AbsolutePath(target_);
    if (folder.empty())
        folder = target_;
    const size_t sep = FindLastPathSeparator(folder);
    folder = sep == std::wstring::npos ? std::wstring(L".") : folder.substr(0, sep + 1);
    return Fail(L"no file can be made in the folder " + folder + L" to replace " + target_, file_.Error());
}

bool FileReplacement::Write(const void* data, size_t size)
{
    // No message is added: without an open file, Begin has failed and recorded why, or was not
    // called.
    if (!file_.IsOpen())
        return false;
    return file_.WriteAll(data, size) || Fail(L"can't write the replacement of " + target_, file_.Error());
}

bool FileReplacement::Commit()
{
    if (!file_.IsOpen())
        return Fail(L"nothing written to replace " + target_, SysError::Invalid);
    // The file keeps its first error, so a write made directly through Out() whose result was
    // ignored still stops the commit here.
    bool stored = file_.Error() == SysError::None || Fail(L"can't write the replacement of " + target_, file_.Error());
    stored = stored && (file_.Flush() || Fail(L"can't store the replacement of " + target_, file_.Error()));
    // Close stands left of "&& stored" so that it runs even after a failure. The rename comes only
    // after it, with the data flushed and the handle gone.
    stored = (file_.Close() || Fail(L"can't store the replacement of " + target_, file_.Error())) && stored;
    if (stored)
        if (const SysError moved = detail::MoveOver(fresh_, target_); moved != SysError::None)
            stored = Fail(L"can't replace " + target_, moved);
    if (!stored)
    {
        Discard();
        return false;
    }
    // The fresh name now belongs to nobody: left set, it would have Discard remove whatever file
    // bears it later.
    fresh_.clear();
    return true;
}

void FileReplacement::Discard()
{
    // Closed before it is removed, since Windows frees the name only when the last handle is gone.
    // Calling this again does nothing.
    if (file_.IsOpen())
        file_.Close();
    if (!fresh_.empty())
        RemoveFile(fresh_);
    fresh_.clear();
}

int64_t File::ReadFull(void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    size_t got = 0;
    while (got < size)
    {
        // One Read may return fewer bytes than asked for, so the loop goes on until size is
        // reached or a 0 marks the end. An error gives -1 even when some bytes have already
        // arrived.
        const int64_t n = Read(p + got, size - got);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(got);
}

bool File::ReadExact(void* data, size_t size) { return ReadFull(data, size) == static_cast<int64_t>(size); }

bool File::Failed(SysError cause)
{
    // Keeps the first cause, as later errors may only be its consequences. The false result serves
    // the "|| Failed()" form.
    if (error_ == SysError::None)
        error_ = cause;
    return false;
}
} // namespace platform::fs
