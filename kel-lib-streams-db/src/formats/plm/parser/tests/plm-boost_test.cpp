// Boost-limit compliance of a drag session opened with "FIA.txt" in its application folder: the
// six rows, their state over the run and the notes of "FIA_comp_output.txt".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"

namespace
{
using namespace plmtest;

constexpr const char* kCurve = "3000=1.5\n8000=2.0\n";
// The limit at 6000 rpm with the difference correction at 1010 mbar.
constexpr float kLimit6000 = 1800.0f;
const wchar_t* const kRowNames[6] = {L"FlagFIA", L"LimitFIA", L"ValFIA", L"IntegFIA", L"Ctr30FIA", L"Ctr100FIA"};

PlmRowSpec Row(const std::string& name, int16_t sensor, std::vector<uint16_t> raw)
{
    PlmRowSpec r;
    r.name = name;
    r.sensorId = sensor;
    r.rateCode = 2; // 10 Hz
    r.raw = std::move(raw);
    return r;
}

// One run (id 1) over one lap of the whole session, its 10 Hz rows as loaded values, opened from
// an application folder of its own.
struct BoostSession : AppFolderReader
{
    int opened = 0;

    // Constant rows of n samples unless given.
    std::vector<uint16_t> rpm, boost, throttle, boost2;
    explicit BoostSession(size_t n = 50, uint16_t r = 6000, uint16_t b = 2500, uint16_t t = 100)
        : rpm(n, r), boost(n, b), throttle(n, t), boost2(n, 1500)
    {
    }

    void Open(const std::string& fia, const char* curve = kCurve)
    {
        if (!fia.empty())
            app.Write("FIA.txt", fia);
        if (curve)
            app.Write("curve.txt", curve);
        PlmSessionSpec s;
        s.version = 600;
        s.racer = "Ann";
        s.rows = {Row("RPM", 77, rpm), Row("Boost", 0, boost), Row("TPS", 0, throttle), Row("Boost2", 0, boost2),
                  Row("Motor", 0, std::vector<uint16_t>(rpm.size(), 0))};
        s.runSheets = {1};
        const uint32_t length = static_cast<uint32_t>(rpm.size() * 100);
        s.laps = {PlmLapSpec{length, length, 1, 1}};
        opened = Read(WritePlm(s));
    }
    std::vector<float> Values(const wchar_t* name) const
    {
        const int row = plm->FindChannelByName(name);
        return row >= 0 ? Floats(*plm, row) : std::vector<float>();
    }
    std::string Output() const { return app.Read("FIA_comp_output.txt"); }
};

std::string Fia(const std::string& extra, const std::string& pressure = "BarometricPressure=1.010\n")
{
    return "{\nracer=Ann\nRPM=Motor\nRPM=RPM\nPboost=Boost\nThrottle=TPS\n" + pressure + "MaxPboost=curve.txt\n" +
           extra + "}\n";
}

std::string Note(const std::string& lines) { return "Run 1 of file /s/t.plm\r\n" + lines; }
const std::string kNoOutput = "\tNo output requested, to see computation step values please edit file FIA.txt and "
                              "add a line with 'output=1'\r\n";
} // namespace

