// Boost-limit compliance of the drag runs, following "FIA.txt" of the application folder: the
// six rows "FlagFIA" ... "Ctr100FIA" and the notes appended to "FIA_comp_output.txt".
#include <algorithm>
#include <memory>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmHelpers.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PBoostLimit.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmSideFiles.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/RunNote.h"
#include "kel-lib-streams-db/src/formats/transforms/Scaler.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

namespace
{
constexpr wchar_t kConfigName[] = L"FIA.txt";
constexpr wchar_t kOutputName[] = L"FIA_comp_output.txt";
// Samples over which a step in the boost signal still changes its smoothed forms: the two-point
// smoothing, the 50-sample window and the shift of 24 back, with room to spare.
constexpr uint64_t kBoostSmoothingReach = 2 + 50 + 24 + 4;

// The lowest row whose name equals one of the role's names exactly; -1 when none.
int RoleRow(const CPLM& file, const SBoostLimitConfig& config, const char* role)
{
    const auto names = config.channels.find(role);
    if (names == config.channels.end())
        return -1;
    // Rows form the outer loop, so row order beats the order of the names: with names A and B, row
    // 2 called B wins over row 5 called A.
    for (int row = 0; row < file.RowCount(); ++row)
        if (std::find(names->second.begin(), names->second.end(), file.RowName(row)) != names->second.end())
            return row;
    return -1;
}

// A setting read with the preset -10; values that fail the test fall back to the default.
template <class Valid>
float Setting(const std::string& text, float fallback, Valid valid)
{
    const float v = plm_side::ReadFloat(text, -10.0f);
    return valid(v) ? v : fallback;
}

// The second percent scaler takes the pressure divided by 1000, the other two take it in mbar. A
// mode other than 1 or 2 gives the difference scaler.
std::unique_ptr<CScaler> MakeScaler(int32_t mode, float mbar)
{
    if (mode == 2)
        return std::make_unique<CScalerPercent2>(mbar / 1000.0f);
    if (mode == 1)
        return std::make_unique<CScalerPercent1>(mbar);
    return std::make_unique<CScalerDifference>(mbar);
}

// A row's samples for writing; none for a missing row.
struct SOutput
{
    float* v = nullptr;
    uint64_t count = 0;
    // Drops a write past the row's end, so the caller can loop to the longest output row without
    // testing the others.
    void Put(uint64_t i, float value) const
    {
        if (i < count)
            v[i] = value;
    }
};
SOutput OutputOf(CPLM& file, int row)
{
    // A row of -1 or one without samples gives a count of 0, which turns each Put into a no-op.
    float* v = row >= 0 ? file.RowFloats(row) : nullptr;
    return v ? SOutput{v, file.RowSampleCount(row)} : SOutput{};
}
} // namespace

namespace
{
int32_t RunIdOf(const CPLM& file, int sheet)
{
    const uint8_t* s = file.RunSheet(sheet);
    return s ? plm::Get<uint16_t>(s, plm::run::kNumber) : 0;
}

// Appends the note; one that cannot be written is skipped.
void AppendNote(const CPLM& file, const plm_side::CRunNote& note)
{
    note.AppendTo(plm_side::SideFilePath(file.ApplicationFolder(), kOutputName));
}
} // namespace

