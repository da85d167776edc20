#pragma once
// Time searches, value lookups and interpolation over arrays of time-ordered records. Times are
// uint64 microseconds and taken to be non-decreasing; nothing checks it.
#include "kel-lib-streams-db/src/formats/DataStreamSample.h"
#include "kel-lib-util-func/src/text/byte-order.h"

#include <cmath>
#include <cstdint>
#include <cstring>

struct SGpsRawSample;

namespace datastream_detail
{
struct SearchResult
{
    bool hit;       // a record at exactly the wanted time
    uint64_t index; // that record when hit
    uint64_t lo;    // otherwise the records strictly below and above the wanted time
    uint64_t hi;
};

// Narrows [lo, hi], whose end times enclose t strictly, by halving.
template <class TimeAt>
SearchResult SearchStep(const TimeAt& timeAt, uint64_t lo, uint64_t hi, uint64_t t)
{
    for (;;)
    {
        const uint64_t mid = lo + (hi - lo) / 2;
        const uint64_t tm = timeAt(mid);
        if (tm == t)
            return {true, mid, lo, hi};
        if (hi - lo <= 1)
            return {false, 0, lo, hi};
        if (t > tm)
            lo = mid;
        else
            hi = mid;
    }
}

// Last 0 stands for count - 1; a range starting later must name its last index.
template <class TimeAt>
uint64_t FindIndex(const TimeAt& timeAt, uint64_t count, uint64_t t, bool lower, uint64_t first, uint64_t last)
{
    if (first >= count || last >= count || first > last)
        return 0;
    const uint64_t l = last != 0 ? last : count - 1;
    if (first == l || t >= timeAt(l))
        return l;
    if (t <= timeAt(first))
        return first;
    const SearchResult r = SearchStep(timeAt, first, l, t);
    if (r.hit)
        return r.index;
    return lower ? r.lo : r.hi;
}

template <class TimeAt>
void FindWindow(const TimeAt& timeAt, uint64_t count, uint64_t from, uint64_t to, uint64_t& first, uint64_t& last)
{
    first = 0;
    last = 0;
    if (count <= 1)
        return;
    const uint64_t n1 = count - 1;
    const uint64_t t0 = timeAt(0);
    const uint64_t tn = timeAt(n1);
    if (from >= tn)
    {
        first = n1;
    }
    else if (from <= t0)
    {
        first = 0;
    }
    else
    {
        const SearchResult r = SearchStep(timeAt, 0, n1, from);
        first = r.hit ? r.index : r.hi;
    }
    if (to >= tn)
    {
        last = n1;
    }
    else if (to <= t0)
    {
        last = 0;
    }
    else
    {
        const SearchResult r = SearchStep(timeAt, 0, n1, to);
        last = r.hit ? r.index : r.lo;
    }
}

template <class T>
struct SampleTimes
{
    const DataStreamSample<T>* records;
    uint64_t operator()(uint64_t i) const { return records[i].time; }
};

struct GpsRawTimes
{
    const SGpsRawSample* records;
    uint64_t operator()(uint64_t i) const;
};

// 88-byte records that start with a uint64 time in microseconds.
struct Rec88Times
{
    const unsigned char* bytes;
    uint64_t operator()(uint64_t i) const { return ReadLE64(bytes + i * 88); }
};
} // namespace datastream_detail

// Index of the record at time t or, between two records, of the one below (lower) or above it.
// 0 for a null array or an invalid range.
template <DataStreamElement T>
uint64_t FindSampleIndex(const DataStreamSample<T>* records, uint64_t count, uint64_t t, bool lower, uint64_t& out,
                         uint64_t first, uint64_t last)
{
    out = records == nullptr
              ? 0
              : datastream_detail::FindIndex(datastream_detail::SampleTimes<T>{records}, count, t, lower, first, last);
    return out;
}
// The same over raw GPS samples, whose millisecond times are compared as t / 1000.
uint64_t FindSampleIndexMs(const SGpsRawSample* records, uint64_t count, uint64_t t, bool lower, uint64_t& out,
                           uint64_t first, uint64_t last);
uint64_t FindSampleIndexRec88(const void* records, uint64_t count, uint64_t t, bool lower, uint64_t& out,
                              uint64_t first, uint64_t last);

// The first record at or after `from` and the last at or before `to`. A window without records
// gives first > last, or equal indices at an end of the array; so does a single record.
template <DataStreamElement T>
void FindSampleWindow(const DataStreamSample<T>* records, uint64_t count, uint64_t from, uint64_t to, uint64_t& first,
                      uint64_t& last)
{
    if (records == nullptr)
    {
        first = 0;
        last = 0;
        return;
    }
    datastream_detail::FindWindow(datastream_detail::SampleTimes<T>{records}, count, from, to, first, last);
}
void FindSampleWindowMs(const SGpsRawSample* records, uint64_t count, uint64_t from, uint64_t to, uint64_t& first,
                        uint64_t& last);

