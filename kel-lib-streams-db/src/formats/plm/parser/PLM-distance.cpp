// The distance table of a PLM file object (one cumulative distance per 100 ms, integrated from the
// reference speed row), the lap summary and selection over it, the time <-> distance lookups, the
// values of rows at a time or distance, and the shift of lap boundaries by a distance.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmHelpers.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"

namespace
{
// Half-up rounding of a non-negative time; a negative one, or one that is not a number, is 0,
// and one past the 32-bit range is held at its end.
uint32_t RoundedMs(double x) { return !(x > 0.0) ? 0u : static_cast<uint32_t>(std::min(x + 0.5, 4294967295.0)); }
} // namespace

// The speed factor turns a sample into metres per second, the other turns metres into the user's
// unit. By default 90 km/h becomes 25 m/s and metres stay as they are. Each factor keeps its
// default if the manager returns no pointer for it.
CPLM::SUnitFactors CPLM::UnitFactors() const
{
    // Without a units manager the session is taken in km/h and metres.
    SUnitFactors u{1.0f / 3.6f, 1.0f};
    IUserUnitOfMeasureManager* units = sensori_ ? sensori_->GetUnits() : nullptr;
    if (units)
    {
        if (const float* e = units->GetSpeedInverseFactorPtr())
            u.speedToMs = *e;
        if (const float* f = units->GetDistanceInverseFactorPtr())
            u.metresToUser = *f;
    }
    return u;
}

// A row qualifies if its kind is 3 and its calibration does not carry sensor code 97. A missing
// calibration record does not rule it out.
bool CPLM::IsUsableSpeedRow(int row) const
{
    const uint8_t* rec = ChannelRecord(row);
    const uint8_t* cal = CalibrationRecord(row);
    return rec && row < RowCount() && plm::Get<int16_t>(rec, plm::chan::kKind) == 3 &&
           !(cal && plm::Get<uint32_t>(cal, plm::cal::kSensorCode) == 97);
}

bool CPLM::CoversHundredMetres(int row) const
{
    const uint8_t* rec = ChannelRecord(row);
    const SPlmChannelHeader* header = ChannelHeader(row);
    const float* v = RowFloats(row);
    if (!rec || !header || !v || plm::Get<int16_t>(rec, plm::chan::kKind) != 3)
        return false;
    const float e = UnitFactors().speedToMs;
    // The limit is expressed in raw samples, so the loop need not convert each one. At 10 Hz in
    // km/h it is 10 x 100 x 3.6 = 3600, which is 36 samples of 100 km/h. A factor that is not
    // positive makes the limit infinite, and the row then fails.
    const double limit = e > 0.0f ? header->rateHz * 100.0 / e : HUGE_VAL;
    double sum = 0.0;
    for (uint32_t i = 0, n = RowSampleCount(row); i < n; ++i)
        if ((sum += v[i]) > limit)
            return true;
    return false;
}

// Rebuilds the table and whatever is derived from it. The integration must come first, since the
// lap summary reads its distances from the table.
bool CPLM::BuildDistanceTable()
{
    const bool ok = IntegrateDistanceTable();
    // The summary and the run profiles follow every rebuild, also one that leaves no table.
    BuildLapSummary(true);
    if (runSet_)
        runSet_->RecomputeAll();
    return ok;
}

