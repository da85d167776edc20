#pragma once
// Memory for working buffers of many MiB, in large pages where the system gives them. Each fresh
// small page costs a fault of its own, and on some machines those faults cost more than filling
// the buffer: an open that filled tens of MiB of fresh memory spent most of its time in them.
// Smaller requests go to operator new, whose heap reuses its memory.
#include <cstddef>
#include <cstdint>
#include <new>

namespace platform
{
// Requests of at least this many bytes get memory of their own, in large pages when possible.
inline constexpr size_t kLargeBufferMin = size_t{2} << 20;

// Gives the free pages of the heap back to the system. The heap keeps memory it has freed for its
// next requests, so without this a process would keep the resident size of its busiest moment
// (the window buffers of an open's channels) after it has freed that memory.
void GiveBackFreeHeap() noexcept;

// `bytes` of memory (at least one byte), not cleared; null when there is none.
void* AllocateLargeBuffer(size_t bytes) noexcept;
// Gives back what AllocateLargeBuffer gave for the same `bytes`; null is ignored.
void FreeLargeBuffer(void* at, size_t bytes) noexcept;

// An allocator for standard containers that draws on the above. With `Cleared` false, elements
// made by resize without a value are left as the memory holds them (for buffers that are written
// whole before they are read).
template <class T, bool Cleared = true>
struct LargeBufferAllocator
{
    using value_type = T;
    template <class U>
    struct rebind
    {
        using other = LargeBufferAllocator<U, Cleared>;
    };

    LargeBufferAllocator() = default;
    template <class U>
    LargeBufferAllocator(const LargeBufferAllocator<U, Cleared>&) noexcept // NOLINT(google-explicit-constructor)
    {
    }

    T* allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        void* at = AllocateLargeBuffer(n * sizeof(T));
        if (at == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(at);
    }
    void deallocate(T* at, size_t n) noexcept { FreeLargeBuffer(at, n * sizeof(T)); }

    template <class U, class... Args>
    void construct(U* at, Args&&... args)
    {
        if constexpr (!Cleared && sizeof...(Args) == 0)
            ::new (static_cast<void*>(at)) U;
        else
            ::new (static_cast<void*>(at)) U(static_cast<Args&&>(args)...);
    }

    template <class U>
    friend bool operator==(const LargeBufferAllocator&, const LargeBufferAllocator<U, Cleared>&) noexcept
    {
        return true;
    }
};
} // namespace platform
