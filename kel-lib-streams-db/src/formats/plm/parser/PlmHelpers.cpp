/*
 * Interpolates stored samples at a time, looks up values and times in ordered tables, and converts
 * units. All table lookups share the binary search in Bracket, which ends on an exact key or on
 * two neighbours. TimeAtValue and TimeAtGpsTime reach it through Locate, which checks the range
 * first, and each then resolves the neighbours in its own way.
 */
#include "kel-lib-streams-db/src/formats/plm/parser/PlmHelpers.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmSideFiles.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmRates.h"
#include "kel-lib-util-func/src/files/filesystem.h"

float InterpolateFloatVector(const float* v, uint32_t count, int32_t periodMs, uint32_t t)
{
    if (!v || count < 2 || periodMs <= 0)
        return 0.0f;
    // With a period of 100 ms, t = 250 gives index 2 and remainder 50, halfway from v[2] to v[3].
    // Past the end both indices stop at count - 1, so the last sample is held.
    const uint32_t p = static_cast<uint32_t>(periodMs), i = t / p;
    const float lower = v[std::min(i, count - 1)];
    // Widened before the addition: in 32 bits the largest i plus 1 would wrap to 0 and pick the
    // first sample.
    const float upper = v[std::min<uint64_t>(uint64_t(i) + 1, count - 1)];
    return lower + (upper - lower) * static_cast<float>(t % p) / static_cast<float>(p);
}

float InterpolatePlmChannelAt(const CPLM& file, int row, int lap, uint32_t t)
{
    const SPlmChannelHeader* header = file.ChannelHeader(row);
    const uint8_t* rec = file.LapRecord(lap);
    if (!header || !rec || lap >= file.LapCount())
        return 0.0f;
    // The absolute time is unsigned 32-bit, as the lap table holds it.
    const uint32_t at = t + plm::Get<uint32_t>(rec, plm::lap::kStart);
    return InterpolateFloatVector(file.RowFloats(row), file.RowSampleCount(row), header->periodMs, at);
}

float DecimalToSexagesimal(float a, float b, int c)
{
    const float e = std::trunc(a);
    const float f = (a - e) * b;
    const float unit = std::pow(10.0f, static_cast<float>(-c));
    // With b = 0.6 and c = 4, 12.5 becomes 12.3, while 12.99999 lies within 0.0001 of the limit
    // and becomes 12.5999 rather than reading as 12.6.
    return std::fabs(b - f) < unit ? e + (b - unit) : e + f;
}

uint32_t MicrosecondsToMilliseconds(uint64_t us)
{
    // Adding 0.5 before the cut rounds to the nearest: 1400 us gives 1, 1600 us gives 2.
    return static_cast<uint32_t>(static_cast<double>(us) * 0.001 + 0.5);
}
double MicrosecondsToSeconds(uint64_t us) { return static_cast<double>(us) * 1e-6; }

std::wstring MakeEtpFilePath(const std::wstring& folder, const std::wstring& name) { return folder + name + L".etp"; }

void CollectChLines(const std::vector<std::string>& lines, std::vector<std::string>& out)
{
    for (const std::string& line : lines)
        if (plm_side::StartsWithNoCase(line, "ch="))
            out.push_back(line.substr(3));
}

bool PeriodOfRateCode(int16_t code, int16_t& periodMs)
{
    if (code >= 0 && static_cast<size_t>(code) < kPlmRateCodeTable.size() && code <= 14)
    {
        periodMs = static_cast<int16_t>(kPlmRateCodeTable[code].periodMs);
        return true;
    }
    periodMs = 32000;
    return false;
}

namespace
{
// The range first .. last (last 0 = count - 1); false for a bad one.
bool Range(const void* data, uint32_t count, uint32_t first, uint32_t& last)
{
    // A count of 0 fails here for every first, so count - 1 below cannot wrap.
    if (!data || first >= count || last >= count || first > last)
        return false;
    if (last == 0)
        last = count - 1;
    return true;
}

// The binary search shared by the value and GPS-time lookups: an exact key gives its index in
// `exact`; else the two neighbours lo, hi (hi - lo <= 1) are left.
template <class Key>
bool Bracket(Key key, uint32_t& lo, uint32_t& hi, uint32_t& exact, const auto& keyAt)
{
    while (true)
    {
        const uint32_t m = lo + (hi - lo) / 2;
        if (keyAt(m) == key)
        {
            exact = m;
            return true;
        }
        // From a width of 2 up, m lies strictly inside and the range shrinks each turn. At width
        // 1, m is lo, so lo has been compared but the caller's original hi may not have been;
        // callers must allow for a key equal to it or outside the range.
        if (hi - lo <= 1)
            return false;
        (key >= keyAt(m) ? lo : hi) = m;
    }
}
} // namespace

