#include "kel-lib-util-func/src/files/memory-mapped-array.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "logging/log.h"
#include "platform/lock.h"
#include "platform/remover.h"
#include "platform/stream-copy.h"
#include "platform/system-error.h"
#include "platform/worker-thread.h"

namespace
{
constexpr const char* kSourceFile = "kel-lib-util-func/src/memory-mapped-array";

constexpr const char* kFnWrite = "MemoryMappedArray::MapFileIntoMemoryWrite";
constexpr const char* kFnRead = "MemoryMappedArray::MapFileIntoMemoryRead";
constexpr const char* kFnUnmap = "MemoryMappedArray::UnmapFileFromMemory";

unsigned ErrorHex(int code) { return static_cast<unsigned>(code); }
unsigned ErrorHex(const platform::SysFailure& failure) { return ErrorHex(failure.code); }

// Failures found here rather than by the system carry the system's code for the same cause, so
// they are reported and kept like the system's own.
int InvalidCode() { return platform::ToErrorCode(platform::SysError::Invalid); }
int NoMemoryCode() { return platform::ToErrorCode(platform::SysError::OutOfMemory); }

// Bytes written ahead at a time, at the least: smaller writes cost markedly more per byte (each
// write's fixed cost), and larger ones would push the windows of the channels filled side by side
// out of the processor's cache before they are written. What every channel being filled holds
// resident is about this much (the head of its window), and as much again in the pieces in flight:
// with a hundred channels 64 KiB took twice the resident memory of an open for no faster write.
constexpr uint64_t kWriteAheadBytes = 32 * 1024;

uint32_t WriteAheadRecordsFor(uint32_t recordSize)
{
    // A power of two records, so that the pieces tile a window (kMapGranularity records).
    uint32_t records = 1;
    while (records < platform::kMapGranularity && static_cast<uint64_t>(records) * recordSize < kWriteAheadBytes)
        records *= 2;
    return records;
}

// Released window buffers, kept for the next array that takes a window of the same size: a
// buffer's pages are then touched once for the life of the process, not once per array or per
// read. A few buffers of the usual window sizes are kept; others are freed at once.
constexpr size_t kStoreSlots = 8;
constexpr uint64_t kStoreLargest = uint64_t(2) << 20;

// The buffers of the background writes' pieces, kept for the next pieces, of this open and the
// next: a fresh page costs more than the copy it serves (see above).
constexpr size_t kPieceSlots = 34;

struct WindowStore
{
    platform::Lock mutex;
    uint8_t* buffers[kStoreSlots] = {};
    uint64_t sizes[kStoreSlots] = {};
    uint8_t* pieces[kPieceSlots] = {};
    uint64_t pieceSizes[kPieceSlots] = {};
    size_t pieceCount = 0;
    bool closed = false; // the library is going away: nothing is kept any more
};
// Constant-initialised and never destroyed, so arrays that outlive the drain below still find it.
constinit WindowStore gStore;
static_assert(std::is_trivially_destructible_v<WindowStore>);

struct WindowStoreDrain
{
    ~WindowStoreDrain()
    {
        std::lock_guard<platform::Lock> lock(gStore.mutex);
        for (size_t i = 0; i < kStoreSlots; ++i)
        {
            delete[] gStore.buffers[i];
            gStore.buffers[i] = nullptr;
        }
        for (size_t i = 0; i < gStore.pieceCount; ++i)
            delete[] gStore.pieces[i];
        gStore.pieceCount = 0;
        gStore.closed = true;
    }
} gStoreDrain;

uint8_t* TakeStoredBuffer(uint64_t size)
{
    {
        std::lock_guard<platform::Lock> lock(gStore.mutex);
        for (size_t i = 0; i < kStoreSlots; ++i)
            if (gStore.buffers[i] != nullptr && gStore.sizes[i] == size)
            {
                uint8_t* buffer = gStore.buffers[i];
                gStore.buffers[i] = nullptr;
                return buffer;
            }
    }
    if (size > SIZE_MAX)
        return nullptr;
    return new (std::nothrow) uint8_t[static_cast<size_t>(size)];
}

void GiveBackStoredBuffer(uint8_t* buffer, uint64_t size)
{
    if (buffer == nullptr)
        return;
    if (size <= kStoreLargest)
    {
        std::lock_guard<platform::Lock> lock(gStore.mutex);
        for (size_t i = 0; i < kStoreSlots && !gStore.closed; ++i)
            if (gStore.buffers[i] == nullptr)
            {
                gStore.buffers[i] = buffer;
                gStore.sizes[i] = size;
                return;
            }
    }
    delete[] buffer;
}

uint8_t* TakePieceBuffer(uint64_t size)
{
    {
        std::lock_guard<platform::Lock> lock(gStore.mutex);
        for (size_t i = gStore.pieceCount; i-- > 0;)
            if (gStore.pieceSizes[i] == size)
            {
                uint8_t* buffer = gStore.pieces[i];
                --gStore.pieceCount;
                gStore.pieces[i] = gStore.pieces[gStore.pieceCount];
                gStore.pieceSizes[i] = gStore.pieceSizes[gStore.pieceCount];
                return buffer;
            }
    }
    return new (std::nothrow) uint8_t[static_cast<size_t>(size)];
}

void GiveBackPieceBuffer(uint8_t* buffer, uint64_t size)
{
    if (buffer == nullptr)
        return;
    {
        std::lock_guard<platform::Lock> lock(gStore.mutex);
        if (gStore.pieceCount < kPieceSlots && !gStore.closed)
        {
            gStore.pieces[gStore.pieceCount] = buffer;
            gStore.pieceSizes[gStore.pieceCount] = size;
            ++gStore.pieceCount;
            return;
        }
    }
    delete[] buffer;
}

// The arrays' open files. Every array that has its file open holds a claim on it (by the file's
// identity, so that two spellings of one path are one file), whether or not it holds a
// descriptor now; the arrays that do hold one are linked from the most to the least recently
// used. Constant-initialised and trivially destructible, as the window store; the claims are
// allocated with the first one and freed with the last.
struct FileClaim
{
    uint32_t readers = 0;
    bool writer = false;
};
using FileClaims = std::map<std::pair<uint64_t, uint64_t>, FileClaim>;

struct FileTable
{
    platform::Lock mutex;
    MemoryMappedArray* newest = nullptr;
    MemoryMappedArray* oldest = nullptr;
    size_t held = 0;
    FileClaims* claims = nullptr;
};
constinit FileTable gFiles;
static_assert(std::is_trivially_destructible_v<FileTable>);

std::pair<uint64_t, uint64_t> ClaimKey(const platform::MappedFileId& id) { return {id.device, id.inode}; }

// Under gFiles.mutex. One writer and no reader, or readers only; false (busy, or out of memory) when
// the claim is refused.
bool TakeClaim(const platform::MappedFileId& id, bool writer, platform::SysFailure* error)
{
    try
    {
        if (gFiles.claims == nullptr)
            gFiles.claims = new FileClaims;
        FileClaim& claim = (*gFiles.claims)[ClaimKey(id)];
        if (claim.writer || (writer && claim.readers != 0))
        {
            *error = platform::FailureOf(platform::SysError::Busy);
            if (!claim.writer && claim.readers == 0)
                gFiles.claims->erase(ClaimKey(id));
            return false;
        }
        if (writer)
            claim.writer = true;
        else
            ++claim.readers;
        return true;
    }
    catch (...)
    {
        *error = platform::FailureOf(platform::SysError::OutOfMemory);
        return false;
    }
}

void GiveUpClaim(const platform::MappedFileId& id, bool writer)
{
    if (gFiles.claims == nullptr)
        return;
    const auto it = gFiles.claims->find(ClaimKey(id));
    if (it == gFiles.claims->end())
        return;
    if (writer)
        it->second.writer = false;
    else if (it->second.readers != 0)
        --it->second.readers;
    if (!it->second.writer && it->second.readers == 0)
        gFiles.claims->erase(it);
    if (gFiles.claims->empty())
    {
        delete gFiles.claims;
        gFiles.claims = nullptr;
    }
}

// The bound of the background writes: enough pieces for the writer to run while the arrays fill,
// few enough that their buffers take little memory and, being well under kFilesHeld, that the
// descriptors they hold never keep the count of held descriptors up.
constexpr size_t kInFlightBytes = size_t(8) << 20;
constexpr size_t kInFlightPieces = 32;
// The writer is woken for a batch of pieces, not for each: a wake-up costs the two threads more
// than a piece's write. Every wait for a piece wakes it at once.
constexpr size_t kWakePieces = 16;
constexpr size_t kWakeBytes = kInFlightBytes / 4;
static_assert(kInFlightPieces + 2 <= kPieceSlots && kInFlightPieces <= MemoryMappedArray::kFilesHeld / 2);

// The thread of a BackgroundWrites scope. The arrays waiting for their pieces wait on `done`,
// under gFiles.mutex; the end of a piece takes that lock only when someone waits, counted in
// `waiting` before the waiter looks at the pieces (so an end either finds it counted or comes
// before the look).
struct BackgroundWriter
{
    platform::WorkerThread thread{kInFlightBytes, kInFlightPieces, kWakePieces, kWakeBytes};
    std::condition_variable_any done;
    std::atomic<size_t> waiting{0};

