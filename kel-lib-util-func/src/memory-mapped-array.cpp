/*
 * Steps through a file of fixed-size records by mapping one window of it at a time, for appending
 * or for reading, or maps the whole file read-only. A window holds kMapGranularity records, and
 * windowIndex_ with recordInWindow_ gives the position in the file. When a window is used up, the
 * NextWriteRecordSlow and NextReadRecordSlow methods unmap it, step the index and map the
 * following one. In append mode unmapping cuts the file to the length given by those two counters,
 * so they and mode_ may change only after UnmapFileFromMemory. Errors are logged and recorded in
 * the object rather than thrown.
 */
#include "kel-lib-util-func/src/memory-mapped-array.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "logging/log.h"

namespace
{
constexpr uint32_t kLogModule = 11;
constexpr int32_t kLogLevel = 3;
constexpr const char* kSourceFile = "kel-lib-util-func/src/memory-mapped-array";

constexpr const char* kFnWrite = "MemoryMappedArray::MapFileIntoMemoryWrite";
constexpr const char* kFnRead = "MemoryMappedArray::MapFileIntoMemoryRead";
constexpr const char* kFnUnmap = "MemoryMappedArray::UnmapFileFromMemory";

// A macro rather than a function, so that __LINE__ gives the line of the failing step.
#define MMA_LOG(function, ...) LogMessage(kLogModule, kLogLevel, kSourceFile, __LINE__, function, __VA_ARGS__)

unsigned ErrorHex(int code) { return static_cast<unsigned>(code); }
} // namespace

// The window size is a multiple of the map granularity, so each window starts at an offset the
// system accepts for a mapping. The record size is widened first so the product is formed in 64
// bits. If mapping fails, view_ stays null.
MemoryMappedArray::MemoryMappedArray(const std::wstring& path, uint32_t recordSize, int32_t mode,
                                     bool deleteOnDestroy)
    : recordSize_(recordSize),
      windowSize_(static_cast<uint64_t>(recordSize) * platform::kMapGranularity),
      path_(path),
      deleteOnDestroy_(deleteOnDestroy),
      mode_(mode)
{
    MapFileIntoMemory();
}

MemoryMappedArray::~MemoryMappedArray()
{
    // The view and the file are released before removal, because some systems refuse to delete a
    // file that is still open or mapped.
    UnmapFileFromMemory();
    if (deleteOnDestroy_)
        platform::RemoveMappedFile(path_); // a file that is already gone is no concern here
}

// Keeps the first failure. Callers record their error before they clean up, so a failing close
// afterwards cannot hide the cause: a mapping error 12 followed by a close error 5 leaves 12.
void MemoryMappedArray::Fail(int code)
{
    if (!failed_)
        failureCode_ = code;
    failed_ = true;
}

void MemoryMappedArray::MapFileIntoMemory()
{
    if (mode_ == kModeClosed)
        return;
    // Modes other than closed and the two read modes take the write path, which separates
    // appending from changing existing records.
    if (mode_ == kModeRead || mode_ == kModeReadWhole)
        MapFileIntoMemoryRead();
    else
        MapFileIntoMemoryWrite();
}