// Gathers what the evaluation needs: the settings, the channel rows, the limit curve and the
// smoothed boost signal. Each early exit goes through finish, which appends the note saying why.
// On the full path this note is dropped, as EvaluateBoostCompliance writes its own. True also
// covers the runs where the check does not apply, so it does not prove that the output rows were
// filled.
bool CPLMRun::ComputeBoostCompliance(int row, int row7, int row8, int row9, int row10, int row11)
{
    SBoostLimitConfig config;
    const std::wstring& folder = file_->ApplicationFolder();
    const int32_t found = ReadBoostLimitConfig(plm_side::SideFilePath(folder, kConfigName), file_->RacerName(), config);
    const int rpm = RoleRow(*file_, config, "RPM"), boost = RoleRow(*file_, config, "Pboost");
    const int boost2 = RoleRow(*file_, config, "Pboost2nd"), throttle = RoleRow(*file_, config, "Throttle");
    plm_side::CRunNote note(RunIdOf(*file_, sheet_), file_->GetFilePath());
    auto finish = [&](bool result) {
        AppendNote(*file_, note);
        return result;
    };
    // No section for the vehicle counts as success: the note tells the user, and the output rows
    // stay as they were.
    if (found != 0)
    {
        note.Add("No matching vehicle, please edit file FIA.txt and add a section with correct values "
                 "\n{\nvehicle=VEHICLE\n}\n");
        return finish(true);
    }
    // The second boost row is not required; without it the first one is used alone. All missing
    // items are noted before leaving, so the user can mend the settings file in one go.
    if (rpm < 0 || boost < 0 || throttle < 0 || config.barometricPressure.empty())
    {
        if (rpm < 0)
            note.Add("Can't find any RPM channel, please edit file FIA.txt and add a line with correct RPM channel "
                     "name 'RPM=CorrectName'");
        if (boost < 0)
            note.Add("Can't find any Pboost channel, please edit file FIA.txt and add a line with correct Pboost "
                     "channel name 'Pboost=CorrectName'");
        if (throttle < 0)
            note.Add("Can't find any Throttle channel, please edit file FIA.txt and add a line with correct "
                     "Throttle channel name 'Throttle=CorrectName'");
        if (config.barometricPressure.empty())
            note.Add("Can't find any Barometric Pressure value, please edit file FIA.txt and add a line with "
                     "'BarometricPressure=Value'");
        return finish(false);
    }
    // An absent curve name means the check is switched off, hence true, while a named curve that
    // cannot be read gives false further down.
    if (config.maxPboostFile.empty())
    {
        note.Add("MaxPboost correction is disabled. To enable it, please edit file FIA.txt and add a line with "
                 "correct file name 'MaxPboost=CorrectFileName.txt'");
        return finish(true);
    }
    // From bar to mbar: 1.013 becomes 1013. The preset -10 becomes -10000, so the test for a
    // negative value also catches unreadable text.
    const float pressure = plm_side::ReadFloat(config.barometricPressure, -10.0f) * 1000.0f;
    if (pressure < 0.0f)
    {
        note.Add("Can't interpret Barometric Pressure value, please edit file FIA.txt and add a line with "
                 "'BarometricPressure=CorrectValue'");
        return finish(false);
    }
    // The preset -10 fails each test below, so unreadable text gives the default. So does a value
    // out of range: a triggerLow of 8 fails v >= 10 and becomes 30.
    SBoostThresholds limits;
    limits.counterLow = Setting(config.counterLow, 5.0f, [](float v) { return v >= 1.0f; });
    limits.triggerLow = Setting(config.triggerLow, 30.0f, [](float v) { return v >= 10.0f; });
    limits.triggerHigh = Setting(config.triggerHigh, 100.0f, [](float v) { return v >= 30.0f; });
    limits.decayApplied = Setting(config.decayApplied, 5.0f, [](float v) { return v > 0.0f; });
    const float toMbar = Setting(config.pboostMulToMbar, 1.0f, [](float v) { return v > 0.0f; });

    // Only a plain name is looked for in the folder; any other reads as a missing file.
    const std::wstring curvePath = plm_side::SideFilePath(folder, config.maxPboostFile);
    const std::vector<std::string> curveLines =
        plm_side::IsPlainFileName(config.maxPboostFile) ? plm_side::ReadLines(curvePath) : std::vector<std::string>();
    CPBoostLimit curve;
    // An empty file ends here too, with the same note as a missing one.
    if (curveLines.empty())
    {
        note.Add("Can't find any file for MaxPboost correction (" + WStringToUtf8(curvePath) + ")");
        note.Add("Please doublecheck the file FIA.txt has a line with 'MaxPboost=CorrectFileName.txt',");
        note.Add("or that the file 'CorrectFileName.txt' is truly existing.");
        return finish(false);
    }
    if (!curve.Load(curveLines))
    {
        note.Add("Can't correctly interpret file " + WStringToUtf8(curvePath));
        return finish(false);
    }

    const SPlmChannelHeader* header = file_->ChannelHeader(boost);
    // Without a usable period the signal stays empty, and the evaluation still runs on an empty
    // series.
    const int32_t pb = header ? header->periodMs : 0;
    std::vector<float> kel_PboostSignal;
    if (pb > 0)
    {
        // Past a row's last sample the signal holds that sample. Once both rows are past theirs
        // the signal is constant, and so are its smoothed forms as soon as the mean, the filter
        // and their shift have gone over it: a longer signal would only repeat that value, which
        // the reads past the end of the series give as well. So it stops there, and its length
        // follows the rows, not the lap times.
        const SPlmChannelHeader* header2 = file_->ChannelHeader(boost2);
        const uint32_t p2 = header2 && header2->periodMs > 0 ? uint32_t(header2->periodMs) : 0;
        const uint64_t held =
            std::max<uint64_t>(file_->RowSampleCount(boost), boost2 < 0 ? 0 : file_->RowSampleCount(boost2)) +
            kBoostSmoothingReach;
        // The window's sample count, cut to what the rows can fill: a 20000 ms window at 10 ms
        // asks for 2000 samples, but a single boost row of 1000 samples limits it to 1000 + 80 =
        // 1080.
        const uint64_t n = std::min<uint64_t>(windowLength_ / uint32_t(pb), held);
        kel_PboostSignal.resize(n);
        for (uint64_t i = 0; i < n; ++i)
        {
            const float b = InterpolatePlmChannelAt(*file_, boost, firstLap_, uint32_t(i * uint32_t(pb)));
            // The factor brings the signal to mbar, the unit of the pressure given to the scaler.
            // Two sensors are averaged first: 1.5 and 1.7 with a factor of 1000 give 1600.
            kel_PboostSignal[i] =
                boost2 < 0 ? b * toMbar
                           : (b + InterpolatePlmChannelAt(*file_, boost2, firstLap_, uint32_t(i * p2))) * 0.5f * toMbar;
        }
    }
    // Both smoothing functions share one signature, so the setting merely picks which is called.
    // The output buffers must be as long as the signal, since a single length is passed for all
    // three; only the filtered one is used afterwards.
    std::vector<float> kel_PboostPostIIR(kel_PboostSignal.size()), kel_PboostFiltered(kel_PboostSignal.size());
    (config.filtering ? FilterBoostFir50 : FilterBoostMovingAverage50)(
        kel_PboostSignal.data(), kel_PboostPostIIR.data(), kel_PboostFiltered.data(),
        static_cast<int32_t>(kel_PboostSignal.size()));
    const std::unique_ptr<CScaler> scaler = MakeScaler(config.pctScaling, pressure);
    SBoostRows rows{row, row7, row8, row9, row10, row11};
    return EvaluateBoostCompliance(rows, rpm, throttle, limits, kel_PboostFiltered, pb, *scaler, curve,
                                   config.output == 1);
}