// Works in a local table that is moved into place only on success, after the old one has been
// released. A failure therefore never leaves a half-filled table behind.
bool CPLM::IntegrateDistanceTable()
{
    FreeDistanceTable();
    const int h = ReferenceRow();
    const uint8_t* rec = ChannelRecord(h);
    const SPlmChannelHeader* header = ChannelHeader(h);
    const float* v = RowFloats(h);
    const uint32_t n = RowSampleCount(h);
    if (h < 0 || h >= RowCount() || !rec || !header || !v || n <= 1)
        return false;
    const uint32_t p = static_cast<uint32_t>(plm::RateOf(plm::Get<int16_t>(rec, plm::chan::kRateCode)).periodMs);
    // The number of 100 ms steps the row spans: 500 samples of 20 ms give 100. The product is
    // taken in 64 bits so that a long row cannot overflow it.
    const uint64_t c = uint64_t(n) * p / 100;
    // A damaged rate code gives up to 320 entries a sample.
    if (c > kPlmMaxFloatSamples)
        return false;
    const SUnitFactors u = UnitFactors();
    const float e = u.speedToMs, f = u.metresToUser;
    const int rate = header->rateHz;
    // Entry 0 stays at zero, and entry k holds the distance after k steps of 100 ms.
    std::vector<float> table(c + 2, 0.0f);
    // Metres travelled; the user's unit only enters the stored entries.
    float a = 0.0f;
    uint64_t j = 0;
    // An index past the end repeats the last sample, as the start offset used below can point
    // beyond the row.
    auto sampleAt = [&](uint64_t index) { return v[std::min<uint64_t>(index, n - 1)]; };
    // Below 10 Hz there is no sample for each 100 ms step, so one sample serves several steps.
    // Times are counted from the start of the first lap, which is why a session without laps is
    // refused here.
    if (rate < 10)
    {
        const uint8_t* firstLap = LapCount() > 0 ? LapRecord(0) : nullptr;
        if (!firstLap)
            return false;
        const uint64_t t0 = plm::Get<uint32_t>(firstLap, plm::lap::kStart);
        if (HasVersion41() && IsReferenceSpeedSensor(h))
        {
            // Ten entries per sample: meant for 1 Hz rows, written only while they fit.
            uint64_t next = 1;
            for (uint64_t k = 0; k < n && next <= c; ++k)
            {
                float s = sampleAt((t0 + k * 1000) / p);
                if (s <= 0.001f)
                    s = 1e-6f;
                for (int r = 0; r < 10 && next <= c; ++r)
                {
                    a = a + s / 10.0f;
                    table[next++] = a;
                }
            }
        }
        else
        {
            const bool v41 = HasVersion41();
            for (uint64_t k = 0; k < c; ++k)
            {
                const float x = e * sampleAt((t0 + k * 100) / p);
                // The floor gives a standstill a small advance. At long distances float rounding
                // can swallow it, so TimeAtDistance copes with equal neighbours itself.
                const float s = v41 ? (x <= 0.001f ? 1e-6f : x) : std::max(0.001f, x);
                a = a + s / 10.0f;
                table[k + 1] = a * f;
            }
        }
        j = c;
    }
    else
    {
        // Samples per table entry: at 50 Hz five samples are added up before one entry is written.
        const int per = rate / 10;
        int b = 1;
        j = 1;
        for (uint32_t i = 1; i < n; ++i)
        {
            a = a + std::max(0.001f, e * v[i]) / static_cast<float>(rate);
            if (b == per)
            {
                if (j < table.size())
                    table[j++] = a * f;
                b = 1;
            }
            else
                ++b;
        }
        // Extends the table at the speed of its last step, so entries 50 and 52 are followed by
        // 54. This matters at 10 Hz, where the samples end just short of the table; at higher
        // rates the sample count normally exceeds the table size and the loop does not run.
        for (uint64_t running = n; running < table.size() && j < table.size() && j >= 2; ++running)
        {
            table[j] = 2.0f * table[j - 1] - table[j - 2];
            ++j;
        }
    }
    // The 100-metre floor is a distance in metres, whatever unit the entries are kept in.
    if (a < 100.0f)
        return false;
    // The remaining entries rise by 0.001 from the final distance. Left at zero they would break
    // the ascending order that the binary search in TimeAtDistance relies on.
    for (uint64_t k = j; k < table.size(); ++k)
        table[k] = static_cast<float>(k - j) * 0.001f + a * f;
    distance_ = std::move(table);
    return true;
}

