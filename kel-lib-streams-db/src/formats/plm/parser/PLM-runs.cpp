// CPLMRun and CPLMRunSet: the run windows and the run computations read from the RPM row.
#include "kel-lib-streams-db/src/formats/plm/parser/PLM-runs.h"

#include <algorithm>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/Sensori.h"
#include "kel-lib-utils/src/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"

namespace
{
// Adds the slash only when the base does not already end in either kind, so "C:/app" and "C:/app/"
// both give "C:/app/user/et_prediction/".
std::wstring EtpFolder(const std::wstring& base)
{
    const bool separated = !base.empty() && (base.back() == L'/' || base.back() == L'\\');
    return base + (separated ? L"" : L"/") + L"user/et_prediction/";
}
} // namespace

CPLMRun::CPLMRun(CPLM* file, const SPlmValueDescriptor* descriptor, int32_t mode, int runSheet)
    : file_(file), mode_(mode), sheet_(runSheet), etp_(EtpFolder(file->ApplicationFolder()))
{
    if (const SPlmRunBestLaps* entry = file->RunBestLaps(runSheet))
        entryFlag_ = entry->flag != 0;
    int first = 0, last = 0;
    file->GetRunLapRange(runSheet, 1, first, last);
    firstLap_ = static_cast<uint16_t>(first);
    lastLap_ = static_cast<uint16_t>(last);
    // Both ends are included: laps 3 to 5 count as 3.
    lapCount_ = static_cast<uint16_t>(lastLap_ - firstLap_ + 1);
    const uint8_t* firstRecord = file->LapRecord(first);
    const uint8_t* lastRecord = file->LapRecord(last);
    // Without both lap records the window keeps its zero length, and later row computations then
    // write no samples.
    if (firstRecord && lastRecord)
    {
        windowStart_ = plm::Get<uint32_t>(firstRecord, plm::lap::kStart);
        // The window runs to the end of the last lap, not its start: a first start of 1000, a last
        // start of 5000 and a last time of 2000 give 6000.
        windowLength_ = plm::Get<uint32_t>(lastRecord, plm::lap::kStart) +
                        plm::Get<uint32_t>(lastRecord, plm::lap::kTime) - windowStart_;
    }
    uint8_t* sheet = file->RunSheet(runSheet);
    // Fills only precise times that are zero, so recorded ones survive: 1234 ms becomes 12340
    // tenths. The result is written into the file object's own run sheet.
    if (descriptor && descriptor->kind == 4 && sheet)
        for (const auto& [precise, legacy] : kTimeTwins)
            if (plm::Get<uint32_t>(sheet, precise) == 0)
                plm::Put<uint32_t>(sheet, precise, plm::Get<uint32_t>(sheet, legacy) * 10);
}

int CPLMRun::RpmRow() const
{
    // The first row with this sensor id decides. If it has no floats or samples the result is -1,
    // and later rows are not tried.
    for (int row = 0; row < file_->PhysicalCount(); ++row)
        if (plm::Get<int16_t>(file_->ChannelRecord(row), plm::chan::kSensorId) == 77)
            return file_->RowFloats(row) && file_->RowSampleCount(row) > 0 ? row : -1;
    return -1;
}

// Index i addresses both rows but comes from the target row's period, so the values line up in
// time only if the RPM row shares that period. An empty window still returns true.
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
    // A start of 2000, a length of 1000 and a period of 10 cover indices 200 to 299.
    const uint64_t first = windowStart_ / p, end = first + windowLength_ / p;
    // The window comes from lap times: both rows are read only within their own counts.
    const uint64_t limit = std::min<uint64_t>(file_->RowSampleCount(row), file_->RowSampleCount(rpmRow));
    for (uint64_t i = first; i < end && i < limit; ++i)
        out[i] = f(rpm[i]);
    return true;
}

