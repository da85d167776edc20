#pragma once
// An array of fixed-size records kept in a file and reached one window at a time.
//
// A window holds kMapGranularity records, so every window starts at an offset the system accepts
// for a view, and only the current window is held. In append mode the file is one window longer
// than the data while a window is held and is cut to the records written at every unmap (window
// change, Reopen, Close, destruction).
//
// The windowed modes hold their window in a memory buffer, read from the file with one read when
// the window is taken and, when writable, written back with one write when it is released
// (window change, Reopen, Close, destruction). The first touch of a fresh page of a file mapping
// costs far more on some machines than copying the page, while a buffer is touched once and then
// reused: buffers given up are kept for the windows of later arrays.
//
// An array holds no descriptor of its own while idle: the process keeps at most kFilesHeld
// descriptors of the arrays' files open, the most recently used, and closes the least recently
// used one to open another, or fewer when the process may not open more (any open of the library
// refused for too many open files, an array's or another file's, closes idle held ones and tries
// again, and fails only when none is left); an
// array whose descriptor was closed opens its file again when it next reads or writes (a file
// replaced in between is a failure). So a session of thousands of
// channels fits any limit of open files, and the few channels being filled or read at a time keep
// their descriptors. The sharing rule holds whether or not a descriptor is held: while an array
// has a file open for writing no other array of the process opens it, and while arrays have it
// open for reading none opens it for writing. With write-ahead (SetWriteAhead) an appended window also goes to the
// file piece by piece as it fills, all but its last record. The file thus holds exactly the
// records written at every unmap, and a reader that reopens sees them all; another process reading
// the file while it is held for appending sees the records written so far (with background
// writes, once their pieces are written). Mode 5 maps the whole file.
//
// Modes: 1 closed; 2 append (windowed, writable, file created when missing); 3 (any value other
// than 1, 2, 4, 5) read-write in place (windowed, existing non-empty file); 4 read (windowed);
// 5 read the whole file through one view (GetWholeView/GetWholeSize).
//
// Failures of the system calls are logged and leave the array without a view, so NextWriteRecord
// and NextReadRecord give null. They are also remembered: HasFailed() stays true for the life of
// the array once a file could not be opened, mapped, read, written, cut or flushed, so that an
// owner that appended records can tell that some were lost.
//
// A record pointer stays valid until the window changes or the array is unmapped (for write-ahead
// see SetWriteAhead); in mode 4 also until NextReadRecord reports the end of the file (the window
// is given up then).
//
// While a BackgroundWrites scope lives, the write-ahead pieces go to the file on a thread of their
// own, overlapped with the filling: a filled piece is copied out and handed over, and the array
// goes on as after a write in place. Every point that ends the window's use of the file (Unmap,
// Reopen, Close, destruction) and HasFailed first waits for the array's pieces in flight; a
// window change does not need to, as the pieces lie before it and hold their own copies. A failed
// background write fails the array as a failed write in place does. Without the thread (none
// could be started, or none asked for) the pieces are written in place.
//
// Typical use (samples of a channel): construct (path, 12, 2, true); NextWriteRecord per record;
// Close; Reopen(4) and NextReadRecord until it gives null.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/lock.h"
#include "platform/mapped-file.h"

namespace klog
{
struct Site;
}

class MemoryMappedArray
{
public:
    enum : int32_t
    {
        kModeClosed = 1,
        kModeAppend = 2,
        kModeReadWrite = 3,
        kModeRead = 4,
        kModeReadWhole = 5,
    };

    MemoryMappedArray(const std::wstring& path, uint32_t recordSize, int32_t mode, bool deleteOnDestroy);
    virtual ~MemoryMappedArray();

    MemoryMappedArray(const MemoryMappedArray&) = delete;
    MemoryMappedArray& operator=(const MemoryMappedArray&) = delete;

