/*
 * Holds the non-template part of the sample streams: time searches over other record layouts, the
 * inverse search from value to time, the merge of two time axes and a text dump of two streams.
 * The searches wrap a record array in a small functor that yields microseconds and pass it to the
 * shared FindIndex and FindWindow. The merge is what DataStream<double> builds its
 * ResampleAtTimesOf and MergeOnTimesOf on. These functions take raw arrays with counts and rely on
 * records in ascending order without checking it.
 */
#include "kel-lib-streams-db/src/formats/DataStream.h"

#include "kel-lib-streams-db/src/formats/DataStreamSlice.h"
#include "kel-lib-streams-db/src/formats/gps-sample.h"
#include "platform/fs.h"

#include <cstdint>
#include <locale>
#include <sstream>

// DataStream.h declares these four DataStream instantiations extern, so other units count on the
// code generated here; dropping one can leave symbols unresolved at link time. Members with a
// requires clause are generated only for the type that meets it.
template class DataStream<unsigned char>;
template class DataStream<float>;
template class DataStream<double>;
template class DataStream<uint64_t>;
template class DataStreamSlice<unsigned char>;
template class DataStreamSlice<float>;
template class DataStreamSlice<double>;
template class DataStreamSlice<uint64_t>;

using datastream_detail::FindIndex;
using datastream_detail::FindWindow;
using datastream_detail::GpsRawTimes;
using datastream_detail::Rec88Times;
using datastream_detail::SearchStep;

// Widened before the multiplication so that the product is formed in 64 bits: 5,000,000 ms becomes
// 5,000,000,000, which no longer fits in 32.
uint64_t GpsRawTimes::operator()(uint64_t i) const { return uint64_t{records[i].timeMs} * 1000; }

uint64_t FindSampleIndexMs(const SGpsRawSample* records, uint64_t count, uint64_t t, bool lower, uint64_t& out,
                           uint64_t first, uint64_t last)
{
    out = records == nullptr ? 0 : FindIndex(GpsRawTimes{records}, count, t, lower, first, last);
    return out;
}

uint64_t FindSampleIndexRec88(const void* records, uint64_t count, uint64_t t, bool lower, uint64_t& out,
                              uint64_t first, uint64_t last)
{
    out = records == nullptr
              ? 0
              : FindIndex(Rec88Times{static_cast<const unsigned char*>(records)}, count, t, lower, first, last);
    return out;
}

void FindSampleWindowMs(const SGpsRawSample* records, uint64_t count, uint64_t from, uint64_t to, uint64_t& first,
                        uint64_t& last)
{
    if (records == nullptr)
    {
        first = 0;
        last = 0;
        return;
    }
    FindWindow(GpsRawTimes{records}, count, from, to, first, last);
}

// Bisects on the values, which must therefore ascend from first to last, then interpolates the
// time linearly between the two neighbours left. With records (1 s, 10) and (3 s, 20), x = 15
// gives 1 + 5 * 2 / 10 = 2 s. An x outside the range is extrapolated from the end pair.
uint64_t FindTimeAtValue(const DataStreamSample<float>* records, uint64_t count, float x, uint64_t& out, uint64_t first,
                         uint64_t last)
{
    out = 0;
    if (records == nullptr || first >= count || last >= count || first > last)
        return out;
    // A last of 0 stands for the final record, but only together with first 0; a larger first was
    // already turned away above with a result of 0.
    const uint64_t l = last != 0 ? last : count - 1;
    if (first == l)
    {
        out = records[l].time;
        return out;
    }
    // The search step of the time searches, run on the values.
    uint64_t lo = first;
    uint64_t hi = l;
    for (;;)
    {
        const uint64_t mid = lo + (hi - lo) / 2;
        const float vm = records[mid].value;
        if (vm == x)
        {
            out = records[mid].time;
            return out;
        }
        // Adjacent bounds must end the loop, since mid would then equal lo and the range could
        // stop shrinking.
        if (hi - lo <= 1)
            break;
        if (vm <= x)
            lo = mid;
        else
            hi = mid;
    }
    const float vlo = records[lo].value;
    const float vhi = records[hi].value;
    // Equal neighbours would make the divisor below zero, so the earlier time is taken.
    if (vlo == vhi)
    {
        out = records[lo].time;
        return out;
    }
    const double tlo = static_cast<double>(records[lo].time) * 1e-6;
    const double thi = static_cast<double>(records[hi].time) * 1e-6;
    const double seconds = tlo + (static_cast<double>(x) - vlo) * (thi - tlo) / (static_cast<double>(vhi) - vlo);
    // Extrapolating before the first record can give a negative time: held at 0.
    out = datastream_detail::FromDouble<uint64_t>(seconds * 1e6);
    return out;
}

