#pragma once
// A view of the records of one DataStream inside a time window, with the window's cached min and
// max samples. It never owns or changes the records; it must not outlive its stream, and a change
// to the stream's records calls for a new Bind.
#include "kel-lib-progress-msgs/src/empty-wstring.h"
#include "kel-lib-streams-db/src/formats/DataStream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace datastream_detail
{
// Creates or truncates the text file and writes one line per record pair.
void WriteSideBySide(const std::wstring& path, const DataStreamSample<float>* a, const DataStreamSample<float>* b,
                     uint64_t count);
} // namespace datastream_detail

template <DataStreamElement T>
class DataStreamSlice
{
public:
    using Sample = DataStreamSample<T>;

    const DataStream<T>* stream = nullptr;
    uint64_t firstIndex = 0;
    uint64_t count = 0;
    Sample minSample{0, LargestValue<T>()};
    Sample maxSample{0, SmallestValue<T>()};
    uint64_t windowStart = 0;
    uint64_t windowEnd = 0;

    DataStreamSlice() = default;
    DataStreamSlice(const DataStreamSlice&) = default;
    DataStreamSlice& operator=(const DataStreamSlice&) = default;
    virtual ~DataStreamSlice() = default;

    void BindWhole(const DataStream<T>& s)
    {
        if (s.HasSamples())
            Bind(s, s.samples.front().time, s.samples.back().time);
    }
    // Binds to the records inside [from, to]. A window holding fewer than 2 records gets a count
    // of 0. An empty stream or `from` not before `to` keeps the previous binding.
    void Bind(const DataStream<T>& s, uint64_t from, uint64_t to)
    {
        if (s.HasSamples() && from < to)
        {
            Reset();
            windowStart = from;
            windowEnd = to;
            uint64_t first = 0;
            uint64_t last = 0;
            FindSampleWindow(s.samples.data(), s.samples.size(), from, to, first, last);
            stream = &s;
            firstIndex = first;
            count = first < last ? last - first + 1 : 0;
        }
        UpdateMinMax();
    }
    // The window from the first record at or after `from` up to, not including, the first record
    // at or after `to` (the stream's last record is never included); the window times stay.
    void SeekWindow(uint64_t from, uint64_t to)
    {
        if (stream == nullptr)
        {
            Reset();
            return;
        }
        const std::vector<Sample>& r = stream->samples;
        const uint64_t n = r.size();
        uint64_t first = 0;
        uint64_t last = 0;
        if (n != 0)
        {
            first = EdgeIndex(from);
            last = EdgeIndex(to);
        }
        firstIndex = first;
        // `from` after `to` leaves nothing inside.
        count = last > first ? last - first : 0;
        UpdateMinMax();
    }
    void UpdateMinMax()
    {
        if (stream != nullptr && windowStart != windowEnd && stream->HasSamples())
        {
            if (count != 0)
            {
                stream->FindMinMaxInRange(firstIndex, count, minSample, maxSample);
            }
            else
            {
                const T a = StreamValueAt(windowStart, true);
                const T b = StreamValueAt(windowEnd, true);
                minSample = Sample(windowStart, a < b ? a : b);
                maxSample = Sample(windowEnd, a < b ? b : a);
            }
            return;
        }
        minSample = Sample();
        maxSample = Sample();
        windowStart = 0;
        windowEnd = 0;
    }

    // Window record i; throws std::out_of_range without a stream or past the window.
    const Sample& operator[](uint64_t i) const
    {
        if (stream == nullptr || i >= count || firstIndex + i >= stream->samples.size())
            throw std::out_of_range("DataStreamSlice out of range");
        return stream->samples[firstIndex + i];
    }
    const DataStream<T>& GetStream() const
    {
        if (stream == nullptr)
            throw std::out_of_range("DataStreamSlice out of range");
        return *stream;
    }
    bool IsValid() const
    {
        return stream != nullptr && stream->HasSamples() && count != 0 && firstIndex + count <= stream->samples.size();
    }
    // The window's first record and the address just past its last; null without a valid window.
    const Sample* FirstSample() const { return IsValid() ? stream->samples.data() + firstIndex : nullptr; }
    const Sample* EndSample() const { return IsValid() ? stream->samples.data() + firstIndex + count : nullptr; }
    const std::wstring& GetName() const { return stream != nullptr ? stream->name : EmptyWString(); }

    T ValueAt(uint64_t t, bool interpolate) const
    {
        T v = T(0);
        if (stream == nullptr)
            return v;
        const Sample* records = nullptr;
        const uint64_t n = WindowRecords(records);
        return SampleValueAt(records, n, t, v, interpolate);
    }
    T StreamValueAt(uint64_t t, bool interpolate) const
    {
        T v = T(0);
        if (stream == nullptr)
            return v;
        return SampleValueAt(stream->samples.data(), stream->samples.size(), t, v, interpolate);
    }
    void GetMinMax(T& minValue, T& maxValue) const
    {
        minValue = minSample.value;
        maxValue = maxSample.value;
    }

