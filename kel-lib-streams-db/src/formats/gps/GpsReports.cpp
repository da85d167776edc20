// The text reports of a GPS trace: acquisition statistics and the sample listings. The stream's
// formatting state is part of the text: a listing line sets the fill to '0' for its diagnostic
// word and leaves it so for the rest of the line.
#include <cmath>
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-streams-db/src/formats/DataStreamSample.h"
#include "kel-lib-streams-db/src/formats/gps/GpsRawFields.h"
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"

namespace
{
// Writes a trace as text: WriteStatisticsReport prints counts with percentages, and the two
// WriteSamplesReport methods print one line per sample. Both hand the received or the accepted
// samples to WriteListing, which adds marker rows and calls back the trace's WriteSampleLine for
// the record type. WriteListing also carries the previous time and ITOW, from which the clock
// steps in a line are computed. A callback run after each line lets the SGpsRawSample listing
// gather unusual diagnostic words for a closing section.
constexpr uint32_t kNormalDiagnostic = 0x1000;
// The single-precision value of 0.01: centimetres per second to metres per second.
constexpr double kCmToM = 0.009999999776482582;

std::string Label(const char* text)
{
    // Padding goes only up to 27 characters, so that the counts line up. The size test matters
    // because resize would cut a longer label.
    std::string label(text);
    if (label.size() < 27)
        label.resize(27, ' ');
    return label;
}

// 3 of 12 gives 25. The total must not be 0, which WriteStatisticsReport checks before its first
// line.
float Percent(uint64_t count, uint64_t total) { return static_cast<float>(count) * 100.0f / static_cast<float>(total); }

// "<label><count> [<pct> pct]" and the end of the line.
void CountLine(std::ostream& out, const char* label, uint64_t count, uint64_t total)
{
    out << Label(label) << count << " [" << Percent(count, total) << " pct]" << std::endl;
}

// " 0x" and the value in ten lower-case hexadecimal digits; decimal and blank fill after.
void Hex10(std::ostream& out, uint64_t value)
{
    // The width applies to the next item alone, but base and fill persist and are therefore set
    // back here. 0x12ab is written as 00000012ab; a value of more than ten digits is written in
    // full.
    out << " 0x" << std::hex << std::setfill('0') << std::setw(10) << value << std::dec << std::setfill(' ');
}

void EventLine(std::ostream& out, const SGpsClockEvent& event)
{
    out << std::string(33, ' ') << "wrong mclk " << event.masterClock << " highest mclk " << event.highestMasterClock
        << " last correct gps mclk " << event.lastGoodMasterClock;
    Hex10(out, event.value);
    out << std::endl;
}

void EventLines(std::ostream& out, const std::vector<SGpsClockEvent*>& events)
{
    // Null entries are skipped, though they still count in the totals, which use the size of the
    // list.
    for (const SGpsClockEvent* event : events)
        if (event != nullptr)
            EventLine(out, *event);
}

// The clock step mark: master clock and ITOW advanced alike, or one more than the other.
const char* StepMark(uint32_t time, uint32_t itow, uint32_t previousTime, uint32_t previousItow)
{
    // Unsigned subtraction gives the right step even when a counter wraps: from 4294967290 to 94
    // is 100. A master clock step of 101 against an ITOW step of 100 gives 1 and so " ++".
    const int32_t d = static_cast<int32_t>((time - previousTime) - (itow - previousItow));
    return d > 0 ? " ++" : d < 0 ? " --" : " ==";
}

// Distance (m) from the reference to an earth-centred position in centimetres.
double DistanceFrom(double refLatitude, double refLongitude, int32_t x, int32_t y, int32_t z)
{
    // The haversine distance runs along the surface, so a difference in height does not show in
    // it.
    SEcefPositionCm position;
    position.x = x;
    position.y = y;
    position.z = z;
    double latLon[2] = {0.0, 0.0};
    position.ToLatLon(latLon);
    return HaversineDistance(refLatitude, refLongitude, latLon[0], latLon[1]);
}

uint32_t TruncatedTime(float t)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(datastream_detail::TruncToInt64(static_cast<double>(t))));
}
int32_t TruncatedCm(double v)
{
    // The low 32 bits are kept and read as signed, so -637.9 becomes -637.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(datastream_detail::TruncToInt64(v))));
}

// This pair of overloads lets WriteListing treat both record kinds alike: the time in whole
// milliseconds, whether stored as an integer or as a float.
uint32_t ListingTime(const SGpsRawSample& s) { return s.timeMs; }
uint32_t ListingTime(const SGpsRawSampleDouble& s) { return TruncatedTime(s.timeMs); }