bool CPLMRun::ComputeSpeedFromRpm(int row)
{
    const uint8_t* sheet = file_->RunSheet(sheet_);
    int32_t a = sheet ? plm::Get<int32_t>(sheet, plm::run::kTeeth) : 0;
    int32_t b = sheet ? plm::Get<int32_t>(sheet, plm::run::kTeeth2) : 0;
    float c = sheet ? plm::Get<float>(sheet, plm::run::kWheel) : 0.0f;
    // The order of the two tooth counts does not matter, and each default applies separately: 0
    // and 40 give 18 and 40.
    const float small = static_cast<float>(std::min(a, b) == 0 ? 18 : std::min(a, b));
    const float large = static_cast<float>(std::max(a, b) == 0 ? 80 : std::max(a, b));
    if (c == 0.0f)
        c = 1524.0f;
    IUserUnitOfMeasureManager* units = file_->Sensori() ? file_->Sensori()->GetUnits() : nullptr;
    const float* inverse = units ? units->GetSpeedInverseFactorPtr() : nullptr;
    // A missing or zero factor leaves the speed unscaled and avoids dividing by zero.
    const float k = inverse && *inverse != 0.0f ? 1.0f / *inverse : 1.0f;
    // With the defaults and k = 1, 6000 rpm gives 0.1 * 18 * 1524 / 80 = 34.29.
    return OverWindow(row, [&](float rpm) { return rpm / 60000.0f * small * c * k / large; });
}

bool CPLMRun::ComputeScaledRpm(int row)
{
    const int rpmRow = RpmRow();
    const float d = rpmRow >= 0 ? plm::Get<float>(file_->ChannelRecord(rpmRow), plm::chan::kSensorParams) : 0.0f;
    // A zero divisor writes nothing; the result then only tells whether the row lies past the
    // physical ones. Without an RPM row, OverWindow returns false.
    if (rpmRow >= 0 && d == 0.0f)
        return row >= file_->PhysicalCount() && row < file_->RowCount();
    return OverWindow(row, [&](float rpm) { return rpm / d; });
}

void CPLMRun::DetectStartOffset()
{
    uint8_t* sheet = file_->RunSheet(sheet_);
    const int speed = file_->ReferenceRow();
    const SPlmChannelHeader* header = file_->ChannelHeader(speed);
    const float* v = file_->RowFloats(speed);
    // A nonzero offset already in the sheet is kept.
    if (!sheet || plm::Get<uint32_t>(sheet, kTimeStartOffset) != 0 || !header || !v || header->periodMs <= 0)
        return;
    const uint32_t p = static_cast<uint32_t>(header->periodMs), n = windowLength_ / p;
    const uint32_t count = file_->RowSampleCount(speed);
    for (uint32_t i = 1; i < n; ++i)
    {
        // The 64-bit sum cannot wrap for late windows.
        const uint64_t at = (uint64_t(windowStart_) + uint64_t(i) * p) / p;
        if (at >= count)
            break;
        if (v[at] > 0.0f)
        {
            // Stores the time of the sample before the first positive speed: with a period of 10
            // and i = 5, that is 40.
            plm::Put<uint32_t>(sheet, kTimeStartOffset, (i - 1) * p);
            return;
        }
    }
}

CPLMRunSet::CPLMRunSet(CPLM* file, const SPlmValueDescriptor* descriptor, int32_t mode) : file_(file)
{
    // Runs are added in sheet order, so a run's position in the set equals its sheet index.
    for (int i = 0; i < file->RunSheetCount(); ++i)
        runs_.push_back(std::make_unique<CPLMRun>(file, descriptor, mode, i));
}

bool CPLMRunSet::ComputeSpeedFromRpm(int row)
{
    bool ok = true;
    // The call stands before "&& ok" so that a failed run does not stop later runs from being
    // computed.
    for (auto& run : runs_)
        ok = run->ComputeSpeedFromRpm(row) && ok;
    return ok;
}

bool CPLMRunSet::ComputeScaledRpm(int row)
{
    bool ok = true;
    for (auto& run : runs_)
        ok = run->ComputeScaledRpm(row) && ok;
    return ok;
}