// Append mode grows the file to the end of the current window; other modes map only what the file
// already holds there. Each early exit goes through UnmapFileFromMemory, so a failure leaves
// neither a view nor an open file behind.
void MemoryMappedArray::MapFileIntoMemoryWrite()
{
    if (file_ != platform::kNoFile || view_ != nullptr)
        UnmapFileFromMemory(); // mapping again releases what is mapped instead of leaking it
    int error = 0;
    file_ = platform::OpenMappedFile(path_, platform::FileAccess::ReadWrite, platform::FileCreation::OpenAlways,
                                     &error);
    if (file_ == platform::kNoFile)
    {
        MMA_LOG(kFnWrite, L"Could not Open File %s for Memory Mapping. System Error Code : 0x%x", path_.c_str(),
                ErrorHex(error));
        Fail(error);
        UnmapFileFromMemory();
        return;
    }

    int64_t current = 0;
    if (mode_ == kModeAppend)
    {
        // For example, 16-byte records and a granularity of 65536 give windows of 1 MiB, so window
        // 2 needs a file of 3 MiB.
        fileSize_ = static_cast<int64_t>((static_cast<uint64_t>(windowIndex_) + 1) * windowSize_);
        // The mapping covers the current window: a shorter file grows to it (never shrinks).
        bool ok = windowSize_ != 0;
        // A record size of zero makes an empty window, which cannot be mapped. No system call has
        // failed at this point, so the code is set by hand.
        if (!ok)
            error = EINVAL;
        else if (!platform::GetMappedFileSize(file_, &current, &error))
            ok = false;
        else if (current < fileSize_ && !platform::SetMappedFileSize(file_, fileSize_, &error))
            ok = false;
        if (!ok)
        {
            MMA_LOG(kFnWrite, L"Could not create File Mapping for File %s . System Error Code : 0x%x", path_.c_str(),
                    ErrorHex(error));
            Fail(error);
            UnmapFileFromMemory();
            return;
        }
    }
    else
    {
        // An empty file has nothing to map. This branch records no failure, and callers see only
        // the null view.
        if (!platform::GetMappedFileSize(file_, &fileSize_, &error) || fileSize_ <= 0)
        {
            UnmapFileFromMemory();
            return;
        }
        // This also protects the division by recordSize_ at the end of the method.
        if (windowSize_ == 0)
        {
            MMA_LOG(kFnWrite, L"Could not create File Mapping for File %s . System Error Code : 0x%x", path_.c_str(),
                    ErrorHex(EINVAL));
            Fail(EINVAL);
            UnmapFileFromMemory();
            return;
        }
    }

    const uint64_t offset = static_cast<uint64_t>(windowIndex_) * windowSize_;
    // The comparison keeps the unsigned subtraction from wrapping when the window starts at or
    // past the end. With 1 MiB windows and a file of 2.5 MiB, window 2 has 0.5 MiB left and that
    // becomes its length.
    const uint64_t rest = static_cast<uint64_t>(fileSize_) > offset ? static_cast<uint64_t>(fileSize_) - offset : 0;
    const uint64_t length = std::min(windowSize_, rest);
    void* view = length != 0 ? platform::MapFileView(file_, platform::FileAccess::ReadWrite, offset,
                                                     static_cast<size_t>(length), &error)
                             : nullptr;
    if (view == nullptr)
    {
        if (length == 0)
            error = EINVAL;
        MMA_LOG(kFnWrite, L"Could not create Map View of File for File %s . System Error Code : 0x%x", path_.c_str(),
                ErrorHex(error));
        Fail(error);
        UnmapFileFromMemory();
        return;
    }
    view_ = static_cast<uint8_t*>(view);
    viewLength_ = static_cast<size_t>(length);
    // An append window has room for exactly kMapGranularity records. Otherwise the division counts
    // the whole records in the view and drops a partial one at the end.
    if (mode_ == kModeAppend)
        writableInWindow_ = platform::kMapGranularity;
    else
        readableInWindow_ = static_cast<uint32_t>(length / recordSize_);
}