// The value at time t: the first value at or before the first record, the last at or after the
// last, else the record at or below t, or the linear value between it and the next one. An array
// whose last time is 0 is read as a buffer with a zero tail (no interpolation).
template <DataStreamElement T>
T SampleValueAt(const DataStreamSample<T>* records, uint64_t count, uint64_t t, T& out, bool interpolate)
{
    using namespace datastream_detail;
    out = T(0);
    if (records == nullptr || count == 0)
        return out;
    const uint64_t n1 = count - 1;
    if (records[n1].time == 0)
    {
        for (uint64_t i = n1; i >= 1; --i)
        {
            const uint64_t ti = records[i].time;
            if (ti != 0 && ti <= t)
            {
                out = records[i].value;
                return out;
            }
        }
        out = records[0].value;
        return out;
    }
    if (t >= records[n1].time)
    {
        out = records[n1].value;
        return out;
    }
    if (t <= records[0].time)
    {
        out = records[0].value;
        return out;
    }
    const SearchResult r = SearchStep(SampleTimes<T>{records}, 0, n1, t);
    const uint64_t k = r.hit ? r.index : r.lo;
    if (r.hit || !interpolate)
    {
        out = records[k].value;
        return out;
    }
    const DataStreamSample<T> a = records[k];
    const DataStreamSample<T> b = records[k + 1];
    const double slope =
        (static_cast<double>(b.value) - static_cast<double>(a.value)) / static_cast<double>(b.time - a.time);
    const uint64_t dt = t - a.time;
    // The slope is held in the element type: integer types keep whole units per microsecond, so
    // a slope below one unit gives the value of record k. Their products are taken in 64 bits.
    if constexpr (std::is_floating_point_v<T>)
    {
        const T held = static_cast<T>(slope);
        out = static_cast<T>(static_cast<double>(held) * static_cast<double>(dt) + static_cast<double>(a.value));
    }
    else
    {
        const T held = FromDouble<T>(slope);
        out = static_cast<T>(static_cast<uint64_t>(held) * dt + static_cast<uint64_t>(a.value));
    }
    return out;
}

// The time at which non-decreasing float values reach x, interpolated (or extrapolated from the
// end pair); 0 for invalid arguments. An extrapolated time before 0 gives 0.
uint64_t FindTimeAtValue(const DataStreamSample<float>* records, uint64_t count, float x, uint64_t& out, uint64_t first,
                         uint64_t last);

// The record at time t between a and b (in either order); outside them the nearer end's value.
template <DataStreamElement T>
void InterpolateSample(DataStreamSample<T>& out, const DataStreamSample<T>& a, const DataStreamSample<T>& b, uint64_t t)
{
    const uint64_t ta = a.time;
    const uint64_t tb = b.time;
    const T va = a.value;
    const T vb = b.value;
    if (ta == tb)
    {
        if (t == ta && va == vb)
            out = a;
        else
            out = DataStreamSample<T>(t, T(0));
        return;
    }
    if (t == ta)
    {
        out = a;
        return;
    }
    if (t == tb)
    {
        out = b;
        return;
    }
    const bool aFirst = ta < tb;
    const uint64_t tp = aFirst ? ta : tb;
    const uint64_t tq = aFirst ? tb : ta;
    const T vp = aFirst ? va : vb;
    const T vq = aFirst ? vb : va;
    if (t >= tq)
    {
        out = DataStreamSample<T>(t, vq);
        return;
    }
    if (t <= tp)
    {
        out = DataStreamSample<T>(t, vp);
        return;
    }
    const double r = static_cast<double>(t - tp) / static_cast<double>(tq - tp);
    T v;
    if constexpr (std::same_as<T, float>)
    {
        v = static_cast<float>(r * static_cast<double>(vq - vp)) + vp;
    }
    else if constexpr (std::same_as<T, double>)
    {
        v = r * (vq - vp) + vp;
    }
    else
    {
        // The increment is r times the signed difference, rounded half away from zero; it lies
        // between 0 and the difference, so the result stays between the two values.
        const bool up = vq >= vp;
        const uint64_t magnitude = up ? static_cast<uint64_t>(vq - vp) : static_cast<uint64_t>(vp - vq);
        const double step = std::round(r * static_cast<double>(magnitude));
        const uint64_t increment = step >= static_cast<double>(magnitude) ? magnitude : static_cast<uint64_t>(step);
        v = static_cast<T>(up ? vp + increment : vp - increment);
    }
    out = DataStreamSample<T>(t, v);
}