    // Background writes of the write-ahead pieces of every array while it lives (see above); it
    // ends with every piece in the files and the thread joined. One at a time: a scope made while
    // another lives does nothing.
    class BackgroundWrites
    {
    public:
        BackgroundWrites() noexcept;
        ~BackgroundWrites();
        BackgroundWrites(const BackgroundWrites&) = delete;
        BackgroundWrites& operator=(const BackgroundWrites&) = delete;
        // False when writes stay in place (no thread, or another scope has it).
        bool Active() const { return owns_; }

    private:
        bool owns_ = false;
    };

    // Mode 2: *record points to the next record to write; its bytes are undefined until written,
    // and the caller writes all of them. Returns true when a new window was taken for it. *record
    // is null (and the result false) outside mode 2 or without a view.
    bool NextWriteRecord(uint8_t** record)
    {
        if (recordInWindow_ < writableInWindow_)
        {
            *record = reinterpret_cast<uint8_t*>(writeBase_ + static_cast<size_t>(recordInWindow_) * recordSize_);
            ++recordInWindow_;
            return false;
        }
        return NextWriteRecordSlow(record);
    }

    // NextWriteRecord inside the current window only, for callers that append in a tight loop:
    // while HasWriteRoom() (mode 2, a view, room in the window), TakeWriteRecord() is the next
    // record to write; otherwise NextWriteRecord does the rest.
    bool HasWriteRoom() const { return recordInWindow_ < writableInWindow_; }
    // How many records TakeWriteRecords may hand out now, side by side.
    uint32_t WriteRoom() const { return recordInWindow_ < writableInWindow_ ? writableInWindow_ - recordInWindow_ : 0; }
    // The next n records to write (n at most WriteRoom()), the first of them returned.
    uint8_t* TakeWriteRecords(uint32_t n)
    {
        uint8_t* first = reinterpret_cast<uint8_t*>(writeBase_ + static_cast<size_t>(recordInWindow_) * recordSize_);
        recordInWindow_ += n;
        return first;
    }
    uint8_t* TakeWriteRecord()
    {
        return reinterpret_cast<uint8_t*>(writeBase_ + static_cast<size_t>(recordInWindow_++) * recordSize_);
    }

    // Modes 3 and 4: *record points to the next record of the file. Returns true when a new
    // window was mapped for it. *record is null (and the result false) at the end of the file, in
    // modes 1, 2 and 5 and without a view. A partial record at the end of the file is never given.
    bool NextReadRecord(uint8_t** record)
    {
        if (recordInWindow_ < readableInWindow_)
        {
            *record = view_ + static_cast<size_t>(recordInWindow_) * recordSize_;
            ++recordInWindow_;
            return false;
        }
        return NextReadRecordSlow(record);
    }

    // Modes 3 and 4: the next records of the file, as many NextReadRecord calls would give them,
    // as one run inside one window: *first points to the first of them. Returns their count, at
    // most `maximum`; 0 (and *first null) where NextReadRecord would give null.
    uint32_t NextReadRecords(uint8_t** first, uint32_t maximum)
    {
        if (recordInWindow_ < readableInWindow_ && maximum != 0)
        {
            const uint32_t n = std::min(maximum, readableInWindow_ - recordInWindow_);
            *first = view_ + static_cast<size_t>(recordInWindow_) * recordSize_;
            recordInWindow_ += n;
            return n;
        }
        return NextReadRecordsSlow(first, maximum);
    }

    // Mode 2, for callers that change no record through the view but the last one handed out and
    // read none but the last two: the records before the last one then go to the file as the
    // window fills, and the window's buffer is used again from its start, with the last record
    // moved there, so that what is written stays in the processor's cache. A record pointer then
    // stays valid until the next record is handed out, the one before it until the one after.
    void SetWriteAhead(bool on);
    // Records that write-ahead writes at a time (at least 32 KiB of them; a power of two).
    uint32_t WriteAheadRecords() const { return writeAheadRecords_; }