// Makes a row of kind 3 the reference and rebuilds the table from it. If that fails, the former
// row is put back and rebuilt, and that outcome is returned, so true means a table was built and
// not that the new row was kept.
bool CPLM::SetCurrentEntry(int row)
{
    if (row < 0 || row >= RowCount() || !ChannelRecord(row))
        return false;
    const int previous = ReferenceRow();
    if (row == previous)
        return true;
    if (plm::Get<int16_t>(ChannelRecord(row), plm::chan::kKind) != 3)
        return false;
    // The header must change before the rebuild, because the integration asks ReferenceRow for its
    // row.
    plm::Put<int16_t>(header_.data(), plm::hdr::kReferenceRow, static_cast<int16_t>(row));
    if (BuildDistanceTable())
        return true;
    plm::Put<int16_t>(header_.data(), plm::hdr::kReferenceRow, static_cast<int16_t>(previous));
    return BuildDistanceTable();
}

// Answers Y if the current reference row already serves, N if no row does, d for a single other
// candidate and D for several. With select set, the first candidate becomes the reference unless a
// later one is named GPS_Speed, which is then taken and answered with G.
char CPLM::ChooseDistanceSpeedChannel(bool select)
{
    const int selected = ReferenceRow();
    if (IsUsableSpeedRow(selected) && CoversHundredMetres(selected))
        return 'Y';
    if (RowCount() == 0)
        return 'N';
    char answer = 'N';
    int first = -1;
    for (int row = 0; row < RowCount(); ++row)
    {
        if (row == selected || !IsUsableSpeedRow(row) || !CoversHundredMetres(row))
            continue;
        // The first candidate is only remembered, without a look at its name. If it is GPS_Speed
        // itself, it is still selected at the end, but the answer is d or D.
        if (answer == 'N')
        {
            answer = 'd';
            if (select)
                first = row;
            continue;
        }
        // Without a selection to make, a second candidate settles the answer and the remaining
        // rows need no scan.
        if (!select)
            return 'D';
        if (RowName(row) == "GPS_Speed")
        {
            SetCurrentEntry(row);
            return 'G';
        }
        answer = 'D';
    }
    if (first >= 0)
        SetCurrentEntry(first);
    return answer;
}

// Refreshes each lap's times and distances, then the session's end and the selection. It must run
// after a change to the table or to the lap boundaries, because SummaryOf hands out these stored
// values.
void CPLM::BuildLapSummary(bool resetSelection)
{
    const int laps = std::min<int>(LapCount(), static_cast<int>(lapSummary_.size()));
    for (int i = 0; i < laps; ++i)
    {
        const uint8_t* rec = LapRecord(i);
        if (!rec)
            break;
        SPlmLapSummary& s = lapSummary_[i];
        s.startMs = plm::Get<uint32_t>(rec, plm::lap::kStart);
        s.durationMs = plm::Get<uint32_t>(rec, plm::lap::kTime);
        s.distanceAtStart = distance_.empty() ? 0.0f : DistanceAtTime(s.startMs);
        // Lap distance is the difference of two cumulative readings. Without a table both are 0,
        // so the lap has times but no length.
        s.lapDistance = (distance_.empty() ? 0.0f : DistanceAtTime(s.startMs + s.durationMs)) - s.distanceAtStart;
    }
    sessionStartMs_ = 0;
    sessionStartDistance_ = 0.0f;
    sessionEndMs_ = 0;
    sessionEndDistance_ = 0.0f;
    if (laps > 0)
    {
        // The session ends where the last lap ends, not where the recorded samples do.
        const SPlmLapSummary& last = lapSummary_[laps - 1];
        sessionEndMs_ = last.startMs + last.durationMs;
        sessionEndDistance_ = last.distanceAtStart + last.lapDistance;
    }
    if (resetSelection && laps > 0)
    {
        selectedStartMs_ = 0;
        selectedEndMs_ = sessionEndMs_;
        selectedStartDistance_ = 0.0f;
        selectedEndDistance_ = sessionEndDistance_;
        return;
    }
    // A selection that is kept is trimmed to the new session end, while its start time stays
    // untouched. A reset without laps also arrives here, and its end falls to zero.
    selectedEndMs_ = std::min(selectedEndMs_, sessionEndMs_);
    selectedStartDistance_ = std::max(selectedStartDistance_, 0.0f);
    selectedEndDistance_ = std::min(selectedEndDistance_, sessionEndDistance_);
}

