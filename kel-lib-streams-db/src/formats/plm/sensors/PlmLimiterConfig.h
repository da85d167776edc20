#pragma once
// "VOR-limiter.txt": one brace section per logger with the rev limiter, the number of samples
// that must stay above it and the largest rise that still counts as reaching it.
#include <cstdint>
#include <string>
#include <vector>

struct SLimiterConfig
{
    std::string limiterText, ptsNumberText, thresholdText;
    // The caller presets the numbers; an empty text keeps them.
    float limiter = 0.0f;
    int32_t ptsNumber = 0;
    float threshold = 0.0f;
};

// The numbers the computation presets before reading; the template section holds the same
// points and threshold with its own limiter.
constexpr float kLimiterPreset = 9000.0f, kLimiterThresholdPreset = 2000.0f;
constexpr int32_t kLimiterPointsPreset = 4;
constexpr float kLimiterTemplate = 13000.0f;

// 0 when the first section whose id line (past its first three characters) is the logger id in
// decimal was applied; -2 when none matches, the configuration untouched.
int32_t ReadLimiterConfig(const std::wstring& path, uint32_t loggerId, SLimiterConfig& config);
// The last line of each key wins; then the three texts are read as numbers.
void ParseLimiterSection(const std::vector<std::string>& lines, SLimiterConfig& config);
// The section appended for a logger the file does not know, lines joined by LF.
std::string LimiterTemplateSection(uint32_t loggerId);
