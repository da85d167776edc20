#pragma once
// The in-memory sample vector of one channel: time-stamped records, a cache of the smallest and
// largest sample and of the first and last time, a name and two integer attributes that travel
// with the name. Producers append to `samples` directly and then call UpdateSampleBounds.
#include "kel-lib-streams-db/src/formats/DataStreamSample.h"
#include "kel-lib-streams-db/src/formats/DataStreamSearch.h"
#include "kel-lib-streams-db/src/formats/spline.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

template <DataStreamElement T>
class DataStream
{
public:
    using Sample = DataStreamSample<T>;

    std::vector<Sample> samples;
    Sample minSample{~uint64_t{0}, LargestValue<T>()};
    Sample maxSample{0, SmallestValue<T>()};
    uint64_t firstTime = ~uint64_t{0};
    uint64_t lastTime = 0;
    std::wstring name;
    int32_t firstAttribute = 0;
    int32_t secondAttribute = 0;

    DataStream() = default;
    DataStream(const std::wstring& streamName, int32_t first, int32_t second)
        : name(streamName), firstAttribute(first), secondAttribute(second)
    {
    }
    // Copies of `count` records of the caller's array; a null array or a count of 0 gives an
    // empty stream without name or attributes.
    DataStream(const Sample* records, uint64_t count, const std::wstring& streamName = std::wstring(),
               int32_t first = 0, int32_t second = 0)
    {
        if (records != nullptr && count != 0)
        {
            name = streamName;
            firstAttribute = first;
            secondAttribute = second;
            samples.assign(records, records + count);
        }
        UpdateSampleBounds();
    }
    DataStream(const DataStream&) = default;
    DataStream(DataStream&&) noexcept = default;
    // The copy is complete before it replaces anything, so a failed allocation leaves this as it was.
    DataStream& operator=(const DataStream& other)
    {
        DataStream copy(other);
        Swap(copy);
        return *this;
    }
    DataStream& operator=(DataStream&&) noexcept = default;
    ~DataStream() = default;

    void Swap(DataStream& other) noexcept
    {
        samples.swap(other.samples);
        std::swap(minSample, other.minSample);
        std::swap(maxSample, other.maxSample);
        std::swap(firstTime, other.firstTime);
        std::swap(lastTime, other.lastTime);
        name.swap(other.name);
        std::swap(firstAttribute, other.firstAttribute);
        std::swap(secondAttribute, other.secondAttribute);
    }

    // Removes the records (keeping their storage), the name and the attributes.
    void Clear()
    {
        samples.clear();
        name.clear();
        firstAttribute = 0;
        secondAttribute = 0;
        SetClearedBounds();
    }
    bool HasSamples() const { return !samples.empty(); }
    void UpdateSampleBounds()
    {
        if (samples.empty())
        {
            SetClearedBounds();
            return;
        }
        firstTime = samples.front().time;
        lastTime = samples.back().time;
        FindMinMax(minSample, maxSample);
    }

    void FindMinMax(Sample& minOut, Sample& maxOut) const
    {
        FindMinMaxInArray(samples.data(), samples.size(), minOut, maxOut);
    }
    // Over records first to first + count - 1; a range past the end is cut at the end.
    void FindMinMaxInRange(uint64_t first, uint64_t count, Sample& minOut, Sample& maxOut) const
    {
        const uint64_t size = samples.size();
        const uint64_t begin = std::min<uint64_t>(first, size);
        const uint64_t n = std::min<uint64_t>(count, size - begin);
        minOut = Sample(0, LargestValue<T>());
        maxOut = Sample(0, SmallestValue<T>());
        ScanMinMax(samples.data() + begin, n, minOut, maxOut);
    }
    void FindMinMaxValues(T& minValue, T& maxValue) const
    {
        FindMinMaxValuesInArray(samples.data(), samples.size(), minValue, maxValue);
    }
    void GetMinMax(T& minValue, T& maxValue) const
    {
        minValue = minSample.value;
        maxValue = maxSample.value;
    }
    // Strict comparisons: the first of equal values wins, and a side whose values all equal its
    // start value keeps time 0.
    static void FindMinMaxInArray(const Sample* records, uint64_t count, Sample& minOut, Sample& maxOut)
    {
        if (records == nullptr)
            return;
        minOut = Sample(0, LargestValue<T>());
        maxOut = Sample(0, SmallestValue<T>());
        ScanMinMax(records, count, minOut, maxOut);
    }
    static void FindMinMaxValuesInArray(const Sample* records, uint64_t count, T& minValue, T& maxValue)
    {
        if (records == nullptr)
            return;
        T lo = LargestValue<T>();
        T hi = SmallestValue<T>();
        for (uint64_t i = 0; i < count; ++i)
        {
            const T v = records[i].value;
            if (v < lo)
                lo = v;
            if (v > hi)
                hi = v;
        }
        minValue = lo;
        maxValue = hi;
    }

