#pragma once
// The boost-limit side file "FIA.txt" (one section per racer), the two smoothings of the boost
// signal and the maximum-boost curve by engine speed.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One section of "FIA.txt" as read: texts kept as written, interpreted by the computation.
struct SBoostLimitConfig
{
    std::wstring maxPboostFile;
    std::string barometricPressure;
    std::string counterLow, triggerLow, triggerHigh, decayApplied, pboostMulToMbar;
    int32_t output = 0;
    int32_t pctScaling = 0;
    uint8_t filtering = 0;
    // "Pboost", "Pboost2nd", "RPM", "Throttle" -> channel names in file order.
    std::map<std::string, std::vector<std::string>> channels;
};

// 0 with the racer's section applied (a file without sections applies whole to every racer);
// -2 with the configuration untouched when sections exist but none is "racer=" + racer.
int32_t ReadBoostLimitConfig(const std::wstring& path, const std::string& racer, SBoostLimitConfig& config);
void ParseBoostLimitSection(const std::vector<std::string>& lines, SBoostLimitConfig& config);

// Both smoothings fill `intermediate` (a two-point smoothing of the input) and `output`, count
// values each; nothing for count <= 0.
// The 50-tap low-pass filter, moved back by 23 samples; below 50 samples only the smoothing.
void FilterBoostFir50(const float* input, float* intermediate, float* output, int32_t count);
// The running mean of up to 50 samples, moved back by 24 samples from 25 samples on.
void FilterBoostMovingAverage50(const float* input, float* intermediate, float* output, int32_t count);

// Maximum boost (mbar) by engine speed, held at both ends, linear in between.
class CPBoostLimit
{
public:
    // "rpm=bar" lines; only lines with both sides above 0 count. False below two points.
    bool Load(const std::vector<std::string>& lines);
    float ValueAt(float rpm) const;
    const std::vector<float>& Rpm() const { return rpm_; }
    const std::vector<float>& Boost() const { return boost_; }

private:
    std::vector<float> rpm_, boost_;
};
