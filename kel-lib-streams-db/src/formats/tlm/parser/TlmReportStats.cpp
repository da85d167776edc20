// The statistics sections of the TLM report: samples and rejected records per channel, the
// generic error lists, the lap trace with its error counts, the beacon positions of laps and
// splits, and the when-happened lines. Percentages are single precision and printed with the
// stream's precision of the moment.
#include <algorithm>
#include <limits>

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-streams-db/src/formats/DataStreamSample.h"
#include "kel-lib-streams-db/src/formats/ILmChannel.h"
#include "kel-lib-streams-db/src/formats/ILmGpsTrace.h"
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmReport.h"

namespace
{
// The total must not be zero, so the callers return early on an empty total. 3 of 8 gives 37.5.
float Percent(uint64_t count, uint64_t total) { return static_cast<float>(count) * 100.0f / static_cast<float>(total); }

void CountLine(std::ostream& out, const char* label, uint64_t count, uint64_t total)
{
    out << label << count << " [" << Percent(count, total) << " pct]"
        << "\n";
}

// Unlike WriteOffsetList, this prints every value, with no cut at 100 and no folding of runs: 5,
// 6, 7 come out as three offsets. An empty list leaves no blank line.
void OffsetLine(std::ostream& out, const std::vector<uint64_t>& list)
{
    if (list.empty())
        return;
    for (const uint64_t value : list)
    {
        WriteHexOffset(out, value);
        out << ",";
    }
    out << "\n";
}

// A lap number with the position found for the end of that lap or of one of its splits.
struct SBeaconPoint
{
    uint16_t lap;
    double latitude;
    double longitude;
};

// One block of positions under its heading: the positions, their mean and their spread.
void WriteBeaconBlock(std::ostream& out, const std::string& heading, const std::vector<SBeaconPoint>& points)
{
    // Leaving before the heading keeps the report free of empty blocks, and keeps the divisions by
    // the number of points below away from zero.
    if (points.empty())
        return;
    out << "\n" << heading << "\n";
    // Ten digits keep neighbouring positions in degrees apart. The setting stays in the stream
    // until the sprawl line lowers it to 5, which then holds for whatever is written next.
    out << std::setprecision(10);
    double latitude = 0.0;
    double longitude = 0.0;
    for (const SBeaconPoint& p : points)
    {
        out << "Lap " << p.lap << ": [" << p.latitude << ", " << p.longitude << "]"
            << "\n";
        latitude += p.latitude;
        longitude += p.longitude;
    }
    // A plain mean of the degrees. It has to be complete before the second pass, which measures
    // every point's distance from it.
    const SLatLon mean{latitude / points.size(), longitude / points.size()};
    out << "Beacon Average Position: [" << mean.latitude << "," << mean.longitude << "]"
        << "\n";
    double sum = 0.0;
    // Starting at the largest double lets the first distance replace it; the maximum can start at
    // 0 because a distance is not negative.
    double smallest = std::numeric_limits<double>::max();
    double largest = 0.0;
    for (const SBeaconPoint& p : points)
    {
        const double d = mean.DistanceTo(SLatLon{p.latitude, p.longitude});
        sum += d;
        smallest = std::min(smallest, d);
        largest = std::max(largest, d);
    }
    out << std::setprecision(5) << "Beacon Sprawl in Meters [avg, min, max]: [" << sum / points.size() << ","
        << smallest << "," << largest << "]"
        << "\n";
}
} // namespace

// The binary search relies on the records being sorted by masterClockUs. With records at 1000 and
// 3000 us, a time of 1500 gives a fraction of 0.25, so the result lies a quarter of the way from
// the first to the second.
bool PositionAt(const std::vector<SGpsDerivedSample>& positions, uint64_t t, double& latitude, double& longitude)
{
    if (positions.empty())
        return false;
    // The first record after t; a time before the first record takes the first position.
    const auto after =
        std::upper_bound(positions.begin(), positions.end(), t,
                         [](uint64_t time, const SGpsDerivedSample& s) { return time < s.masterClockUs; });
    // These two cases have a neighbour on one side only, so nothing is extrapolated. A time equal
    // to the last record's also lands here, since the search looks for a strictly later one.
    if (after == positions.begin() || after == positions.end())
    {
        const SGpsDerivedSample& s = after == positions.begin() ? positions.front() : positions.back();
        latitude = s.latitude;
        longitude = s.longitude;
        return true;
    }
    const SGpsDerivedSample& a = *(after - 1);
    const SGpsDerivedSample& b = *after;
    // Here a's clock <= t < b's clock, so the unsigned differences cannot wrap, the divisor is not
    // zero and the fraction stays below 1. Of several records with the same time, the last one
    // serves as a.
    const double f = static_cast<double>(t - a.masterClockUs) / static_cast<double>(b.masterClockUs - a.masterClockUs);
    latitude = a.latitude + (b.latitude - a.latitude) * f;
    longitude = a.longitude + (b.longitude - a.longitude) * f;
    return true;
}