    // First and last time in ms (rounded, low 32 bits), seconds and microseconds.
    void GetTimeSpanMs(uint64_t& first, uint64_t& last) const
    {
        first = MicrosToRoundedMs(firstTime);
        last = MicrosToRoundedMs(lastTime);
    }
    void GetTimeSpanSeconds(double& first, double& last) const
    {
        first = static_cast<double>(firstTime) * 0.000001;
        last = static_cast<double>(lastTime) * 0.000001;
    }
    void GetTimeSpan(uint64_t& first, uint64_t& last) const
    {
        first = firstTime;
        last = lastTime;
    }

    // Record order reversed in place; the cached bounds, name and attributes are left alone.
    void Reverse() { std::reverse(samples.begin(), samples.end()); }
    void ClearInfo()
    {
        name.clear();
        firstAttribute = 0;
        secondAttribute = 0;
    }
    void ZeroValues()
    {
        for (Sample& s : samples)
            s.value = T(0);
    }

    T ValueAt(uint64_t t, bool interpolate) const
    {
        T v;
        return SampleValueAt(samples.data(), samples.size(), t, v, interpolate);
    }
    // The record at time t or the one below it.
    uint64_t IndexAtOrBefore(uint64_t t) const
    {
        const uint64_t n = samples.size();
        if (n == 0)
            return 0;
        if (n == 1 || t >= samples.back().time)
            return n - 1;
        if (t <= samples.front().time)
            return 0;
        const auto r = datastream_detail::SearchStep(datastream_detail::SampleTimes<T>{samples.data()}, 0, n - 1, t);
        return r.hit ? r.index : r.lo;
    }

    // The values at from, from + period, ...: the first value before the first record, the
    // records walked up to just before the last one (interpolated or held), then the last value
    // held up to `to`, which is raised to a whole number of periods. With fewer than 2 records, a
    // period of 0 or `to` before `from`, out becomes a copy of this stream.
    void Resample(DataStream& out, uint32_t periodMs, uint64_t from, uint64_t to, bool interpolate) const
    {
        if (samples.size() < 2 || periodMs == 0 || to < from)
        {
            out = *this;
            return;
        }
        if (&out == this)
        {
            DataStream result;
            Resample(result, periodMs, from, to, interpolate);
            out = std::move(result);
            return;
        }
        ResampleRecords(samples.data(), samples.size(), out, periodMs, from, to, interpolate, name, firstAttribute,
                        secondAttribute);
    }
    void ResampleWhole(DataStream& out, uint32_t periodMs, bool interpolate) const
    {
        if (samples.size() < 2 || periodMs == 0)
        {
            out = *this;
            return;
        }
        Resample(out, periodMs, samples.front().time, samples.back().time, interpolate);
    }
    // From the first to the last record's time with interpolation.
    void ResampleWhole(uint32_t periodMs, DataStream& out) const { ResampleWhole(out, periodMs, true); }