// The listing of both record kinds; `each` sees every sample after its line.
template <class Records, class Each>
void WriteListing(CGPSSamples& trace, std::ostream& out, const Records& samples, const std::vector<uint32_t>& markers,
                  uint64_t reference, Each each)
{
    if (samples.empty())
        return;
    out << std::endl << "GPS samples" << std::endl;
    // The reference packs two signed numbers in units of 1e-7 degrees, latitude in the low half
    // and longitude in the high half. The casts through 32 bits restore the sign: a low half of
    // 454642000 is 45.4642 degrees, and 0xFFFFFFFF is -0.0000001.
    const double refLatitude = static_cast<int32_t>(static_cast<uint32_t>(reference)) * 1e-7;
    const double refLongitude = static_cast<int32_t>(static_cast<uint32_t>(reference >> 32)) * 1e-7;
    int32_t counter = 1;
    // Starting from 0 lets a marker earlier than the first sample appear above it. It also makes
    // the bracketed steps of the first line the full time and ITOW.
    uint32_t previousTime = 0;
    uint32_t previousItow = 0;
    const uint32_t firstTime = ListingTime(samples.front());
    const uint32_t firstItow = GpsItow(samples.front());
    for (const auto& s : samples)
    {
        const uint32_t time = ListingTime(s);
        // At most one marker row is written ahead of a sample. The counter numbers the marker
        // rows, not the samples.
        for (const uint32_t m : markers)
        {
            if (previousTime <= m && m <= time)
            {
                out << counter << " " << m << " " << std::string(97, '*') << " " << std::endl;
                ++counter;
                break;
            }
        }
        trace.WriteSampleLine(out, s, firstTime, firstItow, previousTime, previousItow, refLatitude, refLongitude);
        each(s);
        // Updated last, because the marker test and the sample line both need the values of the
        // sample before.
        previousTime = time;
        previousItow = GpsItow(s);
    }
}

// The fields after the diagnostic word that both record kinds write alike, up to " ECEF ".
template <class R>
void WriteFixAndAccuracy(std::ostream& out, const R& s)
{
    // The fill is left as found: a week of 2200 reads 02200 after a diagnostic word and is padded
    // with a blank where none was written.
    out << " week " << std::setw(5) << GpsWeek(s);
    // The casts to unsigned make byte-sized fields print as numbers and not as characters.
    out << (s.fixKind >= 3 ? " -FIX- " : " NoFix ") << static_cast<unsigned>(s.fixKind);
    out << " nSV " << std::setw(2) << static_cast<unsigned>(s.satellites) << " Pacc " << std::setw(10)
        << s.positionAccCm << " Sacc " << std::setw(6) << s.speedAccCmS;
}

// " mclk ", the clock steps, " MC-ITOW " and " ITOW " of a line; the time itself is written by
// the caller's `time`.
template <class Time>
void WriteClockFields(std::ostream& out, Time time, uint32_t t, uint32_t itow, uint32_t firstTime, uint32_t firstItow,
                      uint32_t previousTime, uint32_t previousItow)
{
    out << StepMark(t, itow, previousTime, previousItow);
    // The blank fill is set again because the line before may have left '0'. The time is printed
    // in its own type, while the steps use its whole-millisecond form t.
    out << " mclk " << std::setfill(' ') << std::setw(10) << time << " [" << std::setw(10)
        << static_cast<int32_t>(t - previousTime) << "]";
    // The drift between the clocks since the first sample: 60003 ms on the master clock against
    // 60000 ms of ITOW gives 3.
    out << " MC-ITOW " << std::setw(10) << static_cast<int32_t>((t - firstTime) - (itow - firstItow));
    out << " ITOW " << std::setw(10) << itow << " [" << std::setw(10) << static_cast<int32_t>(itow - previousItow)
        << "]";
}
} // namespace

void CGPSSamples::WriteStatisticsReport(const std::string& title, std::ostream& out, const SStatGPS& stats)
{
    uint64_t noFix = 0;
    for (const auto& [kind, count] : stats.errorsByFix)
        noFix += count;
    // Duplicate master clocks are not part of the total, though their count is shown against it.
    // With 90 good, 4 wrong, 2 fixed, 1 bad length and 3 without fix the total is 100, and 5
    // duplicates read 5 pct on top.
    const uint64_t total = uint64_t{stats.goodSamples} + stats.clockDefinitelyWrong.size() + stats.clockFixed.size() +
                           stats.badLengths.size() + noFix;
    if (total == 0)
        return;
    out << std::endl << title << std::endl;
    CountLine(out, "N ok", stats.goodSamples, total);
    CountLine(out, "N err clock definitely", stats.clockDefinitelyWrong.size(), total);
    EventLines(out, stats.clockDefinitelyWrong);
    CountLine(out, "N err clock fixed", stats.clockFixed.size(), total);
    EventLines(out, stats.clockFixed);
    CountLine(out, "N err fix", noFix, total);
    EventLines(out, stats.duplicateClocks);
    CountLine(out, "N dup mclock", stats.duplicateClocks.size(), total);
    for (const auto& [kind, count] : stats.errorsByFix)
        out << std::string(33, ' ') << "fix " << kind << " N err " << count << " [" << Percent(count, total) << " pct]"
            << std::endl;
    CountLine(out, "N err bad length", stats.badLengths.size(), total);
    if (!stats.badLengths.empty())
    {
        for (const uint64_t value : stats.badLengths)
        {
            Hex10(out, value);
            out << ",";
        }
        out << std::endl;
    }
    // Resets are not samples, so they get no percentage.
    out << Label("N reset") << stats.resets << std::endl;
}

