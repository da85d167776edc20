/*
 * Carries out the file and folder services with POSIX calls, after turning each wide path into its
 * system form. The path helpers differ in what they refuse, and SysNoTrail also strips final
 * separators for calls that ask about a link rather than its target. A move tries a rename that
 * cannot replace, then a hard link, then a copy of the bytes, undoing a half-done step. File owns
 * one descriptor from Open until Close or destruction and keeps the cause of a failed open in
 * error_.
 */
#include "platform/fs.h"

#include "platform/detail/system.h"
#include "platform/path-separators.h"
#include "platform/posix/posix-io.h"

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

namespace platform::fs
{
using posix::Fd;
using posix::OpenNoWait;
using posix::OpenRetry;
using posix::ReadFd;
using posix::WriteFd;

namespace
{

// The system form, or false for a text that cannot be a path (an embedded NUL).
bool Sys(std::wstring_view path, std::string& out)
{
    if (path.find(L'\0') != std::wstring_view::npos)
    {
        // The system would read the path only up to the NUL and so act on another file. errno is
        // set because no system call was made to set it.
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
    // "dir/link/" becomes "dir/link", and "///" becomes "/" because the loop stops at one
    // character.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return true;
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
    // Times are cut to whole seconds here; Info and ReadFolder pass the nanoseconds on.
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
    // With O_EXCL an existing target fails here, before the clean-up below could remove a file
    // this call did not make.
    int out = OpenNoWait(to.c_str(), O_WRONLY | O_CREAT | flags, st.st_mode & 07777);
    if (out < 0)
        return false;
    bool ok = true;
    std::vector<char> buf(1 << 18);
    for (;;)
    {
        const ssize_t n = ReadFd(in, buf.data(), buf.size());
        // A failure leaves the loop rather than the function, so that the target is still closed
        // and removed.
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
    // The umask may have cut the mode given at creation (0666 under 022 gives 0644), so the
    // source's bits are set again. This follows the writes, which can clear the set-user-ID bit.
    if (ok && ::fchmod(out, st.st_mode & 07777) != 0)
        ok = false;
    // Some file systems report a failed write only on close, so the copy counts as done only after
    // it.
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
    // Type and mode are read from the open descriptor, so they belong to the file whose bytes are
    // copied even if the path changes meanwhile.
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && CopyOpen(in, st, to, O_EXCL);
    ::close(in);
    return ok;
}

} // namespace

SysError Stat(std::wstring_view path, FileStat& out)
{
    std::string p;
    if (const SysError e = SysPath(path, p); e != SysError::None)
        return e;
    struct stat st;
    // stat follows links: the record describes the target, and a dangling link is an error.
    if (::stat(p.c_str(), &st) != 0)
        return LastSysError();
    FillStat(st, out);
    return SysError::None;
}

bool IsSymbolicLink(std::wstring_view path)
{
    std::string p;
    struct stat st;
    return !path.empty() && SysNoTrail(path, p) && ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsRootPath(std::wstring_view path)
{
    // The empty path is excluded by hand, since all_of is true for an empty range. "//" counts as
    // the root.
    return !path.empty() && std::all_of(path.begin(), path.end(), IsPathSeparator<wchar_t>);
}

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
        // A link to a folder carries both bits. A dangling link is no failure and keeps the
        // reparse bit alone.
        if (::stat(p.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
            a |= kAttrDirectory;
    }
    else
    {
        a = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
        // Only the owner's write bit decides, whoever is asking; SetAttributes restores that same
        // bit when it clears read-only.
        if ((st.st_mode & S_IWUSR) == 0)
            a |= kAttrReadOnly;
    }
    size_t slash = p.find_last_of('/');
    std::string_view name = slash == std::string::npos ? std::string_view(p) : std::string_view(p).substr(slash + 1);
    // Judged by the last component: "/home/.profile" is hidden, "." and ".." are not, and the root
    // has an empty name here.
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
    // chmod would follow the link and change its target, so a link is left as it is and reported
    // as success.
    if (S_ISLNK(st.st_mode))
        return true;
    mode_t mode = st.st_mode & 07777;
    // Read-only takes all three write bits (0664 becomes 0444), while clearing it returns just the
    // owner's (0444 becomes 0644). Other attributes have no effect.
    mode_t want = (attributes & kAttrReadOnly) ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    // Without a change chmod is not called, so a file that already has the wanted mode succeeds
    // even where the caller may not change it.
    return want == mode || ::chmod(p.c_str(), want) == 0;
}

bool detail::IsAbsolute(std::wstring_view path) { return !path.empty() && IsPathSeparator(path.front()); }

bool detail::ReadFolder(std::wstring_view folder, std::wstring_view pattern, bool noFollow,
                        std::vector<FolderEntry>& out)
{
    std::string dir;
    if (!SysNoTrail(folder, dir))
        return false;
    int dfd = OpenRetry(dir.c_str(), O_RDONLY | O_DIRECTORY | (noFollow ? O_NOFOLLOW : 0));
    if (dfd < 0)
        return false;
    // On success the stream owns dfd and closedir closes it, so only the failure branch closes it
    // by hand. The loop still uses dfd for fstatat.
    DIR* d = ::fdopendir(dfd);
    if (d == nullptr)
    {
        ::close(dfd);
        return false;
    }
    while (struct dirent* e = ::readdir(d))
    {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        FolderEntry fe;
        fe.name = FromSystemPath(e->d_name);
        // Matched before any fstatat, so that entries outside the pattern cost no further system
        // call.
        if (!MatchesPattern(pattern, fe.name))
            continue;
        struct stat st;
        // Looked up relative to the open folder, so renaming the folder during the listing does
        // not misdirect it.
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since it was listed
        fe.isLink = S_ISLNK(st.st_mode);
        // When links are followed, type, size and time come from the target while isLink stays
        // true; with noFollow they describe the link itself.
        if (fe.isLink && !noFollow)
        {
            struct stat target;
            if (::fstatat(dfd, e->d_name, &target, 0) == 0)
                st = target; // a dangling link stays a file entry
        }
        fe.isFolder = S_ISDIR(st.st_mode);
        fe.size = fe.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
        fe.lastWriteTime = ToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        out.push_back(std::move(fe));
    }
    ::closedir(d);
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
    // lstat sees a link to a folder as a link, so it is refused here; RemoveFile is what removes
    // such a link.
    if (path.empty() || !SysNoTrail(path, p) || ::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return ::rmdir(p.c_str()) == 0;
}

bool RemoveFile(std::wstring_view path)
{
    std::string p;
    struct stat st;
    // The final separator is kept: "link/" resolves to the folder behind the link and is refused,
    // and "file/" fails in lstat.
    if (path.empty() || !Sys(path, p) || ::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(p.c_str()) == 0;
}

namespace
{
// NeedsCopy also means that neither path was changed, so MoveNoReplace can start its copy from the
// original state.
enum class Renamed
{
    Done,
    Failed,
    NeedsCopy, // another file system, or one that can neither rename without replacing nor link
};

Renamed RenameOnly(const std::string& f, const std::string& t)
{
    // The kernel checks for the target and renames in one step; a separate check would let another
    // process create the target in between.
    if (::renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE) == 0)
        return Renamed::Done;
    if (errno == EXDEV)
        return Renamed::NeedsCopy;
    // Only errors that can mean the flag is unsupported go on to the link. An existing target
    // gives EEXIST and ends here.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return Renamed::Failed;
    // The file system cannot rename without replacing: a hard link fails on an existing target
    // (and on a folder).
    if (::link(f.c_str(), t.c_str()) != 0)
        return errno == EEXIST ? Renamed::Failed : Renamed::NeedsCopy;
    if (::unlink(f.c_str()) == 0)
        return Renamed::Done;
    // Both names now lead to the same file, so dropping the new one restores the start. The first
    // error is saved because the second unlink may overwrite errno.
    const int error = errno;
    ::unlink(t.c_str());
    errno = error;
    return Renamed::Failed;
}
} // namespace

bool RenameNoReplace(std::wstring_view from, std::wstring_view to)
{
    std::string f, t;
    if (from.empty() || to.empty() || !SysNoTrail(from, f) || !SysNoTrail(to, t))
        return false;
    // NeedsCopy counts as failure here: the caller gets a rename or nothing, never a copy.
    return RenameOnly(f, t) == Renamed::Done;
}

bool MoveNoReplace(std::wstring_view from, std::wstring_view to)
{
    std::string f, t;
    if (from.empty() || to.empty() || !SysNoTrail(from, f) || !SysNoTrail(to, t))
        return false;
    const Renamed renamed = RenameOnly(f, t);
    // A folder that must cross file systems goes on to fail in the copy, since CopyNoReplace takes
    // regular files only.
    if (renamed != Renamed::NeedsCopy)
        return renamed == Renamed::Done;
    // Copy to a target that must not exist, then drop the source.
    if (!CopyNoReplace(f, t))
        return false;
    // If the source cannot be removed, the copy goes again, so that a failed move does not leave
    // two files.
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
    // CopyReplacing starts from the wide paths; in that case the system forms above serve only to
    // refuse a path with a NUL.
    return failIfExists ? CopyNoReplace(f, t) : detail::CopyReplacing(from, to);
}

int64_t DescriptorLength(int descriptor)
{
    // Fails for a pipe or socket, which has no position, and so gives -1.
    const off_t here = ::lseek(descriptor, 0, SEEK_CUR);
    if (here < 0)
        return -1;
    // The length is found by moving the position, which is put back even when this seek fails.
    // Nothing else may rely on the descriptor's position in the meantime.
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
    // f_bavail is what ordinary users may take; once it is 0, the blocks still free for privileged
    // users are reported instead.
    return avail != 0 ? avail : static_cast<uint64_t>(sv.f_bfree) * sv.f_frsize;
}

std::wstring CurrentFolder()
{
    std::vector<char> buf(256);
    // The buffer doubles from 256 bytes only on ERANGE. A size of 1 MiB still doubles, so 2 MiB is
    // the last one tried.
    while (::getcwd(buf.data(), buf.size()) == nullptr)
    {
        if (errno != ERANGE || buf.size() > (1u << 20))
            return {};
        buf.resize(buf.size() * 2);
    }
    return FromSystemPath(buf.data());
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
    // UTIME_OMIT leaves the access time alone. With flags 0 below, a link's target is changed, not
    // the link.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
}

File::~File()
{
    // An error on this close goes unreported; a writer that needs to know calls Close first.
    if (handle_ != kNoFile)
        ::close(Fd(handle_));
}

bool File::Open(std::wstring_view path, Mode mode)
{
    // The old file is given up before the new path is looked at, so a failed Open leaves the
    // object without a file.
    if (handle_ != kNoFile)
        Close();
    std::string p;
    error_ = SysPath(path, p);
    if (error_ != SysError::None)
        return false;
    int fd = -1;
    switch (mode)
    {
    case Mode::Read:
    case Mode::ReadRegular:
    case Mode::ReadWrite:
    {
        fd = OpenNoWait(p.c_str(), mode == Mode::ReadWrite ? O_RDWR : O_RDONLY);
        // Checked on the descriptor: the path may name something else by now. A FIFO with a
        // writer would block the first read.
        struct stat st;
        if (fd >= 0 &&
            (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (mode == Mode::ReadRegular && !S_ISREG(st.st_mode))))
        {
            ::close(fd);
            fd = -1;
            // Set after close, which may change errno, and turned into error_ below. It stands for
            // every refusal in this branch, a FIFO under ReadRegular included.
            errno = EISDIR;
        }
        break;
    }
    case Mode::WriteTruncate: fd = OpenNoWait(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666); break;
    // O_EXCL refuses a symbolic link at the path, dangling or not.
    case Mode::CreateNew: fd = OpenNoWait(p.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666); break;
    // With O_APPEND each write goes to the current end of the file, wherever Seek has put the
    // position.
    case Mode::Append: fd = OpenNoWait(p.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666); break;
    }
    if (fd < 0)
    {
        error_ = LastSysError();
        return false;
    }
    handle_ = fd;
    return true;
}

bool File::IsSameFile(std::wstring_view path) const
{
    std::string p;
    struct stat mine, other;
    // An inode number is unique only within its device, so both must agree. stat follows links, so
    // a link to the open file counts as the same file.
    return handle_ != kNoFile && !path.empty() && Sys(path, p) && ::fstat(Fd(handle_), &mine) == 0 &&
           ::stat(p.c_str(), &other) == 0 && mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

int64_t File::Size() const
{
    struct stat st;
    if (handle_ == kNoFile || ::fstat(Fd(handle_), &st) != 0)
        return -1;
    return st.st_size;
}

bool File::Info(uint64_t& size, uint64_t& lastWriteTime) const
{
    struct stat st;
    if (handle_ == kNoFile || ::fstat(Fd(handle_), &st) != 0)
        return false;
    size = static_cast<uint64_t>(st.st_size);
    lastWriteTime = ToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return true;
}

int64_t File::Read(void* data, size_t size)
{
    if (handle_ == kNoFile)
        return -1;
    const int64_t n = ReadFd(Fd(handle_), data, size);
    if (n < 0)
        Failed();
    return n;
}

bool File::Seek(int64_t offset)
{
    // A negative offset is refused without a system call, and error_ is not touched.
    if (handle_ == kNoFile || offset < 0)
        return false;
    const off_t at = ::lseek(Fd(handle_), static_cast<off_t>(offset), SEEK_SET);
    return at == static_cast<off_t>(offset) || (at < 0 && Failed());
}

bool File::WriteAll(const void* data, size_t size)
{
    return handle_ != kNoFile && (WriteFd(Fd(handle_), data, size) || Failed());
}

bool File::CopyFrom(const File& source, int64_t sourceAt, uint64_t length) noexcept
{
    if (handle_ == kNoFile || source.handle_ == kNoFile || sourceAt < 0)
        return false;
    const int in = Fd(source.handle_), out = Fd(handle_);
    // The source is read at this offset of our own, in both loops, so its position does not move.
    // The target is written at its current position, which advances.
    off_t from = static_cast<off_t>(sourceAt);
    // The page cache copies the bytes itself: no buffer of ours is filled (unless a test has made
    // the disk full, which only the writes through a buffer meet).
    while (length > 0 && platform::detail::diskFullPastForTest.load(std::memory_order_relaxed) < 0)
    {
        // One call asks for at most 1 GiB, so 2.5 GiB takes at least three. A short count is
        // normal and just leads to another round.
        const ssize_t n =
            ::copy_file_range(in, &from, out, nullptr, static_cast<size_t>(std::min<uint64_t>(length, 1u << 30)), 0);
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
        // What was copied so far stays: `from` and `length` have advanced, and the buffer loop
        // goes on from there.
        break; // not between these files: through a buffer
    }
    if (length == 0)
        return true;
    // Never throws: a worker thread copies with it.
    const size_t room = static_cast<size_t>(std::min<uint64_t>(length, 1u << 18));
    // Holds at most 256 KiB, and no more than the rest: 100 remaining bytes get a buffer of 100.
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[room]);
    if (buffer == nullptr)
        return Failed(SysError::OutOfMemory);
    while (length > 0)
    {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, room));
        const ssize_t got = ::pread(in, buffer.get(), n, from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            return false; // the source ended first
        // pread may return less than asked, so just `got` bytes are written, and the offset moves
        // on only after the whole piece is out.
        if (got < 0 || !WriteFd(out, buffer.get(), static_cast<size_t>(got)))
            return Failed();
        from += got;
        length -= static_cast<uint64_t>(got);
    }
    return true;
}

bool File::Flush()
{
    if (handle_ == kNoFile)
        return false;
    int r;
    // fdatasync waits for the data and for the metadata needed to read it back, such as a new
    // size, but not for the times. A signal may interrupt it, hence the loop.
    while ((r = ::fdatasync(Fd(handle_))) != 0 && errno == EINTR)
    {
    }
    return r == 0 || Failed();
}

bool File::Close()
{
    if (handle_ == kNoFile)
        return false;
    const int r = ::close(Fd(handle_));
    // Forgotten even when close fails: Linux has released the number by then, and a second close
    // could hit a file another thread has just opened.
    handle_ = kNoFile;
    return r == 0 || Failed();
}

std::wstring detail::ReplacedPath(std::wstring_view path)
{
    namespace stdfs = std::filesystem;
    std::string p;
    if (SysPath(path, p) != SysError::None)
        return std::wstring(path);
    // Followed link by link, so that a dangling link names the file it would make.
    stdfs::path at(p);
    std::error_code ec;
    // The limit of 40 ends a circle of links. A path that does not exist is no link, so the loop
    // also stops at the missing target.
    for (int hops = 0; hops < 40 && stdfs::is_symlink(stdfs::symlink_status(at, ec)); ++hops)
    {
        const stdfs::path to = stdfs::read_symlink(at, ec);
        if (ec)
            break;
        // A relative target counts from the folder that holds the link: "/a/b" pointing to "../c"
        // gives "/a/../c".
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    // If no link was followed, the caller's own text comes back unchanged instead of a converted
    // copy.
    return at.native() == p ? std::wstring(path) : FromSystemPath(at.native());
}

void detail::TakePermissions(std::wstring_view replaced, std::wstring_view fresh)
{
    std::string from, to;
    struct stat st;
    // When there is no regular file to replace, the fresh file keeps the mode it was created with.
    if (SysPath(replaced, from) == SysError::None && SysPath(fresh, to) == SysError::None &&
        ::stat(from.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::chmod(to.c_str(), st.st_mode & 07777);
}

SysError detail::MoveOver(std::wstring_view fresh, std::wstring_view replaced)
{
    std::string from, to;
    if (const SysError e = SysPath(fresh, from); e != SysError::None)
        return e;
    if (const SysError e = SysPath(replaced, to); e != SysError::None)
        return e;
    // rename swaps the name in one step, so a reader finds the old file or the new one. It cannot
    // cross file systems, so `fresh` has to be on the same one.
    return ::rename(from.c_str(), to.c_str()) == 0 ? SysError::None : LastSysError();
}

} // namespace platform::fs