    // Under gFiles.mutex, with the waiter counted: the writer runs what is queued, then `done`.
    void WaitForAPiece(std::unique_lock<platform::Lock>& lock)
    {
        thread.Wake();
        done.wait(lock);
    }
};
// Set and cleared by the scope, on the thread the arrays are filled on.
std::atomic<BackgroundWriter*> gWriter{nullptr};

// A wait for pieces, made under gFiles.mutex: it takes the writer and counts itself in under the
// lock, so a scope that has cleared the writer under it finds every thread that may still touch
// it in the count, and the last to leave such a writer wakes the scope.
class PieceWait
{
public:
    PieceWait() : writer_(gWriter.load(std::memory_order_acquire))
    {
        if (writer_ != nullptr)
            ++writer_->waiting;
    }
    ~PieceWait()
    {
        if (writer_ != nullptr && --writer_->waiting == 0 && gWriter.load() != writer_)
            writer_->done.notify_all();
    }
    PieceWait(const PieceWait&) = delete;
    PieceWait& operator=(const PieceWait&) = delete;

    BackgroundWriter* Writer() const { return writer_; }

private:
    BackgroundWriter* const writer_;
};

// The lock of the held descriptors while this thread holds it across a call out of this file that
// may open a file: an open of an array's own file (the idle-file closer may use that lock), or a
// log line (it may not: nothing is closed then). The closer never takes the lock a second time.
thread_local std::unique_lock<platform::Lock>* tOwnOpenLock = nullptr;
thread_local bool tHoldsFiles = false;

// Marks the lock as this thread's across one call out (usable by the closer with `lock` given);
// what was marked before comes back at the end, as calls out may nest.
class HeldAcross
{
public:
    explicit HeldAcross(std::unique_lock<platform::Lock>* lock = nullptr) : holds_(tHoldsFiles), ownOpen_(tOwnOpenLock)
    {
        tHoldsFiles = true;
        tOwnOpenLock = lock;
    }
    ~HeldAcross()
    {
        tHoldsFiles = holds_;
        tOwnOpenLock = ownOpen_;
    }
    HeldAcross(const HeldAcross&) = delete;
    HeldAcross& operator=(const HeldAcross&) = delete;

private:
    bool holds_;
    std::unique_lock<platform::Lock>* ownOpen_;
};

// Failures to close an idle descriptor, noted under gFiles.mutex and logged only once it is
// released: a thread opening a log file holds the logger's lock while the idle-file closer waits
// for gFiles.mutex, so a log line under it could block both threads for good.
thread_local std::array<platform::SysFailure, 4> tCloseFailures;
thread_local size_t tCloseFailuresNoted = 0;

void NoteCloseFailure(const platform::SysFailure& failure)
{
    if (tCloseFailuresNoted < tCloseFailures.size())
        tCloseFailures[tCloseFailuresNoted++] = failure;
}

// Declared before the lock, which it outlives: logs the close failures noted while it was held.
class CloseFailureLog
{
public:
    CloseFailureLog() = default;
    ~CloseFailureLog()
    {
        // A frame further out still holds the lock: it logs them.
        if (tOwnOpenLock != nullptr || tHoldsFiles)
            return;
        const size_t noted = std::exchange(tCloseFailuresNoted, 0);
        for (size_t i = 0; i < noted; ++i)
            LogMessage(klog::kUtilFunc, klog::kError, {kSourceFile, kFnUnmap},
                       L"Failed to Close Handle for File. System Error Code : 0x%x", ErrorHex(tCloseFailures[i]));
    }
    CloseFailureLog(const CloseFailureLog&) = delete;
    CloseFailureLog& operator=(const CloseFailureLog&) = delete;
};
} // namespace

