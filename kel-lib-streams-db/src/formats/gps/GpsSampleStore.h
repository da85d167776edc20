#pragma once
// The samples of a trace, each kept once: the accepted records whole, and the received ones as
// references. A received sample that was accepted is its accepted record with its own master
// clock back (the only field acceptance changes); the others are held whole. A change to the
// accepted records beyond their master clocks first gives every received sample a whole record
// of its own (Detach).
#include "kel-lib-streams-db/src/formats/gps/GpsRawFields.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

template <GpsNavRecord R>
class CGpsSampleStore
{
public:
    using Time = decltype(R::timeMs);

    const std::vector<R>& Accepted() const { return accepted_; }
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
    std::vector<R>& Detach()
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

    std::vector<R> accepted_;
    std::vector<R> whole_;
    std::vector<SReceived> received_;
};
