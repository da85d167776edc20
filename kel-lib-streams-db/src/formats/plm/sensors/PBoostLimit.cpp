/*
 * Reads boost limit settings from text, smooths boost samples and looks up a boost limit by rpm.
 * The settings reader picks the lines that apply to a racer and hands them to the section parser,
 * which fills the caller's config. The two filters share a first smoothing step and a final shift
 * that offsets their delay, and work entirely in buffers the caller provides. The limit curve is
 * separate: Load fills its points, and ValueAt interpolates between them.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/PBoostLimit.h"

#include <algorithm>

#include "kel-lib-streams-db/src/formats/plm/sensors/PlmSideFiles.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

int32_t ReadBoostLimitConfig(const std::wstring& path, const std::string& racer, SBoostLimitConfig& config)
{
    const std::vector<std::string> lines = plm_side::ReadLines(path);
    const std::vector<plm_side::SSection> sections = plm_side::CollectSections(lines);
    // The racer's own section wins, and a file without sections is parsed whole. If there are
    // sections but none matches, the result is -2 and config stays untouched.
    if (const plm_side::SSection* s = plm_side::FindFirstSection(sections, "racer=" + racer))
        ParseBoostLimitSection(s->lines, config);
    else if (sections.empty())
        ParseBoostLimitSection(lines, config);
    else
        return -2;
    return 0;
}

void ParseBoostLimitSection(const std::vector<std::string>& lines, SBoostLimitConfig& config)
{
    struct TextKey
    {
        const char* key;
        std::string SBoostLimitConfig::*field;
    };
    static const TextKey kTexts[] = {{"counter_low=", &SBoostLimitConfig::counterLow},
                                     {"trigger_low=", &SBoostLimitConfig::triggerLow},
                                     {"trigger_high=", &SBoostLimitConfig::triggerHigh},
                                     {"decay_applied=", &SBoostLimitConfig::decayApplied},
                                     {"pboost_mul_to_mbar=", &SBoostLimitConfig::pboostMulToMbar}};
    // The equals sign is part of each key, which keeps "pboost=" from also matching a "pboost2nd="
    // line.
    static const std::pair<const char*, const char*> kRoles[] = {
        {"pboost=", "Pboost"}, {"pboost2nd=", "Pboost2nd"}, {"rpm=", "RPM"}, {"throttle=", "Throttle"}};
    for (const std::string& line : lines)
    {
        auto rest = [&](std::string_view key) { return line.substr(key.size()); };
        if (plm_side::StartsWithNoCase(line, "barometricpressure="))
        {
            config.barometricPressure = rest("barometricpressure=");
            continue;
        }
        const auto role = std::find_if(std::begin(kRoles), std::end(kRoles),
                                       [&](const auto& r) { return plm_side::StartsWithNoCase(line, r.first); });
        if (role != std::end(kRoles))
        {
            // Repeated lines add further channels to a role in file order, whereas a repeated text
            // setting replaces the earlier one.
            config.channels[role->second].push_back(rest(role->first));
            continue;
        }
        // The switches below match whole lines, so another value, such as output=0, leaves the
        // field as the caller set it.
        if (plm_side::StartsWithNoCase(line, "maxpboost="))
            config.maxPboostFile = Utf8ToWString(rest("maxpboost="));
        else if (plm_side::EqualsNoCase(line, "output=1"))
            config.output = 1;
        else if (plm_side::EqualsNoCase(line, "pct_scaling=1"))
            config.pctScaling = 1;
        else if (plm_side::EqualsNoCase(line, "pct_scaling=2"))
            config.pctScaling = 2;
        else if (plm_side::EqualsNoCase(line, "filtering=kel_fir_50"))
            config.filtering = 1;
        else
            for (const TextKey& k : kTexts)
                if (plm_side::StartsWithNoCase(line, k.key))
                {
                    config.*k.field = rest(k.key);
                    break;
                }
    }
}

namespace
{
// The weights are not symmetric, so their order matters: the first applies to the oldest sample of
// the window.
constexpr float kFir50[50] = {
    0.00037235371f, 0.00071548624f, 0.00087240338f, 0.0013691748f,    0.0020805770f,   0.0029675541f,   0.0040353802f,
    0.0053072697f,  0.0068086437f,  0.0085584680f,  0.010565056f,     0.012824534f,    0.015320778f,    0.018026080f,
    0.020902162f,   0.023901321f,   0.026967704f,   0.030038711f,     0.033046577f,    0.035920199f,    0.038587205f,
    0.040976226f,   0.043019373f,   0.044654746f,   0.045828938f,     0.046499334f,    0.046636153f,    0.046224032f,
    0.045263115f,   0.043769531f,   0.041775241f,   0.039327223f,     0.036486022f,    0.033323757f,    0.029921606f,
    0.026366934f,   0.022750171f,   0.019161565f,   0.015687989f,     0.012409875f,    0.0093984809f,   0.0067135333f,
    0.0044013779f,  0.0024936865f,  0.0010067673f,  -0.000058513833f, -0.00071620807f, -0.00099419756f, -0.00093260675f,
    -0.00058179151f};

// The inputs' own two-point smoothing: 0.9 of the previous input plus 0.1 of the current one.
void SmoothTwoPoint(const float* input, float* intermediate, int32_t count)
{
    // The first sample has no predecessor and passes unchanged. Later ones read the input, not the
    // smoothed series: 10, 20 gives 10, 11.
    intermediate[0] = input[0];
    for (int32_t k = 1; k < count; ++k)
        intermediate[k] = input[k - 1] + 0.1f * (input[k] - input[k - 1]);
}

// Moves the series `by` samples towards its start; the freed tail holds the value that stood
// first in it before the move.
void ShiftBack(float* output, int32_t count, int32_t by)
{
    const float tail = output[count - by];
    // Moving 1, 2, 3, 4, 5 by 2 gives 3, 4, 5, 4, 4. by must not exceed count.
    std::copy(output + by, output + count, output);
    std::fill(output + count - by, output + count, tail);
}
} // namespace

void FilterBoostFir50(const float* input, float* intermediate, float* output, int32_t count)
{
    if (count <= 0)
        return;
    SmoothTwoPoint(input, intermediate, count);
    // The first 50 outputs have no full window before them and keep the two-point result; shorter
    // series end here, unshifted.
    std::copy(intermediate, intermediate + std::min(count, 50), output);
    if (count < 50)
        return;
    for (int32_t j = 0; j + 51 <= count; ++j)
    {
        float sum = 0.0f;
        for (int t = 0; t < 50; ++t)
            sum += kFir50[t] * intermediate[j + t];
        // The window covers j to j + 49 and its result goes one past it, so 100 samples fill
        // outputs 50 to 99.
        output[j + 50] = sum;
    }
    // Moves the result from j + 50 to j + 27, beside the heaviest weight, at j + 26.
    ShiftBack(output, count, 23);
}

void FilterBoostMovingAverage50(const float* input, float* intermediate, float* output, int32_t count)
{
    if (count <= 0)
        return;
    SmoothTwoPoint(input, intermediate, count);
    for (int32_t i = 0; i < count; ++i)
    {
        // Near the start the window is shorter: sample 3 averages 4 values, and the divisor
        // follows.
        const int32_t from = std::max(0, i - 49);
        float sum = 0.0f;
        for (int32_t k = from; k <= i; ++k)
            sum += intermediate[k];
        output[i] = sum / static_cast<float>(i - from + 1);
    }
    // The window's middle lies 24.5 samples back, hence the shift by 24. Series under 25 samples
    // stay unshifted.
    if (count >= 25)
        ShiftBack(output, count, 24);
}

bool CPBoostLimit::Load(const std::vector<std::string>& lines)
{
    rpm_.clear();
    boost_.clear();
    for (const std::string& line : lines)
    {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const float rpm = plm_side::ReadFloat(line.substr(0, eq), 0.0f);
        const float bar = plm_side::ReadFloat(line.substr(eq + 1), 0.0f);
        if (rpm > 0.0f && bar > 0.0f)
        {
            // Points keep the order of the lines, and ValueAt needs rpm to rise along them. The
            // limit is scaled by 1000, so 1.5 bar is stored as 1500 mbar.
            rpm_.push_back(rpm);
            boost_.push_back(bar * 1000.0f);
        }
    }
    return rpm_.size() >= 2;
}

float CPBoostLimit::ValueAt(float rpm) const
{
    if (rpm_.empty())
        return 0.0f;
    if (rpm < rpm_.front())
        return boost_.front();
    if (rpm >= rpm_.back())
        return boost_.back();
    for (size_t l = 0; l + 1 < rpm_.size(); ++l)
        if (rpm_[l] <= rpm && rpm < rpm_[l + 1])
            return boost_[l] + (boost_[l + 1] - boost_[l]) * (rpm - rpm_[l]) / (rpm_[l + 1] - rpm_[l]);
    // On a rising curve only a NaN rpm gets here, since it fails every comparison.
    return 0.0f;
}