// A piece of an appended window in flight, a copy of its records: the job writes `bytes` of
// `buffer` at `offset` through the array's descriptor (in use, so never closed under it), then
// gives the buffer back and frees itself.
struct MemoryMappedArray::Piece final : platform::WorkerJob
{
    BackgroundWriter* writer = nullptr;
    MemoryMappedArray* array = nullptr;
    platform::FileHandle file = platform::kNoFile;
    uint64_t offset = 0;
    size_t bytes = 0;
    uint8_t* buffer = nullptr;
    uint64_t bufferSize = 0;

    void Run() noexcept override
    {
        platform::SysFailure error;
        if (!platform::WriteMappedFile(file, offset, buffer, bytes, &error))
        {
            int none = 0;
            array->writeError_.compare_exchange_strong(
                none, error.code != 0 ? error.code : platform::ToErrorCode(platform::SysError::Other),
                std::memory_order_relaxed);
        }
        GiveBackPieceBuffer(buffer, bufferSize);
        BackgroundWriter* const to = writer;
        MemoryMappedArray* const of = array;
        delete this;
        // After the count the array may be gone (it waits only for the count); the writer is not
        // (its scope ends after this thread).
        of->writesInFlight_.fetch_sub(1);
        if (to->waiting.load() != 0)
        {
            // Taken so that a waiter between its look and its wait is not passed by.
            {
                const std::lock_guard<platform::Lock> lock(gFiles.mutex);
            }
            to->done.notify_all();
        }
    }
};

MemoryMappedArray::BackgroundWrites::BackgroundWrites() noexcept
{
    if (gWriter.load(std::memory_order_acquire) != nullptr)
        return;
    auto* writer = new (std::nothrow) BackgroundWriter;
    if (writer == nullptr)
        return;
    if (!writer->thread.Start())
    {
        delete writer;
        return;
    }
    gWriter.store(writer, std::memory_order_release);
    owns_ = true;
}

MemoryMappedArray::BackgroundWrites::~BackgroundWrites()
{
    if (!owns_)
        return;
    BackgroundWriter* writer = gWriter.load(std::memory_order_acquire);
    // Every piece is written and its array's count down before the thread ends; the arrays see
    // their failures at their next wait, which then finds nothing in flight.
    writer->thread.Stop();
    {
        // A wait for a piece on another thread (an array's, a closer's of idle files) may still
        // use the writer: each counts itself in under the lock, so once the writer is cleared
        // under it, the count holds every thread that may touch it, and the last to leave wakes
        // this one. With nothing in flight, they leave at once.
        std::unique_lock<platform::Lock> lock(gFiles.mutex);
        gWriter.store(nullptr, std::memory_order_release);
        while (writer->waiting.load() != 0)
        {
            writer->done.notify_all();
            writer->done.wait(lock);
        }
    }
    delete writer;
}

void MemoryMappedArray::WaitForWrites() const
{
    if (writesInFlight_.load(std::memory_order_acquire) == 0)
        return;
    std::unique_lock<platform::Lock> lock(gFiles.mutex);
    const PieceWait wait;
    // Without a writer, the scope has ended: its thread wrote every piece before it stopped.
    while (writesInFlight_.load() != 0 && wait.Writer() != nullptr)
        wait.Writer()->WaitForAPiece(lock);
}

void MemoryMappedArray::SettleWrites()
{
    WaitForWrites();
    const int code = writeError_.exchange(0, std::memory_order_relaxed);
    if (code != 0)
        FailedUnmap(code);
}

struct MemoryMappedArray::FileUse
{
    FileUse(MemoryMappedArray& array, const klog::Site& site) : owner(array), file(array.UseFile(site)) {}
    ~FileUse()
    {
        if (file != platform::kNoFile)
            owner.EndUse();
    }
    FileUse(const FileUse&) = delete;
    FileUse& operator=(const FileUse&) = delete;