// Checks the index against both the lap count and the summary's size, as the summary may hold
// fewer laps than the file.
const SPlmLapSummary* CPLM::SummaryOf(int lap) const
{
    return lap >= 0 && lap < LapCount() && static_cast<size_t>(lap) < lapSummary_.size() ? &lapSummary_[lap] : nullptr;
}

float CPLM::GetLapStartDistance(int lap) const
{
    const uint8_t* rec = LapRecord(lap);
    return rec && lap < LapCount() ? DistanceAtTime(plm::Get<uint32_t>(rec, plm::lap::kStart)) : 0.0f;
}

float CPLM::GetLapLength(int lap) const
{
    const uint8_t* rec = LapRecord(lap);
    return rec ? GetLapDistanceAt(lap, plm::Get<uint32_t>(rec, plm::lap::kTime)) : 0.0f;
}

// The time is relative to the lap's start, so the distance covered is the reading at that moment
// less the reading at the start.
float CPLM::GetLapDistanceAt(int lap, uint32_t t) const
{
    const uint8_t* rec = LapRecord(lap);
    if (!rec || lap >= LapCount())
        return 0.0f;
    const uint32_t s = plm::Get<uint32_t>(rec, plm::lap::kStart);
    return DistanceAtTime(s + t) - DistanceAtTime(s);
}

// Inverse of the table: a binary search finds the 100 ms interval, and linear interpolation gives
// the time within it.
uint32_t CPLM::TimeAtDistance(float d) const
{
    const size_t n = distance_.size();
    if (n < 2)
        return 0;
    size_t k = 0;
    // A distance past the end uses the last interval and is extrapolated from it. One below the
    // first entry uses interval 0, and its negative time is rounded to 0.
    if (d >= distance_[n - 1])
        k = n - 2;
    else if (d > distance_[0])
    {
        // Invariant: entry lo <= d < entry hi.
        size_t lo = 0, hi = n - 1;
        while (hi - lo > 1)
        {
            const size_t m = lo + (hi - lo) / 2;
            (distance_[m] <= d ? lo : hi) = m;
        }
        k = lo;
    }
    const float a = distance_[k], b = distance_[k + 1];
    // Equal neighbours would divide by zero, so the end of the interval is returned.
    if (a == b)
        return static_cast<uint32_t>((k + 1) * 100);
    // With entries 7 and 8 at 40 and 44, a distance of 43 gives (0.75 + 7) x 100 = 775 ms.
    return RoundedMs((static_cast<double>(d - a) / (b - a) + static_cast<double>(k)) * 100.0);
}

uint32_t CPLM::TimeInLapAtDistance(float x, int lap) const
{
    const SPlmLapSummary* s = SummaryOf(lap);
    if (!s)
        return 0;
    // A distance at or past the lap's end is pulled back to one unit before it, which keeps the
    // lookup from running into the next lap.
    const float inLap = x < s->lapDistance ? x : s->lapDistance - 1.0f;
    const uint32_t t = TimeAtDistance(inLap + s->distanceAtStart);
    // The comparison keeps the unsigned subtraction from wrapping when the time found lies before
    // the lap.
    return t > s->startMs ? t - s->startMs : 0;
}