TEST(PlmBoostCompliance, SixRowsOverTheRun)
{
    BoostSession s;
    s.Open(Fia(""));
    ASSERT_EQ(s.opened, 1);
    for (const wchar_t* name : kRowNames)
        ASSERT_EQ(s.Values(name).size(), 500u) << name;
    const std::vector<float> flag = s.Values(L"FlagFIA"), limit = s.Values(L"LimitFIA"), value = s.Values(L"ValFIA");
    const std::vector<float> integral = s.Values(L"IntegFIA"), low = s.Values(L"Ctr30FIA"),
                             high = s.Values(L"Ctr100FIA");
    for (size_t k = 0; k < 500; ++k)
    {
        SCOPED_TRACE(k);
        // 700 mbar over the limit for 10 ms: 7 more each sample. The level crosses 30 at the
        // fifth sample and 100 at the fifteenth; the flag then stays although neither count
        // asks for it (one rise, five needed).
        ASSERT_FLOAT_EQ(limit[k], kLimit6000);
        ASSERT_FLOAT_EQ(value[k], 2500.0f);
        ASSERT_NEAR(integral[k], 7.0f * static_cast<float>(k + 1), 1e-2f);
        ASSERT_EQ(low[k], k >= 4 ? 1.0f : 0.0f);
        ASSERT_EQ(high[k], k >= 14 ? 1.0f : 0.0f);
        ASSERT_EQ(flag[k], k >= 14 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(s.Output(), Note(kNoOutput));
}

TEST(PlmBoostCompliance, ThresholdsAndTheirDefaults)
{
    // The level climbs 7 a sample: 7, 14, ... 35 at the fifth, 105 at the fifteenth.
    struct Case
    {
        const char* extra;
        int low, high, flag; // first sample at 1; -1 never
    };
    const Case cases[] = {
        {"", 4, 14, 14},
        {"trigger_low=5\n", 4, 14, 14}, // below 10: ignored
        {"trigger_low=50\n", 7, 14, 14},
        {"trigger_high=20\n", 4, 14, 14}, // below 30: ignored
        {"trigger_high=40\n", 4, 5, 5},
        {"trigger_high=35\n", 4, -1, -1}, // 35 is reached, never risen through
        {"counter_low=1\n", 4, 14, 4},
        {"counter_low=0.5\n", 4, 14, 14}, // below 1: ignored
        {"counter_low=abc\n", 4, 14, 14},
    };
    auto first = [](const std::vector<float>& v) {
        const auto at = std::find(v.begin(), v.end(), 1.0f);
        return at == v.end() ? -1 : static_cast<int>(at - v.begin());
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extra);
        BoostSession s;
        s.Open(Fia(c.extra));
        EXPECT_EQ(first(s.Values(L"Ctr30FIA")), c.low);
        EXPECT_EQ(first(s.Values(L"Ctr100FIA")), c.high);
        EXPECT_EQ(first(s.Values(L"FlagFIA")), c.flag);
    }
}

TEST(PlmBoostCompliance, ScalingFactorsAndSmoothing)
{
    struct Case
    {
        const char* what;
        std::string extra, pressure;
        float limit, value;
    };
    const Case cases[] = {
        {"difference", "", "BarometricPressure=0.990\n", kLimit6000 - 20.0f, 2500.0f},
        {"percent of 1010 mbar", "pct_scaling=1\n", "BarometricPressure=0.505\n", kLimit6000 / 2, 2500.0f},
        {"factor in bar", "PCT_SCALING=2\n", "BarometricPressure=0.5\n", kLimit6000 / 2, 2500.0f},
        {"boost unit factor", "pboost_mul_to_mbar=2\n", "BarometricPressure=1.010\n", kLimit6000, 5000.0f},
        {"ignored unit factor", "pboost_mul_to_mbar=-2\n", "BarometricPressure=1.010\n", kLimit6000, 2500.0f},
        {"second boost channel", "Pboost2nd=Boost2\n", "BarometricPressure=1.010\n", kLimit6000, 2000.0f},
        {"50-tap filter", "filtering=kel_fir_50\n", "BarometricPressure=1.010\n", kLimit6000, 2500.0f},
        {"pressure of letters reads as 0", "", "BarometricPressure=high\n", kLimit6000 - 1010.0f, 2500.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BoostSession s;
        s.Open(Fia(c.extra, c.pressure));
        ASSERT_EQ(s.opened, 1);
        EXPECT_NEAR(s.Values(L"LimitFIA")[250], c.limit, 0.05f);
        EXPECT_NEAR(s.Values(L"ValFIA")[250], c.value, 0.05f);
        EXPECT_EQ(s.Output(), Note(kNoOutput));
    }
}

TEST(PlmBoostCompliance, IntegralHeldAndTheLowCountReset)
{
    // Throttle at 24 %: no integral at all; at 25 % it grows.
    for (uint16_t throttle : {24, 25})
    {
        BoostSession s(50, 6000, 2500, throttle);
        s.Open(Fia(""));
        EXPECT_EQ(s.Values(L"IntegFIA")[100], throttle < 25 ? 0.0f : 707.0f);
    }
    // One second at 6000 rpm, then the engine stopped for 32 s: the integral is 0 from below
    // 2000 rpm on, and the rise counted in the first second is dropped after 30 s under 500 rpm.
    BoostSession s(330);
    std::fill(s.rpm.begin() + 10, s.rpm.end(), 0);
    s.Open(Fia("trigger_high=1000\n"));
    const std::vector<float> integral = s.Values(L"IntegFIA"), low = s.Values(L"Ctr30FIA"), flag = s.Values(L"FlagFIA");
    ASSERT_EQ(integral.size(), 3300u);
    EXPECT_GT(integral[96], 0.0f); // 6000 - 60 x 66 ms above 2000 rpm
    EXPECT_EQ(integral[97], 0.0f); // 6000 - 60 x 70 ms below
    EXPECT_EQ(integral[3000], 0.0f);
    EXPECT_EQ(low[4], 1.0f);
    EXPECT_EQ(low[3098], 1.0f); // 29,990 ms counted from the first sample under 500 rpm
    EXPECT_EQ(low[3099], 0.0f);
    EXPECT_EQ(flag[3299], 0.0f);
}

TEST(PlmBoostCompliance, NotesOfAnUnusableConfiguration)
{
    const std::string missingFile = "\tPlease doublecheck the file FIA.txt has a line with "
                                    "'MaxPboost=CorrectFileName.txt',\r\n\tor that the file 'CorrectFileName.txt' "
                                    "is truly existing.\r\n";
    struct Case
    {
        const char* what;
        std::string fia;
        const char* curve;
        bool computed; // the rows were evaluated
        std::string note;
    };
    const Case cases[] = {
        {"other racers only", "{\nracer=Bob\nRPM=RPM\n}\n", kCurve, false,
         "\tNo matching vehicle, please edit file FIA.txt and add a section with correct values \r\n{\r\n"
         "vehicle=VEHICLE\r\n}\r\n\r\n"},
        {"channels and pressure missing", "{\nracer=Ann\nRPM=rpm\nPboost=Boost\nBarometricPressure=\n}\n", kCurve,
         false,
         "\tCan't find any RPM channel, please edit file FIA.txt and add a line with correct RPM channel name "
         "'RPM=CorrectName'\r\n"
         "\tCan't find any Throttle channel, please edit file FIA.txt and add a line with correct Throttle channel "
         "name 'Throttle=CorrectName'\r\n"
         "\tCan't find any Barometric Pressure value, please edit file FIA.txt and add a line with "
         "'BarometricPressure=Value'\r\n"},
        {"no boost channel", "RPM=RPM\nThrottle=TPS\nBarometricPressure=1\n", kCurve, false,
         "\tCan't find any Pboost channel, please edit file FIA.txt and add a line with correct Pboost channel name "
         "'Pboost=CorrectName'\r\n"},
        {"no curve named", "RPM=RPM\nThrottle=TPS\nPboost=Boost\nBarometricPressure=1\n", kCurve, false,
         "\tMaxPboost correction is disabled. To enable it, please edit file FIA.txt and add a line with correct "
         "file name 'MaxPboost=CorrectFileName.txt'\r\n"},
        {"negative pressure", Fia("", "BarometricPressure=-0.1\n"), kCurve, false,
         "\tCan't interpret Barometric Pressure value, please edit file FIA.txt and add a line with "
         "'BarometricPressure=CorrectValue'\r\n"},
        {"blank pressure", Fia("", "BarometricPressure=  \n"), kCurve, false,
         "\tCan't interpret Barometric Pressure value, please edit file FIA.txt and add a line with "
         "'BarometricPressure=CorrectValue'\r\n"},
        {"curve file missing", Fia(""), nullptr, false,
         "\tCan't find any file for MaxPboost correction (@curve.txt)\r\n" + missingFile},
        {"curve file out of the folder", Fia("MaxPboost=../curve.txt\n"), kCurve, false,
         "\tCan't find any file for MaxPboost correction (@../curve.txt)\r\n" + missingFile},
        {"one usable point", Fia(""), "3000=1.5\n4000=0\nx\n", false,
         "\tCan't correctly interpret file @curve.txt\r\n"},
        // Out of order: 6000 rpm lies below the first point, whose 2000 mbar is the limit. The level
        // then steps 5 a sample onto 100 exactly and past it: no rise through 100, no flag.
        {"curve points out of order", Fia(""), "8000=2.0\njunk\n3000=1.5\n", true, kNoOutput},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BoostSession s;
        s.Open(c.fia, c.curve);
        ASSERT_EQ(s.opened, 1);
        std::string note = c.note;
        for (size_t at; (at = note.find('@')) != std::string::npos;)
            note.replace(at, 1, s.app.str());
        EXPECT_EQ(s.Output(), Note(note));
        const std::vector<float> flag = s.Values(L"FlagFIA");
        ASSERT_EQ(flag.size(), 500u);
        EXPECT_EQ(flag.back(), 0.0f);
        // Rows the computation did not reach keep what they held.
        EXPECT_EQ(s.Values(L"LimitFIA")[10], c.computed ? 2000.0f : 0.0f);
    }
}

TEST(PlmBoostCompliance, StepValuesOnRequest)
{
    BoostSession s;
    s.Open(Fia("output=1\n"));
    ASSERT_EQ(s.opened, 1);
    EXPECT_EQ(s.Values(L"FlagFIA")[14], 1.0f);
    EXPECT_FLOAT_EQ(s.Values(L"LimitFIA")[0], kLimit6000);
    const std::string out = s.Output();
    const std::string head = Note("\tComputation step values, one line per sample: time ms, RPM, Throttle, ValFIA, "
                                  "LimitFIA, IntegFIA, excess level, Ctr30FIA, Ctr100FIA, FlagFIA\r\n");
    ASSERT_EQ(out.substr(0, head.size()), head);
    const std::string first = "\t0\t6000\t100\t2500\t1800\t7\t7\t0\t0\t0\r\n\t10\t6000\t100\t2500\t1800\t14\t";
    EXPECT_EQ(out.substr(head.size(), first.size()), first);
    size_t lines = 0;
    for (char ch : out)
        lines += ch == '\n';
    EXPECT_EQ(lines, 502u);
    EXPECT_EQ(out.find("No output requested"), std::string::npos);
}

TEST(PlmBoostCompliance, SideFilesAbsentOrUnwritable)
{
    // No "FIA.txt": no rows, nothing written.
    BoostSession none;
    none.Open("", nullptr);
    ASSERT_EQ(none.opened, 1);
    EXPECT_EQ(none.plm->FindChannelByName(L"FlagFIA"), -1);
    EXPECT_TRUE(std::filesystem::is_empty(none.app.path()));
    EXPECT_FALSE(std::filesystem::exists("FIA_comp_output.txt"));
    // An output that cannot be written skips the note, never the rows or the open.
    BoostSession blocked;
    std::filesystem::create_directory(blocked.app.path() / "FIA_comp_output.txt");
    blocked.Open(Fia(""));
    ASSERT_EQ(blocked.opened, 1);
    EXPECT_EQ(blocked.Values(L"FlagFIA").back(), 1.0f);
    EXPECT_TRUE(std::filesystem::is_directory(blocked.app.path() / "FIA_comp_output.txt"));
}