    MemoryMappedArray& owner;
    const platform::FileHandle file;
};

size_t MemoryMappedArray::FilesHeld()
{
    std::lock_guard<platform::Lock> lock(gFiles.mutex);
    return gFiles.held;
}

void MemoryMappedArray::LinkNewest()
{
    older_ = gFiles.newest;
    newer_ = nullptr;
    if (gFiles.newest != nullptr)
        gFiles.newest->newer_ = this;
    gFiles.newest = this;
    if (gFiles.oldest == nullptr)
        gFiles.oldest = this;
    ++gFiles.held;
}

void MemoryMappedArray::Unlink()
{
    (newer_ != nullptr ? newer_->older_ : gFiles.newest) = older_;
    (older_ != nullptr ? older_->newer_ : gFiles.oldest) = newer_;
    newer_ = nullptr;
    older_ = nullptr;
    --gFiles.held;
}

void MemoryMappedArray::CloseHeldDescriptor()
{
    const platform::FileHandle file = file_;
    Unlink();
    file_ = platform::kNoFile;
    // Everything written went to the file before the descriptor was idle.
    platform::SysFailure error;
    if (!platform::CloseMappedFile(file, &error))
        NoteCloseFailure(error);
}

void MemoryMappedArray::CloseOldestBeyondLimit(const MemoryMappedArray* keep)
{
    MemoryMappedArray* a = gFiles.oldest;
    while (gFiles.held > kFilesHeld && a != nullptr)
    {
        MemoryMappedArray* next = a->newer_;
        if (a != keep && a->Idle())
            a->CloseHeldDescriptor();
        a = next;
    }
}

bool MemoryMappedArray::CloseOldestIdle(std::unique_lock<platform::Lock>& lock)
{
    // Counted before the look at the pieces, so that none ends unseen between the look and the wait.
    const PieceWait wait;
    BackgroundWriter* const writer = wait.Writer();
    bool closed = false;
    for (;;)
    {
        bool writing = false;
        for (MemoryMappedArray* a = gFiles.oldest; a != nullptr && !closed; a = a->newer_)
        {
            if (a->Idle())
            {
                a->CloseHeldDescriptor();
                closed = true;
            }
            else
                writing = writing || a->writesInFlight_.load() != 0;
        }
        // Every held descriptor is in use: those of background writes are idle again soon.
        if (closed || !writing || writer == nullptr)
            break;
        writer->WaitForAPiece(lock);
    }
    return closed;
}

bool MemoryMappedArray::MakeRoomForOpen() noexcept
{
    try
    {
        if (tOwnOpenLock != nullptr)
            return CloseOldestIdle(*tOwnOpenLock);
        if (tHoldsFiles)
            return false;
        const CloseFailureLog log;
        std::unique_lock<platform::Lock> lock(gFiles.mutex);
        return CloseOldestIdle(lock);
    }
    catch (...)
    {
        return false;
    }
}

const bool MemoryMappedArray::closerRegistered_ =
    (platform::SetIdleFileCloser(&MemoryMappedArray::MakeRoomForOpen), true);

platform::FileHandle MemoryMappedArray::OpenUnderLock(std::unique_lock<platform::Lock>& lock,
                                                      platform::FileAccess access, platform::FileCreation creation,
                                                      platform::SysFailure* error)
{
    const HeldAcross held(&lock);
    return platform::OpenMappedFile(path_, access, creation, error);
}

bool MemoryMappedArray::OpenFile(platform::FileAccess access, platform::FileCreation creation, const klog::Site& site)
{
    platform::SysFailure error;
    const CloseFailureLog log;
    std::unique_lock<platform::Lock> lock(gFiles.mutex);
    platform::FileHandle file = OpenUnderLock(lock, access, creation, &error);
    platform::MappedFileId id;
    if (file != platform::kNoFile && !platform::GetMappedFileId(file, &id, &error))
    {
        platform::CloseMappedFile(file, nullptr);
        file = platform::kNoFile;
    }
    if (file != platform::kNoFile)
    {
        const bool writer = access == platform::FileAccess::ReadWrite;
        if (TakeClaim(id, writer, &error))
        {
            opened_ = true;
            writer_ = writer;
            fileId_ = id;
            file_ = file;
            LinkNewest();
            CloseOldestBeyondLimit(this);
            return true;
        }
        platform::CloseMappedFile(file, nullptr);
    }
    lock.unlock();
    LogMessage(klog::kUtilFunc, klog::kError, site,
               L"Could not Open File %s for Memory Mapping. System Error Code : 0x%x", path_.c_str(), ErrorHex(error));
    Fail(error.code);
    return false;
}

platform::FileHandle MemoryMappedArray::UseFile(const klog::Site& site)
{
    if (!opened_)
        return platform::kNoFile;
    const CloseFailureLog log;
    std::unique_lock<platform::Lock> lock(gFiles.mutex);
    if (file_ == platform::kNoFile)
    {
        // The descriptor was closed for another file's: the same file is opened again.
        platform::SysFailure error;
        platform::FileHandle file =
            OpenUnderLock(lock, writer_ ? platform::FileAccess::ReadWrite : platform::FileAccess::Read,
                          platform::FileCreation::OpenExisting, &error);
        platform::MappedFileId id;
        if (file != platform::kNoFile && (!platform::GetMappedFileId(file, &id, &error) || !(id == fileId_)))
        {
            if (error.cause == platform::SysError::None)
                error = platform::FailureOf(platform::SysError::Stale); // another file now has the path
            platform::CloseMappedFile(file, nullptr);
            file = platform::kNoFile;
        }
        if (file == platform::kNoFile)
        {
            lock.unlock();
            LogMessage(klog::kUtilFunc, klog::kError, site,
                       L"Could not Open File %s for Memory Mapping. System Error Code : 0x%x", path_.c_str(),
                       ErrorHex(error));
            Fail(error.code);
            return platform::kNoFile;
        }
        file_ = file;
        LinkNewest();
        CloseOldestBeyondLimit(this);
    }
    else if (gFiles.newest != this)
    {
        Unlink();
        LinkNewest();
    }
    ++uses_;
    return file_;
}

