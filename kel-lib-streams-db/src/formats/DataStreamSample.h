#pragma once
// The packed time-stamped record of the in-memory sample vectors and of the channels' backing
// files: uint64 time in microseconds, then the value, with no padding (9, 12 or 16 bytes).
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

template <class T>
concept DataStreamElement =
    std::same_as<T, unsigned char> || std::same_as<T, float> || std::same_as<T, double> || std::same_as<T, uint64_t>;

#pragma pack(push, 1)
template <class T>
struct DataStreamSample
{
    uint64_t time;
    T value;

    // The default record is {0, 0}: resizing a record vector appends such records.
    DataStreamSample() : time(0), value(0) {}
    DataStreamSample(uint64_t t, T v) : time(t), value(v) {}
};
#pragma pack(pop)

static_assert(sizeof(DataStreamSample<unsigned char>) == 9);
static_assert(sizeof(DataStreamSample<float>) == 12);
static_assert(sizeof(DataStreamSample<double>) == 16);
static_assert(sizeof(DataStreamSample<uint64_t>) == 16);

// Largest and smallest value of an element type: the start values of the min/max searches.
template <DataStreamElement T>
constexpr T LargestValue()
{
    return std::numeric_limits<T>::max();
}
template <DataStreamElement T>
constexpr T SmallestValue()
{
    return std::numeric_limits<T>::lowest();
}

template <class T>
DataStreamSample<T> MakeSample(uint64_t time, T value)
{
    return DataStreamSample<T>(time, value);
}
template <class T>
void CopySample(DataStreamSample<T>& target, const DataStreamSample<T>& source)
{
    target = source;
}
template <class T>
void ClearSample(DataStreamSample<T>& sample)
{
    sample = DataStreamSample<T>();
}

template <class T>
bool SampleTimeEqual(const DataStreamSample<T>& a, const DataStreamSample<T>& b)
{
    return a.time == b.time;
}
template <class T>
bool SampleLessByTime(const DataStreamSample<T>& a, const DataStreamSample<T>& b)
{
    return a.time < b.time;
}
// For floating values the negation of greater-or-equal: a pair involving a NaN counts as less.
template <class T>
bool SampleLessByValue(const DataStreamSample<T>& a, const DataStreamSample<T>& b)
{
    const T va = a.value;
    const T vb = b.value;
    if constexpr (std::is_floating_point_v<T>)
        return !(va >= vb);
    else
        return va < vb;
}

inline uint64_t MicrosToMillis(uint64_t micros) { return micros / 1000; }
inline double MicrosToSeconds(uint64_t micros) { return static_cast<double>(micros) * 1e-6; }

namespace datastream_detail
{
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

// trunc toward zero into int64, saturating; NaN gives 0.
inline int64_t TruncToInt64(double v)
{
    if (!(v == v))
        return 0;
    if (v >= kTwo63)
        return std::numeric_limits<int64_t>::max();
    if (v < -kTwo63)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// A double held in the element type. The integer types truncate toward zero through int64: an
// unsigned char keeps the low 8 bits (so a negative value wraps), an unsigned 64-bit value stops
// at 0 below and at its largest value above; NaN gives 0. A plain conversion of a negative
// double to an unsigned type would be undefined.
template <DataStreamElement T>
T FromDouble(double v)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        return static_cast<T>(v);
    }
    else if constexpr (std::same_as<T, unsigned char>)
    {
        return static_cast<unsigned char>(static_cast<uint64_t>(TruncToInt64(v)));
    }
    else
    {
        if (!(v >= 1.0))
            return 0;
        if (v >= kTwo64)
            return std::numeric_limits<uint64_t>::max();
        if (v >= kTwo63)
            return static_cast<uint64_t>(static_cast<int64_t>(v - kTwo63)) | (uint64_t{1} << 63);
        return static_cast<uint64_t>(static_cast<int64_t>(v));
    }
}
} // namespace datastream_detail