void CGPSSamples::WriteStreamStatistics(std::ostream& out)
{
    WriteStatisticsReport("GPS samples in normal data stream", out, stats_);
}

void CNavSolSamples::WriteSamplesReport(std::ostream& out, const std::vector<uint32_t>& markers, uint64_t reference,
                                        bool full)
{
    struct SSynchEvent
    {
        uint32_t time;
        uint32_t diagnostic;
    };
    std::vector<SSynchEvent> events;
    const auto note = [&](const SGpsRawSample& s) {
        // Filled while the listing is being written, so the section below has to come after it.
        if (GpsDiagnostic(s) != kNormalDiagnostic)
            events.push_back({s.timeMs, GpsDiagnostic(s)});
    };
    if (full)
        WriteListing(*this, out, GetReceivedSamples(), markers, reference, note);
    else
        WriteListing(*this, out, samples_.Accepted(), markers, reference, note);
    if (events.empty())
        return;
    out << std::endl << "MASTERCLOCK-ITOW SYNCH EVENTS" << std::endl;
    for (size_t i = 0; i < events.size(); ++i)
    {
        // Only changes are written: the words 0x1001, 0x1001, 0x1003 give two lines. Normal words
        // were never noted, so the same unusual word before and after a normal stretch also gives
        // one line.
        if (i > 0 && events[i].diagnostic == events[i - 1].diagnostic)
            continue;
        out << "mclock: " << events[i].time << " FW-Diag 0x" << std::hex << std::setfill('0') << std::setw(8)
            << events[i].diagnostic << std::dec << std::endl;
    }
}

void CNavSolSamples::WriteSampleLine(std::ostream& out, const SGpsRawSample& s, uint32_t firstTime, uint32_t firstItow,
                                     uint32_t previousTime, uint32_t previousItow, double refLatitude,
                                     double refLongitude)
{
    const uint32_t itow = GpsItow(s);
    WriteClockFields(out, s.timeMs, s.timeMs, itow, firstTime, firstItow, previousTime, previousItow);
    // Decimal must be restored before the week and the accuracies follow.
    out << " FW-Diag 0x" << std::setfill('0') << std::hex << std::setw(8) << GpsDiagnostic(s) << std::dec;
    WriteFixAndAccuracy(out, s);
    out << " PDOP " << std::setw(5) << GpsPdop(s);
    out << " ECEF " << s.ecefX << "," << s.ecefY << "," << s.ecefZ;
    out << " dist " << DistanceFrom(refLatitude, refLongitude, s.ecefX, s.ecefY, s.ecefZ);
    // Converted to double before squaring, as a 32-bit square would overflow above 46340 cm/s.
    // Components 300, 400 and 0 give 500 cm/s, printed as 5.
    const double vx = s.ecefVx, vy = s.ecefVy, vz = s.ecefVz;
    out << " speed " << std::sqrt(vx * vx + vy * vy + vz * vz) * kCmToM << std::endl;
}

void CNavSolSamplesDouble::WriteSamplesReport(std::ostream& out, const std::vector<uint32_t>& markers,
                                              uint64_t reference, bool full)
{
    // This record kind has no diagnostic word, so there is nothing to collect and no closing
    // section.
    const auto none = [](const SGpsRawSampleDouble&) {};
    if (full)
        WriteListing(*this, out, GetReceivedSamples(), markers, reference, none);
    else
        WriteListing(*this, out, samples_.Accepted(), markers, reference, none);
}

void CNavSolSamplesDouble::WriteSampleLine(std::ostream& out, const SGpsRawSampleDouble& s, uint32_t firstTime,
                                           uint32_t firstItow, uint32_t previousTime, uint32_t previousItow,
                                           double refLatitude, double refLongitude)
{
    // The time is shown as stored, while the steps are computed from its truncated value.
    WriteClockFields(out, s.timeMs, TruncatedTime(s.timeMs), GpsItow(s), firstTime, firstItow, previousTime,
                     previousItow);
    WriteFixAndAccuracy(out, s);
    out << " ECEF " << s.ecefX << "," << s.ecefY << "," << s.ecefZ;
    // The coordinates are printed as stored, but the distance is taken from whole centimetres, the
    // form DistanceFrom accepts.
    out << " dist "
        << DistanceFrom(refLatitude, refLongitude, TruncatedCm(s.ecefX), TruncatedCm(s.ecefY), TruncatedCm(s.ecefZ));
    out << " speed " << std::sqrt(s.ecefVx * s.ecefVx + s.ecefVy * s.ecefVy + s.ecefVz * s.ecefVz) * kCmToM
        << std::endl;
}