void MemoryMappedArray::EndUse()
{
    std::lock_guard<platform::Lock> lock(gFiles.mutex);
    --uses_;
}

void MemoryMappedArray::DropDescriptor()
{
    const CloseFailureLog log;
    std::lock_guard<platform::Lock> lock(gFiles.mutex);
    if (file_ != platform::kNoFile && Idle())
        CloseHeldDescriptor();
}

void MemoryMappedArray::CloseFile()
{
    if (!opened_)
        return;
    platform::SysFailure error;
    bool closed = true;
    {
        // Under the lock: another array may claim the file only once its descriptor is closed.
        std::lock_guard<platform::Lock> lock(gFiles.mutex);
        if (file_ != platform::kNoFile)
        {
            Unlink();
            closed = platform::CloseMappedFile(file_, &error);
            file_ = platform::kNoFile;
        }
        GiveUpClaim(fileId_, writer_);
        opened_ = false;
    }
    if (!closed)
    {
        LogMessage(klog::kUtilFunc, klog::kError, {kSourceFile, kFnUnmap},
                   L"Failed to Close Handle for File. System Error Code : 0x%x", ErrorHex(error));
        Fail(error.code);
    }
}

bool MemoryMappedArray::HandOff(FileUse& use, uint64_t offset, const uint8_t* from, size_t bytes)
{
    BackgroundWriter* writer = gWriter.load(std::memory_order_acquire);
    // A piece is at most the records write-ahead hands out between two writes.
    const uint64_t capacity = (static_cast<uint64_t>(writeAheadRecords_) + 1) * recordSize_;
    if (writer == nullptr || bytes > capacity)
        return false;
    uint8_t* buffer = TakePieceBuffer(capacity);
    auto* piece = buffer != nullptr ? new (std::nothrow) Piece : nullptr;
    if (piece == nullptr)
    {
        GiveBackPieceBuffer(buffer, capacity);
        return false;
    }
    // The window's buffer is filled again at once, from its start: the records are copied out,
    // past the cache, rather than handed over with the buffer, whose lines would then travel
    // between the two threads' caches at every piece.
    platform::CopyStreaming(buffer, from, bytes);
    piece->writer = writer;
    piece->array = this;
    piece->file = use.file;
    piece->offset = offset;
    piece->bytes = bytes;
    piece->buffer = buffer;
    piece->bufferSize = capacity;
    writesInFlight_.fetch_add(1, std::memory_order_relaxed);
    if (!writer->thread.Submit(*piece, bytes))
    {
        writesInFlight_.fetch_sub(1, std::memory_order_relaxed);
        delete piece;
        GiveBackPieceBuffer(buffer, capacity);
        return false;
    }
    return true;
}

MemoryMappedArray::MemoryMappedArray(const std::wstring& path, uint32_t recordSize, int32_t mode, bool deleteOnDestroy)
    : recordSize_(recordSize), windowSize_(static_cast<uint64_t>(recordSize) * platform::kMapGranularity), path_(path),
      deleteOnDestroy_(deleteOnDestroy), mode_(mode), writeAheadRecords_(WriteAheadRecordsFor(recordSize))
{
    MapFileIntoMemory();
}

MemoryMappedArray::~MemoryMappedArray()
{
    UnmapFileFromMemory();
    GiveBackWindowBuffer();
    if (deleteOnDestroy_)
        platform::RemoveFileLater(path_); // a file that is already gone is no concern here
}

void MemoryMappedArray::FailedUnmap(int code)
{
    LogMessage(klog::kUtilFunc, klog::kError, {kSourceFile, kFnUnmap},
               L"Failed to Unmap View of File. System Error Code : 0x%x", ErrorHex(code));
    Fail(code);
}

void MemoryMappedArray::Fail(int code)
{
    if (!failed_)
        failureCode_ = code;
    failed_ = true;
}

bool MemoryMappedArray::WriteWindowTail(uint32_t end, bool handOff)
{
    if (end <= writtenInWindow_)
        return true;
    platform::SysFailure error;
    const uint64_t offset =
        static_cast<uint64_t>(windowIndex_) * windowSize_ + static_cast<uint64_t>(writtenInWindow_) * recordSize_;
    const size_t bytes = static_cast<size_t>(end - writtenInWindow_) * recordSize_;
    const auto* from =
        reinterpret_cast<const uint8_t*>(writeBase_ + static_cast<size_t>(writtenInWindow_) * recordSize_);
    writtenInWindow_ = end;
    FileUse use(*this, {kSourceFile, kFnUnmap});
    if (use.file == platform::kNoFile)
        return false; // logged by the open
    if (handOff && writeAhead_ && HandOff(use, offset, from, bytes))
        return true;
    if (platform::WriteMappedFile(use.file, offset, from, bytes, &error))
        return true;
    FailedUnmap(error.code);
    return false;
}

