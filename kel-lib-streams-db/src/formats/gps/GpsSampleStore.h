#pragma once
// The samples of a trace, each kept once: the accepted records whole, and the received ones as
// references. A received sample that was accepted is its accepted record with its own master
// clock back (the only field acceptance changes); the others are held whole. A change to the
// accepted records beyond their master clocks first gives every received sample a whole record
// of its own (Detach).
#include "kel-lib-streams-db/src/formats/gps/GpsRawFields.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// A growing array kept in chunks of a fixed size: an element, once stored, never moves, and
// growing takes one more chunk, never a copy of all. Each chunk is small enough for the heap's
// own pool, so adding costs the same per element at any length (a contiguous array of tens of
// MiB comes from and goes back to the system at every growth).
template <class T>
class CChunkedArray
{
    static constexpr size_t kChunkBytes = 64 * 1024;
    static constexpr size_t ChunkElements()
    {
        size_t n = 1;
        while (2 * n * sizeof(T) <= kChunkBytes)
            n *= 2;
        return n;
    }
    static constexpr size_t kChunk = ChunkElements();

public:
    template <class Array, class Element>
    class Iterator
    {
    public:
        Iterator(Array* array, size_t index) : array_(array), index_(index) {}
        Element& operator*() const { return (*array_)[index_]; }
        Element* operator->() const { return &(*array_)[index_]; }
        Iterator& operator++()
        {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        Array* array_;
        size_t index_;
    };
    using iterator = Iterator<CChunkedArray, T>;
    using const_iterator = Iterator<const CChunkedArray, const T>;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
    const T& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    void push_back(const T& value)
    {
        if (size_ == chunks_.size() * kChunk)
            chunks_.push_back(std::make_unique_for_overwrite<T[]>(kChunk));
        chunks_.back()[size_ % kChunk] = value;
        ++size_;
    }

    // The elements replaced by `values`.
    void Assign(const std::vector<T>& values)
    {
        chunks_.clear();
        size_ = 0;
        for (const T& value : values)
            push_back(value);
    }
    // The elements side by side, for code that takes one contiguous array.
    std::vector<T> Contiguous() const
    {
        std::vector<T> out;
        out.reserve(size_);
        for (const T& value : *this)
            out.push_back(value);
        return out;
    }
    // A copy as a vector, which is what the samples were handed out as.
    operator std::vector<T>() const { return Contiguous(); }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    size_t size_ = 0;
};

template <GpsNavRecord R>
class CGpsSampleStore
{
public:
    using Time = decltype(R::timeMs);
    using Records = CChunkedArray<R>;

    const Records& Accepted() const { return accepted_; }
    size_t ReceivedCount() const { return received_.size(); }
    bool Empty() const { return accepted_.empty() && received_.empty(); }

    // The i-th received sample (i < ReceivedCount()) as it arrived, byte for byte.
    R Received(size_t i) const
    {
        const SReceived& r = received_[i];
        if ((r.slot & kWhole) != 0)
            return whole_[r.slot & ~kWhole];
        R s = accepted_[r.slot];
        s.timeMs = r.timeMs;
        return s;
    }

    std::vector<R> ReceivedSamples() const
    {
        std::vector<R> out;
        out.reserve(received_.size());
        for (size_t i = 0; i < received_.size(); ++i)
            out.push_back(Received(i));
        return out;
    }

    // Appends an accepted record.
    void Accept(const R& record) { accepted_.push_back(record); }

    // Records `sample` as received; `acceptedLast` tells that the last accepted record is it,
    // under a master clock of its own.
    void Receive(const R& sample, bool acceptedLast)
    {
        if (acceptedLast)
        {
            received_.push_back({Slot(accepted_.size() - 1, 0), sample.timeMs});
            return;
        }
        received_.push_back({Slot(whole_.size(), kWhole), sample.timeMs});
        whole_.push_back(sample);
    }

    // Moves every master clock, received and accepted, by q.
    void ShiftTimes(Time q)
    {
        for (R& s : accepted_)
            s.timeMs += q;
        for (R& s : whole_)
            s.timeMs += q;
        for (SReceived& r : received_)
            r.timeMs += q;
    }

    // The accepted records to change at will: the received samples no longer refer to them.
    Records& Detach()
    {
        for (size_t i = 0; i < received_.size(); ++i)
        {
            SReceived& r = received_[i];
            if ((r.slot & kWhole) != 0)
                continue;
            whole_.push_back(Received(i));
            r.slot = Slot(whole_.size() - 1, kWhole);
        }
        return accepted_;
    }

private:
    static constexpr uint32_t kWhole = uint32_t{1} << 31;

    struct SReceived
    {
        uint32_t slot; // index into accepted_, or with kWhole into whole_
        Time timeMs;   // the master clock it arrived with
    };

    static uint32_t Slot(size_t index, uint32_t kind)
    {
        if (index >= kWhole)
            throw std::length_error("GPS trace too long");
        return static_cast<uint32_t>(index) | kind;
    }

    Records accepted_;
    Records whole_;
    CChunkedArray<SReceived> received_;
};