// Unlike TimeInLapAtDistance, this takes a distance on the reference lap, scales it to this lap
// and walks the table forward from the lap's start.
uint32_t CPLM::TimeAtLapDistance(float x, int lap) const
{
    const uint8_t* rec = LapRecord(lap);
    const size_t n = distance_.size();
    if (n == 0 || !rec || lap >= LapCount())
        return 0;
    const uint32_t s = plm::Get<uint32_t>(rec, plm::lap::kStart);
    const uint32_t lapTime = plm::Get<uint32_t>(rec, plm::lap::kTime);
    const uint64_t i0 = s / 100;
    const float d0 = DistanceAtTime(s);
    // With a reference length of 5000 and a lap of 5050, position 1000 becomes 1010, so the same
    // fraction of each lap is compared.
    if (referenceLapLength_ > 0.0f)
        if (const SPlmLapSummary* summary = SummaryOf(lap))
            x *= summary->lapDistance / referenceLapLength_;
    auto entry = [&](uint64_t i) { return distance_[std::min<uint64_t>(i, n - 1)]; };
    uint64_t o = 100;
    // Stops at the first step that reaches the target, or at the lap time if none does.
    while (o < lapTime && entry(i0 + o / 100) < d0 + x)
        o += 100;
    const uint64_t h = i0 * 100 + o - 100;
    const float low = entry(h / 100), high = entry((i0 * 100 + o) / 100);
    const double step = high != low ? (static_cast<double>(d0) + x - low) * 100.0 / (high - low) : 0.0;
    // The table steps lie on multiples of 100 ms but the lap may start between them. For a start
    // at 250 the first step begins at 200, so a target 60 ms into it gives 60 + 200 - 250 = 10 ms.
    const double t = std::floor(step + 0.5) + static_cast<double>(h) - s;
    return t > 0.0 ? static_cast<uint32_t>(std::min(t, 4294967295.0)) : 0u;
}

float CPLM::CorrectedTimeAtLapDistance(float x, int lap) const
{
    const uint8_t* rec = LapRecord(lap);
    if (!rec || lap >= LapCount() || distance_.empty())
        return 0.0f;
    const uint32_t lapTime = plm::Get<uint32_t>(rec, plm::lap::kTime);
    if (lapTime == 0)
        return 0.0f;
    // Without a reference length the upper bound is 0, so every position is treated as the start
    // of the lap.
    x = std::clamp(x, 0.0f, std::max(0.0f, referenceLapLength_));
    // Spreads the difference between true and ordinary lap time evenly: with 60300 against 60000
    // ms, a reading of 30000 becomes 30150.
    return static_cast<float>(TimeAtLapDistance(x, lap)) *
           (static_cast<float>(plm::Get<uint32_t>(rec, plm::lap::kTrueTime)) / static_cast<float>(lapTime));
}

float CPLM::CorrectedTimeBetween(float a, float b, int lap) const
{
    return CorrectedTimeAtLapDistance(b, lap) - CorrectedTimeAtLapDistance(a, lap);
}

// The end setters hold their value at the session end and derive the other unit from the held
// value, so time and distance stay in step. The start setters apply no such limit.
uint32_t CPLM::SetSelectionEndDistance(float d)
{
    selectedEndDistance_ = std::min(d, sessionEndDistance_);
    selectedEndMs_ = TimeAtDistance(selectedEndDistance_);
    return selectedEndMs_;
}

float CPLM::SetSelectionEndTime(uint32_t t)
{
    selectedEndMs_ = std::min(t, sessionEndMs_);
    selectedEndDistance_ = DistanceAtTime(selectedEndMs_);
    return selectedEndDistance_;
}

uint32_t CPLM::SetSelectionStartDistance(float d)
{
    selectedStartDistance_ = d;
    selectedStartMs_ = TimeAtDistance(d);
    return selectedStartMs_;
}

float CPLM::SetSelectionStartTime(uint32_t t)
{
    selectedStartMs_ = t;
    selectedStartDistance_ = DistanceAtTime(t);
    return selectedStartDistance_;
}

