#pragma once
// The bytes of one session file as a parser reads them: the file mapped read-only, or a buffer
// that is already in memory (fuzzers, tests, a file received some other way). A parser reads
// nothing but these bytes, so both roads parse the same.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ISessionBytes
{
public:
    virtual ~ISessionBytes() = default;
    // Null when the bytes could not be had (then Size may still say how many there are).
    virtual const uint8_t* Data() const = 0;
    virtual uint64_t Size() const = 0;
};

// The whole file mapped read-only; a file that cannot be mapped reads as empty.
std::unique_ptr<ISessionBytes> MapSessionFile(const std::wstring& path);
// The caller's buffer, not copied: it must outlive the parser that reads it.
std::unique_ptr<ISessionBytes> BorrowSessionBytes(const uint8_t* data, size_t size);