void MemoryMappedArray::SetWriteLimit()
{
    writableInWindow_ = platform::kMapGranularity;
    if (writeAhead_)
        writableInWindow_ = std::min<uint32_t>(writableInWindow_, writtenInWindow_ + writeAheadRecords_ + 1);
}

void MemoryMappedArray::SetWriteAhead(bool on)
{
    writeAhead_ = on;
    if (mode_ == kModeAppend && view_ != nullptr && view_ == buffer_)
        SetWriteLimit();
}

bool MemoryMappedArray::TakeWindowBuffer()
{
    if (buffer_ == nullptr)
        buffer_ = TakeStoredBuffer(windowSize_);
    return buffer_ != nullptr;
}

void MemoryMappedArray::GiveBackWindowBuffer()
{
    if (view_ == buffer_)
    {
        view_ = nullptr;
        viewLength_ = 0;
        writableInWindow_ = 0;
        readableInWindow_ = 0;
    }
    GiveBackStoredBuffer(buffer_, windowSize_);
    buffer_ = nullptr;
}

void MemoryMappedArray::LoadWindow(const klog::Site& site)
{
    view_ = nullptr;
    viewLength_ = 0;
    readableInWindow_ = 0;
    const uint64_t offset = static_cast<uint64_t>(windowIndex_) * windowSize_;
    const uint64_t rest = static_cast<uint64_t>(fileSize_) > offset ? static_cast<uint64_t>(fileSize_) - offset : 0;
    const uint64_t length = std::min(windowSize_, rest);
    platform::SysFailure error;
    int64_t got = -1;
    FileUse use(*this, site);
    if (use.file == platform::kNoFile)
    {
        UnmapFileFromMemory(); // logged by the open
        return;
    }
    if (length == 0)
        error = platform::FailureOf(platform::SysError::Invalid);
    else if (!TakeWindowBuffer())
        error = platform::FailureOf(platform::SysError::OutOfMemory);
    else
        got = platform::ReadMappedFile(use.file, offset, buffer_, static_cast<size_t>(length), &error);
    if (got < 0)
    {
        LogMessage(klog::kUtilFunc, klog::kError, site,
                   L"Could not create Map View of File for File %s . System Error Code : 0x%x", path_.c_str(),
                   ErrorHex(error));
        Fail(error.code);
        UnmapFileFromMemory();
        return;
    }
    // A file cut since its length was read gives fewer bytes: only those are handed out.
    view_ = buffer_;
    viewLength_ = static_cast<size_t>(got);
    readableInWindow_ = static_cast<uint32_t>(viewLength_ / recordSize_);
}

void MemoryMappedArray::MapFileIntoMemory()
{
    if (mode_ == kModeClosed)
        return;
    if (mode_ == kModeRead || mode_ == kModeReadWhole)
        MapFileIntoMemoryRead();
    else
        MapFileIntoMemoryWrite();
    // An array left without a view keeps no buffer.
    if (view_ == nullptr)
        GiveBackWindowBuffer();
}

void MemoryMappedArray::MapFileIntoMemoryWrite()
{
    if (opened_ || view_ != nullptr)
        UnmapFileFromMemory(); // mapping again releases what is mapped instead of leaking it
    platform::SysFailure error;
    if (!OpenFile(platform::FileAccess::ReadWrite, platform::FileCreation::OpenAlways, {kSourceFile, kFnWrite}))
    {
        UnmapFileFromMemory();
        return;
    }
    FileUse use(*this, {kSourceFile, kFnWrite});
    if (use.file == platform::kNoFile)
    {
        UnmapFileFromMemory();
        return;
    }

    int64_t current = 0;
    if (mode_ == kModeAppend)
    {
        fileSize_ = static_cast<int64_t>((static_cast<uint64_t>(windowIndex_) + 1) * windowSize_);
        // The mapping covers the current window: a shorter file grows to it (never shrinks).
        bool ok = windowSize_ != 0;
        if (!ok)
            error = platform::FailureOf(platform::SysError::Invalid);
        else if (!platform::GetMappedFileSize(use.file, &current, &error))
            ok = false;
        else if (current < fileSize_ && !platform::SetMappedFileSize(use.file, fileSize_, &error))
            ok = false;
        if (!ok)
        {
            LogMessage(klog::kUtilFunc, klog::kError, {kSourceFile, kFnWrite},
                       L"Could not create File Mapping for File %s . System Error Code : 0x%x", path_.c_str(),
                       ErrorHex(error));
            Fail(error.code);
            UnmapFileFromMemory();
            return;
        }
    }
    else
    {
        if (!platform::GetMappedFileSize(use.file, &fileSize_, &error) || fileSize_ <= 0)
        {
            UnmapFileFromMemory();
            return;
        }
        if (windowSize_ == 0)
        {
            LogMessage(klog::kUtilFunc, klog::kError, {kSourceFile, kFnWrite},
                       L"Could not create File Mapping for File %s . System Error Code : 0x%x", path_.c_str(),
                       ErrorHex(InvalidCode()));
            Fail(InvalidCode());
            UnmapFileFromMemory();
            return;
        }
    }

    if (mode_ != kModeAppend)
    {
        LoadWindow({kSourceFile, kFnWrite});
        return;
    }
    // An appended window is written before it is read: nothing of the file is read into it.
    if (!TakeWindowBuffer())
    {
        LogMessage(klog::kUtilFunc, klog::kError, {kSourceFile, kFnWrite},
                   L"Could not create Map View of File for File %s . System Error Code : 0x%x", path_.c_str(),
                   ErrorHex(NoMemoryCode()));
        Fail(NoMemoryCode());
        UnmapFileFromMemory();
        return;
    }
    view_ = buffer_;
    viewLength_ = static_cast<size_t>(windowSize_);
    writtenInWindow_ = 0;
    writeBase_ = reinterpret_cast<uintptr_t>(buffer_);
    SetWriteLimit();
}

