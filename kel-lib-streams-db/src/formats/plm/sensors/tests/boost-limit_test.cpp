// "FIA.txt" sections, the two smoothings of the boost signal and the maximum-boost curve.
#include "kel-lib-streams-db/src/formats/plm/sensors/PBoostLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "tests/support/temp-dir.h"

namespace
{
using Roles = std::map<std::string, std::vector<std::string>>;

// Pairs the return code with the settings, so a case can check what was reported as well as what
// was filled in or left alone.
struct Read
{
    int32_t result;
    SBoostLimitConfig config;
};

// Writes the text to a temporary FIA.txt and reads it back for one racer. The pressure starts as
// "preset", so a case that still finds this word shows that the reader did not touch the field.
Read ReadFia(const std::string& text, const std::string& racer = "Ann")
{
    testsupport::TempDir dir;
    Read r;
    r.config.barometricPressure = "preset";
    r.result = ReadBoostLimitConfig(dir.Write("FIA.txt", text).wstring(), racer, r.config);
    return r;
}
} // namespace

TEST(BoostLimitConfig, SectionsOfTheFile)
{
    struct Case
    {
        const char* what;
        std::string text;
        int32_t result;
        std::string pressure;
        Roles roles;
    };
    // A result of 0 does not prove that a section matched, because an empty text gives 0 too; -2
    // means there were braced sections but none for this racer. Names compare exactly, so "ann"
    // and "Ann " both miss "Ann". In the first case RPM=b stands outside the braces and is
    // dropped.
    const Case cases[] = {
        {"stray braces outside the sections", "}\n{\nracer=Ann\nRPM=a\n}\n}\nRPM=b\n", 0, "preset", {{"RPM", {"a"}}}},
        {"no braces: every racer", "racer=Bob\nRPM=a\nBarometricPressure=1.0\n", 0, "1.0", {{"RPM", {"a"}}}},
        {"other racers only: untouched", "{\nracer=Bob\nRPM=a\n}\n{\nracer=ann\nRPM=b\n}\n", -2, "preset", {}},
        {"the first of two equal keys",
         "{\nracer=Ann\nRPM=a\n}\n{\nracer=Ann\nRPM=b\n}\n",
         0,
         "preset",
         {{"RPM", {"a"}}}},
        {"a name with a trailing blank is another racer", "{\nracer=Ann \nRPM=a\n}\n", -2, "preset", {}},
        {"a \"{\" without \"}\" ends the search",
         "{\nracer=Ann\nRPM=a\n}\n{\nracer=Bob\n",
         0,
         "preset",
         {{"RPM", {"a"}}}},
        {"CR LF lines", "{\r\nracer=Ann\r\nThrottle=t\r\n}\r\n", 0, "preset", {{"Throttle", {"t"}}}},
        {"missing file content: nothing", "", 0, "preset", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Read r = ReadFia(c.text);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.config.barometricPressure, c.pressure);
        EXPECT_EQ(r.config.channels, c.roles);
    }
    SBoostLimitConfig config;
    // A path that does not exist is reported like an empty file: 0 and no channels.
    EXPECT_EQ(ReadBoostLimitConfig(L"/nonexistent/FIA.txt", "Ann", config), 0);
    EXPECT_TRUE(config.channels.empty());
}

TEST(BoostLimitConfig, KeysOfASection)
{
    const Read r = ReadFia("{\nracer=Ann\n"
                           "RPM=Engine A\nrpm=engine b\nPBOOST=Boost\npboost2nd=Boost 2\nThrottle=TPS\n"
                           "BarometricPressure= 0.98 bar\nbarometricpressure=1.01\n"
                           "MaxPboost=Kurve \xC3\xBC.txt\n"
                           "Counter_Low=3\ntrigger_low=40\nTRIGGER_HIGH=120\ndecay_applied=7\n"
                           "pboost_mul_to_mbar=1000\n"
                           "Filtering=KEL_FIR_50\npct_scaling=2\n"
                           "# comment\n\n}\n");
    ASSERT_EQ(r.result, 0);
    const SBoostLimitConfig& c = r.config;
    // Letter case in a key does not matter, and each role is stored under one fixed spelling: RPM
    // and rpm both append to "RPM" in file order, and PBOOST goes to "Pboost".
    EXPECT_EQ(c.channels, (Roles{{"RPM", {"Engine A", "engine b"}},
                                 {"Pboost", {"Boost"}},
                                 {"Pboost2nd", {"Boost 2"}},
                                 {"Throttle", {"TPS"}}}));
    // Channel keys collect their values, but a single setting keeps the last one: 1.01 replaces
    // "0.98 bar".
    EXPECT_EQ(c.barometricPressure, "1.01");
    // The file is read as UTF-8: the two bytes C3 BC become one wide character.
    EXPECT_EQ(c.maxPboostFile, L"Kurve \u00fc.txt");
    EXPECT_EQ(c.counterLow, "3");
    EXPECT_EQ(c.triggerLow, "40");
    EXPECT_EQ(c.triggerHigh, "120");
    EXPECT_EQ(c.decayApplied, "7");
    EXPECT_EQ(c.pboostMulToMbar, "1000");
    EXPECT_EQ(c.filtering, 1);
    EXPECT_EQ(c.pctScaling, 2);
    EXPECT_EQ(c.output, 0);
}