float CPLM::ValueAtTime(int row, uint32_t t) const
{
    const SPlmChannelHeader* header = ChannelHeader(row);
    const float* v = RowFloats(row);
    return header && v ? InterpolateFloatVector(v, RowSampleCount(row), header->periodMs, t) : 0.0f;
}

float CPLM::ValueAtDistance(int row, float d) const
{
    return distance_.empty() ? 0.0f : ValueAtTime(row, TimeAtDistance(d));
}

// The position goes through the reference-lap scaling, unlike ValueAtDistance, which takes a
// distance from the start of the table.
float CPLM::ValueAtLapDistance(int row, int lap, float x) const
{
    if (distance_.empty() || !ChannelRecord(row) || row >= RowCount() || !LapRecord(lap) || lap >= LapCount())
        return 0.0f;
    return InterpolatePlmChannelAt(*this, row, lap, TimeAtLapDistance(x, lap));
}

// Walks the reference speed row from the lap's end, forward for a positive distance and backward
// for a negative one, and returns the time with the same sign. Zero means there is no usable
// answer, and ShiftLapBoundaries leaves such laps out of its average.
int32_t CPLM::TimeToDistanceFromLapEnd(int lap, float x) const
{
    const int speed = ReferenceRow();
    const uint8_t* rec = LapRecord(lap);
    const SPlmChannelHeader* header = ChannelHeader(speed);
    const float* v = RowFloats(speed);
    if (!rec || lap >= LapCount() || IsLapKindExcluded(lap) || speed < 0 || speed >= RowCount() || !header || !v ||
        header->periodMs <= 0 || header->rateHz <= 0 || x == 0.0f)
        return 0;
    const uint32_t p = static_cast<uint32_t>(header->periodMs);
    const float r = header->rateHz, k = speedFactor_;
    const uint64_t end = plm::Get<uint32_t>(rec, plm::lap::kStart) + uint64_t(plm::Get<uint32_t>(rec, plm::lap::kTime));
    // The end of data is the longest row, and never past this row's own samples.
    const uint64_t samples = std::min<uint64_t>(GetLongestChannelDuration() / p, RowSampleCount(speed));
    const float wanted = std::fabs(x);
    double sum = 0.0;
    float covered = 0.0f;
    // Takes a whole sample while the distance is not reached, then adds the needed fraction of the
    // last. At 10 Hz and 25 m/s a sample covers 2.5 m, so 6 m takes two samples, 200 ms, plus 1 /
    // 25 s, giving 240 ms.
    auto step = [&](uint64_t i, double& result) {
        const float d = k * v[i] / r;
        if (covered + d < wanted)
        {
            covered += d;
            sum += p;
            return false;
        }
        result = sum + (wanted - covered) / (k * v[i]) * 1000.0;
        return true;
    };
    double result = 0.0;
    bool reached = false;
    if (x > 0.0f)
        for (uint64_t i = end / p; i < samples && !reached; ++i)
            reached = step(i, result);
    else
        for (uint64_t i = std::min<uint64_t>(end / p, samples); i-- > 0 && !reached;)
            reached = step(i, result);
    // If the data ends first, the time walked so far is returned.
    if (!reached)
        result = sum;
    // A sample that is not a number gives no time; one past the 32-bit range is held at its end.
    if (std::isnan(result))
        return 0;
    result = std::min(result, 2147483647.0);
    return static_cast<int32_t>(x > 0.0f ? result : -result);
}

