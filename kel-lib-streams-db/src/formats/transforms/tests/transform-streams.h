#pragma once
// Small streams for the transform tests: records from parallel lists of times and values, with a
// name and attributes that the outputs may or may not carry.
#include "kel-lib-streams-db/src/formats/DataStreamSlice.h"

#include <cstdint>
#include <string>
#include <vector>

template <class T>
DataStream<T> SeriesOf(const std::vector<uint64_t>& times, const std::vector<T>& values)
{
    DataStream<T> s(L"series", 16, 3);
    for (size_t i = 0; i < times.size() && i < values.size(); ++i)
        s.samples.emplace_back(times[i], values[i]);
    s.UpdateSampleBounds();
    return s;
}

// n samples every step microseconds from start, all holding v.
template <class T>
DataStream<T> ConstantSeries(size_t n, T v, uint64_t start = 1000000, uint64_t step = 100000)
{
    std::vector<uint64_t> times;
    for (size_t i = 0; i < n; ++i)
        times.push_back(start + i * step);
    return SeriesOf<T>(times, std::vector<T>(n, v));
}

// One field of every record, in order (read by name: the records are packed).
template <class T, class Field>
auto ColumnOf(const DataStream<T>& s, Field field)
{
    std::vector<decltype(field(s.samples.front()))> column;
    for (const auto& r : s.samples)
        column.push_back(field(r));
    return column;
}
template <class T>
std::vector<T> ValuesOf(const DataStream<T>& s)
{
    return ColumnOf(s, [](const DataStreamSample<T>& r) -> T { return r.value; });
}
template <class T>
std::vector<uint64_t> TimesOf(const DataStream<T>& s)
{
    return ColumnOf(s, [](const DataStreamSample<T>& r) -> uint64_t { return r.time; });
}

// A window over the whole stream (every record, unlike a time-bound slice of a single record).
template <class T>
DataStreamSlice<T> WholeWindow(const DataStream<T>& s)
{
    DataStreamSlice<T> slice;
    slice.stream = &s;
    slice.firstIndex = 0;
    slice.count = s.samples.size();
    return slice;
}
