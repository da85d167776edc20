// CPLMRun and CPLMRunSet: the run windows and the run computations read from the RPM row.
#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_set>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmHelpers.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"
#include "platform/path-separators.h"

namespace
{
// Adds a separator only where the base lacks one. The result ends with a separator, which lets
// EnsureEtpFolder create every level of it in its loop.
std::wstring EtpFolder(const std::wstring& base)
{
    const bool separated = !base.empty() && platform::IsPathSeparator(base.back());
    return base + (separated ? L"" : L"/") + L"user/et_prediction/";
}

std::pair<int, int> LapRangeOf(const CPLM& file, int runSheet)
{
    int first = 0, last = 0;
    file.GetRunLapRange(runSheet, 1, first, last);
    return {first, last};
}
} // namespace

CPLMRun::CPLMRun(CPLM* file, const SPlmValueDescriptor* descriptor, int32_t mode, int runSheet)
    : CPLMRun(file, descriptor, mode, runSheet, LapRangeOf(*file, runSheet))
{
}

// Sets up the window of a run from an inclusive range of laps. A range with first greater than
// last stands for a run without a window, which is how CPLMRunSet marks sheets it does not want
// computed.
CPLMRun::CPLMRun(CPLM* file, const SPlmValueDescriptor* descriptor, int32_t mode, int runSheet,
                 std::pair<int, int> laps)
    : file_(file), mode_(mode), sheet_(runSheet), etp_(EtpFolder(file->ApplicationFolder()))
{
    if (const SPlmRunBestLaps* entry = file->RunBestLaps(runSheet))
        entryFlag_ = entry->flag != 0;
    const auto [first, last] = laps;
    const bool window = first <= last; // without one the run does no work
    if (window)
    {
        firstLap_ = static_cast<uint16_t>(first);
        lastLap_ = static_cast<uint16_t>(last);
        lapCount_ = static_cast<uint16_t>(lastLap_ - firstLap_ + 1);
    }
    const uint8_t* firstRecord = window ? file->LapRecord(first) : nullptr;
    const uint8_t* lastRecord = window ? file->LapRecord(last) : nullptr;
    if (firstRecord && lastRecord)
    {
        windowStart_ = plm::Get<uint32_t>(firstRecord, plm::lap::kStart);
        // A last lap that ends before the first starts (a damaged lap table) gives no window
        // rather than one of nearly 2^32 ms.
        const uint64_t end = uint64_t{plm::Get<uint32_t>(lastRecord, plm::lap::kStart)} +
                             plm::Get<uint32_t>(lastRecord, plm::lap::kTime);
        windowLength_ =
            end > windowStart_ ? static_cast<uint32_t>(std::min<uint64_t>(end - windowStart_, UINT32_MAX)) : 0;
    }
    uint8_t* sheet = file->RunSheet(runSheet);
    if (descriptor && descriptor->kind == 4 && sheet)
        for (const auto& [precise, legacy] : kTimeTwins)
            if (plm::Get<uint32_t>(sheet, precise) == 0)
                plm::Put<uint32_t>(sheet, precise, plm::Get<uint32_t>(sheet, legacy) * 10);
}

// Only the first physical row with sensor id 77 counts. If that one has no values the result is
// -1, even when a later row has the same id.
int CPLMRun::RpmRow() const
{
    for (int row = 0; row < file_->PhysicalCount(); ++row)
        if (plm::Get<int16_t>(file_->ChannelRecord(row), plm::chan::kSensorId) == 77)
            return file_->RowFloats(row) && file_->RowSampleCount(row) > 0 ? row : -1;
    return -1;
}