void MemoryMappedArray::MapFileIntoMemoryRead()
{
    if (opened_ || view_ != nullptr)
        UnmapFileFromMemory();
    platform::SysFailure error;
    if (!OpenFile(platform::FileAccess::Read, platform::FileCreation::OpenExisting, {kSourceFile, kFnRead}))
    {
        UnmapFileFromMemory();
        return;
    }
    FileUse use(*this, {kSourceFile, kFnRead});
    if (use.file == platform::kNoFile || !platform::GetMappedFileSize(use.file, &fileSize_, &error) || fileSize_ <= 0)
    {
        UnmapFileFromMemory();
        return;
    }

    if (mode_ != kModeReadWhole)
    {
        LoadWindow({kSourceFile, kFnRead});
        return;
    }
    const uint64_t length = static_cast<uint64_t>(fileSize_);
    void* view = nullptr;
    if (length > SIZE_MAX)
        error = platform::FailureOf(platform::SysError::OutOfMemory);
    else
        view = platform::MapFileView(use.file, platform::FileAccess::Read, 0, static_cast<size_t>(length), &error);
    if (view == nullptr)
    {
        LogMessage(klog::kUtilFunc, klog::kError, {kSourceFile, kFnRead},
                   L"Could not create Map View of File for File %s . System Error Code : 0x%x", path_.c_str(),
                   ErrorHex(error));
        Fail(error.code);
        UnmapFileFromMemory();
        return;
    }
    view_ = static_cast<uint8_t*>(view);
    viewLength_ = static_cast<size_t>(length);
}

void MemoryMappedArray::UnmapFileFromMemory()
{
    // The tail goes in place, after the pieces before it: the file is cut and closed next.
    SettleWrites();
    platform::SysFailure error;
    writableInWindow_ = 0;
    readableInWindow_ = 0;
    if (view_ != nullptr && view_ != buffer_)
    {
        if (!platform::UnmapFileView(view_, viewLength_, &error))
        {
            FailedUnmap(error.code);
        }
    }
    else if (view_ != nullptr && opened_ && mode_ != kModeRead && mode_ != kModeReadWhole)
    {
        // A writable window goes to the file: in append mode the records handed out, in place
        // the whole window (its records may have been changed through the view).
        if (mode_ == kModeAppend)
            WriteWindowTail(recordInWindow_, false);
        else
        {
            FileUse use(*this, {kSourceFile, kFnUnmap});
            if (use.file != platform::kNoFile &&
                !platform::WriteMappedFile(use.file, static_cast<uint64_t>(windowIndex_) * windowSize_, view_,
                                           viewLength_, &error))
            {
                FailedUnmap(error.code);
            }
        }
    }
    view_ = nullptr;
    viewLength_ = 0;
    if (!opened_)
        return;

    if (mode_ != kModeRead && mode_ != kModeReadWhole)
    {
        FileUse use(*this, {kSourceFile, kFnUnmap});
        if (use.file != platform::kNoFile && mode_ == kModeAppend)
        {
            // The window made the file one window long; it ends after the last record written.
            const uint64_t written = static_cast<uint64_t>(windowIndex_) * windowSize_ +
                                     static_cast<uint64_t>(recordInWindow_) * recordSize_;
            if (!platform::SetMappedFileSize(use.file, static_cast<int64_t>(written), &error))
            {
                LogMessage(klog::kUtilFunc, klog::kError, {kSourceFile, kFnUnmap},
                           L"Failed to Set End of File for Memory Mapped File. System Error Code : 0x%x",
                           ErrorHex(error));
                Fail(error.code);
            }
        }
        if (use.file != platform::kNoFile && !platform::FlushMappedFile(use.file, &error))
        {
            LogMessage(klog::kUtilFunc, klog::kError, {kSourceFile, kFnUnmap},
                       L"Failed to Flash File Buffers for Memory Mapped File. System Error Code : 0x%x",
                       ErrorHex(error));
            Fail(error.code);
        }
    }
    CloseFile();
}

void MemoryMappedArray::NextWindow()
{
    if (view_ == nullptr || view_ != buffer_ || !opened_)
    {
        UnmapFileFromMemory();
        ++windowIndex_;
        recordInWindow_ = 0;
        MapFileIntoMemory();
        return;
    }
    // The file stays open (and claimed) from window to window: only the window moves. This is
    // what releasing the window and taking the next one would do, without closing and opening.
    // Pieces still in flight lie in this window or earlier ones and do not wait.
    platform::SysFailure error;
    if (mode_ == kModeAppend)
        WriteWindowTail(recordInWindow_, true);
    else if (mode_ != kModeRead)
    {
        FileUse use(*this, {kSourceFile, kFnUnmap});
        if (use.file != platform::kNoFile &&
            !platform::WriteMappedFile(use.file, static_cast<uint64_t>(windowIndex_) * windowSize_, view_, viewLength_,
                                       &error))
        {
            FailedUnmap(error.code);
        }
    }
    ++windowIndex_;
    recordInWindow_ = 0;
    if (mode_ != kModeAppend)
    {
        LoadWindow({kSourceFile, mode_ == kModeRead ? kFnRead : kFnWrite});
        if (view_ == nullptr)
            GiveBackWindowBuffer();
        return;
    }
    // The full window ends the file; it grows by the next one.
    view_ = nullptr;
    writableInWindow_ = 0;
    fileSize_ = static_cast<int64_t>((static_cast<uint64_t>(windowIndex_) + 1) * windowSize_);
    bool grown = false;
    {
        FileUse use(*this, {kSourceFile, kFnWrite});
        grown = use.file != platform::kNoFile && platform::SetMappedFileSize(use.file, fileSize_, &error);
        if (use.file != platform::kNoFile && !grown)
        {
            LogMessage(klog::kUtilFunc, klog::kError, {kSourceFile, kFnWrite},
                       L"Could not create File Mapping for File %s . System Error Code : 0x%x", path_.c_str(),
                       ErrorHex(error));
            Fail(error.code);
        }
    }
    if (!grown)
    {
        UnmapFileFromMemory(); // cuts the file after the records written
        GiveBackWindowBuffer();
        return;
    }
    view_ = buffer_;
    viewLength_ = static_cast<size_t>(windowSize_);
    writtenInWindow_ = 0;
    writeBase_ = reinterpret_cast<uintptr_t>(buffer_);
    SetWriteLimit();
}