void WriteReport(std::ostream& out, const SStatMisura& stats)
{
    // Rejected records count towards the total, so the shares of the four kinds add up to the ok
    // share and not to 100. With 90 S, 6 G and 4 errors the line shows 96 pct ok, 90 pct S, 6 pct
    // G and 4 pct errors.
    const uint64_t ok = stats.count1 + stats.count2 + stats.count3 + stats.count4;
    const uint64_t err = stats.GetErrorTotal();
    const uint64_t total = ok + err;
    if (total == 0)
        return;
    if (ok != 0)
        out << " N ok tot " << std::setw(10) << ok << " [" << Percent(ok, total) << " pct]";
    const std::pair<const char*, uint64_t> counts[] = {
        {" N ok S ", stats.count1}, {" N ok M ", stats.count2}, {" N ok A ", stats.count3}, {" N ok G ", stats.count4}};
    // Kinds without samples are left out, so the tail has no fixed columns after the ok total.
    for (const auto& [label, count] : counts)
        if (count != 0)
            out << label << count << " [" << Percent(count, total) << " pct]";
    if (err != 0)
    {
        // The errors go on a line of their own, indented by 48 blanks to set them apart from the
        // channel columns.
        out << "\n" << std::string(48, ' ') << "N err tot " << err << " [" << Percent(err, total) << " pct]";
        WriteOffsetList(out, "   N err CLK", stats.errorValues);
    }
}

void WriteChannelStatistics(std::ostream& out, const CCanaleTLM* converter)
{
    // The line break comes first because the statistics tail may still be added to this line; the
    // next channel opens its own line.
    out << "\n";
    if (converter == nullptr)
    {
        out << "Bad ptr                       ";
        return;
    }
    const SChannelDescriptor& d = converter->GetDescriptor();
    const std::string name = DescriptorName(d);
    WritePadded(out, name, 30);
    const ILmChannel* channel = converter->GetParsedChannel();
    if (channel == nullptr)
        out << "Not parsed here               ";
    else
    {
        // The parsed channel's name appears only where it differs from the descriptor's; otherwise
        // blanks hold the column so that the rates stay aligned.
        WritePadded(out, channel->GetName() == name ? std::string() : "-> " + channel->GetName(), 30);
        // A floating-point rate: it shows the stream's precision of the moment.
        if (d.period_us != 0)
            out << std::setw(4) << 1000000.0f / static_cast<float>(d.period_us) << " Hz ";
        else
            out << std::setw(4) << 0 << " Hz ";
        // Bit 1 of the flags alone: flags of 2 or 3 print memo=1, flags of 1 or 4 print memo=0.
        out << " memo=" << ((d.flags >> 1) & 1u) << " ";
        // The identifiers are shown as signed 16-bit numbers, so 0xFFFF appears as -1.
        out << " id=" << std::setw(4) << static_cast<int16_t>(d.id) << " ";
        out << " device_code=" << std::setw(8) << static_cast<int16_t>(d.device_code) << " ";
        out << " id_in_device=" << std::setw(3) << static_cast<int16_t>(d.id_in_device) << " ";
        out << " device_serial=" << std::setw(8) << d.device_serial << " ";
    }
    // Outside the branch above, so a channel that was not parsed still shows its counts when it
    // has any.
    if (const SStatMisura* stats = converter->GetStats())
        WriteReport(out, *stats);
}

void WriteReport(std::ostream& out, const SStatLap& stats, const std::string& label)
{
    out << "\n"
        << "Kel - Laps information"
        << "\n";
    // Repeated lap and split numbers are not part of this total, though their lines below are set
    // against it. When it is 0 the section ends after its title.
    const uint64_t total =
        stats.badLengths.size() + stats.lapLines.size() + stats.badMasterClocks.size() + stats.allocationFailures;
    if (total == 0)
        return;
    out << "\n" << label << "\n";
    CountLine(out, "N lap                ", stats.lapLines.size(), total);
    // The lines are written as stored, with no separator added, so each must bring its own line
    // end.
    for (const std::string& line : stats.lapLines)
        out << line;
    CountLine(out, "N err bad length     ", stats.badLengths.size(), total);
    OffsetLine(out, stats.badLengths);
    CountLine(out, "N err bad mclock     ", stats.badMasterClocks.size(), total);
    OffsetLine(out, stats.badMasterClocks);
    CountLine(out, "N err repeat lap num ", stats.repeatedLapNumbers, total);
    CountLine(out, "N err repeat split num ", stats.repeatedSplitNumbers, total);
    if (stats.allocationFailures != 0)
        CountLine(out, "N bad alloc ", stats.allocationFailures, total);
}

void WriteReport(std::ostream& out, const SStatQuando& timeline)
{
    out << "\n\n"
        << "Kel - When Happened:"
        << "\n"
        << "Mclk, DMclk-All, DMclk-Simil"
        << "\n"
        << timeline.log.str();
}