// Writes f of the RPM to the row for each sample of the run's window. The same index is used for
// both rows, so the result fits only if they share one sample period. It returns true even when
// the window holds no samples; false means that a row or the RPM is not available.
template <class F>
bool CPLMRun::OverWindow(int row, F f)
{
    if (row < 0 || row >= file_->RowCount() || file_->PhysicalCount() == 0)
        return false;
    const int rpmRow = RpmRow();
    float* out = file_->RowFloats(row);
    const SPlmChannelHeader* header = file_->ChannelHeader(row);
    if (rpmRow < 0 || !out || !header || header->periodMs <= 0)
        return false;
    const float* rpm = file_->RowFloats(rpmRow);
    const uint32_t p = static_cast<uint32_t>(header->periodMs);
    const uint64_t first = windowStart_ / p, end = first + windowLength_ / p;
    // The window comes from lap times: both rows are read only within their own counts.
    const uint64_t limit = std::min<uint64_t>(file_->RowSampleCount(row), file_->RowSampleCount(rpmRow));
    for (uint64_t i = first; i < end && i < limit; ++i)
        out[i] = f(rpm[i]);
    return true;
}

// Computes the wheel speed from RPM, the two tooth counts and the wheel size. The smaller count is
// the driving one whichever field it is in, and a 0 is replaced by a default: counts of 0 and 40
// are used as 18 and 40.
bool CPLMRun::ComputeSpeedFromRpm(int row)
{
    const uint8_t* sheet = file_->RunSheet(sheet_);
    int32_t a = sheet ? plm::Get<int32_t>(sheet, plm::run::kTeeth) : 0;
    int32_t b = sheet ? plm::Get<int32_t>(sheet, plm::run::kTeeth2) : 0;
    float c = sheet ? plm::Get<float>(sheet, plm::run::kWheel) : 0.0f;
    const float small = static_cast<float>(std::min(a, b) == 0 ? 18 : std::min(a, b));
    const float large = static_cast<float>(std::max(a, b) == 0 ? 80 : std::max(a, b));
    if (c == 0.0f)
        c = 1524.0f;
    IUserUnitOfMeasureManager* units = file_->Sensori() ? file_->Sensori()->GetUnits() : nullptr;
    const float* inverse = units ? units->GetSpeedInverseFactorPtr() : nullptr;
    const float k = inverse && *inverse != 0.0f ? 1.0f / *inverse : 1.0f;
    // With c in millimetres, rpm / 60000 gives metres per second: 8000 RPM with 18, 80 and 1524 is
    // 45.72. Dividing by the inverse factor, through k, turns it into the user's unit, so a factor
    // of 1 / 3.6 gives about 164.6.
    return OverWindow(row, [&](float rpm) { return rpm / 60000.0f * small * c * k / large; });
}

bool CPLMRun::ComputeScaledRpm(int row)
{
    const int rpmRow = RpmRow();
    // A divisor of 0 leaves the row as it is, and success is reported only for a row behind the
    // physical ones. Without an RPM row d is 0 too, but OverWindow then returns false before
    // dividing.
    const float d = rpmRow >= 0 ? plm::Get<float>(file_->ChannelRecord(rpmRow), plm::chan::kSensorParams) : 0.0f;
    if (rpmRow >= 0 && d == 0.0f)
        return row >= file_->PhysicalCount() && row < file_->RowCount();
    return OverWindow(row, [&](float rpm) { return rpm / d; });
}

// Fallback for a sheet without a start offset: it takes the sample before the first positive
// reference speed. With a period of 10 and the first movement at i = 151, it stores 1500. A speed
// already positive at i = 1 stores 0, which is the same as not set.
void CPLMRun::DetectStartOffset()
{
    uint8_t* sheet = file_->RunSheet(sheet_);
    const int speed = file_->ReferenceRow();
    const SPlmChannelHeader* header = file_->ChannelHeader(speed);
    const float* v = file_->RowFloats(speed);
    if (!sheet || plm::Get<uint32_t>(sheet, kTimeStartOffset) != 0 || !header || !v || header->periodMs <= 0)
        return;
    const uint32_t p = static_cast<uint32_t>(header->periodMs), n = windowLength_ / p;
    const uint32_t count = file_->RowSampleCount(speed);
    for (uint32_t i = 1; i < n; ++i)
    {
        const uint64_t at = (uint64_t(windowStart_) + uint64_t(i) * p) / p;
        if (at >= count)
            break;
        if (v[at] > 0.0f)
        {
            plm::Put<uint32_t>(sheet, kTimeStartOffset, (i - 1) * p);
            return;
        }
    }
}

