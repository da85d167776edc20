#pragma once
// Acquisition statistics gathered while a session is read (only when "options-converter.txt"
// asks for them), and the two statistics reports of a parsed channel.
#include <cstdint>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Per channel converter: decoded records by kind and the offsets of rejected ones.
struct SStatMisura
{
    SStatMisura() = default;
    virtual ~SStatMisura() = default;

    virtual void IncrementCount1() { ++count1; }
    virtual void IncrementCount2() { ++count2; }
    virtual void IncrementCount3() { ++count3; }
    virtual void IncrementCount4() { ++count4; }
    // With "stat-misure=1": keeps the first 100 values, then element 101 counts every value
    // offered (the first 100 included), so a damaged file cannot grow the list without bound.
    virtual void RecordValue(uint64_t value);
    // The number of values offered: the list's size up to 100, else its 101st element.
    uint64_t GetErrorTotal() const;

    static constexpr size_t kMaxErrorValues = 100;

    uint64_t count1 = 0; // records of kind S
    uint64_t count2 = 0; // kind M
    uint64_t count3 = 0; // kind A
    uint64_t count4 = 0; // kind G
    std::vector<uint64_t> errorValues;
};

// Lap statistics of a session parser.
struct SStatLap
{
    SStatLap() = default;
    virtual ~SStatLap() = default;

    std::vector<uint64_t> badMasterClocks; // file offsets of lap records with a far master clock
    std::vector<uint64_t> badLengths;
    std::vector<uint32_t> lapClocks; // master clock of every lap record entered
    std::vector<std::string> lapLines;
    uint32_t repeatedLapNumbers = 0;
    uint32_t repeatedSplitNumbers = 0;
    uint32_t allocationFailures = 0;
};

// One master-clock anomaly of a GPS trace.
struct SGpsClockEvent
{
    uint32_t masterClock = 0;        // the sample's master clock as it arrived
    uint32_t highestMasterClock = 0; // highest master clock of the data stream at that moment
    uint32_t lastGoodMasterClock = 0;
    uint64_t value = 0; // printed in hexadecimal (the sample's file offset)
};

// Statistics of one GPS trace. Owns the events its three lists point to.
struct SStatGPS
{
    SStatGPS() = default;
    virtual ~SStatGPS();
    SStatGPS(const SStatGPS&) = delete;
    SStatGPS& operator=(const SStatGPS&) = delete;

    uint32_t goodSamples = 0;
    std::map<uint32_t, uint32_t> errorsByFix;
    uint32_t resets = 0;
    std::vector<uint64_t> badLengths;
    std::vector<SGpsClockEvent*> clockDefinitelyWrong;
    std::vector<SGpsClockEvent*> clockFixed;
    std::vector<SGpsClockEvent*> duplicateClocks;
};

// The "when happened" log of a TLM parse: one line per event.
struct SStatQuando
{
    SStatQuando() = default;
    virtual ~SStatQuando() = default;

    // Appends "mclk, mclk - last, mclk - last similar Sess s Lap l Split p" and makes the event's
    // clock the last one of both kinds.
    void AddLapEvent(uint32_t masterClock, uint32_t session, uint32_t lap, uint32_t split);

    uint32_t lastEventClock = 0;
    uint32_t lastSimilarEventClock = 0;
    std::ostringstream log;
};

// The channel-quality report of a parsed channel: its sampling-interval histogram against the
// nominal period.
void WriteChannelStatistics(std::ostream& out, const std::string& name, uint32_t type, uint16_t index, uint64_t period,
                            const std::map<uint64_t, uint64_t>& intervals);
// The one-line time span of a parsed channel; the times are printed as stored.
std::ostream& WriteChannelTimeSpan(std::ostream& out, uint64_t firstTime, uint64_t lastTime, const std::string& name,
                                   uint32_t type, uint16_t index, uint64_t period);