void CTlmReport::WriteChannelStatisticsSection(std::ostream& out) const
{
    out << "\n"
        << "Kel - Channels stats"
        << "\n";
    // Sums the rates of all descriptors with a period, parsed or not. Channels at 50 and 100 Hz
    // give 150.
    float rate = 0.0f;
    for (const auto& [idx, converter] : parser_.GetChannelMap())
    {
        // A null converter still gets its "Bad ptr" line; only the rate sum skips it.
        WriteChannelStatistics(out, converter.get());
        if (converter != nullptr && converter->GetDescriptor().period_us != 0)
            rate += 1000000.0f / static_cast<float>(converter->GetDescriptor().period_us);
    }
    // Thousands of channels at a microsecond's period pass the uint32 range, where a plain
    // conversion of the float would be undefined.
    out << "\n\n"
        << "Tot Hz: " << static_cast<uint64_t>(datastream_detail::TruncToInt64(rate));
    const CParserKel_2Gv4& p = parser_;
    // Any of the five generic lists opens this block. The in-file list is printed along with them
    // but does not open it by itself, and WriteOffsetList drops the lists that are empty.
    if (!p.GetErrS().empty() || !p.GetErrM().empty() || !p.GetErrA().empty() || !p.GetErrG().empty() ||
        !p.GetErrC().empty())
    {
        out << "\n\n";
        WriteOffsetList(out, "N generic err S", p.GetErrS());
        WriteOffsetList(out, "N generic err M", p.GetErrM());
        WriteOffsetList(out, "N generic err A", p.GetErrA());
        WriteOffsetList(out, "N generic err G", p.GetErrG());
        WriteOffsetList(out, "N generic err C", p.GetErrC());
        WriteOffsetList(out, "N in file err", p.GetErrInFile());
    }
    out << "\n"
        << "Kel - Channels Quality"
        << "\n";
    // Quality and time limits take two passes over the channels, so that each title is followed by
    // its lines for all of them. Null slots are skipped in both.
    for (ILmChannel* channel : p.GetChannels())
        if (channel != nullptr)
            channel->DumpStatistics(out);
    out << "\n"
        << "Kel - Channels Min/Max Times"
        << "\n";
    for (ILmChannel* channel : p.GetChannels())
        if (channel != nullptr)
            channel->DumpMinMaxTimes(out);
    out << "\n";
}

void CTlmReport::WriteBeaconPositions(std::ostream& out) const
{
    const SLmSession* session = parser_.GetCurrentSession();
    if (parser_.GetGpsTraces().empty() || session == nullptr)
        return;
    // Only the first trace in the map's order supplies the positions, however many there are.
    ILmGpsTrace* trace = parser_.GetGpsTraces().begin()->second;
    if (trace == nullptr)
        return;
    std::vector<SGpsDerivedSample> positions;
    trace->GetDerivedSamples(positions);
    // Without positions the section is left out. The reader is told why only when the grid was too
    // large; a trace that simply has no samples passes silently.
    if (positions.empty())
    {
        if (trace->DerivedGridTooLarge())
            out << "\n"
                << "No beacon positions: the GPS grid would hold more than " << kGpsGridMaxPoints << " points"
                << "\n";
        return;
    }
    // The laps in lap-number order.
    std::vector<const SLmLap*> laps;
    for (const auto& [key, lap] : session->laps)
        if (lap != nullptr)
            laps.push_back(lap);
    // The stable sort keeps the session's own order among laps that share a number.
    std::stable_sort(laps.begin(), laps.end(),
                     [](const SLmLap* a, const SLmLap* b) { return a->lapNumber < b->lapNumber; });
    // PositionAt's result can be ignored because the positions are known not to be empty here. The
    // zeros are therefore overwritten.
    const auto at = [&](uint16_t lap, uint64_t t) {
        SBeaconPoint p{lap, 0.0, 0.0};
        PositionAt(positions, t, p.latitude, p.longitude);
        return p;
    };
    // Each source can give one block for laps and six for splits, 77 in all, but WriteBeaconBlock
    // prints only those with points. Source 0 is not reported.
    for (uint32_t source = 1; source <= 11; ++source)
    {
        const std::string sourceName = GetLapSourceName(source);
        std::vector<SBeaconPoint> points;
        for (const SLmLap* lap : laps)
            if (lap->source1 == source)
                points.push_back(at(lap->lapNumber, lap->end));
        WriteBeaconBlock(out, "Printing " + sourceName + " Beacon Position for Lap", points);
        for (uint32_t number = 0; number <= 5; ++number)
        {
            points.clear();
            // The laps are scanned again for every source and split number, which keeps the points
            // of a block in lap order. The lap number printed is the one stored in the split.
            for (const SLmLap* lap : laps)
                for (const auto& [index, split] : lap->splits)
                    if (split != nullptr && split->source1 == source && split->splitNumber == number)
                        points.push_back(at(split->lapNumber, split->end));
            WriteBeaconBlock(
                out, "Printing " + sourceName + " Beacon Position - Split Number " + std::to_string(number), points);
        }
    }
}
