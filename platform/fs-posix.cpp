#include "platform/fs.h"

#include "platform/posix-io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <vector>

namespace platform::posix
{
int OpenRetry(const char* path, int flags, mode_t mode)
{
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int OpenNoWait(const char* path, int flags, mode_t mode)
{
    int fd = OpenRetry(path, flags | O_NONBLOCK, mode);
    if (fd >= 0)
    {
        int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0)
        {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

ssize_t ReadFd(int fd, void* data, size_t size)
{
    for (;;)
    {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool WriteFd(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t n = ::write(fd, p, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
} // namespace platform::posix

namespace platform::fs
{
using posix::OpenNoWait;
using posix::OpenRetry;
using posix::ReadFd;
using posix::WriteFd;

namespace
{
bool IsSep(wchar_t c) { return c == L'/' || c == L'\\'; }

// The system form, or false for a text that cannot be a path (an embedded NUL).
bool Sys(std::wstring_view path, std::string& out)
{
    if (path.find(L'\0') != std::wstring_view::npos)
    {
        errno = EINVAL;
        return false;
    }
    out = ToSystemPath(path);
    return true;
}

// The system form of a path a caller names: an empty text names nothing, one with a NUL no path.
SysError SysPath(std::wstring_view path, std::string& out)
{
    if (path.empty())
        return SysError::NotFound;
    return Sys(path, out) ? SysError::None : SysError::Invalid;
}

// The system form without trailing separators (the root stays "/"), so that a final separator
// never makes the system resolve a symbolic link the caller names.
bool SysNoTrail(std::wstring_view path, std::string& out)
{
    if (!Sys(path, out))
        return false;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return true;
}

wchar_t FoldUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

// '*' any run, '?' one character, ASCII letters without case.
bool Glob(std::wstring_view p, std::wstring_view n)
{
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
            pi = starP + 1;
            ni = ++starN;
        }
        else
            return false;
    }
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
    return a.name < b.name;
}

void FillStat(const struct stat& st, FileStat& out)
{
    out.device = st.st_dev;
    out.fileNumber = st.st_ino;
    out.mode = st.st_mode;
    out.linkCount = st.st_nlink;
    out.user = st.st_uid;
    out.group = st.st_gid;
    out.rawDevice = st.st_rdev;
    out.size = st.st_size;
    out.accessTime = st.st_atim.tv_sec;
    out.modificationTime = st.st_mtim.tv_sec;
    out.statusChangeTime = st.st_ctim.tv_sec;
    out.isFolder = S_ISDIR(st.st_mode);
    out.isRegular = S_ISREG(st.st_mode);
}

// Copies an open regular file into a target opened with `flags`; the target is removed again
// when the copy fails after it was opened.
bool CopyOpen(int in, const struct stat& st, const std::string& to, int flags)
{
    int out = OpenNoWait(to.c_str(), O_WRONLY | O_CREAT | flags, st.st_mode & 07777);
    if (out < 0)
        return false;
    bool ok = true;
    std::vector<char> buf(1 << 18);
    for (;;)
    {
        const ssize_t n = ReadFd(in, buf.data(), buf.size());
        if (n < 0)
        {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!WriteFd(out, buf.data(), static_cast<size_t>(n)))
        {
            ok = false;
            break;
        }
    }
    if (ok && ::fchmod(out, st.st_mode & 07777) != 0)
        ok = false;
    if (::close(out) != 0)
        ok = false;
    if (!ok)
        ::unlink(to.c_str());
    return ok;
}

bool CopyNoReplace(const std::string& from, const std::string& to)
{
    int in = OpenNoWait(from.c_str(), O_RDONLY);
    if (in < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && CopyOpen(in, st, to, O_EXCL);
    ::close(in);
    return ok;
}
// Writes all bytes to a file just opened and closes it; false when any write or the close failed.
bool WriteAndCloseFd(int fd, const void* data, size_t size)
{
    const bool written = WriteFd(fd, data, size);
    return ::close(fd) == 0 && written;
}

} // namespace

std::string ToSystemPath(std::wstring_view path)
{
    std::string out;
    out.reserve(path.size());
    for (wchar_t wc : path)
    {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c == L'\\')
            out.push_back('/');
        else if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else if (c >= 0xDC80 && c <= 0xDCFF)
            out.push_back(static_cast<char>(c - 0xDC00)); // an undecodable byte, restored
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
    return out;
}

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
            out.push_back(static_cast<wchar_t>(cp));
            p += need + 1;
        }
        else
        {
            out.push_back(static_cast<wchar_t>(0xDC00 + b));
            ++p;
        }
    }
    return out;
}

SysError Stat(std::wstring_view path, FileStat& out)
{
    std::string p;
    if (const SysError e = SysPath(path, p); e != SysError::None)
        return e;
    struct stat st;
    if (::stat(p.c_str(), &st) != 0)
        return LastSysError();
    FillStat(st, out);
    return SysError::None;
}

bool IsSameFile(std::wstring_view a, std::wstring_view b)
{
    FileStat sa, sb;
    return Stat(a, sa) == SysError::None && Stat(b, sb) == SysError::None && sa.device == sb.device &&
           sa.fileNumber == sb.fileNumber;
}

bool IsSymbolicLink(std::wstring_view path)
{
    std::string p;
    struct stat st;
    return !path.empty() && SysNoTrail(path, p) && ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsRootPath(std::wstring_view path) { return !path.empty() && std::all_of(path.begin(), path.end(), IsSep); }

uint32_t GetAttributes(std::wstring_view path)
{
    std::string p;
    struct stat st;
    if (path.empty() || !SysNoTrail(path, p) || ::lstat(p.c_str(), &st) != 0)
        return kInvalidAttributes;
    uint32_t a = 0;
    if (S_ISLNK(st.st_mode))
    {
        struct stat target;
        a = kAttrReparsePoint;
        if (::stat(p.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
            a |= kAttrDirectory;
    }
    else
    {
        a = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
        if ((st.st_mode & S_IWUSR) == 0)
            a |= kAttrReadOnly;
    }
    size_t slash = p.find_last_of('/');
    std::string_view name = slash == std::string::npos ? std::string_view(p) : std::string_view(p).substr(slash + 1);
    if (name.size() > 1 && name[0] == '.' && name != "..")
        a |= kAttrHidden;
    return a;
}

bool SetAttributes(std::wstring_view path, uint32_t attributes)
{
    std::string p;
    struct stat st;
    if (path.empty() || !SysNoTrail(path, p) || ::lstat(p.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return true;
    mode_t mode = st.st_mode & 07777;
    mode_t want = (attributes & kAttrReadOnly) ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return want == mode || ::chmod(p.c_str(), want) == 0;
}

uint64_t ToFileTime(int64_t seconds, int64_t nanoseconds)
{
    constexpr int64_t kEpochDiff = 116444736000000000LL; // 1601 to 1970 in 100-ns units
    constexpr int64_t kMaxSeconds = (INT64_MAX - kEpochDiff) / 10000000;
    if (seconds > kMaxSeconds)
        return UINT64_MAX;
    int64_t t = seconds * 10000000 + nanoseconds / 100 + kEpochDiff;
    return t < 0 ? 0 : static_cast<uint64_t>(t);
}

bool MatchesPattern(std::wstring_view pattern, std::wstring_view name)
{
    if (pattern == L"*" || pattern == L"*.*")
        return true;
    if (Glob(pattern, name))
        return true;
    // "name.*" also finds "name"; "name." finds "name" without any extension.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*")
        return Glob(pattern.substr(0, pattern.size() - 2), name);
    if (pattern.size() >= 2 && pattern.back() == L'.' && name.find(L'.') == std::wstring_view::npos)
        return Glob(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

bool ListFolder(std::wstring_view searchText, std::vector<FolderEntry>& out, bool noFollow)
{
    size_t sep = searchText.find_last_of(L"/\\");
    std::wstring_view folder = sep == std::wstring_view::npos ? std::wstring_view(L".") : searchText.substr(0, sep + 1);
    std::wstring_view pattern = sep == std::wstring_view::npos ? searchText : searchText.substr(sep + 1);
    if (pattern.empty())
        return false;
    std::string dir;
    if (!SysNoTrail(folder, dir))
        return false;
    int dfd = OpenRetry(dir.c_str(), O_RDONLY | O_DIRECTORY | (noFollow ? O_NOFOLLOW : 0));
    if (dfd < 0)
        return false;
    DIR* d = ::fdopendir(dfd);
    if (d == nullptr)
    {
        ::close(dfd);
        return false;
    }
    std::vector<FolderEntry> found;
    while (struct dirent* e = ::readdir(d))
    {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        FolderEntry fe;
        fe.name = FromSystemPath(e->d_name);
        if (!MatchesPattern(pattern, fe.name))
            continue;
        struct stat st;
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since it was listed
        fe.isLink = S_ISLNK(st.st_mode);
        if (fe.isLink && !noFollow)
        {
            struct stat target;
            if (::fstatat(dfd, e->d_name, &target, 0) == 0)
                st = target; // a dangling link stays a file entry
        }
        fe.isFolder = S_ISDIR(st.st_mode);
        fe.size = fe.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
        fe.lastWriteTime = ToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        found.push_back(std::move(fe));
    }
    ::closedir(d);
    std::sort(found.begin(), found.end(), EnumerationOrder);
    out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

bool MakeFolder(std::wstring_view path)
{
    std::string p;
    return !path.empty() && Sys(path, p) && ::mkdir(p.c_str(), 0777) == 0;
}

bool RemoveFolder(std::wstring_view path)
{
    std::string p;
    struct stat st;
    if (path.empty() || !SysNoTrail(path, p) || ::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return ::rmdir(p.c_str()) == 0;
}

bool RemoveFile(std::wstring_view path)
{
    std::string p;
    struct stat st;
    if (path.empty() || !Sys(path, p) || ::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(p.c_str()) == 0;
}

bool MoveNoReplace(std::wstring_view from, std::wstring_view to)
{
    std::string f, t;
    if (from.empty() || to.empty() || !SysNoTrail(from, f) || !SysNoTrail(to, t))
        return false;
    if (::renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EXDEV)
    {
        // Another file system: copy to a target that must not exist, then drop the source.
        if (!CopyNoReplace(f, t))
            return false;
        if (::unlink(f.c_str()) != 0)
        {
            ::unlink(t.c_str());
            return false;
        }
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // The file system cannot rename without replacing: a hard link fails on an existing target.
    if (::link(f.c_str(), t.c_str()) == 0)
    {
        if (::unlink(f.c_str()) == 0)
            return true;
        ::unlink(t.c_str());
        return false;
    }
    if (errno == EEXIST || !CopyNoReplace(f, t))
        return false;
    if (::unlink(f.c_str()) != 0)
    {
        ::unlink(t.c_str());
        return false;
    }
    return true;
}

bool CopyFile(std::wstring_view from, std::wstring_view to, bool failIfExists)
{
    std::string f, t;
    if (from.empty() || to.empty() || !Sys(from, f) || !Sys(to, t))
        return false;
    if (failIfExists)
        return CopyNoReplace(f, t);
    int in = OpenNoWait(f.c_str(), O_RDONLY);
    if (in < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && CopyOpen(in, st, t, O_TRUNC);
    ::close(in);
    return ok;
}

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

int64_t DescriptorLength(int descriptor)
{
    const off_t here = ::lseek(descriptor, 0, SEEK_CUR);
    if (here < 0)
        return -1;
    const off_t end = ::lseek(descriptor, 0, SEEK_END);
    ::lseek(descriptor, here, SEEK_SET);
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

uint64_t FreeSpace(std::wstring_view path)
{
    std::string p;
    struct statvfs sv;
    if (path.empty() || !Sys(path, p) || ::statvfs(p.c_str(), &sv) != 0)
        return 0;
    uint64_t avail = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
    return avail != 0 ? avail : static_cast<uint64_t>(sv.f_bfree) * sv.f_frsize;
}

std::wstring CurrentFolder()
{
    std::vector<char> buf(256);
    while (::getcwd(buf.data(), buf.size()) == nullptr)
    {
        if (errno != ERANGE || buf.size() > (1u << 20))
            return {};
        buf.resize(buf.size() * 2);
    }
    return FromSystemPath(buf.data());
}

std::wstring AbsolutePath(std::wstring_view path)
{
    if (!path.empty() && IsSep(path.front()))
        return std::wstring(path);
    std::wstring here = CurrentFolder();
    if (here.empty())
        return {};
    if (!IsSep(here.back()))
        here.push_back(L'/');
    return here.append(path);
}

bool SetCurrentFolder(std::wstring_view path)
{
    std::string p;
    return !path.empty() && Sys(path, p) && ::chdir(p.c_str()) == 0;
}

bool SetLastWriteTime(std::wstring_view path, int64_t seconds)
{
    std::string p;
    if (path.empty() || !Sys(path, p))
        return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
}

File::~File()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool File::Open(std::wstring_view path, Mode mode)
{
    if (fd_ >= 0)
        Close();
    std::string p;
    error_ = SysPath(path, p);
    if (error_ != SysError::None)
        return false;
    switch (mode)
    {
    case Mode::Read:
    case Mode::ReadRegular:
    case Mode::ReadWrite:
    {
        fd_ = OpenNoWait(p.c_str(), mode == Mode::ReadWrite ? O_RDWR : O_RDONLY);
        // Checked on the descriptor: the path may name something else by now. A FIFO with a
        // writer would block the first read.
        struct stat st;
        if (fd_ >= 0 &&
            (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode) || (mode == Mode::ReadRegular && !S_ISREG(st.st_mode))))
        {
            ::close(fd_);
            fd_ = -1;
            errno = EISDIR;
        }
        break;
    }
    case Mode::WriteTruncate: fd_ = OpenNoWait(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666); break;
    // O_EXCL refuses a symbolic link at the path, dangling or not.
    case Mode::CreateNew: fd_ = OpenNoWait(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666); break;
    case Mode::Append: fd_ = OpenNoWait(p.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666); break;
    }
    if (fd_ < 0)
        error_ = LastSysError();
    return fd_ >= 0;
}

bool File::IsSameFile(std::wstring_view path) const
{
    std::string p;
    struct stat mine, other;
    return fd_ >= 0 && !path.empty() && Sys(path, p) && ::fstat(fd_, &mine) == 0 && ::stat(p.c_str(), &other) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

int64_t File::Size() const
{
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return -1;
    return st.st_size;
}

bool File::Info(uint64_t& size, uint64_t& lastWriteTime) const
{
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return false;
    size = static_cast<uint64_t>(st.st_size);
    lastWriteTime = ToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return true;
}

bool File::Failed()
{
    if (error_ == SysError::None)
        error_ = LastSysError();
    return false;
}

int64_t File::Read(void* data, size_t size)
{
    if (fd_ < 0)
        return -1;
    const int64_t n = ReadFd(fd_, data, size);
    if (n < 0)
        Failed();
    return n;
}

int64_t File::ReadFull(void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    size_t got = 0;
    while (got < size)
    {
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

bool File::Seek(int64_t offset)
{
    if (fd_ < 0 || offset < 0)
        return false;
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
    return at == static_cast<off_t>(offset) || (at < 0 && Failed());
}

bool File::WriteAll(const void* data, size_t size) { return fd_ >= 0 && (WriteFd(fd_, data, size) || Failed()); }

bool File::CopyFrom(const File& source, int64_t sourceAt, uint64_t length) noexcept
{
    if (fd_ < 0 || source.fd_ < 0 || sourceAt < 0)
        return false;
    off_t from = static_cast<off_t>(sourceAt);
    // The page cache copies the bytes itself: no buffer of ours is filled.
    while (length > 0)
    {
        const ssize_t n = ::copy_file_range(source.fd_, &from, fd_, nullptr,
                                            static_cast<size_t>(std::min<uint64_t>(length, 1u << 30)), 0);
        if (n > 0)
        {
            length -= static_cast<uint64_t>(n);
            continue;
        }
        if (n == 0)
            return false; // the source ended first
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return Failed();
        break; // not between these files: through a buffer
    }
    if (length == 0)
        return true;
    // Never throws: a worker thread copies with it.
    const size_t room = static_cast<size_t>(std::min<uint64_t>(length, 1u << 18));
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[room]);
    if (buffer == nullptr)
    {
        if (error_ == SysError::None)
            error_ = SysError::OutOfMemory;
        return false;
    }
    while (length > 0)
    {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, room));
        const ssize_t got = ::pread(source.fd_, buffer.get(), n, from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            return false; // the source ended first
        if (got < 0 || !WriteFd(fd_, buffer.get(), static_cast<size_t>(got)))
            return Failed();
        from += got;
        length -= static_cast<uint64_t>(got);
    }
    return true;
}

bool File::Close()
{
    if (fd_ < 0)
        return false;
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0 || Failed();
}

bool ReplaceFileContents(const std::string& path, const void* data, size_t size)
{
    namespace fs = std::filesystem;
    if (path.empty() || size == 0)
        return false;
    std::error_code ec;
    fs::path target(path);
    // A link stays a link: the file it names is the one replaced.
    if (fs::is_symlink(fs::symlink_status(target, ec)))
    {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string temp = target.native() + ".saving" + (attempt == 0 ? std::string() : std::to_string(attempt));
        const int fd = OpenNoWait(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            break;
        }
        // The new file gets the old one's permissions before it holds anything.
        const fs::file_status status = fs::status(target, ec);
        if (fs::exists(status))
            fs::permissions(fs::path(temp), status.permissions(), ec);
        if (!WriteAndCloseFd(fd, data, size))
        {
            fs::remove(fs::path(temp), ec);
            return false;
        }
        fs::rename(fs::path(temp), target, ec);
        if (ec)
        {
            fs::remove(fs::path(temp), ec);
            return false;
        }
        return true;
    }
    const int fd = OpenNoWait(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    return fd >= 0 && WriteAndCloseFd(fd, data, size);
}

} // namespace platform::fs