    void GetWindowMs(uint64_t& start, uint64_t& end) const
    {
        DataStream<T> span;
        span.firstTime = windowStart;
        span.lastTime = windowEnd;
        span.GetTimeSpanMs(start, end);
    }
    void GetWindowSeconds(double& start, double& end) const
    {
        start = static_cast<double>(windowStart) * 0.000001;
        end = static_cast<double>(windowEnd) * 0.000001;
    }
    void GetWindow(uint64_t& start, uint64_t& end) const
    {
        start = windowStart;
        end = windowEnd;
    }

    // The target becomes a stream of the window's records with the stream's name and attributes
    // (none of them for a window without records).
    void ToDataStream(DataStream<T>& target) const
    {
        const Sample* records = nullptr;
        const uint64_t n = WindowRecords(records);
        DataStream<T> copy(records, n, GetName(), stream != nullptr ? stream->firstAttribute : 0,
                           stream != nullptr ? stream->secondAttribute : 0);
        target = std::move(copy);
    }

    void Resample(DataStream<float>& out, uint32_t periodMs, uint64_t from, uint64_t to,
                  bool interpolate) const requires std::same_as<T, float>
    {
        const Sample* records = nullptr;
        const uint64_t n = WindowRecords(records);
        if (stream == nullptr || n <= 1 || periodMs == 0 || to < from)
        {
            ToDataStream(out);
            return;
        }
        if (&out == stream)
        {
            DataStream<float> result;
            Resample(result, periodMs, from, to, interpolate);
            out = std::move(result);
            return;
        }
        DataStream<float>::ResampleRecords(records, n, out, periodMs, from, to, interpolate, stream->name,
                                           stream->firstAttribute, stream->secondAttribute);
    }
    void ResampleWhole(DataStream<float>& out, uint32_t periodMs,
                       bool interpolate) const requires std::same_as<T, float>
    {
        const Sample* records = nullptr;
        const uint64_t n = WindowRecords(records);
        if (stream == nullptr || n <= 1 || periodMs == 0)
        {
            ToDataStream(out);
            return;
        }
        Resample(out, periodMs, records[0].time, records[n - 1].time, interpolate);
    }
    // |Sxy / Sxx| over pairs of equal times (other's value x this value); 0 when the counts or a
    // pair of times differ.
    double ScaleFactorTo(const DataStreamSlice& other) const requires std::same_as<T, float>
    {
        const Sample* a = nullptr;
        const Sample* b = nullptr;
        const uint64_t na = WindowRecords(a);
        const uint64_t nb = other.WindowRecords(b);
        if (na != nb)
            return 0.0;
        double sxy = 0.0;
        double sxx = 0.0;
        for (uint64_t i = 0; i < na; ++i)
        {
            if (a[i].time != b[i].time)
                return 0.0;
            const double va = a[i].value;
            sxy += static_cast<double>(b[i].value) * va;
            sxx += va * va;
        }
        if (sxx != 0.0)
            return std::abs(sxy / sxx);
        return sxy == 0.0 ? 1.0 : std::numeric_limits<double>::max();
    }
    // Writes "seconds, value, seconds, value" lines of the two windows; nothing when their counts
    // differ. A file that cannot be opened is skipped silently.
    static void DumpSlicesSideBySide(const std::wstring& path, const DataStreamSlice& a,
                                     const DataStreamSlice& b) requires std::same_as<T, float>
    {
        const Sample* ra = nullptr;
        const Sample* rb = nullptr;
        const uint64_t na = a.WindowRecords(ra);
        const uint64_t nb = b.WindowRecords(rb);
        if (na == nb)
            datastream_detail::WriteSideBySide(path, ra, rb, na);
    }

    void Reset()
    {
        stream = nullptr;
        firstIndex = 0;
        count = 0;
        minSample = Sample(0, LargestValue<T>());
        maxSample = Sample(0, SmallestValue<T>());
        windowStart = 0;
        windowEnd = 0;
    }

    // The window's records, cut to what the stream holds now (0 without a stream).
    uint64_t WindowRecords(const Sample*& records) const
    {
        records = nullptr;
        if (stream == nullptr || count == 0)
            return 0;
        const uint64_t size = stream->samples.size();
        if (firstIndex >= size)
            return 0;
        records = stream->samples.data() + firstIndex;
        return std::min<uint64_t>(count, size - firstIndex);
    }

private:
    // Index for SeekWindow: the last record at or after the last time (or with a single record),
    // 0 at or before the first time, else the exact record or the one above.
    uint64_t EdgeIndex(uint64_t t) const
    {
        const std::vector<Sample>& r = stream->samples;
        const uint64_t n = r.size();
        if (n == 1 || t >= r.back().time)
            return n - 1;
        if (t <= r.front().time)
            return 0;
        const auto s = datastream_detail::SearchStep(datastream_detail::SampleTimes<T>{r.data()}, 0, n - 1, t);
        return s.hit ? s.index : s.hi;
    }
};

template <DataStreamElement T>
DataStreamSlice<T> MakeSlice(const DataStream<T>& s)
{
    DataStreamSlice<T> slice;
    slice.Bind(s, s.firstTime, s.lastTime);
    return slice;
}

inline DataStreamSlice<double> MakeDoubleSlice(const DataStream<double>& s) { return MakeSlice<double>(s); }

extern template class DataStreamSlice<unsigned char>;
extern template class DataStreamSlice<float>;
extern template class DataStreamSlice<double>;
extern template class DataStreamSlice<uint64_t>;