// Swapping with an empty vector releases the memory, which clear() would keep. When there is
// nothing to allocate, both profiles stay empty and ProfileAt answers 0. The third profile is not
// touched here.
bool CPLMRun::AllocProfiles(int64_t count, float step)
{
    std::vector<float>().swap(profiles_[0]);
    std::vector<float>().swap(profiles_[1]);
    profileStep_ = 1000.0f;
    if (count <= 1 || step == 0.0f)
        return false;
    profiles_[0].assign(static_cast<size_t>(count), 0.0f);
    profiles_[1].assign(static_cast<size_t>(count), 0.0f);
    profileStep_ = step;
    return true;
}

// In mode -1 the profile is the plain integral of the reference speed over the run's window, with
// no calibration against times. The other modes are handed to RecomputeTiming.
void CPLMRun::Recompute()
{
    if (mode_ != -1)
    {
        RecomputeTiming();
        return;
    }
    const int s = file_->ReferenceRow();
    const SPlmChannelHeader* header = file_->ChannelHeader(s);
    const float* v = file_->RowFloats(s);
    if (s < 0 || s >= file_->RowCount() || !header || !v || header->periodMs <= 0)
    {
        AllocProfiles(0, 0.0f);
        return;
    }
    const uint32_t p = static_cast<uint32_t>(header->periodMs);
    const uint64_t e = windowStart_ / p;
    const uint64_t d = (uint64_t(windowStart_) + windowLength_) / p;
    // The window comes from lap times: entry i reads sample e + i - 1, which the row must hold.
    const uint64_t count = file_->RowSampleCount(s);
    // With e = 100 and 500 samples, n is at most 401, so the last entry, 400, reads sample 499. A
    // window behind the row's end gives n of 1 or less, which AllocProfiles rejects.
    const int64_t n = std::min<int64_t>(int64_t(d - e), int64_t(count + 1) - int64_t(e));
    if (!AllocProfiles(n, static_cast<float>(p)))
        return;
    IUserUnitOfMeasureManager* units = file_->Sensori() ? file_->Sensori()->GetUnits() : nullptr;
    const float* ksPtr = units ? units->GetSpeedInverseFactorPtr() : nullptr;
    const float* kdPtr = units ? units->GetDistanceInverseFactorPtr() : nullptr;
    // ks brings a speed in the user's unit to metres per second and kd brings metres to the user's
    // distance unit. Without a unit manager the speed is taken as km/h and the distance stays in
    // metres: 36 at 10 Hz adds 1 per sample.
    const float ks = ksPtr ? *ksPtr : 1.0f / 3.6f, kd = kdPtr ? *kdPtr : 1.0f;
    const float r = header->rateHz;
    const bool v41 = file_->HasVersion41();
    // In a 4.1 file a reference speed sensor is integrated without ks. The branches below also
    // differ in the floor: speeds of 0.001 or less count as 0.000001 in 4.1 files and as 0.001 in
    // others.
    const bool rawSpeed = v41 && file_->IsReferenceSpeedSensor(s);
    std::vector<float>& work = profiles_[1];
    float sum = 0.0f;
    for (int64_t i = 1; i < n; ++i)
    {
        const float x = v[e + i - 1];
        float step;
        if (rawSpeed)
            step = x <= 0.001f ? 0.000001f : x;
        else if (v41)
        {
            const float y = ks * x;
            step = y <= 0.001f ? 0.000001f : y;
        }
        else
            step = std::max(ks * x, 0.001f);
        sum = sum + step / r;
        work[i] = sum * kd;
    }
    profiles_[0] = work;
}