    // Values at the period taken from a natural cubic spline through the records; grid times
    // outside the records are skipped.
    void ResampleSpline(DataStream& out, uint32_t periodMs, uint64_t from,
                        uint64_t to) const requires std::same_as<T, float>
    {
        if (&out == this)
        {
            DataStream result;
            ResampleSpline(result, periodMs, from, to);
            out = std::move(result);
            return;
        }
        if (samples.size() <= 1 || periodMs == 0 || to < from)
        {
            out = DataStream(samples.data(), samples.size(), name, firstAttribute, secondAttribute);
            return;
        }
        out.Clear();
        const uint64_t q = uint64_t{periodMs} * 1000;
        to = RaiseToWholePeriods(from, to, q);
        InheritInfo(out, name, firstAttribute, secondAttribute);
        const uint64_t t0 = samples.front().time;
        const uint64_t tn = samples.back().time;
        std::vector<double> x(samples.size());
        std::vector<double> y(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
        {
            x[i] = static_cast<double>(samples[i].time - t0);
            y[i] = samples[i].value;
        }
        CubicSpline spline;
        spline.leftBoundaryKind = 2;
        spline.rightBoundaryKind = 2;
        spline.leftValue = 0.0;
        spline.rightValue = 0.0;
        ComputeSplineCoefficients(spline, x, y, kSplineCubic);
        for (uint64_t t = from; t <= to;)
        {
            if (t >= t0 && t <= tn)
                out.samples.emplace_back(t, static_cast<float>(SplineValueAt(spline, static_cast<double>(t - t0))));
            if (!Advance(t, q))
                break;
        }
        out.UpdateSampleBounds();
    }

    // out: one record per record time of this stream with the source's value there.
    void ResampleAtTimesOf(const DataStream& source, DataStream& out,
                           bool interpolate) const requires std::same_as<T, double>
    {
        if (&out == this || &out == &source)
        {
            DataStream result;
            ResampleAtTimesOf(source, result, interpolate);
            out = std::move(result);
            return;
        }
        out.Clear();
        if (samples.empty())
            return;
        DataStream work;
        if (!source.samples.empty())
        {
            MergeTimeAxes(samples.data(), samples.size(), source.samples.data(), source.samples.size(), work,
                          interpolate);
            InheritInfo(work, source.name, source.firstAttribute, source.secondAttribute);
            work.UpdateSampleBounds();
        }
        size_t w = 0;
        for (const Sample& s : samples)
        {
            const uint64_t t = s.time;
            while (w < work.samples.size() && work.samples[w].time < t)
                ++w;
            if (w < work.samples.size() && work.samples[w].time == t)
                out.samples.push_back(work.samples[w]);
        }
        InheritInfo(out, work.name, work.firstAttribute, work.secondAttribute);
        out.UpdateSampleBounds();
    }
    // out: the merged time axis of both streams with the source's values; untouched when either
    // stream is empty.
    void MergeOnTimesOf(const DataStream& source, DataStream& out,
                        bool interpolate) const requires std::same_as<T, double>
    {
        if (samples.empty() || source.samples.empty())
            return;
        if (&out == this || &out == &source)
        {
            DataStream result(out.name, out.firstAttribute, out.secondAttribute);
            MergeOnTimesOf(source, result, interpolate);
            out = std::move(result);
            return;
        }
        MergeTimeAxes(samples.data(), samples.size(), source.samples.data(), source.samples.size(), out, interpolate);
        InheritInfo(out, source.name, source.firstAttribute, source.secondAttribute);
        out.UpdateSampleBounds();
    }

    // Gives out the name and the first attribute when its first attribute is unset (0), and the
    // second attribute when its second is unset.
    static void InheritInfo(DataStream& out, const std::wstring& inheritedName, int32_t first, int32_t second)
    {
        if (out.firstAttribute == 0)
        {
            out.name = inheritedName;
            out.firstAttribute = first;
        }
        if (out.secondAttribute == 0)
            out.secondAttribute = second;
    }

    // The fixed-period walk of Resample over a record array (at least 2 records, a period other
    // than 0 and `to` not before `from`); out must not hold the records.
    static void ResampleRecords(const Sample* records, uint64_t count, DataStream& out, uint32_t periodMs,
                                uint64_t from, uint64_t to, bool interpolate, const std::wstring& inheritedName,
                                int32_t first, int32_t second)
    {
        out.Clear();
        const uint64_t q = uint64_t{periodMs} * 1000;
        to = RaiseToWholePeriods(from, to, q);
        InheritInfo(out, inheritedName, first, second);
        uint64_t t = from;
        bool more = true;
        const uint64_t t0 = records[0].time;
        const T v0 = records[0].value;
        while (more && t < t0)
        {
            out.samples.emplace_back(t, v0);
            more = Advance(t, q);
        }
        for (uint64_t i = 1; more && i < count; ++i)
        {
            const Sample a = records[i - 1];
            const Sample b = records[i];
            while (more && t < b.time)
            {
                if (interpolate)
                {
                    Sample s;
                    InterpolateSample(s, a, b, t);
                    out.samples.push_back(s);
                }
                else
                {
                    out.samples.emplace_back(t, a.value);
                }
                more = Advance(t, q);
            }
        }
        const T vn = records[count - 1].value;
        while (more && t <= to)
        {
            out.samples.emplace_back(t, vn);
            more = Advance(t, q);
        }
        out.UpdateSampleBounds();
    }

private:
    void SetClearedBounds()
    {
        minSample = Sample();
        maxSample = Sample();
        firstTime = 0;
        lastTime = 0;
    }
    static void ScanMinMax(const Sample* records, uint64_t count, Sample& minOut, Sample& maxOut)
    {
        T lo = minOut.value;
        T hi = maxOut.value;
        uint64_t loTime = minOut.time;
        uint64_t hiTime = maxOut.time;
        for (uint64_t i = 0; i < count; ++i)
        {
            const T v = records[i].value;
            if (v < lo)
            {
                lo = v;
                loTime = records[i].time;
            }
            if (v > hi)
            {
                hi = v;
                hiTime = records[i].time;
            }
        }
        minOut = Sample(loTime, lo);
        maxOut = Sample(hiTime, hi);
    }
    static uint64_t MicrosToRoundedMs(uint64_t micros)
    {
        const double ms = static_cast<double>(micros) * 0.001 + 0.5;
        return datastream_detail::FromDouble<uint64_t>(ms) & 0xFFFFFFFFu;
    }
    // from + k x q, the first such time at or after `to`; the largest time when that overflows.
    static uint64_t RaiseToWholePeriods(uint64_t from, uint64_t to, uint64_t q)
    {
        const uint64_t span = to - from;
        if (span % q == 0)
            return to;
        const uint64_t periods = span / q + 1;
        if (periods > (~uint64_t{0} - from) / q)
            return ~uint64_t{0};
        return from + periods * q;
    }
    // t += q; false when that would pass the largest time (the walk ends there).
    static bool Advance(uint64_t& t, uint64_t q)
    {
        if (t > ~uint64_t{0} - q)
            return false;
        t += q;
        return true;
    }
};

// The time axis of `a` merged with the records of `b`: every time of either axis once, with b's
// values (b's first value before it, its last after it, linear or held between its records).
// out's records are replaced; its name and attributes stay.
void MergeTimeAxes(const DataStreamSample<double>* a, uint64_t countA, const DataStreamSample<double>* b,
                   uint64_t countB, DataStream<double>& out, bool interpolate);

inline void UpdateSampleBoundsU8(DataStream<unsigned char>& s) { s.UpdateSampleBounds(); }
inline void UpdateSampleBoundsFloat(DataStream<float>& s) { s.UpdateSampleBounds(); }
inline void UpdateSampleBoundsDouble(DataStream<double>& s) { s.UpdateSampleBounds(); }
inline void UpdateSampleBoundsU64(DataStream<uint64_t>& s) { s.UpdateSampleBounds(); }

// Has a virtual destructor and nothing else; nothing creates one.
class LeakDetector
{
public:
    virtual ~LeakDetector() = default;
};

extern template class DataStream<unsigned char>;
extern template class DataStream<float>;
extern template class DataStream<double>;
extern template class DataStream<uint64_t>;
