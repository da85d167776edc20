#pragma once
// The bytes of one session file as a parser reads them: the file read into memory, or a buffer
// that is already in memory (fuzzers, tests, a file received some other way). A parser reads
// nothing but these bytes, so both roads parse the same.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system-error.h"

class ISessionBytes
{
public:
    virtual ~ISessionBytes() = default;
    // The address of the first byte (only [0, Reached) has been read); null when the bytes could
    // not be had (then Size may still say how many there are).
    virtual const uint8_t* Data() const = 0;
    virtual uint64_t Size() const = 0;
    // Why Data is null, for the open's error; empty when no reason is known.
    virtual std::wstring Error() const { return {}; }
    // The bytes are not needed for now: memory they took may be given back. Data reads them
    // again when it is asked next.
    virtual void Release() {}

    // A reader that goes through the bytes in order may hold only a window of them. Reached: the
    // bytes [0, Reached) may be read (those before a Forget excepted). Reach: makes them so up to
    // `end`; false when they cannot be had (Error says why), and false past Size with no Error.
    // Forget: the bytes before `offset` are not read again, and their memory may be given back
    // (they then read as zeros).
    virtual uint64_t Reached() const { return Size(); }
    virtual bool Reach(uint64_t end) { return Data() != nullptr && end <= Size(); }
    virtual void Forget(uint64_t /*offset*/) {}
};

// The file read by plain reads into memory reserved for all of it, never mapped: a window from the
// start when Data or Size is first asked, then as far as Reach asks. A file that another process
// cuts or rewrites while it is read gives no more bytes and the error "The session file changed
// while it was read: <path>", never a signal. A file that cannot be opened reads as empty, with
// an error naming the system's cause unless the file is missing or empty (the parser's own case);
// one whose memory cannot be reserved keeps its size and has no data, with an error that says so.
std::unique_ptr<ISessionBytes> ReadSessionFile(const std::wstring& path);

// What a file was when it was read before: its size and last write (a file time).
struct SFileState
{
    uint64_t size = 0;
    uint64_t lastWriteTime = 0;
};
// A work file the open wrote and read before, read as ReadSessionFile reads: it must still have
// `state` when it is opened, and a file that does not, or that changes while it is read, fails
// with "The work file changed while it was read: <path>".
std::unique_ptr<ISessionBytes> ReadWorkFile(const std::wstring& path, const SFileState& state);
// "The <kind> file changed while it was read: <path>", for a file cut or rewritten underneath.
std::wstring FileChangedText(std::wstring_view kind, const std::wstring& path);

// What a failed step on a file says: "Cannot <step> <path>: <the system's cause>"; empty when the
// system gave no cause.
std::wstring FileFailureText(std::wstring_view step, const std::wstring& path, platform::SysError cause);
// The caller's buffer, not copied: it must outlive the parser that reads it.
std::unique_ptr<ISessionBytes> BorrowSessionBytes(const uint8_t* data, size_t size);