    // Mode 1: 0. Mode 2: records written. Other modes: whole records in the file.
    uint64_t GetRecordCount() const;

    // Unmaps, switches to `mode` and starts again at record 0. *view receives the new view (null
    // when mapping failed); it is left untouched for mode 1.
    void Reopen(int32_t mode, uint8_t** view);
    // Unmaps and switches to mode 1.
    void Close();

    // Mode 5: the view of the whole file and its size; otherwise null and 0.
    const uint8_t* GetWholeView() const;
    size_t GetWholeSize() const;

    // True once an open, mapping, read, write, cut or flush of the file has failed (see above).
    bool HasFailed() const
    {
        if (writesInFlight_.load(std::memory_order_acquire) != 0)
            WaitForWrites();
        return failed_ || writeError_.load(std::memory_order_relaxed) != 0;
    }
    // The system error code of the first failure, 0 when none.
    int GetFailureCode() const
    {
        if (writesInFlight_.load(std::memory_order_acquire) != 0)
            WaitForWrites();
        return failed_ ? failureCode_ : writeError_.load(std::memory_order_relaxed);
    }

    // How many descriptors of the arrays' files the process holds open at the most: more than the
    // channels a session fills side by side (about a hundred), which would otherwise reopen their
    // files at nearly every write, and well inside the usual limit of 1024.
    // A descriptor a background write uses is not closed under it; the writes in flight are far
    // fewer than this, so the idle descriptors closed keep the count.
    static constexpr size_t kFilesHeld = 256;
    // How many it holds now.
    static size_t FilesHeld();

    int32_t GetMode() const { return mode_; }
    uint32_t GetRecordSize() const { return recordSize_; }
    const std::wstring& GetPath() const { return path_; }

    void MapFileIntoMemory();
    void MapFileIntoMemoryRead();
    void MapFileIntoMemoryWrite();
    void UnmapFileFromMemory();

private:
    // A descriptor of the array's file, held open for one read or write: kNoFile when the file is
    // not open or could not be opened again (logged with `function`, and a failure).
    struct FileUse;
    // Opens the file for the current mode and claims it under the sharing rule; false (logged, a
    // failure) when it cannot be opened or is claimed by another array.
    bool OpenFile(platform::FileAccess access, platform::FileCreation creation, const klog::Site& site);
    platform::FileHandle UseFile(const klog::Site& site);
    void EndUse();
    // The list of held descriptors, under the lock: an array is linked exactly while it holds one.
    void LinkNewest();
    void Unlink();
    // Closes the least recently used descriptors not in use, but `keep`'s, down to kFilesHeld.
    static void CloseOldestBeyondLimit(const MemoryMappedArray* keep);
    // Under the lock: closes the held descriptor, which is not in use.
    void CloseHeldDescriptor();
    // Under the lock: neither a use nor a piece in flight needs the held descriptor.
    bool Idle() const { return uses_ == 0 && writesInFlight_.load() == 0; }
    // Under `lock`: closes the least recently used held descriptor that is not in use, waiting
    // for background writes when they use every one; false when none is held or can become idle.
    static bool CloseOldestIdle(std::unique_lock<platform::Lock>& lock);
    // Under `lock`: opens the array's file. When the process or the system has no descriptor left,
    // the platform layer calls MakeRoomForOpen, which then closes idle held ones under this lock.
    platform::FileHandle OpenUnderLock(std::unique_lock<platform::Lock>& lock, platform::FileAccess access,
                                       platform::FileCreation creation, platform::SysFailure* error);
    // The process's idle-file closer (platform::SetIdleFileCloser), registered at load: every open
    // of the library that finds no descriptor left, the arrays' own included, closes the least
    // recently used idle held descriptor and tries again.
    static bool MakeRoomForOpen() noexcept;
    static const bool closerRegistered_;
    // Closes the descriptor, if held, and gives up the claim.
    void CloseFile();
    // Closes the descriptor, if held and not in use; the file stays open for the array.
    void DropDescriptor();

