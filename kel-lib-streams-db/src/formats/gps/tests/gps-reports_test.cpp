/*
 * Checks the exact text of the statistics report and the sample listing. The statistics tests fill
 * an SStatGPS by hand and print it through an empty trace, so their numbers depend on no
 * acceptance rule. The listing tests feed raw samples through AddRawSample first and then compare
 * what WriteSamplesReport writes. Most comparisons cover the whole string, so a changed column
 * width, padding or number format fails here.
 */
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"

#include "kel-lib-streams-db/src/formats/gps/tests/gps-fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// A label in its 27 columns.
std::string Col(const std::string& label) { return label + std::string(27 - label.size(), ' '); }

// Detail lines below a count are indented by 33 spaces, six more than the 27 columns of a label.
const std::string kIndent(33, ' ');

// The arguments stand in the order in which the report prints them: wrong mclk, highest mclk, last
// correct gps mclk, then the value as ten hex digits.
SGpsClockEvent* Event(uint32_t mclk, uint32_t highest, uint32_t last, uint64_t offset)
{
    return new SGpsClockEvent{mclk, highest, last, offset};
}

// A sample on the equator at longitude 0, moving at 5 m/s (300, 400, 0 cm/s).
SGpsRawSample OnEquator(uint32_t mclk, uint32_t itow, uint32_t diagnostic, uint8_t fix = 3)
{
    SGpsRawSample s = gpsfix::Blank(mclk, itow, fix, 2100);
    // In centimetres this is 6378137 m, the equatorial radius of the WGS84 ellipsoid, so the point
    // lies at height 0.
    s.ecefX = 637813700;
    s.ecefVx = 300;
    s.ecefVy = 400;
    SetGpsPdop(s, 12);
    SetGpsDiagnostic(s, diagnostic);
    return s;
}

// The trace stays empty on purpose: the report takes its numbers from the stats argument.
std::string StatisticsText(SStatGPS& stats)
{
    CNavSolSamples trace;
    std::ostringstream out;
    trace.WriteStatisticsReport("Title", out, stats);
    return out.str();
}
} // namespace

TEST(GpsReports, StatisticsOfOkAndFixedSamples)
{
    SStatGPS stats;
    stats.goodSamples = 3;
    // The total is 3 ok + 1 fixed = 4, which gives the 75 and 25 pct below.
    stats.clockFixed.push_back(Event(15200, 10200, 10000, 0x1c));
    const std::string expected = "\nTitle\n" + Col("N ok") + "3 [75 pct]\n" + Col("N err clock definitely") +
                                 "0 [0 pct]\n" + Col("N err clock fixed") + "1 [25 pct]\n" + kIndent +
                                 "wrong mclk 15200 highest mclk 10200 last correct gps mclk 10000 0x000000001c\n" +
                                 Col("N err fix") + "0 [0 pct]\n" + Col("N dup mclock") + "0 [0 pct]\n" +
                                 Col("N err bad length") + "0 [0 pct]\n" + Col("N reset") + "0\n";
    EXPECT_EQ(StatisticsText(stats), expected);
}

