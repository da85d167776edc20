/*
 * Gathers and prints statistics about converted data. Error values and lap events are recorded
 * only while their converter option is on. The two channel reports keep no state: they format
 * their arguments, dividing microseconds by 1000 where they print milliseconds.
 */
#include "kel-lib-streams-db/src/formats/ChannelStats.h"

#include <iomanip>

#include "kel-lib-streams-db/src/formats/ConverterOptions.h"

// Keeps the first kMaxErrorValues values; one further slot then holds the total count. With a cap
// of 3, recording 10, 20, 30, 40, 50 leaves 10, 20, 30, 5, and GetErrorTotal returns 5.
void SStatMisura::RecordValue(uint64_t value)
{
    if (!GetConverterOptions()->statMisure)
        return;
    if (errorValues.size() < kMaxErrorValues)
        errorValues.push_back(value);
    else if (errorValues.size() == kMaxErrorValues)
        errorValues.push_back(kMaxErrorValues + 1);
    else
        ++errorValues[kMaxErrorValues];
}

uint64_t SStatMisura::GetErrorTotal() const
{
    return errorValues.size() <= kMaxErrorValues ? errorValues.size() : errorValues[kMaxErrorValues];
}

SStatGPS::~SStatGPS()
{
    // The lists own their events, so an event may be in one list only.
    for (auto* list : {&clockDefinitelyWrong, &clockFixed, &duplicateClocks})
        for (SGpsClockEvent* event : *list)
            delete event;
}

void SStatQuando::AddLapEvent(uint32_t masterClock, uint32_t session, uint32_t lap, uint32_t split)
{
    if (!GetConverterOptions()->statsWhenSamples)
        return;
    log << masterClock << ", " << static_cast<uint32_t>(masterClock - lastEventClock) << ", "
        << static_cast<uint32_t>(masterClock - lastSimilarEventClock) << " Sess " << session << " Lap " << lap
        << " Split " << split << '\n';
    // Updated after printing, or both differences would be 0. Cut to 32 bits, the differences
    // survive a clock wrap: 5 after 4294967290 gives 11.
    lastEventClock = masterClock;
    lastSimilarEventClock = masterClock;
}

void WriteChannelStatistics(std::ostream& out, const std::string& name, uint32_t type, uint16_t index, uint64_t period,
                            const std::map<uint64_t, uint64_t>& intervals)
{
    if (intervals.empty())
    {
        out << name << " - Type: " << type << " - Index: " << index << " - Period (ms): " << period / 1000 << std::endl;
        return;
    }
    out << std::endl;

    const bool inMs = period >= 1000;
    // The total is known only once the interval row is built, yet the percentage is printed before
    // that row, hence two buffers.
    std::ostringstream a;
    std::ostringstream b;
    a << name << " - Type: " << type << " - Index: " << index;
    if (inMs)
        a << " - Period (ms): " << period / 1000;
    else
        a << " - Period (us): " << period;
    a << " - Correct Sampling Period: ";

    b << "Sampling Interval:";
    uint64_t total = 0;
    for (const auto& [interval, count] : intervals)
    {
        b << std::setw(9) << (inMs ? interval / 1000 : interval);
        total += count;
    }
    b << '\n';

    const auto exact = intervals.find(period);
    // Only intervals equal to the period count as correct, and the division rounds down: 2 of 3
    // gives 66.
    if (exact != intervals.end() && total != 0)
        a << exact->second * 100 / total << " % [ " << exact->second << " out of " << total << " ] ";
    else
        a << " 0 % - total samples: " << total;
    a << '\n';

    b << "Number of Samples:";
    for (const auto& entry : intervals)
        b << std::setw(9) << entry.second;
    b << '\n';

    out << a.str() << b.str();
}

std::ostream& WriteChannelTimeSpan(std::ostream& out, uint64_t firstTime, uint64_t lastTime, const std::string& name,
                                   uint32_t type, uint16_t index, uint64_t period)
{
    out << std::endl;
    out << std::setw(19) << firstTime / 1000 << std::setw(9) << lastTime / 1000 << " - " << name << " - Type: " << type
        << " - Index: " << index << " - Period (ms): " << period / 1000;
    // The line is left unfinished, so the caller can append to it.
    return out;
}