// Opens an existing file only and never changes its size. Whole-file mode maps from offset 0 and
// ignores the window and the record size.
void MemoryMappedArray::MapFileIntoMemoryRead()
{
    if (file_ != platform::kNoFile || view_ != nullptr)
        UnmapFileFromMemory();
    int error = 0;
    file_ = platform::OpenMappedFile(path_, platform::FileAccess::Read, platform::FileCreation::OpenExisting, &error);
    if (file_ == platform::kNoFile)
    {
        MMA_LOG(kFnRead, L"Could not Open File %s for Memory Mapping. System Error Code : 0x%x", path_.c_str(),
                ErrorHex(error));
        Fail(error);
        UnmapFileFromMemory();
        return;
    }
    if (!platform::GetMappedFileSize(file_, &fileSize_, &error) || fileSize_ <= 0)
    {
        UnmapFileFromMemory();
        return;
    }

    uint64_t offset = 0;
    uint64_t length = static_cast<uint64_t>(fileSize_);
    if (mode_ != kModeReadWhole)
    {
        offset = static_cast<uint64_t>(windowIndex_) * windowSize_;
        const uint64_t rest = length > offset ? length - offset : 0;
        length = std::min(windowSize_, rest);
    }
    void* view = nullptr;
    // Where size_t has 32 bits a file can be longer than an address can reach; it is refused here,
    // since the cast below would cut the length.
    if (length == 0 || length > SIZE_MAX)
        error = length == 0 ? EINVAL : ENOMEM;
    else
        view = platform::MapFileView(file_, platform::FileAccess::Read, offset, static_cast<size_t>(length), &error);
    if (view == nullptr)
    {
        MMA_LOG(kFnRead, L"Could not create Map View of File for File %s . System Error Code : 0x%x", path_.c_str(),
                ErrorHex(error));
        Fail(error);
        UnmapFileFromMemory();
        return;
    }
    view_ = static_cast<uint8_t*>(view);
    viewLength_ = static_cast<size_t>(length);
    // In whole-file mode the count stays 0, because that view is not handed out record by record.
    if (mode_ != kModeReadWhole && recordSize_ != 0)
        readableInWindow_ = static_cast<uint32_t>(length / recordSize_);
}

// Releases the view, then trims, flushes and closes the file. A failing step is recorded and the
// following steps still run, so the file does not stay open. The position and fileSize_ are kept
// for the callers that move to the next window; calling it with nothing mapped only clears the
// window counts.
void MemoryMappedArray::UnmapFileFromMemory()
{
    int error = 0;
    writableInWindow_ = 0;
    readableInWindow_ = 0;
    // The view goes first because some systems do not let a file be shortened while it is mapped.
    if (view_ != nullptr)
    {
        if (!platform::UnmapFileView(view_, viewLength_, &error))
        {
            MMA_LOG(kFnUnmap, L"Failed to Unmap View of File. System Error Code : 0x%x", ErrorHex(error));
            Fail(error);
        }
        view_ = nullptr;
        viewLength_ = 0;
    }
    if (file_ == platform::kNoFile)
        return;

    if (mode_ == kModeAppend)
    {
        // The mapping made the file one window long; it ends after the last record written.
        const uint64_t written = static_cast<uint64_t>(windowIndex_) * windowSize_ +
                                 static_cast<uint64_t>(recordInWindow_) * recordSize_;
        // With 16-byte records and 1 MiB windows, window 1 with 3 records written gives 1048576 +
        // 48 = 1048624 bytes. After a full window the length equals the window's end and nothing
        // is cut.
        if (!platform::SetMappedFileSize(file_, static_cast<int64_t>(written), &error))
        {
            MMA_LOG(kFnUnmap, L"Failed to Set End of File for Memory Mapped File. System Error Code : 0x%x",
                    ErrorHex(error));
            Fail(error);
        }
    }
    // The read modes open the file without write access, so they have nothing to flush.
    if (mode_ != kModeRead && mode_ != kModeReadWhole)
    {
        if (!platform::FlushMappedFile(file_, &error))
        {
            MMA_LOG(kFnUnmap, L"Failed to Flash File Buffers for Memory Mapped File. System Error Code : 0x%x",
                    ErrorHex(error));
            Fail(error);
        }
    }
    if (!platform::CloseMappedFile(file_, &error))
    {
        MMA_LOG(kFnUnmap, L"Failed to Close Handle for File. System Error Code : 0x%x", ErrorHex(error));
        Fail(error);
    }
    file_ = platform::kNoFile;
}