void ValueAtTimeRounded(const STimeValuePair* pairs, uint32_t count, uint64_t time, uint32_t& value)
{
    if (!pairs || count == 0)
    {
        value = 0;
        return;
    }
    // Times at or beyond either end take that end's value. The search then starts with the time
    // strictly inside, so its neighbours have different times and the division below is never by
    // zero.
    if (time >= pairs[count - 1].time)
    {
        value = pairs[count - 1].value;
        return;
    }
    if (time <= pairs[0].time)
    {
        value = pairs[0].value;
        return;
    }
    uint32_t lo = 0, hi = count - 1, exact = 0;
    if (Bracket(time, lo, hi, exact, [&](uint32_t i) { return pairs[i].time; }))
    {
        value = pairs[exact].value;
        return;
    }
    if (pairs[hi].time == time)
    {
        value = pairs[hi].value;
        return;
    }
    const STimeValuePair &a = pairs[lo], &b = pairs[lo + 1];
    // Going through double lets a falling value give a negative slope instead of an unsigned wrap.
    // Between (1000, 10) and (2000, 20), time 1540 gives 15.4 + 0.5, cut to 15.
    const double r = (static_cast<double>(b.value) - static_cast<double>(a.value)) /
                         (static_cast<double>(b.time) - static_cast<double>(a.time)) *
                         (static_cast<double>(time) - static_cast<double>(a.time)) +
                     static_cast<double>(a.value) + 0.5;
    value = static_cast<uint32_t>(static_cast<int64_t>(r));
}

namespace
{
// The range search of both time lookups: true when it answered (a bad range 0, a range of one
// record, an exact key); else the neighbours lo and hi are left for the caller.
template <class Record, class Key, class KeyAt>
bool Locate(const Record* records, uint32_t count, Key key, uint64_t& time, uint32_t first, uint32_t last, uint32_t& lo,
            uint32_t& hi, KeyAt keyAt)
{
    time = 0;
    if (!Range(records, count, first, last))
        return true;
    // Preset for a range of one record, whose time is the answer whatever the key.
    uint32_t exact = first;
    lo = first;
    hi = last;
    if (first != last && !Bracket(key, lo, hi, exact, keyAt))
        return false;
    time = records[exact].time;
    return true;
}
} // namespace

void TimeAtValue(const STimeValuePair* pairs, uint32_t count, uint32_t value, uint64_t& time, uint32_t first,
                 uint32_t last)
{
    uint32_t lo = 0, hi = 0;
    // Between neighbours the later time wins, with no interpolation: for values 10, 20, 30, a
    // value of 12 gives the time of 20. Below the range the first time is kept, above it the last.
    if (!Locate(pairs, count, value, time, first, last, lo, hi, [&](uint32_t i) { return pairs[i].value; }))
        time = value >= pairs[lo].value ? pairs[hi].time : pairs[lo].time;
}

void TimeAtGpsTime(const STimeGpsTime* records, uint32_t count, uint64_t gpsTime, uint64_t& time, uint32_t first,
                   uint32_t last)
{
    uint32_t lo = 0, hi = 0;
    if (Locate(records, count, gpsTime, time, first, last, lo, hi, [&](uint32_t i) { return records[i].gpsTime; }))
        return;
    const STimeGpsTime &a = records[lo], &b = records[hi];
    // Equal GPS times would make the divisor below zero.
    if (a.gpsTime == b.gpsTime)
    {
        time = a.time;
        return;
    }
    const double ta = static_cast<double>(a.time) * 0.000001, tb = static_cast<double>(b.time) * 0.000001;
    const double g = static_cast<double>(gpsTime) - static_cast<double>(a.gpsTime);
    const double us = ((tb - ta) * g / (static_cast<double>(b.gpsTime) - static_cast<double>(a.gpsTime)) + ta) * 1e6;
    // An extrapolation before the session start is the start.
    time = us > 0.0 ? static_cast<uint64_t>(us) : 0;
}

int ListAllFiles(std::vector<std::wstring>& out, const std::wstring& folder)
{
    out.clear();
    IFileSystem::ListFiles(folder, out, L"*.*");
    return 1;
}