// These settings match as a complete line, ignoring letter case, rather than as a key with a
// parsed number. A trailing blank or one more digit therefore leaves the default 0 in place.
TEST(BoostLimitConfig, WholeLineKeys)
{
    struct Case
    {
        const char* line;
        int32_t output, scaling;
        uint8_t filtering;
    };
    const Case cases[] = {
        {"output=1", 1, 0, 0},
        {"Output=1", 1, 0, 0},
        {"output=1 ", 0, 0, 0},
        {"output=10", 0, 0, 0},
        {"PCT_SCALING=1", 0, 1, 0},
        {"pct_scaling=3", 0, 0, 0},
        {"filtering=kel_fir_50x", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        SBoostLimitConfig config;
        ParseBoostLimitSection({c.line}, config);
        EXPECT_EQ(config.output, c.output);
        EXPECT_EQ(config.pctScaling, c.scaling);
        EXPECT_EQ(config.filtering, c.filtering);
    }
}

namespace
{
// The expected first smoothing stage. It mixes in the previous input, not the previous output, so
// one sample affects only itself and its successor. Some tests compare for exact equality, so the
// order of the float operations matters. The input must not be empty, because the first sample is
// copied.
std::vector<float> Smoothed(const std::vector<float>& in)
{
    std::vector<float> s(in.size());
    s[0] = in[0];
    for (size_t k = 1; k < in.size(); ++k)
        s[k] = in[k - 1] + 0.1f * (in[k] - in[k - 1]);
    return s;
}

// The values rise and fall (index 4 gives 18, index 5 gives 10.5), so a result shifted by one
// sample does not pass for the right one.
std::vector<float> Ramp(size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(i * i % 17) + 0.5f * static_cast<float>(i);
    return v;
}

using Filter = void (*)(const float*, float*, float*, int32_t);

std::vector<float> Filtered(Filter f, const std::vector<float>& in, std::vector<float>* mid = nullptr)
{
    // Both buffers start at -1, which the non-negative test inputs cannot produce, so a sample the
    // filter never wrote stands out.
    std::vector<float> m(in.size(), -1.0f), out(in.size(), -1.0f);
    f(in.data(), m.data(), out.data(), static_cast<int32_t>(in.size()));
    if (mid)
        *mid = m;
    return out;
}
} // namespace

TEST(BoostFilters, BelowAndAtFiftySamples)
{
    for (size_t n : {1u, 10u, 49u})
    {
        SCOPED_TRACE(n);
        const std::vector<float> in = Ramp(n);
        std::vector<float> mid;
        EXPECT_EQ(Filtered(FilterBoostFir50, in, &mid), Smoothed(in));
        EXPECT_EQ(mid, Smoothed(in));
    }
    // Exactly 50: no tap sum yet, only the move back by 23 with the tail held.
    const std::vector<float> in = Ramp(50), s = Smoothed(in);
    const std::vector<float> out = Filtered(FilterBoostFir50, in);
    // Samples 23 to 49 move to 0 to 26. From 27 on, the output keeps the smoothed sample 27, not
    // the last sample.
    for (size_t i = 0; i < 50; ++i)
        EXPECT_EQ(out[i], s[i < 27 ? i + 23 : 27]) << i;
    // Nothing written for no samples.
    float none = -1.0f;
    FilterBoostFir50(&none, &none, &none, 0);
    FilterBoostMovingAverage50(&none, &none, &none, -3);
    EXPECT_EQ(none, -1.0f);
}

TEST(BoostFilters, FirTapsInOrderAndTheShift)
{
    // An impulse at 60 smooths into 0.1 at 60 and 0.9 at 61: the taps appear one by one.
    std::vector<float> in(120, 0.0f);
    in[60] = 1.0f;
    const std::vector<float> out = Filtered(FilterBoostFir50, in);
    const float c0 = 0.00037235371f, c1 = 0.00071548624f, c48 = -0.00093260675f, c49 = -0.00058179151f;
    // Output 38 was computed at 61, before the move by 23. The sum there covers samples 11 to 60,
    // so the last tap meets the 0.1 at sample 60. In the same way output 88 comes from 111, whose
    // window starts at 61 and pairs the first tap with the 0.9.
    EXPECT_FLOAT_EQ(out[38], 0.1f * c49);
    EXPECT_FLOAT_EQ(out[39], 0.1f * c48 + 0.9f * c49);
    EXPECT_FLOAT_EQ(out[87], 0.1f * c0 + 0.9f * c1);
    EXPECT_FLOAT_EQ(out[88], 0.9f * c0);
    EXPECT_EQ(out[37], 0.0f);
    EXPECT_EQ(out[89], 0.0f);
    // The taps sum to 1: a constant passes unchanged.
    const std::vector<float> flat = Filtered(FilterBoostFir50, std::vector<float>(80, 1500.0f));
    for (float v : flat)
        EXPECT_NEAR(v, 1500.0f, 0.01f);
    // The last 23 hold what stood at count - 23 before the move, which moved on to count - 46.
    const std::vector<float> ramp = Filtered(FilterBoostFir50, Ramp(90));
    for (size_t i = 90 - 23; i < 90; ++i)
        EXPECT_EQ(ramp[i], ramp[90 - 46]) << i;
    // Output 66 carries the last filtered sample, 89, so the held tail steps back to an earlier
    // value instead of repeating the newest one.
    EXPECT_NE(ramp[90 - 24], ramp[90 - 46]);
}

TEST(BoostFilters, MovingAverage)
{
    // 30 samples: running means of the smoothed input, moved back by 24; the last 24 hold the mean
    // that stood at count - 24 before the move.
    const std::vector<float> in = Ramp(30), s = Smoothed(in);
    const std::vector<float> out = Filtered(FilterBoostMovingAverage50, in);
    // Both bounds are inclusive, hence the + 1 in the end iterator and in the divisor.
    auto mean = [&](size_t from, size_t to) {
        return std::accumulate(s.begin() + from, s.begin() + to + 1, 0.0f) / static_cast<float>(to - from + 1);
    };
    for (size_t i = 0; i < 30; ++i)
        EXPECT_NEAR(out[i], mean(0, i < 6 ? i + 24 : 6), 1e-4f) << i;
    // Below 25 samples no move; from 50 on a window of 50.
    const std::vector<float> s24 = Smoothed(Ramp(24));
    const std::vector<float> out24 = Filtered(FilterBoostMovingAverage50, Ramp(24));
    EXPECT_EQ(out24[0], s24[0]);
    EXPECT_NEAR(out24[23], std::accumulate(s24.begin(), s24.end(), 0.0f) / 24, 1e-4f);
    const std::vector<float> in80 = Ramp(80), s80 = Smoothed(in80);
    const std::vector<float> out80 = Filtered(FilterBoostMovingAverage50, in80);
    // Output 40 stood at 64 before the move by 24, and its window is samples 15 to 64. Unlike the
    // tap sum, the average includes the current sample.
    EXPECT_NEAR(out80[40], std::accumulate(s80.begin() + 15, s80.begin() + 65, 0.0f) / 50, 1e-3f);
    // The tail holds the mean that stood at 80 - 24 = 56, which covers samples 7 to 56.
    EXPECT_NEAR(out80[79], std::accumulate(s80.begin() + 7, s80.begin() + 57, 0.0f) / 50, 1e-3f);
}

TEST(BoostCurve, PointsAndValues)
{
    CPBoostLimit curve;
    // Only 3000=1.5 is usable here: zero, negative and non-numeric entries do not count as points,
    // and a single point is not enough for a curve.
    EXPECT_FALSE(curve.Load({"3000=1.5", "x=1", "0=2", "4000=0", "4000", "5000=-1"}));
    // An unreadable line is skipped without failing the load, and text after the number, such as
    // "bar", is ignored. Boost is stored times 1000, so 2.5 becomes 2500.
    ASSERT_TRUE(curve.Load({"3000=1.5", "junk", "5000 = 2.5 bar", "6000=2.5", "7000=2"}));
    EXPECT_EQ(curve.Rpm(), (std::vector<float>{3000, 5000, 6000, 7000}));
    EXPECT_EQ(curve.Boost(), (std::vector<float>{1500, 2500, 2500, 2000}));
    // Between points the curve is linear: 4000 lies halfway from 3000 to 5000 and gives 2000.
    // Outside the range the nearest end value holds, and a NaN speed gives 0.
    const std::pair<float, float> values[] = {{0, 1500},    {2999, 1500}, {3000, 1500}, {4000, 2000},
                                              {6500, 2250}, {7000, 2000}, {9000, 2000}, {std::nanf(""), 0}};
    for (auto [rpm, boost] : values)
        EXPECT_FLOAT_EQ(curve.ValueAt(rpm), boost) << rpm;
}