// The result tells whether a new window was mapped, not whether the call succeeded; success shows
// in a non-null record. True also means that pointers into the earlier window are no longer valid.
bool MemoryMappedArray::NextWriteRecordSlow(uint8_t** record)
{
    if (mode_ != kModeAppend)
    {
        *record = nullptr;
        return false;
    }
    bool newWindow = false;
    // Tests where the next record would end. With 16-byte records and 1 MiB windows, record 65535
    // ends exactly at the window's end and fits, while 65536 needs a new window.
    if ((static_cast<uint64_t>(recordInWindow_) + 1) * recordSize_ > windowSize_)
    {
        // Unmapping comes before the index moves, since the trim computes the written length from
        // the old position.
        UnmapFileFromMemory();
        ++windowIndex_;
        recordInWindow_ = 0;
        MapFileIntoMemory();
        newWindow = true;
    }
    if (view_ == nullptr)
    {
        *record = nullptr;
        return false;
    }
    *record = view_ + static_cast<size_t>(recordInWindow_) * recordSize_;
    ++recordInWindow_;
    return newWindow;
}

bool MemoryMappedArray::NextReadRecordSlow(uint8_t** record)
{
    *record = nullptr;
    if (mode_ == kModeClosed || mode_ == kModeAppend || mode_ == kModeReadWhole || recordSize_ == 0)
        return false;
    // The end of the next record must lie within the file, so a partial last record is not
    // returned: 100 bytes hold six 16-byte records, and a seventh would end at 112.
    const uint64_t next = static_cast<uint64_t>(windowIndex_) * windowSize_ +
                          (static_cast<uint64_t>(recordInWindow_) + 1) * recordSize_;
    if (static_cast<int64_t>(next) > fileSize_)
        return false;
    bool newWindow = false;
    if ((static_cast<uint64_t>(recordInWindow_) + 1) * recordSize_ > windowSize_)
    {
        UnmapFileFromMemory();
        ++windowIndex_;
        recordInWindow_ = 0;
        MapFileIntoMemory();
        newWindow = true;
    }
    // The file may have shrunk since its length was read: never hand out a record past the view.
    if (view_ == nullptr || (static_cast<uint64_t>(recordInWindow_) + 1) * recordSize_ > viewLength_)
        return false;
    *record = view_ + static_cast<size_t>(recordInWindow_) * recordSize_;
    ++recordInWindow_;
    return newWindow;
}

// In append mode the count comes from the position, because the file is grown to a full window
// while mapped and its size would count unwritten records. In other modes it is the number of
// whole records in the file.
uint64_t MemoryMappedArray::GetRecordCount() const
{
    if (mode_ == kModeClosed || recordSize_ == 0)
        return 0;
    if (mode_ == kModeAppend)
        return static_cast<uint64_t>(platform::kMapGranularity) * windowIndex_ + recordInWindow_;
    return fileSize_ > 0 ? static_cast<uint64_t>(fileSize_) / recordSize_ : 0;
}

// Starts again at record 0 in the new mode, so reopening for append overwrites from the beginning.
// An earlier failure stays recorded. The view argument is left unwritten for the closed mode and
// becomes null when mapping fails.
void MemoryMappedArray::Reopen(int32_t mode, uint8_t** view)
{
    UnmapFileFromMemory();
    mode_ = mode;
    recordInWindow_ = 0;
    windowIndex_ = 0;
    fileSize_ = 0;
    if (mode_ == kModeClosed)
        return;
    MapFileIntoMemory();
    if (view != nullptr)
        *view = view_;
}

void MemoryMappedArray::Close()
{
    // Must run while mode_ still has its old value; with kModeClosed already set, an append file
    // would keep its full window length.
    UnmapFileFromMemory();
    mode_ = kModeClosed;
    recordInWindow_ = 0;
    windowIndex_ = 0;
    fileSize_ = 0;
}

// Null in the windowed modes, so that one window is not taken for the whole file. The pointer ends
// with the next unmapping.
const uint8_t* MemoryMappedArray::GetWholeView() const { return mode_ == kModeReadWhole ? view_ : nullptr; }

size_t MemoryMappedArray::GetWholeSize() const
{
    // Without a view there are no bytes to walk, whatever size the file reported.
    return mode_ == kModeReadWhole && view_ != nullptr ? viewLength_ : 0;
}
