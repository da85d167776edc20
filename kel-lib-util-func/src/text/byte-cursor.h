#pragma once
// A reader of stored bytes in order that cannot take a byte past the end: every length is checked
// in 64 bits against what is left before anything is read, so a count or offset a file announces
// can be tried as it is.
#include <cstdint>
#include <span>

#include "kel-lib-util-func/src/text/byte-order.h"

class ByteCursor
{
public:
    explicit ByteCursor(std::span<const uint8_t> bytes, uint64_t at = 0) : bytes_(bytes), pos_(at) {}

    // Whether `length` more bytes follow the position (never when it is past the end).
    bool Fits(uint64_t length) const { return pos_ <= bytes_.size() && length <= bytes_.size() - pos_; }
    // The next `length` bytes; null when fewer follow, and the cursor is then at the end.
    const uint8_t* Take(uint64_t length)
    {
        if (!Fits(length))
        {
            pos_ = bytes_.size();
            return nullptr;
        }
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += length;
        return p;
    }
    bool Skip(uint64_t length) { return Take(length) != nullptr; }
    // The next value stored little-endian; false, `value` untouched, when it does not fit.
    template <byte_order_detail::StoredScalar T>
    bool Read(T& value)
    {
        const uint8_t* p = Take(sizeof(T));
        if (p)
            value = ReadLE<T>(p);
        return p != nullptr;
    }

    uint64_t Position() const { return pos_; }
    // May be past the end: nothing fits there.
    void Seek(uint64_t at) { pos_ = at; }
    uint64_t Remaining() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }
    bool AtEnd() const { return pos_ >= bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
    uint64_t pos_;
};