bool MemoryMappedArray::NextWriteRecordSlow(uint8_t** record)
{
    if (mode_ != kModeAppend)
    {
        *record = nullptr;
        return false;
    }
    bool newWindow = false;
    if ((static_cast<uint64_t>(recordInWindow_) + 1) * recordSize_ > windowSize_)
    {
        NextWindow();
        newWindow = true;
    }
    else if (writeAhead_ && view_ != nullptr && view_ == buffer_ && recordInWindow_ > writtenInWindow_)
    {
        // Every record but the last handed out is final: they go to the file, and the last one
        // to the start of the buffer, which the next records fill again.
        const uint32_t last = recordInWindow_ - 1;
        WriteWindowTail(last, true);
        std::memmove(buffer_, reinterpret_cast<const uint8_t*>(writeBase_ + static_cast<size_t>(last) * recordSize_),
                     recordSize_);
        writeBase_ = reinterpret_cast<uintptr_t>(buffer_) - static_cast<uintptr_t>(last) * recordSize_;
        SetWriteLimit();
    }
    if (view_ == nullptr)
    {
        *record = nullptr;
        return false;
    }
    *record = reinterpret_cast<uint8_t*>(writeBase_ + static_cast<size_t>(recordInWindow_) * recordSize_);
    ++recordInWindow_;
    return newWindow;
}

bool MemoryMappedArray::NextReadRecordSlow(uint8_t** record)
{
    *record = nullptr;
    if (mode_ == kModeClosed || mode_ == kModeAppend || mode_ == kModeReadWhole || recordSize_ == 0)
        return false;
    const uint64_t next =
        static_cast<uint64_t>(windowIndex_) * windowSize_ + (static_cast<uint64_t>(recordInWindow_) + 1) * recordSize_;
    if (static_cast<int64_t>(next) > fileSize_)
    {
        // Read to the end: the window is of no further use, its buffer serves the next reader and
        // its descriptor the next file.
        if (mode_ == kModeRead)
        {
            GiveBackWindowBuffer();
            DropDescriptor();
        }
        return false;
    }
    bool newWindow = false;
    if ((static_cast<uint64_t>(recordInWindow_) + 1) * recordSize_ > windowSize_)
    {
        NextWindow();
        newWindow = true;
    }
    // The file may have shrunk since its length was read: never hand out a record past the view.
    if (view_ == nullptr || (static_cast<uint64_t>(recordInWindow_) + 1) * recordSize_ > viewLength_)
        return false;
    *record = view_ + static_cast<size_t>(recordInWindow_) * recordSize_;
    ++recordInWindow_;
    return newWindow;
}

uint32_t MemoryMappedArray::NextReadRecordsSlow(uint8_t** first, uint32_t maximum)
{
    *first = nullptr;
    if (maximum == 0)
        return 0;
    NextReadRecordSlow(first);
    if (*first == nullptr)
        return 0;
    const uint32_t n = std::min(maximum - 1, readableInWindow_ - recordInWindow_);
    recordInWindow_ += n;
    return n + 1;
}

uint64_t MemoryMappedArray::GetRecordCount() const
{
    if (mode_ == kModeClosed || recordSize_ == 0)
        return 0;
    if (mode_ == kModeAppend)
        return static_cast<uint64_t>(platform::kMapGranularity) * windowIndex_ + recordInWindow_;
    return fileSize_ > 0 ? static_cast<uint64_t>(fileSize_) / recordSize_ : 0;
}

void MemoryMappedArray::Reopen(int32_t mode, uint8_t** view)
{
    UnmapFileFromMemory();
    mode_ = mode;
    recordInWindow_ = 0;
    windowIndex_ = 0;
    fileSize_ = 0;
    if (mode_ == kModeClosed || mode_ == kModeReadWhole)
        GiveBackWindowBuffer();
    if (mode_ == kModeClosed)
        return;
    MapFileIntoMemory();
    if (view != nullptr)
        *view = view_;
}

void MemoryMappedArray::Close()
{
    UnmapFileFromMemory();
    GiveBackWindowBuffer();
    mode_ = kModeClosed;
    recordInWindow_ = 0;
    windowIndex_ = 0;
    fileSize_ = 0;
}

const uint8_t* MemoryMappedArray::GetWholeView() const { return mode_ == kModeReadWhole ? view_ : nullptr; }

size_t MemoryMappedArray::GetWholeSize() const
{
    // Without a view there are no bytes to walk, whatever size the file reported.
    return mode_ == kModeReadWhole && view_ != nullptr ? viewLength_ : 0;
}
