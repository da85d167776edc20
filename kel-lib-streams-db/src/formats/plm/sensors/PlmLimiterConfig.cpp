/*
 * Reads one logger's limiter settings from a text file of brace sections and writes the template
 * section for a logger. The section helpers split the file, the id line picks the section, and its
 * lines are stored as texts before they become numbers. The numbers already in the configuration
 * serve as fallbacks, so they must be set before reading.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmLimiterConfig.h"

#include "kel-lib-streams-db/src/formats/plm/sensors/PlmSideFiles.h"

int32_t ReadLimiterConfig(const std::wstring& path, uint32_t loggerId, SLimiterConfig& config)
{
    const std::string id = std::to_string(loggerId);
    // The id follows three characters, as in "id=1234"; the size test comes first because compare
    // throws when it starts past the end.
    for (const plm_side::SSection& s : plm_side::CollectSections(plm_side::ReadLines(path)))
        if (s.key.size() >= 3 && s.key.compare(3, std::string::npos, id) == 0)
        {
            ParseLimiterSection(s.lines, config);
            return 0;
        }
    return -2;
}

void ParseLimiterSection(const std::vector<std::string>& lines, SLimiterConfig& config)
{
    struct Key
    {
        const char* lower;
        std::string SLimiterConfig::*text;
    };
    // Keys must be lower case, since StartsWithNoCase folds only the line.
    static const Key kKeys[] = {{"limiter=", &SLimiterConfig::limiterText},
                                {"pts_number=", &SLimiterConfig::ptsNumberText},
                                {"threshold=", &SLimiterConfig::thresholdText}};
    for (const std::string& line : lines)
        for (const Key& k : kKeys)
            if (plm_side::StartsWithNoCase(line, k.lower))
                config.*k.text = line.substr(std::char_traits<char>::length(k.lower));
    config.limiter = plm_side::ReadFloat(config.limiterText, config.limiter);
    config.ptsNumber = plm_side::ReadInt(config.ptsNumberText, config.ptsNumber);
    config.threshold = plm_side::ReadFloat(config.thresholdText, config.threshold);
}

std::string LimiterTemplateSection(uint32_t loggerId)
{
    return "\n{\nid=" + std::to_string(loggerId) +
           "\ncomment=Commento personalizzabile\nlimiter=13000\npts_number=4\nthreshold=2000\n}\n\n";
}