// Moves lap starts by one common time, the average each lap needs to cover the given distance,
// then derives the lap times anew. A refusal leaves the laps unchanged and sets a code: 14 for a
// zero distance, 15 for fewer than two laps, 16 for no reference row.
bool CPLM::ShiftLapBoundaries(float distance, int32_t& code)
{
    code = 0;
    const int laps = std::min<int>(LapCount(), static_cast<int>(laps_.size() / plm::kLapRecordSize));
    if (distance == 0.0f)
        return code = 14, false;
    if (laps < 2)
        return code = 15, false;
    if (ReferenceRow() < 0 || ReferenceRow() >= RowCount())
        return code = 16, false;
    const uint32_t total = GetLongestChannelDuration();
    int64_t sum = 0, counted = 0;
    for (int i = 0; i < laps; ++i)
    {
        const int32_t t = TimeToDistanceFromLapEnd(i, distance);
        sum += t;
        counted += t != 0;
    }
    if (counted == 0 || std::llabs(sum) >= static_cast<int64_t>(total))
        return code = 13, false; // nothing was moved
    // Laps that gave zero do not dilute the average: 200, 0 and 220 ms give 420 / 2 = 210.
    const int64_t m = sum / counted;
    auto start = [&](int i) { return plm::Get<uint32_t>(LapRecord(i), plm::lap::kStart); };
    auto setStart = [&](int i, uint32_t s) { plm::Put<uint32_t>(LapRecord(i), plm::lap::kStart, s); };
    if (m > 0)
    {
        setStart(0, 0);
        // Going upwards, each start is compared with a following one that has not been shifted
        // yet. A start equal to its follower stays where it is, and no start passes the end of the
        // data.
        for (int i = 1; i < laps; ++i)
            if (i == laps - 1 || start(i) != start(i + 1))
                setStart(i, static_cast<uint32_t>(std::min<int64_t>(start(i) + m, total)));
    }
    else
    {
        const uint32_t k = static_cast<uint32_t>(-m);
        // The backward shift goes downwards for the same reason: the preceding start must still
        // hold its old value when compared. A start smaller than the shift becomes 0, since the
        // unsigned subtraction would wrap.
        for (int i = laps - 1; i >= 0; --i)
            if (i == 0 || start(i) != start(i - 1))
                setStart(i, k > start(i) ? 0 : start(i) - k);
    }
    // Lap times follow from the starts, so the starts must be final by now. The last lap runs to
    // the end of the data.
    for (int i = 0; i < laps; ++i)
    {
        const uint32_t next = i + 1 < laps ? start(i + 1) : total;
        plm::Put<uint32_t>(LapRecord(i), plm::lap::kTime, next > start(i) ? next - start(i) : 0);
    }
    plm::Put<uint32_t>(header_.data(), plm::hdr::kStoredLength, ComputeStoredLength());
    modified_ = 1;
    // Moving boundaries leaves the distance table as it is, so the summary alone is refreshed, and
    // the user's selection is kept.
    BuildLapSummary(false);
    return true;
}

// Prefers the reference row if its kind is 3, then the first row of that kind, and returns -1 if
// there is none.
int16_t CPLM::GetSpeedChannelIndex() const
{
    auto isSpeed = [&](int row) { return plm::Get<int16_t>(ChannelRecord(row), plm::chan::kKind) == 3; };
    const int selected = ReferenceRow();
    if (selected >= 0 && selected < RowCount() && ChannelRecord(selected) && isSpeed(selected))
        return static_cast<int16_t>(selected);
    for (int row = 0; row < RowCount() && ChannelRecord(row); ++row)
        if (isSpeed(row))
            return static_cast<int16_t>(row);
    return -1;
}

int CPLM::AllocDistanceTable(uint32_t count)
{
    // The old table is released first, so a failed allocation leaves no table instead of the
    // former one.
    FreeDistanceTable();
    try
    {
        distance_.assign(count, 0.0f);
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
    catch (const std::length_error&)
    {
        return 0;
    }
    return 1;
}

// Whole 100 ms steps within the lap time, the remainder dropped: 65432 ms gives 654.
uint32_t CPLM::GetLapDistanceSteps(int lap) const
{
    const uint8_t* record = LapRecord(lap);
    return record ? plm::Get<uint32_t>(record, plm::lap::kTime) / 100 : 0;
}
