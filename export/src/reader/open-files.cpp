// Registry entries and their GPS window operations.
#include "export/src/reader/open-files.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "export/src/reader/parser-factory.h"
#include "kel-lib-streams-db/src/formats/ILmParser.h"
#include "kel-lib-streams-db/src/formats/SuperParser.h"
#include "kel-lib-streams-db/src/formats/gps/GpsRawFields.h"

namespace
{
uint32_t RawTime(const SGpsRawSample& s) { return s.timeMs; }

// Both searches are binary and need the list in ascending order of proj. For times 10, 20, 20, 30
// and t = 20 this one gives 1 and FirstAbove gives 3; when no entry qualifies, the result is the
// list's size.
template <class Vec, class Key, class Proj>
size_t FirstNotBelow(const Vec& v, Key t, Proj proj) // first index with proj >= t
{
    return static_cast<size_t>(std::partition_point(v.begin(), v.end(), [&](const auto& e) { return proj(e) < t; }) -
                               v.begin());
}
template <class Vec, class Key, class Proj>
size_t FirstAbove(const Vec& v, Key t, Proj proj) // first index with proj > t
{
    return static_cast<size_t>(std::partition_point(v.begin(), v.end(), [&](const auto& e) { return proj(e) <= t; }) -
                               v.begin());
}
const auto kAxisTime = [](uint64_t t) { return t; };

// Index i held inside a list of `size` entries (0 when the list is empty).
size_t ClampToLast(size_t i, size_t size) { return size == 0 ? 0 : std::min(i, size - 1); }
// The index before i, 0 at the front.
size_t OneBefore(size_t i) { return i == 0 ? 0 : i - 1; }

// Copies the points first to last, both included, and returns the number written. It stops early
// at max, or where the channel holds fewer values than the axis has points. Axis times are
// microseconds: 2500000 becomes 2.5 s.
template <class T>
int CopyWindow(const std::vector<uint64_t>& axis, const SGpsChannelData<T>& channel, size_t first, size_t last,
               double* times, double* values, int max)
{
    int n = 0;
    for (size_t i = first; i <= last && n < max && i < channel.values.size(); ++i, ++n)
    {
        times[n] = static_cast<double>(axis[i]) * 1e-6;
        values[n] = static_cast<double>(channel.values[i]);
    }
    return n;
}
} // namespace

SFileTLM::~SFileTLM()
{
    // The work folder goes last: the parser's channels delete their files in it first.
    superParser.reset();
    // The explicit resets matter because members are otherwise destroyed only after this body,
    // which would be after the folder's removal.
    parser.reset();
    RemoveWorkFolder(workFolder);
}

// The clamp means the result need not satisfy the search: a t past the last point gives the last
// index, and an empty axis gives 0. A caller has to check the entry found, as AxisWindow does.
size_t SFileTLM::FindAxisIndex(uint64_t t) const
{
    return ClampToLast(FirstNotBelow(gpsAxis, t, kAxisTime), gpsAxis.size());
}
size_t SFileTLM::FindAxisIndexAfter(uint64_t t) const
{
    return ClampToLast(FirstAbove(gpsAxis, t, kAxisTime), gpsAxis.size());
}
// On an axis of 100, 200, 300 with t = 200 this gives 1, FindAxisIndexBefore gives 0 and
// FindAxisIndexAfter gives 2. For t = 50 it gives 0 although that point lies after t.
size_t SFileTLM::FindAxisIndexAtOrBefore(uint64_t t) const { return OneBefore(FirstAbove(gpsAxis, t, kAxisTime)); }
size_t SFileTLM::FindAxisIndexBefore(uint64_t t) const { return OneBefore(FirstNotBelow(gpsAxis, t, kAxisTime)); }
size_t SFileTLM::FindRawSampleIndex(uint32_t t) const
{
    return ClampToLast(FirstNotBelow(rawSamples, t, RawTime), rawSamples.size());
}
size_t SFileTLM::FindRawSampleIndexAfter(uint32_t t) const
{
    return ClampToLast(FirstAbove(rawSamples, t, RawTime), rawSamples.size());
}
size_t SFileTLM::FindRawSampleIndexAtOrBefore(uint32_t t) const
{
    return OneBefore(FirstAbove(rawSamples, t, RawTime));
}
size_t SFileTLM::FindRawSampleIndexBefore(uint32_t t) const { return OneBefore(FirstNotBelow(rawSamples, t, RawTime)); }

// The window includes start and excludes end, so windows that share a bound do not count a point
// twice. On an axis of 0, 10, 20, 30 the window 10 to 30 gives first = 1 and last = 2. The outputs
// mean something only when the result is true.
bool SFileTLM::AxisWindow(uint64_t start, uint64_t end, size_t& first, size_t& last) const
{
    if (gpsAxis.empty() || gpsAxis.front() >= end || gpsAxis.back() < start)
        return false;
    first = FindAxisIndex(start);
    last = FindAxisIndexBefore(end);
    // A window that falls between two points ends here: on an axis of 0, 100 the window 40 to 60
    // gives first = 1 and last = 0.
    return first <= last && gpsAxis[first] >= start && gpsAxis[last] < end;
}

