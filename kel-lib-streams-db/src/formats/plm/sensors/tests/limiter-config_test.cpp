/*
 * Feeds small limiter files, written to a temporary directory, through the reader, and gives the
 * section parser and the template writer their input directly. Each case starts from preset
 * values, so a setting the file does not supply shows up as its preset. The reader answers 0 when
 * a closed section carries the wanted id, and -2 when none does or the file cannot be opened.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmLimiterConfig.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

namespace
{
// Only the three numbers are set here; the text fields stay as the struct leaves them. The cases
// below show the presets as 9000, 4 and 2000.
SLimiterConfig Preset()
{
    SLimiterConfig c;
    c.limiter = kLimiterPreset;
    c.ptsNumber = kLimiterPointsPreset;
    c.threshold = kLimiterThresholdPreset;
    return c;
}
} // namespace

TEST(LimiterConfigTest, FirstSectionOfTheLoggerGivesTheNumbers)
{
    struct Case
    {
        const char* what;
        const char* file;
        // The three numbers after the result are checked on failure too: with -2 the config must
        // still hold its presets, even where a rejected section says limiter=1.
        int32_t result;
        float limiter;
        int32_t points;
        float threshold;
    } cases[] = {
        {"all three keys", "{\nid=1234\nlimiter=12500\npts_number=5\nthreshold=1500\n}\n", 0, 12500, 5, 1500},
        {"two sections of one id: the first only",
         "{\nid=1234\nlimiter=11000\n}\n{\nid=1234\nlimiter=12000\npts_number=6\n}\n", 0, 11000, 4, 2000},
        {"another logger first", "{\nid=99\nlimiter=1\n}\n{\nid=1234\nlimiter=10000\n}\n", 0, 10000, 4, 2000},
        {"any three-letter prefix", "{\nID:1234\nlimiter=10000\n}\n", 0, 10000, 4, 2000},
        {"keys in capitals, the last line of a key wins", "{\nid=1234\nLIMITER=10000\nLimiter=10500\nPTS_NUMBER=3\n}\n",
         0, 10500, 3, 2000},
        {"empty and blank values keep the preset", "{\nid=1234\nlimiter=\nthreshold=   \n}\n", 0, 9000, 4, 2000},
        {"a unit after the number, a trailing blank", "{\nid=1234\nthreshold=2500 rpm\nlimiter=9500 \n}\n", 0, 9500, 4,
         2500},
        {"no number at the start gives 0", "{\nid=1234\nlimiter=rpm 9000\npts_number=four\n}\n", 0, 0, 0, 2000},
        {"pts_number is signed", "{\nid=1234\npts_number=-3\n}\n", 0, 9000, -3, 2000},
        {"stray braces around the section", "}\n{\nid=1234\nlimiter=10000\n}\n}\n", 0, 10000, 4, 2000},
        {"CR LF lines", "{\r\nid=1234\r\nlimiter=10000\r\n}\r\n", 0, 10000, 4, 2000},
        {"the id must be exact", "{\nid=1234 \nlimiter=1\n}\n{\nid=01234\nlimiter=1\n}\n", -2, 9000, 4, 2000},
        {"other loggers only", "{\nid=12\nlimiter=1\n}\n", -2, 9000, 4, 2000},
        {"no braces", "id=1234\nlimiter=1\n", -2, 9000, 4, 2000},
        {"a section that never closes", "{\nid=1234\nlimiter=1\n", -2, 9000, 4, 2000},
        {"a key line shorter than the prefix", "{\nid\n}\n", -2, 9000, 4, 2000},
    };
    for (const Case& c : cases)
    {
        testsupport::TempDir dir;
        const std::wstring path = dir.Write("VOR-limiter.txt", c.file).wstring();
        // A fresh config for each case, since the reader leaves alone what it does not find and
        // values would otherwise carry over.
        SLimiterConfig config = Preset();
        EXPECT_EQ(ReadLimiterConfig(path, 1234, config), c.result) << c.what;
        EXPECT_FLOAT_EQ(config.limiter, c.limiter) << c.what;
        EXPECT_EQ(config.ptsNumber, c.points) << c.what;
        EXPECT_FLOAT_EQ(config.threshold, c.threshold) << c.what;
    }

    SLimiterConfig config = Preset();
    EXPECT_EQ(ReadLimiterConfig(L"/nonexistent/VOR-limiter.txt", 1234, config), -2);
}

TEST(LimiterConfigTest, TextsKeepTheValuesAsWritten)
{
    SLimiterConfig config = Preset();
    // The text keeps its leading blank and unit while the number is still read as 10000. The last
    // line must not count as a limiter key: the last line of a key wins, so it would turn 10000
    // into 1.
    ParseLimiterSection({"id=7", "Limiter= 10000 RPM", "pts_number=5", "comment=limiter=1"}, config);
    EXPECT_EQ(config.limiterText, " 10000 RPM");
    EXPECT_EQ(config.ptsNumberText, "5");
    EXPECT_EQ(config.thresholdText, "");
    EXPECT_FLOAT_EQ(config.limiter, 10000);
    EXPECT_EQ(LimiterTemplateSection(7),
              "\n{\nid=7\ncomment=Commento personalizzabile\nlimiter=13000\npts_number=4\nthreshold=2000\n}\n\n");
}