// Derives the acceleration from the RPM change between neighbouring samples and smooths it with a
// mean of seven. Unlike ComputeSpeedFromRpm it has no default values, so a sheet without a wheel
// size or tooth counts gives 0.
bool CPLMRun::ComputeAccelFromRpm(int row)
{
    if (row < 0 || row >= file_->RowCount())
        return false;
    float* out = file_->RowFloats(row);
    const SPlmChannelHeader* header = file_->ChannelHeader(row);
    int rpmRow = -1;
    for (int r = 0; r < file_->PhysicalCount() && rpmRow < 0; ++r)
        if (plm::Get<int16_t>(file_->ChannelRecord(r), plm::chan::kSensorId) == 77)
            rpmRow = r;
    const float* rpm = file_->RowFloats(rpmRow);
    if (!out || !header || header->periodMs <= 0 || rpmRow < 0 || !rpm)
        return false;
    const uint32_t p = static_cast<uint32_t>(header->periodMs);
    const uint8_t* firstLap = file_->LapRecord(firstLap_);
    const uint64_t e = (firstLap ? plm::Get<uint32_t>(firstLap, plm::lap::kStart) : windowStart_) / p;
    const uint64_t limit = std::min<uint64_t>(file_->RowSampleCount(row), file_->RowSampleCount(rpmRow));
    if (e >= limit)
        return true;
    const uint64_t n = std::min<uint64_t>(windowLength_ / p, limit - e);
    const uint8_t* sheet = file_->RunSheet(sheet_);
    const int32_t t1 = sheet ? plm::Get<int32_t>(sheet, plm::run::kTeeth) : 0;
    const int32_t t2 = sheet ? plm::Get<int32_t>(sheet, plm::run::kTeeth2) : 0;
    const float c = sheet ? plm::Get<float>(sheet, plm::run::kWheel) : 0.0f;
    // Turns an RPM difference into g: 1 / 60 makes revolutions per second, millimetres per second
    // divided by the period in ms are m/s², and 0.10197162 is 1 / 9.80665. With 18, 80, 1524 and a
    // period of 10 the factor is about 0.0583, so a rise of 10 RPM gives about 0.58.
    float factor = static_cast<float>(std::min(t1, t2)) * 0.016666668f * c * 0.10197162f /
                   (static_cast<float>(std::max(t1, t2)) * static_cast<float>(p));
    // Both teeth counts 0 (or any factor that is not a number) give no acceleration.
    if (!std::isfinite(factor))
        factor = 0.0f;
    // The first sample has no predecessor to subtract. The loop starts one later so that it does
    // not use RPM from before the run.
    out[e] = 0.0f;
    for (uint64_t j = e + 1; j < e + n; ++j)
        out[j] = (rpm[j] - rpm[j - 1]) * factor;
    if (n > 4)
    {
        // Without room for the copy the values stay unsmoothed.
        std::vector<float> copy;
        try
        {
            copy.assign(out + e, out + e + n);
        }
        catch (const std::bad_alloc&)
        {
            return true;
        }
        // The means are read from the copy, so smoothed results do not feed into later ones. Three
        // samples at each end keep their raw values: with n = 10 only k = 3 to 6 is smoothed, and
        // below 7 samples none is.
        for (uint64_t k = 3; k + 4 <= n; ++k)
        {
            float sum = 0.0f;
            for (uint64_t m = k - 3; m <= k + 3; ++m)
                sum += copy[m];
            out[e + k] = sum / 7.0f;
        }
    }
    return true;
}

namespace
{
// Interpolates linearly between the entries around t and holds the last value beyond the end. With
// a step of 10 and t = 25, the result lies halfway between entries 2 and 3. The step is cut to
// whole milliseconds and must be at least 1.
float ProfileAt(const std::vector<float>& profile, float step, uint64_t t)
{
    if (profile.empty() || step <= 0.0f)
        return 0.0f;
    const uint64_t p = static_cast<uint64_t>(step), last = profile.size() - 1;
    const uint64_t i = t / p;
    if (i >= last)
        return profile[last];
    return profile[i] + (profile[i + 1] - profile[i]) * static_cast<float>(t - i * p) / static_cast<float>(p);
}
} // namespace

float CPLMRun::ProfileValueAt(uint32_t t) const { return ProfileAt(profiles_[0], profileStep_, t); }