// Walks the run's window at the flag row's period and compares the smoothed boost with the limit
// for the current RPM. The excess is summed into an integral; a level follows that integral but
// decays while the boost is under the limit. Crossings of the level through the two triggers are
// counted, and the counts decide the flag. The sum, the level, the counters and the flag start at
// zero for each run and pass from sample to sample, so samples must be taken in order.
bool CPLMRun::EvaluateBoostCompliance(const SBoostRows& rows, int rpmRow, int throttleRow,
                                      const SBoostThresholds& limits, const std::vector<float>& kel_PboostFiltered,
                                      int32_t boostPeriodMs, const CScaler& scaler, const CPBoostLimit& curve,
                                      bool steps)
{
    // The flag row sets the time base for all six output rows: they are written at the same index,
    // whatever period their own headers hold.
    const SPlmChannelHeader* header = file_->ChannelHeader(rows.flag);
    if (!header || header->periodMs <= 0 || header->rateHz <= 0)
        return false;
    const uint32_t c = static_cast<uint32_t>(header->periodMs);
    const float rate = static_cast<float>(header->rateHz);
    // k counts samples from the start of the run and i0 shifts them to the run's place in the
    // output rows. With a window start of 5000 ms and a period of 10 ms, k = 0 writes sample 500.
    const uint64_t n = windowLength_ / c, i0 = windowStart_ / c;
    const SOutput flagOut = OutputOf(*file_, rows.flag), limitOut = OutputOf(*file_, rows.limit),
                  valueOut = OutputOf(*file_, rows.value), integralOut = OutputOf(*file_, rows.integral),
                  lowOut = OutputOf(*file_, rows.lowCount), highOut = OutputOf(*file_, rows.highCount);
    // Samples past every output row's end change nothing that is kept.
    const uint64_t reach =
        std::max({flagOut.count, limitOut.count, valueOut.count, integralOut.count, lowOut.count, highOut.count});
    plm_side::CRunNote note(RunIdOf(*file_, sheet_), file_->GetFilePath());
    if (steps)
        note.Add("Computation step values, one line per sample: time ms, RPM, Throttle, ValFIA, LimitFIA, "
                 "IntegFIA, excess level, Ctr30FIA, Ctr100FIA, FlagFIA");
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(kel_PboostFiltered.size(), UINT32_MAX));
    float iPrev = 0.0f, kPrev = 0.0f;
    int32_t lowCount = 0, highCount = 0, flagPrev = 0;
    uint64_t slow = 0;
    for (uint64_t k = 0; k < n && i0 + k < reach; ++k)
    {
        // Time from the start of the run, which is also where the smoothed series begins, so all
        // three inputs are read at the same moment.
        const uint32_t at = static_cast<uint32_t>(k * c);
        const uint64_t i = i0 + k;
        const float w = InterpolateFloatVector(kel_PboostFiltered.data(), count, boostPeriodMs, at);
        const float r = InterpolatePlmChannelAt(*file_, rpmRow, firstLap_, at);
        const float t = InterpolatePlmChannelAt(*file_, throttleRow, firstLap_, at);
        // The curve gives the limit for this RPM in its own scale; the scaler brings it to the
        // scale of the boost signal before the two are compared.
        const float limit = scaler.Scale(curve.ValueAt(r));
        const float excess = w >= limit ? w - limit : 0.0f;
        const bool below = w < limit;
        // Milliseconds spent below 500 RPM without a break; a single sample at 500 or above starts
        // the count again.
        slow = r >= 500.0f ? 0 : slow + c;
        // Excess times seconds: 200 mbar over the limit for a 10 ms sample adds 2.
        float integral = excess * static_cast<float>(c) / 1000.0f + iPrev;
        // Under 2000 RPM or 25 throttle the sum starts over, which also pulls the level down in
        // the next step.
        if (r < 2000.0f || t < 25.0f)
            integral = 0.0f;
        // Under the limit with a sum still standing, the level falls by decayApplied per second: 5
        // at 100 Hz takes off 0.05 per sample. Otherwise it moves by the change of the integral.
        // When the integral has just been reset from 15, a level of 12 goes to -3, and the floor
        // below makes it 0.
        float level = below && integral > 0.0f ? kPrev - limits.decayApplied / rate : kPrev + (integral - iPrev);
        level = std::max(0.0f, level);
        // Counts the upward crossing, not the time above: a level that stays over the trigger adds
        // nothing until it has dropped below and risen again.
        if (level >= limits.triggerLow && kPrev < limits.triggerLow)
            ++lowCount;
        // Half a minute of slow running clears the low crossings; at a 10 ms period that takes
        // 3000 samples in a row. The high count is kept.
        if (slow >= 30000)
            lowCount = 0;
        int32_t flag;
        // One crossing of the high trigger raises the flag at once, while low crossings must add
        // up to counterLow: with the default of 5, the fifth one raises it.
        if (level > limits.triggerHigh && kPrev < limits.triggerHigh)
        {
            ++highCount;
            flag = 1;
        }
        else
            flag = static_cast<float>(lowCount) >= limits.counterLow ? 1 : 0;
        limitOut.Put(i, limit);
        valueOut.Put(i, w);
        integralOut.Put(i, integral);
        lowOut.Put(i, static_cast<float>(lowCount));
        highOut.Put(i, static_cast<float>(highCount));
        // Latches the flag: once raised it holds to the end of the run, even after lowCount has
        // been cleared. The counters are written without such a hold.
        if (flagPrev != 0)
            flag = 1;
        flagOut.Put(i, static_cast<float>(flag));
        if (steps)
        {
            std::string line = std::to_string(at);
            // The order must match the column names in the heading note added before the loop.
            for (float v : {r, t, w, limit, integral, level, float(lowCount), float(highCount), float(flag)})
                line += "\t" + plm_side::FormatFloat(v);
            note.Add(line);
        }
        // The carried values change last, because the crossing tests and the latch above compare
        // with the previous sample.
        flagPrev = flag;
        iPrev = integral;
        kPrev = level;
    }
    if (!steps)
        note.Add("No output requested, to see computation step values please edit file FIA.txt and add a line with "
                 "'output=1'");
    AppendNote(*file_, note);
    return true;
}

bool CPLMRunSet::ComputeBoostCompliance(int row, int row7, int row8, int row9, int row10, int row11)
{
    bool ok = true;
    // The call stands before && so that a failed run does not keep the later ones from being
    // computed. All runs share the same six rows, each writing from its own window start.
    for (auto& run : runs_)
        ok = run->ComputeBoostCompliance(row, row7, row8, row9, row10, row11) && ok;
    return ok;
}