TEST(GpsReports, StatisticsOfEveryKind)
{
    SStatGPS stats;
    stats.goodSamples = 2;
    stats.clockDefinitelyWrong.push_back(Event(900, 1000, 800, 0x10));
    stats.clockFixed.push_back(Event(5000, 1200, 1100, 0x48));
    // The duplicate gets a percentage of the total of nine, 11.1111, without being part of it. The
    // expected text also pins the order: the line of this event comes before the "N dup mclock"
    // count, and the lines per fix kind come after it.
    stats.duplicateClocks.push_back(Event(1100, 1300, 1100, 0x80));
    // Given as 7 before 0, but printed in ascending order of the fix kind. The counts 2 and 1 add
    // up to the 3 shown for "N err fix".
    stats.errorsByFix = {{7, 2}, {0, 1}};
    stats.badLengths = {0x10, 0x2a};
    // Resets are printed as a bare count, without a percentage, and do not enter the total.
    stats.resets = 4;
    // total: 2 ok + 1 definitely + 1 fixed + 2 bad lengths + 3 without fix (duplicates not counted)
    const std::string expected =
        "\nTitle\n" + Col("N ok") + "2 [22.2222 pct]\n" + Col("N err clock definitely") + "1 [11.1111 pct]\n" +
        kIndent + "wrong mclk 900 highest mclk 1000 last correct gps mclk 800 0x0000000010\n" +
        Col("N err clock fixed") + "1 [11.1111 pct]\n" + kIndent +
        "wrong mclk 5000 highest mclk 1200 last correct gps mclk 1100 0x0000000048\n" + Col("N err fix") +
        "3 [33.3333 pct]\n" + kIndent + "wrong mclk 1100 highest mclk 1300 last correct gps mclk 1100 0x0000000080\n" +
        Col("N dup mclock") + "1 [11.1111 pct]\n" + kIndent + "fix 0 N err 1 [11.1111 pct]\n" + kIndent +
        "fix 7 N err 2 [22.2222 pct]\n" + Col("N err bad length") + "2 [22.2222 pct]\n" +
        " 0x0000000010, 0x000000002a,\n" + Col("N reset") + "4\n";
    EXPECT_EQ(StatisticsText(stats), expected);
}

TEST(GpsReports, NothingCountedWritesNothing)
{
    // Duplicates and resets alone leave the total at 0, and then not even the title is written.
    SStatGPS stats;
    stats.duplicateClocks.push_back(Event(1, 2, 3, 4)); // not part of the total
    stats.resets = 2;
    EXPECT_EQ(StatisticsText(stats), "");

    // For a trace without samples the marker times passed in must not bring out a heading or a
    // marker line either, for both record types.
    CNavSolSamples empty;
    std::ostringstream out;
    empty.WriteStreamStatistics(out);
    empty.WriteSamplesReport(out, {0, 1}, 0, false);
    empty.WriteSamplesReport(out, {0, 1}, 0, true);
    CNavSolSamplesDouble emptyDouble;
    emptyDouble.WriteSamplesReport(out, {0}, 0, true);
    EXPECT_EQ(out.str(), "");
}

// The two signs that open a line follow the master clock step against the ITOW step: 150 against
// 100 gives ++, 50 against 100 gives --, equal steps give ==. The first sample is measured from
// zero, 1000 against 5000, hence --.
TEST(GpsReports, ListingOfReceivedSamplesWithMarkersAndSynchEvents)
{
    CNavSolSamples trace;
    // The diagnostic value changes at 1250, 1400 and 1500, and these are the synch events expected
    // at the end. The first sample has no predecessor and makes none.
    const SGpsRawSample samples[] = {
        OnEquator(1000, 5000, 0x1000), OnEquator(1100, 5100, 0x1000), OnEquator(1250, 5200, 0x2000, 2),
        OnEquator(1300, 5300, 0x2000), OnEquator(1400, 5400, 0x3000), OnEquator(1500, 5500, 0x2000),
    };
    for (const SGpsRawSample& s : samples)
        trace.AddRawSample(uint64_t{s.timeMs} * 1000, &s);
    std::ostringstream out;
    // The expected marker lines show the latest sample time not after the marker, so marker 1200
    // prints as 1100. Each stands ahead of a different sample: marker 1250 comes only before the
    // line of 1300.
    trace.WriteSamplesReport(out, {1100, 1200, 1250}, 0, true);

    // The part shared by all six lines: the position never changes, so dist is 0, and the velocity
    // of 300 and 400 cm/s gives 500 cm/s, printed as 5 m/s.
    const std::string tail = " nSV 09 Pacc 0000000150 Sacc 000040 PDOP 00012 ECEF 637813700,0,0 dist 0 speed 5\n";
    const std::string stars = " " + std::string(97, '*') + " \n";
    const std::string expected =
        "\nGPS samples\n"
        " -- mclk       1000 [      1000] MC-ITOW          0 ITOW       5000 [      5000] FW-Diag 0x00001000"
        " week 02100 -FIX- 3" +
        tail + "1 1100" + stars +
        " == mclk       1100 [       100] MC-ITOW          0 ITOW       5100 [       100] FW-Diag 0x00001000"
        " week 02100 -FIX- 3" +
        tail + "2 1100" + stars +
        " ++ mclk       1250 [       150] MC-ITOW         50 ITOW       5200 [       100] FW-Diag 0x00002000"
        " week 02100 NoFix 2" +
        tail + "3 1250" + stars +
        " -- mclk       1300 [        50] MC-ITOW          0 ITOW       5300 [       100] FW-Diag 0x00002000"
        " week 02100 -FIX- 3" +
        tail +
        " == mclk       1400 [       100] MC-ITOW          0 ITOW       5400 [       100] FW-Diag 0x00003000"
        " week 02100 -FIX- 3" +
        tail +
        " == mclk       1500 [       100] MC-ITOW          0 ITOW       5500 [       100] FW-Diag 0x00002000"
        " week 02100 -FIX- 3" +
        tail +
        "\nMASTERCLOCK-ITOW SYNCH EVENTS\n"
        "mclock: 1250 FW-Diag 0x00002000\n"
        "mclock: 1400 FW-Diag 0x00003000\n"
        "mclock: 1500 FW-Diag 0x00002000\n";
    EXPECT_EQ(out.str(), expected);
}