    // A write-ahead piece handed to the background thread, with the buffer it is in.
    struct Piece;
    // Waits for the array's pieces in flight; their failures are then in writeError_.
    void WaitForWrites() const;
    // WaitForWrites, then a failure of a piece is logged and kept as the array's own.
    void SettleWrites();
    // Hands a copy of `bytes` at `from` to the background thread, to be written at `offset`
    // through `use`. False (nothing done) when it cannot: the caller writes in place.
    bool HandOff(FileUse& use, uint64_t offset, const uint8_t* from, size_t bytes);

    bool NextWriteRecordSlow(uint8_t** record);
    bool NextReadRecordSlow(uint8_t** record);
    uint32_t NextReadRecordsSlow(uint8_t** first, uint32_t maximum);
    void Fail(int code);
    // A window could not go to its file or be unmapped: logged, and a failure.
    void FailedUnmap(int code);
    // The window buffer: taken from the process-wide store of released buffers or made; given back.
    bool TakeWindowBuffer();
    void GiveBackWindowBuffer();
    // Reads the current window of the open file into the buffer and makes it the view.
    void LoadWindow(const klog::Site& site);
    // Releases the current window and takes the next one.
    void NextWindow();
    // Mode 2: the records of the window not yet in the file go there (handed over to the
    // background thread if `handOff` and write-ahead allow); false on a failed write.
    bool WriteWindowTail(uint32_t end, bool handOff);
    // Mode 2: the records the fast path may hand out before the next write-ahead.
    void SetWriteLimit();

    uint8_t* view_ = nullptr; // the window buffer, or the mapped view in mode 5
    uint32_t recordSize_ = 0;
    uint32_t recordInWindow_ = 0;
    uint64_t windowSize_ = 0; // recordSize_ x kMapGranularity, in bytes
    uint32_t windowIndex_ = 0;
    int64_t fileSize_ = 0; // size of the file, or of the mapping in mode 2
    std::wstring path_;
    // The file is open for the array (claimed) from OpenFile to CloseFile; a descriptor of it is
    // held (file_) only while it is among the most recently used. file_, the links and uses_
    // change under the process-wide lock of the held descriptors.
    bool opened_ = false;
    bool writer_ = false; // opened for writing
    platform::MappedFileId fileId_;
    platform::FileHandle file_ = platform::kNoFile;
    MemoryMappedArray* newer_ = nullptr;
    MemoryMappedArray* older_ = nullptr;
    uint32_t uses_ = 0; // FileUse objects alive: the descriptor is not closed under them
    bool deleteOnDestroy_ = false;
    int32_t mode_ = kModeClosed;

    size_t viewLength_ = 0;     // bytes of the current view
    uint8_t* buffer_ = nullptr; // windowed modes: windowSize_ bytes, kept across windows
    // Records of the current view the fast paths may hand out: the whole window in mode 2, the
    // whole records inside the file in the windowed read modes; 0 without a view.
    uint32_t writableInWindow_ = 0;
    uint32_t readableInWindow_ = 0;
    uint32_t writtenInWindow_ = 0; // mode 2: records of the window already in the file
    // Mode 2: the address record 0 of the window would have; record i is at writeBase_ + i x size.
    // Past the buffer's start once write-ahead has moved the window's tail there.
    uintptr_t writeBase_ = 0;
    bool writeAhead_ = false;
    uint32_t writeAheadRecords_ = 1;
    bool failed_ = false;
    int failureCode_ = 0;
    // Pieces queued or being written, each keeping the descriptor open as a use does; a piece sets
    // writeError_ before its count goes down, and it is read once none is in flight.
    std::atomic<uint32_t> writesInFlight_{0};
    std::atomic<int> writeError_{0}; // the first failed piece's code, until settled
};