float CPLMRun::ThirdProfileValueAt(uint32_t t) const
{
    const uint8_t* sheet = file_->RunSheet(sheet_);
    const uint8_t* firstLap = file_->LapRecord(firstLap_);
    if (!sheet || !firstLap)
        return 0.0f;
    // The sum is formed in 64 bits so that large sheet values do not wrap. Times after it give 0
    // and not the last value, because the prediction ends there.
    const uint64_t limit = uint64_t(plm::Get<uint32_t>(sheet, kEtOffset)) + plm::Get<uint32_t>(sheet, kTimeStartOffset);
    if (t > limit)
        return 0.0f;
    return ProfileAt(profiles_[2], profileStep_, uint64_t(plm::Get<uint32_t>(firstLap, plm::lap::kStart)) + t);
}

// Reads a channel at the start and at the split times that are asked for; a null pointer means not
// wanted. All outputs are set to 0 first, so a false return leaves no old values. One requested
// split without a time fails the whole call.
bool CPLMRun::ValueAtRunSplits(int row, float* lead, float& start, float* at60, float* at330, float* at660,
                               float* at1000, float* at1320) const
{
    float* splits[] = {at60, at330, at660, at1000, at1320};
    for (float* out : {lead, &start, at60, at330, at660, at1000, at1320})
        if (out)
            *out = 0.0f;
    const uint8_t* sheet = file_->RunSheet(sheet_);
    int first = 0, last = 0;
    if (profiles_[0].empty() || !sheet || !file_->GetRunLapRange(sheet_, 1, first, last))
        return false;
    for (size_t i = 0; i < 5; ++i)
        if (splits[i] && plm::Get<uint32_t>(sheet, kSplitOffsets[i]) == 0)
            return false;
    const uint32_t s = plm::Get<uint32_t>(sheet, kTimeStartOffset);
    start = InterpolatePlmChannelAt(*file_, row, first, s);
    // Split times count from the start offset, so it is added to each to get the time within the
    // run's first lap.
    for (size_t i = 0; i < 5; ++i)
        if (splits[i])
            *splits[i] = InterpolatePlmChannelAt(*file_, row, first, plm::Get<uint32_t>(sheet, kSplitOffsets[i]) + s);
    return true;
}

CPLMRunSet::CPLMRunSet(CPLM* file, const SPlmValueDescriptor* descriptor, int32_t mode) : file_(file)
{
    // A sheet whose run no lap names (the empty sheets of skipped run numbers) or whose run an
    // earlier sheet already covers gets no window: otherwise each would work over a window of
    // laps again, and a file can make as many such sheets as it has laps.
    const std::vector<std::pair<int, int>> ranges = file->RunLapRanges();
    const uint8_t* lap0 = file->LapRecord(0);
    std::unordered_set<uint16_t> covered;
    for (int i = 0; i < file->RunSheetCount(); ++i)
    {
        std::pair<int, int> laps = ranges[static_cast<size_t>(i)];
        const uint16_t run = plm::Get<uint16_t>(file->RunSheet(i), plm::run::kNumber);
        // The range 0 to 0 is ambiguous: it can mean a run of lap 0 alone or a sheet that no lap
        // names. The run number in lap 0 decides between the two.
        const bool named = laps != std::pair{0, 0} || (lap0 && plm::Get<uint16_t>(lap0, plm::lap::kRun) == run);
        if (!named || !covered.insert(run).second)
            laps = {0, -1};
        // Excluded sheets still get a run object, so an index into runs_ matches the index of the
        // sheet.
        runs_.push_back(std::make_unique<CPLMRun>(file, descriptor, mode, i, laps));
    }
}

bool CPLMRunSet::ComputeSpeedFromRpm(int row)
{
    bool ok = true;
    for (auto& run : runs_)
        ok = run->ComputeSpeedFromRpm(row) && ok;
    return ok;
}

bool CPLMRunSet::ComputeAccelFromRpm(int row)
{
    bool ok = true;
    for (auto& run : runs_)
        ok = run->ComputeAccelFromRpm(row) && ok;
    return ok;
}

void CPLMRunSet::RecomputeAll()
{
    for (auto& run : runs_)
        run->Recompute();
}

bool CPLMRunSet::ComputeScaledRpm(int row)
{
    bool ok = true;
    for (auto& run : runs_)
        ok = run->ComputeScaledRpm(row) && ok;
    return ok;
}