bool SFileTLM::RawWindow(uint64_t start, uint64_t end, size_t& first, size_t& last) const
{
    // The window comes in microseconds and the raw times are milliseconds. Both bounds are rounded
    // down, so 1500 to 3500 covers the samples at 1 and 2 ms but not the one at 3 ms.
    const uint64_t startMs = start / 1000;
    const uint64_t endMs = end / 1000;
    if (rawSamples.empty() || rawSamples.front().timeMs >= endMs || rawSamples.back().timeMs < startMs)
        return false;
    // Millisecond times are 32-bit: a window past their range holds nothing beyond it.
    const uint32_t s = static_cast<uint32_t>(std::min<uint64_t>(startMs, UINT32_MAX));
    first = FindRawSampleIndex(s);
    // Narrowing a larger end would wrap it: 4294967296 would become 0 and the search would answer
    // index 0 instead of the last sample.
    if (endMs > UINT32_MAX)
        last = rawSamples.size() - 1;
    else
        last = FindRawSampleIndexBefore(static_cast<uint32_t>(endMs));
    return first <= last && rawSamples[first].timeMs >= startMs && rawSamples[last].timeMs < endMs;
}

int SFileTLM::CountGpsAxisPointsInWindow(uint64_t start, uint64_t end) const
{
    size_t first = 0, last = 0;
    // Both indices are included, hence the + 1: first = 1 and last = 2 are two points.
    return AxisWindow(start, end, first, last) ? static_cast<int>(last - first + 1) : 0;
}

int SFileTLM::CountRawGpsSamplesInWindow(uint64_t start, uint64_t end) const
{
    size_t first = 0, last = 0;
    return RawWindow(start, end, first, last) ? static_cast<int>(last - first + 1) : 0;
}

int SFileTLM::GetFloatGpsSamplesInWindow(const SGpsChannelData<float>& channel, uint64_t start, uint64_t end,
                                         double* times, double* values, int max) const
{
    size_t first = 0, last = 0;
    if (max <= 0 || !AxisWindow(start, end, first, last))
        return 0;
    // The result can be lower than CountGpsAxisPointsInWindow for the same window, when max is
    // smaller or the channel has fewer values than the axis.
    return CopyWindow(gpsAxis, channel, first, last, times, values, max);
}

int SFileTLM::GetDoubleGpsSamplesInWindow(const SGpsChannelData<double>& channel, uint64_t start, uint64_t end,
                                          double* times, double* values, int max) const
{
    size_t first = 0, last = 0;
    if (max <= 0 || !AxisWindow(start, end, first, last))
        return 0;
    return CopyWindow(gpsAxis, channel, first, last, times, values, max);
}

int SFileTLM::GetRawGpsSamplesInWindow(int type, uint64_t start, uint64_t end, double* times, double* values,
                                       int max) const
{
    size_t first = 0, last = 0;
    // The type is checked first because RawValue answers an unknown type with 0.0, which would
    // look like a measured value.
    if (!IsRawType(type) || max <= 0 || !RawWindow(start, end, first, last))
        return 0;
    int n = 0;
    for (size_t i = first; i <= last && n < max; ++i, ++n)
    {
        times[n] = rawSamples[i].timeMs * 0.001;
        values[n] = RawValue(rawSamples[i], type);
    }
    return n;
}

double SFileTLM::RawValue(const SGpsRawSample& sample, int type)
{
    switch (type)
    {
    case 0:
    case 1:
    case 2: // ECEF position, cm
        // The component is picked by byte offset, which relies on three adjacent 32-bit fields
        // starting at ecefX: type 1 reads 4 bytes further on. A stored 123456 cm is returned as
        // 1234.56 m.
        return gps_fields::Get<int32_t>(sample, offsetof(SGpsRawSample, ecefX) + 4 * static_cast<size_t>(type)) * 0.01;
    case 3:
    case 4:
    case 5: // ECEF velocity, cm/s
        // Types 3 to 5 map to offsets 0, 4 and 8 from ecefVx, under the same layout rule; the
        // result is in m/s.
        return gps_fields::Get<int32_t>(sample, offsetof(SGpsRawSample, ecefVx) + 4 * static_cast<size_t>(type - 3)) *
               0.01;
    case 6: return sample.satellites;
    case 7: return GpsItow(sample);
    case 8: return GpsWeek(sample);
    default: return 0.0;
    }
}

namespace
{
// Not a static object: the files in it are closed explicitly at exit and unload, while the
// objects their parsers use still exist, and the map itself is freed at unload.
OpenFileRegistry* g_registry = nullptr;
} // namespace

OpenFileRegistry& GetOpenFiles()
{
    // Made on first use, and made anew if a call comes after DestroyOpenFiles, which leaves the
    // pointer null.
    if (g_registry == nullptr)
        g_registry = new OpenFileRegistry;
    return *g_registry;
}

SFileTLM* FindOpenFile(int32_t index)
{
    OpenFileRegistry& files = GetOpenFiles();
    const auto it = files.find(index);
    // The entry stays owned by the registry, so the pointer must not be used after the file is
    // closed.
    return it == files.end() ? nullptr : it->second.get();
}

void CloseAllOpenFiles()
{
    // Reads the pointer itself rather than calling GetOpenFiles, so that closing does not create a
    // registry.
    if (g_registry == nullptr)
        return;
    OpenFileRegistry& files = *g_registry;
    while (!files.empty())
    {
        try
        {
            // Taking begin() afresh on each pass keeps no iterator across an erase, which
            // invalidates the erased one.
            files.erase(files.begin());
        }
        catch (...)
        {
        }
    }
}

void DestroyOpenFiles()
{
    CloseAllOpenFiles();
    delete g_registry;
    // With the pointer null, a second call finds nothing to close or delete.
    g_registry = nullptr;
}