TEST(GpsReports, ListingOfAcceptedSamplesOnly)
{
    CNavSolSamples trace;
    const SGpsRawSample a = OnEquator(1000, 5000, 0x1000);
    const SGpsRawSample b = OnEquator(1100, 5100, 0x1000);
    SGpsRawSample refused = b;
    refused.timeMs = 1200; // the same solution again: refused
    ASSERT_TRUE(trace.AddRawSample(1000000, &a));
    ASSERT_TRUE(trace.AddRawSample(1100000, &b));
    ASSERT_FALSE(trace.AddRawSample(1200000, &refused));
    std::ostringstream accepted, received;
    trace.WriteSamplesReport(accepted, {}, 0, false);
    trace.WriteSamplesReport(received, {}, 0, true);
    const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    // Two line ends come from the heading, which starts with an empty line, and one from each
    // sample. The diagnostic value stays the same, so no synch section adds lines.
    EXPECT_EQ(lines(accepted.str()), 2 + 2);
    EXPECT_EQ(lines(received.str()), 2 + 3);
    EXPECT_EQ(accepted.str().find("mclk       1200"), std::string::npos);
}

TEST(GpsReports, ListingOfDoubleRecords)
{
    CNavSolSamplesDouble trace;
    SGpsRawSampleDouble s;
    std::memset(&s, 0, sizeof s);
    // The fraction shows that the double listing prints the master clock unrounded, while its step
    // in brackets is cut to 1000. ECEF values appear with six significant digits, 6.37814e+08.
    s.timeMs = 1000.75f;
    SetGpsItow(s, 5000);
    SetGpsWeek(s, 2100);
    s.fixKind = 3;
    s.ecefX = 637813700.0;
    s.ecefVx = 300.0;
    s.ecefVy = 400.0;
    s.positionAccCm = 150;
    s.speedAccCmS = 40;
    s.satellites = 9;
    trace.AddRawSample(1000000, &s);
    std::ostringstream out;
    trace.WriteSamplesReport(out, {}, 0, true);
    EXPECT_EQ(out.str(),
              "\nGPS samples\n"
              " -- mclk    1000.75 [      1000] MC-ITOW          0 ITOW       5000 [      5000]"
              " week  2100 -FIX- 3 nSV  9 Pacc        150 Sacc     40 ECEF 6.37814e+08,0,0 dist 0 speed 5\n");
}