namespace
{
bool PointsInto(const DataStreamSample<double>* p, const std::vector<DataStreamSample<double>>& v)
{
    if (p == nullptr || v.empty())
        return false;
    // Compared as integers because ordering pointers into unrelated arrays with < has no specified
    // result.
    const auto address = reinterpret_cast<uintptr_t>(p);
    const auto begin = reinterpret_cast<uintptr_t>(v.data());
    const auto end = reinterpret_cast<uintptr_t>(v.data() + v.size());
    return address >= begin && address < end;
}
} // namespace

// Walks both axes once, with i moving through a while j moves through b. For b = (0, 10), (100,
// 20) and a at 50, 100 and 150, the result is (0, 10), (50, 15), (100, 20), (150, 20); without
// interpolation the value at 50 is 10.
void MergeTimeAxes(const DataStreamSample<double>* a, uint64_t countA, const DataStreamSample<double>* b,
                   uint64_t countB, DataStream<double>& out, bool interpolate)
{
    // Inputs that live in out's own records are copied before out is emptied.
    if (PointsInto(a, out.samples) || PointsInto(b, out.samples))
    {
        const std::vector<DataStreamSample<double>> copyA(a, a == nullptr ? a : a + countA);
        const std::vector<DataStreamSample<double>> copyB(b, b == nullptr ? b : b + countB);
        // The copies lie outside out, so this call recurses only once. A null input is passed on
        // as null to keep its own handling below.
        MergeTimeAxes(a == nullptr ? nullptr : copyA.data(), countA, b == nullptr ? nullptr : copyB.data(), countB, out,
                      interpolate);
        return;
    }
    out.samples.clear();
    if (b == nullptr || countB == 0)
        return;
    if (a == nullptr)
    {
        out.samples.assign(b, b + countB);
        return;
    }
    std::vector<DataStreamSample<double>>& o = out.samples;
    // An axis time already written (a repeated time of a) is not written again.
    auto append = [&o](uint64_t t, double v) {
        if (o.empty() || o.back().time != t)
            o.emplace_back(t, v);
    };
    uint64_t i = 0;
    const uint64_t b0 = b[0].time;
    const double v0 = b[0].value;
    while (i < countA && a[i].time < b0)
    {
        append(a[i].time, v0);
        ++i;
    }
    for (uint64_t j = 0; j < countB; ++j)
    {
        const DataStreamSample<double> cur = b[j];
        if (j > 0)
        {
            const DataStreamSample<double> prev = b[j - 1];
            while (i < countA && a[i].time < cur.time)
            {
                const uint64_t t = a[i].time;
                double v = prev.value;
                if (interpolate && t > prev.time)
                {
                    // Here prev.time < t < cur.time, so the unsigned differences cannot wrap and
                    // the divisor is not zero.
                    const double slope = (cur.value - prev.value) / static_cast<double>(cur.time - prev.time);
                    v = static_cast<double>(t - prev.time) * slope + prev.value;
                }
                if (t != prev.time)
                    append(t, v);
                ++i;
            }
        }
        o.push_back(cur);
        // Steps over a's entries at this time, as b's record already stands for them.
        while (i < countA && a[i].time == cur.time)
            ++i;
    }
    const double vn = b[countB - 1].value;
    while (i < countA)
    {
        append(a[i].time, vn);
        ++i;
    }
}

void datastream_detail::WriteSideBySide(const std::wstring& path, const DataStreamSample<float>* a,
                                        const DataStreamSample<float>* b, uint64_t count)
{
    std::ostringstream text;
    // The classic locale keeps a point as decimal mark and adds no digit grouping; a decimal comma
    // would clash with the separators.
    text.imbue(std::locale::classic());
    for (uint64_t i = 0; i < count; ++i)
    {
        const DataStreamSample<float> ra = a[i];
        const DataStreamSample<float> rb = b[i];
        // Text-mode line end.
        text << MicrosToSeconds(ra.time) << ", " << ra.value << ", " << MicrosToSeconds(rb.time) << ", " << rb.value
             << "\r\n";
    }
    const std::string bytes = text.str();
    platform::fs::ReplaceFileContents(platform::fs::ToSystemPath(path), bytes.data(), bytes.size());
}
